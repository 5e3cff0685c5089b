/*
 * Tests how the bridge pushes a root note and a scale into a hosted target's parameters. The steps
 * are: parse note and scale labels, find a parameter value whose label matches, choose which
 * parameters to write by their names, write them in a fixed order inside gestures, read them back,
 * and flush one short block. The first tests use TestTarget parameters with given value-text lists
 * and log every write. The fixture at the end loads a tuner from a TargetFolderTree through a real
 * scan and reads the root and scale back from the gain the tuner applies. The status text names
 * the step that failed.
 */
#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/KeyScalePush.h"
#include "bridge/TargetFolderTree.h"
#include "bridge/TestTarget.h"

namespace
{
    using Access = ExternalPluginBridgeTestAccess;
    using Style = TestParameter::Style;

    // Twelve pitch classes from C in three spellings: sharps here, both names joined by a slash
    // next, and the sign characters in the write test.
    const juce::StringArray sharpNotes { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const juce::StringArray slashNotes { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    const juce::StringArray scales { "Major", "Minor", "Harmonic Minor" };

    // One parameter of a case: its name, the value labels it shows, how a value is found for it,
    // its starting label index, and whether it ignores writes so that read-back fails.
    struct ParameterShape
    {
        const char* name;
        juce::StringArray labels;
        Style style = Style::listed;
        int initialIndex = 0;
        bool ignoresWrites = false;
    };

    juce::String sign (juce::juce_wchar character) { return juce::String::charToString (character); }

    /** A target that takes the layout of any kind, mono or stereo. */
    std::unique_ptr<TestTarget> makeTarget()
    {
        // Stereo, with both one- and two-channel layouts allowed, so a target of any of the four
        // kinds can be installed on it.
        return std::make_unique<TestTarget> (juce::AudioChannelSet::stereo(), juce::Array<int> { 1, 2 }, false);
    }
}

TEST (KeyScalePushLabels, ParsesNoteNames)
{
    const auto sharp = sign (0x266f), flat = sign (0x266d);

    // Parsing is case-insensitive and trimmed, and either half of a slash pair is accepted. H,
    // double sharps, Cb, E#, and an empty name or half all give -1, so only the common twelve
    // spellings name a pitch.
    const std::pair<juce::String, int> cases[] {
        { "C", 0 },           { "c#", 1 },          { "Db", 1 },           { " D# ", 3 },
        { "C#/Db", 1 },       { "Db / C#", 1 },     { "F" + sharp, 6 },    { "G" + flat + "/F" + sharp, 6 },
        { "bb", 10 },         { "B", 11 },          { "H", -1 },           { "C##", -1 },
        { "", -1 },           { "/C", -1 },         { "Cb", -1 },          { "E#", -1 },
    };

    for (const auto& [label, pitchClass] : cases)
        EXPECT_EQ (KeyScalePush::parseNoteName (label), pitchClass) << label;
}

TEST (KeyScalePushLabels, NamesScalesCanonically)
{
    // Scale names lose case, spaces, hyphens and underscores, and aliases map to one name: natural
    // minor and Aeolian become "minor", and Ionian becomes "major".
    const std::pair<const char*, const char*> cases[] {
        { "Minor", "minor" },           { "Natural Minor", "minor" },   { "AEOLIAN", "minor" },
        { "natural_minor", "minor" },   { "Major", "major" },           { "Ionian", "major" },
        { "Harmonic Minor", "harmonicminor" },                          { "Whole-Tone", "wholetone" },
        { "Minor Pentatonic", "minorpentatonic" },                      { "", "" },
    };

    for (const auto& [label, canonical] : cases)
        EXPECT_EQ (KeyScalePush::canonicalScaleName (label), canonical) << label;
}

TEST (KeyScalePushLabels, FindsValuesInEachOfTheThreeWays)
{
    const auto namesD = [] (const juce::String& label) { return KeyScalePush::parseNoteName (label) == 2; };

    // Value strings, steps and parsed labels all land on the same value for the third note.
    for (const auto style : { Style::listed, Style::stepped, Style::parsed })
    {
        const TestParameter parameter ("Key", sharpNotes, style);
        // Index 2 of twelve labels spread over eleven steps normalises to 2/11, whichever of the
        // three ways finds it.
        const auto value = KeyScalePush::findValueForLabel (parameter, namesD, { "D", "D" });

        ASSERT_TRUE (value.has_value());
        EXPECT_FLOAT_EQ (*value, 2.0f / 11.0f);
    }

    // A continuous parameter is found only through the candidates it can parse.
    const TestParameter continuous ("Key", sharpNotes, Style::parsed);
    // Without an exact "D" candidate the parsed style finds nothing, since neither "Re" nor "d"
    // gives a value.
    EXPECT_FALSE (KeyScalePush::findValueForLabel (continuous, namesD, { "Re", "d" }).has_value());

    // Too many steps to search, and nothing listed or parsed: nothing found.
    juce::StringArray manyLabels;

    // Six hundred labels with "D" at index 300. The stepped search gives up before reaching it
    // instead of trying every step, and with no candidates there is no other way to find it.
    for (int i = 0; i < 600; ++i)
        manyLabels.add (i == 300 ? "D" : juce::String (i));

    const TestParameter tooMany ("Key", manyLabels, Style::stepped);
    EXPECT_FALSE (KeyScalePush::findValueForLabel (tooMany, namesD, {}).has_value());
}

//==============================================================================
TEST (KeyScalePushToTarget, ChoosesWritesAndConfirmsParametersByTheirNamesAndLabels)
{
    const auto sharp = sign (0x266f), flat = sign (0x266d);
    const juce::StringArray signNotes { "C", "C" + sharp + "/D" + flat, "D", "D" + sharp + "/E" + flat, "E", "F",
                                        "F" + sharp + "/G" + flat, "G", "G" + sharp + "/A" + flat, "A", "A" + sharp + "/B" + flat, "B" };
    const juce::StringArray naturalScales { "Ionian", "Natural Minor", "Harmonic Minor" };

    struct Case
    {
        const char* what;
        int kind, root;
        const char* scale;
        std::vector<ParameterShape> parameters;
        bool result;
        const char* status;
        juce::StringArray values;   // every parameter's value text afterwards, in order
    };

    // Roots are semitones taken modulo 12: 13 is C#, -1 is B. In the second case Root Note wins
    // over Root and Key, and Automation Root Note is passed over because neither of its labels
    // names B. Scale Type wins over Scale Preset and Scale. Parameters that are not chosen keep
    // their starting labels, as the values lists show.
    const Case cases[] {
        { "key and scale", 2, 13, "Minor",
          { { "Key", sharpNotes }, { "Scale", scales } },
          true, "C# Minor sent to hosted Auto-Tune Pro", { "C#", "Minor" } },
        { "a higher root priority wins only with a matching value", 2, -1, "Harmonic Minor",
          { { "Root", sharpNotes }, { "Root Note", slashNotes }, { "Automation Root Note", { "Lo", "Hi" } }, { "Key", sharpNotes },
            { "Scale Preset", scales }, { "Scale Type", scales }, { "Scale", scales } },
          true, "B Harmonic Minor sent to hosted Auto-Tune Pro", { "C", "B", "Lo", "C", "Major", "Harmonic Minor", "Major" } },
        { "steps, signs and parsed labels", 3, 6, "Minor",
          { { "Scale Root", signNotes, Style::stepped }, { "Scale Type", naturalScales, Style::parsed } },
          true, "F# Minor sent to hosted Auto-Tune Artist", { "F" + sharp + "/G" + flat, "Natural Minor" } },
        { "keys must be equal, not merely contained", 2, 0, "Major",
          { { "Keyboard", sharpNotes, Style::listed, 3 }, { "Scale", scales, Style::listed, 1 } },
          false, "Target did not expose matching Key/Scale value labels. Open Target and set them manually.", { "D#", "Minor" } },
        { "no label for the scale: nothing is written", 2, 4, "Whole Tone",
          { { "Key", sharpNotes }, { "Scale", scales } },
          false, "Target did not expose matching Key/Scale value labels. Open Target and set them manually.", { "C", "Major" } },
        { "the root does not take the value", 2, 4, "Minor",
          { { "Key", sharpNotes, Style::listed, 0, true }, { "Scale", scales } },
          false, "Target did not confirm the requested key/scale. Open Target to check its controls.", { "C", "Minor" } },
        { "the scale does not take the value", 2, 4, "Minor",
          { { "Key", sharpNotes }, { "Scale", scales, Style::listed, 0, true } },
          false, "Target did not confirm the requested key/scale. Open Target to check its controls.", { "E", "Major" } },
        { "both banks are set and read back", 2, 9, "Minor",
          { { "Modern Scale", naturalScales }, { "Key", sharpNotes }, { "Legacy Scale", scales }, { "Scale", scales } },
          true, "A Minor sent to hosted Auto-Tune Pro", { "Natural Minor", "A", "Minor", "Minor" } },
        { "a bank does not take the value", 2, 9, "Minor",
          { { "Key", sharpNotes }, { "Scale", scales }, { "Legacy Scale", scales, Style::listed, 0, true } },
          false, "Target did not confirm the requested scale in its Modern/Legacy bank.", { "A", "Minor", "Major" } },
        { "Waves: send toggled on", 0, 2, "Major",
          { { "Key", sharpNotes }, { "Scale", scales }, { "Send To All", { "Off", "On" } } },
          true, "D Major sent to hosted Waves Tune Real-Time Mono; Waves Send to All triggered (Receive Key must be on).",
          { "D", "Major", "On" } },
        { "Waves: send toggled off, the last send wins", 1, 2, "Major",
          { { "Key", sharpNotes }, { "Scale", scales }, { "Send", { "Off", "On" }, Style::listed, 1 }, { "Scale Send", { "Off", "On" }, Style::listed, 1 } },
          true, "D Major sent to hosted Waves Tune Real-Time Stereo; Waves Send to All triggered (Receive Key must be on).",
          { "D", "Major", "On", "Off" } },
        { "Waves without a send", 0, 2, "Major",
          { { "Key", sharpNotes }, { "Scale", scales }, { "Send Level", { "Off", "On" } } },
          true, "D Major sent to hosted Waves Tune Real-Time Mono; other Waves inserts: Open Plugin > Send Scale to All.",
          { "D", "Major", "Off" } },
        { "Auto-Tune never sends", 2, 2, "Major",
          { { "Key", sharpNotes }, { "Scale", scales }, { "Send", { "Off", "On" } } },
          true, "D Major sent to hosted Auto-Tune Pro", { "D", "Major", "Off" } },
    };

    // For kinds 0 and 1, only the last parameter named as a send is flipped. Send To All goes from
    // Off to On, and Scale Send from On to Off while Send stays On. Send Level does not count as a
    // send. Kind 2 writes no send at all.
    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);

        ExternalPluginBridge bridge;
        auto instance = makeTarget();
        auto& target = *instance;

        for (const auto& shape : test.parameters)
            target.addTestParameter (std::make_unique<TestParameter> (shape.name, shape.labels, shape.style, shape.initialIndex, shape.ignoresWrites));

        Access::installTarget (bridge, std::move (instance), test.kind);
        ASSERT_TRUE (bridge.isTargetLoaded());

        EXPECT_EQ (bridge.sendKeyScale (test.root, test.scale), test.result);
        EXPECT_EQ (bridge.getStatusText(), juce::String (test.status));

        juce::StringArray values;

        // Read back in the order the shapes were added, matching the order of the case's values
        // list.
        for (const auto* parameter : target.getParameters())
            values.add (parameter->getCurrentValueAsText());

        EXPECT_EQ (values, test.values);
    }
}

