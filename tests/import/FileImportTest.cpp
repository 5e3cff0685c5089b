#include <gtest/gtest.h>

#include "analysis/FileAnalysis.h"
#include "import/FileImport.h"
#include "TestAudioFiles.h"

#include <chrono>
#include <cstdlib>
#include <future>

namespace
{
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    juce::MemoryBlock firstBytes (const juce::MemoryBlock& data, size_t count)
    {
        return { data.getData(), std::min (count, data.getSize()) };
    }

    juce::MemoryBlock garbage (size_t count)
    {
        juce::MemoryBlock data (count);
        juce::Random (19).fillBitsRandomly (data.getData(), data.getSize());
        return data;
    }

    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryOutputStream out;

        for (const auto value : values)
            out.writeByte ((char) value);

        return out.getMemoryBlock();
    }

    juce::MemoryBlock aiffChunk (const char* id, const juce::MemoryBlock& body, size_t size)
    {
        return TestAudioFiles::chunk (id, body, true, size);
    }

    juce::MemoryBlock aiffChunk (const char* id, const juce::MemoryBlock& body)
    {
        return TestAudioFiles::chunk (id, body, true, body.getSize());
    }

    /** 16-bit mono at 8 kHz without a sample frame: COMM, an empty SSND, then the chunks given. */
    juce::MemoryBlock aiffWith (std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream form;
        form.write ("AIFF", 4);
        form << aiffChunk ("COMM", bytes ({ 0, 1, 0, 0, 0, 0, 0, 16, 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 }));
        form << aiffChunk ("SSND", bytes ({ 0, 0, 0, 0, 0, 0, 0, 0 }));

        for (const auto& c : chunks)
            form << c;

        return aiffChunk ("FORM", form.getMemoryBlock());
    }

    juce::MemoryBlock wavChunk (const char* id, const juce::MemoryBlock& body, size_t size)
    {
        return TestAudioFiles::chunk (id, body, false, size);
    }

    juce::MemoryBlock wavChunk (const char* id, const juce::MemoryBlock& body)
    {
        return TestAudioFiles::chunk (id, body, false, body.getSize());
    }

    /** A PCM format chunk; 16-bit mono at 8 kHz unless told otherwise. */
    juce::MemoryBlock wavFormat (int numChannels = 1, int sampleRate = 8000, int bitsPerSample = 16)
    {
        juce::MemoryOutputStream format;
        format.writeShort (1);
        format.writeShort ((short) numChannels);
        format.writeInt (sampleRate);
        format.writeInt (sampleRate * numChannels * bitsPerSample / 8);
        format.writeShort ((short) (numChannels * bitsPerSample / 8));
        format.writeShort ((short) bitsPerSample);
        return wavChunk ("fmt ", format.getMemoryBlock());
    }

    /** A chunk that holds its type, then the chunks given, as RIFF and LIST do. */
    juce::MemoryBlock wavChunkOfChunks (const char* id, const char* type, std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream out;
        out.write (type, 4);

        for (const auto& c : chunks)
            out << c;

        return wavChunk (id, out.getMemoryBlock());
    }

    juce::MemoryBlock wav (std::initializer_list<juce::MemoryBlock> chunks)
    {
        return wavChunkOfChunks ("RIFF", "WAVE", chunks);
    }

    /** 16-bit mono at 8 kHz: the format, the chunks given, then 100 frames. */
    juce::MemoryBlock wavWith (std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream riff;
        riff << wavFormat();

        for (const auto& c : chunks)
            riff << c;

        riff << wavChunk ("data", juce::MemoryBlock (200, true));
        return wav ({ riff.getMemoryBlock() });
    }

    /** The same bytes, with the container's size (a FORM's or a RIFF's, or an RF64's in its ds64
        chunk) set to the one given. */
    juce::MemoryBlock withContainerSize (juce::MemoryBlock data, juce::uint32 size)
    {
        if (std::memcmp (data.getData(), "RF64", 4) == 0)
        {
            const auto stored = juce::ByteOrder::swapIfBigEndian ((juce::uint64) size);
            data.copyFrom (&stored, 20, 8);
            return data;
        }

        const auto bigEndian = std::memcmp (data.getData(), "FORM", 4) == 0;
        const auto stored = bigEndian ? juce::ByteOrder::swapIfLittleEndian (size) : juce::ByteOrder::swapIfBigEndian (size);
        data.copyFrom (&stored, 4, 4);
        return data;
    }

    /** A body of the given size whose first bytes are those given, the rest zeros. */
    juce::MemoryBlock body (size_t size, std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryOutputStream out;

        for (const auto& part : parts)
            out << part;

        auto data = out.getMemoryBlock();
        data.setSize (size, true);
        return data;
    }

    juce::MemoryBlock littleEndian32 (juce::uint32 value)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) value);
        return out.getMemoryBlock();
    }

    /** A sampler chunk of the given size holding the loop count given after its first seven fields. */
    juce::MemoryBlock samplerChunk (juce::uint32 loops, size_t size, size_t claimedSize)
    {
        return wavChunk ("smpl", body (size, { juce::MemoryBlock (7 * 4, true), littleEndian32 (loops) }), claimedSize);
    }

    juce::MemoryBlock samplerChunk (juce::uint32 loops, size_t size)
    {
        return samplerChunk (loops, size, size);
    }

    juce::MemoryBlock cueChunk (juce::uint32 points, size_t size)
    {
        return wavChunk ("cue ", body (size, { littleEndian32 (points) }));
    }

    juce::MemoryBlock labelList (std::initializer_list<juce::MemoryBlock> entries)
    {
        return wavChunkOfChunks ("LIST", "adtl", entries);
    }

    /** An RF64 file whose ds64 chunk says its data holds 2 bytes, though the data chunk's own
        size says 4 GB as RF64 has it, then the chunks given. */
    juce::MemoryBlock rf64With (std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream after;
        after << wavChunk ("data", bytes ({ 0, 0 }), 0xffffffff);

        for (const auto& c : chunks)
            after << c;

        juce::MemoryOutputStream ds64;
        ds64.writeInt64 ((juce::int64) (4 + 36 + wavFormat().getSize() + after.getDataSize()));
        ds64.writeInt64 (2);
        ds64.writeInt64 (1);
        ds64.writeInt (0);

        juce::MemoryOutputStream rf64;
        rf64.write ("RF64", 4);
        rf64.writeInt (-1);
        rf64.write ("WAVE", 4);
        rf64 << wavChunk ("ds64", ds64.getMemoryBlock()) << wavFormat() << after.getMemoryBlock();
        return rf64.getMemoryBlock();
    }

    /** COMM for 1000 frames of the channels and sample size given at 8 kHz, then the chunks
        given; without sound data JUCE keeps the frame count that COMM gives. */
    juce::MemoryBlock aiffOf (int numChannels, int bitsPerSample, std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream comm;
        comm.writeShortBigEndian ((short) numChannels);
        comm.writeIntBigEndian (1000);
        comm.writeShortBigEndian ((short) bitsPerSample);
        comm << bytes ({ 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 });

        juce::MemoryOutputStream form;
        form.write ("AIFF", 4);
        form << aiffChunk ("COMM", comm.getMemoryBlock());

        for (const auto& c : chunks)
            form << c;

        return aiffChunk ("FORM", form.getMemoryBlock());
    }

    /** A WAVE_FORMAT_EXTENSIBLE WAV of 16-bit PCM at 8 kHz without a sample frame. */
    juce::MemoryBlock extensibleWav (int numChannels, juce::uint32 channelMask)
    {
        juce::MemoryOutputStream format;
        format.writeShort ((short) 0xfffe);
        format.writeShort ((short) numChannels);
        format.writeInt (8000);
        format.writeInt (8000 * 2 * numChannels);
        format.writeShort ((short) (2 * numChannels));
        format.writeShort (16);
        format.writeShort (22);   // the extension's size
        format.writeShort (16);
        format.writeInt ((int) channelMask);
        format << bytes ({ 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 });   // PCM

        juce::MemoryOutputStream riff;
        riff.write ("WAVE", 4);
        riff << TestAudioFiles::chunk ("fmt ", format.getMemoryBlock(), false, format.getDataSize());
        riff << TestAudioFiles::chunk ("data", {}, false, 0);
        return TestAudioFiles::chunk ("RIFF", riff.getMemoryBlock(), false, riff.getDataSize());
    }

    size_t chunkOffset (const juce::MemoryBlock& data, const char* id)
    {
        const auto* bytes = static_cast<const char*> (data.getData());

        for (size_t i = 12; i + 4 <= data.getSize(); ++i)
            if (std::memcmp (bytes + i, id, 4) == 0)
                return i;

        return 0;
    }

    /** A file's bytes, and whether the import gives a reader for them. */
    struct FileCase
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool read;
    };

    /** Each file's import answers within a hundred times the import of a WAV whose sampler chunk
        holds 1000 loops, for each of which JUCE's reader files six texts: a sampler chunk's claim
        that got past the check would have it file some 80 million, for minutes. */
    template <size_t numCases>
    void expectReadOrRefused (TestAudioFiles& files, const FileCase (&cases)[numCases])
    {
        const auto importOf = [&files] (const juce::File& file) { return FileImport::createReader (files.formats, file) != nullptr; };
        const auto loops = files.writeBytes ("1000 loops.wav", wavWith ({ samplerChunk (1000, 36 + 1000 * 24) }));
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE (importOf (loops));
        const auto bound = 100 * (std::chrono::steady_clock::now() - started);

        for (const auto& c : cases)
        {
            auto imported = std::async (std::launch::async, importOf, files.writeBytes (c.name, c.bytes));

            if (imported.wait_for (bound) == std::future_status::timeout)
            {
                // Nothing stops JUCE's reader: the test ends here, by the file's name, not at the suite's timeout.
                ADD_FAILURE() << c.name << " still importing after "
                              << std::chrono::duration_cast<std::chrono::milliseconds> (bound).count()
                              << " ms, a hundred times the import of 1000 loops";
                std::_Exit (EXIT_FAILURE);
            }

            EXPECT_EQ (imported.get(), c.read) << c.name;
        }
    }

    void expectSameResult (const FileAnalysisResult& a, const FileAnalysisResult& b)
    {
        EXPECT_EQ (a.completed, b.completed);
        EXPECT_EQ (a.key, b.key);
        EXPECT_EQ (a.scale, b.scale);
        EXPECT_EQ (a.note, b.note);
        EXPECT_EQ (a.verified, b.verified);
        EXPECT_EQ (a.bpm, b.bpm);
        EXPECT_EQ (a.waveform, b.waveform);
    }

    /** A WAV whose RIFF and data sizes say 4 GB, as a recorder that never finished its file
        leaves them. */
    juce::MemoryBlock withOversizeWavHeader (juce::MemoryBlock data)
    {
        const juce::uint32 huge = 0xffffffff;
        data.copyFrom (&huge, 4, 4);
        data.copyFrom (&huge, (int) chunkOffset (data, "data") + 4, 4);
        return data;
    }

    /** A FLAC whose header claims 2^36 - 1 frames, the most its 36-bit total can say. */
    juce::MemoryBlock withOversizeFlacHeader (juce::MemoryBlock data)
    {
        // The total: the low four bits of the 22nd byte and the four bytes after it.
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        bytes[21] |= 0x0f;
        std::memset (bytes + 22, 0xff, 4);
        return data;
    }

    /** An AIFF whose frame count and sound-data size claim about 2 G frames. */
    juce::MemoryBlock withOversizeAiffHeader (juce::MemoryBlock data)
    {
        const juce::uint8 huge[] = { 0x7f, 0xff, 0xff, 0xff };
        data.copyFrom (huge, (int) chunkOffset (data, "COMM") + 10, 4);
        data.copyFrom (huge, (int) chunkOffset (data, "SSND") + 4, 4);
        return data;
    }
}

