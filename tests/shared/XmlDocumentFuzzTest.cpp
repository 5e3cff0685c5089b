#include <gtest/gtest.h>

#include "shared/Utf8.h"
#include "support/HostileBlobs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// JUCE's XML parser reads bytes from outside: a WAV's iXML chunk, the standalone program's
// settings file, a hosted tuner's saved block. Whatever the bytes, a parse must end, and every
// text in the tree it gives must be UTF-8.

namespace
{
    using Clock = std::chrono::steady_clock;

    // Between them: a declaration, a DTD with internal and parameter entities (one holds markup,
    // others name further entities), references in text and attributes, numeric references,
    // CDATA, comments and processing instructions before the root and before and between text,
    // both quotes, nesting and text beyond ASCII.
    const std::vector<std::string> seeds
    {
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a take's notes -->
<!DOCTYPE take [
  <!ENTITY singer "Mårten">
  <!ENTITY credit "sung by &singer;">
  <!ENTITY bold "<b tone='bright'>&singer; loud</b>">
  <!ENTITY % extra "<!ENTITY studio 'Kamer 2'>">
  %extra;
]>
<?tuner mode="chromatic"?>
<take title="&credit; &amp; band" key='F&#x266F; minor' tempo="&#49;&#50;0">
  <?cue 1?>Intro &singer;<!-- breath -->, then &#x263A; and&#32;&bold; at &studio;<?cue 2?> end
  <line n="1"><![CDATA[<la> & "la"]]> naïve — 音</line>
  <line n='2'/>
</take>
)",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<BWFXML>
<IXML_VERSION>1.61</IXML_VERSION>
<PROJECT>Vocal &quot;take&quot; 3</PROJECT>
<NOTE>Ångström ½ &lt;ok&gt; 𝄞</NOTE>
<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Lead</NAME></TRACK></TRACK_LIST>
</BWFXML>
)",
        R"(<!DOCTYPE PROPERTIES [
  <!ENTITY l0 "ha">
  <!ENTITY l1 "&l0;&l0;&l0;">
  <!ENTITY l2 "&l1;&l1;&l1;">
]>
<PROPERTIES>
  <VALUE name="laugh" val="&l2;"/>
  <VALUE name="audioSetup"><![CDATA[<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Built-in"/>]]></VALUE>
  <!-- last --><VALUE name='path' val="/home/s&#xF8;ren/&#x1F3A4;"/>&l1;
</PROPERTIES>
)",
    };

    /** Damaged copies of the seeds. Each takes a seed and makes one to four changes: bytes
        overwritten, flipped, added or removed; the text cut; a fragment repeated, nested inside
        itself or brought from another seed; a piece of XML's syntax put in (cut and out-of-range
        references, the openings of processing instructions, comments and CDATA, references to the
        seeds' entities, entities that name themselves); or elements nested around the parser's
        depth limit. Syntax, not only bytes, so that documents reach the parser's deep paths. */
    class XmlMutator
    {
    public:
        explicit XmlMutator (juce::int64 seed) : random (seed) {}

        std::string next()
        {
            auto document = seeds[pick (seeds.size())];

            for (int n = 1 + random.nextInt (4); --n >= 0;)
                mutate (document);

            document.resize (std::min (document.size(), maxSize));
            return document;
        }

    private:
        static constexpr size_t maxSize = 8192;

        void mutate (std::string& document)
        {
            const auto at = pick (document.size() + 1);

            switch (random.nextInt (12))
            {
                case 0:
                    for (int n = 1 + random.nextInt (4); --n >= 0 && ! document.empty();)
                        document[pick (document.size())] = (char) random.nextInt (256);
                    break;

                case 1:
                    if (! document.empty())
                        document[pick (document.size())] ^= (char) (1 << random.nextInt (8));
                    break;

                case 2:
                    for (int n = 1 + random.nextInt (8); --n >= 0;)
                        document.insert (at, 1, (char) random.nextInt (256));
                    break;

                case 3:  document.erase (at, (size_t) 1 + pick (16)); break;
                case 4:  document.resize (at); break;
                case 5:  case 6: document.insert (at, syntax()); break;

                case 7:     // a fragment repeated after itself
                {
                    const auto fragment = document.substr (at, (size_t) 1 + pick (48));
                    static constexpr int times[] { 2, 3, 8, 64 };

                    for (int n = times[pick (std::size (times))]; --n > 0;)
                        document.insert (at, fragment);
                    break;
                }

                case 8:     // a fragment inside itself
                {
                    const auto fragment = document.substr (at, (size_t) 1 + pick (48));
                    document.insert (at + pick (fragment.size() + 1), fragment);
                    break;
                }

                case 9:
                {
                    const auto& other = seeds[pick (seeds.size())];
                    document.insert (at, other.substr (pick (other.size()), (size_t) 1 + pick (128)));
                    break;
                }

                case 10:
                {
                    static constexpr size_t depths[] { 255, 256, 257, 1000 };
                    const auto depth = depths[pick (std::size (depths))];
                    std::string open, close;

                    for (size_t i = 0; i < depth; ++i)
                    {
                        open += "<n>";
                        close += "</n>";
                    }

                    document.insert (at + pick (document.size() - at + 1), close);
                    document.insert (at, open);
                    break;
                }

                default:
                    document.insert (at, syntax());
                    document.insert (pick (document.size() + 1), syntax());
                    break;
            }
        }

        std::string syntax()
        {
            static const std::string pieces[]
            {
                "&#x", "&#", "&#x1", "&#3\x01;", "&#0;", "&#x0;", "&#xD800;", "&#57343;", "&#x10FFFF;", "&#x110000;",
                "&#1114112;", "&#xFFFFFFFF;", "&#99999999999999;", "&#x1F3A4;", "&#-1;", "&#1a;", "&#xG;",
                "<?", "?>", "<?p", "<?p?>", "<!--", "-->", "<!-- c -->", "<![CDATA[", "]]>", "<!", "<!DOCTYPE r [", "]>",
                "&", ";", "&amp;", "&lt;", "&LT;", "&singer;", "&credit;", "&bold;", "&studio;", "&l2;", "&nobody;", "%extra;",
                "<!ENTITY self \"&self;\">", "<!ENTITY loop \"<x>&loop;</x>\">", "&self;", "&loop;",
                "<!ENTITY % p \"<!ENTITY q '&p;'>\">", "%p;", "&q;", "<!ENTITY ext SYSTEM \"settings.xml\">", "&ext;",
                "<", ">", "</", "/>", "=", "\"", "'", "<a>", "</a>", "<a b='&singer;'>", " x=\"&#xA;\"", "\r", "\r\n",
                "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xef\xbf\xbd", std::string (1, '\0'),
            };

            return pieces[pick (std::size (pieces))];
        }

        size_t pick (size_t count)      { return (size_t) random.nextInt ((int) count); }

        juce::Random random;
    };

    /** A document's bytes, printable: C escapes for anything but ASCII, the middle left out of a
        long one. */
    std::string describe (const std::string& bytes)
    {
        const auto escaped = [] (const std::string& text)
        {
            std::string out;

            for (const auto c : text)
            {
                const auto b = (uint8_t) c;

                if (b == '\\' || b == '"')  out += { '\\', c };
                else if (b == '\n')         out += "\\n";
                else if (b >= 0x20 && b < 0x7f) out += c;
                else
                {
                    char hex[8];
                    std::snprintf (hex, sizeof (hex), "\\x%02x", b);
                    out += hex;
                }
            }

            return "\"" + out + "\"";
        };

        static constexpr size_t head = 400, tail = 120;
        const auto size = std::to_string (bytes.size()) + " bytes ";

        if (bytes.size() <= head + tail)
            return size + escaped (bytes);

        return size + escaped (bytes.substr (0, head)) + " ... " + escaped (bytes.substr (bytes.size() - tail));
    }

    /** A parse on a thread cannot be stopped: one that runs past its bound ends the process,
        naming the document, so that the test fails by its name at once. */
    class ParseWatchdog
    {
    public:
        ParseWatchdog()
        {
            thread = std::thread ([this] { watch(); });
        }

        ~ParseWatchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }

            wake.notify_one();
            thread.join();
        }

        void begin (const std::string& note, Clock::duration boundToUse)
        {
            bool mustWake = false;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                current = note + "\n";
                bound = boundToUse;
                deadline = Clock::now() + bound;
                ++parseNumber;
                running = true;
                mustWake = idle;
            }

            if (mustWake)
                wake.notify_one();
        }

        void end()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            running = false;
        }

    private:
        void watch()
        {
            std::unique_lock<std::mutex> lock (mutex);

            while (! stopping)
            {
                if (! running)
                {
                    idle = true;
                    wake.wait (lock);
                    idle = false;
                    continue;
                }

                const auto watched = parseNumber;

                if (wake.wait_until (lock, deadline, [&] { return stopping || ! running || parseNumber != watched; }))
                    continue;

                const auto seconds = std::chrono::duration<double> (bound).count();
                std::fflush (stdout);
                std::fprintf (stderr, "\nXmlDocumentFuzz: did not end within its bound of %.3f s: %s", seconds, current.c_str());
                std::fflush (stderr);
                std::_Exit (1);
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::string current;
        Clock::duration bound {};
        Clock::time_point deadline;
        juce::uint64 parseNumber = 0;
        bool running = false, idle = false, stopping = false;
        std::thread thread;
    };

    bool isUtf8 (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        return Utf8::isWellFormed (bytes, std::strlen (bytes));
    }

    /** The first text in the tree (a tag name, an attribute's name or value, a text element) that
        is not UTF-8, described; empty when there is none. */
    std::string firstTextNotUtf8 (const juce::XmlElement& element)
    {
        const auto described = [] (const char* what, const juce::String& text)
        {
            return std::string (what) + " " + describe (text.toRawUTF8());
        };

        if (! isUtf8 (element.getTagName()))
            return described ("tag name", element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (! isUtf8 (element.getAttributeName (i)))
                return described ("attribute name", element.getAttributeName (i));

            if (! isUtf8 (element.getAttributeValue (i)))
                return described ("attribute value", element.getAttributeValue (i));
        }

        for (auto* child : element.getChildIterator())
            if (const auto found = firstTextNotUtf8 (*child); ! found.empty())
                return found;

        return {};
    }

    /** What the first look at a document reads: the outer element's tag and attributes. */
    juce::String outerTag (const juce::XmlElement& element)
    {
        auto text = "<" + element.getTagName();

        for (int i = 0; i < element.getNumAttributes(); ++i)
            text << " " << element.getAttributeName (i) << "=\"" << element.getAttributeValue (i) << "\"";

        return text + ">";
    }

    /** A file's bytes as they are, as the settings file's first look reads them. */
    struct BytesSource : public juce::InputSource
    {
        explicit BytesSource (const std::string& bytesToUse) : bytes (bytesToUse) {}

        juce::InputStream* createInputStream() override     { return new juce::MemoryInputStream (bytes.data(), bytes.size(), false); }
        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
        juce::int64 hashCode() const override               { return 0; }

        const std::string bytes;
    };

    /** A document of plain elements, attributes and text at least as long as the largest seed. */
    std::string plainDocument()
    {
        size_t largest = 0;

        for (const auto& seed : seeds)
            largest = std::max (largest, seed.size());

        std::string document = "<r>\n";

        while (document.size() < largest)
            document += "  <e a=\"value\" b='1'>some text</e>\n";

        return document + "</r>\n";
    }
}

