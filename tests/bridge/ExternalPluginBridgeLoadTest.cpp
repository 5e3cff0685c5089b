#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/TargetFolderTree.h"
#include "bridge/TestTarget.h"
#include "processor/TovarinAudioProcessor.h"
#include "support/MessageLoop.h"

#include <thread>

namespace
{
    using Access = ExternalPluginBridgeTestAccess;

    const juce::StringArray probed { "ModuleEntry", "GetPluginFactory", "ModuleExit" };

    /** The stand-in tuner's gain on its first channel for a root and a scale index. */
    float tunerGain (int root, int scale)
    {
        // Root 0 and scale 0 give 16 / 256 = 0.0625; root 2 and scale 1 give 49 / 256. Both are
        // exact in float, as are their halves, which callers use for the second channel.
        return (float) ((root + 1) * 16 + scale) / 256.0f;
    }

    /** Sample i of channel c is (c + 1) * (i + 1) / 1024: exact through the tuner's gains. */
    juce::AudioBuffer<float> makeRamp (int channels, int samples)
    {
        // Values stay small multiples of 1/1024, so a product with any tuner gain is exact and
        // ASSERT_EQ can compare floats.
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, (float) ((c + 1) * (i + 1)) / 1024.0f);

        return buffer;
    }

    /** Checks that a buffer is the input delayed by the tuner's latency, channel c scaled by gains[c]. */
    void expectTunerOutput (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, const std::vector<float>& gains)
    {
        // The first three output samples must be silence; from then on, sample i carries input
        // sample i - 3 times the channel's gain.
        constexpr int latency = 3;

        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency) * gains[(size_t) c])
                    << "channel " << c << " sample " << i;
    }

    void process (ExternalPluginBridge& bridge, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        bridge.process (buffer, midi, nullptr);
    }

    class BridgeLoad : public testing::Test
    {
    protected:
        BridgeLoad() { Access::setSearchFolders (bridge, { tree.getRoot() }); }

        void load (int kind)
        {
            // A fatal assertion in a helper returns only from the helper, so callers check
            // isTargetLoaded where the test must stop.
            ASSERT_TRUE (Access::loadTargetFrom (bridge, tree.getRoot(), kind));
        }

        TargetFolderTree tree;
        ExternalPluginBridge bridge;
    };
}

TEST_F (BridgeLoad, ReportsEachOutcomeOfALoad)
{
    struct Case
    {
        // Label printed by SCOPED_TRACE when a case fails.
        const char* what;
        // Puts that case's modules into a fresh tree.
        std::function<void (const TargetFolderTree&)> install;
        int kind;
        // Status text expected once the scan result is delivered.
        const char* status;
        int channels;   // 0: nothing installed
    };

    // Installer shared by the cases that need the mono and stereo shell classes.
    const auto shell = [] (const TargetFolderTree& t) { t.addShell ("WaveShell1-VST3 15.0", "tuners"); };

    // The fourth addShell argument, false, makes a shell whose class cannot be created; kind 7
    // names no target, so nothing comes before " not found".
    const Case cases[] {
        { "the tuner as Auto-Tune Pro", [] (const TargetFolderTree& t) { t.addTuner ("Auto-Tune Pro 11"); },
          2, "Hosted Auto-Tune Pro ready. Send key/scale, then enable the target.", 2 },
        { "a mono class of a shell", shell,
          0, "Hosted Waves Tune Real-Time Mono ready. Send key/scale, then enable the target.", 1 },
        { "a stereo class of a shell", shell,
          1, "Hosted Waves Tune Real-Time Stereo ready. Send key/scale, then enable the target.", 2 },
        { "an Artist class found by JUCE's scan", [] (const TargetFolderTree& t) { t.addShell ("Auto-Tune Artist 11", "autoTune"); },
          3, "Hosted Auto-Tune Artist ready. Send key/scale, then enable the target.", 2 },
        { "a class that cannot be created", [] (const TargetFolderTree& t) { t.addShell ("WaveShell1-VST3 15.0", "tuners", {}, false); },
          0, "Could not load Waves Tune Real-Time Mono: Unable to load VST-3 plug-in file", 0 },
        { "nothing installed", [] (const TargetFolderTree&) {},
          1, "Waves Tune Real-Time Stereo not found. Install and license its VST3 first.", 0 },
        { "no such kind", shell,
          7, " not found. Install and license its VST3 first.", 0 },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);

        // Each case gets its own tree and bridge, so no remembered class or loaded target carries
        // into the next case.
        const TargetFolderTree localTree;
        test.install (localTree);
        ExternalPluginBridge localBridge;
        Access::setSearchFolders (localBridge, { localTree.getRoot() });

        // loadTarget returns with the scan still running; the outcome arrives only when
        // deliverScanResult hands it over.
        localBridge.loadTarget (test.kind);
        EXPECT_TRUE (localBridge.isScanning());
        EXPECT_EQ (localBridge.getStatusText(), "Scanning installed " + TargetKind::getTargetName (test.kind) + " VST3...");

        ASSERT_TRUE (Access::deliverScanResult (localBridge));

        EXPECT_EQ (localBridge.getStatusText(), test.status);
        EXPECT_FALSE (localBridge.isScanning());
        EXPECT_EQ (localBridge.isTargetLoaded(), test.channels > 0);
        EXPECT_FALSE (localBridge.isTargetEnabled()) << "a new target starts with its audio off";

        if (test.channels > 0)
        {
            auto* target = Access::getHostedPlugin (localBridge);
            ASSERT_NE (target, nullptr);
            EXPECT_EQ (localBridge.getTargetIndex(), test.kind);
            // The channel count shows which class was hosted: 1 for the mono shell class, 2 for
            // the others.
            EXPECT_EQ (target->getTotalNumInputChannels(), test.channels);
            EXPECT_EQ (target->getTotalNumOutputChannels(), test.channels);
        }
    }
}

