#pragma once

#include <gtest/gtest.h>

#include "TovarinAudioProcessorEditorTestAccess.h"
#include "processor/TovarinAudioProcessor.h"
#include "ParameterValues.h"
#include "PrivateLinkProcessor.h"

#include <map>

/** Counts the change gestures that begin on each parameter of a processor, by parameter ID. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (TovarinAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    int begun (const juce::String& id) const
    {
        const auto found = begins.find (id);
        return found == begins.end() ? 0 : found->second;
    }

    int totalBegun() const
    {
        int total = 0;
        for (const auto& [id, count] : begins)
            total += count;
        return total;
    }

    /** The parameters whose gestures began, in the order they began. */
    const juce::StringArray& begunInOrder() const { return order; }

    /** Every gesture that began has ended. */
    bool balanced() const { return totalBegun() == ends; }

    void reset() { begins.clear(); order.clear(); ends = 0; }

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        if (! starting)
        {
            ++ends;
            return;
        }

        const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        ++begins[parameter->paramID];
        order.add (parameter->paramID);
    }

    TovarinAudioProcessor& processor;
    std::map<juce::String, int> begins;
    juce::StringArray order;
    int ends = 0;
};

/** A processor with an editor on it, as a host opens one; the editor's live link talks to a private port. */
class EditorFixture : public testing::Test
{
protected:
    void openEditor()
    {
        editor.reset (dynamic_cast<TovarinAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    float raw (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }
    void setRaw (const char* id, float value) { setRawParameter (processor.parameters, id, value); }

    PrivateLinkProcessor processor;
    std::unique_ptr<TovarinAudioProcessorEditor> editor;
};
