#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Which signal of a block the pitch and key detection listen to. */
struct StereoDetection
{
    /** True when a stereo block is detected as its mid signal, (left + right) / 2; false when it
        is mono, or when left and right largely cancel (as in a right channel that is the
        inverted left), so that the left channel alone carries the block. A silent stereo block,
        and one holding NaN, counts as mid. */
    static bool usesMidSignal (const juce::AudioBuffer<float>&, int numSamples) noexcept;
};