// BRONDEL_FUZZ_BLOBS sets how many damaged documents. The mutator's sequence is fixed: a crash's
// document is found again by running fewer rounds until it is the last.
TEST (XmlDocumentFuzz, DamagedDocumentsEndAndGiveOnlyUtf8Texts)
{
    // A parse's bound is the work of a plain document of the seeds' size, measured here, many
    // times over and in proportion to the document's length: it grows with the build's slowness.
    const auto reference = plainDocument();
    std::vector<Clock::duration> times;

    for (int i = 0; i < 31; ++i)
    {
        const auto start = Clock::now();
        ASSERT_NE (juce::parseXML (juce::String::fromUTF8 (reference.data(), (int) reference.size())), nullptr);
        times.push_back (Clock::now() - start);
    }

    std::nth_element (times.begin(), times.begin() + 15, times.end());
    const auto referenceTime = times[15];
    const auto boundFor = [&] (size_t size) { return referenceTime * 100000 * (long) (size / reference.size() + 1); };

    ParseWatchdog watchdog;
    XmlMutator mutator (20261215);
    const auto numSeeds = (int) seeds.size();
    const auto rounds = numSeeds + HostileBlobs::fuzzRounds (10000);

    for (int round = 0; round < rounds; ++round)
    {
        const auto document = round < numSeeds ? seeds[(size_t) round] : mutator.next();
        const auto text = juce::String::fromUTF8 (document.data(), (int) document.size());
        const auto name = (round < numSeeds ? "seed " : "round ") + std::to_string (round) + ", " + describe (document);
        const auto bound = boundFor (document.size());

        watchdog.begin ("parseXML on " + name, bound);
        const auto tree = juce::parseXML (text);
        watchdog.end();

        if (round < numSeeds)
        {
            ASSERT_NE (tree, nullptr) << name;
        }

        if (tree != nullptr)
        {
            ASSERT_EQ (firstTextNotUtf8 (*tree), "") << name;
        }

        // The first look, which callers take before reading a document whole, on its text and on
        // the bytes as a file holds them.
        if (round % 4 == 1)
        {
            watchdog.begin ("XmlDocument::getDocumentElement (true) on " + name, bound);
            const auto outer = juce::XmlDocument (text).getDocumentElement (true);
            watchdog.end();

            if (outer != nullptr)
            {
                ASSERT_EQ (firstTextNotUtf8 (*outer), "") << name;
            }

            if (tree != nullptr)
            {
                ASSERT_NE (outer, nullptr) << name;
                ASSERT_EQ (outerTag (*outer), outerTag (*tree)) << name;
            }
        }
        else if (round % 4 == 3)
        {
            juce::XmlDocument file (juce::String {});
            file.setInputSource (new BytesSource (document));

            watchdog.begin ("XmlDocument::getDocumentElement (true) on a file of " + name, bound);
            const auto outer = file.getDocumentElement (true);
            watchdog.end();

            if (outer != nullptr)
            {
                ASSERT_EQ (firstTextNotUtf8 (*outer), "") << name;
            }
        }
    }
}
