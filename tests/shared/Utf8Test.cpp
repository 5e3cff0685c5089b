#include <gtest/gtest.h>

#include "editor/FileImport.h"
#include "shared/Utf8.h"
#include "TestAudioFiles.h"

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
