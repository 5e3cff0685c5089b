#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

// The built bundle, loaded through JUCE's own VST3 hosting as a host would load it.
namespace
{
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

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
    };

    using Set = juce::AudioChannelSet;
}

TEST_F (HostedBrondel, DescribesItselfAsAnEffectWithoutMidi)
{
    EXPECT_EQ (description.name, "Brondel");
    EXPECT_EQ (description.version, "1.11.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx"));

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Brondel");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedBrondel, ExposesTheParametersInOrderWithTheirRangesThenTheHostBypass)
{
    struct Expected { const char* name; float defaultNormalised; int numSteps; };

    // Normalised defaults: raw default over the raw range. "Link instance" has a random default.
    const std::vector<Expected> expected
    {
        { "Pitch correction", 0.0f, 2 },        { "Key", 9.0f / 11.0f, 12 },
        { "Scale", 1.0f / 5.0f, 6 },            { "Retune speed", 0.72f, 1001 },
        { "Humanize", 0.22f, 1001 },            { "Pitch mix", 1.0f, 1001 },
        { "Formant colour", 0.0f, 2 },          { "Diatonic third harmony", 0.0f, 2 },
        { "Compressor", 0.0f, 2 },              { "Peak reduction", 0.34f, 1001 },
        { "Output gain", 2.0f / 24.0f, 241 },   { "Compression mode", 0.0f, 2 },
        { "Bypass", 0.0f, 2 },                  { "Input trim", 0.5f, 481 },
        { "Output trim", 0.5f, 481 },           { "Harmony amount", 0.0f, 1001 },
        { "Link instance", -1.0f, 16777215 },   { "Manual scale lock", 0.0f, 2 },
        { "Flat note names", 0.0f, 2 },         { "Tempo display", 0.5f, 3 },
        { "Female vocal range", 0.0f, 2 },
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) expected.size() + 1);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* parameter = parameters[(int) i];
        EXPECT_EQ (parameter->getName (100), expected[i].name);

        if (expected[i].defaultNormalised >= 0.0f)
            EXPECT_NEAR (parameter->getDefaultValue(), expected[i].defaultNormalised, 1.0e-4f);

        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f);
    }

    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "A");
    EXPECT_EQ (parameters[2]->getCurrentValueAsText(), "Minor");
    EXPECT_EQ (parameters[20]->getName (100), "Female vocal range");
    EXPECT_TRUE (parameters.getLast()->isMetaParameter() || parameters.getLast()->getName (100).containsIgnoreCase ("bypass"));
}

// A disabled bus is not an arrangement in VST3 (hosts deactivate it instead), so that case is
// checked on the processor directly.
TEST_F (HostedBrondel, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case { Set input, output; bool supported; };

    const std::vector<Case> cases
    {
        { Set::mono(),     Set::mono(),     true },
        { Set::stereo(),   Set::stereo(),   true },
        { Set::mono(),     Set::stereo(),   false },
        { Set::stereo(),   Set::mono(),     false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.supported);
    }
}

TEST_F (HostedBrondel, StateOfOneInstanceRestoresOnAnother)
{
    auto source = createInstance();
    auto destination = createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (destination, nullptr);

    const std::vector<std::pair<const char*, float>> changes
    {
        { "Retune speed", 0.25f }, { "Scale", 0.6f }, { "Compressor", 1.0f },
        { "Input trim", 0.75f },   { "Link instance", 0.5f },
    };

    for (const auto& [name, value] : changes)
        findParameter (*source, name)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    destination->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [name, value] : changes)
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (findParameter (*destination, name)->getValue(),
                     findParameter (*source, name)->getValue(), 1.0e-6f);
    }
}
