/*
 * Tests how target plugins are found on disk. It covers name normalising, the per-kind rules for
 * module files and for plugin classes, the default Linux VST3 folders, the walk that lists
 * candidate bundles across search folders, and the probe that loads a shell module to read its
 * classes. The candidate walk takes most of the tests. It must rank bundles, skip names that are
 * not UTF-8, and follow symbolic links without looping or re-entering folders already walked. It
 * must also call a stop callback at every entry. TargetFolderTree builds each test's files under a
 * temporary root, and the probe tests compare their results against JUCE's own VST3 hosting.
 */
#include <gtest/gtest.h>

#include "bridge/TargetDiscovery.h"
#include "bridge/TargetFolderTree.h"

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace
{
    /** The kinds, 0 to 3, whose rule accepts the name, written as their digits. */
    juce::String kindsAccepting (const std::function<bool (int)>& rule)
    {
        juce::String kinds;

        // Appends each accepting kind as a digit, so "01" means kinds 0 and 1 and an empty string
        // means none; the cases below write their expectations in this form.
        for (int kind = 0; kind < 4; ++kind)
            if (rule (kind))
                kinds << kind;

        return kinds;
    }

    // Only the name and the input count reach the class rule, and the input count separates one
    // channel from two.
    juce::PluginDescription describe (const juce::String& name, int inputs)
    {
        juce::PluginDescription description;
        description.name = name;
        description.numInputChannels = inputs;
        return description;
    }

    juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;

        for (const auto& file : files)
            names.add (file.getFileName());

        return names;
    }

    // A stop callback that never asks the walk to end.
    const auto neverStop = [] { return false; };
}

TEST (TargetDiscoveryNames, KeysKeepOnlyLowerCaseLettersDigitsAndSharps)
{
    // Spaces, hyphens, underscores, dots and slashes are dropped, and "#" is kept so that note
    // names like C# stay distinct. Non-ASCII characters are dropped too, leaving "fdur".
    EXPECT_EQ (TargetDiscovery::normaliseName ("Tune Real-Time"), "tunerealtime");
    EXPECT_EQ (TargetDiscovery::normaliseName ("Send_To-All 2.0"), "sendtoall20");
    EXPECT_EQ (TargetDiscovery::normaliseName ("C#/Db"), "c#db");
    EXPECT_EQ (TargetDiscovery::normaliseName (juce::String::fromUTF8 ("F\xe2\x99\xaf Dur \xc3\xbc")), "fdur");
}

TEST (TargetDiscoveryNames, FileAndClassRulesForEachKind)
{
    struct Case
    {
        const char* name;
        const char* asFile;         // kinds whose module file rule accepts the name
        const char* asMonoClass;    // kinds whose class rule accepts it with one input channel
        const char* asStereoClass;   // and with two
    };

    // Kinds 0 and 1 share one module file rule but split on class. A plain tuner name goes to 0
    // with one input and to 1 with two, while a name saying mono or stereo fixes the kind, and one
    // saying both matches both. Kinds 2 and 3 match as file and class alike. The exception is the
    // name with extra words after it, which passes only the file rule. The -ARA shell and the
    // other shell spellings match nothing.
    const Case cases[] {
        { "WaveShell1-VST3 15.0.vst3",      "01", "",   ""   },
        { "WaveShell1-VST3 15.0-ARA.vst3",  "",   "",   ""   },
        { "WaveShell Separate.vst3",        "",   "",   ""   }, // "ara" inside a word
        { "Waves Shell.vst3",               "",   "",   ""   },
        { "Tune Real Time",                 "",   "0",  "1"  },
        { "Tune Real-Time Stereo",          "",   "1",  "1"  },
        { "Tune RealTime Mono",             "",   "0",  "0"  },
        { "REAL_TIME tune",                 "",   "0",  "1"  },
        { "Tune Real-Time Mono/Stereo",     "",   "01", "01" },
        { "Tuner",                          "",   "",   ""   },
        { "Auto-Tune Pro.vst3",             "2",  "2",  "2"  },
        { "Auto-Tune Pro",                  "2",  "2",  "2"  },
        { "Auto-Tune Pro Vocal Compressor", "2",  "",   ""   },
        { "AUTOTUNE ARTIST 10.vst3",        "3",  "3",  "3"  },
        { "Auto Tune",                      "",   "",   ""   },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const juce::File file ("/tmp/" + juce::String (test.name));

        EXPECT_EQ (kindsAccepting ([&] (int kind) { return TargetDiscovery::matchesModuleFile (file, kind); }), test.asFile);
        EXPECT_EQ (kindsAccepting ([&] (int kind) { return TargetDiscovery::matchesTarget (describe (test.name, 1), kind); }), test.asMonoClass);
        EXPECT_EQ (kindsAccepting ([&] (int kind) { return TargetDiscovery::matchesTarget (describe (test.name, 2), kind); }), test.asStereoClass);
    }

    // Kinds outside 0 to 3 match under neither rule.
    for (const auto kind : { -1, 4 })
    {
        EXPECT_FALSE (TargetDiscovery::matchesModuleFile (juce::File ("/tmp/WaveShell.vst3"), kind));
        EXPECT_FALSE (TargetDiscovery::matchesTarget (describe ("Auto-Tune Pro", 2), kind));
    }
}

