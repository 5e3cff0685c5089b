// CPU cost of the key-and-tempo analyser: the analyser thread's CPU seconds per second of
// audio over a long sung-like signal (goal: at most 0.02), and the producer's cost of
// pushSample. Prints figures; never fails.

#include "HarmonicTone.h"
#include "analysis/ListeningAnalyzer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{
    // Every figure printed at the end divides by this rate and by the length below, so changing
    // either keeps the results per second of audio.
    constexpr double sampleRate = 48000.0;
    // Two minutes at 48 kHz makes a signal of 5,760,000 samples, all allocated up front.
    constexpr double seconds = 120.0;

    // Reads any CPU-time clock as seconds. It serves both the calling thread's own clock and the
    // analyser thread's clock obtained through pthread_getcpuclockid.
    double cpuSeconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** A voice singing a melody: notes of 0.2 to 0.6 s with vibrato, eight harmonics, soft
        attacks, breath noise and a pause after every phrase of eight notes. */
    std::vector<float> makeSungSignal()
    {
        // Semitone offsets of a two-phrase tune, looped every 16 notes.
        constexpr int melody[] = { 0, 2, 4, 5, 7, 5, 4, 2, 4, 7, 9, 7, 5, 4, 2, 0 };
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        // Each harmonic k has its sine scaled by 1/k², so the second harmonic is a quarter of the
        // first.
        const HarmonicTone<> voice { 220.0, 8, [] (int k, double sine) { return sine / (k * k); } };
        std::vector<float> signal ((size_t) (seconds * sampleRate));
        // A fixed seed gives the same breath noise on every run, so runs can be compared.
        juce::Random random (5);

        size_t n = 0;
        int noteIndex = 0;
        double phase = 0.0;

        while (n < signal.size())
        {
            // Note lengths cycle 0.2, 0.3, 0.4, 0.5, 0.6 s with noteIndex % 5.
            const auto noteSeconds = 0.2 + 0.1 * (noteIndex % 5);
            const auto noteSamples = (size_t) (noteSeconds * sampleRate);
            // The offset of -9 puts melody value 9 at 220 Hz and value 0 at 220 · 2^(-9/12) ≈
            // 130.8 Hz.
            const auto f0 = 220.0 * std::pow (2.0, (melody[noteIndex % 16] - 9) / 12.0);

            for (size_t i = 0; i < noteSamples && n < signal.size(); ++i, ++n)
            {
                const auto t = (double) i / sampleRate;
                // A 5.5 Hz vibrato of ±0.3 semitone: the factor swings between 2^(-0.025) and
                // 2^(0.025).
                const auto vibrato = std::pow (2.0, 0.3 / 12.0 * std::sin (twoPi * 5.5 * t));
                // The phase accumulates across samples and notes rather than being computed from
                // t, so pitch changes never make the waveform jump.
                phase += twoPi * f0 * vibrato / sampleRate;
                const auto value = voice.atPhase (phase);
                // A 30 ms linear attack times a 50 ms release ending at zero on the note's end; at
                // t = 0.01 s the attack factor is 0.333.
                const auto envelope = std::min (1.0, t / 0.03) * std::min (1.0, (noteSeconds - t) / 0.05);
                signal[n] = (float) (0.25 * envelope * value + 0.005 * (random.nextDouble() - 0.5));
            }

            // After every eighth note, n skips half a second, leaving those samples at the
            // vector's initial zeros. A skip past the end simply ends the loop.
            if (++noteIndex % 8 == 0)
                n += (size_t) (0.5 * sampleRate);   // a breath: silence
        }

        return signal;
    }
}

int main()
{
    const auto signal = makeSungSignal();

    ListeningAnalyzer analyser;
    analyser.wholeFileMode = true;   // keeps the cycle open through the whole signal
    analyser.prepare (sampleRate);

    clockid_t analyserClock {};
    // The analyser's worker thread has its own CPU clock, readable from this thread, so its cost
    // is measured apart from the producer's.
    pthread_getcpuclockid ((pthread_t) analyser.getThreadId(), &analyserClock);

    const auto analyserStart = cpuSeconds (analyserClock);
    const auto producerStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    double producerBusy = 0.0;

    // The producer's busy time counts only the pushSample loops, not the sleeps below.
    for (size_t start = 0; start < signal.size(); start += 1024)
    {
        const auto end = std::min (signal.size(), start + 1024);
        const auto chunkStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

        for (auto i = start; i < end; ++i)
            analyser.pushSample (signal[i]);

        producerBusy += cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - chunkStart;

        // Back-pressure: the producer waits while more than 8 blocks are queued, so no block is
        // dropped for a full queue.
        while (analyser.getQueuedBlockCount() > 8)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    while (analyser.getQueuedBlockCount() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Once the queue is empty, 20 ms more lets the last block's evaluation finish before the clock
    // is read.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto analyserCpu = cpuSeconds (analyserClock) - analyserStart;
    const auto producerCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - producerStart;
    // The per-block figure assumes 100 blocks per second of audio, 12,000 here.
    const auto blocks = seconds * 100.0;

    std::printf ("Analyser benchmark: %.0f s of a sung-like signal at %.0f Hz (%.0f blocks)\n", seconds, sampleRate, blocks);
    std::printf ("  analyser thread: %.4f CPU s per s of audio (goal <= 0.02), %.1f us per block\n",
                 analyserCpu / seconds, 1.0e6 * analyserCpu / blocks);
    std::printf ("  producer pushSample: %.5f CPU s per s of audio, %.1f ns per sample\n",
                 producerBusy / seconds, 1.0e9 * producerBusy / (seconds * sampleRate));
    std::printf ("  producer thread incl. back-pressure waits: %.4f CPU s per s of audio\n", producerCpu / seconds);
    return 0;
}
