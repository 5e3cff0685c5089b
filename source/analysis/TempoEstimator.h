#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/** One tempo proposal of the listener. */
struct TempoEstimate
{
    float bpm = 0.0f;          // 0 for none, else TempoEstimator::minimumBpm .. maximumBpm
    float score = 0.0f;        // strength of the proposal
    bool rhythmic = false;     // bpm above 0
    bool hostAssisted = false;   // the host tempo chose between half and double time
};

/** Tempo estimation over the onset history of a listening cycle: a spectral-flux estimator
    and an onset estimator, arbitrated. Holds scratch memory, sized once on construction, and
    the diagnostics of the last estimate, so an estimate allocates nothing and depends on its
    inputs alone. */
class TempoEstimator
{
public:
    static constexpr float minimumBpm = 40.0f, maximumBpm = 240.0f;   // every tempo the listener knows

    static constexpr bool isInTempoRange (double bpm) noexcept { return bpm >= minimumBpm && bpm <= maximumBpm; }

    static constexpr int historyFrames = 3200;   // 10-ms onset frames: 32 s
    static constexpr int channels = 4;         // low band, mid band, mel flux, residual
    static constexpr int curveSize = 451;      // largest lag of the combined autocorrelation

    /** Read-only view of the analyser's onset ring: history frame i (0 = oldest kept) lies in
        slot (writeIndex - framesAvailable + i) mod historyFrames. */
    struct OnsetHistory
    {
        const float (*ring)[channels] = nullptr;
        int writeIndex = 0;
        int framesAvailable = 0;
    };

    /** What the last estimate found on its way, for the diagnostic text; a figure it did not
        get as far as is empty. */
    struct Diagnostics
    {
        std::optional<int32_t> attackCount;
        std::optional<float> rawTempo, rawTempoScore;
    };

    TempoEstimator();

    /** The tempo proposal; hostBpm is the host's tempo (minimumBpm..maximumBpm) or 0. */
    TempoEstimate estimateTempo (const OnsetHistory& history, float hostBpm) noexcept;

    /** The combined onset autocorrelation, lags 0..curveSize, of the last estimate that had the
        attacks to build it. */
    const std::array<float, curveSize + 1>& combinedCurve() const noexcept { return combined; }

    /** The flux estimator alone. */
    TempoEstimate estimateFluxTempo (const OnsetHistory& history, float hostBpm) noexcept;

    const Diagnostics& getDiagnostics() const noexcept { return diagnostics; }

    /** Value of curve[0..size] at a fractional lag (Catmull-Rom); 0 below lag 10, at size and
        beyond, and wherever the interpolation dips below 0. */
    static float interpolateLag (const float* curve, int size, float lag) noexcept;

    /** Mean agreement of the inter-onset intervals of 20..200 frames with a beat lag, each
        interval matched to the nearest of 1..4 beats. */
    static float intervalAgreement (const int* attackFrames, int attackCount, float beatLag) noexcept;

    /** The flux tempo stands unless a confident onset candidate (score above 0.5) lies an
        octave from it; a flux tempo the host decided always stands. Without a flux tempo the
        candidate, if any, is the tempo. */
    static TempoEstimate arbitrate (const TempoEstimate& flux, const TempoEstimate& candidate) noexcept;

private:
    using Curve = std::array<float, curveSize + 1>;

    TempoEstimate fluxTempo (const OnsetHistory& history, float hostBpm) noexcept;
    float scoreTempoCandidate (float bpm) const noexcept;
    int copyHistory (const OnsetHistory& history) noexcept;
    int findAttacks (int frames) noexcept;
    void buildCombinedCurve (int frames, const std::array<float, channels>& means,
                             const std::array<float, channels>& variances) noexcept;
    bool attacksAreRegular() const noexcept;

    std::array<std::vector<float>, channels> onsets;   // history copy, centred per channel
    std::vector<float> flux, fluxWindow, windowed, envelope;
    std::vector<double> powerPrefix;
    std::vector<int> attacks;
    std::array<float, 181> fluxCorrelation {};
    std::array<Curve, channels> channelCurves {};
    Curve combined {};
    std::vector<float> sweepScores;
    bool regular = false;
    Diagnostics diagnostics;
};
