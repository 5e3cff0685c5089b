#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

/** The built bundle, loaded through JUCE's own VST3 hosting as a host would load it. */
class HostedBrondel : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module sits in Brondel.vst3/Contents/x86_64-linux.
        const auto bundle = juce::File (BRONDEL_VST3_BINARY_DIR).getChildFile ("../..");
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, bundle.getFullPathName());
        ASSERT_EQ (descriptions.size(), 1);
        description = *descriptions[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    /** A host's VST3 state is JUCE's XML around the component's own blob, in JUCE's base64. */
    static juce::MemoryBlock wrapForHost (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (xml, result);
        return result;
    }

    /** The component's own blob: the processor's tree, then the VST3 client's trailer. */
    static juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;

        if (xml == nullptr || ! component.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {})))
            return {};

        return component;
    }

    /** The processor's tree in the component's blob; the tree reader stops at its end. */
    static juce::ValueTree treeOf (juce::AudioPluginInstance& instance)
    {
        const auto component = componentStateOf (instance);
        return juce::ValueTree::readFromData (component.getData(), component.getSize());
    }

    static void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
    {
        const auto hostState = wrapForHost (componentState);
        instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
