/*
 * Estimates a beat tempo from a history of 10-ms onset frames of four channels, by two routes. The
 * flux route autocorrelates channel 2 in overlapping Hann windows and picks the best peak under a
 * prior around 120 BPM, moving to a host-matching double or half when it scores close. The sweep
 * route centres the channels, finds attacks on their peak z-score envelope, builds a weighted
 * autocorrelation curve and scores every tempo on a 0.25-BPM grid by that curve and the attacks'
 * spacing; arbitrate then chooses between the two. The sweep reads attacks, combined and regular,
 * so findAttacks, buildCombinedCurve and attacksAreRegular must run before it; the buffers are
 * sized once and reused.
 */
#include "TempoEstimator.h"

#include "AnalysisMath.h"
#include "shared/Numbers.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Example: a beat every 50 frames is 6000 / 50 = 120 BPM.
    constexpr float framesPerMinute = 6000.0f;   // 10-ms frames: a beat of L frames is 6000 / L BPM

    constexpr int fluxChannel = 2;
    constexpr int fluxMinimumFrames = 300;
    constexpr int onsetMinimumFrames = 150;
    constexpr float varianceFloor = 1.0e-7f;

    constexpr int fluxWindowFrames = 800, fluxHalfWindow = 400, fluxHop = 100;
    constexpr int fluxFirstLag = 20, fluxLastLag = 180;
    constexpr int fluxPeakFirstLag = 25, fluxPeakLastLag = 150;

    constexpr int firstLag = 10;
    constexpr std::array<float, TempoEstimator::channels> onsetChannelWeights { 0.05f, 0.05f, 0.6f, 0.3f };
    constexpr std::array<float, TempoEstimator::channels> lowBandChannelWeights { 0.45f, 0.2f, 0.15f, 0.2f };

    constexpr float sweepStep = 0.25f;
    // Steps of 0.25 BPM from minimumBpm up to and including maximumBpm.
    constexpr int sweepCount = (int) ((TempoEstimator::maximumBpm - TempoEstimator::minimumBpm) / sweepStep) + 1;

    int historySlot (const TempoEstimator::OnsetHistory& history, int frame) noexcept
    {
        return AnalysisMath::historySlot (frame, history.writeIndex, history.framesAvailable, TempoEstimator::historyFrames);
    }

    int framesIn (const TempoEstimator::OnsetHistory& history) noexcept
    {
        // Without a ring there are no frames, so every route returns an empty estimate.
        return history.ring != nullptr ? juce::jlimit (0, TempoEstimator::historyFrames, history.framesAvailable) : 0;
    }

    float sweepTempo (int index) noexcept
    {
        return TempoEstimator::minimumBpm + sweepStep * (float) index;
    }

    /** Sums over i = lag .. frames-1 of a[i] x a[i - lag] (products) and of a[i] squared
        (later power): single-precision products, double sums. */
    struct LagSums
    {
        double products = 0.0, laterPower = 0.0;
    };

    /** The sums of the lags first .. first + count - 1, handed to output (lag, sums). Each sum
        adds its terms in frame order, exactly as one lag at a time would, but four lags run
        side by side: the sums of one lag alone form a chain of dependent additions that leaves
        the processor mostly waiting. */
    template <bool withLaterPower, typename Output>
    void lagSums (const float* a, int frames, int first, int count, Output&& output) noexcept
    {
        constexpr int group = 4;

        // For lag L the terms start at frame L. Example with groupFirst 10: frames 10..12 go to
        // lags 10..12 only in the first loop (lag 10 from frame 10, lag 12 from frame 12), and
        // from frame 13 on all four lags share each frame. Clamping shared to frames keeps short
        // inputs from reading past the end.
        for (int groupFirst = first; groupFirst < first + count; groupFirst += group)
        {
            double products[group] {}, laterPower[group] {};

            const auto add = [&] (int j, int i) noexcept
            {
                products[j] += (double) (a[i] * a[i - groupFirst - j]);

                if constexpr (withLaterPower)
                    laterPower[j] += (double) (a[i] * a[i]);
            };

            // Frames that only the shorter lags of the group reach, then frames that all reach.
            const auto shared = std::min (groupFirst + group - 1, frames);

            for (int j = 0; j < group - 1; ++j)
                for (int i = groupFirst + j; i < shared; ++i)
                    add (j, i);

            for (int i = shared; i < frames; ++i)
                for (int j = 0; j < group; ++j)
                    add (j, i);

            // The last group may run past count; its extra lags are summed but never handed on.
            for (int j = 0; j < group && groupFirst + j < first + count; ++j)
                output (groupFirst + j, LagSums { products[j], laterPower[j] });
        }
    }

    /** Autocorrelation at a lag normalised by the powers of its two overlapping spans, clamped at 0. */
    float normalisedCorrelation (const LagSums& sums, double earlierPower) noexcept
    {
        // Negative correlation counts as none; the small constant keeps a silent span from
        // dividing by zero.
        return std::max (0.0f, (float) (sums.products / std::sqrt (earlierPower * sums.laterPower + 1.0e-12)));
    }
}