TEST (KeyScalePushToTarget, WritesTheScaleFirstThenTheBanksThenTheRootEachInAGesture)
{
    ExternalPluginBridge bridge;
    auto instance = makeTarget();
    auto& target = *instance;

    const std::pair<const char*, juce::StringArray> parameters[] {
        { "Key", sharpNotes }, { "Legacy Scale", scales }, { "Scale", scales }, { "Modern Scale", scales }, { "Send To All", { "Off", "On" } }
    };

    for (const auto& [name, labels] : parameters)
        target.addTestParameter (std::make_unique<TestParameter> (name, labels, Style::listed));

    Access::installTarget (bridge, std::move (instance), TargetKind::wavesTuneRealTimeMono);
    // Root 7 is G. The expected writes put Scale before both banks even though it was added
    // between them, and the send after the key.
    ASSERT_TRUE (bridge.sendKeyScale (7, "Minor"));

    EXPECT_EQ (target.parameterWrites, juce::StringArray ("begin Scale", "set Scale Minor", "end Scale",
                                                          "begin Legacy Scale", "set Legacy Scale Minor", "end Legacy Scale",
                                                          "begin Modern Scale", "set Modern Scale Minor", "end Modern Scale",
                                                          "begin Key", "set Key G", "end Key",
                                                          "begin Send To All", "set Send To All On", "end Send To All"));
}

