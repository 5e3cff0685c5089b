#pragma once

#include <array>
#include <cstdint>
#include <optional>

/** One key proposal of the listener: a tonic and a mode with the scores the evaluation
    decides on. A record without a proposal has key and scale -1. */
struct KeyEstimate
{
    int32_t key = -1;                  // tonic pitch class 0..11 (0 = C), -1 for none
    int32_t scale = -1;                // 0 major, 1 minor, -1 for none
    float keyScore = 0.0f;             // profile correlation of the winner
    float keyMargin = 0.0f;            // keyScore minus the runner-up of the other 23
    float relativeMargin = 0.0f;       // keyScore minus the relative key's correlation
    float spectralScore = 0.0f;        // spectralKeyScore of the winner
    float spectralRelativeMargin = 0.0f;
    float chromaContrast = 0.0f;       // 12 x RMS deviation of the mean chroma from flat
    float monoCoverage = 0.0f;         // fraction of frames carrying a mono note
    int32_t monoNoteCount = 0;         // pitch classes held as a stable mono note
    bool confident = false;
    bool separatedFromRivals = false;  // the chroma tells the key from its close rivals
    std::optional<std::array<float, 12>> meanChroma;   // what it weighed, once there were frames enough
};

/** Key estimation over the pitch-frame history and cycle totals the analyser gathers.
    Stateless: everything it reads is passed in, so the same evidence gives the same key. */
struct KeyEstimator
{
    static constexpr int historyFrames = 1024;
    static constexpr int pitchClasses = 12;

    using ChromaVector = std::array<float, pitchClasses>;

    /** Read-only view of the analyser's pitch-frame state. The rings hold historyFrames
        entries; history frame i (0 = oldest kept) lies in slot
        (frameWriteIndex - framesAvailable + i) mod historyFrames. */
    struct Evidence
    {
        const float (*chromaRing)[pitchClasses] = nullptr;
        const int32_t* noteRing = nullptr;
        const bool* stableRing = nullptr;
        int frameWriteIndex = 0;
        int framesAvailable = 0;

        // Whole-cycle totals, never trimmed to the history length.
        const double* chromaASums = nullptr;          // 12 values
        const double* chromaBSums = nullptr;          // 12 values
        uint64_t chromaFrames = 0;
        uint64_t monoFrames = 0;
        const uint64_t* stableNoteHistogram = nullptr;   // 12 values

        bool wholeFileMode = false;
    };

    /** Proposes a key from history frames first .. first + count - 1. */
    static KeyEstimate estimateKey (const Evidence& evidence, int first, int count) noexcept;

    /** Correlation of the cycle's chromaB totals, rotated to key, with the major profile for
        scale 0 and the minor profile otherwise. */
    static float spectralKeyScore (const Evidence& evidence, int key, int scale) noexcept;

    /** Whether the chroma tells a key from the rivals it is most often mistaken for: its
        parallel mode and the key a fifth below. See the definition for the rule. */
    static bool separatesFromRivals (const ChromaVector& chroma, int key, int scale) noexcept;

    /** The confidence test of a proposal; scores on the limits count as confident. */
    static bool isConfident (float keyScore, float keyMargin, bool drone) noexcept;

    /** Krumhansl-Kessler probe-tone profiles: row 0 major, row 1 minor, element 0 the tonic. */
    static const float keyProfiles[2][pitchClasses];

    /** The mode of the relative key (its tonic is ScaleTable::relativeTonic). */
    static int relativeScale (int scale) noexcept;
};