TempoEstimator::TempoEstimator()
    : flux ((size_t) historyFrames),
      fluxWindow ((size_t) fluxWindowFrames),
      windowed ((size_t) fluxWindowFrames),
      envelope ((size_t) historyFrames),
      powerPrefix ((size_t) historyFrames + 1),
      sweepScores ((size_t) sweepCount)
{
    for (auto& channel : onsets)
        channel.resize ((size_t) historyFrames);

    attacks.reserve ((size_t) historyFrames);

    // A Hann window over k / N rather than k / (N - 1), so neither end is exactly repeated.
    for (int k = 0; k < fluxWindowFrames; ++k)
        fluxWindow[(size_t) k] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / fluxWindowFrames));
}

TempoEstimate TempoEstimator::estimateFluxTempo (const OnsetHistory& history, float hostBpm) noexcept
{
    diagnostics = {};
    return fluxTempo (history, hostBpm);
}

TempoEstimate TempoEstimator::fluxTempo (const OnsetHistory& history, float hostBpm) noexcept
{
    const auto n = framesIn (history);

    // At least 300 frames, 3 s of history, before the flux route answers.
    if (n < fluxMinimumFrames)
        return {};

    auto* x = flux.data();
    double mean = 0.0;

    for (int i = 0; i < n; ++i)
    {
        x[i] = history.ring[historySlot (history, i)][fluxChannel];
        mean += (double) (x[i] / (float) n);
    }

    double variance = 0.0;

    for (int i = 0; i < n; ++i)
        variance += (x[i] - mean) * (x[i] - mean) / n;

    // A flat flux has no beat to correlate.
    if (variance < 1.0e-7)
        return {};

    // Peaks above the mean plus half a standard deviation; the >= on the right counts a
    // flat-topped pair once. Fewer than four peaks give no tempo.
    const auto peakLevel = mean + 0.5 * std::sqrt (variance);
    int peaks = 0;

    for (int i = 1; i < n - 1; ++i)
        if (x[i] > peakLevel && x[i] > x[i - 1] && x[i] >= x[i + 1])
            ++peaks;

    if (peaks < 4)
        return {};

    // Overlapping 8-s windows; past either end the flux continues as a ramp down to 0.
    const auto extended = [x, n] (int j) noexcept
    {
        if (j < 0)
            return (float) (j + fluxHalfWindow) * x[0] / (float) fluxHalfWindow;

        if (j >= n)
            return (float) (n - 1 - j + fluxHalfWindow) * x[n - 1] / (float) fluxHalfWindow;

        return x[j];
    };

    auto& correlation = fluxCorrelation;
    std::fill (correlation.begin(), correlation.end(), 0.0f);
    int windows = 0;

    // Centres step by 100 frames, and the last one is clamped to the final frame. Example n = 350:
    // centres 0, 100, 200, 300, 349, then the break; with n = 301 the centre 300 is already the
    // last, so no window repeats.
    for (int centre = 0;; centre = std::min (centre + fluxHop, n - 1))
    {
        auto* y = windowed.data();
        double energy = 0.0;

        for (int k = 0; k < fluxWindowFrames; ++k)
        {
            y[k] = extended (centre - fluxHalfWindow + k) * fluxWindow[(size_t) k];
            energy += (double) (y[k] * y[k]);
        }

        if (energy > 1.0e-12)
        {
            // Lags 20..180 (300 down to about 33 BPM), each normalised by the window's energy so
            // loud and quiet windows count alike; windows without energy are skipped and not
            // counted.
            lagSums<false> (y, fluxWindowFrames, fluxFirstLag, fluxLastLag - fluxFirstLag + 1,
                            [&correlation, energy] (int lag, const LagSums& sums)
                            { correlation[(size_t) lag] += (float) (sums.products / energy); });

            ++windows;
        }

        if (centre == n - 1)
            break;
    }

    if (windows == 0)
        return {};

    for (auto& value : correlation)
        value /= (float) windows;

    const auto a = [&correlation] (int lag) noexcept { return correlation[(size_t) lag]; };
    float bestLog = -100.0f, hostLog = -100.0f;
    float bestBpm = 0.0f, bestScore = 0.0f, hostMatchBpm = 0.0f, hostMatchScore = 0.0f;

    // Peak search on lags 25..150, 240 down to 40 BPM; the neighbours read at lag + 5 stay inside
    // the correlated 20..180.
    for (int lag = fluxPeakFirstLag; lag <= fluxPeakLastLag; ++lag)
    {
        if (! (a (lag) >= a (lag - 1) && a (lag) > a (lag + 1)))
            continue;

        // Parabolic interpolation through the three values, clamped to half a lag either way.
        const auto offset = juce::jlimit (-0.5f, 0.5f,
                                          0.5f * (a (lag - 1) - a (lag + 1))
                                              / (a (lag - 1) - 2.0f * a (lag) + a (lag + 1) + 1.0e-12f));
        const auto bpm = framesPerMinute / ((float) lag + offset);

        // Rejects tempos out of range, peaks under 0.1, and peaks standing less than 0.015 above
        // the mean of the values five lags to either side.
        if (bpm < minimumBpm || bpm > maximumBpm || a (lag) < 0.1f
            || a (lag) - (a (lag + 5) + a (std::max (lag - 5, fluxFirstLag))) / 2.0f < 0.015f)
            continue;

        // Log-normal prior around 120 BPM.
        const auto logScore = std::log (a (lag) + 1.0e-9f) - 0.5f * juce::square (std::log2 (bpm / 120.0f));

        // Within 0.035 octaves of the host tempo, about 2.4 %.
        if (hostBpm > 0.0f && std::abs (std::log2 (bpm / hostBpm)) < 0.035f && logScore > hostLog)
        {
            hostLog = logScore;
            hostMatchBpm = bpm;
            hostMatchScore = a (lag);
        }

        if (logScore > bestLog)
        {
            bestLog = logScore;
            bestBpm = bpm;
            bestScore = a (lag);
        }
    }

    if (bestBpm <= 0.0f)
        return {};

    TempoEstimate result { bestBpm, bestScore, true, false };

    // log(0.75): the host match must score at least three quarters of the best, and sit at its
    // double or half; both tolerances are 3 % of the ratio (0.06 of 2, 0.015 of 0.5).
    if (hostMatchBpm > 0.0f && hostLog >= bestLog + std::log (0.75f))
    {
        const auto ratio = hostMatchBpm / bestBpm;

        if (std::abs (ratio - 2.0f) < 0.06f || std::abs (ratio - 0.5f) < 0.015f)
            result = { hostMatchBpm, hostMatchScore, true, true };
    }

    diagnostics.attackCount = peaks;
    diagnostics.rawTempo = result.bpm;
    diagnostics.rawTempoScore = result.score;
    return result;
}

