/*
 * Checks BasicPitchShiftVoice by running it one sample at a time, mostly over DelayEngine.
 * DelayEngine is a two-channel ring delay that logs each ratio call and each formant-flag call,
 * along with how many samples it had processed at that point. The logs show that the voice passes
 * the ratio every 32 samples through a ring of delayed ratios whose size follows the sample rate,
 * while the formant flag is passed on at once. Further tests cover latency, warm-up, reset on
 * prepare and silence before prepare. On PitchShiftVoice itself, they check the exact latency of a
 * click and a processing loop with no allocation or lock.
 */
#include <gtest/gtest.h>

#include "processor/PitchShiftVoice.h"
#include "support/RealtimeMonitor.h"

#include <cmath>
#include <vector>

namespace
{
    /** Stands in for the shift engine: a plain delay of its latency that records what the
        voice hands it and when. */
    class DelayEngine
    {
    public:
        explicit DelayEngine (long seedToUse) : seed (seedToUse) {}

        void setSampleRate (double) {}

        // Splits the block into an input latency (fixedInputLatency when positive, else half the
        // block) and an output latency (the rest), and sizes both delay lines to their sum. A
        // block of 11 gives 5 + 6 = 11 slots, so a sample reappears 11 process calls later.
        void configure (int, int blockSamples, int, bool)
        {
            input = fixedInputLatency > 0 ? fixedInputLatency : blockSamples / 2;
            output = blockSamples - blockSamples / 2;
            lines.assign (2, std::vector<float> ((size_t) (input + output), 0.0f));
        }

        // Stamps each call with the count of process calls so far, which is the sample index the
        // ratio applies from.
        void setTransposeFactor (float ratio, float) { ratioCalls.push_back ({ calls, ratio }); }
        void setFormantFactor (float, bool compensate) { formantCalls.push_back ({ calls, compensate ? 1.0f : 0.0f }); }
        void setFormantBase (float frequencyOverSampleRate) { formantBase = frequencyOverSampleRate; }

        void reset()
        {
            for (auto& line : lines)
                std::fill (line.begin(), line.end(), 0.0f);

            ratioCalls.clear();
            formantCalls.clear();
            calls = 0;
            index = 0;
        }

        // Handles one frame per call, whatever count is passed: each channel's input replaces the
        // oldest slot, and that slot's old value is returned.
        void process (const float* const* inputs, int, float* const* outputs, int)
        {
            for (size_t c = 0; c < 2; ++c)
                outputs[c][0] = std::exchange (lines[c][(size_t) index], inputs[c][0]);

            index = (index + 1) % (input + output);
            ++calls;
        }

        int inputLatency() const  { return input; }
        int outputLatency() const { return output; }

        struct Call { int64_t atSample; float value; };
        std::vector<Call> ratioCalls, formantCalls;
        long seed;
        float formantBase = 0.0f;
        // Set before prepare to force a short input latency, which shrinks the voice's ratio ring.
        int fixedInputLatency = 0;

    private:
        std::vector<std::vector<float>> lines;
        int input = 0, output = 0, index = 0;
        int64_t calls = 0;
    };

    using DelayVoice = BasicPitchShiftVoice<DelayEngine>;
}

TEST (PitchShiftVoice, ARatioStepReachesTheEngineOneRingLengthLaterAtTheNextMultipleOf32)
{
    // At 48 kHz the ring holds 2880 - 2064 = 816 ratios.
    struct Case { int stepAt; int64_t expectedAt; };
    // The step shows from the first 32-sample call at or after stepAt + 816. So 1000 + 816 = 1816
    // rounds up to 1824, 1008 lands on 1824 exactly, 1009 gives 1825 and so 1856, and 0 gives 816,
    // rounded up to 832.
    const Case cases[] { { 1000, 1824 }, { 1008, 1824 }, { 1009, 1856 }, { 0, 832 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "step at sample " << c.stepAt);
        DelayVoice voice;
        voice.prepare (48000.0);
        ASSERT_EQ (voice.ratioDelay.size(), 816u);

        for (int i = 0; i < 3000; ++i)
            voice.processSample (i < c.stepAt ? 1.0f : 1.3f, false, 0.0f, 0.0f);

        const auto& calls = voice.stretch.ratioCalls;
        // Samples 0, 32, ... 2976 each trigger one call: 93 + 1 = 94.
        ASSERT_EQ (calls.size(), 3000u / 32 + 1);

        for (const auto& call : calls)
        {
            EXPECT_EQ (call.atSample % 32, 0);
            EXPECT_EQ (call.value, call.atSample < c.expectedAt ? 1.0f : 1.3f) << "at sample " << call.atSample;
        }
    }
}