TEST (TargetDiscoveryFolders, SearchesTheLinuxVst3FoldersInOrder)
{
    // The user's folder, written with "~", comes first, then the two system folders.
    const auto folders = TargetDiscovery::getDefaultSearchFolders();

    ASSERT_EQ (folders.size(), 3);
    EXPECT_EQ (folders[0], juce::File ("~/.vst3"));
    EXPECT_EQ (folders[1], juce::File ("/usr/lib/vst3"));
    EXPECT_EQ (folders[2], juce::File ("/usr/local/lib/vst3"));
}

//==============================================================================
TEST (TargetDiscoveryCandidates, ListsEachBundleOnceHighestVersionFirst)
{
    const TargetFolderTree tree;

    // Among these are an -ARA variant, another shell spelling, a vendor subfolder, and a bundle
    // nested inside another bundle's Contents/Resources.
    for (const auto* bundle : { "WaveShell1-VST3 9.3.vst3", "WaveShell1-VST3 15.0.vst3", "WaveShell1-VST3 14.12.vst3",
                                "WaveShell1-VST3 15.0-ARA.vst3", "WaveShell Separate.vst3", "Auto-Tune Pro.vst3",
                                "Vendor/WaveShell2-VST3 10.0.vst3",
                                "WaveShell1-VST3 15.0.vst3/Contents/Resources/WaveShell Inner.vst3" })
        tree.getFolder (bundle);

    // A plain file with the bundle suffix is still a module, so it counts as a candidate.
    tree.getRoot().getChildFile ("WaveShell3.vst3").create(); // a module file, not a bundle
    // Built from the full path string so that the "~" sits inside the path rather than at its
    // start.
    juce::File (tree.getRoot().getFullPathName() + "/~Old/WaveShell0 Old.vst3").createDirectory();   // "~Old" names no user
    tree.getRoot().getChildFile ("WaveShell4.txt").create();

    const auto candidates = TargetDiscovery::findCandidates ({ tree.getRoot() }, 0, neverStop);

    // Ranked by shell number, then by version compared as numbers, so 15.0 comes before 14.12, and
    // 14.12 before 9.3. The nested bundle, the -ARA and Separate bundles, and the .txt file are
    // all absent.
    EXPECT_EQ (namesOf (candidates), juce::StringArray ("WaveShell3.vst3", "WaveShell2-VST3 10.0.vst3", "WaveShell1-VST3 15.0.vst3",
                                                        "WaveShell1-VST3 14.12.vst3", "WaveShell1-VST3 9.3.vst3", "WaveShell0 Old.vst3"));
    // Kind 2 has its own file rule, and kind 7 matches no rule at all.
    EXPECT_EQ (namesOf (TargetDiscovery::findCandidates ({ tree.getRoot() }, 2, neverStop)), juce::StringArray ("Auto-Tune Pro.vst3"));
    EXPECT_TRUE (TargetDiscovery::findCandidates ({ tree.getRoot() }, 7, neverStop).isEmpty());
}