TEST (KeyScalePushToTarget, RefusesWithoutAnInstalledTarget)
{
    ExternalPluginBridge bridge;

    // With nothing installed the push is refused before any label is looked at.
    EXPECT_FALSE (bridge.sendKeyScale (0, "Major"));
    EXPECT_EQ (bridge.getStatusText(), "Load a target first.");
}

TEST (KeyScalePushToTarget, FlushesAtMostThePreparedBlockWithoutThePlayHead)
{
    struct DummyPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    };

    // Each pair is a prepared block size and the sample count of the single flush after the push.
    // Sizes 16 and 1 are flushed whole, while 1024 is cut to 32.
    for (const auto& [blockSize, flushed] : { std::pair { 16, 16 }, { 1024, 32 }, { 1, 1 } })
    {
        SCOPED_TRACE (blockSize);

        ExternalPluginBridge bridge;
        bridge.prepare (44100.0, blockSize, 2);

        auto instance = makeTarget();
        auto& target = *instance;
        target.addTestParameter (std::make_unique<TestParameter> ("Key", sharpNotes, Style::listed));
        target.addTestParameter (std::make_unique<TestParameter> ("Scale", scales, Style::listed));
        Access::installTarget (bridge, std::move (instance), TargetKind::autoTunePro);

        // The audio thread's last block left its play head with the target.
        bridge.setTargetEnabled (true);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        DummyPlayHead playHead;
        // A real play head is passed in so the test can see that the later flush passes none.
        bridge.process (block, midi, &playHead);
        ASSERT_EQ (target.playHeadSeen, &playHead);
        // Clears the block log so that only the flush is counted.
        target.forgetBlocks();

        ASSERT_TRUE (bridge.sendKeyScale (4, "Major"));

        EXPECT_EQ (target.chunks(), std::vector<int> { flushed });
        // The flush runs outside the host's timeline, so the target sees no play head for it.
        EXPECT_EQ (target.playHeadSeen, nullptr);
    }
}

