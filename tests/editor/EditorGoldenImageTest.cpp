/*
 * Compares pixel snapshots of the editor at its medium size against stored golden images, once
 * fresh and once in a busy scene. The fixture freezes clocks and look and feel, and it refuses to
 * run on another narrow typeface or size, so a mismatch points at drawing.
 */
#include "EditorFixture.h"
#include "EditorScenes.h"
#include "GoldenImage.h"
#include "editor/ArtworkDrawing.h"

namespace
{
    class EditorGoldenImage : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            // Text in the images is only comparable in the pinned narrow face.
            ASSERT_EQ (getNarrowTypefaceName(), "Liberation Sans Narrow");
            openEditor();
            EditorScenes::freezeClocks (*editor, lookAndFeel);
            ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1376, 768)) << "not the medium size";
        }

        void TearDown() override { editor.reset(); }

        juce::Image snapshot() const
        {
            // Converting to RGB drops alpha, so only the visible colours are compared.
            return editor->createComponentSnapshot (editor->getLocalBounds()).convertedToFormat (juce::Image::RGB);
        }

        EditorScenes::FrozenLookAndFeel lookAndFeel;
    };
}

TEST_F (EditorGoldenImage, FreshEditor)
{
    // An empty result means the snapshot matches the named image; otherwise the text describes the
    // difference and is printed with the failure.
    const auto problem = GoldenImage::mismatch (snapshot(), "editor-fresh-medium");
    EXPECT_TRUE (problem.isEmpty()) << problem;
}

TEST_F (EditorGoldenImage, BusyEditor)
{
    EditorScenes::showBusy (processor, *editor);
    const auto problem = GoldenImage::mismatch (snapshot(), "editor-busy-medium");
    EXPECT_TRUE (problem.isEmpty()) << problem;
}
