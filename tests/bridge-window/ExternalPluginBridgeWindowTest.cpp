/*
 * Tests the window that shows a hosted target's editor: opening it, opening it again, hiding and
 * reshowing it, the generic editor used when a target has none, and the status text when there is
 * no target. It also checks that every way of removing a target closes the window first. Targets
 * are TestTarget instances placed in the bridge through ExternalPluginBridgeTestAccess. Top-level
 * windows are counted on the desktop before and after each step.
 */
#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/TargetFolderTree.h"
#include "bridge/TestTarget.h"

// These tests put windows on the screen: CTest runs them under a virtual display.
namespace
{
    using Access = ExternalPluginBridgeTestAccess;

    // Each open bridge window adds one desktop component, so comparing with a count taken
    // beforehand shows whether a window was left behind.
    int numTopLevelWindows()
    {
        return juce::Desktop::getInstance().getNumComponents();
    }

    class BridgeWindow : public testing::Test
    {
    protected:
        // Installs a two-channel TestTarget and returns a reference to it. The bridge owns the
        // target, so the reference is good only until another install or until the bridge is
        // destroyed.
        TestTarget& install (bool providesEditor)
        {
            auto instance = std::make_unique<TestTarget> (2);
            auto& target = *instance;
            target.providesEditor = providesEditor;
            Access::installTarget (bridge, std::move (instance), TargetKind::autoTunePro);
            return target;
        }

        ExternalPluginBridge bridge;
    };
}

TEST_F (BridgeWindow, OpeningTwiceShowsOneWindowWhoseCloseButtonOnlyHidesIt)
{
    auto& target = install (true);
    const auto windowsBefore = numTopLevelWindows();

    bridge.openTargetWindow();
    auto* window = Access::getWindow (bridge);
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "Test Target - hosted by Brondel");
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff181b20));
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_NE (window->getContentComponent(), nullptr);
    // The window shows the target's active editor itself.
    EXPECT_EQ (window->getContentComponent(), target.getActiveEditor()) << "the target's own editor";
    EXPECT_EQ (numTopLevelWindows(), windowsBefore + 1);

    const auto* editor = window->getContentComponent();
    bridge.openTargetWindow();
    EXPECT_EQ (Access::getWindow (bridge), window);
    EXPECT_EQ (numTopLevelWindows(), windowsBefore + 1);

    // The close button only hides the window: the same window object stays, and opening again
    // shows it with the same editor.
    window->closeButtonPressed();
    EXPECT_EQ (Access::getWindow (bridge), window);
    EXPECT_FALSE (window->isVisible());

    bridge.openTargetWindow();
    EXPECT_EQ (Access::getWindow (bridge), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), editor);

    // closeTargetWindow destroys both the window and the target's editor but keeps the target
    // loaded. A second call, with nothing open, changes nothing.
    bridge.closeTargetWindow();
    EXPECT_EQ (Access::getWindow (bridge), nullptr);
    EXPECT_EQ (target.getActiveEditor(), nullptr);
    EXPECT_EQ (numTopLevelWindows(), windowsBefore);
    EXPECT_TRUE (bridge.isTargetLoaded());

    bridge.closeTargetWindow();
    EXPECT_EQ (numTopLevelWindows(), windowsBefore);
}

TEST_F (BridgeWindow, ATargetWithoutAnEditorGetsJucesGenericOne)
{
    install (false);
    bridge.openTargetWindow();

    auto* window = Access::getWindow (bridge);
    ASSERT_NE (window, nullptr);
    auto* editor = dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);
    // The window's resizability follows the generic editor's, and the content fills the whole
    // window width.
    EXPECT_EQ (window->isResizable(), editor->isResizable());
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), window->getWidth());
}

TEST_F (BridgeWindow, WithoutATargetOnlyTheStatusChanges)
{
    const auto windowsBefore = numTopLevelWindows();
    bridge.openTargetWindow();

    // With no target, openTargetWindow only sets the status text and opens nothing.
    EXPECT_EQ (bridge.getStatusText(), "Load a target first.");
    EXPECT_EQ (Access::getWindow (bridge), nullptr);
    EXPECT_EQ (numTopLevelWindows(), windowsBefore);
}

// The window holds the target's editor: whatever removes the target removes the window first.
TEST (BridgeWindowOrder, TheWindowGoesBeforeItsTarget)
{
    // The search folders point at an empty tree, so "a new load" starts a scan that can find
    // nothing.
    const TargetFolderTree emptyTree;

    const std::pair<const char*, std::function<void (std::unique_ptr<ExternalPluginBridge>&)>> removals[] {
        { "another target installed", [] (auto& bridge)
            { Access::installTarget (*bridge, std::make_unique<TestTarget> (2), TargetKind::autoTuneArtist); } },
        { "a new load", [] (auto& bridge) { bridge->loadTarget (TargetKind::autoTunePro); } },
        { "the bridge destroyed", [] (auto& bridge) { bridge.reset(); } },
    };

    for (const auto& [what, remove] : removals)
    {
        SCOPED_TRACE (what);

        auto bridge = std::make_unique<ExternalPluginBridge>();
        Access::setSearchFolders (*bridge, { emptyTree.getRoot() });

        auto instance = std::make_unique<TestTarget> (2);
        instance->providesEditor = true;
        auto* target = instance.get();
        auto editorGoneFirst = false, deleted = false;
        const auto windowsWithout = numTopLevelWindows();

        // Runs while the target is being deleted. By then its editor must be gone and the window
        // count must be back to what it was before opening.
        target->onDeleted = [&, target] (const juce::StringArray&)
        {
            deleted = true;
            editorGoneFirst = target->getActiveEditor() == nullptr && numTopLevelWindows() == windowsWithout;
        };

        Access::installTarget (*bridge, std::move (instance), TargetKind::autoTunePro);
        bridge->openTargetWindow();
        ASSERT_NE (target->getActiveEditor(), nullptr);

        remove (bridge);

        EXPECT_TRUE (deleted);
        EXPECT_TRUE (editorGoneFirst);

        // A new load leaves the bridge scanning. Delivering the scan result ends the scan before
        // the bridge goes out of scope.
        if (bridge != nullptr && bridge->isScanning())
        {
            ASSERT_TRUE (Access::deliverScanResult (*bridge));
        }
    }
}

TEST (BridgeWindowTuner, ShowsTheHostedTunersOwnEditor)
{
    const TargetFolderTree tree;
    // A tree holding one tuner entry. loadTargetFrom loads it as a hosted plugin instead of
    // installing a TestTarget.
    tree.addTuner ("Auto-Tune Pro 11");

    ExternalPluginBridge bridge;
    ASSERT_TRUE (Access::loadTargetFrom (bridge, tree.getRoot(), TargetKind::autoTunePro));
    ASSERT_TRUE (bridge.isTargetLoaded());

    bridge.openTargetWindow();
    auto* window = Access::getWindow (bridge);
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "Auto-Tune Pro Stand-In - hosted by Brondel");
    EXPECT_EQ (window->getContentComponent(), Access::getHostedPlugin (bridge)->getActiveEditor());
    // The content is not the generic editor: the hosted plugin supplies its own.
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    EXPECT_TRUE (window->isVisible());

    bridge.closeTargetWindow();
    // Closing the window also clears the hosted plugin's active editor.
    EXPECT_EQ (Access::getHostedPlugin (bridge)->getActiveEditor(), nullptr);
}
