/*
 * A JUCE audio processor whose output can be computed exactly from its input and two choice
 * parameters. Its parameters live in an AudioProcessorValueTreeState built by createLayout. Each
 * block, processBlock reads the root and scale choices through raw atomics, turns them into a
 * gain, and passes every channel it handles through a circular delay of latencySamples before
 * scaling. Saved state is the value tree as XML, and loading replaces the whole tree. When hosted
 * as a VST3, setIHostApplication uses the host's message allocator once.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include "pluginterfaces/vst/ivsthostapplication.h"

/** A stand-in for a hosted tuner, built as a VST3 of its own for the bridge's tests.

    Its audio is exactly checkable: each channel comes out delayed by latencySamples and scaled
    by a gain that tells which root and scale it is set to, ((root + 1) * 16 + scale) / 256 on
    the first channel and half that on the second. Its parameters carry the names and value
    labels that the bridge looks for, and a few that it must ignore. When it meets its host it
    sends itself a message whose ID is left null, as the VST3 SDK allows. */
class StandInTuner : public juce::AudioProcessor,
                     public juce::VST3ClientExtensions
{
public:
    // Used both as the latency reported to the host and as the length of delayLine, so the
    // reported latency matches the real delay.
    static constexpr int latencySamples = 3;

    // root and scale are bound to the parameters' raw atomic values, so they must be initialised
    // after parameters; the member order below ensures this. The audio thread can then read the
    // current choice indices without locking.
    StandInTuner()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, "StandInTuner", createLayout()),
          root (*parameters.getRawParameterValue ("scaleRoot")),
          scale (*parameters.getRawParameterValue ("scaleType"))
    {
        setLatencySamples (latencySamples);
    }

    const juce::String getName() const override { return JucePlugin_Name; }

    // Only matching main input and output layouts are accepted, each either mono or stereo, so
    // processBlock never meets more channels than delayLine holds.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto& input = layout.getMainInputChannelSet();
        return input == layout.getMainOutputChannelSet()
               && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
    }

    // Clearing the line and rewinding the position makes every prepare start with latencySamples
    // zero samples of output.
    void prepareToPlay (double, int) override
    {
        delayLine.setSize (2, latencySamples);
        delayLine.clear();
        delayPosition = 0;
    }

    void releaseResources() override {}

    // For each sample, the channel's old value is read before the new input overwrites it, which
    // gives a delay of exactly latencySamples. delayPosition moves only after every channel has
    // been handled, so all channels share one position. Example: root index 2 and scale index 1
    // give (3 * 16 + 1) / 256 = 49/256, about 0.191 on channel 0 and 0.096 on channel 1.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The raw values hold choice indices as floats, so the casts give whole indices from 0 to
        // 11 for root and 0 to 3 for scale.
        const auto gain = (float) (((int) root.load() + 1) * 16 + (int) scale.load()) / 256.0f;
        // Channels beyond delayLine's two are not touched, and a mono buffer only uses row 0 of
        // the line.
        const auto channels = juce::jmin (buffer.getNumChannels(), delayLine.getNumChannels());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const auto delayed = delayLine.getSample (c, delayPosition);
                delayLine.setSample (c, delayPosition, buffer.getSample (c, i));
                buffer.setSample (c, i, delayed * (c == 0 ? gain : gain * 0.5f));
            }

            delayPosition = (delayPosition + 1) % latencySamples;
        }
    }

    using juce::AudioProcessor::processBlock;

    // Nothing is written when the tree cannot be turned into XML, so destData keeps whatever it
    // held.
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (const auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    // Data that does not parse as XML is ignored and the current parameter values stay.
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (const auto xml = getXmlFromBinary (data, sizeInBytes))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }

    // FUnknownPtr queries the context for IHostApplication and stays null when the host does not
    // offer it. The message is created with a null ID and released without being sent.
    void setIHostApplication (Steinberg::FUnknown* context) override
    {
        const Steinberg::FUnknownPtr<Steinberg::Vst::IHostApplication> host (context);

        if (host != nullptr)
            if (auto* message = Steinberg::Vst::allocateMessage (host))
            {
                message->setMessageID (nullptr);
                message->release();
            }
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        // The Unicode sharp and flat signs, used to label the black-key roots.
        const auto sharp = juce::String::charToString ((juce::juce_wchar) 0x266f);
        const auto flat = juce::String::charToString ((juce::juce_wchar) 0x266d);
        // For example, pair ("C", "D") gives "C♯/D♭".
        const auto pair = [&] (const char* lower, const char* upper) { return juce::String (lower) + sharp + "/" + upper + flat; };

        // Twelve roots in chromatic order starting from C, so the choice index used in
        // processBlock runs from 0 to 11.
        const juce::StringArray roots { "C", pair ("C", "D"), "D", pair ("D", "E"), "E", "F",
                                        pair ("F", "G"), "G", pair ("G", "A"), "A", pair ("A", "B"), "B" };

        // Shows a normalised value as a whole percentage, for example 0.25 as "25 %".
        const auto percent = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float value, int) { return juce::String (juce::roundToInt (value * 100.0f)) + " %"; });

        using ID = juce::ParameterID;

        // Every parameter ID has version 1. Only scaleRoot and scaleType affect the audio; the
        // others exist only as parameters.
        return {
            std::make_unique<juce::AudioParameterFloat> (ID { "retuneSpeed", 1 }, "Retune Speed",
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, percent),
            std::make_unique<juce::AudioParameterChoice> (ID { "scaleRoot", 1 }, "Scale Root", roots, 0),
            std::make_unique<juce::AudioParameterChoice> (ID { "scaleType", 1 }, "Scale Type",
                                                          juce::StringArray { "Major", "Natural Minor", "Harmonic Minor", "Chromatic" }, 0),
            std::make_unique<juce::AudioParameterBool> (ID { "keyboard", 1 }, "Keyboard", false),
            std::make_unique<juce::AudioParameterBool> (ID { "sendToAll", 1 }, "Send To All", false),
            std::make_unique<juce::AudioParameterFloat> (ID { "sendLevel", 1 }, "Send Level",
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f, percent),
        };
    }

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float>& root;
    std::atomic<float>& scale;

    juce::AudioBuffer<float> delayLine { 2, latencySamples };
    int delayPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInTuner)
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StandInTuner();
}