TEST (KeyScalePushToTarget, AnUnpreparedTargetIsNotFlushed)
{
    ExternalPluginBridge bridge;
    auto instance = makeTarget();
    auto& target = *instance;
    target.addTestParameter (std::make_unique<TestParameter> ("Key", sharpNotes, Style::listed));
    target.addTestParameter (std::make_unique<TestParameter> ("Scale", scales, Style::listed));
    Access::installTarget (bridge, std::move (instance), TargetKind::autoTunePro);
    // After release the target is unprepared, so the push still writes and confirms the values but
    // sends no block.
    bridge.release();

    ASSERT_TRUE (bridge.sendKeyScale (4, "Major"));
    EXPECT_EQ (target.numChunks, 0);
}

//==============================================================================
namespace
{
    // Loads a tuner from a temporary folder tree through the real scan and runs audio through it
    // to read back the root and scale it was given.
    class PushIntoTuner : public testing::Test
    {
    protected:
        void load (int kind)
        {
            // Points the scan at the tree's root and delivers its result on this thread, as the
            // message loop would.
            ASSERT_TRUE (Access::loadTargetFrom (bridge, tree.getRoot(), kind));
            ASSERT_TRUE (bridge.isTargetLoaded());
            // Audio passes through the tuner only while it is enabled, so it is switched on before
            // any gain is read.
            bridge.setTargetEnabled (true);
        }

