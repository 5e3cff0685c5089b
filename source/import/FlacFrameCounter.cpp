/*
 * Counts a FLAC stream's sample frames by decoding it through libFLAC stream callbacks that read
 * from a juce::InputStream and add up each decoded frame's block size, keeping no samples. A
 * Counting record carries the stream, the exit check and the running total to the callbacks, and
 * any callback that sees the exit request aborts decoding.
 */
#include "FlacFrameCounter.h"

#include <FLAC/stream_decoder.h>

namespace
{
    struct Counting
    {
        juce::InputStream& stream;
        const std::function<bool()>& shouldExit;
        juce::int64 frames = 0;

        // A few hundred kilobytes of silence take seconds to count; whoever waits must be able to end it.
        bool stopped() const { return shouldExit != nullptr && shouldExit(); }
    };

    FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& counting = *static_cast<Counting*> (data);

        if (counting.stopped())
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        // The request is capped at int's range because InputStream::read takes an int; a read that
        // returns zero or less is reported as the end of the stream.
        const auto wanted = (int) std::min (*bytes, (size_t) std::numeric_limits<int>::max());
        *bytes = (size_t) std::max (0, counting.stream.read (buffer, wanted));
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    // Every frame that JUCE's reader would be handed, a frame that fails its checksum included.
    FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        auto& counting = *static_cast<Counting*> (data);

        if (counting.stopped())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        counting.frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // libFLAC requires an error callback; this one does nothing, so an error neither stops the
    // count nor is reported.
    void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
}

juce::int64 FlacFrameCounter::countFrames (juce::InputStream& stream, const std::function<bool()>& shouldExit)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                                 &FLAC__stream_decoder_delete);
    Counting counting { stream, shouldExit };

    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), read, nullptr, nullptr, nullptr, nullptr, write, nullptr, ignoreError, &counting)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;

    // The return value goes unchecked: an abort, an error or the end all leave the frames counted
    // so far, so a stop after two frames of 4096 returns 8192.
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    return counting.frames;
}
