/*
 * Checks PeakCompressor, which takes one peak level per call with a peak-reduction amount, an
 * output gain in dB and a Comp or Limit choice. It returns the gain to apply and tracks its
 * reduction in dB. prepare sets the sample rate and clears the envelope, so each test prepares at
 * 48 kHz before feeding constant peaks through run. The tests cover the static curve, make-up
 * gain, a slow release, state after re-preparing, recovery from a non-finite peak and real-time
 * behaviour.
 */
#include <gtest/gtest.h>

#include "processor/PeakCompressor.h"
#include "support/RealtimeMonitor.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double rate = 48000.0;

    float decibelsToGain (double db)
    {
        return (float) std::pow (10.0, db / 20.0);
    }

    /** Feeds a constant peak for the given time and returns the last gain. */
    float run (PeakCompressor& compressor, float peak, float peakReduction, float outputGainDb, bool limit, double seconds)
    {
        // Stays 0 when seconds gives no samples.
        auto gain = 0.0f;

        for (int i = 0; i < (int) (seconds * rate); ++i)
            gain = compressor.process (peak, peakReduction, outputGainDb, limit);

        return gain;
    }
}

TEST (PeakCompressor, SettlesAtTheReductionOfItsCurve)
{
    struct Case
    {
        const char* what;
        float peakReduction;
        bool limit;
        double levelDb, expectedReductionDb;
    };

    // "peak" 34 puts the threshold at -22.2 dB.
    const Case cases[]
    {
        { "full scale, Comp",               34.0f, false, 0.0,          16.65 },
        { "full scale, Limit",              34.0f, true,  0.0,          21.09 },
        { "lower knee edge",                34.0f, false, -22.2 - 4.0,  0.0 },
        { "inside the knee",                34.0f, false, -22.2 - 2.0,  0.1875 },
        { "at the threshold, Comp",         34.0f, false, -22.2,        0.75 },
        { "at the threshold, Limit",        34.0f, true,  -22.2,        0.95 },
        { "upper knee edge",                34.0f, false, -22.2 + 4.0,  3.0 },
        { "half depth",                     5.0f,  false, 0.0,          5.0625 },
        { "deepest setting",                100.0f, true, 0.0,          39.9 },
        { "no depth at peak 0",             0.0f,  true,  0.0,          0.0 },
    };

    // Above the knee the reduction is 0.75 of the overshoot in Comp and 0.95 in Limit: full scale
    // is 22.2 dB over, giving 16.65 and 21.09. Across the 4 dB on each side of the threshold it
    // grows with the square, 0.75 × d² / 16 for d dB above the lower edge: d = 2 gives 0.1875, 4
    // gives 0.75 and 8 gives 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PeakCompressor compressor;
        compressor.prepare (rate);

        // One second at a constant level lets the reduction settle. The 2 dB output gain makes the
        // expected gain 2 − reduction dB, e.g. −14.65 dB at full scale in Comp.
        const auto gain = run (compressor, decibelsToGain (c.levelDb), c.peakReduction, 2.0f, c.limit, 1.0);

        EXPECT_NEAR (compressor.gainReductionDb(), c.expectedReductionDb, 0.005);
        EXPECT_NEAR (gain, decibelsToGain (2.0 - c.expectedReductionDb), 1.0e-4);
    }
}

TEST (PeakCompressor, MakeUpGainAppliesAlsoWithoutReduction)
{
    for (const auto outputGainDb : { 0.0f, 2.0f, 24.0f })
    {
        for (const auto peak : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << outputGainDb << " dB, peak " << peak);
            PeakCompressor compressor;
            compressor.prepare (rate);

            // With peakReduction 0 nothing is reduced at any level, so the gain is just the output
            // gain, e.g. 24 dB returns about 15.85.
            EXPECT_NEAR (run (compressor, peak, 0.0f, outputGainDb, false, 0.2), decibelsToGain (outputGainDb), 1.0e-5);
            EXPECT_EQ (compressor.gainReductionDb(), 0.0f);
        }
    }
}

TEST (PeakCompressor, ReleasesSlowlyFromDeepReductionBackToUnity)
{
    PeakCompressor compressor;
    compressor.prepare (rate);
    run (compressor, 1.0f, 34.0f, 2.0f, false, 1.0);
    ASSERT_NEAR (compressor.gainReductionDb(), 16.65f, 0.01f);

    // The release starts at 0.12 + 0.045 x 16.65 s, far slower than the attack.
    run (compressor, 0.0f, 34.0f, 2.0f, false, 0.1);
    EXPECT_GT (compressor.gainReductionDb(), 14.0f);

    auto previous = compressor.gainReductionDb();

    // Over eight more seconds of silence the reduction may never rise from one sample to the next.
    // It must end near 0 with the gain back at +2 dB.
    for (int i = 0; i < (int) (8.0 * rate); ++i)
    {
        compressor.process (0.0f, 34.0f, 2.0f, false);
        ASSERT_LE (compressor.gainReductionDb(), previous);
        previous = compressor.gainReductionDb();
    }

    EXPECT_LT (compressor.gainReductionDb(), 0.01f);
    EXPECT_NEAR (compressor.process (0.0f, 34.0f, 2.0f, false), decibelsToGain (2.0), 1.0e-3);
}

TEST (PeakCompressor, PrepareResetsTheStateForTheNewRate)
{
    PeakCompressor compressor;
    // Before prepare the compressor reports 44100 Hz.
    EXPECT_EQ (compressor.sampleRate(), 44100.0);
    compressor.prepare (rate);
    run (compressor, 1.0f, 100.0f, 0.0f, true, 0.5);
    ASSERT_GT (compressor.gainReductionDb(), 30.0f);

    // Re-preparing clears the reduction of over 30 dB, so the next call returns unity gain at 0 dB
    // output.
    compressor.prepare (44100.0);

    EXPECT_EQ (compressor.sampleRate(), 44100.0);
    EXPECT_EQ (compressor.gainReductionDb(), 0.0f);
    EXPECT_EQ (compressor.process (0.0f, 100.0f, 0.0f, true), 1.0f);
}

TEST (PeakCompressor, NonFinitePeakDoesNotStickInTheEnvelope)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        PeakCompressor compressor;
        compressor.prepare (rate);
        run (compressor, 0.5f, 34.0f, 2.0f, false, 0.1);

        // The bad peak must not yield a non-finite gain. A following second at full scale must
        // bring the reduction back to the usual 16.65 dB, which shows the value did not stay in
        // the envelope.
        EXPECT_TRUE (std::isfinite (compressor.process (bad, 34.0f, 2.0f, false)));

        run (compressor, 1.0f, 34.0f, 2.0f, false, 1.0);
        EXPECT_NEAR (compressor.gainReductionDb(), 16.65f, 0.01f);
    }
}

TEST (PeakCompressor, ProcessAndResetAllocateAndLockNothing)
{
    PeakCompressor compressor;
    compressor.prepare (rate);

    // prepare runs before the scope opens, so only process and reset are counted.
    RealtimeMonitor::Scope monitor;
    run (compressor, 1.0f, 34.0f, 2.0f, false, 0.1);
    run (compressor, 0.0f, 80.0f, 12.0f, true, 0.1);
    compressor.reset();

    EXPECT_EQ (monitor.allocations(), 0);
    EXPECT_EQ (monitor.locks(), 0);
}
