#include "KeyEstimator.h"

#include "AnalysisMath.h"
#include "shared/ScaleTable.h"

#include <algorithm>
#include <cmath>

const float KeyEstimator::keyProfiles[2][pitchClasses] {
    { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f },
    { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f }
};

namespace
{
    constexpr int minimumFrames = 6;
    constexpr float flat = 1.0f / 12.0f;
    constexpr float minimumContrast = 0.45f;
    constexpr float presentBinLevel = 0.055f;
    constexpr int minimumPresentBins = 3;
    constexpr float droneCoverage = 0.8f;

    using Profile = std::array<float, KeyEstimator::pitchClasses>;

    Profile centredProfile (int scale) noexcept
    {
        const auto& row = KeyEstimator::keyProfiles[scale == 0 ? 0 : 1];
        float mean = 0.0f;

        for (auto value : row)
            mean += value;

        mean /= 12.0f;

        Profile centred {};

        for (int k = 0; k < 12; ++k)
            centred[(size_t) k] = row[k] - mean;

        return centred;
    }

    int historySlot (const KeyEstimator::Evidence& evidence, int frame) noexcept
    {
        return AnalysisMath::historySlot (frame, evidence.frameWriteIndex, evidence.framesAvailable, KeyEstimator::historyFrames);
    }

    float correlate (const Profile& profile, const KeyEstimator::ChromaVector& chroma, int tonic) noexcept
    {
        float products = 0.0f, profilePower = 0.0f, chromaPower = 0.0f;

        for (int k = 0; k < 12; ++k)
        {
            const auto x = chroma[(size_t) ((tonic + k) % 12)] - flat;
            products += profile[(size_t) k] * x;
            profilePower += profile[(size_t) k] * profile[(size_t) k];
            chromaPower += x * x;
        }

        return products / std::sqrt (profilePower * chromaPower + 1.0e-12f);
    }
}

int KeyEstimator::relativeScale (int scale) noexcept
{
    return scale == 0 ? 1 : 0;
}

/*  The profile correlation can crown a key that the chroma argues against: the parallel major
    of a minor progression whose chroma carries little third, or the dominant of a melody that
    dwells on its fifth. A mode needs its third, and a tonic must beat the key a fifth below
    (of which it would be the dominant): the mode's third must clearly outweigh the other third,
    and the key's seventh (in minor its second) the lowered one of that key. On the accuracy
    report these two tests stopped every wrong verification as the parallel mode or as the
    dominant, and held back no right one; there every right key had its third at least 1.7
    times the other. Keys are not mistaken for their subdominant (the profiles rate the fourth
    far above the second), so the key a fifth above is left to the profile margin, and the
    relative key, which holds the same pitch classes, to the relative margins. */
bool KeyEstimator::separatesFromRivals (const ChromaVector& chroma, int key, int scale) noexcept
{
    constexpr float clearly = 1.5f;

    struct Contrast { int own, rivals; };   // semitones above the tonic
    constexpr Contrast majorContrasts[] { { 4, 3 }, { 11, 10 } };
    constexpr Contrast minorContrasts[] { { 3, 4 }, { 2, 1 } };

    if (key < 0 || key >= pitchClasses)
        return false;

    for (const auto& contrast : scale == 0 ? majorContrasts : minorContrasts)
    {
        const auto own = chroma[(size_t) ((key + contrast.own) % pitchClasses)];
        const auto rivals = chroma[(size_t) ((key + contrast.rivals) % pitchClasses)];

        if (! (own > clearly * rivals))
            return false;
    }

    return true;
}

bool KeyEstimator::isConfident (float keyScore, float keyMargin, bool drone) noexcept
{
    return keyScore >= 0.62f && keyMargin >= 0.035f && ! drone;
}