        /** The gain the tuner applies to its first channel now: it tells the root and scale it runs with. */
        float firstChannelGain (int channels)
        {
            // An impulse at sample 0 is read back three samples later, so the buffer needs latency
            // + 1 samples.
            constexpr int latency = 3;
            juce::AudioBuffer<float> buffer (channels, latency + 1);
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);

            // A stereo tuner gets the impulse on both channels; only the first channel is read.
            if (channels > 1)
                buffer.setSample (1, 0, 1.0f);

            juce::MidiBuffer midi;
            bridge.process (buffer, midi, nullptr);
            return buffer.getSample (0, latency);
        }

        TargetFolderTree tree;
        ExternalPluginBridge bridge;
    };
}

TEST_F (PushIntoTuner, SetsTheTunersKeyAndScaleThroughItsStepLabels)
{
    tree.addTuner ("Auto-Tune Pro 11");
    load (TargetKind::autoTunePro);

    ASSERT_TRUE (bridge.sendKeyScale (13, "Minor"));
    EXPECT_EQ (bridge.getStatusText(), "C# Minor sent to hosted Auto-Tune Pro");

    // Root C#, second scale ("Natural Minor"): ((1 + 1) * 16 + 1) / 256.
    EXPECT_EQ (firstChannelGain (2), 33.0f / 256.0f);

    ASSERT_TRUE (bridge.sendKeyScale (9, "Harmonic Minor"));
    // Root A with the third scale, Harmonic Minor: ((9 + 1) * 16 + 2) / 256 = 162 / 256.
    EXPECT_EQ (firstChannelGain (2), 162.0f / 256.0f);

    EXPECT_FALSE (bridge.sendKeyScale (9, "Whole Tone"));
    EXPECT_EQ (firstChannelGain (2), 162.0f / 256.0f) << "nothing is written without a matching label";
}

TEST_F (PushIntoTuner, TriggersTheSendParameterOfAWavesClass)
{
    // A shell bundle in its "tuners" configuration, whose mono class is loaded as kind 0.
    tree.addShell ("WaveShell1-VST3 15.0", "tuners");
    load (TargetKind::wavesTuneRealTimeMono);

    ASSERT_TRUE (bridge.sendKeyScale (-1, "Major"));
    EXPECT_EQ (bridge.getStatusText(), "B Major sent to hosted Waves Tune Real-Time Mono; Waves Send to All triggered (Receive Key must be on).");
    // Root -1 wraps to B (11), and Major is the first scale: ((11 + 1) * 16 + 0) / 256 = 192 /
    // 256, read on the tuner's single channel.
    EXPECT_EQ (firstChannelGain (1), 192.0f / 256.0f);

    juce::String sendText;

    // Names are compared up to 256 characters; the last parameter with a matching name would win.
    for (const auto* parameter : Access::getHostedPlugin (bridge)->getParameters())
        if (parameter->getName (256) == "Send To All")
            sendText = parameter->getCurrentValueAsText();

    EXPECT_EQ (sendText, "On");
}