TEST_F (BridgeLoad, ALoadedTunerRunsTheHostsAudioWithItsLatency)
{
    tree.addTuner ("Auto-Tune Pro 11");
    bridge.prepare (48000.0, 256, 2);
    load (TargetKind::autoTunePro);
    ASSERT_TRUE (bridge.isTargetLoaded());

    bridge.setTargetEnabled (true);
    // The three-sample latency is reported once the target is enabled.
    EXPECT_EQ (bridge.getTargetLatencySamples(), 3);

    const auto input = makeRamp (2, 600);
    auto buffer = input;
    process (bridge, buffer);

    expectTunerOutput (buffer, input, { tunerGain (0, 0), tunerGain (0, 0) / 2.0f });
}

TEST_F (BridgeLoad, AMonoShellClassHearsTheAverageOfAStereoHost)
{
    tree.addShell ("WaveShell1-VST3 15.0", "tuners");
    // The mono class runs inside a two-channel host.
    load (TargetKind::wavesTuneRealTimeMono);
    bridge.setTargetEnabled (true);

    const auto input = makeRamp (2, 300);
    auto buffer = input;
    process (bridge, buffer);

    juce::AudioBuffer<float> average (2, 300);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            average.setSample (c, i, (input.getSample (0, i) + input.getSample (1, i)) / 2.0f);

    // With input 1/1024 and 2/1024 at sample 0, both outputs at sample 3 are 1.5/1024 times one
    // gain.
    expectTunerOutput (buffer, average, { tunerGain (0, 0), tunerGain (0, 0) });
}

TEST_F (BridgeLoad, ASecondLoadDuringAScanChangesNothing)
{
    // slowEntry blocks inside ModuleEntry until released; as version 2.0 it is probed before 1.0
    // and holds the scan open.
    const auto slow = tree.addShell ("WaveShell1-VST3 2.0", "slowEntry");
    const auto tuners = tree.addShell ("WaveShell1-VST3 1.0", "tuners");

    bridge.loadTarget (TargetKind::wavesTuneRealTimeMono);
    ASSERT_TRUE (waitFor ([&] { return TargetFolderTree::getCalls (slow).contains ("ModuleEntry"); }));

    // A second request while that scan runs is expected to change neither the status nor the kind
    // being sought.
    bridge.loadTarget (TargetKind::wavesTuneRealTimeStereo);
    EXPECT_TRUE (bridge.isScanning());
    EXPECT_EQ (bridge.getStatusText(), "Scanning installed Waves Tune Real-Time Mono VST3...");

    TargetFolderTree::release (slow);
    ASSERT_TRUE (Access::deliverScanResult (bridge));

    EXPECT_EQ (bridge.getStatusText(), "Hosted Waves Tune Real-Time Mono ready. Send key/scale, then enable the target.");
    EXPECT_EQ (bridge.getTargetIndex(), TargetKind::wavesTuneRealTimeMono);
    EXPECT_FALSE (Access::isUpdatePending (bridge)) << "one scan, one update";
    EXPECT_EQ (TargetFolderTree::getCalls (slow), probed);
    // The tuners module was probed in full once the slow one gave no match.
    EXPECT_EQ (TargetFolderTree::getCalls (tuners)[2], "ModuleExit");
}