// Transposes the frames into one array per channel and returns the frame count.
int TempoEstimator::copyHistory (const OnsetHistory& history) noexcept
{
    const auto n = framesIn (history);

    for (int i = 0; i < n; ++i)
    {
        const auto* frame = history.ring[historySlot (history, i)];

        for (int c = 0; c < channels; ++c)
            onsets[(size_t) c][(size_t) i] = frame[c];
    }

    return n;
}

// Attacks are envelope peaks over 0.8 standard deviations, strict on the left. Starting lastAttack
// at -50 lets the earliest frames qualify; an attack at frame 100 blocks one at 110 (10 is not
// more than 12).
int TempoEstimator::findAttacks (int frames) noexcept
{
    constexpr float attackLevel = 0.8f;
    constexpr int minimumSpacing = 12;   // more than 120 ms between attacks

    attacks.clear();
    int lastAttack = -50;

    for (int i = 1; i < frames - 1; ++i)
    {
        if (envelope[(size_t) i] > attackLevel && envelope[(size_t) i] > envelope[(size_t) i - 1]
            && envelope[(size_t) i] >= envelope[(size_t) i + 1] && i - lastAttack > minimumSpacing)
        {
            lastAttack = i;
            attacks.push_back (i);
        }
    }

    return (int) attacks.size();
}

