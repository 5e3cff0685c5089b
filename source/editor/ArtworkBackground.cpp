/*
 * Keeps a window-sized background image in physical pixels and copies it onto the window on each
 * paint. draw() works out the wanted Fit from the window size and the physical pixel scale of the
 * Graphics. If no image exists yet it makes the full one at once; later size or scale changes get
 * a nearest-neighbour stretch of the last full image while the timer counts down. settle(), run by
 * the timer, remakes the full image at the latest size with the scale that draw() last recorded,
 * then repaints. make() renders the artwork, then the plain patches, then the fixed faces, in
 * artwork units scaled to the image.
 */
#include "ArtworkBackground.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"
#include "shared/ScaleTable.h"

#include <cmath>
#include <vector>

namespace
{
    /** Long enough to span the pauses between the steps of a window edge dragged by hand. */
    constexpr int settleDelayMs = 200;

    /** Nearest-neighbour stretch of one RGB image over another: a fifth of what the renderer's own
        resampling costs, which no resize step could afford at the large size. */
    void stretch (const juce::Image& source, juce::Image& target)
    {
        // Samples the source at the centre of each target pixel.
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (target, juce::Image::BitmapData::writeOnly);
        jassert (from.pixelFormat == juce::Image::RGB && to.pixelFormat == juce::Image::RGB);

        // Every row uses the same column mapping, so it is worked out once. For a source 4 wide
        // and a target 2 wide, x = 0 gives 1 * 4 / 4 = 1 and x = 1 gives 3 * 4 / 4 = 3. Since 2x +
        // 1 < 2 * to.width, the index stays below from.width.
        std::vector<int> columns ((size_t) to.width);
        for (int x = 0; x < to.width; ++x)
            columns[(size_t) x] = (2 * x + 1) * from.width / (2 * to.width);

        for (int y = 0; y < to.height; ++y)
        {
            // The source row is chosen by the same centre rule as the columns.
            const auto* in = reinterpret_cast<const juce::PixelRGB*> (from.getLinePointer ((2 * y + 1) * from.height / (2 * to.height)));
            auto* out = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (y));

            for (const auto column : columns)
                *out++ = in[column];
        }
    }
}

juce::Rectangle<int> ArtworkBackground::Fit::pixels() const
{
    // Rounds to whole pixels. For example, a width of 1001 at scale 1.5 gives 1501.5, which rounds
    // to 1502.
    return { juce::roundToInt ((float) width * pixelScale), juce::roundToInt ((float) height * pixelScale) };
}

bool ArtworkBackground::Fit::operator== (const Fit& other) const
{
    // The pixel sizes are compared as well as the logical ones. A scale change at the same window
    // size counts as a change, but two scales that round to the same pixels count as equal.
    return width == other.width && height == other.height && pixels() == other.pixels();
}

ArtworkBackground::ArtworkBackground (juce::Component& windowToCover) : window (windowToCover) {}

void ArtworkBackground::draw (juce::Graphics& g)
{
    const Fit wanted { window.getWidth(), window.getHeight(), g.getInternalContext().getPhysicalPixelScaleFactor() };

    // A zero-sized window or scale would make an empty image, so nothing is drawn.
    if (wanted.pixels().isEmpty())
        return;

    // Kept for settle(), which runs from the timer and has no Graphics to ask for the scale.
    lastPixelScale = wanted.pixelScale;

    if (! image.isValid())
        make (wanted);

    if (made != wanted && stretched != wanted)
    {
        // It is not cleared, because stretch() writes every pixel.
        standIn = juce::Image (juce::Image::RGB, wanted.pixels().getWidth(), wanted.pixels().getHeight(), false);
        stretch (image, standIn);
        stretched = wanted;
        startTimer (settleDelayMs);
    }

    const auto& shown = made == wanted ? image : standIn;
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);

    // Pixel for pixel onto the display: a fraction of a pixel in the window's position must not
    // make the renderer resample the whole window.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Maps the image's physical pixels back to window units. A window 800 wide with an image 1600
    // wide gives 0.5, and g's physical scale of 2 then lands one image pixel on each display
    // pixel.
    g.drawImageTransformed (shown, juce::AffineTransform::scale ((float) wanted.width / (float) shown.getWidth(),
                                                                 (float) wanted.height / (float) shown.getHeight()));
}

void ArtworkBackground::settle()
{
    stopTimer();
    standIn = {};
    stretched = {};
    const Fit wanted { window.getWidth(), window.getHeight(), lastPixelScale };

    // Does nothing if no draw has happened yet, if the full image already fits, or if the size is
    // empty.
    if (! image.isValid() || made == wanted || wanted.pixels().isEmpty())
        return;

    make (wanted);
    window.repaint();
}

void ArtworkBackground::timerCallback()
{
    settle();
}

void ArtworkBackground::make (Fit fit)
{
    const auto pixels = fit.pixels();
    // Cleared: the artwork's last column and row may cover their pixels only in part.
    image = juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), true);
    made = fit;

    juce::Graphics g (image);
    // Scales from artwork units to image pixels. For example, 3356 pixels / 1678 gives 2.0.
    render (g, (float) pixels.getWidth() / (float) ArtworkLayout::width,
            (float) pixels.getHeight() / (float) ArtworkLayout::height);
}

