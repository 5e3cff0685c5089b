/*
 * Maps each of the four TargetKind values to its tuner's display name; any other int, negative or
 * too large, gives an empty String.
 */
#include "TargetKind.h"

juce::String TargetKind::getTargetName (int kind)
{
    switch (kind)
    {
        case wavesTuneRealTimeMono:   return "Waves Tune Real-Time Mono";
        case wavesTuneRealTimeStereo: return "Waves Tune Real-Time Stereo";
        case autoTunePro:             return "Auto-Tune Pro";
        case autoTuneArtist:          return "Auto-Tune Artist";
        default:                      return {};
    }
}
