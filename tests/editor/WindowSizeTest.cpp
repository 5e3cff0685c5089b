/*
 * Tests the editor's three preset window sizes and its free resizing through EditorFixture.
 * openEditor builds an editor for the fixture's processor, and ui reaches its components. The
 * processor's editorSizeMode is read when the editor opens and written by setSizeMode, each time
 * clamped to 0 to 2. It is also saved in the state under "editorSizeMode". Free resizes within the
 * constrainer's limits leave the mode alone and scale the content.
 */
#include "EditorFixture.h"

namespace
{
    struct Size { int width, height; };
    // Each size is about 1.79 wide per unit of height, as is the content's 1678 × 937; small is
    // 0.615 of the content each way.
    constexpr Size small { 1032, 576 }, medium { 1376, 768 }, large { 1651, 922 };

    using WindowSize = EditorFixture;
}

TEST_F (WindowSize, OpensAtTheStoredModeClampedAndStoresItBack)
{
    struct Case { int stored; Size size; int storedAfter; };
    // Out-of-range stored modes clamp, −1 to 0 and 7 to 2, and opening writes the clamped value
    // back.
    const std::vector<Case> cases
    {
        { -1, small, 0 }, { 0, small, 0 }, { 1, medium, 1 }, { 2, large, 2 }, { 7, large, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor.editorSizeMode = c.stored;
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.size.width);
        EXPECT_EQ (editor->getHeight(), c.size.height);
        EXPECT_EQ (processor.editorSizeMode.load(), c.storedAfter);
        // Each case must open a new editor, since the mode is read when the editor is built.
        editor.reset();
    }
}

TEST_F (WindowSize, SetSizeModeClampsResizesAndStores)
{
    openEditor();

    struct Case { int mode; Size size; int stored; };
    const std::vector<Case> cases
    {
        { -3, small, 0 }, { 1, medium, 1 }, { 5, large, 2 }, { 2, large, 2 }, { 0, small, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        ui (*editor).setSizeMode (c.mode);
        EXPECT_EQ (editor->getWidth(), c.size.width);
        EXPECT_EQ (editor->getHeight(), c.size.height);
        EXPECT_EQ (processor.editorSizeMode.load(), c.stored);

        // The saved state, read back as a ValueTree, must carry the same clamped mode.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
        EXPECT_EQ ((int) tree["editorSizeMode"], c.stored);
    }
}

TEST_F (WindowSize, AFreeResizeKeepsTheModeAndTheLayoutScales)
{
    processor.editorSizeMode = 0;
    openEditor();

    // At the small size a unit is 0.615 pixels each way.
    const auto onScreen = ui (*editor).listenButton.getBounds().toFloat().transformedBy (ui (*editor).content.getTransform());
    EXPECT_NEAR (onScreen.getX(), 108.2f, 0.1f);
    EXPECT_NEAR (onScreen.getY(), 176.4f, 0.1f);
    EXPECT_NEAR (onScreen.getWidth(), 45.5f, 0.1f);
    EXPECT_NEAR (onScreen.getHeight(), 44.9f, 0.1f);
    // The content keeps its full 1678 × 937 bounds; only its transform shrinks it to the window.
    EXPECT_EQ (ui (*editor).content.getBounds(), juce::Rectangle<int> (0, 0, 1678, 937));

    // 1926 × 1075 is the largest allowed size, and there the content's drawn width matches the
    // window.
    editor->setSize (1926, 1075);
    EXPECT_EQ (processor.editorSizeMode.load(), 0);
    auto& content = ui (*editor).content;
    EXPECT_NEAR (editor->getLocalArea (&content, content.getLocalBounds()).toFloat().getWidth(), 1926.0f, 1.0f);

    // Returning to the small size by setSize, not setSizeMode, still leaves the stored mode at 0.
    editor->setSize (small.width, small.height);
    EXPECT_EQ (processor.editorSizeMode.load(), 0);
}

TEST_F (WindowSize, LimitsKeepTheArtworksAspectRatio)
{
    openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    EXPECT_TRUE (editor->isResizable());
    // The editor is resizable, yet the test expects no corner component.
    EXPECT_EQ (editor->resizableCorner, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1032);
    EXPECT_EQ (constrainer->getMinimumHeight(), 576);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1926);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1075);
    // 1678 / 937 ≈ 1.7908, the content's own ratio.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1678.0 / 937.0);
}

TEST_F (WindowSize, PianoViewFollowsItsToggleAcrossResizes)
{
    openEditor();
    EXPECT_FALSE (ui (*editor).pianoView.isVisible());

    // The synchronous notification runs the toggle's listener before the next check.
    ui (*editor).pianoRollToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (ui (*editor).pianoView.isVisible());
    ui (*editor).setSizeMode (2);
    EXPECT_TRUE (ui (*editor).pianoView.isVisible());

    ui (*editor).pianoRollToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (ui (*editor).pianoView.isVisible());
    ui (*editor).setSizeMode (0);
    EXPECT_FALSE (ui (*editor).pianoView.isVisible());
    // The key box is hidden together with the piano view.
    EXPECT_FALSE (ui (*editor).keyBox.isVisible());

    // The piano view is hidden in every new editor, whatever the last one showed.
    ui (*editor).pianoRollToggle.setToggleState (true, juce::sendNotificationSync);
    editor.reset();
    openEditor();
    EXPECT_FALSE (ui (*editor).pianoView.isVisible());
}
