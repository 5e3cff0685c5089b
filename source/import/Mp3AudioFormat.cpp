#include "Mp3AudioFormat.h"

#include <mpg123.h>

namespace
{
    constexpr auto mp3FormatName = "MP3 file";

    juce::Array<int> mpegSampleRates()
    {
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates (&rates, &count);

        juce::Array<int> result;

        for (size_t i = 0; i < count; ++i)
            result.add ((int) rates[i]);

        return result;
    }

    // libmpg123 reads and seeks as POSIX read and lseek do: here on the reader's stream.
    mpg123_ssize_t readStream (void* handle, void* buffer, size_t bytes)
    {
        auto& stream = *static_cast<juce::InputStream*> (handle);
        return stream.read (buffer, (int) std::min (bytes, (size_t) std::numeric_limits<int>::max()));
    }

    off_t seekStream (void* handle, off_t offset, int whence)
    {
        auto& stream = *static_cast<juce::InputStream*> (handle);
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.getPosition()
                                                                      : stream.getTotalLength();

        if (base < 0 || offset < -base || offset > std::numeric_limits<juce::int64>::max() - base
            || ! stream.setPosition (base + offset))
            return -1;

        return (off_t) stream.getPosition();
    }

    /** libmpg123 decoding a stream from its start, to floats at the rate and channel count of
        the first frame, which later frames keep. */
    class Decoder
    {
    public:
        explicit Decoder (juce::InputStream& stream)
        {
            stream.setPosition (0);

            if (handle == nullptr)
                return;

            // Gapless leaves out the delay and padding that a LAME tag names. A tag's picture is
            // not wanted, nor an allocation of the size an ID3v2 header claims.
            mpg123_param (handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0);
            mpg123_format_none (handle.get());

            for (const auto rate : mpegSampleRates())
                mpg123_format (handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

            long rate = 0;
            int channels = 0, encoding = 0;

            if (mpg123_replace_reader_handle (handle.get(), readStream, seekStream, nullptr) != MPG123_OK
                || mpg123_open_handle (handle.get(), &stream) != MPG123_OK
                || mpg123_getformat (handle.get(), &rate, &channels, &encoding) != MPG123_OK
                || encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2
                || mpg123_format_none (handle.get()) != MPG123_OK
                || mpg123_format (handle.get(), rate, channels, encoding) != MPG123_OK)
            {
                handle.reset();
                return;
            }

            sampleRate = (double) rate;
            numChannels = channels;
        }

        bool isOpen() const { return handle != nullptr; }

        /** The samples of the next frame that gives any, interleaved, valid until the next call;
            none where decoding ends. */
        std::pair<const float*, int> nextFrame()
        {
            if (! isOpen())
                return {};

            for (;;)
            {
                unsigned char* audio = nullptr;
                size_t bytes = 0;
                const auto status = mpg123_decode_frame (handle.get(), nullptr, &audio, &bytes);

                // A new format is the one fixed above, announced; a frame that the delay or padding
                // takes whole gives nothing. The end or an error ends it.
                if (status == MPG123_OK && bytes > 0)
                    return { reinterpret_cast<const float*> (audio), (int) (bytes / ((size_t) numChannels * sizeof (float))) };

                if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
                    return {};
            }
        }

        double sampleRate = 0.0;
        int numChannels = 0;

    private:
        std::unique_ptr<mpg123_handle, decltype (&mpg123_delete)> handle { mpg123_new (nullptr, nullptr), &mpg123_delete };
    };
}

class Mp3AudioFormat::Reader : public juce::AudioFormatReader
{
public:
    Reader (juce::InputStream* stream, const std::function<bool()>& shouldExit)
        : juce::AudioFormatReader (stream, mp3FormatName)
    {
        const auto frames = countFrames (*stream, shouldExit);

        if (frames <= 0)
            return;

        // A decoder of its own from the start, so that reading gives what counting gave.
        decoder = std::make_unique<Decoder> (*stream);

        if (! decoder->isOpen())
            return;

        sampleRate = decoder->sampleRate;
        numChannels = (unsigned int) decoder->numChannels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = frames;
    }

    bool isOpen() const { return lengthInSamples > 0; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (moveTo (startSampleInFile))
        {
            while (numSamples > 0 && (available > 0 || decodeNextFrame()))
            {
                const auto count = std::min (numSamples, available);

                for (int channel = 0; channel < numDestChannels; ++channel)
                    if (auto* dest = reinterpret_cast<float*> (destChannels[channel]))
                        for (int i = 0; i < count; ++i)
                            dest[startOffsetInDestBuffer + i] = samples[i * decoder->numChannels + channel];

                take (count);
                startOffsetInDestBuffer += count;
                numSamples -= count;
            }
        }

        if (numSamples == 0)
            return true;

        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destChannels[channel] != nullptr)
                juce::zeromem (destChannels[channel] + startOffsetInDestBuffer, (size_t) numSamples * sizeof (float));

        return false;
    }

private:
    /** 0 once shouldExit answers true: hours of audio take seconds to count. */
    static juce::int64 countFrames (juce::InputStream& stream, const std::function<bool()>& shouldExit)
    {
        Decoder counter (stream);
        juce::int64 frames = 0;

        for (auto frame = counter.nextFrame(); frame.second > 0; frame = counter.nextFrame())
        {
            if (shouldExit != nullptr && shouldExit())
                return 0;

            frames += frame.second;
        }

        return frames;
    }

    bool decodeNextFrame()
    {
        std::tie (samples, available) = decoder->nextFrame();
        return available > 0;
    }

    void take (int frames)
    {
        samples += frames * decoder->numChannels;
        available -= frames;
        position += frames;
    }

    /** libmpg123's seek lands only near a frame it has not indexed yet (it goes by the Xing
        frame's table or the bitrate), and what follows decodes without the bit reservoir and the
        filter history it had. Decoding up to the frame gives what reading in order gives; the
        import reads in order and never pays for it. */
    bool moveTo (juce::int64 frame)
    {
        if (frame < position)
        {
            decoder = std::make_unique<Decoder> (*input);
            samples = nullptr;
            available = 0;
            position = 0;
        }

        while (position < frame)
        {
            if (available == 0 && ! decodeNextFrame())
                return false;

            take ((int) std::min ((juce::int64) available, frame - position));
        }

        return true;
    }

    std::unique_ptr<Decoder> decoder;
    const float* samples = nullptr;   // the decoder's, not yet read
    int available = 0;
    juce::int64 position = 0;   // of samples[0]
};

Mp3AudioFormat::Mp3AudioFormat (std::function<bool()> shouldExitToUse)
    : juce::AudioFormat (mp3FormatName, ".mp3"),
      shouldExit (std::move (shouldExitToUse))
{}

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates() { return mpegSampleRates(); }
juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return {}; }
bool Mp3AudioFormat::canDoStereo() { return true; }
bool Mp3AudioFormat::canDoMono() { return true; }
bool Mp3AudioFormat::isCompressed() { return true; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<Reader> (sourceStream, shouldExit);

    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* Mp3AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
