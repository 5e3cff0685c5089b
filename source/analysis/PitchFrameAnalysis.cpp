#include "PitchFrameAnalysis.h"

#include "AnalysisMath.h"
#include "shared/Numbers.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double rate12k = AnalysisBlock::rate12k;
    constexpr double binHz = rate12k / PitchFrameAnalysis::frameSize;
    constexpr int firstBin = 16;     // the bins from 45 Hz ...
    constexpr int lastBin = 1024;    // ... to 3000 Hz
    static_assert (firstBin * binHz >= 45.0 && (firstBin - 1) * binHz < 45.0);
    static_assert (lastBin * binHz <= 3000.0 && (lastBin + 1) * binHz > 3000.0);

    constexpr float twoPiF = juce::MathConstants<float>::twoPi;
    constexpr int stableFrames = 3;

    float semitonesBetween (float ratio) noexcept { return 12.0f * std::log2 (ratio); }

    float pitchOf (float frequency) noexcept { return semitonesBetween (frequency / 440.0f) + 69.0f; }

    /** The harmonic of a fundamental nearest to a pitch: its number (0 below half the
        fundamental) and how many semitones the pitch lies from it. */
    struct Harmonic
    {
        float ratio, number;

        float deviation() const noexcept { return std::abs (semitonesBetween (ratio / number)); }
    };

    Harmonic nearestHarmonic (float pitch, float fundamentalPitch) noexcept
    {
        const auto ratio = std::exp2 ((pitch - fundamentalPitch) / 12.0f);
        return { ratio, Numbers::nearestEven (ratio) };
    }

    int pitchClass (float pitch) noexcept
    {
        // Only absurd input levels overflow the spectrum into a non-finite pitch; the cast below
        // must never see one.
        if (! std::isfinite (pitch))
            return 0;

        return AnalysisMath::wrap (Numbers::roundHalfEven (pitch), 12);
    }

    /** Sum of (x[j] - y[j])^2 over n values, n a multiple of 8, in eight running sums that
        the compiler can keep in one vector register. */
    float squaredDistance (const float* x, const float* y, int n) noexcept
    {
        float lanes[8] {};

        for (int j = 0; j < n; j += 8)
        {
            for (int k = 0; k < 8; ++k)
            {
                const auto delta = x[j + k] - y[j + k];
                lanes[k] += delta * delta;
            }
        }

        return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }
}

PitchFrameAnalysis::PitchFrameAnalysis()
{
    magnitudes.allocate ((size_t) binCount, true);

    // More than the strict local maxima the analysed bins can hold: a frame never grows the list.
    peaks.reserve ((size_t) binCount / 2);
    reset();
}

void PitchFrameAnalysis::reset()
{
    std::fill (&chromaRing[0][0], &chromaRing[0][0] + historyFrames * 12, 0.0f);
    std::fill (std::begin (noteRing), std::end (noteRing), -1);
    std::fill (std::begin (stableRing), std::end (stableRing), false);
    frameWriteIndex = framesAvailable = 0;
    std::fill (std::begin (chromaASums), std::end (chromaASums), 0.0);
    std::fill (std::begin (chromaBSums), std::end (chromaBSums), 0.0);
    chromaFrames = monoFrames = 0;
    std::fill (std::begin (stableNoteHistogram), std::end (stableNoteHistogram), uint64_t { 0 });
    breakNoteRun();
}

void PitchFrameAnalysis::breakNoteRun() noexcept
{
    lastNote = -1;
    noteRunLength = 0;
}

KeyEstimator::Evidence PitchFrameAnalysis::getEvidence (bool wholeFileMode) const noexcept
{
    return { chromaRing, noteRing, stableRing, frameWriteIndex, framesAvailable,
             chromaASums, chromaBSums, chromaFrames, monoFrames, stableNoteHistogram,
             wholeFileMode };
}

//==============================================================================
int PitchFrameAnalysis::analysePitchFrame (const float* ring, int writeIndex)
{
    constexpr int rejected = -1;

    // A frame that ends early leaves the note run broken.
    const auto previousNote = lastNote, previousRun = noteRunLength;
    breakNoteRun();

    const auto total = computeSpectrum (ring, writeIndex);

    if (total < 0.005f)
        return rejected;   // too quiet

    findSpectralPeaks();

    if (peaks.empty() || isNoiseLike (total))
        return rejected;

    tuning = estimateTuning();
    Chroma chromaA {};

    if (! foldChroma (chromaA))
        return rejected;

    const auto note = findMonoNote (ring, writeIndex, chromaA);
    return storeFrame (chromaA, note, previousNote, previousRun);
}

/** Windowed spectrum of the ring into magnitudes; returns the summed magnitude between 45 Hz
    and 3000 Hz. */
