/*
 * Draws small pieces of artwork into in-memory images and checks them by pixel: the editor's font
 * width against the narrow face loaded from disk, where panel text lands, and how rotated artwork
 * is clipped. Each test reads pixels only after its juce::Graphics scope has closed.
 */
#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ArtworkDrawing, EditorFontHasTheNarrowFacesWidth)
{
    const juce::File file ("/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf");
    juce::MemoryBlock data;
    // The comparison needs the narrow face at this path; without it the test stops here rather
    // than comparing against nothing.
    ASSERT_TRUE (file.loadFileAsData (data)) << "fonts-liberation provides the narrow face";

    const juce::Font reference (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()));
    const juce::String text ("KEY: A# HARMONIC MINOR  128.0 BPM");

    EXPECT_EQ (getNarrowTypefaceName(), "Liberation Sans Narrow");

    // Three heights show the match holds across sizes; the tolerance is two percent, so a
    // 200-pixel reference allows 4 pixels either way.
    for (const auto height : { 10.0f, 16.0f, 23.0f })
    {
        const auto expected = reference.withHeight (height).getStringWidthFloat (text);
        EXPECT_NEAR (makeFont (height, juce::Font::plain).getStringWidthFloat (text), expected, 0.02f * expected) << height;
    }
}

TEST (ArtworkDrawing, PanelTextIsOneLineLeftAlignedInItsArea)
{
    juce::Image image (juce::Image::RGB, 200, 40, true);
    {
        juce::Graphics g (image);
        drawPanelText (g, "ANALYSIS COMPLETE", { 20, 10, 170, 20 }, 14.0f, juce::Colours::white);
    }

    // Counts columns in [from, to) holding a pixel brighter than half; the break makes each column
    // count once.
    const auto inkColumns = [&] (int from, int to)
    {
        int count = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f) { ++count; break; }
        return count;
    };

    EXPECT_EQ (inkColumns (0, 20), 0);
    EXPECT_GT (inkColumns (20, 40), 5);
    EXPECT_EQ (inkColumns (150, 200), 0);
}

TEST (ArtworkDrawing, RotatedArtworkStaysInsideTheInscribedCircle)
{
    juce::Image image (juce::Image::RGB, 82, 82, true);
    image.clear (image.getBounds(), juce::Colours::white);
    {
        juce::Graphics g (image);
        drawRotatedArtwork (g, { 0.0f, 0.0f, 82.0f, 82.0f }, ArtworkLayout::Pieces::rootKnobCap, 1.0f);
    }

    // The corners lie outside the circle inscribed in the 82-by-82 square and keep the white
    // background, while (41, 60), below the centre, must be dark.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (80, 80), juce::Colours::white);
    EXPECT_LT (image.getPixelAt (41, 60).getBrightness(), 0.3f);
}