void ArtworkBackground::drawPatches (juce::Graphics& g)
{
    namespace Pieces = ArtworkLayout::Pieces;
    namespace Patches = ArtworkLayout::Patches;

    struct Patch { juce::Rectangle<int> source, destination; };
    // Each entry stretches a flat piece of panel colour over print that the editor replaces. The
    // panel patch alone covers four destinations.
    static const Patch patches[] { { Pieces::panelPatch, Patches::powerSwitchPlate },
                                   { Pieces::panelPatch, Patches::pitchLeverStrip },
                                   { Pieces::panelPatch, Patches::rootNoteRing },
                                   { Pieces::panelPatch, Patches::scaleList },
                                   { Pieces::harmonyPatch, Patches::harmonyAmount },
                                   { Pieces::linkLinePatch, Patches::linkLine } };

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (const auto& patch : patches)
        g.drawImage (getArtworkImage().getClippedImage (patch.source), patch.destination.toFloat());
}

void ArtworkBackground::render (juce::Graphics& g, float scaleX, float scaleY)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (scaleX, scaleY));
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageAt (getArtworkImage(), 0, 0);
    // The order matters: the patches cover the artwork's print, and the fixed faces are painted
    // over both.
    drawPatches (g);
    drawFixedFaces (g);
}

void ArtworkBackground::drawFixedFaces (juce::Graphics& g)
{
    namespace Painted = ArtworkLayout::Painted;
    const juce::Colour gold { Painted::captionColour };

    const juce::Graphics::ScopedSaveState state (g);

    drawPanelText (g, "ON", Painted::powerOnCaption, 16.0f, gold);
    drawPanelText (g, "OFF", Painted::powerOffCaption, 16.0f, gold);
    drawPanelText (g, "ON / OFF", Painted::pitchLeverCaption, 13.0f, gold);

    // The display screen covers everything the artwork prints there.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff38220d), 426.0f, 270.0f,
                                             juce::Colour (0xff0a1010), 837.0f, 480.0f, false));
    g.fillRoundedRectangle (Painted::display.toFloat(), Painted::displayCorner);
    g.setColour (juce::Colour (0x66867543));
    g.drawRect (Painted::waveformFrame, 1);

    drawPanelText (g, "BPM:", Painted::tempoCaption, 24.0f, gold);
    drawPanelText (g, "SCALE:", Painted::scaleCaption, 23.0f, gold);
    drawPanelText (g, "ROOT:", Painted::rootCaption, 23.0f, gold);

    for (int row = 0; row < ScaleTable::numScales; ++row)
        drawPanelText (g, juce::String ("- ") + ScaleTable::scaleNames[(size_t) ScaleTable::scaleDisplayOrder[(size_t) row]],
                       Painted::scaleRow.translated (0, Painted::scaleRowStep * row), 16.0f, juce::Colour (0xffeae4d4));

    g.setColour (juce::Colour (0xff10100f));
    g.fillRoundedRectangle (Painted::presetBox.toFloat(), 4.0f);

    juce::Path arrow;
    // A small downward-pointing triangle near the right end of the preset box.
    arrow.addTriangle (1115.0f, 809.0f, 1127.0f, 809.0f, 1121.0f, 815.0f);
    g.setColour (juce::Colour (0xffe8dfcd));
    g.fillPath (arrow);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff252520), 714.0f, 795.0f,
                                             juce::Colour (0xff080908), 714.0f, 832.0f, false));
    // The two compare faces share one vertical gradient.
    g.fillRoundedRectangle (Painted::compareAFace.toFloat(), 2.0f);
    g.fillRoundedRectangle (Painted::compareBFace.toFloat(), 2.0f);

    drawVuFace (g);
}

void ArtworkBackground::drawVuFace (juce::Graphics& g)
{
    namespace Painted = ArtworkLayout::Painted;
    const auto pivot = Painted::vuPivot;

    const juce::Graphics::ScopedSaveState state (g);

    juce::Path face;
    face.addRoundedRectangle (Painted::vuFace.toFloat(), Painted::vuFaceCorner);
    // Clips to the rounded face, so the larger vuFaceFill shows only inside it.
    g.reduceClipRegion (face);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd285), 1438.0f, 311.0f,
                                             juce::Colour (0xffd68a2a), 1358.0f, 263.0f, true));
    g.fillRect (Painted::vuFaceFill);

    // Eleven ticks from 30 dB on the left to 0 dB on the right; the last three, 6 dB and less, are red.
    juce::Path arc;

    for (int i = 0; i <= 10; ++i)
    {
        // Angles run from -0.95 to 0.80 radians. Since direction is (sin, -cos), angle 0 points
        // straight up and larger angles turn clockwise on screen. Each tick spans radius 73 to 81
        // from the pivot.
        const auto angle = 0.175f * (float) i - 0.95f;
        const juce::Point<float> direction { std::sin (angle), -std::cos (angle) };
        const auto outer = pivot + direction * 81.0f;
        const auto inner = pivot + direction * 73.0f;

        g.setColour (juce::Colour (i < 8 ? 0xff422a0d : 0xffbd2418));
        g.drawLine ({ outer, inner }, 1.0f);

        const auto x = (int) outer.x, y = (int) outer.y;
        // The labels read 30, 27, and so on down to 0. Each sits in an 18 x 12 box whose bottom
        // edge is at the tick's outer end.
        drawPanelText (g, juce::String (30 - 3 * i), { x - 6, y - 12, 18, 12 }, 8.0f, juce::Colour (0xff57350f));

        // The outer tick ends are joined into one polyline, which is stroked as the scale's arc.
        if (i == 0)
            arc.startNewSubPath (outer);
        else
            arc.lineTo (outer);
    }

    g.setColour (juce::Colour (0xff503111));
    g.strokePath (arc, juce::PathStrokeType (0.8f));

    drawPanelText (g, "VU", Painted::vuCaption, 20.0f, juce::Colour (0xff322008));
}