TEST (FileImport, AcceptsExactlyOneExistingAudioFileWhileNoFileIsAnalysed)
{
    TestAudioFiles files;

    for (const auto* name : { "song.wav", "SONG.WAV", "take.Aiff", "take.aif", "mix.flac", "demo.mp3",
                              "notes.txt", "song.wav.txt", "wav", "song.ogg" })
        files.file (name).create();

    files.file ("folder.wav").createDirectory();

    const auto path = [&files] (const char* name) { return files.file (name).getFullPathName(); };

    struct Case
    {
        juce::StringArray paths;
        bool fileAnalysisRunning;
        bool accepted;
    };

    const Case cases[] = {
        { { path ("song.wav") }, false, true },
        { { path ("SONG.WAV") }, false, true },
        { { path ("take.Aiff") }, false, true },
        { { path ("take.aif") }, false, true },
        { { path ("mix.flac") }, false, true },
        { { path ("demo.mp3") }, false, true },
        { { path ("song.wav") }, true, false },
        { { path ("song.wav"), path ("demo.mp3") }, false, false },
        { {}, false, false },
        { { path ("notes.txt") }, false, false },
        { { path ("song.wav.txt") }, false, false },
        { { path ("wav") }, false, false },
        { { path ("song.ogg") }, false, false },
        { { path ("folder.wav") }, false, false },
        { { path ("missing.wav") }, false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileImport::isImportableDrop (c.paths, c.fileAnalysisRunning), c.accepted)
            << c.paths.joinIntoString (" + ") << (c.fileAnalysisRunning ? " while a file is analysed" : "");
}

TEST (FileImport, StatusTexts)
{
    EXPECT_EQ (FileImport::progressText (0.0f), "IMPORT 0% | FULL FILE ANALYSIS");
    EXPECT_EQ (FileImport::progressText (0.424f), "IMPORT 42% | FULL FILE ANALYSIS");
    EXPECT_EQ (FileImport::progressText (0.996f), "IMPORT 100% | FULL FILE ANALYSIS");

    FileAnalysisResult result;
    EXPECT_EQ (FileImport::resultText (result, "a.wav"), "FILE | a.wav");
    result.note = 4;
    EXPECT_EQ (FileImport::resultText (result, "a.wav"), "FILE NOTES | a.wav");
    result.verified = true;
    result.note = -1;
    EXPECT_EQ (FileImport::resultText (result, "a.wav"), "FILE KEY | a.wav");
}

// A damaged file is refused, or analysed no further than the audio it really holds, and the
// analysis comes to an end either way.
TEST (FileImport, DamagedFilesAreRefusedOrReadOnlyAsFarAsTheyHoldAudio)
{
    TestAudioFiles files;
    const auto audio = TestAudioFiles::chords (2.0);
    const juce::int64 frames = audio.getNumSamples();
    const auto wav = bytesOf (files.write ("intact.wav", audio));
    const auto aiff = bytesOf (files.write ("intact.aiff", audio));
    const auto flac = bytesOf (files.write ("intact.flac", audio));
    const auto shortTone = bytesOf (files.write ("short-tone.flac", TestAudioFiles::tone (440.0, 40, 8000.0), 8000.0));
    const auto mp3 = bytesOf (files.writeSilentMp3 ("intact.mp3", 100));
    const juce::int64 mp3Frames = 100 * 1152;
    const juce::int64 garbageFrames = 65536 * 8;   // far below anything a header could claim
    const auto half = [] (const juce::MemoryBlock& data) { return firstBytes (data, data.getSize() / 2); };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::int64 maxFrames;   // the most a reader may offer
    };

    const Case cases[] = {
        { "truncated.wav", half (wav), frames / 2 },
        { "header-only.wav", firstBytes (wav, 40), 0 },
        { "garbage.wav", garbage (65536), garbageFrames },
        { "oversize-header.wav", withOversizeWavHeader (wav), frames },
        { "truncated.aiff", half (aiff), frames / 2 },
        { "header-only.aiff", firstBytes (aiff, 40), 0 },
        { "garbage.aiff", garbage (65536), garbageFrames },
        { "oversize-header.aiff", withOversizeAiffHeader (aiff), frames },
        { "no-sound-data.aiff", aiffOf (1, 16, {}), 0 },
        { "truncated.flac", half (flac), frames / 2 },
        { "header-only.flac", firstBytes (flac, 40), 0 },
        { "garbage.flac", garbage (65536), garbageFrames },
        { "oversize-header.flac", withOversizeFlacHeader (flac), frames },
        { "short-tone-claiming-hours.flac", withOversizeFlacHeader (shortTone), 40 },
        { "truncated.mp3", half (mp3), mp3Frames / 2 },
        { "header-only.mp3", firstBytes (mp3, 40), 0 },
        { "garbage.mp3", garbage (65536), garbageFrames },
        // an MPEG-2 layer III frame in joint stereo with intensity stereo on
        { "intensity-stereo-past-the-end.mp3", bytes ({ 0xff, 0xf3, 0x78, 0x78, 0, 0, 0, 0, 0x78, 0, 0, 0, 0, 0x78 }), 1152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reader = FileImport::createReader (files.formats, files.writeBytes (c.name, c.bytes));

        if (reader == nullptr)
            continue;   // "IMPORT FAILED | AUDIO FILE COULD NOT BE READ"

        EXPECT_LE (reader->lengthInSamples, c.maxFrames);

        if (reader->lengthInSamples <= c.maxFrames)   // else hours of zeros
            analyseFile (*reader, nullptr, nullptr);
    }

    // An oversize header hides none of the audio that is there.
    for (const auto* name : { "oversize-header.wav", "oversize-header.aiff", "oversize-header.flac" })
        EXPECT_EQ (FileImport::createReader (files.formats, files.file (name))->lengthInSamples, frames) << name;

    // An AIFF without sound data holds no frames, whatever COMM says: JUCE's reader kept COMM's
    // count and read those frames from a position it never set.
    const std::unique_ptr<juce::AudioFormatReader> soundless (files.formats.createReaderFor (files.file ("no-sound-data.aiff")));
    ASSERT_NE (soundless, nullptr);
    EXPECT_EQ (soundless->lengthInSamples, 0);

    // And adds none: 5 ms claiming hours give what 5 ms give.
    const auto honest = FileImport::createReader (files.formats, files.file ("short-tone.flac"));
    const auto lying = FileImport::createReader (files.formats, files.file ("short-tone-claiming-hours.flac"));
    ASSERT_EQ (honest->lengthInSamples, 40);
    ASSERT_EQ (lying->lengthInSamples, 40);
    expectSameResult (analyseFile (*lying, nullptr, nullptr), analyseFile (*honest, nullptr, nullptr));
}

// JUCE's readers allocate the size a metadata chunk claims and believe the count of entries
// that a chunk gives, reading an AIFF's comments and markers far past the chunk's end and filing
// texts for each entry: a chunk that claims more than the file holds, or a count that cannot fit,
// is refused first, wherever the readers find the chunk.
TEST (FileImport, AFileWhoseChunksClaimMoreThanTheyHoldIsRefused)
{
    TestAudioFiles files;
    const auto oneComment = bytes ({ 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 });   // time stamp, marker, no text
    const auto oneMarker = bytes ({ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0 });    // id, position, empty name
    const auto twoCountedIn = [] (size_t size) { return body (size, { bytes ({ 0, 2 }) }); };
    const auto manyComments = aiffWith ({ aiffChunk ("COMT", bytes ({ 0xff, 0xff })) });
    const auto oneCommentAiff = aiffWith ({ aiffChunk ("COMT", oneComment) });
    const auto endingInsideTheCommentHeader = (juce::uint32) (manyComments.getSize() - 10 + 2 - 8);   // a FORM size
    const auto label = body (6, { littleEndian32 (1), bytes ({ 'a' }) });                             // cue id, text
    const auto oddLabelList = wav ({ wavFormat(), wavChunk ("data", {}), labelList ({ wavChunk ("labl", label), bytes ({ 0 }) }) });
    const auto oddLabelListAtTheEnd = firstBytes (oddLabelList, oddLabelList.getSize() - 1);
    const auto rf64Sampler = rf64With ({ samplerChunk (1058729369, 2000, 1952670054) });
    const auto rf64SamplerStart = (juce::uint32) chunkOffset (rf64Sampler, "smpl");   // as the size, the container ends with its header

    const FileCase cases[] = {
        { "65535 comments in 2 bytes.aiff", manyComments, false },
        { "65535 markers in 2 bytes.aiff", aiffWith ({ aiffChunk ("MARK", bytes ({ 0xff, 0xff })) }), false },
        { "65535 comments in more bytes than the file has.aiff", aiffWith ({ aiffChunk ("COMT", bytes ({ 0xff, 0xff }), 2 + 8 * 65535) }), false },
        { "2 comments in 10 bytes.aiff", aiffWith ({ aiffChunk ("COMT", twoCountedIn (10)) }), false },
        { "2 comments in 16 bytes, 7 each.aiff", aiffWith ({ aiffChunk ("COMT", twoCountedIn (16)) }), false },
        { "2 markers in 16 bytes, 7 each.aiff", aiffWith ({ aiffChunk ("MARK", twoCountedIn (16)) }), false },
        { "65535 comments after an odd chunk.aiff", aiffWith ({ aiffChunk ("ANNO", bytes ({ 'a', 'b', 'c' })), aiffChunk ("COMT", bytes ({ 0xff, 0xff })) }), false },
        { "65535 comments whose header the FORM's end cuts.aiff", withContainerSize (manyComments, endingInsideTheCommentHeader), false },
        { "an instrument chunk claiming more than the file holds.aiff", aiffWith ({ aiffChunk ("INST", juce::MemoryBlock (20, true), 0x7fffffff) }), false },
        { "1 comment in 10 bytes.aiff", oneCommentAiff, true },
        { "1 marker in 10 bytes.aiff", aiffWith ({ aiffChunk ("MARK", oneMarker) }), true },
        { "2 comments in 18 bytes.aiff", aiffWith ({ aiffChunk ("COMT", twoCountedIn (18)) }), true },
        { "2 markers in 18 bytes.aiff", aiffWith ({ aiffChunk ("MARK", twoCountedIn (18)) }), true },
        { "1 comment after an odd chunk.aiff", aiffWith ({ aiffChunk ("ANNO", bytes ({ 'a', 'b', 'c' })), aiffChunk ("COMT", oneComment) }), true },
        { "1 comment whose header the FORM's end cuts.aiff", withContainerSize (oneCommentAiff, endingInsideTheCommentHeader), true },

        { "200 unnamed channels whose header the RIFF's end cuts.wav", withContainerSize (extensibleWav (200, 0), 8), false },
        { "a sampler chunk claiming 1952670054 bytes and 1058729369 loops.wav", wavWith ({ samplerChunk (1058729369, 2000, 1952670054) }), false },
        { "a sampler chunk claiming 1952670054 bytes after 2 bytes of RF64 data.wav", rf64Sampler, false },
        { "a sampler chunk claiming 1952670054 bytes in the last 8 bytes of RF64.wav", withContainerSize (rf64Sampler, rf64SamplerStart), false },
        { "2 loops in 83 bytes.wav", wavWith ({ samplerChunk (2, 36 + 2 * 24 - 1) }), false },
        { "2 cue points in 51 bytes.wav", wavWith ({ cueChunk (2, 4 + 2 * 24 - 1) }), false },
        { "a broadcast chunk claiming more than the file holds.wav", wavWith ({ wavChunk ("bext", juce::MemoryBlock (602, true), 0x7fffffff) }), false },
        { "a list of labels cut short at the end of the file.wav", wav ({ wavFormat(), wavChunk ("data", {}), wavChunk ("LIST", body (16, { bytes ({ 'a', 'd', 't', 'l' }) }), 1000) }), false },
        { "a label shorter than its cue id.wav", wavWith ({ labelList ({ wavChunk ("labl", {}) }) }), false },
        { "a region shorter than its fields.wav", wavWith ({ labelList ({ wavChunk ("ltxt", juce::MemoryBlock (8, true)) }) }), false },
        { "a label running past its list.wav", wavWith ({ labelList ({ wavChunk ("labl", littleEndian32 (1), 100) }) }), false },
        { "a list of labels of odd size, its pad missing at the file's end.wav", oddLabelListAtTheEnd, false },
        { "2 loops in 84 bytes.wav", wavWith ({ samplerChunk (2, 36 + 2 * 24) }), true },
        { "a label and a region.wav", wavWith ({ labelList ({ wavChunk ("labl", label), wavChunk ("ltxt", juce::MemoryBlock (20, true)) }) }), true },
        { "2 cue points in 52 bytes.wav", wavWith ({ cueChunk (2, 4 + 2 * 24) }), true },
        { "2 loops after 2 bytes of RF64 data.wav", rf64With ({ samplerChunk (2, 36 + 2 * 24) }), true },
        { "a sampler chunk claiming 1952670054 bytes just past the end of RF64.wav", withContainerSize (rf64Sampler, rf64SamplerStart - 8), true },
    };

    expectReadOrRefused (files, cases);

    // Markers, comments, loops, cue points and regions with texts, as JUCE writes them.
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "2");
    metadata.set ("NumCueLabels", "2");
    metadata.set ("NumCueNotes", "2");
    metadata.set ("NumSampleLoops", "2");
    metadata.set ("NumCueRegions", "1");
    metadata.set ("CueRegion0Identifier", "1");
    metadata.set ("CueRegion0SampleLength", "100");
    metadata.set ("CueRegion0Text", "chorus");

    for (const auto* i : { "0", "1" })
    {
        metadata.set (juce::String ("Cue") + i + "Identifier", juce::String (i) + "1");
        metadata.set (juce::String ("Cue") + i + "Offset", juce::String (i) + "000");
        metadata.set (juce::String ("CueLabel") + i + "Identifier", juce::String (i) + "1");
        metadata.set (juce::String ("CueLabel") + i + "Text", juce::String ("verse ") + i);
        metadata.set (juce::String ("CueNote") + i + "Identifier", juce::String (i) + "1");
        metadata.set (juce::String ("CueNote") + i + "Text", juce::String ("take ") + i);
        metadata.set (juce::String ("Loop") + i + "Start", juce::String (i) + "100");
        metadata.set (juce::String ("Loop") + i + "End", juce::String (i) + "200");
    }

    for (const auto* name : { "marked.aiff", "marked.wav" })
    {
        SCOPED_TRACE (name);
        const auto reader = FileImport::createReader (files.formats, files.write (name, TestAudioFiles::chords (0.5), 44100.0, metadata));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 22050);
        EXPECT_EQ (reader->metadataValues["CueLabel1Text"], "verse 1");
        EXPECT_EQ (reader->metadataValues["CueNote1Text"], "take 1");
    }

    const auto wavReader = FileImport::createReader (files.formats, files.file ("marked.wav"));
    EXPECT_EQ (wavReader->metadataValues["NumSampleLoops"], "2");
    EXPECT_EQ (wavReader->metadataValues["Loop1End"], "1200");
    EXPECT_EQ (wavReader->metadataValues["NumCuePoints"], "2");
    EXPECT_EQ (wavReader->metadataValues["Cue1Offset"], "1000");
    EXPECT_EQ (wavReader->metadataValues["CueRegion0Text"], "chorus");
}

