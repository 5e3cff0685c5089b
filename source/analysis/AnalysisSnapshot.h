#pragma once

#include <cstdint>

/** The analysis that counts at one moment: what the live listener has published, or an
    imported result that stands in for it.

    Taken field by field from atomics that other threads write. The verdict (verified, finished,
    relative) and the key, scale and evidence it vouches for belong together; the candidates,
    note and tempo may be a step older or newer. Each taker reads it once and uses it for
    everything it decides. */
struct AnalysisSnapshot
{
    int32_t key = 0, scale = 0;                       // the key to correct to once verified
    int32_t candidateKey = -1, candidateScale = -1;   // the last estimate, definite or not; -1 none
    int32_t note = -1;                                // pitch class of the current note, -1 none
    bool verified = false;                            // key and scale are definite
    bool relative = false;                            // an undecided relative major/minor pair
    bool finished = false;                            // the live cycle came to its end, not stopped
    float evidence = 0.0f;                            // strength of the key evidence, 0..1
    float bpm = 0.0f;                                 // tempo, 0 none
    bool hostAssisted = false;                        // the tempo was chosen with the host tempo's help
    bool imported = false;                            // an imported result, not the live listener
};
