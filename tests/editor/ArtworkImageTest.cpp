/*
 * Checks the decoded artwork image against the layout it is cut from. The tests cover its size and
 * format, and that later calls share one decode. They also check that patch sources and plain
 * plates are flat panel colour, that lever pieces match top to bottom, and where the root knob
 * cap's red pointer lies. The helpers compare each pixel with the panel colour by its largest
 * per-channel difference, and can exempt pixels that controls cover.
 */
#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace Layout = ArtworkLayout;
    using Area = juce::Rectangle<int>;

    const juce::Colour panel { Layout::panelColour };

    // Largest absolute difference over red, green and blue; (10, 20, 30) against (12, 17, 30)
    // gives 3.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    }

    /** Counts the pixels of the area that differ from the panel colour by more than one step, skipping
        those for which skip returns true.
    */
    template <typename Skip>
    int countNonPanelPixels (const juce::Image& image, Area area, Skip&& skip)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! skip (x, y) && channelDistance (image.getPixelAt (x, y), panel) > 1)
                    ++count;
        return count;
    }

    int countNonPanelPixels (const juce::Image& image, Area area)
    {
        // Exempts no pixel, so the whole area is checked.
        return countNonPanelPixels (image, area, [] (int, int) { return false; });
    }

    // Tests the pixel's centre against a circle as wide as the bounds; a width of 82 gives a
    // radius of 42 with the margin.
    bool insideInscribedCircle (Area bounds, int x, int y)
    {
        const auto centre = bounds.toFloat().getCentre();
        const auto radius = (float) bounds.getWidth() * 0.5f + 1.0f;   // with its anti-aliased edge
        return centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= radius;
    }

    bool isRed (juce::Colour c)
    {
        return c.getRed() > 180 && c.getGreen() < 110 && c.getBlue() < 100;
    }
}

TEST (ArtworkImage, DecodesOnceAsAnRgbImageOfTheLayoutSize)
{
    const auto artwork = getArtworkImage();
    EXPECT_EQ (artwork.getWidth(), Layout::width);
    EXPECT_EQ (artwork.getHeight(), Layout::height);
    EXPECT_EQ (artwork.getFormat(), juce::Image::RGB);
    // Equal pixel data pointers show that the second call returned the same decoded image rather
    // than decoding again.
    EXPECT_EQ (artwork.getPixelData(), getArtworkImage().getPixelData()) << "decoded again on a later call";
}

TEST (ArtworkImage, PatchSourcesAreFlatPanelAndTheLinkPatchRowsUniform)
{
    const auto artwork = getArtworkImage();

    for (const auto& source : { Layout::Pieces::panelPatch, Layout::Pieces::harmonyPatch, Layout::Pieces::linkLinePatch })
        EXPECT_EQ (countNonPanelPixels (artwork, source), 0) << source.toString();

    // The link patch is stretched 37 times wide: any difference along a row becomes a streak.
    const auto link = Layout::Pieces::linkLinePatch;
    // Each row is compared with its own leftmost pixel, so every row must be one colour, though
    // rows may differ from each other.
    for (int y = link.getY(); y < link.getBottom(); ++y)
        for (int x = link.getX() + 1; x < link.getRight(); ++x)
            EXPECT_EQ (artwork.getPixelAt (x, y), artwork.getPixelAt (link.getX(), y)) << x << ", " << y;
}