TEST (TargetDiscoveryCandidates, SearchesEveryFolderAndSkipsMissingOnes)
{
    const TargetFolderTree tree;
    const auto first = tree.getFolder ("first"), second = tree.getFolder ("second");
    tree.getFolder ("first/WaveShell1-VST3 9.3.vst3");
    tree.getFolder ("second/WaveShell1-VST3 15.0.vst3");

    // The missing folder is passed over without ending the search. Candidates from both folders
    // are ranked together, so the second folder's 15.0 comes first.
    const auto candidates = TargetDiscovery::findCandidates ({ first, tree.getRoot().getChildFile ("missing"), second }, 1, neverStop);

    EXPECT_EQ (namesOf (candidates), juce::StringArray ("WaveShell1-VST3 15.0.vst3", "WaveShell1-VST3 9.3.vst3"));
}

TEST (TargetDiscoveryCandidates, AFolderCalledContentsAboveTheSearchFolderHidesNothing)
{
    const TargetFolderTree tree;

    // A parent folder named "contents" in any case, or one containing that word, must not be taken
    // for a bundle's own Contents folder.
    for (const auto* home : { "contents", "Contents", "MyContents" })
    {
        SCOPED_TRACE (home);
        const auto folder = tree.getFolder (juce::String (home) + "/.vst3");
        tree.getFolder (juce::String (home) + "/.vst3/WaveShell1-VST3 15.0.vst3");

        EXPECT_EQ (namesOf (TargetDiscovery::findCandidates ({ folder }, 0, neverStop)), juce::StringArray ("WaveShell1-VST3 15.0.vst3"));
    }
}

// An archive made on another system unpacks its names byte for byte, in whatever code page it
// used. A name that is not UTF-8 cannot name a target's path: it is skipped, with all below it,
// and whatever lies beside it is still found.
TEST (TargetDiscoveryCandidates, NamesThatAreNotUtf8AreSkippedAndTheirSiblingsFound)
{
    const TargetFolderTree tree;
    const auto root = std::filesystem::path (tree.getRoot().getFullPathName().toStdString());
    // A folder whose name is not valid UTF-8, holding a bundle of its own below.
    const auto stray80 = "\x80" + std::string (200, 'A');

    for (const auto& folder : { stray80, stray80 + "/WaveShell7.vst3", std::string ("WaveShell1-VST3 \xe0 15.0.vst3"),
                                std::string ("Vendor \xc0"), std::string ("Vendor \xc0/WaveShell8.vst3") })
        ASSERT_TRUE (std::filesystem::create_directories (root / folder));

    // Links with UTF-8 names point at the bad folders. The bundle-named link is found under its
    // own name, while nothing is found through "Linked".
    std::filesystem::create_directory_symlink (root / stray80, root / "WaveShell5.vst3");
    std::filesystem::create_directory_symlink (root / "Vendor \xc0", root / "Linked");
    tree.getFolder ("Vendor/WaveShell2-VST3 10.0.vst3");
    tree.getFolder ("WaveShell1-VST3 9.3.vst3");

    const auto candidates = TargetDiscovery::findCandidates ({ tree.getRoot() }, 0, neverStop);

    // JUCE cannot list them either: they go before the tree does.
    for (const auto& folder : { stray80, std::string ("Vendor \xc0") })
        std::filesystem::remove_all (root / folder);

    // Only three candidates remain: the link under its link name, plus the vendor and 9.3 bundles
    // beside the bad names. The bundles inside the bad folders and the bad-named 15.0 bundle are
    // absent.
    EXPECT_EQ (namesOf (candidates), juce::StringArray ("WaveShell5.vst3", "WaveShell2-VST3 10.0.vst3", "WaveShell1-VST3 9.3.vst3"));
}