// JUCE's WAV reader gives each channel that an extensible format's mask leaves out one of its
// 128 discrete channel types; it has none for a 129th.
TEST (FileImport, AnExtensibleWavWithMoreUnnamedChannelsThanJuceCanNameIsRefused)
{
    TestAudioFiles files;

    struct Case
    {
        int numChannels;
        juce::uint32 channelMask;
        bool read;
    };

    const Case cases[] = {
        { 2, 0x3, true },
        { 2, 0, true },
        { 128, 0, true },
        { 129, 0, false },
        { 146, 0x3ffff, true },   // 18 named
        { 147, 0x3ffff, false },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.numChannels) + " channels, mask " + juce::String::toHexString ((int) c.channelMask) + ".wav";
        EXPECT_EQ (FileImport::createReader (files.formats, files.writeBytes (name, extensibleWav (c.numChannels, c.channelMask))) != nullptr, c.read) << name;
    }
}

// JUCE's readers take a header's channel count as a signed 16-bit number and an AIFF's sample size
// as it comes, and the memory-mapped readers that bound a file divide by the bytes of a frame: a
// header that cannot describe audio is refused before anything divides by it.
TEST (FileImport, AHeaderThatCannotDescribeAudioIsRefused)
{
    TestAudioFiles files;

    const auto fuzzedAifc = TestAudioFiles::aifcOfFramesWithoutBytes();
    ASSERT_EQ (fuzzedAifc.getSize(), 114);

    const auto samples = wavChunk ("data", juce::MemoryBlock (200, true));
    const auto sound = aiffChunk ("SSND", juce::MemoryBlock (8 + 1000, true));

    const FileCase cases[] = {
        { "channels -19444, 0-bit samples, no sound data.aif", fuzzedAifc, false },
        { "0-bit samples, no sound data.aiff", aiffOf (1, 0, {}), false },
        { "4-bit mono, no sound data.aiff", aiffOf (1, 4, {}), false },
        { "channels -1.aiff", aiffOf (-1, 16, { sound }), false },
        { "8-bit mono.aiff", aiffOf (1, 8, { sound }), true },
        { "0 channels.wav", wav ({ wavFormat (0), samples }), false },
        { "0-bit samples.wav", wav ({ wavFormat (1, 8000, 0), samples }), false },
        { "0 Hz.wav", wav ({ wavFormat (1, 0), samples }), false },
        { "channels -1.wav", wav ({ wavFormat (-1), samples }), false },
        { "8-bit mono.wav", wav ({ wavFormat (1, 8000, 8), samples }), true },
    };

    expectReadOrRefused (files, cases);
}

