#include <gtest/gtest.h>

#include "import/FileImport.h"
#include "shared/Utf8.h"
#include "TestAudioFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Where JUCE turns bytes from outside into text on its own: a folder's listing, a dropped file's
// URI, a helper program's output and an XML file. Names in a legacy code page are ordinary (an
// archive made on another system unpacks them byte for byte), and a juce::String must never hold
// them: JUCE writes past its buffer on text that is not UTF-8.
namespace
{
    const auto longName = std::string (200, 'A') + ".wav";

    /** A file of raw bytes, named by raw bytes, removed with it: JUCE cannot list it to remove it. */
    struct RawFile
    {
        RawFile (const std::string& pathToUse, const std::string& content) : path (pathToUse)
        {
            std::ofstream (path, std::ios::binary) << content;
        }

        ~RawFile() { std::filesystem::remove (path); }

        const std::string path;
    };
}

TEST (Utf8, IsWellFormedTakesExactlyTheSequencesOfRfc3629)
{
    struct Case { std::string bytes; bool wellFormed; };

    const Case cases[] {
        { "", true },
        { "A\x7f", true },
        // stray continuation bytes, and leads that lead nothing
        { "\x80", false }, { "\xbf", false }, { "\xc0\x80", false }, { "\xc1\xbf", false },
        { "\xf5\x80\x80\x80", false }, { "\xf8\x88\x80\x80\x80", false }, { "\xfe", false }, { "\xff", false },
        // two bytes
        { "\xc2\x80", true }, { "\xdf\xbf", true }, { "\xc2\x7f", false }, { "\xc2\xc0", false },
        // three bytes: E0 past the overlongs, ED short of the surrogates
        { "\xe0\x80\x80", false }, { "\xe0\x9f\xbf", false }, { "\xe0\xa0\x80", true }, { "\xe0\xbf\xbf", true },
        { "\xe1\x80\x80", true }, { "\xec\xbf\xbf", true }, { "\xed\x80\x80", true }, { "\xed\x9f\xbf", true },
        { "\xed\xa0\x80", false }, { "\xed\xbf\xbf", false }, { "\xee\x80\x80", true }, { "\xef\xbf\xbf", true },
        { "\xe2\x82\x41", false }, { "\xe2\xc0\xac", false },
        // four bytes: F0 past the overlongs, F4 up to U+10FFFF
        { "\xf0\x80\x80\x80", false }, { "\xf0\x8f\xbf\xbf", false }, { "\xf0\x90\x80\x80", true }, { "\xf3\xbf\xbf\xbf", true },
        { "\xf4\x8f\xbf\xbf", true }, { "\xf4\x90\x80\x80", false }, { "\xf0\x90\x80\x41", false }, { "\xf0\x90\xc0\x80", false },
        // cut short by the end
        { "\xc2", false }, { "\xe0\x80", false }, { "\xe2\x82", false }, { "\xf0\x90\x80", false }, { "caf\xc3", false },
        // in text
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e", true }, { "caf\xc3\xa9 \x80", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Utf8::isWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}

// JUCE counted such text by decoding it and copied its raw bytes, or kept raw bytes that later
// walks decoded past the terminator. Every door by which UTF-8 bytes become a String must give
// well-formed text of exactly the length it reports, U+FFFD for each byte that was wrong.
TEST (Utf8, AStringBuiltFromAnyBytesHoldsWellFormedText)
{
    const std::string replaced ("\xef\xbf\xbd");
    const std::string as200 (200, 'A');

    struct Case { std::string bytes, expected; };

    const Case cases[] {
        { "\x80", replaced },
        { "\xc0" "ab", replaced + "ab" },
        { "\xe0" "ab", replaced + "ab" },
        { "\xf0" "abc", replaced + "abc" },
        { "ab\xf1", "ab" + replaced },
        { "\xed\xa0\x80", replaced + replaced + replaced },
        { "ab\xe2\x82", "ab" + replaced + replaced },
        { "1.\x80" + as200, "1." + replaced + as200 },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e" },
    };

    // A length the String rounds up leaves slack that hides a short overrun: pad to every remainder.
    const auto check = [] (const juce::String& text, const std::string& expected, const char* door)
    {
        const auto* raw = text.toRawUTF8();
        EXPECT_EQ (std::string (raw), expected) << door;
        EXPECT_EQ (text.getNumBytesAsUTF8(), expected.size()) << door;
        const auto characters = std::count_if (expected.begin(), expected.end(), [] (char b) { return ((uint8_t) b & 0xc0) != 0x80; });
        EXPECT_EQ (text.length(), (int) characters) << door;
        EXPECT_TRUE (Utf8::isWellFormed (raw, std::strlen (raw))) << door;
    };

    for (const auto& c : cases)
    {
        for (const auto* pad : { "", "A", "AA", "AAA" })
        {
            const auto bytes = c.bytes + pad;
            const auto expected = c.expected + pad;
            SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size()));

            // Exactly the bytes on the heap, with nothing after them, and the same terminated.
            const std::unique_ptr<char[]> exact (new char[bytes.size()]), exactlyTerminated (new char[bytes.size() + 1]);
            std::memcpy (exact.get(), bytes.data(), bytes.size());
            std::memcpy (exactlyTerminated.get(), bytes.c_str(), bytes.size() + 1);
            const auto* end = exact.get() + bytes.size();
            const auto* terminated = exactlyTerminated.get();

            check (juce::String (juce::CharPointer_UTF8 (terminated)), expected, "a terminated pointer");
            check (juce::String (juce::CharPointer_UTF8 (terminated), 1000), expected, "a pointer and a character count");
            check (juce::String (bytes), expected, "a std::string");
            check (juce::String::fromUTF8 (exact.get(), (int) bytes.size()), expected, "fromUTF8 with a length");
            check (juce::String (juce::CharPointer_UTF8 (exact.get()), juce::CharPointer_UTF8 (end)), expected, "a range");
            check (juce::MemoryBlock (exact.get(), bytes.size()).toString(), expected, "MemoryBlock::toString");
            check (juce::String::fromUTF8 (terminated, (int) bytes.size() + 1), expected, "fromUTF8 with the terminator");

            juce::String appended ("x");
            appended += terminated;
            check (appended, "x" + expected, "appended");
        }
    }

    // A character count stops after so many characters, a replaced byte counting as one.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ("\x80\xc3\xa9" "ab"), 2), juce::String::fromUTF8 ("\xef\xbf\xbd\xc3\xa9"));
}