TEST (TargetDiscoveryCandidates, AWalkThroughSymbolicLinkLoopsEnds)
{
    const TargetFolderTree tree;
    tree.getFolder ("WaveShell1-VST3 15.0.vst3");
    const auto vendor = tree.getFolder ("Vendor");
    tree.getFolder ("Vendor/WaveShell2-VST3 1.0.vst3");

    // Links back up from each level, absolute and relative: followed blindly, the walk would
    // branch at every level without end.
    for (const auto& folder : { tree.getRoot(), vendor })
    {
        // Each level gets an absolute link to the root, an absolute link to itself, and a relative
        // "." link; the vendor folder also gets "..".
        ASSERT_TRUE (tree.getRoot().createSymbolicLink (folder.getChildFile ("root"), true));
        ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("self"), true));
        ASSERT_EQ (symlink (".", folder.getChildFile ("here").getFullPathName().toRawUTF8()), 0);
    }

    ASSERT_EQ (symlink ("..", vendor.getChildFile ("up").getFullPathName().toRawUTF8()), 0);

    // A link to a bundle is a candidate of its own name.
    ASSERT_TRUE (tree.getRoot().getChildFile ("WaveShell1-VST3 15.0.vst3").createSymbolicLink (vendor.getChildFile ("WaveShell0 Link.vst3"), true));

    const auto candidates = TargetDiscovery::findCandidates ({ tree.getRoot() }, 0, neverStop);

    // Each bundle comes out once despite the loops, and the link to the 15.0 bundle is listed
    // under its own name, last by its number 0.
    EXPECT_EQ (namesOf (candidates), juce::StringArray ("WaveShell2-VST3 1.0.vst3", "WaveShell1-VST3 15.0.vst3", "WaveShell0 Link.vst3"));
}