// Channels whose variance is under the floor get an all-zero curve and no weight in the average.
void TempoEstimator::buildCombinedCurve (int frames, const std::array<float, channels>& means,
                                         const std::array<float, channels>& variances) noexcept
{
    float weightSum = 0.0f;
    std::fill (combined.begin(), combined.end(), 0.0f);

    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        auto& curve = channelCurves[c];
        std::fill (curve.begin(), curve.end(), 0.0f);

        if (variances[c] < varianceFloor)
            continue;

        // The flux channel is correlated as it is; the level channels around their mean.
        auto* a = onsets[c].data();

        // estimateTempo centred every channel; this puts the flux channel's mean back. The
        // envelope was built from the centred values before this call, so it is unaffected.
        if (c == (size_t) fluxChannel)
            for (int i = 0; i < frames; ++i)
                a[i] += means[c];

        // The power of a[0 .. frames-1-lag] for every lag at once: prefix sums in frame order.
        powerPrefix[0] = 0.0;

        // The earlier span of lag L covers a[0 .. frames-1-L], whose power is powerPrefix[frames -
        // L].
        for (int i = 0; i < frames; ++i)
            powerPrefix[(size_t) i + 1] = powerPrefix[(size_t) i] + (double) (a[i] * a[i]);

        // Lags firstLag..curveSize inclusive; a lag at or past frames has no overlap and its curve
        // value stays 0.
        lagSums<true> (a, frames, firstLag, curveSize - firstLag + 1, [this, &curve, frames] (int lag, const LagSums& sums)
        {
            if (lag < frames)
                curve[(size_t) lag] = normalisedCorrelation (sums, powerPrefix[(size_t) (frames - lag)]);
        });

        weightSum += onsetChannelWeights[c];

        for (int lag = firstLag; lag <= curveSize; ++lag)
            combined[(size_t) lag] += onsetChannelWeights[c] * curve[(size_t) lag];
    }

    if (weightSum > 0.0f)
        for (auto& value : combined)
            value /= weightSum;

    // A strongly periodic low band (a kick pattern) earns the level channels more say.
    float lowBandPeriodicity = 0.0f;

    for (int lag = 25; lag <= 150; ++lag)
        lowBandPeriodicity = std::max (lowBandPeriodicity, channelCurves[0][(size_t) lag]);

    // The low-band weights sum to 1, so the result needs no normalising; a skipped channel's zero
    // curve just lowers the sum. This replaces the flux-led combination, it does not blend with
    // it.
    if (lowBandPeriodicity > 0.3f)
    {
        for (int lag = firstLag; lag <= curveSize; ++lag)
        {
            float value = 0.0f;

            for (size_t c = 0; c < (size_t) channels; ++c)
                value += lowBandChannelWeights[c] * channelCurves[c][(size_t) lag];

            combined[(size_t) lag] = value;
        }
    }
}

