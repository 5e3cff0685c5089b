/*
 * Checks PitchShiftEngine, which shifts a two-channel signal by a transpose ratio through Rubber
 * Band after configure sets its block and latency. The helpers feed one sample per process call,
 * refresh the ratio every 32 samples and measure pitch, level and click timing on the left output.
 * The tests cover the latency split and its exactness, pitch accuracy across ratios and rates, and
 * output that never runs dry. They also cover when a ratio is heard and handed on, recovery from
 * bad input, formant switching, repeatable output, the work offset for handing audio over, and
 * real-time behaviour.
 */
#include <gtest/gtest.h>

#include "processor/PitchShiftEngine.h"
#include "HarmonicTone.h"
#include "support/PitchMeasurement.h"
#include "support/RealtimeMonitor.h"
#include "SingerGlide.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace
{
    using Signal = std::vector<float>;
    using RatioSchedule = std::function<float (int sampleIndex)>;

    // Two channels and a 0.12 s block, e.g. 5760 samples at 48 kHz, so latencies scale with the
    // rate in every test that uses it.
    void configureLikeAVoice (PitchShiftEngine& engine, double sampleRate)
    {
        engine.setSampleRate (sampleRate);
        engine.configure (2, (int) (0.12 * sampleRate), (int) (0.02 * sampleRate), false);
    }

    // Total delay from input to output.
    int latencyOf (const PitchShiftEngine& engine)
    {
        return engine.inputLatency() + engine.outputLatency();
    }

    // Feeds the signal to both channels one sample per call, setting the ratio every 32
    // samples as the voices do; returns the left output.
    Signal run (PitchShiftEngine& engine, const Signal& input, const RatioSchedule& ratioAt = {})
    {
        // Both channels get the same input; the right output is computed and then dropped.
        Signal left (input.size()), right (input.size());

        for (size_t i = 0; i < input.size(); ++i)
        {
            // The ratio is set before the call for sample i, so steps placed at multiples of 32
            // land on an update.
            if (ratioAt && i % 32 == 0)
                engine.setTransposeFactor (ratioAt ((int) i));

            const float* inputs[] = { &input[i], &input[i] };
            float* outputs[] = { &left[i], &right[i] };
            engine.process (inputs, 1, outputs, 1);
        }

        return left;
    }

    Signal harmonicTone (double hz, double sampleRate, int numSamples, int numPartials = 8)
    {
        // Partial k has amplitude 1/k, up to numPartials partials.
        const HarmonicTone<> tone { hz, numPartials, [] (int k, double sine) { return sine / k; }, sampleRate };
        return tone.render (numSamples, 0.2f);
    }

    RatioSchedule randomRatios (float lowest, float highest, unsigned seed = 1)
    {
        // The shared_ptr lets copies of the returned function draw from one sequence. Each call
        // starts a new generator from the seed, so equal seeds give equal ratio runs, which the
        // repeatability test relies on.
        auto random = std::make_shared<std::mt19937> (seed);
        return [random, lowest, highest] (int) { return std::uniform_real_distribution<float> (lowest, highest) (*random); };
    }

    size_t loudestIndex (const Signal& signal, size_t from)
    {
        // Strict > keeps the earliest of equal peaks.
        auto loudest = from;

        for (auto i = from; i < signal.size(); ++i)
            if (std::abs (signal[i]) > std::abs (signal[loudest]))
                loudest = i;

        return loudest;
    }

    double rms (const float* samples, size_t count)
    {
        auto sum = 0.0;

        // Summed in double to keep precision over long signals; count must be non-zero.
        for (size_t i = 0; i < count; ++i)
            sum += (double) samples[i] * samples[i];

        return std::sqrt (sum / (double) count);
    }
}

//==============================================================================
class PitchShiftEngineAtRate : public ::testing::TestWithParam<double> {};

TEST_P (PitchShiftEngineAtRate, HalvesTheBlockIntoInputAndOutputLatency)
{
    const auto sampleRate = GetParam();
    PitchShiftEngine engine;
    configureLikeAVoice (engine, sampleRate);

    const auto block = (int) (0.12 * sampleRate);
    // At 48 kHz the 5760-sample block splits into 2880 in and 2880 out; an odd block puts the
    // extra sample on the output side.
    EXPECT_EQ (engine.inputLatency(), block / 2);
    EXPECT_EQ (engine.outputLatency(), block - block / 2);
}