TEST_F (BridgeLoad, DestroyingTheBridgeDuringAScanEndsItBeforeTheNextModule)
{
    // Two slow modules ahead of the tuners keep the scan inside the first while the bridge is
    // destroyed.
    const auto first = tree.addShell ("WaveShell1-VST3 3.0", "slowEntry");
    const auto second = tree.addShell ("WaveShell1-VST3 2.0", "slowEntry");
    const auto third = tree.addShell ("WaveShell1-VST3 1.0", "tuners");

    auto doomed = std::make_unique<ExternalPluginBridge>();
    Access::setSearchFolders (*doomed, { tree.getRoot() });
    doomed->loadTarget (TargetKind::wavesTuneRealTimeMono);
    ASSERT_TRUE (waitFor ([&] { return TargetFolderTree::getCalls (first).contains ("ModuleEntry"); }));

    // The first module is let go only once the destructor has begun.
    const auto shared = Access::getShared (*doomed);
    std::thread releaser ([&]
    {
        EXPECT_TRUE (waitFor ([&] { return Access::isShuttingDown (shared); }));
        TargetFolderTree::release (first);
    });

    // The releaser frees the first module only after shutdown is flagged, so the scan sees the
    // flag before reaching the second module.
    doomed.reset();
    releaser.join();

    EXPECT_EQ (TargetFolderTree::getCalls (first), probed);
    EXPECT_TRUE (TargetFolderTree::getCalls (second).isEmpty());
    EXPECT_TRUE (TargetFolderTree::getCalls (third).isEmpty());
    EXPECT_FALSE (Access::hasPublished (shared));
    EXPECT_EQ (shared.use_count(), 1) << "the scan thread has let go of the shared record";

    // Nothing of the bridge is left to run; a stray update would touch freed memory here.
    dispatchPendingMessages();
}

TEST_F (BridgeLoad, ALoadUnloadsTheInstalledTargetAtOnce)
{
    juce::StringArray callsAtDeletion;
    // A target built directly, which hands over its call log when deleted.
    auto instance = std::make_unique<TestTarget> (2);
    instance->onDeleted = [&] (const juce::StringArray& calls) { callsAtDeletion = calls; };
    // Installed without a scan, as if a load had already finished.
    Access::installTarget (bridge, std::move (instance), TargetKind::autoTunePro);
    bridge.setTargetEnabled (true);

    // The new load is expected to release and delete the old target at once, before its own scan
    // is delivered, and to switch the audio off.
    bridge.loadTarget (TargetKind::autoTuneArtist);

    // The target was prepared at 44100 Hz with 1024 samples, though this test never prepared the
    // bridge, then released before deletion.
    EXPECT_EQ (callsAtDeletion, juce::StringArray ("prepare 44100 1024", "release"));
    EXPECT_FALSE (bridge.isTargetEnabled());
    EXPECT_FALSE (bridge.isTargetLoaded());
    EXPECT_EQ (Access::getHostedPlugin (bridge), nullptr);

    // No Artist module is installed, so the scan finds nothing.
    ASSERT_TRUE (Access::deliverScanResult (bridge));
    EXPECT_EQ (bridge.getStatusText(), "Auto-Tune Artist not found. Install and license its VST3 first.");
}

// A hosted VST3 takes the message manager's lock inside prepareToPlay. Preparing from another
// thread while the message thread asks for the bridge's lock must not leave each waiting for the other.
TEST_F (BridgeLoad, PreparingFromAnotherThreadCannotDeadlockWithTheMessageThread)
{
    tree.addTuner ("Auto-Tune Pro 11");
    load (TargetKind::autoTunePro);
    ASSERT_TRUE (bridge.isTargetLoaded());

    // Each round uses a different block size, so the check below proves that round's prepare
    // reached the target.
    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> prepared { false };
        std::thread preparer ([&]
        {
            bridge.prepare (48000.0, 128 + round, 2);
            prepared = true;
        });

        // The message queue keeps being served while waiting, so message-thread work that prepare
        // waits on can run alongside the lock taken below.
        while (! prepared)
        {
            dispatchPendingMessages();
            bridge.getStatusText();   // takes the bridge's lock on the message thread
        }

        preparer.join();
        EXPECT_EQ (Access::getHostedPlugin (bridge)->getBlockSize(), 128 + round);
    }
}