float PitchFrameAnalysis::computeSpectrum (const float* ring, int writeIndex)
{
    const auto* data = spectrum.transform (ring, writeIndex);
    float total = 0.0f;

    for (int bin = 1; bin < binCount; ++bin)
    {
        const auto re = data[2 * bin], im = data[2 * bin + 1];
        magnitudes[bin] = std::sqrt (re * re + im * im);

        if (bin >= firstBin && bin <= lastBin)
            total += magnitudes[bin];
    }

    return total;
}

/** Strict local maxima between 45 and 3000 Hz, placed by a parabola through the log
    magnitudes, strongest first. */
void PitchFrameAnalysis::findSpectralPeaks()
{
    peaks.clear();

    for (int bin = firstBin; bin <= lastBin; ++bin)
    {
        const auto m = magnitudes[bin];

        if (! (magnitudes[bin - 1] < m && magnitudes[bin + 1] < m))
            continue;

        const auto a = std::log (magnitudes[bin - 1] + 1.0e-12f);
        const auto b = std::log (m + 1.0e-12f);
        const auto c = std::log (magnitudes[bin + 1] + 1.0e-12f);
        const auto offset = juce::jlimit (-0.5f, 0.5f, 0.5f * (a - c) / (a - 2.0f * b + c - 1.0e-12f));
        peaks.push_back ({ pitchOf (((float) bin + offset) * (float) binHz), m });
    }

    std::sort (peaks.begin(), peaks.end(), [] (const SpectralPeak& x, const SpectralPeak& y) { return x.magnitude > y.magnitude; });
}

/** The twelve strongest peaks hold too little of the spectrum. */
bool PitchFrameAnalysis::isNoiseLike (float total) const noexcept
{
    float strongest = 0.0f;

    for (size_t i = 0; i < std::min (peaks.size(), (size_t) 12); ++i)
        strongest += peaks[i].magnitude;

    return strongest < 0.18f * total;
}

/** How far the strong peaks sit from A = 440 Hz tuning, as a circular mean of their
    distances from the nearest semitone, within +-0.4 semitone. */
float PitchFrameAnalysis::estimateTuning() const noexcept
{
    const auto maxMagnitude = peaks.front().magnitude;
    float c = 0.0f, s = 0.0f;

    for (const auto& peak : peaks)
    {
        if (peak.magnitude < 0.07f * maxMagnitude)
            break;

        const auto e = peak.pitch - std::round (peak.pitch);
        c += peak.magnitude * std::cos (twoPiF * e);
        s += peak.magnitude * std::sin (twoPiF * e);
    }

    return juce::jlimit (-0.4f, 0.4f, std::atan2 (s, c) / twoPiF);
}

/** 0.65 for a peak on the 2nd to 8th harmonic of a strong peak more than 10 semitones below
    it, else 1. */
float PitchFrameAnalysis::harmonicWeight (const SpectralPeak& peak) const noexcept
{
    const auto maxMagnitude = peaks.front().magnitude;

    for (const auto& lower : peaks)
    {
        if (lower.magnitude < 0.08f * maxMagnitude)
            break;

        if (lower.pitch >= peak.pitch - 10.0f)
            continue;

        const auto harmonic = nearestHarmonic (peak.pitch, lower.pitch);

        if (harmonic.number >= 2.0f && harmonic.number <= 8.0f && harmonic.deviation() < 0.35f)
            return 0.65f;
    }

    return 1.0f;
}

/** Chroma: A weighs peaks by how close they sit to a tempered semitone, B by a narrower
    Gaussian on the root of their strength; harmonics of a strong lower peak count less.
    Normalises A and adds the normalised B to the cycle's sums; false when A is empty. */
bool PitchFrameAnalysis::foldChroma (Chroma& chromaA)
{
    const auto maxMagnitude = peaks.front().magnitude;
    float chromaB[12] {};
    float sumA = 0.0f, sumB = 0.0f;

    for (const auto& peak : peaks)
    {
        if (peak.magnitude < 0.025f * maxMagnitude)
            break;

        const auto q = peak.pitch - tuning;
        const auto bin = pitchClass (q);
        const auto d = q - std::round (q);
        const auto weight = harmonicWeight (peak);

        const auto relative = peak.magnitude / maxMagnitude;
        const auto closeness = std::cos (juce::MathConstants<float>::pi * d);
        const auto a = closeness * closeness * relative * weight;
        const auto b = std::sqrt (relative) * weight * std::exp (-0.5f * (4.0f * d) * (4.0f * d));
        chromaA[bin] += a;
        sumA += a;
        chromaB[bin] += b;
        sumB += b;
    }

    if (sumA <= 0.0f)
        return false;

    for (int i = 0; i < 12; ++i)
    {
        chromaA[i] /= sumA;
        chromaBSums[i] += (double) (chromaB[i] / std::max (sumB, 1.0e-12f));
    }

    return true;
}

