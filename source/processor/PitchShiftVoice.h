#pragma once

#include "PitchShiftEngine.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

/** One pitch-shifted copy of the stereo input: an engine fed one sample at a time, with the
    requested ratio passing through a delay ring before it reaches the engine, so that it
    acts on the audio it was measured on.

    Templated on the engine so that tests can run it on a plain delay; the plug-in uses
    PitchShiftVoice.
*/
template <typename Engine>
class BasicPitchShiftVoice
{
public:
    BasicPitchShiftVoice() : stretch (engineSeed) {}

    /** Configures and resets the engine and refills the ratio ring with 1. Allocates. */
    void prepare (double sampleRate)
    {
        stretch.setSampleRate (sampleRate);
        stretch.configure (2, (int) (0.12 * sampleRate), (int) (0.02 * sampleRate), false);
        stretch.setTransposeFactor (1.0f, 0.0f);
        stretch.setFormantFactor (1.0f, false);
        stretch.setFormantBase (200.0f / (float) sampleRate);
        stretch.reset();

        latencySamples = stretch.inputLatency() + stretch.outputLatency();
        blockCounter = 0;
        samplesProcessed = 0;

        // The ratio is measured on audio about 43 ms old by the time it is decided.
        const auto decisionLag = (int) (0.043 * sampleRate);
        ratioDelay.assign ((size_t) std::max (1, stretch.inputLatency() - decisionLag), 1.0f);
        ratioIndex = 0;
    }

    /** Shifts one stereo sample. The engine takes the ratio requested one ring length
        earlier, and only every ratioUpdateInterval samples. Silent before prepare(). */
    std::pair<float, float> processSample (float ratio, bool formantCompensation, float inLeft, float inRight) noexcept
    {
        if (ratioDelay.empty())
            return { 0.0f, 0.0f };

        const auto delayedRatio = std::exchange (ratioDelay[(size_t) ratioIndex], ratio);

        if (++ratioIndex == (int32_t) ratioDelay.size())
            ratioIndex = 0;

        if (blockCounter % ratioUpdateInterval == 0)
        {
            stretch.setTransposeFactor (delayedRatio, 0.0f);
            stretch.setFormantFactor (1.0f, formantCompensation);
        }

        ++blockCounter;

        const float* inputs[] = { &inLeft, &inRight };
        float outLeft = 0.0f, outRight = 0.0f;
        float* outputs[] = { &outLeft, &outRight };
        stretch.process (inputs, 1, outputs, 1);

        ++samplesProcessed;
        return { outLeft, outRight };
    }

    /** True once the engine has flushed the silence it started with, twice over. */
    bool isWarm() const noexcept  { return samplesProcessed > 2 * (int64_t) latencySamples; }

    static constexpr long engineSeed = 1;
    static constexpr uint32_t ratioUpdateInterval = 32;

    Engine stretch;
    int32_t latencySamples = 0;
    uint32_t blockCounter = 0;
    int64_t samplesProcessed = 0;
    std::vector<float> ratioDelay;
    int32_t ratioIndex = 0;
};

using PitchShiftVoice = BasicPitchShiftVoice<PitchShiftEngine>;