TEST_F (BridgeLoad, ATunersStateTravelsThroughTheProcessorsStateIntoTheNextLoad)
{
    tree.addTuner ("Auto-Tune Pro 11");
    juce::MemoryBlock saved;

    {
        TovarinAudioProcessor first;
        ASSERT_TRUE (Access::loadTargetFrom (first.targetBridge, tree.getRoot(), TargetKind::autoTunePro));
        // Root 2 with "Minor" is expected to set scale index 1, which the gain check below
        // confirms.
        ASSERT_TRUE (first.targetBridge.sendKeyScale (2, "Minor"));
        // first is destroyed at the end of this block, so the second processor gets only the saved
        // bytes.
        first.getStateInformation (saved);
    }

    TovarinAudioProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    // Restoring only stores the preset; nothing is hosted until a load is asked for.
    EXPECT_EQ (second.targetBridge.getStatusText(), "Saved Auto-Tune Pro preset. Load Target to restore.");

    ASSERT_TRUE (Access::loadTargetFrom (second.targetBridge, tree.getRoot(), TargetKind::autoTunePro));
    ASSERT_TRUE (second.targetBridge.isTargetLoaded());

    // The tuner came back set to D natural minor: its gain says so.
    second.targetBridge.setTargetEnabled (true);
    const auto input = makeRamp (2, 64);
    auto buffer = input;
    process (second.targetBridge, buffer);
    // 49/256 on the first channel and half that on the second.
    expectTunerOutput (buffer, input, { tunerGain (2, 1), tunerGain (2, 1) / 2.0f });

    const auto state = second.targetBridge.getState();
    EXPECT_EQ ((int) state["target"], TargetKind::autoTunePro);
    EXPECT_TRUE (state["data"].toString().isNotEmpty());
}

// The stand-in sends itself a message whose ID it leaves null when it meets its host, as the VST3
// SDK's own message class allows; JUCE's hosting took that text as one to measure.
TEST_F (BridgeLoad, ATunerThatLeavesAMessagesIdNullLoads)
{
    tree.addTuner ("Auto-Tune Pro 11");
    load (TargetKind::autoTunePro);
    EXPECT_TRUE (bridge.isTargetLoaded());
    EXPECT_EQ (bridge.getStatusText(), "Hosted Auto-Tune Pro ready. Send key/scale, then enable the target.");
}

// JUCE's VST3 hosting reads a saved block as XML text first: text that is not UTF-8 was parsed
// past the end of the String that held it, and an entity that names itself or deep nesting
// overflowed the stack. The tuner keeps the state it had.
TEST_F (BridgeLoad, ATunersSavedBlockThatIsNoXmlToTakeLeavesTheTunerAsItWas)
{
    tree.addTuner ("Auto-Tune Pro 11");

    // 200000 nested opening tags with no closing ones.
    const auto deep = juce::String::repeatedString ("<a>", 200000).toStdString();

    // One text for each case named in the comment above, in the same order.
    for (const auto& text : { std::string ("<a b=\"\xf1"), std::string ("<!DOCTYPE a [<!ENTITY e \"x&e;\">]><a>&e;</a>"), deep })
    {
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);   // JUCE's binary form of XML: a magic number, the size, the text
        block.writeInt ((int) text.size());
        block.write (text.data(), text.size());

        juce::ValueTree saved ("HostedTarget");
        saved.setProperty ("target", TargetKind::autoTunePro, nullptr);
        // The same layout getState produces: the kind under target and the Base64 block under
        // data.
        saved.setProperty ("data", block.getMemoryBlock().toBase64Encoding(), nullptr);

        ExternalPluginBridge restored;
        Access::setSearchFolders (restored, { tree.getRoot() });
        restored.restoreState (saved);

        // The first 40 characters identify the failing text.
        ASSERT_TRUE (Access::loadTargetFrom (restored, tree.getRoot(), TargetKind::autoTunePro)) << text.substr (0, 40);
        restored.setTargetEnabled (true);

        const auto input = makeRamp (2, 64);
        auto buffer = input;
        process (restored, buffer);
        // The default root-0, scale-0 gains show the rejected block changed nothing.
        expectTunerOutput (buffer, input, { tunerGain (0, 0), tunerGain (0, 0) / 2.0f });
    }
}
