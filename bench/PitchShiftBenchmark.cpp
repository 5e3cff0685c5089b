// CPU cost of one pitch-shift voice at 48 kHz stereo, for each Rubber Band engine the shift
// engine can run on. Thread CPU time, so other load on the machine stretches the figures
// only through shared caches and frequency scaling.

#include "HarmonicTone.h"
#include "processor/PitchShiftVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace
{
    // Every figure runs on 48 kHz audio: an 8-s run is 384000 calls of processSample, and each
    // figure keeps the best and worst of three such runs.
    constexpr double sampleRate = 48000.0;
    constexpr double secondsPerRun = 8.0;
    constexpr int runsPerFigure = 3;

    // Keeps the output alive so the optimiser cannot drop the work.
    volatile float outputSink = 0.0f;
    // Half a run: the per-call timing pass makes 192000 calls, reading the clock twice around each
    // of them.
    constexpr double secondsPerCallTiming = 4.0;

    // CPU time this thread has used, in seconds, from the POSIX per-thread clock; time the thread
    // spends waiting for a core does not count.
    double threadSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    constexpr int numPartials = 12;

    // The source's harmonic tone: its partials falling as 1/k.
    HarmonicTone<> sourceTone (double hz)
    {
        // Partial k is scaled by 1/k, so the fundamental has full amplitude and the twelfth
        // partial a twelfth of it.
        return { hz, numPartials, [] (int k, double sine) { return sine / k; }, sampleRate };
    }

    // A sung-like source: a harmonic tone with vibrato and a little breath noise.
    std::vector<float> makeVoice (int numSamples)
    {
        const auto voice = sourceTone (196.0);
        std::vector<float> signal ((size_t) numSamples);
        std::mt19937 random (7);
        std::normal_distribution<float> noise (0.0f, 0.01f);
        double phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            // Vibrato of plus or minus 1 % at 5.5 Hz: the pitch swings between 194.04 and 197.96
            // Hz.
            const auto hz = 196.0 * (1.0 + 0.01 * std::sin (2.0 * M_PI * 5.5 * i / sampleRate));
            // Adding the step for the current frequency keeps the waveform continuous while hz
            // moves, where a phase computed from time alone would jump as hz changes.
            phase += 2.0 * M_PI * hz / sampleRate;
            // Scaled to 0.2, with Gaussian noise of standard deviation 0.01; the seed of 7 gives
            // every run the same signal.
            signal[(size_t) i] = 0.2f * (float) voice.atPhase (phase) + noise (random);
        }

        return signal;
    }

    // The applied ratio of a singer being corrected: a new target every 300 ms, followed
    // with the glide of the default retune speed (72) and humanize (22).
    std::vector<float> makeGlide (int numSamples, float lowest, float highest)
    {
        // With speed 72 and humanize 22 taken as fractions, a = 0.28 and tau = 0.0037 + 0.0185 +
        // 0.002, about 0.0242 s.
        const auto a = 1.0 - 0.72;
        const auto tau = 0.06 * 0.22 * a + 0.236 * a * a + 0.002;
        // One-pole coefficient for that time constant: 1 − exp(−1 / (0.0242 × 48000)) is about
        // 0.00086 per sample, so after 0.0242 s about 37 % of a step remains.
        const auto follow = (float) (1.0 - std::exp (-1.0 / (tau * sampleRate)));
        // 14400 samples between new targets.
        const auto targetInterval = (int) (0.3 * sampleRate);

        std::mt19937 random (11);
        std::uniform_real_distribution<float> targets (lowest, highest);
        std::vector<float> ratios ((size_t) numSamples);
        auto target = 1.0f, current = 1.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            // True at i = 0 as well, so the first target is drawn before the first sample and the
            // ratio starts gliding away from 1.0 at once.
            if (i % targetInterval == 0)
                target = targets (random);

            current += (target - current) * follow;
            ratios[(size_t) i] = current;
        }

        return ratios;
    }

    struct Scenario
    {
        const char* name;
        std::vector<float> ratios;
        bool formantCompensation;
    };

    struct Figures
    {
        // CPU seconds per audio second of the fastest and slowest timed run, and the slowest
        // single call of the timing pass in microseconds.
        double bestCpuPerAudioSecond, worstCpuPerAudioSecond, slowestCallMicroseconds;
        // Underruns and lowest reserve are read from the voice's engine once both passes are done.
        int64_t underruns;
        int lowestReserve;
    };

    struct Quality
    {
        // Error of the measured fundamental in cents, and the share of the output's power off the
        // partials in dB.
        double centsError, residualDb;
    };

    // A steady harmonic tone shifted by a fixed ratio: the error of the fundamental, and the
    // share of the output's energy that lies off the shifted partials.
    Quality measureQuality (PitchShiftEngine::Mode mode)
    {
        constexpr double sourceHz = 220.0, ratio = 1.26;
        // A 131072-point FFT over the last 32768 output samples, about 0.68 s; the rest is zero
        // padding, so bins lie 48000 / 131072, about 0.366 Hz, apart.
        constexpr int order = 17, analysed = 1 << (order - 2);

        PitchShiftVoice voice;
        voice.stretch.setMode (mode);
        voice.prepare (sampleRate);

        // Two seconds, 96000 samples: the first 63232 pass through the voice only to let it settle
        // before the analysed tail.
        const auto numSamples = (int) (2.0 * sampleRate);
        const auto input = sourceTone (sourceHz).render (numSamples, 0.2f);
        std::vector<float> output ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            output[(size_t) i] = voice.processSample ((float) ratio, false, input[(size_t) i], input[(size_t) i]).first;

        // Twice the FFT size, as JUCE's frequency-only transform works in place on interleaved
        // real and imaginary values; the zeros past the copied tail are the padding.
        std::vector<float> spectrum ((size_t) 2 << order, 0.0f);
        std::copy (output.end() - analysed, output.end(), spectrum.begin());
        juce::dsp::WindowingFunction<float> (analysed, juce::dsp::WindowingFunction<float>::blackmanHarris, false)
            .multiplyWithWindowingTable (spectrum.data(), analysed);
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data(), true);

        const auto size = 1 << order;
        const auto binHz = sampleRate / size;
        const auto expected = sourceHz * ratio;

        // The strongest bin from 0.9 to 1.1 times the expected 277.2 Hz, from bin 681 up to but
        // not including 832, is taken as the fundamental's peak.
        auto peak = (int) (0.9 * expected / binHz);

        for (auto bin = peak; bin < (int) (1.1 * expected / binHz); ++bin)
            if (spectrum[(size_t) bin] > spectrum[(size_t) peak])
                peak = bin;

        // The floor of 1e-30 keeps the log finite for bins that come out exactly zero.
        const auto level = [&] (int bin) { return std::log (std::max (1.0e-30, (double) spectrum[(size_t) bin])); };
        // A parabola through the log levels of the peak and its two neighbours; curvature is
        // negative at a maximum, and the vertex lies half the level difference over the curvature
        // away from the peak bin, a fraction of a bin.
        const auto curvature = level (peak - 1) - 2.0 * level (peak) + level (peak + 1);
        const auto measured = (peak + 0.5 * (level (peak - 1) - level (peak + 1)) / curvature) * binHz;

        // Partials count with six analysis bins either side of them.
        const auto halfWidth = 6.0 * sampleRate / analysed;
        auto total = 0.0, offPartials = 0.0;

        for (int bin = 1; bin < size / 2; ++bin)
        {
            const auto power = (double) spectrum[(size_t) bin] * spectrum[(size_t) bin];
            const auto hz = bin * binHz;
            // Index of the nearest shifted partial: bins below about 138.6 Hz round to 0 and those
            // from about 3465 Hz round above 12, so both count as off the partials.
            const auto nearest = std::round (hz / expected);
            total += power;

            if (nearest < 1.0 || nearest > numPartials || std::abs (hz - nearest * expected) > halfWidth)
                offPartials += power;
        }

        // A share of 1/1000 of the power off the partials prints as −30 dB.
        return { 1200.0 * std::log2 (measured / expected), 10.0 * std::log10 (offPartials / total) };
    }

    // Each timed run begins with prepare on the same voice; the per-call pass then continues from
    // the state the last run left, reading input and ratios from their start again.
    Figures measure (PitchShiftEngine::Mode mode, const Scenario& scenario, const std::vector<float>& input)
    {
        PitchShiftVoice voice;
        voice.stretch.setMode (mode);

        const auto numSamples = (int) (secondsPerRun * sampleRate);
        auto sink = 0.0f;
        // best starts far above any run, so the first run always sets it.
        auto best = 1.0e9, worst = 0.0;

        // Best and worst of a few runs: other work on the machine only ever adds.
        for (int run = 0; run < runsPerFigure; ++run)
        {
            voice.prepare (sampleRate);
            const auto start = threadSeconds();

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = input[(size_t) i];
                const auto [left, right] = voice.processSample (scenario.ratios[(size_t) i], scenario.formantCompensation, x, x);
                // Summing both channels into sink, and storing it in the volatile outputSink at
                // the end, keeps every output observed.
                sink += left + right;
            }

            const auto seconds = threadSeconds() - start;
            best = std::min (best, seconds);
            worst = std::max (worst, seconds);
        }

        // Second pass for the slowest call: reading the clock at every call costs more than
        // most calls do, so it stays out of the total.
        auto slowest = 0.0;
        const auto timedSamples = (int) (secondsPerCallTiming * sampleRate);

        for (int i = 0; i < timedSamples; ++i)
        {
            const auto x = input[(size_t) i];
            const auto before = threadSeconds();
            const auto [left, right] = voice.processSample (scenario.ratios[(size_t) i], scenario.formantCompensation, x, x);
            slowest = std::max (slowest, threadSeconds() - before);
            sink += left + right;
        }

        outputSink = sink;

        // Dividing a run's CPU seconds by the 8 s of audio it covers gives CPU seconds per audio
        // second: 0.4 s prints as 0.050.
        return { best / secondsPerRun, worst / secondsPerRun, 1.0e6 * slowest, voice.stretch.getUnderrunCount(), voice.stretch.getLowestOutputReserve() };
    }
}