TEST (TargetDiscoveryCandidates, FollowsLinksExceptToASearchFolderAFolderHoldingOneOrAFolderWalkedBefore)
{
    // The search folder home/.vst3 holds two bundles; the home folder above it, a folder beside it
    // and a vendor tree elsewhere hold one each. A target written "@path" is absolute, below the
    // tree's root.
    const juce::StringArray inside { "WaveShell2-VST3 1.0.vst3", "WaveShell1-VST3 15.0.vst3" };
    const juce::StringArray withVendor { "WaveShell8 Outside.vst3", "WaveShell2-VST3 1.0.vst3", "WaveShell1-VST3 15.0.vst3" };

    // A link target starting with "@" is made absolute under the tree's root below; any other
    // target is written as it stands.
    struct Link { const char* path; const char* target; };
    struct Case { const char* what; std::vector<Link> links; juce::StringArray expected; juce::StringArray searched { "home/.vst3" }; };

    // The followed cases add bundles from outside the search folder, and a folder reached through
    // two links is still walked once. The not-entered cases must give only the search folder's own
    // two bundles. Nothing may come from home, the tree's top, an ancestor reached through a
    // vendor folder, or a folder another search folder walked already. The nested bundle inside
    // the outside bundle never appears.
    const Case cases[] {
        // followed
        { "a vendor folder elsewhere",            { { "home/.vst3/Vendor Link", "@elsewhere" } }, withVendor },
        { "a relative link to it",                { { "home/.vst3/Vendor/Outside", "../../../elsewhere" } }, withVendor },
        { "two links to it",                      { { "home/.vst3/One", "@elsewhere" }, { "home/.vst3/Vendor/Two", "@elsewhere" } }, withVendor },
        { "a folder beside it, in its parent",    { { "home/.vst3/Beside", "@home/Plugins" } },
          { "WaveShell7 Beside.vst3", "WaveShell2-VST3 1.0.vst3", "WaveShell1-VST3 15.0.vst3" } },
        { "a folder inside",                      { { "home/.vst3/alias", "Vendor" } }, inside },
        { "a bundle elsewhere",                   { { "home/.vst3/WaveShell3 Linked.vst3", "@elsewhere/WaveShell8 Outside.vst3" } },
          { "WaveShell3 Linked.vst3", "WaveShell2-VST3 1.0.vst3", "WaveShell1-VST3 15.0.vst3" } },
        { "a search folder that is a link",       { { "linked", "@home/.vst3" } }, inside, { "linked" } },
        { "a folder inside a linked search folder, through a link inside it",
                                                  { { "linked", "@home/.vst3" }, { "home/.vst3/alias", "Vendor" } }, inside, { "linked" } },
        // not entered
        { "an ancestor",                          { { "home/.vst3/Vendor/home", "@home" } }, inside },
        { "a relative link to an ancestor",       { { "home/.vst3/Vendor/up", "../.." } }, inside },
        { "the top of the tree",                  { { "home/.vst3/top", "@" } }, inside },
        { "the search folder itself",             { { "home/.vst3/Vendor/self", "@home/.vst3" } }, inside },
        { "an ancestor, from the vendor folder",  { { "home/.vst3/Vendor Link", "@elsewhere" }, { "elsewhere/home", "../home" } }, withVendor },
        { "the parent of a linked search folder's real folder",
                                                  { { "linked", "@home/.vst3" }, { "home/.vst3/Vendor/home", "@home" } }, inside, { "linked" } },
        { "a folder the first search folder walked, from the next",
                                                  { { "elsewhere/back", "@home/.vst3/Vendor" } }, withVendor, { "home/.vst3", "elsewhere" } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        const TargetFolderTree tree;

        for (const auto* bundle : { "home/.vst3/WaveShell1-VST3 15.0.vst3", "home/.vst3/Vendor/WaveShell2-VST3 1.0.vst3",
                                    "home/WaveShell9 Home.vst3", "home/Plugins/WaveShell7 Beside.vst3",
                                    "elsewhere/WaveShell8 Outside.vst3/Contents/Resources/WaveShell6 Inner.vst3" })
            tree.getFolder (bundle);

        for (const auto& link : test.links)
        {
            const auto target = link.target[0] == '@' ? tree.getRoot().getChildFile (link.target + 1).getFullPathName()
                                                      : juce::String (link.target);
            // Relative targets are stored as given, so they resolve from the link's own folder.
            ASSERT_EQ (symlink (target.toRawUTF8(), tree.getRoot().getChildFile (link.path).getFullPathName().toRawUTF8()), 0);
        }

        juce::Array<juce::File> searched;

        for (const auto& folder : test.searched)
            searched.add (tree.getRoot().getChildFile (folder));

        // Only kind 0 is searched, so the expected bundles differ only by shell number and
        // version.
        EXPECT_EQ (namesOf (TargetDiscovery::findCandidates (searched, 0, neverStop)), test.expected);
    }
}

TEST (TargetDiscoveryCandidates, EachSearchFolderIsWalkedAsItselfNotThroughALinkFromAnother)
{
    const TargetFolderTree tree;
    const auto user = tree.getFolder ("home/.vst3"), system = tree.getFolder ("usr/lib/vst3");
    tree.getFolder ("home/.vst3/WaveShell1-VST3 15.0.vst3");
    tree.getFolder ("home/.vst3/Vendor/WaveShell2-VST3 1.0.vst3");
    tree.getFolder ("usr/lib/vst3/WaveShell3 System.vst3");

    // Each search folder links to the other, and to the other's parent or subfolder. A walk that
    // followed links naively would reach every bundle twice.
    ASSERT_TRUE (system.createSymbolicLink (user.getChildFile ("system"), true));
    ASSERT_TRUE (system.getParentDirectory().createSymbolicLink (user.getChildFile ("lib"), true));
    ASSERT_TRUE (user.createSymbolicLink (system.getChildFile ("user"), true));
    ASSERT_TRUE (user.getChildFile ("Vendor").createSymbolicLink (system.getChildFile ("vendor"), true));

    juce::StringArray paths;

    for (const auto& candidate : TargetDiscovery::findCandidates ({ user, system }, 0, neverStop))
        paths.add (candidate.getRelativePathFrom (tree.getRoot()));

    // Each bundle is reported once, under its path within its own search folder rather than
    // through a link from the other one.
    EXPECT_EQ (paths, juce::StringArray ("usr/lib/vst3/WaveShell3 System.vst3", "home/.vst3/Vendor/WaveShell2-VST3 1.0.vst3",
                                         "home/.vst3/WaveShell1-VST3 15.0.vst3"));
}

TEST (TargetDiscoveryCandidates, AWalkWithoutMatchesStopsAtTheNextEntry)
{
    // Nothing here is a candidate, so only the stop check itself can end the walk early. Most of
    // the tree lies outside the search folder, behind a link.
    const TargetFolderTree tree;
    const auto searched = tree.getFolder ("search");
    ASSERT_TRUE (tree.getFolder ("outside").createSymbolicLink (searched.getChildFile ("linked"), true));
    // Counts the entries: the link, plus each of ten share folders with ten doc folders of twenty
    // pages each, so 1 + 10 * (1 + 10 * 21) = 2111.
    int numEntries = 1;   // the link

    for (int i = 0; i < 10; ++i)
    {
        for (int j = 0; j < 10; ++j)
        {
            // Only share 0 lies in the search folder; the other nine are reached through the link,
            // so the walk must follow it.
            const auto folder = tree.getFolder ((i == 0 ? "search/share " : "outside/share ") + juce::String (i) + "/doc " + juce::String (j));

            for (int k = 0; k < 20; ++k)
                ASSERT_TRUE (folder.getChildFile ("page " + juce::String (k) + ".txt").create());

            numEntries += 20 + 1;
        }

        ++numEntries;
    }

    int asked = 0;
    EXPECT_TRUE (TargetDiscovery::findCandidates ({ searched }, 0, [&] { ++asked; return false; }).isEmpty());
    // The callback runs once for every entry visited, whether it is a folder, a plain file or a
    // link.
    EXPECT_EQ (asked, numEntries) << "asked once at every entry";

    for (const auto stopAt : { 1, 57, 1500 })
    {
        asked = 0;
        // At 1, 57 and 1500, the callback is not called again after it first returns true.
        EXPECT_TRUE (TargetDiscovery::findCandidates ({ searched }, 0, [&] { return ++asked >= stopAt; }).isEmpty());
        EXPECT_EQ (asked, stopAt) << "not one entry more once told to stop";
    }
}

TEST (TargetDiscoveryCandidates, AWalkThatIsToldToStopEndsEmptyAtOnce)
{
    const TargetFolderTree tree;

    for (int i = 0; i < 10; ++i)
        tree.getFolder ("WaveShell1-VST3 " + juce::String (i) + ".vst3");

    int asked = 0;
    // Ten kind-0 bundles sit at the top, but once told to stop, the walk returns no candidates at
    // all rather than those it has seen so far.
    const auto candidates = TargetDiscovery::findCandidates ({ tree.getRoot() }, 0, [&] { return ++asked >= 3; });

    EXPECT_TRUE (candidates.isEmpty());
    EXPECT_EQ (asked, 3);
}

//==============================================================================
TEST (TargetDiscoveryProbe, ReadsEachShellConfigurationAndExitsOnlyWhatItEntered)
{
    const TargetFolderTree tree;

    // A full probe enters the module, fetches its factory and exits, in that order.
    const juce::StringArray entered { "ModuleEntry", "GetPluginFactory", "ModuleExit" };

    struct Case
    {
        const char* configuration;
        juce::StringArray names;        // of the descriptions, in class order
        std::vector<int> channels;
        const char* vendor;
        juce::StringArray calls;
    };

    // Each configuration is a shell that behaves differently: two classes, over-long names, a
    // legacy naming, no factory, a slow entry, or an entry that refuses. In the last one,
    // ModuleExit is never called because ModuleEntry failed.
    const Case cases[] {
        { "tuners",       { "Tune Real-Time Mono", "Tune Real-Time Stereo" }, { 1, 2 }, "Brondel Test Shell", entered },
        { "longNames",    { "Tune Real-Time Mono", "Tune Real-Time Stereo, a class name that fills all sixty-four by" }, { 1, 2 },
                          "Brondel Test Shell, a vendor name that fills all sixty-four byte", entered },
        { "legacyNames",  { "Tune Real-Time Stereo" }, { 2 }, "", entered },
        { "noFactory",    {}, {}, "", entered },
        { "slowEntry",    {}, {}, "", entered },
        { "refusesEntry", {}, {}, "", { "ModuleEntry" } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.configuration);
        const auto bundle = tree.addShell ("WaveShell1-VST3 " + juce::String (test.configuration), test.configuration);

        // For the slow configuration, release is called on the bundle before probing; the probe
        // still enters and exits but reports no classes.
        if (juce::String (test.configuration) == "slowEntry")
            TargetFolderTree::release (bundle);

        const auto found = TargetDiscovery::probeModuleClasses (bundle);

        EXPECT_EQ (TargetFolderTree::getCalls (bundle), test.calls);
        ASSERT_EQ (found.size(), test.names.size());

        for (int i = 0; i < found.size(); ++i)
        {
            const auto& description = found.getReference (i);
            EXPECT_EQ (description.name, test.names[i]);
            // Both name fields carry the class name. The probe fixes the format, the category and
            // a zero uniqueId, and records the bundle's path and modification time.
            EXPECT_EQ (description.descriptiveName, test.names[i]);
            EXPECT_EQ (description.manufacturerName, test.vendor);
            EXPECT_EQ (description.numInputChannels, test.channels[(size_t) i]);
            EXPECT_EQ (description.numOutputChannels, test.channels[(size_t) i]);
            EXPECT_EQ (description.pluginFormatName, "VST3");
            EXPECT_EQ (description.category, "Fx|Pitch Shift");
            EXPECT_EQ (description.fileOrIdentifier, bundle.getFullPathName());
            EXPECT_EQ (description.lastFileModTime, bundle.getLastModificationTime());
            EXPECT_EQ (description.uniqueId, 0);
        }
    }
}

TEST (TargetDiscoveryProbe, AModuleThatDoesNotLoadGivesNothing)
{
    const TargetFolderTree tree;

    // A bundle folder with no module file, and then one whose module file is plain text, both give
    // an empty list instead of failing.
    const auto empty = tree.getFolder ("WaveShell Empty.vst3");
    EXPECT_TRUE (TargetDiscovery::probeModuleClasses (empty).isEmpty());

    const auto broken = tree.getFolder ("WaveShell Broken.vst3");
    TargetDiscovery::getModuleFile (broken).create();
    TargetDiscovery::getModuleFile (broken).replaceWithText ("not a shared library");
    EXPECT_TRUE (TargetDiscovery::probeModuleClasses (broken).isEmpty());
}

TEST (TargetDiscoveryProbe, AProbedClassIsTheOneJucesHostingFindsAndCreates)
{
    const TargetFolderTree tree;
    const auto bundle = tree.addShell ("WaveShell1-VST3 15.0", "tuners");
    const auto probed = TargetDiscovery::probeModuleClasses (bundle);
    ASSERT_EQ (probed.size(), 2);

    // JUCE's own scan of the same module names the same classes with the same hash of their IDs.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> listed;
    // JUCE's own VST3 scan of the same bundle; a matching deprecatedUid shows that the probe
    // hashes each class ID the same way.
    format.findAllTypesForFile (listed, bundle.getFullPathName());
    ASSERT_EQ (listed.size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (listed[i]->name, probed[i].name);
        EXPECT_EQ (listed[i]->deprecatedUid, probed[i].deprecatedUid);
    }

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    for (const auto& description : probed)
    {
        SCOPED_TRACE (description.name);
        juce::String error;
        // JUCE creates each probed class from the probe's description alone, so a probed
        // description can be loaded without a JUCE scan.
        const auto instance = formats.createPluginInstance (description, 44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        EXPECT_EQ (instance->getName(), description.name);
    }
}