TEST (ArtworkImage, PlatesAroundPatchDestinationsArePlainPanel)
{
    const auto artwork = getArtworkImage();
    using namespace Layout::Controls;

    // Controls drawn over a plate are exempt: the knobs' discs and the levers' pieces.
    const auto skip = [] (int x, int y)
    {
        // A pixel is exempt inside any of the three knobs' circles or either lever's rectangle;
        // every plate uses this one rule.
        return insideInscribedCircle (rootKnob, x, y) || insideInscribedCircle (harmonyKnob, x, y)
               || insideInscribedCircle (speedKnob, x, y) || powerLever.contains (x, y) || pitchLever.contains (x, y);
    };

    for (const auto& plate : { Layout::PlainPlates::rootNoteRing, Layout::PlainPlates::scaleList,
                               Layout::PlainPlates::powerSwitchPlate, Layout::PlainPlates::pitchLeverStrip,
                               Layout::PlainPlates::harmonyAmount, Layout::PlainPlates::linkLine })
        EXPECT_EQ (countNonPanelPixels (artwork, plate, skip), 0) << plate.toString();

    // Each plate holds its patch destination with at least the two-unit ring around it.
    for (const auto& [plate, patch] : { std::pair { Layout::PlainPlates::rootNoteRing, Layout::Patches::rootNoteRing },
                                        std::pair { Layout::PlainPlates::scaleList, Layout::Patches::scaleList },
                                        std::pair { Layout::PlainPlates::powerSwitchPlate, Layout::Patches::powerSwitchPlate },
                                        std::pair { Layout::PlainPlates::pitchLeverStrip, Layout::Patches::pitchLeverStrip },
                                        std::pair { Layout::PlainPlates::harmonyAmount, Layout::Patches::harmonyAmount },
                                        std::pair { Layout::PlainPlates::linkLine, Layout::Patches::linkLine } })
        EXPECT_TRUE (plate.contains (patch.expanded (2))) << patch.toString();
}

TEST (ArtworkImage, LeverPiecesMirrorWithoutASeam)
{
    const auto artwork = getArtworkImage();

    for (const auto& piece : { Layout::Pieces::smallToggleLever, Layout::Pieces::modeSwitch,
                               Layout::Pieces::compressorPowerSwitch, Layout::Pieces::pianoRollToggle })
    {
        // The top row must equal the bottom row in each column, so a flipped copy placed against
        // the piece meets it without an edge.
        for (int x = piece.getX(); x < piece.getRight(); ++x)
            EXPECT_EQ (artwork.getPixelAt (x, piece.getY()), artwork.getPixelAt (x, piece.getBottom() - 1))
                << piece.toString() << " column " << x;
    }

    // The small lever is also drawn squashed over the pitch-lever strip, the power switch over its plate.
    for (const auto& piece : { Layout::Pieces::smallToggleLever, Layout::Pieces::compressorPowerSwitch })
    {
        // The first and last rows of each piece must be panel colour, so squashing it leaves no
        // coloured line at its top or bottom edge.
        EXPECT_EQ (countNonPanelPixels (artwork, piece.withHeight (1)), 0) << piece.toString();
        EXPECT_EQ (countNonPanelPixels (artwork, piece.withTrimmedTop (piece.getHeight() - 1)), 0) << piece.toString();
    }
}

TEST (ArtworkImage, RootKnobCapPointerStandsClockwiseFromUp)
{
    const auto artwork = getArtworkImage();
    const auto centre = Layout::Pieces::rootKnobCap.toFloat().getCentre();
    const auto angle = Layout::Pieces::rootKnobCapPointerAngle;

    const auto redAt = [&] (float a)
    {
        // Samples along a ray at radii 21 to 29, with angles measured clockwise from straight up:
        // sine gives x and minus cosine gives y, because image y grows downward.
        for (auto radius = 21.0f; radius <= 29.0f; radius += 1.0f)
        {
            const auto x = centre.x + radius * std::sin (a);
            const auto y = centre.y - radius * std::cos (a);
            if (isRed (artwork.getPixelAt ((int) x, (int) y)))
                return true;
        }
        return false;
    };

    // Red must lie along the pointer angle but not at its mirror image or straight up, which fixes
    // the pointer on the clockwise side.
    EXPECT_TRUE (redAt (angle));
    EXPECT_FALSE (redAt (-angle));
    EXPECT_FALSE (redAt (0.0f));
}
