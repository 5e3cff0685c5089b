/*
 * Tests how ExternalPluginBridge passes host audio through a hosted target. The areas covered are
 * chunking by the prepared block size, mixing between mono and stereo, leaving audio untouched
 * when no target runs, skipping the target instead of waiting on a held lock, and processing with
 * no allocation or locking under RealtimeMonitor. Install tests check which channel layouts are
 * accepted, the status each outcome gives, and that a replaced or destroyed target is released
 * before it is deleted. TestTarget records its calls, chunks and received input and scales each
 * output channel by TestTarget::outputGain; the expected values show that channel 0 doubles and
 * channel 1 triples.
 */
#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/TestTarget.h"
#include "support/RealtimeMonitor.h"
#include "WaitFor.h"

#include <atomic>
#include <thread>

namespace
{
    using Access = ExternalPluginBridgeTestAccess;

    // Host channel c carries c + 1 + i / 10000 at sample i: distinct per channel and per sample.
    juce::AudioBuffer<float> makeHostBuffer (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, (float) (c + 1) + (float) i / 10000.0f);

        return buffer;
    }

    // An exact sample-by-sample comparison; different channel or sample counts count as unequal.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return false;

        return true;
    }

    // A play head that reports no position. Only its address matters, to check that the bridge
    // passes it on to the target.
    struct DummyPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    };

    class BridgeAudio : public testing::Test
    {
    protected:
        /** Installs a target of the given width as an Auto-Tune Pro, which takes mono when stereo
            is refused, and switches its audio on. */
        TestTarget& installEnabled (int channels)
        {
            auto& target = install (channels);
            bridge.setTargetEnabled (true);
            return target;
        }

        TestTarget& install (int channels)
        {
            auto instance = std::make_unique<TestTarget> (channels);
            auto& target = *instance;
            // Installing also prepares the target; the recorded calls below show which rate and
            // block size it gets.
            Access::installTarget (bridge, std::move (instance), TargetKind::autoTunePro);
            return target;
        }

        // A new, empty MIDI buffer for every call, so the target should see no events.
        void process (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead = nullptr)
        {
            juce::MidiBuffer midi;
            bridge.process (buffer, midi, playHead);
        }

        ExternalPluginBridge bridge;
    };
}

//==============================================================================
TEST (ExternalPluginBridgeNames, NamesEachKindAndNothingElse)
{
    EXPECT_EQ (TargetKind::getTargetName (0), "Waves Tune Real-Time Mono");
    EXPECT_EQ (TargetKind::getTargetName (1), "Waves Tune Real-Time Stereo");
    EXPECT_EQ (TargetKind::getTargetName (2), "Auto-Tune Pro");
    EXPECT_EQ (TargetKind::getTargetName (3), "Auto-Tune Artist");
    // Kinds run from index 0 to 3; any other index gives an empty name.
    EXPECT_EQ (TargetKind::getTargetName (-1), "");
    EXPECT_EQ (TargetKind::getTargetName (4), "");
}

TEST_F (BridgeAudio, AFreshBridgeIsIdlePassesAudioAndRefusesToEnableWithoutATarget)
{
    EXPECT_FALSE (bridge.isScanning());
    EXPECT_FALSE (bridge.isTargetLoaded());
    EXPECT_FALSE (bridge.isTargetEnabled());
    EXPECT_EQ (bridge.getTargetLatencySamples(), 0);
    EXPECT_EQ (bridge.getTargetIndex(), 0);
    EXPECT_EQ (bridge.getStatusText(), "Select an installed VST3 target");

    // Enabling with no target is ignored, and the latency stays 0.
    bridge.setTargetEnabled (true);
    EXPECT_FALSE (bridge.isTargetEnabled());
    EXPECT_EQ (bridge.getTargetLatencySamples(), 0);

    bridge.prepare (44100.0, 512, 2);
    auto buffer = makeHostBuffer (2, 512);
    const auto original = buffer;
    // With nothing hosted, the host buffer comes back exactly as it went in.
    process (buffer);
    EXPECT_TRUE (sameSamples (buffer, original));
}

TEST_F (BridgeAudio, FeedsTheTargetInChunksOfThePreparedBlockSize)
{
    bridge.prepare (44100.0, 1024, 2);
    auto& target = installEnabled (2);

    auto buffer = makeHostBuffer (2, 2500);
    const auto original = buffer;
    DummyPlayHead playHead;
    process (buffer, &playHead);

    // 2500 samples at a block size of 1024 make two full chunks and 452 samples left over.
    EXPECT_EQ (target.chunks(), (std::vector<int> { 1024, 1024, 452 }));
    EXPECT_EQ (target.playHeadSeen, &playHead);
    EXPECT_EQ (target.midiEventsSeen, 0);
    // receivedInput collects the chunks in order, so host sample i should reappear as sample i
    // there.
    ASSERT_EQ (target.numReceivedSamples, 2500);

    // Every sample reached the target at its own position and came back in place.
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 2500; ++i)
        {
            ASSERT_EQ (target.receivedInput.getSample (c, i), original.getSample (c, i)) << "channel " << c << " sample " << i;
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i) * TestTarget::outputGain (c)) << "channel " << c << " sample " << i;
        }
    }
}

