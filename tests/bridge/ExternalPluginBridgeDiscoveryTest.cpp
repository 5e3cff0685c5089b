#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/TargetFolderTree.h"

namespace
{
    using Access = ExternalPluginBridgeTestAccess;

    const juce::StringArray probed { "ModuleEntry", "GetPluginFactory", "ModuleExit" };

    class BridgeDiscovery : public testing::Test
    {
    protected:
        // The tree is declared before the bridge, so it is built first and destroyed last; every
        // scan looks only below its root.
        BridgeDiscovery() { Access::setSearchFolders (bridge, { tree.getRoot() }); }

        TargetFolderTree tree;
        ExternalPluginBridge bridge;
    };
}

TEST_F (BridgeDiscovery, ProbesTheHighestVersionFirstAndStopsAtTheFirstMatch)
{
    // Version 15.0 loads but exports no factory, so the scan moves on to 14.12; in plain string
    // order 9.3 would rank above both, so the expectation shows versions compared by number.
    const auto newest = tree.addShell ("WaveShell1-VST3 15.0", "noFactory");
    const auto middle = tree.addShell ("WaveShell1-VST3 14.12", "tuners");
    const auto oldest = tree.addShell ("WaveShell1-VST3 9.3", "tuners");

    const auto found = Access::scan (bridge, TargetKind::wavesTuneRealTimeMono);

    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->name, "Tune Real-Time Mono");
    EXPECT_EQ (found->fileOrIdentifier, middle.getFullPathName());

    EXPECT_EQ (TargetFolderTree::getCalls (newest), probed);
    EXPECT_EQ (TargetFolderTree::getCalls (middle), probed);
    EXPECT_TRUE (TargetFolderTree::getCalls (oldest).isEmpty()) << "a module after the match is never loaded";
}

TEST_F (BridgeDiscovery, SkipsShellsForOtherPurposesAndModulesInsideBundles)
{
    const auto ara = tree.addShell ("WaveShell1-VST3 16.0-ARA", "tuners");
    const auto separate = tree.addShell ("WaveShell Separate", "tuners");
    // An ARA suffix, a name outside the shell pattern and a module nested in another bundle's
    // Resources folder are all expected to stay unloaded, while a shell one folder down is still
    // found.
    const auto inner = tree.addShell ("WaveShell9 Inner", "tuners", tree.getFolder ("WaveShell1-VST3 15.0.vst3/Contents/Resources"));
    const auto shell = tree.addShell ("WaveShell1-VST3 14.0", "tuners", tree.getFolder ("Waves"));

    const auto found = Access::scan (bridge, TargetKind::wavesTuneRealTimeStereo);

    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->fileOrIdentifier, shell.getFullPathName());

    for (const auto& skipped : { ara, separate, inner })
        EXPECT_TRUE (TargetFolderTree::getCalls (skipped).isEmpty()) << skipped.getFullPathName();
}

TEST_F (BridgeDiscovery, FindsNothingWhereNothingMatches)
{
    tree.addShell ("WaveShell1-VST3 15.0", "refusesEntry");
    tree.addShell ("WaveShell1-VST3 14.0", "noFactory");
    tree.addTuner ("Auto-Tune Pro 11");

    // Kind 2 is left out because the added tuner serves it, as the load tests show; 7 is a kind
    // that names no target.
    for (const auto kind : { 0, 1, 3, 7 })
    {
        SCOPED_TRACE (kind);
        EXPECT_FALSE (Access::scan (bridge, kind).has_value());
    }
}

TEST_F (BridgeDiscovery, RemembersEveryClassItSawAndAnswersFromMemoryWhileTheModuleIsThere)
{
    const auto shell = tree.addShell ("WaveShell1-VST3 15.0", "tuners");

    const auto stereo = Access::scan (bridge, TargetKind::wavesTuneRealTimeStereo);
    ASSERT_TRUE (stereo.has_value());
    EXPECT_EQ (stereo->name, "Tune Real-Time Stereo");
    // Scanning for stereo recorded every class the module lists, the mono one included.
    EXPECT_EQ (Access::getKnownDescriptions (bridge).size(), 2);

    // The mono class was only seen on the way; it answers without loading the module again.
    const auto mono = Access::scan (bridge, TargetKind::wavesTuneRealTimeMono);
    ASSERT_TRUE (mono.has_value());
    EXPECT_EQ (mono->name, "Tune Real-Time Mono");
    // Still a single load: the mono answer came from memory.
    EXPECT_EQ (TargetFolderTree::getCalls (shell), probed);

    // Once its module has gone, the remembered class is passed over and the folders probed.
    ASSERT_TRUE (shell.deleteRecursively());
    // A newer version takes its place, so the scan must load it to answer.
    const auto replacement = tree.addShell ("WaveShell1-VST3 16.0", "tuners");

    const auto again = Access::scan (bridge, TargetKind::wavesTuneRealTimeMono);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->fileOrIdentifier, replacement.getFullPathName());
    EXPECT_EQ (TargetFolderTree::getCalls (replacement), probed);
}

TEST_F (BridgeDiscovery, PassesOverARememberedClassWhoseFileBreaksTheKindsRule)
{
    // JUCE's scan of a Pro module lists an Artist class too; the Artist is looked for in its own module.
    const auto pro = tree.addShell ("Auto-Tune Pro 11", "autoTune");

    const auto found = Access::scan (bridge, TargetKind::autoTunePro);
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->name, "Auto-Tune Pro Shell Edition");

    auto knowsArtist = false;

    for (const auto& known : Access::getKnownDescriptions (bridge))
        knowsArtist = knowsArtist || known.name == "Auto-Tune Artist Shell Edition";

    ASSERT_TRUE (knowsArtist);
    // The remembered Artist class points into the Pro module, so it is passed over, and with no
    // Artist module installed the scan finds nothing.
    EXPECT_FALSE (Access::scan (bridge, TargetKind::autoTuneArtist).has_value());

    const auto artist = tree.addShell ("Auto-Tune Artist 11", "autoTune");
    const auto artistFound = Access::scan (bridge, TargetKind::autoTuneArtist);

    ASSERT_TRUE (artistFound.has_value());
    EXPECT_EQ (artistFound->name, "Auto-Tune Artist Shell Edition");
    EXPECT_EQ (artistFound->fileOrIdentifier, artist.getFullPathName());
}

// A class whose name a module wrote in a legacy code page names no target; its siblings are found.
TEST_F (BridgeDiscovery, PassesOverAClassNameThatIsNotUtf8)
{
    tree.addShell ("Auto-Tune Pro 12", "legacyNames");

    const auto found = Access::scan (bridge, TargetKind::autoTunePro);
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->name, "Auto-Tune Pro Shell Edition");
    EXPECT_EQ (found->manufacturerName, "");
}