TEST_P (PitchShiftEngineAtRate, ClickAtRatioOneComesOutExactlyOneLatencyLaterWhateverRatiosCameBefore)
{
    const auto sampleRate = GetParam();
    const auto historyLength = (size_t) (3.0 * sampleRate);

    for (const auto withHistory : { false, true })
    {
        SCOPED_TRACE (withHistory ? "after 3 s of random ratios" : "fresh");
        PitchShiftEngine engine;
        configureLikeAVoice (engine, sampleRate);

        // Ratios over 0.65..1.6 on a tone, then ratio 1 and silence with a click in it.
        const auto start = withHistory ? historyLength : 0;
        // Without history, start is 0, so the input is 3 s of silence with a click at 1.5 s.
        auto input = harmonicTone (220.0, sampleRate, (int) start);
        input.resize (start + (size_t) (3.0 * sampleRate), 0.0f);
        const auto click = start + (size_t) (1.5 * sampleRate);
        input[click] = 1.0f;

        auto history = randomRatios (0.65f, 1.6f);
        // Random ratios apply only over the tone, and ratio 1 from start on.
        const auto output = run (engine, input, [&] (int i) { return (size_t) i < start ? history (i) : 1.0f; });

        const auto peak = loudestIndex (output, click);
        // The loudest sample after the click must arrive exactly one total latency later, so the
        // earlier ratios leave no drift.
        EXPECT_EQ ((int) (peak - click), latencyOf (engine));
        EXPECT_GT (std::abs (output[peak]), 0.9f);
    }
}

TEST_P (PitchShiftEngineAtRate, ShiftsAHarmonicToneByTheRatioWithinThreeCents)
{
    const auto sampleRate = GetParam();
    const auto sourceHz = 220.0;

    struct Case { float ratio; bool compensate; };
    const Case cases[] { { 0.65f, false }, { 0.9f, false }, { 1.0f, false }, { 1.12f, false },
                         { 1.26f, false }, { 1.6f, false }, { 0.9f, true }, { 1.26f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << (c.compensate ? ", formants kept" : ""));
        PitchShiftEngine engine;
        configureLikeAVoice (engine, sampleRate);
        engine.setFormantFactor (1.0f, c.compensate);

        const auto input = harmonicTone (sourceHz, sampleRate, (int) (1.5 * sampleRate));
        const auto output = run (engine, input, [&] (int) { return c.ratio; });

        // Measured on the last half second, well after the shifted tone has settled.
        const auto length = (int) (0.5 * sampleRate);
        const auto expected = sourceHz * c.ratio;
        // Searching from 0.7 to 1.4 times the expected frequency keeps the measurement on the
        // shifted fundamental, e.g. 154 to 308 Hz at ratio 1.
        const auto measured = PitchMeasurement::strongestFrequency (output.data() + output.size() - (size_t) length, length,
                                                                    sampleRate, 0.7 * expected, 1.4 * expected);
        EXPECT_NEAR (PitchMeasurement::cents (measured, expected), 0.0, 3.0);
    }
}

TEST_P (PitchShiftEngineAtRate, NeverRunsDryWhileTheRatioJumpsAroundEvery32Samples)
{
    // Thirty seconds; ten at 96 kHz, where every second costs twice as much, to keep the
    // suite quick.
    const auto sampleRate = GetParam();
    const auto seconds = sampleRate > 48000.0 ? 10.0 : 30.0;
    PitchShiftEngine engine;
    configureLikeAVoice (engine, sampleRate);

    const auto input = harmonicTone (196.0, sampleRate, (int) (seconds * sampleRate));
    const auto output = run (engine, input, randomRatios (0.65f, 1.6f, 3));

    // No underrun and a positive lowest reserve mean output was always ready.
    EXPECT_EQ (engine.getUnderrunCount(), 0);
    EXPECT_GT (engine.getLowestOutputReserve(), 0);

    // It still sounds: the last second carries the shifted tone at a sensible level.
    const auto second = (size_t) sampleRate;
    // The last second must reach at least 0.3 of the RMS of the input's first second.
    EXPECT_GT (rms (output.data() + output.size() - second, second), 0.3 * rms (input.data(), second));
}