// A file's texts are its own bytes, in whatever code page it was written with: JUCE's readers turn
// them into Strings, and its WAV reader parses an iXML or axml chunk's text as XML. Such bytes
// become U+FFFD, and the file imports with the result its audio gives.
TEST (FileImport, TextsInAFilesChunksThatAreNotUtf8ImportAsReplacedText)
{
    TestAudioFiles files;
    const auto audio = TestAudioFiles::chords (0.2);
    const auto plain = bytesOf (files.write ("plain.wav", audio));
    ASSERT_GT (plain.getSize(), 16000u);

    /** The file with the chunks given after its own, and its RIFF size grown to hold them. */
    const auto plainWith = [&plain] (std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream out;
        out << plain;

        for (const auto& c : chunks)
            out << c;

        return withContainerSize (out.getMemoryBlock(), (juce::uint32) out.getDataSize() - 8);
    };

    const auto unterminatedXml = bytes ({ '<', 'a', ' ', 'b', '=', '"', 0xf1, 0xf1, 0xf1 });
    const auto legacyLabel = labelList ({ wavChunk ("labl", bytes ({ 1, 0, 0, 0, 'a', 0x80, 'b', 0 })) });
    const auto legacyMarker = aiffChunk ("MARK", bytes ({ 0, 1, 0, 1, 0, 0, 0, 0, 3, 'a', 0x80, 'b' }));
    const auto replaced = juce::String::fromUTF8 ("a\xef\xbf\xbd" "b");

    const auto expected = analyseFile (*FileImport::createReader (files.formats, files.file ("plain.wav")), nullptr, nullptr);

    for (const auto* id : { "iXML", "axml" })
    {
        SCOPED_TRACE (id);
        const auto file = files.writeBytes (juce::String (id) + ".wav", plainWith ({ wavChunk (id, unterminatedXml) }));
        const auto reader = FileImport::createReader (files.formats, file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, audio.getNumSamples());
        expectSameResult (analyseFile (*reader, nullptr, nullptr), expected);
    }

    const auto labelled = FileImport::createReader (files.formats, files.writeBytes ("label.wav", plainWith ({ legacyLabel })));
    ASSERT_NE (labelled, nullptr);
    EXPECT_EQ (labelled->metadataValues["CueLabel0Text"], replaced);

    const auto marked = FileImport::createReader (files.formats, files.writeBytes ("marker.aiff", aiffWith ({ legacyMarker })));
    ASSERT_NE (marked, nullptr);
    EXPECT_EQ (marked->metadataValues["CueLabel0Text"], replaced);
    EXPECT_EQ (marked->metadataValues["CueLabel0Text"].length(), 3);
}

