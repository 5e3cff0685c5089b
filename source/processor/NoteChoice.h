#pragma once

#include <cstdint>

/** The note a voiced sample is pulled to, and the ratios that follow from it.

    chooseNote snaps the detected pitch to the nearest note of the key and scale, holds the
    previous note against small wobbles, and derives the correction ratio and the ratio of a
    diatonic third above. glide eases the applied ratio toward the target once per sample.
*/
struct NoteChoice
{
    /** Back to no held note and unity ratios. */
    void reset() noexcept;

    /** For a voiced sample: detected frequency f in Hz, key as tonic pitch class (0 = C),
        scale as a row of ScaleTable (out-of-range rows are clamped). Updates targetRatio and
        lastSnappedNote, and harmonyRatio when a third is found. A frequency that is not a
        positive finite number is taken as unvoiced. */
    void chooseNote (float f, int key, int scale) noexcept;

    /** For an unvoiced sample: the correction eases out, the held note and harmony stay. */
    void release() noexcept                     { targetRatio = 1.0f; }

    /** One sample of the one-pole glide; follow comes from glideCoefficient. */
    float glide (float follow) noexcept         { return currentRatio += (targetRatio - currentRatio) * follow; }

    /** True when the MIDI note belongs to the scale on the given tonic. */
    static bool isInScale (int note, int key, int scale) noexcept;

    /** Glide time constant in seconds; retune and humanize as fractions 0..1. */
    static double glideTimeSeconds (double retune, double humanize) noexcept;

    /** Per-sample glide coefficient for the time constant above. */
    static float glideCoefficient (double retune, double humanize, double sampleRate) noexcept;

    static constexpr int lowestNote = 24, highestNote = 108;

    int32_t lastSnappedNote = -1;   // MIDI note held by the hysteresis, -1 when none
    float targetRatio = 1.0f;       // correction ratio the glide moves toward
    float currentRatio = 1.0f;      // correction ratio applied now
    float harmonyRatio = 1.0f;      // ratio from the detected pitch to the third above the target
};
