/*
 * Checks JUCE's XML reading against hostile and everyday documents in three tests. The first runs
 * a table of documents through `parsed` and compares each result with an expected one-line tree or
 * "refused"; `nested` and `tenByTen` build the deep-nesting and entity-expansion inputs. The
 * second writes documents that name a DTD file beside them and checks that the file's entity never
 * reaches the tree. The third round-trips an iXML chunk, a hosted plugin's state block through
 * `copyXmlToBinary`/`getXmlFromBinary`, and a `PropertiesFile` written, then reopened.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

// JUCE's XML parser reads documents from outside: a WAV's iXML chunk, the standalone program's
// settings file and a hosted tuner's saved block. Whatever their bytes, a parse ends, within the
// text, and a document it cannot take is refused (none) as one that does not parse.
namespace
{
    /** "refused", or the tree the document parses to, on one line. */
    std::string parsed (const juce::String& document)
    {
        // A null result means the parser refused the document; otherwise the tree is printed
        // single-line and without a header, so each expected row holds neither an XML declaration
        // nor line breaks.
        const auto xml = juce::parseXML (document);
        return xml == nullptr ? "refused"
                              : xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    }

    juce::String nested (int depth)
    {
        // Depth counts matching pairs: nested (2) gives "<a><a></a></a>", so the rows for 256 and
        // 257 differ by exactly one level.
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    }

    /** A DTD whose entity e1 is ten x's and each further one ten references to the one before. */
    juce::String tenByTen (int levels)
    {
        // e1 expands to 10 characters and each level multiplies by ten, so e<levels> expands to
        // 10^levels x's: 3 levels give the 1000 x's one row expects, 10 levels would give 10^10,
        // which its row expects refused.
        juce::String dtd = "<!ENTITY e1 \"xxxxxxxxxx\">";

        // Starts at 2 because e1 is the literal base; each value is ten copies of "&e<level-1>;".
        for (int level = 2; level <= levels; ++level)
            dtd << " <!ENTITY e" << level << " \"" << juce::String::repeatedString ("&e" + juce::String (level - 1) + ";", 10) << "\">";

        return "<!DOCTYPE r [" + dtd + "]><r>&e" + juce::String (levels) + ";</r>";
    }
}

