/*
 * Turns a detected frequency into a held target note and two pitch ratios. chooseNote scans the
 * in-scale MIDI notes from 24 to 108 for the nearest one. It keeps the previous note unless the
 * new one is clearly nearer. It then derives a clamped correction ratio, and a harmony ratio two
 * scale steps above the target. glide, fed the coefficient from glideCoefficient, moves
 * currentRatio toward targetRatio once per sample, and release only resets the target.
 */
#include "NoteChoice.h"
#include "shared/Numbers.h"
#include "shared/ScaleTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cfloat>
#include <cmath>

namespace
{
    using PitchClassSet = std::array<bool, ScaleTable::numPitchClasses>;

    int pitchClassAbove (int note, int key) noexcept
    {
        return ScaleTable::pitchClassOf (note - key);
    }

    PitchClassSet scaleMembers (int scale) noexcept
    {
        PitchClassSet members {};

        for (int interval = 0; interval < ScaleTable::numPitchClasses; ++interval)
            members[(size_t) interval] = ScaleTable::containsInterval (scale, interval);

        return members;
    }

    float noteFrequency (int note) noexcept
    {
        return 440.0f * std::exp2 ((float) (note - 69) / 12.0f);
    }
}

void NoteChoice::reset() noexcept
{
    lastSnappedNote = -1;
    targetRatio = currentRatio = harmonyRatio = 1.0f;
}

bool NoteChoice::isInScale (int note, int key, int scale) noexcept
{
    return ScaleTable::containsInterval (scale, pitchClassAbove (note, key));
}

void NoteChoice::chooseNote (float f, int key, int scale) noexcept
{
    constexpr float holdMarginSemitones = 0.15f;
    constexpr float lowestRatio = 0.9f, highestRatio = 1.12f;
    constexpr float deadBandCents = 3.0f;

    if (! (std::isfinite (f) && f > 0.0f))
    {
        release();
        return;
    }

    const auto members = scaleMembers (scale);
    const auto inScale = [&] (int note) { return members[(size_t) pitchClassAbove (note, key)]; };

    // Fractional MIDI number of the input: 440 Hz gives 69.0 and 220 Hz gives 57.0.
    const auto midi = 12.0f * std::log2 (f / 440.0f) + 69.0f;

    // Strictly nearer only, so of two notes at equal distance the lower one wins.
    auto nearest = Numbers::roundHalfEven (midi);
    // If no note in the 24..108 range is in the scale, the loop never replaces nearest, which
    // keeps the rounded MIDI number.
    auto bestDistance = FLT_MAX;

    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const auto distance = std::abs ((float) note - midi);

        if (inScale (note) && distance < bestDistance)
        {
            bestDistance = distance;
            nearest = note;
        }
    }

    // The previous note is kept unless the nearest note is more than 0.15 semitone closer. For
    // example, at midi 60.55 with 60 held and 61 nearest, 0.45 + 0.15 = 0.6 is at least 0.55, so
    // 60 stays.
    const auto holdsPrevious = lastSnappedNote >= lowestNote
                               && inScale (lastSnappedNote)
                               && std::abs (midi - (float) nearest) + holdMarginSemitones >= std::abs (midi - (float) lastSnappedNote);

    if (! holdsPrevious)
        lastSnappedNote = nearest;

    const auto targetNote = (int) lastSnappedNote;

    // For example, f = 450 Hz snapped to note 69 gives 440 / 450 ≈ 0.978. The clamp keeps any
    // correction between about -182 and +196 cents.
    targetRatio = juce::jlimit (lowestRatio, highestRatio, noteFrequency (targetNote) / f);

    // Within 3 cents the ratio becomes exactly 1, so a pitch already close to its note is left
    // untouched.
    if (std::abs (1200.0f * std::log2 (targetRatio)) < deadBandCents)
        targetRatio = 1.0f;

    // Relative to the detected pitch, so the harmony voice lands on its note directly.
    for (int note = targetNote + 1, found = 0; note <= targetNote + 12; ++note)
    {
        // The second in-scale note above the target lies two scale steps up: in C major from 60,
        // 62 is first and 64 is second. If none is found within an octave, harmonyRatio keeps its
        // old value.
        if (inScale (note) && ++found == 2)
        {
            harmonyRatio = noteFrequency (note) / f;
            break;
        }
    }
}

double NoteChoice::glideTimeSeconds (double retune, double humanize) noexcept
{
    // With retune at 1, a is 0 and the time is 2 ms whatever humanize is. With retune 0 and
    // humanize 1 it is 0.06 + 0.236 + 0.002 = 0.298 s.
    const auto a = 1.0 - juce::jlimit (0.0, 1.0, retune);
    const auto h = juce::jlimit (0.0, 1.0, humanize);
    return 0.06 * h * a + 0.236 * a * a + 0.002;
}

float NoteChoice::glideCoefficient (double retune, double humanize, double sampleRate) noexcept
{
    // Standard one-pole coefficient: a 2 ms time constant at 48 kHz gives 1 - exp(-1/96) ≈ 0.0104.
    return (float) (1.0 - std::exp (-1.0 / (glideTimeSeconds (retune, humanize) * sampleRate)));
}