KeyEstimate KeyEstimator::estimateKey (const Evidence& evidence, int first, int count) noexcept
{
    KeyEstimate result;

    if (count < minimumFrames)
        return result;

    // A whole file is judged on all of it; live listening on the recent history only.
    const bool useTotals = evidence.wholeFileMode && evidence.chromaFrames != 0;
    std::array<bool, pitchClasses> present {};

    if (useTotals)
    {
        result.monoCoverage = (float) ((double) evidence.monoFrames / (double) evidence.chromaFrames);

        for (int n = 0; n < pitchClasses; ++n)
            present[(size_t) n] = evidence.stableNoteHistogram[n] > 0;
    }
    else
    {
        int noteFrames = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto slot = historySlot (evidence, first + i);
            const auto note = evidence.noteRing[slot];

            if (note < 0)
                continue;

            ++noteFrames;

            if (evidence.stableRing[slot] && note < pitchClasses)
                present[(size_t) note] = true;
        }

        result.monoCoverage = (float) noteFrames / (float) count;
    }

    for (auto isPresent : present)
        result.monoNoteCount += isPresent ? 1 : 0;

    ChromaVector mean {};

    if (useTotals)
    {
        for (int k = 0; k < pitchClasses; ++k)
            mean[(size_t) k] = (float) (evidence.chromaASums[k] / (double) evidence.chromaFrames);
    }
    else
    {
        const auto frames = (float) count;

        for (int i = 0; i < count; ++i)
        {
            const auto* frameChroma = evidence.chromaRing[historySlot (evidence, first + i)];

            for (int k = 0; k < pitchClasses; ++k)
                mean[(size_t) k] += frameChroma[k] / frames;
        }
    }

    result.meanChroma = mean;

    float deviation = 0.0f;
    int presentBins = 0;

    for (auto value : mean)
    {
        deviation += (value - flat) * (value - flat);
        presentBins += value > presentBinLevel ? 1 : 0;
    }

    result.chromaContrast = 12.0f * std::sqrt (deviation / 12.0f);

    if (result.chromaContrast < minimumContrast || presentBins < minimumPresentBins)
        return result;

    const Profile profiles[2] { centredProfile (0), centredProfile (1) };
    float scores[pitchClasses][2] {};
    float best = -2.0f, second = -2.0f;

    for (int tonic = 0; tonic < pitchClasses; ++tonic)
    {
        for (int mode = 0; mode < 2; ++mode)
        {
            const auto r = correlate (profiles[mode], mean, tonic);
            scores[tonic][mode] = r;

            if (r > best)
            {
                second = best;
                best = r;
                result.key = tonic;
                result.scale = mode;
            }
            else
            {
                second = std::max (second, r);
            }
        }
    }

    if (result.key < 0)
        return result;   // only a non-finite chroma gets here

    result.keyScore = best;
    result.keyMargin = best - second;

    const auto otherTonic = ScaleTable::relativeTonic (result.key, result.scale);
    const auto otherScale = relativeScale (result.scale);
    result.relativeMargin = result.keyScore - scores[otherTonic][otherScale];

    result.spectralScore = spectralKeyScore (evidence, result.key, result.scale);
    result.spectralRelativeMargin = result.spectralScore - spectralKeyScore (evidence, otherTonic, otherScale);

    // A line that keeps to one or two notes says nothing about the key around it.
    const bool drone = result.monoCoverage >= droneCoverage
                       && (result.monoNoteCount == 1 || result.monoNoteCount == 2);
    result.confident = isConfident (result.keyScore, result.keyMargin, drone);
    result.separatedFromRivals = ! drone && separatesFromRivals (mean, result.key, result.scale);

    if (drone)
    {
        result.key = -1;
        result.scale = -1;
    }

    return result;
}

float KeyEstimator::spectralKeyScore (const Evidence& evidence, int key, int scale) noexcept
{
    const auto frames = evidence.chromaFrames != 0 ? (double) evidence.chromaFrames : 1.0;
    const auto profile = centredProfile (scale);
    double products = 0.0, profilePower = 0.0, chromaPower = 0.0;

    for (int k = 0; k < pitchClasses; ++k)
    {
        const auto s = evidence.chromaBSums[AnalysisMath::wrap (key + k, pitchClasses)] / frames - 1.0 / 12.0;
        const auto p = (double) profile[(size_t) k];
        products += p * s;
        profilePower += p * p;
        chromaPower += s * s;
    }

    return (float) (products / std::sqrt (profilePower * chromaPower + 1.0e-12));
}