TEST (XmlDocument, EveryDocumentEndsWithinItsTextAndAHostileOneIsRefused)
{
    // `what` names the row in a failure message; `expected` is either "refused" or the single-line
    // tree `parsed` prints.
    struct Row { const char* what; juce::String document; std::string expected; };

    // Expected trees show processing instructions and comments dropped while the text around them
    // stays ("<r> <?p x?> text </r>" keeps both spaces), and references to 0, surrogates or values
    // past U+10FFFF each printed as &#65533;.
    const Row rows[] {
        { "an entity that names itself", "<!DOCTYPE r [<!ENTITY a \"x&a;\">]><r>&a;</r>", "refused" },
        { "two entities that name each other", "<!DOCTYPE r [<!ENTITY a \"x&b;\"> <!ENTITY b \"y&a;\">]><r>&a;</r>", "refused" },
        { "an entity that names itself in an attribute", "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r v=\"&a;\"/>", "refused" },
        { "an entity whose markup names itself", "<!DOCTYPE r [<!ENTITY a \"<b>&amp;a;</b>\">]><r>&a;</r>", "refused" },
        { "ten by ten by ten", tenByTen (3), "<r>" + std::string (1000, 'x') + "</r>" },
        { "ten entities of ten references each", tenByTen (10), "refused" },
        { "a processing instruction before text", "<r><?p?>text</r>", "<r>text</r>" },
        { "a processing instruction with white space around it", "<r> <?p x?> text </r>", "<r>  text </r>" },
        { "a processing instruction between texts", "<r>a<?p?>b</r>", "<r>ab</r>" },
        { "a comment before text", "<r><!--c-->b</r>", "<r>b</r>" },
        { "an unterminated processing instruction", "<r>a<?p", "refused" },
        { "a reference cut after &#", "<r>&#", "refused" },
        { "a reference cut after &#x", "<r>&#x", "refused" },
        { "a reference cut after &#x4", "<r>&#x4", "refused" },
        { "a reference cut after &#4", "<r>&#4", "refused" },
        { "a reference cut in an attribute", "<r x=\"&#x", "refused" },
        { "a reference cut after a digit in an attribute", "<r x=\"&#x4", "refused" },
        { "depth 256", nested (256), (juce::String::repeatedString ("<a>", 255) + "<a/>" + juce::String::repeatedString ("</a>", 255)).toStdString() },
        { "depth 257", nested (257), "refused" },
        { "depth 200,000", juce::String::repeatedString ("<a>", 200000), "refused" },
        { "an '&' without its ';'", "<r>" + juce::String::repeatedString ("&", 100000) + "</r>;", "refused" },
        { "a name that is not one before a ';'", "<r>a&b c;d</r>", "refused" },
        { "a reference to 0", "<r>&#0;&#x0;</r>", "<r>&#65533;&#65533;</r>" },
        { "references to surrogates", "<r>&#xD800;&#57343;</r>", "<r>&#65533;&#65533;</r>" },
        { "references past U+10FFFF", "<r>&#x110000;&#xFFFFFFFF;&#999999999999;</r>", "<r>&#65533;&#65533;&#65533;</r>" },
        { "a decimal reference with a byte that is no digit", "<r x=\"&#3\x01;\"/>", "<r x=\"&#3;;\"/>" },
        { "references in an entity's value", "<!DOCTYPE r [<!ENTITY a \"&#xD800;&#99999999999999999999;&#x41;&#66;\">]><r>&a;</r>",
          "<r>&#65533;&#65533;AB</r>" },
        { "the predefined entities and numeric references", "<r a=\"&lt;&amp;&gt;\">&quot;&apos;&#233;&#x20AC;</r>",
          "<r a=\"&lt;&amp;&gt;\">&quot;'&#233;&#8364;</r>" },
        { "an entity's value naming others", "<!DOCTYPE r [<!ENTITY a \"&lt;&gt;\"> <!ENTITY b \"[&a;&a;]\">]><r>&b;</r>", "<r>[&lt;&gt;&lt;&gt;]</r>" },
    };

    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const auto& row : rows)
        EXPECT_EQ (parsed (row.document), row.expected) << row.what;
}

// A document names files of its own: a DTD, a parameter entity's text. None of them is read.
TEST (XmlDocument, ADocumentNeverReadsAFileItNames)
{
    // Only the unused name of a temporary file is taken; it is made a directory so the DTD and the
    // document can sit side by side.
    const auto folder = juce::File::createTempFile ("xml");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("secret.dtd").replaceWithText ("<!ENTITY a \"secret\">");

    // A relative SYSTEM DTD, a parameter entity naming the same file, and an absolute path; if the
    // file were read, &a; would come out as "secret".
    const juce::String documents[] {
        "<!DOCTYPE r SYSTEM \"secret.dtd\"><r>&a;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"secret.dtd\"> %p;]><r>&a;</r>",
        "<!DOCTYPE r SYSTEM \"" + folder.getChildFile ("secret.dtd").getFullPathName() + "\"><r>&a;</r>",
    };

    for (const auto& document : documents)
    {
        // Parsing from a file gives the parser a location that the relative names in the first two
        // documents could be resolved against.
        const auto file = folder.getChildFile ("document.xml");
        file.replaceWithText (document);
        const auto xml = juce::parseXML (file);

        ASSERT_NE (xml, nullptr) << document;
        EXPECT_EQ (xml->getAllSubText(), "a") << document;
    }

    folder.deleteRecursively();
}