TEST_F (BridgeAudio, MixesBetweenMonoAndStereoBothWays)
{
    struct Case
    {
        int hostChannels, targetChannels;
        std::vector<float> targetInputs, hostOutputs;   // at sample 0; the host carries 1 and 2
    };

    // A mono target hears the host's average and feeds every host channel; a stereo target
    // behind a mono host hears it twice and only its first output comes back.
    const Case cases[] {
        { 2, 1, { 1.5f },       { 3.0f, 3.0f } },
        { 1, 2, { 1.0f, 1.0f }, { 2.0f } },
        { 2, 2, { 1.0f, 2.0f }, { 2.0f, 6.0f } },
        { 1, 1, { 1.0f },       { 2.0f } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (testing::Message() << test.hostChannels << " host channels, " << test.targetChannels << " target channels");

        // This bridge is never prepared, so install uses the bridge's default rate and block size,
        // and the 64 samples go through as one chunk.
        ExternalPluginBridge localBridge;
        auto instance = std::make_unique<TestTarget> (test.targetChannels);
        auto& target = *instance;
        Access::installTarget (localBridge, std::move (instance), TargetKind::autoTunePro);
        localBridge.setTargetEnabled (true);
        ASSERT_TRUE (localBridge.isTargetEnabled());

        auto buffer = makeHostBuffer (test.hostChannels, 64);
        juce::MidiBuffer midi;
        localBridge.process (buffer, midi, nullptr);

        // Host channels carry 1 and 2 at sample 0. A mono target hears their average, 1.5, doubles
        // it to 3 and sends that to both host channels.
        for (size_t i = 0; i < test.targetInputs.size(); ++i)
            EXPECT_FLOAT_EQ (target.receivedInput.getSample ((int) i, 0), test.targetInputs[i]) << "target input " << i;

        for (size_t c = 0; c < test.hostOutputs.size(); ++c)
            EXPECT_FLOAT_EQ (buffer.getSample ((int) c, 0), test.hostOutputs[c]) << "host channel " << c;
    }
}

TEST_F (BridgeAudio, SkipsTheTargetWithoutWaitingWhileAnotherThreadHoldsTheLock)
{
    auto& target = installEnabled (2);

    // The holder keeps the lock until process has returned, however late that is; it lets go
    // on its own only after waitFor's safety net, so a waiting process fails the checks below
    // instead of hanging the test.
    std::atomic<bool> held { false }, done { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (Access::lock (bridge));
        held = true;
        waitFor ([&] { return done.load(); });
    });

    // Spin until the holder owns the lock, so process is sure to find it held.
    while (! held)
        std::this_thread::yield();

    auto buffer = makeHostBuffer (2, 256);
    const auto original = buffer;

    {
        // Inside this scope the monitor counts locks taken; process must take none while another
        // thread holds the bridge's lock.
        const RealtimeMonitor::Scope monitor;
        process (buffer);
        EXPECT_EQ (monitor.locks(), 0);
    }

    done = true;
    holder.join();

    // The skipped block leaves the buffer untouched and the target unfed. Once the holder lets go,
    // the next block reaches the target.
    EXPECT_TRUE (sameSamples (buffer, original));
    EXPECT_EQ (target.numChunks, 0);

    process (buffer);
    EXPECT_EQ (target.numChunks, 1);
}

TEST_F (BridgeAudio, ADisabledTargetLeavesTheSamplesAndTheClearedMarkAlone)
{
    auto& target = install (2);
    // Enabled and then disabled: the target stays installed and prepared, but its audio is off.
    bridge.setTargetEnabled (true);
    bridge.setTargetEnabled (false);

    auto buffer = makeHostBuffer (2, 256);
    const auto original = buffer;
    process (buffer);
    EXPECT_TRUE (sameSamples (buffer, original));

    juce::AudioBuffer<float> silent (2, 256);
    silent.clear();
    process (silent);
    // An all-zero buffer keeps its cleared flag, which shows that process did not write into it.
    EXPECT_TRUE (silent.hasBeenCleared());

    EXPECT_EQ (target.numChunks, 0);
}

TEST_F (BridgeAudio, EmptyBuffersNeverReachTheTarget)
{
    auto& target = installEnabled (2);

    // A buffer with no channels and one with no samples both stop before the target, which records
    // no chunk.
    juce::AudioBuffer<float> noChannels (0, 256), noSamples (2, 0);
    process (noChannels);
    process (noSamples);

    EXPECT_EQ (target.numChunks, 0);
}