// Regular means at least five attacks, a mean interval of 25 frames or more (240 BPM or slower),
// and a standard deviation under 7 % of that mean: with a mean of 50 frames, under 3.5.
bool TempoEstimator::attacksAreRegular() const noexcept
{
    const auto count = (int) attacks.size();

    if (count < 5)
        return false;

    const auto intervals = (float) (count - 1);
    float mean = 0.0f;

    for (int j = 1; j < count; ++j)
        mean += (float) (attacks[(size_t) j] - attacks[(size_t) j - 1]);

    mean /= intervals;
    float variance = 0.0f;

    for (int j = 1; j < count; ++j)
        variance += juce::square ((float) (attacks[(size_t) j] - attacks[(size_t) j - 1]) - mean);

    variance /= intervals;
    return mean >= 25.0f && std::sqrt (variance) / mean < 0.07f;
}

TempoEstimate TempoEstimator::estimateTempo (const OnsetHistory& history, float hostBpm) noexcept
{
    diagnostics = {};
    const auto fluxEstimate = fluxTempo (history, hostBpm);
    const auto n = framesIn (history);

    // Below 150 frames the flux route, which needs 300, has returned nothing as well.
    if (n < onsetMinimumFrames)
        return {};

    copyHistory (history);

    std::array<float, channels> means {}, variances {};

    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        auto* a = onsets[c].data();

        for (int i = 0; i < n; ++i)
            means[c] += a[i] / (float) n;

        for (int i = 0; i < n; ++i)
        {
            // Channels are centred in place; buildCombinedCurve relies on this for the level
            // channels.
            a[i] -= means[c];
            variances[c] += a[i] * a[i];
        }

        variances[c] /= (float) n;
    }

    // Per frame, the largest z-score among the channels that vary at all; findAttacks reads this.
    for (int i = 0; i < n; ++i)
    {
        float value = 0.0f;

        for (size_t c = 0; c < (size_t) channels; ++c)
            if (variances[c] > varianceFloor)
                value = std::max (value, onsets[c][(size_t) i] / std::sqrt (variances[c]));

        envelope[(size_t) i] = value;
    }

    const auto attackTotal = findAttacks (n);
    diagnostics.attackCount = attackTotal;

    const auto fallBack = fluxEstimate.bpm > 0.0f ? fluxEstimate : TempoEstimate {};

    // Too few attacks, or channels that barely vary: the flux estimate, possibly empty, stands
    // alone.
    if (attackTotal < 4 || variances[0] + variances[1] + variances[2] + variances[3] <= 1.0e-5f)
        return fallBack;

    buildCombinedCurve (n, means, variances);
    regular = attacksAreRegular();

    float bestBpm = 0.0f, bestScore = 0.0f;

    for (int i = 0; i < sweepCount; ++i)
    {
        sweepScores[(size_t) i] = scoreTempoCandidate (sweepTempo (i));

        if (sweepScores[(size_t) i] > bestScore)
        {
            bestScore = sweepScores[(size_t) i];
            bestBpm = sweepTempo (i);
        }
    }

    diagnostics.rawTempo = bestBpm;
    diagnostics.rawTempoScore = bestScore;

    TempoEstimate candidate;

    // Without any scoring tempo there is no candidate, and nothing to compare a runner-up with.
    if (bestBpm > 0.0f)
    {
        // Runner-up on the half-BPM grid, away from the best and its double and half.
        float runnerUp = 0.0f;

        // Every second step, a 0.5-BPM grid; tempos within 5 BPM of the best, or near its double
        // or half, do not count as rivals.
        for (int i = 0; i < sweepCount; i += 2)
        {
            const auto bpm = sweepTempo (i);
            const auto ratio = bpm / bestBpm;

            if (std::abs (bpm - bestBpm) < 5.0f || std::abs (ratio - 2.0f) < 0.08f || std::abs (ratio - 0.5f) < 0.04f)
                continue;

            runnerUp = std::max (runnerUp, sweepScores[(size_t) i]);
        }

        // The sweep's best is a candidate only with a flux tempo or regular attacks to back it, a
        // score of at least 0.25, a combined curve of at least 0.12 at its beat lag, and a lead of
        // 0.015 over the runner-up.
        if ((fluxEstimate.bpm > 0.0f || regular) && bestScore >= 0.25f
            && interpolateLag (combined.data(), curveSize, framesPerMinute / bestBpm) >= 0.12f
            && bestScore - runnerUp >= 0.015f)
            candidate = { bestBpm, bestScore, true, false };
    }

    const auto result = arbitrate (fluxEstimate, candidate);

    // The diagnostics name the tempo chosen; an accepted candidate is the sweep's best already.
    if (fluxEstimate.bpm > 0.0f)
    {
        diagnostics.rawTempo = result.bpm;
        diagnostics.rawTempoScore = result.score;
    }

    return result;
}