TEST (PitchShiftVoice, HandsTheFormantFlagAtTheSameMomentsWithoutDelay)
{
    DelayVoice voice;
    voice.prepare (44100.0);

    for (int i = 0; i < 200; ++i)
        voice.processSample (1.0f, i >= 70, 0.0f, 0.0f);

    for (const auto& call : voice.stretch.formantCalls)
    {
        EXPECT_EQ (call.atSample % 32, 0);
        EXPECT_EQ (call.value, call.atSample >= 70 ? 1.0f : 0.0f) << "at sample " << call.atSample;
    }

    // Calls at 0 through 192 in steps of 32 make seven; those at 96 and later carry the flag set
    // from sample 70, with no 816-sample ring in between.
    EXPECT_EQ (voice.stretch.formantCalls.size(), 7u);
    EXPECT_FLOAT_EQ (voice.stretch.formantBase, 200.0f / 44100.0f);
    EXPECT_EQ (voice.stretch.seed, 1);
}

TEST (PitchShiftVoice, RingAndLatencyFollowTheSampleRateAndTheRingKeepsAtLeastOneSlot)
{
    struct Case { double sampleRate; int latency; size_t ring; };

    for (const auto& c : { Case { 44100.0, 5292, 750 }, Case { 48000.0, 5760, 816 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        PitchShiftVoice voice;
        voice.prepare (c.sampleRate);
        EXPECT_EQ (voice.latencySamples, c.latency);
        EXPECT_EQ (voice.ratioDelay.size(), c.ring);
    }

    DelayVoice shortVoice;
    // With an input latency of only 100, the ring still keeps one slot.
    shortVoice.stretch.fixedInputLatency = 100;
    shortVoice.prepare (48000.0);
    EXPECT_EQ (shortVoice.ratioDelay.size(), 1u);
}

TEST (PitchShiftVoice, WarmsUpAfterTwiceItsLatencyAndStartsOverOnPrepare)
{
    DelayVoice voice;
    voice.prepare (44100.0);
    const auto latency = voice.latencySamples;
    ASSERT_EQ (latency, 5292);

    // Left and right stay apart and come out one latency late.
    for (int i = 0; i < 2 * latency; ++i)
    {
        // Opposite ramps on the two channels reveal any swap or crosstalk between them.
        const auto [left, right] = voice.processSample (1.2f, false, (float) i, -(float) i);

        if (i >= latency)
        {
            ASSERT_EQ (left, (float) (i - latency));
            ASSERT_EQ (right, -(float) (i - latency));
        }
    }

    // Exactly 2 × latency samples are not yet enough; the next sample makes the voice warm.
    EXPECT_FALSE (voice.isWarm());
    voice.processSample (1.2f, false, 0.0f, 0.0f);
    EXPECT_TRUE (voice.isWarm());

    // A second prepare resets the counters and the ratio ring, even after the voice has been used.
    voice.prepare (44100.0);
    EXPECT_FALSE (voice.isWarm());
    EXPECT_EQ (voice.blockCounter, 0u);
    EXPECT_EQ (voice.ratioIndex, 0);

    // The ring is refilled with 1: the ratios requested before the prepare are gone.
    voice.processSample (1.2f, false, 0.0f, 0.0f);
    EXPECT_EQ (voice.stretch.ratioCalls.back().value, 1.0f);
}

TEST (PitchShiftVoice, IsSilentAndLeavesTheEngineAloneBeforePrepare)
{
    DelayVoice voice;
    EXPECT_EQ (voice.processSample (1.3f, true, 0.5f, 0.5f), std::make_pair (0.0f, 0.0f));
    EXPECT_TRUE (voice.stretch.ratioCalls.empty());
    EXPECT_EQ (voice.samplesProcessed, 0);
}

TEST (PitchShiftVoice, OnRubberBandPassesAClickExactlyOneLatencyLateWithoutAllocatingOrLocking)
{
    const auto sampleRate = 48000.0;
    PitchShiftVoice voice;
    voice.prepare (sampleRate);

    // 1.5 s at 48 kHz is 72000 samples, with the click at sample 24000.
    const auto length = (int) (1.5 * sampleRate);
    const auto click = length / 3;
    std::vector<float> left ((size_t) length);

    // Allocations and locks are counted only while this scope lives, which covers just the
    // processing loop.
    RealtimeMonitor::Scope monitor;

    // The formant flag flips every 4800 samples, so the monitored loop also crosses many flag
    // changes.
    for (int i = 0; i < length; ++i)
        left[(size_t) i] = voice.processSample (1.0f, (i / 4800) % 2 == 1, i == click ? 1.0f : 0.0f, 0.0f).first;

    EXPECT_EQ (monitor.allocations(), 0);
    EXPECT_EQ (monitor.locks(), 0);

    const auto peak = std::max_element (left.begin(), left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - left.begin() - click, voice.latencySamples);
}