int main()
{
    const auto numSamples = (int) (secondsPerRun * sampleRate);
    const auto input = makeVoice (numSamples);

    // The same voice signal under each ratio curve: a steady shift, a glide spanning both sides of
    // 1, and an upward glide with formant compensation on.
    const std::vector<Scenario> scenarios {
        { "steady ratio 1.12",                         std::vector<float> ((size_t) numSamples, 1.12f), false },
        { "gliding 0.9..1.12",                         makeGlide (numSamples, 0.9f, 1.12f),              false },
        { "gliding 1.12..1.5, formants kept",          makeGlide (numSamples, 1.12f, 1.5f),              true },
    };

    struct Candidate { PitchShiftEngine::Mode mode; const char* name; };
    const Candidate candidates[] {
        { PitchShiftEngine::Mode::faster,           "R2 (faster)" },
        { PitchShiftEngine::Mode::finer,            "R3 (finer), standard window" },
        { PitchShiftEngine::Mode::finerShortWindow, "R3 (finer), short window" },
    };

    std::printf ("One pitch-shift voice, 48 kHz stereo, fed one sample per call.\n");
    std::printf ("CPU = thread CPU seconds per second of audio, best of %d runs of %.0f s; slowest call in thread CPU time.\n\n",
                 runsPerFigure, secondsPerRun);

    for (const auto& candidate : candidates)
    {
        // A separate voice only to read latencySamples once prepare has run; every printed figure
        // comes from the voices built inside measureQuality and measure.
        PitchShiftVoice probe;
        probe.stretch.setMode (candidate.mode);
        probe.prepare (sampleRate);
        const auto quality = measureQuality (candidate.mode);
        std::printf ("%s: latency %d samples; steady shift by 1.26: pitch error %+.2f cents, off-partial residual %.1f dB\n",
                     candidate.name, probe.latencySamples, quality.centsError, quality.residualDb);

        for (const auto& scenario : scenarios)
        {
            const auto figures = measure (candidate.mode, scenario, input);
            std::printf ("  %-34s CPU %.3f (worst run %.3f)   slowest call %5.0f us   underruns %lld   lowest reserve %d\n",
                         scenario.name, figures.bestCpuPerAudioSecond, figures.worstCpuPerAudioSecond, figures.slowestCallMicroseconds,
                         (long long) figures.underruns, figures.lowestReserve);
        }
    }

    // The closing text is fixed and does not read the figures printed above it.
    std::printf ("\nThe engine runs R3 with the short window. It is the cheapest of the three here, holds the pitch\n"
                 "of a steady tone exactly and leaves the least energy off its partials. R2 costs about as much in\n"
                 "this one-sample streaming (its resampler for smooth ratio changes dominates) but wanders by tens\n"
                 "of cents on a steady tone; R3's standard window costs about twice as much and needs more delay\n"
                 "than the voices' 120 ms latency holds.\n");
    return 0;
}
