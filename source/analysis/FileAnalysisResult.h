#pragma once

#include <array>
#include <cstdint>

/** What a whole-file analysis leaves for the processor to apply. */
struct FileAnalysisResult
{
    static constexpr int waveformSize = 256;

    int32_t key = -1;
    int32_t scale = -1;
    int32_t note = -1;
    bool verified = false;
    bool relative = false;
    bool completed = false;
    float bpm = 0.0f;
    float evidence = 0.0f;
    std::array<float, waveformSize> waveform {};
};