TEST_F (BridgeAudio, ABlockSizeBelowOneBecomesOne)
{
    bridge.prepare (48000.0, 0, 2);
    auto& target = installEnabled (2);

    EXPECT_EQ (target.calls, juce::StringArray ("prepare 48000 1"));
    EXPECT_EQ (target.getSampleRate(), 48000.0);
    EXPECT_EQ (target.getBlockSize(), 1);

    auto buffer = makeHostBuffer (2, 3);
    process (buffer);
    // With a block size of 1, three samples reach the target as three one-sample chunks.
    EXPECT_EQ (target.chunks(), (std::vector<int> { 1, 1, 1 }));
}

TEST_F (BridgeAudio, RepreparingReleasesFirstAndAReleasedTargetIsLeftOut)
{
    auto& target = installEnabled (2);
    bridge.prepare (96000.0, 256, 2);

    // The first prepare, at 44100 and 1024, comes from installing into a bridge that has not been
    // prepared. Repreparing releases the target before preparing it again.
    EXPECT_EQ (target.calls, juce::StringArray ("prepare 44100 1024", "release", "prepare 96000 256"));
    EXPECT_EQ (target.getSampleRate(), 96000.0);
    EXPECT_EQ (target.getBlockSize(), 256);

    bridge.release();
    // The second release finds the target already released and makes no further call.
    bridge.release();
    EXPECT_EQ (target.calls.size(), 4) << "a released target is not released again";

    auto buffer = makeHostBuffer (2, 300);
    const auto original = buffer;
    // A released target is skipped even while enabled, so the audio passes through unchanged.
    process (buffer);
    EXPECT_TRUE (sameSamples (buffer, original));
    EXPECT_EQ (target.numChunks, 0);

    bridge.prepare (96000.0, 256, 2);
    EXPECT_EQ (target.calls[4], "prepare 96000 256") << "no release of an unprepared target";
    process (buffer);
    // 300 samples at a block size of 256 make one full chunk and 44 left over.
    EXPECT_EQ (target.chunks(), (std::vector<int> { 256, 44 }));
}

TEST_F (BridgeAudio, ReportsTheTargetLatencyOnlyWhileEnabled)
{
    auto& target = install (2);
    // The target reports 77 samples of latency, but the bridge reports 0 until the target is
    // enabled.
    target.setLatencySamples (77);

    EXPECT_EQ (bridge.getTargetLatencySamples(), 0);
    bridge.setTargetEnabled (true);
    EXPECT_EQ (bridge.getTargetLatencySamples(), 77);
}

TEST_F (BridgeAudio, ProcessesWithoutAllocatingOrBlocking)
{
    // A new bridge for each layout, prepared for 512 samples, so 1300 samples make three chunks:
    // 512, 512 and 276.
    for (const auto& [hostChannels, targetChannels] : { std::pair { 2, 2 }, { 2, 1 }, { 1, 2 } })
    {
        SCOPED_TRACE (testing::Message() << hostChannels << " host channels, " << targetChannels << " target channels");

        ExternalPluginBridge localBridge;
        localBridge.prepare (44100.0, 512, hostChannels);
        auto instance = std::make_unique<TestTarget> (targetChannels);
        auto& target = *instance;
        Access::installTarget (localBridge, std::move (instance), TargetKind::autoTunePro);
        localBridge.setTargetEnabled (true);

        auto buffer = makeHostBuffer (hostChannels, 1300);
        juce::MidiBuffer midi;
        DummyPlayHead playHead;

        // Only process runs inside the monitor's scope; the setup above is free to allocate.
        const RealtimeMonitor::Scope monitor;
        localBridge.process (buffer, midi, &playHead);

        EXPECT_EQ (monitor.allocations(), 0);
        EXPECT_EQ (monitor.locks(), 0);
        EXPECT_EQ (target.numChunks, 3) << "the target ran";
    }
}