INSTANTIATE_TEST_SUITE_P (Rates, PitchShiftEngineAtRate, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST (PitchShiftEngine, ARatioIsHeardOutputLatencyAfterTheCallThatSetsIt)
{
    // A sine steps from one ratio to another at call T; the output's pitch crosses the
    // midpoint near T + outputLatency. Rubber Band blends a change over a short window,
    // so the crossing is accepted within 8 ms.
    const auto sampleRate = 48000.0;
    // 384 samples at 48 kHz.
    const auto toleranceSamples = 0.008 * sampleRate;
    const std::pair<float, float> steps[] { { 1.0f, 1.25f }, { 1.0f, 0.8f }, { 1.25f, 1.0f }, { 0.8f, 1.0f },
                                            { 0.65f, 1.6f }, { 1.6f, 0.65f }, { 0.9f, 1.12f }, { 1.12f, 0.9f } };

    for (const auto& [before, after] : steps)
    {
        SCOPED_TRACE (testing::Message() << before << " -> " << after);
        PitchShiftEngine engine;
        configureLikeAVoice (engine, sampleRate);

        // A multiple of 32, so the step falls on a ratio update; one more second of sine follows
        // it.
        const auto stepAt = 32 * 1500;
        Signal sine ((size_t) (stepAt + sampleRate));

        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.5f * (float) std::sin (2.0 * M_PI * 300.0 * (double) i / sampleRate);

        const auto output = run (engine, sine, [&] (int i) { return i < stepAt ? before : after; });

        // Geometric midpoint, e.g. for 1 → 1.25 it is 300 × √1.25 ≈ 335.4 Hz.
        const auto midpoint = 300.0 * std::sqrt ((double) before * after);
        auto heardAt = -1.0;

        for (const auto& cycle : PitchMeasurement::cycleFrequencies (output.data(), (int) output.size(), sampleRate))
        {
            // The first cycle after the step that is past the midpoint in the direction of the
            // change.
            if (cycle.centre > stepAt && (after > before ? cycle.hz > midpoint : cycle.hz < midpoint))
            {
                heardAt = cycle.centre;
                break;
            }
        }

        EXPECT_NEAR (heardAt - stepAt, engine.outputLatency(), toleranceSamples);
    }
}

TEST (PitchShiftEngine, LatencyGrowsPastTheBlockWhenRubberBandNeedsMoreAndStaysExact)
{
    const auto sampleRate = 48000.0;
    PitchShiftEngine engine;
    engine.setSampleRate (sampleRate);
    // With a 256-sample block the input latency is still at least 128 and the total exceeds 256,
    // so the latency grows past the block.
    engine.configure (2, 256, 64, false);

    EXPECT_GE (engine.inputLatency(), 128);
    EXPECT_GT (latencyOf (engine), 256);

    Signal input ((size_t) sampleRate, 0.0f);
    input[1000] = 1.0f;
    const auto output = run (engine, input);
    // The click still arrives exactly at the grown latency.
    EXPECT_EQ ((int) loudestIndex (output, 1000) - 1000, latencyOf (engine));
    EXPECT_EQ (engine.getUnderrunCount(), 0);
}

TEST (PitchShiftEngine, HandsRubberBandANewRatioOnlyForACentOrMoreOrAReturnToOne)
{
    PitchShiftEngine engine;
    configureLikeAVoice (engine, 48000.0);

    struct Step { float requested; double handed; };
    // The cent threshold is measured from the last ratio handed, not the last one requested:
    // 1.0010 is 1.73 cents above 1 but only 0.69 from 1.0006, so 1.0006 stays. Out-of-range
    // requests clamp to the engine's limits, and NaN reads as the minimum.
    const Step steps[] {
        { 1.0005f, 1.0 },              // 0.87 cent: kept at 1
        { 1.0006f, 1.0006f },          // 1.04 cents: handed
        { 1.0010f, 1.0006f },          // 0.69 cent from the last handed
        { 1.0f,    1.0 },              // back exactly to 1
        { 0.9995f, 1.0 },              // 0.87 cent below
        { 1.5f,    1.5 },
        { 1.5008f, 1.5 },              // 0.92 cent
        { 3.0f,    PitchShiftEngine::maximumRatio },
        { 0.1f,    PitchShiftEngine::minimumRatio },
        { std::numeric_limits<float>::quiet_NaN(), PitchShiftEngine::minimumRatio },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "requested " << step.requested);
        engine.setTransposeFactor (step.requested);
        EXPECT_EQ (engine.getStretcherRatio(), step.handed);
    }
}