TempoEstimate TempoEstimator::arbitrate (const TempoEstimate& flux, const TempoEstimate& candidate) noexcept
{
    if (flux.bpm <= 0.0f)
        return candidate;

    if (! flux.hostAssisted && candidate.bpm > 0.0f && candidate.score > 0.5f)
    {
        const auto ratio = candidate.bpm / flux.bpm;

        if (std::abs (ratio - 2.0f) < 0.06f || std::abs (ratio - 0.5f) < 0.015f)
            return candidate;
    }

    return flux;
}

// Without regular attacks a log-normal prior around 110 BPM, floored at 0.35, scales the score: at
// 220 BPM, (1 / 0.65)^2 is about 2.37, exp(-1.18) about 0.31, so the prior is 0.35 + 0.65 x 0.31,
// about 0.55. Regular attacks drop the prior and give their spacing more weight.
float TempoEstimator::scoreTempoCandidate (float bpm) const noexcept
{
    const auto beatLag = framesPerMinute / bpm;
    const auto prior = regular ? 1.0f
                               : 0.35f + 0.65f * std::exp (-0.5f * juce::square (std::log2 (bpm / 110.0f) / 0.65f));
    const auto agreement = intervalAgreement (attacks.data(), (int) attacks.size(), beatLag);

    return (0.65f * interpolateLag (combined.data(), curveSize, beatLag) + agreement * (regular ? 0.55f : 0.35f)) * prior;
}

// Intervals of 20..200 frames only; each is measured in beats, rounded by Numbers::nearestEven and
// held to 1..4, and scored by a Gaussian of width 0.09 beats divided by that beat count. Example
// beatLag 50: an interval of 100 gives 2 beats and adds 0.5; one of 104 gives 2.08, about 0.67 /
// 2.
float TempoEstimator::intervalAgreement (const int* attackFrames, int attackCount, float beatLag) noexcept
{
    float sum = 0.0f;
    int pairs = 0;

    for (int j = 1; j < attackCount; ++j)
    {
        const auto interval = attackFrames[j] - attackFrames[j - 1];

        if (interval < 20 || interval > 200)
            continue;

        const auto beats = (float) interval / beatLag;
        const auto nearest = juce::jlimit (1.0f, 4.0f, Numbers::nearestEven (beats));
        const auto deviation = (beats - nearest) / 0.09f;
        sum += std::exp (-0.5f * deviation * deviation) / nearest;
        ++pairs;
    }

    return pairs > 0 ? sum / (float) pairs : 0.0f;
}

// Cubic interpolation through curve[i - 1 .. i + 2], the last index clamped to size; lags outside
// [firstLag, size) give 0, and the result is clamped at 0. At a whole lag, t = 0 and the value is
// curve[i] itself, 125 BPM reading curve[48].
float TempoEstimator::interpolateLag (const float* curve, int size, float lag) noexcept
{
    if (! (lag >= (float) firstLag && lag < (float) size))
        return 0.0f;

    const auto i = (int) lag;
    const auto t = lag - (float) i;
    const auto y0 = curve[i - 1], y1 = curve[i], y2 = curve[i + 1], y3 = curve[std::min (i + 2, size)];

    return std::max (0.0f, 0.5f * (2.0f * y1 + (y2 - y0) * t + (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3) * t * t
                                   + (3.0f * y1 - y0 - 3.0f * y2 + y3) * t * t * t));
}