// What the program and field recorders write reads back exactly as it was written.
TEST (XmlDocument, WellFormedDocumentsParseAsBefore)
{
    // fromUTF8 turns \xc3\xa9 into one character; the expected output prints it as &#233;, drops
    // the declaration and comment, and turns the CDATA into escaped text.
    const auto ixml = juce::String::fromUTF8 (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- written by a field recorder -->\n"
        "<BWFXML>\n"
        "  <IXML_VERSION>2.10</IXML_VERSION>\n"
        "  <PROJECT>Caf\xc3\xa9 &amp; Bar</PROJECT>\n"
        "  <SCENE>12A</SCENE><TAKE>3</TAKE>\n"
        "  <NOTE>boom &#8211; &lt;wind&gt;</NOTE>\n"
        "  <SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>\n"
        "  <TRACK_LIST>\n"
        "    <TRACK_COUNT>2</TRACK_COUNT>\n"
        "    <TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>\n"
        "    <TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK>\n"
        "  </TRACK_LIST>\n"
        "  <USER><![CDATA[a < b]]></USER>\n"
        "</BWFXML>\n");

    const auto recorder = juce::parseXML (ixml);
    ASSERT_NE (recorder, nullptr);
    EXPECT_EQ (recorder->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<BWFXML><IXML_VERSION>2.10</IXML_VERSION><PROJECT>Caf&#233; &amp; Bar</PROJECT>"
               "<SCENE>12A</SCENE><TAKE>3</TAKE><NOTE>boom &#8211; &lt;wind&gt;</NOTE>"
               "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>"
               "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>"
               "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK></TRACK_LIST>"
               "<USER>a &lt; b</USER></BWFXML>");

    // A hosted tuner's block as JUCE's VST3 hosting saves it.
    juce::XmlElement tunerState ("VST3PluginState");
    juce::MemoryBlock component (3000);
    // A fixed seed makes the 3000 bytes, and so their Base64 text, the same on every run; the same
    // block is reused as the settings' filterState.
    juce::Random (3).fillBitsRandomly (component.getData(), component.getSize());
    tunerState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    tunerState.createNewChildElement ("IEditController")->addTextElement (juce::MemoryBlock ("ctl", 3).toBase64Encoding());

    juce::MemoryBlock block;
    // Wraps the XML in the binary form a host stores, and the next line reads it back; equivalence
    // compares the whole tree, both children and their text included.
    juce::AudioProcessor::copyXmlToBinary (tunerState, block);
    const auto tunerStateBack = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (tunerStateBack, nullptr);
    EXPECT_TRUE (tunerStateBack->isEquivalentTo (&tunerState, false));

    // The standalone program's settings file.
    const auto settingsFile = juce::File::createTempFile (".settings");
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (settingsFile, options);
        juce::XmlElement audioSetup ("DEVICESETUP");
        audioSetup.setAttribute ("deviceType", "ALSA");
        // Quotes, angle brackets, an ampersand and non-ASCII in one attribute value, all of which
        // must be escaped when written and restored when read.
        audioSetup.setAttribute ("audioOutputDeviceName", juce::String::fromUTF8 ("Caf\xc3\xa9 \"USB\" <1> & 2"));
        settings.setValue ("audioSetup", &audioSetup);
        settings.setValue ("filterState", component.toBase64Encoding());
        settings.setValue ("shouldMuteInput", true);
        // A plain string value holding the characters that XML escapes, stored as text rather than
        // as an element.
        settings.setValue ("lastStateFile", "/home/a & b/state <1>.xml");
        ASSERT_TRUE (settings.save());
    }

    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (settingsFile, options);
    // The reopened file must parse as a settings file at all before its values are compared.
    EXPECT_TRUE (settings.isValidFile());
    const auto audioSetup = settings.getXmlValue ("audioSetup");
    ASSERT_NE (audioSetup, nullptr);
    EXPECT_EQ (audioSetup->getStringAttribute ("audioOutputDeviceName"), juce::String::fromUTF8 ("Caf\xc3\xa9 \"USB\" <1> & 2"));
    EXPECT_EQ (settings.getValue ("filterState"), component.toBase64Encoding());
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput"));
    EXPECT_EQ (settings.getValue ("lastStateFile"), "/home/a & b/state <1>.xml");
    settingsFile.deleteFile();
}
