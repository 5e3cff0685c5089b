/*
 * Tests the built plug-in as a host sees it, through instances the HostedBrondel fixture loads
 * from the VST3 module with createInstance, plus the module description it reads first. It checks
 * the module's identity and MIDI flags, then the parameter list in index order with its steps and
 * defaults, followed by the bypass the VST3 layer appends. It also checks the bus layouts accepted
 * and whether state survives going from one instance to another. One test checks that a bare tree
 * from a directly built TovarinAudioProcessor survives the host's round trip. The rest cover the
 * reported latency with bit-exact delayed audio under bypass, and opening and closing the editor
 * twice.
 */
#include "HostedBrondel.h"
#include "processor/TovarinAudioProcessor.h"

namespace
{
    using Set = juce::AudioChannelSet;
}

TEST_F (HostedBrondel, DescribesItselfAsAnEffectWithoutMidi)
{
    // The description is read from the module before any instance exists, so these fields are
    // checked separately from the instance's own answers below.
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
    // A negative defaultNormalised marks a parameter whose default is not fixed, so only its
    // current value is compared with its own default.
    struct Expected { const char* name; float defaultNormalised; int numSteps; };

    // Normalised defaults: raw default over the raw range. "Link instance" has a random default.
    // JUCE's VST3 layer gives a step count only to discrete parameters (switches and choices);
    // hosts see the others as continuous, whatever their interval inside the plug-in.
    const auto continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    // Entries follow parameter index order, 21 in all. For example, "Key" has 12 steps and a
    // default of 9/11, which is raw 9 on a 0 to 11 range; "Scale" has 6 steps and a default of
    // 1/5, which is raw 1 on 0 to 5.
    const std::vector<Expected> expected
    {
        { "Pitch correction", 0.0f, 2 },               { "Key", 9.0f / 11.0f, 12 },
        { "Scale", 1.0f / 5.0f, 6 },                   { "Retune speed", 0.72f, continuous },
        { "Humanize", 0.22f, continuous },             { "Pitch mix", 1.0f, continuous },
        { "Formant colour", 0.0f, 2 },                 { "Diatonic third harmony", 0.0f, 2 },
        { "Compressor", 0.0f, 2 },                     { "Peak reduction", 0.34f, continuous },
        { "Output gain", 2.0f / 24.0f, continuous },   { "Compression mode", 0.0f, 2 },
        { "Bypass", 0.0f, 2 },                         { "Input trim", 0.5f, continuous },
        { "Output trim", 0.5f, continuous },           { "Harmony amount", 0.0f, continuous },
        { "Link instance", -1.0f, continuous },        { "Manual scale lock", 0.0f, 2 },
        { "Flat note names", 0.0f, 2 },                { "Tempo display", 0.5f, 3 },
        { "Female vocal range", 0.0f, 2 },
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // The extra parameter is the bypass added by the VST3 layer after the plug-in's own.
    ASSERT_EQ (parameters.size(), (int) expected.size() + 1);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* parameter = parameters[(int) i];
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getNumSteps(), expected[i].numSteps);

        // Skipped only for "Link instance", whose -1 stands for its random default.
        if (expected[i].defaultNormalised >= 0.0f)
        {
            EXPECT_NEAR (parameter->getDefaultValue(), expected[i].defaultNormalised, 1.0e-4f);
        }

        // A fresh instance must hold its defaults, random ones included.
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f);
    }

    // Raw key 9 is shown as "A" and raw scale 1 as "Minor", which ties the normalised defaults
    // above to the names the host displays.
    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "A");
    EXPECT_EQ (parameters[2]->getCurrentValueAsText(), "Minor");
    EXPECT_EQ (parameters[20]->getName (100), "Female vocal range");
    // The appended bypass is recognised either as a meta parameter or by its name, whichever way
    // the VST3 layer exposes it.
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
        // The layout is only queried; the instance's active layout is not changed.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.supported);
    }
}

TEST_F (HostedBrondel, StateOfOneInstanceRestoresOnAnother)
{
    auto source = createInstance();
    auto destination = createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (destination, nullptr);

    // "Link instance" gets an explicit value because its random default could differ between the
    // two instances.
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
    // The state passes through the VST3 layer of both instances, as it would when a host copies a
    // project's state.
    destination->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [name, value] : changes)
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (findParameter (*destination, name)->getValue(),
                     findParameter (*source, name)->getValue(), 1.0e-6f);
    }
}