TEST (PitchShiftEngine, RecoversFromANonFiniteInputSample)
{
    const auto sampleRate = 48000.0;
    const auto ratio = 1.26f;

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        PitchShiftEngine engine;
        configureLikeAVoice (engine, sampleRate);

        auto input = harmonicTone (220.0, sampleRate, (int) (1.5 * sampleRate));
        // The bad sample sits 0.5 s into a 1.5 s tone.
        input[(size_t) (0.5 * sampleRate)] = bad;
        const auto output = run (engine, input, [ratio] (int) { return ratio; });

        // Every output sample must be finite, including those after the bad one passes through.
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float x) { return std::isfinite (x); }));

        // Half a second, from under 0.4 s after the bad sample came out: the shifted tone again.
        const auto length = (int) (0.5 * sampleRate);
        const auto* last = output.data() + output.size() - (size_t) length;
        const auto expected = 220.0 * ratio;
        const auto measured = PitchMeasurement::strongestFrequency (last, length, sampleRate, 0.7 * expected, 1.4 * expected);
        EXPECT_NEAR (PitchMeasurement::cents (measured, expected), 0.0, 3.0);
        EXPECT_GT (rms (last, (size_t) length), 0.3 * rms (input.data(), (size_t) length));
    }
}

TEST (PitchShiftEngine, SwitchingFormantCompensationChangesTheOutputFromThenOn)
{
    const auto sampleRate = 48000.0;
    const auto switchAt = 32 * 1500;
    const auto input = harmonicTone (180.0, sampleRate, (int) (2.0 * sampleRate), 16);

    PitchShiftEngine plain, switched;
    configureLikeAVoice (plain, sampleRate);
    configureLikeAVoice (switched, sampleRate);

    Signal outputs[2];

    for (auto* engine : { &plain, &switched })
    {
        // plain writes outputs[0] and switched writes outputs[1].
        auto& output = outputs[engine == &plain ? 0 : 1];
        output.resize (input.size());
        // Right output goes to one scratch sample and is dropped.
        float right = 0.0f;

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (i % 32 == 0)
            {
                engine->setTransposeFactor (1.4f);
                // Only switched turns compensation on, from sample 48000 on; both keep ratio 1.4.
                engine->setFormantFactor (1.0f, engine == &switched && (int) i >= switchAt);
            }

            const float* inputs[] = { &input[i], &input[i] };
            float* channelOutputs[] = { &output[i], &right };
            engine->process (inputs, 1, channelOutputs, 1);
        }
    }

    // Nothing changes before the switch can be heard...
    const auto unchanged = (size_t) (switchAt + plain.outputLatency() / 2);
    EXPECT_TRUE (std::equal (outputs[0].begin(), outputs[0].begin() + (long) unchanged, outputs[1].begin()));

    // ...and once it has passed through, the formants sound elsewhere.
    const auto from = (size_t) (switchAt + latencyOf (plain)), count = input.size() - from;
    Signal difference (count);

    for (size_t i = 0; i < count; ++i)
        difference[i] = outputs[1][from + i] - outputs[0][from + i];

    EXPECT_GT (rms (difference.data(), count), 0.2 * rms (outputs[0].data() + from, count));
}

TEST (PitchShiftEngine, GivesTheSameOutputForTheSameInputAfterResetAndInAnotherInstance)
{
    const auto sampleRate = 44100.0;
    const auto input = harmonicTone (240.0, sampleRate, (int) (1.5 * sampleRate));

    PitchShiftEngine first, second;
    configureLikeAVoice (first, sampleRate);
    configureLikeAVoice (second, sampleRate);

    const auto original = run (first, input, randomRatios (0.8f, 1.3f));

    // The first step of the hand-over test shows a fresh engine's stretcher ratio is 1. Returning
    // first to 1 before the reset makes both runs start from the same ratio.
    first.setTransposeFactor (1.0f);
    first.reset();
    // A new randomRatios with the default seed repeats the sequence, so the output must match to
    // the bit, after reset and in a second instance.
    EXPECT_EQ (run (first, input, randomRatios (0.8f, 1.3f)), original);
    EXPECT_EQ (run (second, input, randomRatios (0.8f, 1.3f)), original);
}

