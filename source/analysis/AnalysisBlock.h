#pragma once

#include <cstdint>

/** Ten milliseconds of the detection signal on its way from the producing thread to the
    analyser thread: low-passed and resampled to 12 kHz (pitch, band onsets) and 24 kHz
    (mel spectrum), with the power of what the 12-kHz low-pass removed. Copied by value. */
struct AnalysisBlock
{
    static constexpr double rate12k = 12000.0, rate24k = 24000.0;   // of the two sample streams
    static constexpr int samples12kCount = 120;
    static constexpr int samples24kCount = 240;

    float samples12k[samples12kCount] {};
    float samples24k[samples24kCount] {};
    float residualPower = 0.0f;
    int64_t cycle = 0;      // the open listening cycle the block was produced under
    uint64_t sequence = 0;   // number within its cycle from 0, lost blocks included
};
