#pragma once

/** The sizes of the processor's two display rings, which the audio thread writes and the editor's
    waveform view reads whole. */
struct DisplayRings
{
    /** The last detection samples, one magnitude each for the waveform. */
    static constexpr int waveformSize = 256;

    /** The last detection samples for one spectrum transform; a power of two, so that the write
        index wraps with a mask. */
    static constexpr int spectrumSize = 2048;
};