//==============================================================================
TEST (ExternalPluginBridgeInstall, AcceptsOnlyLayoutsTheBridgeCanFeed)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::quadraphonic();

    struct Case
    {
        int kind;
        juce::AudioChannelSet initialSet;
        juce::Array<int> acceptedCounts;
        bool fixedAuxOutput;
        int expectedChannels;   // 0: refused
        const char* expectedStatus;
    };

    // Each case pairs a kind with the channel counts TestTarget accepts. Kind 0 settles on one
    // channel and kind 1 needs two. Kind 2 falls back to mono. A target that accepts only four
    // channels is refused, and so is one with a fixed auxiliary output.
    const Case cases[] {
        { 0, stereo, { 1, 2 }, false, 1, "Hosted Waves Tune Real-Time Mono ready. Send key/scale, then enable the target." },
        { 0, stereo, { 2 },    false, 0, "Target does not support the requested Mono/Stereo layout." },
        { 1, mono,   { 1 },    false, 0, "Target does not support the requested Mono/Stereo layout." },
        { 1, mono,   { 1, 2 }, false, 2, "Hosted Waves Tune Real-Time Stereo ready. Send key/scale, then enable the target." },
        { 2, quad,   { 1 },    false, 1, "Hosted Auto-Tune Pro ready. Send key/scale, then enable the target." },
        { 3, quad,   { 4 },    false, 0, "Target does not support a mono or stereo audio layout." },
        { 2, stereo, { 1, 2 }, true,  0, "Target requires an unsupported audio layout." },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.expectedStatus);

        ExternalPluginBridge bridge;
        bridge.prepare (44100.0, 128, 2);

        bool deleted = false;
        auto instance = std::make_unique<TestTarget> (test.initialSet, test.acceptedCounts, test.fixedAuxOutput);
        instance->onDeleted = [&deleted] (const juce::StringArray&) { deleted = true; };
        auto* target = instance.get();
        Access::installTarget (bridge, std::move (instance), test.kind);

        EXPECT_EQ (bridge.getStatusText(), test.expectedStatus);
        EXPECT_FALSE (bridge.isScanning());
        EXPECT_EQ (bridge.isTargetLoaded(), test.expectedChannels > 0);
        EXPECT_EQ (deleted, test.expectedChannels == 0) << "a refused instance is deleted at once";

        if (test.expectedChannels > 0)
        {
            EXPECT_EQ (bridge.getTargetIndex(), test.kind);
            EXPECT_EQ (target->getTotalNumInputChannels(), test.expectedChannels);
            EXPECT_EQ (target->getTotalNumOutputChannels(), test.expectedChannels);
            // Installation prepares the target once, with the bridge's own prepared rate and block
            // size.
            EXPECT_EQ (target->calls, juce::StringArray ("prepare 44100 128"));
            EXPECT_FALSE (bridge.isTargetEnabled()) << "a new target starts with its audio off";
        }
    }
}

TEST (ExternalPluginBridgeInstall, AFailedCreationReportsJucesErrorText)
{
    ExternalPluginBridge bridge;
    // A null instance plus an error message stands for a creation that failed; the message is
    // appended to the status.
    Access::installTarget (bridge, nullptr, TargetKind::autoTuneArtist, "no licence");

    EXPECT_EQ (bridge.getStatusText(), "Could not load Auto-Tune Artist: no licence");
    EXPECT_FALSE (bridge.isTargetLoaded());
}

TEST (ExternalPluginBridgeInstall, ANewTargetReplacesTheOldOneAfterReleasingIt)
{
    ExternalPluginBridge bridge;

    juce::StringArray firstCallsAtDeletion;
    auto first = std::make_unique<TestTarget> (2);
    first->onDeleted = [&] (const juce::StringArray& calls) { firstCallsAtDeletion = calls; };
    Access::installTarget (bridge, std::move (first), TargetKind::autoTunePro);

    auto second = std::make_unique<TestTarget> (1);
    auto& secondTarget = *second;
    Access::installTarget (bridge, std::move (second), TargetKind::autoTuneArtist);

    // The first target was prepared when installed and released before it was deleted.
    EXPECT_EQ (firstCallsAtDeletion, juce::StringArray ("prepare 44100 1024", "release"));
    EXPECT_EQ (bridge.getTargetIndex(), TargetKind::autoTuneArtist);

    // The mono replacement narrows the scratch space; a stereo host still reaches it whole.
    bridge.setTargetEnabled (true);
    auto buffer = makeHostBuffer (2, 2048);
    juce::MidiBuffer midi;
    bridge.process (buffer, midi, nullptr);
    EXPECT_EQ (secondTarget.chunks(), (std::vector<int> { 1024, 1024 }));
    // Host sample 2047 is c + 1 + 0.2047 on each channel. Their average, 1.5 + 0.2047, is doubled
    // by the mono target, and the second host channel receives that same value.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 2047), 2.0f * (1.5f + 2047.0f / 10000.0f));
}

TEST (ExternalPluginBridgeInstall, DestroyingTheBridgeReleasesAndDeletesItsTarget)
{
    juce::StringArray callsAtDeletion;

    {
        // Destroying the bridge at the end of this block must release the target and then delete
        // it.
        ExternalPluginBridge bridge;
        auto target = std::make_unique<TestTarget> (2);
        target->onDeleted = [&] (const juce::StringArray& calls) { callsAtDeletion = calls; };
        Access::installTarget (bridge, std::move (target), TargetKind::wavesTuneRealTimeStereo);
    }

    EXPECT_EQ (callsAtDeletion, juce::StringArray ("prepare 44100 1024", "release"));
}