// JUCE's WAV reader parses an iXML chunk as it opens the file, on the import's worker, with a
// parser that recursed for every element and every use of an entity, looped on a processing
// instruction before an element's text and read on past a character reference at the text's end.
// Each such file imports as its audio does without the chunk.
TEST (FileImport, AnIXmlChunkThatJucesParserCouldNotEndImportsAsItsAudio)
{
    TestAudioFiles files;
    const auto audio = TestAudioFiles::tone (440.0, 4000, 8000.0, 2);
    const auto plain = FileImport::createReader (files.formats, files.write ("plain.wav", audio, 8000.0));
    ASSERT_NE (plain, nullptr);
    juce::AudioBuffer<float> plainSamples (2, 4000);
    ASSERT_TRUE (plain->read (&plainSamples, 0, 4000, 0, true, true));
    const auto expected = analyseFile (*plain, nullptr, nullptr);

    const auto importsAsItsAudio = [&] (const juce::File& file)
    {
        const auto reader = FileImport::createReader (files.formats, file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, 4000);
        juce::AudioBuffer<float> samples (2, 4000);
        ASSERT_TRUE (reader->read (&samples, 0, 4000, 0, true, true));

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (std::equal (samples.getReadPointer (channel), samples.getReadPointer (channel) + 4000,
                                     plainSamples.getReadPointer (channel))) << "channel " << channel;

        expectSameResult (analyseFile (*reader, nullptr, nullptr), expected);
    };

    struct Case
    {
        const char* name;
        juce::String document;
    };

    const Case cases[] = {
        { "an entity that names itself", R"(<!DOCTYPE r [<!ENTITY a "x&a;">]><r>&a;</r>)" },
        { "200000 elements deep", juce::String::repeatedString ("<a>", 200000) },
        { "a processing instruction before an element's text", "<r><?p?>text</r>" },
        { "a character reference cut after its x", "<r>&#x" },
        { "a character reference cut after its first digit", "<r>&#x4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::MemoryBlock document (c.document.toRawUTF8(), c.document.getNumBytesAsUTF8());
        importsAsItsAudio (files.writeWavWithChunk (juce::String (c.name) + ".wav", audio, 8000.0, "iXML", document));
    }
}