/** The fundamental by the cumulative mean normalised difference (YIN) over the newest 512
    samples but 16, for lags 1..240 (lags 12..239 span 1000 Hz down to 50 Hz). False when no
    lag dips below 0.12; else its pitch and the difference at the chosen lag. */
bool PitchFrameAnalysis::findFundamental (const float* ring, int writeIndex, float& f0Pitch, float& clarity) const noexcept
{
    constexpr int span = 512, maxLag = 240, firstLag = 12, start = frameSize - 768;
    float recent[span + maxLag];

    for (int i = 0; i < span + maxLag; ++i)
        recent[i] = ring[(writeIndex + start + i) % frameSize];

    float normalised[maxLag + 1];
    normalised[0] = 1.0f;
    float runningSum = 0.0f;

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        const auto difference = squaredDistance (recent, recent + lag, span);
        runningSum += difference;
        normalised[lag] = runningSum > 1.0e-12f ? (float) lag * difference / runningSum : 1.0f;
    }

    int lag = firstLag;

    while (lag <= maxLag - 2 && normalised[lag] >= 0.12f)
        ++lag;

    if (lag > maxLag - 2)
        return false;

    while (lag < maxLag - 1 && normalised[lag] > normalised[lag + 1])
        ++lag;

    const auto a = normalised[lag - 1], b = normalised[lag], c = normalised[lag + 1];
    const auto offset = juce::jlimit (-0.5f, 0.5f, (a - c) / (2.0f * (a - 2.0f * b + c) + 1.0e-12f));
    f0Pitch = pitchOf ((float) rate12k / ((float) lag + offset));
    clarity = b;
    return true;
}

PitchFrameAnalysis::HarmonicSupport PitchFrameAnalysis::harmonicSupport (float f0Pitch) const noexcept
{
    const auto maxMagnitude = peaks.front().magnitude;
    HarmonicSupport support;

    for (const auto& peak : peaks)
    {
        if (peak.magnitude < 0.05f * maxMagnitude)
            break;

        support.all += peak.magnitude;
        const auto harmonic = nearestHarmonic (peak.pitch, f0Pitch);

        if (harmonic.number < 1.0f || harmonic.number > 16.0f)
            continue;

        const auto deviation = harmonic.deviation();

        if (deviation < 0.35f)
            support.near += peak.magnitude;

        if (deviation < 0.1f)
        {
            support.close += peak.magnitude;

            if (harmonic.number == 1.0f)
                support.fundamental += peak.magnitude;
        }
    }

    return support;
}

/** The pitch class of one sung note, or -1. A fundamental whose harmonics explain most of the
    spectrum also earns its class a share of chromaA, note or not. */
int PitchFrameAnalysis::findMonoNote (const float* ring, int writeIndex, Chroma& chromaA) const noexcept
{
    float f0Pitch = 0.0f, clarity = 1.0f;

    if (! findFundamental (ring, writeIndex, f0Pitch, clarity))
        return -1;

    const auto support = harmonicSupport (f0Pitch);
    const auto f0Class = pitchClass (f0Pitch - tuning);

    if (support.all > 0.0f && support.near / support.all > 0.75f)
    {
        const auto boost = std::min (0.5f, std::max (0.0f, (support.near / support.all - 0.65f) * 3.0f));

        for (auto& value : chromaA)
            value *= 1.0f - boost;

        chromaA[f0Class] += boost;
    }

    const auto maxMagnitude = peaks.front().magnitude;

    if (clarity <= 0.05f && support.all > 0.0f && support.close / support.all >= 0.9f
        && support.fundamental >= 0.08f * maxMagnitude)
        return f0Class;

    return -1;
}

int PitchFrameAnalysis::storeFrame (const Chroma& chromaA, int note, int previousNote, int previousRun)
{
    const auto i = frameWriteIndex;
    noteRing[i] = note;
    stableRing[i] = false;

    if (note >= 0)
    {
        ++monoFrames;
        lastNote = note;

        if (previousNote == note)
        {
            noteRunLength = previousRun + 1;

            if (previousRun == stableFrames - 1)
                ++stableNoteHistogram[note];
        }
        else
        {
            noteRunLength = 1;
        }

        stableRing[i] = noteRunLength >= stableFrames;
    }

    for (int n = 0; n < 12; ++n)
        chromaASums[n] += (double) chromaA[n];

    ++chromaFrames;

    std::copy (std::begin (chromaA), std::end (chromaA), chromaRing[i]);
    frameWriteIndex = (i + 1) % historyFrames;
    framesAvailable = std::min (framesAvailable + 1, historyFrames);

    const auto strongestClass = (int) (std::max_element (std::begin (chromaA), std::end (chromaA)) - std::begin (chromaA));
    return note >= 0 ? note : strongestClass;
}