TEST (PitchShiftEngine, HandsItsAudioToRubberBandOnlyAtItsPlaceInTheWorkPeriod)
{
    for (const auto offset : { 0, 96, 128 })
    {
        SCOPED_TRACE (testing::Message() << "offset " << offset);
        PitchShiftEngine engine;
        // The offset is set before configure.
        engine.setWorkOffset (offset);
        configureLikeAVoice (engine, 44100.0);

        const auto input = harmonicTone (220.0, 44100.0, 4 * PitchShiftEngine::workPeriod);
        int64_t handedBefore = 0;

        for (size_t i = 0; i < input.size(); ++i)
        {
            float left = 0.0f, right = 0.0f;
            const float* inputs[] = { &input[i], &input[i] };
            float* outputs[] = { &left, &right };
            engine.process (inputs, 1, outputs, 1);

            const auto handed = engine.getSamplesHandedOver();
            // Handing happens only on the sample whose count modulo workPeriod equals the offset.
            // All samples so far then go at once, so the handed count jumps to i + 1; on every
            // other sample it stays.
            const auto isItsPlace = (i + 1) % PitchShiftEngine::workPeriod == (size_t) offset;
            ASSERT_EQ (handed, isItsPlace ? (int64_t) i + 1 : handedBefore) << "after sample " << i;
            handedBefore = handed;
        }
    }
}

TEST (PitchShiftEngine, WhereItsPlaceInTheWorkPeriodLiesChangesNothingInTheOutput)
{
    const auto sampleRate = 48000.0;
    const auto numSamples = (int) (2.0 * sampleRate);
    const auto input = harmonicTone (190.0, sampleRate, numSamples);
    const auto ratios = SingerGlide::ratios (4, numSamples, sampleRate);

    const auto runWithOffset = [&] (int offset)
    {
        PitchShiftEngine engine;
        engine.setWorkOffset (offset);
        configureLikeAVoice (engine, sampleRate);
        Signal left (input.size()), right (input.size());

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (i % 32 == 0)
            {
                engine.setTransposeFactor (ratios[i]);
                // Formant compensation toggles every 9600 samples, 0.2 s at 48 kHz.
                engine.setFormantFactor (1.0f, (i / 9600) % 2 == 1);
            }

            const float* inputs[] = { &input[i], &input[i] };
            float* outputs[] = { &left[i], &right[i] };
            engine.process (inputs, 1, outputs, 1);
        }

        return left;
    };

    const auto reference = runWithOffset (0);
    // Offsets of 0, 128 and 224 must give bit-identical output.
    EXPECT_EQ (runWithOffset (128), reference);
    EXPECT_EQ (runWithOffset (224), reference);
}

//==============================================================================
// Rubber Band sizes some of its tables by the ratios it meets, so the proof runs over seeded
// histories across the engine's whole range at each rate.
class PitchShiftEngineGliding : public ::testing::TestWithParam<std::tuple<double, unsigned>> {};

TEST_P (PitchShiftEngineGliding, ProcessesAndTakesRatiosAndFormantsWithoutAllocatingOrLocking)
{
    const auto [sampleRate, seed] = GetParam();
    PitchShiftEngine engine;
    configureLikeAVoice (engine, sampleRate);

    const auto numSamples = (int) (6.0 * sampleRate);
    const auto input = harmonicTone (200.0, sampleRate, numSamples);
    // The glide spans the engine's whole ratio range.
    const auto ratios = SingerGlide::ratios (seed, numSamples, sampleRate, (float) PitchShiftEngine::minimumRatio,
                                             (float) PitchShiftEngine::maximumRatio);
    Signal left (input.size()), right (input.size());

    RealtimeMonitor::Scope monitor;

    for (size_t i = 0; i < input.size(); ++i)
    {
        if (i % 32 == 0)
        {
            // Returns to exactly 1 now and then, and the formant flag flips every 0.1 s.
            engine.setTransposeFactor (i % 8192 < 1024 ? 1.0f : ratios[i]);
            engine.setFormantFactor (1.0f, (i / (size_t) (0.1 * sampleRate)) % 2 == 1);
        }

        const float* inputs[] = { &input[i], &input[i] };
        float* outputs[] = { &left[i], &right[i] };
        engine.process (inputs, 1, outputs, 1);
    }

    const auto allocations = monitor.allocations();
    const auto locks = monitor.locks();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // The gliding run must also never run dry.
    EXPECT_EQ (engine.getUnderrunCount(), 0);
}

// Nine runs: three rates, each with three seeds.
INSTANTIATE_TEST_SUITE_P (RatesAndSeeds, PitchShiftEngineGliding,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (1u, 2u, 3u)));