// Text inside a file's chunks or a hosted tuner's state reaches JUCE's XML parser as a String.
TEST (Utf8, XmlFromBytesThatAreNotUtf8IsParsedWithinTheText)
{
    const std::string unterminated ("<a b=\"\xf1");
    EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 (unterminated.data(), (int) unterminated.size())), nullptr);

    // The binary form that a JUCE plug-in saves its state in: a magic number, the size, the text.
    juce::MemoryOutputStream state;
    state.writeInt (0x21324356);
    state.writeInt ((int) unterminated.size());
    state.write (unterminated.data(), unterminated.size());
    const auto block = state.getMemoryBlock();
    const std::unique_ptr<char[]> exact (new char[block.getSize()]);
    std::memcpy (exact.get(), block.getData(), block.getSize());
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (exact.get(), (int) block.getSize()), nullptr);

    const std::string closed ("<a b=\"\xf1\"/>");
    const auto xml = juce::parseXML (juce::String::fromUTF8 (closed.data(), (int) closed.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("b"), juce::String::fromUTF8 ("\xef\xbf\xbd"));
}

TEST (Utf8, AFolderListsOnlyTheNamesThatAreUtf8)
{
    const TestAudioFiles files;
    const auto folder = files.file ("x").getParentDirectory();
    const auto path = folder.getFullPathName().toStdString();

    const RawFile stray80 (path + "/\x80" + longName, ""), legacyA (path + "/\xe0.wav", "");
    files.file (juce::String::fromUTF8 ("caf\xc3\xa9.wav")).create();
    files.file ("take.wav").create();

    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    EXPECT_EQ (names, juce::StringArray (juce::String::fromUTF8 ("caf\xc3\xa9.wav"), "take.wav"));
}

// A file manager hands a drop over as URIs, whose escapes JUCE decodes into the path.
TEST (Utf8, ADroppedNameThatIsNotUtf8StaysEscapedAndIsRefused)
{
    const TestAudioFiles files;
    const auto folder = files.file ("x").getParentDirectory().getFullPathName().toStdString();
    const RawFile legacy (folder + "/\xe0" + longName, "RIFF");
    const auto cafe = files.file (juce::String::fromUTF8 ("caf\xc3\xa9.wav"));
    cafe.create();

    struct Case { std::string uriPath; juce::String expected; bool accepted; };

    const Case cases[] {
        { folder + "/%E0" + longName,   juce::String (folder + "/%E0" + longName),  false },
        { folder + "/caf%C3%A9.wav",    cafe.getFullPathName(),                     true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.uriPath);
        const auto path = juce::URL::removeEscapeChars (juce::String (c.uriPath));
        EXPECT_EQ (path, c.expected);
        EXPECT_EQ (FileImport::isImportableDrop ({ path }, false), c.accepted);
    }
}

// The file chooser's helper program names the chosen file on its output.
TEST (Utf8, AHelperProgramsOutputThatIsNotUtf8ReadsAsNone)
{
    struct Case { const char* printed; juce::String expected; };

    const Case cases[] {
        { "/tmp/\\340AAAA.wav",       {} },
        { "/tmp/\\200AAAA.wav",       {} },
        { "/tmp/caf\\303\\251.wav",   juce::String::fromUTF8 ("/tmp/caf\xc3\xa9.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.printed);
        juce::ChildProcess helper;
        ASSERT_TRUE (helper.start (juce::StringArray { "printf", c.printed }));
        EXPECT_EQ (helper.readAllProcessOutput(), c.expected);
    }
}

// The standalone program reads its settings so at every start.
TEST (Utf8, ASettingsFileThatIsNotUtf8HoldsNothing)
{
    const TestAudioFiles files;
    const auto path = files.file ("Brondel.settings").getFullPathName().toStdString();
    const auto settings = [] (const std::string& value)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lastStateFile\" val=\"" + value + "\"/>\n</PROPERTIES>\n";
    };

    // The first look at a document reads its first 8 KB: a euro sign split by that cut.
    const std::string cafe ("/home/caf\xc3\xa9 ");
    const auto euroAt = 8191 - settings ("").find ("\"/>") - cafe.size();
    const auto split = cafe + std::string (euroAt, 'A') + "\xe2\x82\xac";
    ASSERT_EQ (settings (split).find ("\xe2\x82\xac"), 8191u);

    struct Case { std::string value; juce::String expected; };

    const Case cases[] {
        { "/home/\xe1" + longName,            {} },
        { "/home/\xc3(" + longName,           {} },
        { split,                              juce::String::fromUTF8 (split.data(), (int) split.size()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.substr (0, 12));
        const RawFile file (path, settings (c.value));
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        const juce::PropertiesFile properties (juce::File (juce::String (path)), options);

        EXPECT_EQ (properties.getValue ("lastStateFile"), c.expected);
    }
}