namespace
{
    // A directly built processor has no VST3 layer, so its state here is the bare tree with no
    // host data after it.
    juce::MemoryBlock stateOf (TovarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

TEST_F (HostedBrondel, SavedChildrenAndEditorSizeSurviveTheHostsRoundTrip)
{
    // Each prepare writes processor and analyser fields directly, giving three distinct sets of
    // saved children.
    struct Case { const char* name; std::function<void (TovarinAudioProcessor&)> prepare; };

    const std::vector<Case> cases
    {
        { "verified live key", [] (TovarinAudioProcessor& p)
            {
                p.listeningAnalyzer.verifiedCycle = 2;
                p.listeningAnalyzer.verifiedKey = 7;
                p.listeningAnalyzer.verifiedScale = 0;
                p.listeningAnalyzer.verifiedScore = 0.5f;
                p.listeningAnalyzer.detectedBpm = 128.0f;
            } },
        { "finished, unverified", [] (TovarinAudioProcessor& p)
            {
                p.listeningAnalyzer.listenCycle = 2;
                p.listeningAnalyzer.listeningState = ListeningAnalyzer::finished;
                p.listeningAnalyzer.candidateKey = 3;
                p.listeningAnalyzer.candidateScale = 1;
                p.listeningAnalyzer.keyScore = 0.25f;
            } },
        { "imported file", [] (TovarinAudioProcessor& p)
            {
                FileAnalysisResult result;
                result.key = 10;
                result.scale = 1;
                result.note = 2;
                result.verified = true;
                result.completed = true;
                result.bpm = 75.0f;
                result.evidence = 0.875f;
                for (size_t i = 0; i < result.waveform.size(); ++i)
                    result.waveform[i] = (float) i / 1024.0f;
                p.applyFileAnalysisResult (result);
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // editorSizeMode 0 and a 256-point ramp (0, 1/512, ... 255/512) are set so that both the
        // size property and the waveform data are present in the saved tree.
        TovarinAudioProcessor local;
        local.editorSizeMode = 0;
        for (uint32_t i = 0; i < 256; ++i)
            local.waveform[i].store ((float) i / 512.0f);
        c.prepare (local);

        auto saved = juce::ValueTree::readFromData (stateOf (local).getData(), stateOf (local).getSize());
        // getChildWithName returns a ValueTree sharing the child's data, so these properties land
        // inside saved itself.
        saved.getChildWithName ("HostedTarget").setProperty ("target", 2, nullptr)
                                               .setProperty ("data", juce::MemoryBlock ("tuner", 5).toBase64Encoding(), nullptr);
        juce::MemoryBlock blob;
        {
            // The stream is ended inside this scope, so blob holds exactly the written tree before
            // it is handed on.
            juce::MemoryOutputStream stream (blob, false);
            saved.writeToStream (stream);
        }

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        // The blob is handed over as a host's project would hand it, with only the tree and
        // nothing after it.
        restoreComponentState (*instance, blob);
        const auto restored = treeOf (*instance);
        ASSERT_TRUE (restored.isValid());

        EXPECT_EQ ((int) restored["editorSizeMode"], 0);
        // Both children are compared as whole subtrees, so any property lost or altered in the
        // round trip fails the test.
        EXPECT_TRUE (restored.getChildWithName ("HostedTarget").isEquivalentTo (saved.getChildWithName ("HostedTarget")));

        const auto before = saved.getChildWithName ("AnalysisResult");
        const auto after = restored.getChildWithName ("AnalysisResult");
        ASSERT_TRUE (before.isValid());
        ASSERT_TRUE (after.isValid());
        EXPECT_TRUE (after.isEquivalentTo (before)) << after.toXmlString() << "\n" << before.toXmlString();
    }
}

// As a host runs it: prepared, latency reported, audio processed through the VST3 layer.
TEST_F (HostedBrondel, ReportsItsLatencyAndProcessesAudio)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The rate and block size are set before prepareToPlay, as a host does before activating the
    // component.
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    // JUCE's host reads the latency just before it activates the component, and the first
    // activation's new latency arrives later as an asynchronous restart request; from the next
    // activation on, the host reads it directly.
    instance->releaseResources();
    // The second activation is the one whose latency the host reads directly.
    instance->prepareToPlay (48000.0, 512);
    // 5760 samples is 120 ms at 48 kHz.
    EXPECT_EQ (instance->getLatencySamples(), 5760);

    // With bypass on, the output must be the input delayed by exactly the reported latency, which
    // makes the delay measurable.
    findParameter (*instance, "Bypass")->setValueNotifyingHost (1.0f);

    // The fixed seed gives the same noise every run; each sample is written to both channels.
    juce::Random random (3);
    std::vector<float> input;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> output;

    for (int b = 0; b < 16; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            input.push_back (random.nextFloat() - 0.5f);
            block.setSample (0, i, input.back());
            block.setSample (1, i, input.back());
        }

        instance->processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (1), block.getReadPointer (1) + 512);
    }

    // Sixteen blocks make 8192 samples, so 2432 of them are compared; ASSERT_EQ on floats demands
    // that the bypass path is bit-exact.
    for (size_t i = 5760; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - 5760]) << "sample " << i;

    instance->releaseResources();
}

// The host's window asks the module for its view, which builds the editor at the stored size, and
// closes it again. The window stays off the desktop: each copy of JUCE in the process sets Xlib's
// process-wide error handler, and on a display without a window manager the host's window
// then exits the process on a harmless BadAtom.
TEST_F (HostedBrondel, OpensAndClosesItsEditor)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        // The editor is owned here, so reset deletes it, and the instance must then report no
        // active editor. The second round checks that it opens again after closing.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());

        // A fresh instance opens its editor at 1376 by 768.
        EXPECT_EQ (editor->getWidth(), 1376);
        EXPECT_EQ (editor->getHeight(), 768);

        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}
