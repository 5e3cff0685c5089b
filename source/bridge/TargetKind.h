#pragma once

#include <juce_core/juce_core.h>

/** The hosted tuners the bridge can find and load, each stored as a plain int wherever a kind is
    kept (the shared record, the saved state). */
struct TargetKind
{
    enum : int
    {
        wavesTuneRealTimeMono = 0,
        wavesTuneRealTimeStereo = 1,
        autoTunePro = 2,
        autoTuneArtist = 3
    };

    /** The display name of a kind; empty for any other value. */
    static juce::String getTargetName (int kind);

    /** The two kinds that live as classes inside a Waves shell module. */
    static constexpr bool isWavesKind (int kind) noexcept
    {
        return kind == wavesTuneRealTimeMono || kind == wavesTuneRealTimeStereo;
    }
};
