#include "ArtworkBackground.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"

void ArtworkBackground::resize (int width, int height, float pixelScale)
{
    const auto physicalWidth = juce::roundToInt ((float) width * pixelScale);
    const auto physicalHeight = juce::roundToInt ((float) height * pixelScale);

    if (physicalWidth <= 0 || physicalHeight <= 0)
    {
        scaled = {};
        return;
    }

    if (scaled.isValid() && scaled.getWidth() == physicalWidth && scaled.getHeight() == physicalHeight)
        return;

    scaled = juce::Image (juce::Image::RGB, physicalWidth, physicalHeight, false);
    scaledPixelScale = pixelScale;
    juce::Graphics g (scaled);
    drawUncached (g, (float) physicalWidth / (float) ArtworkLayout::width,
                  (float) physicalHeight / (float) ArtworkLayout::height);
}

void ArtworkBackground::draw (juce::Graphics& g, int width, int height) const
{
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);

    if (! scaled.isValid())
    {
        drawUncached (g, (float) width / (float) ArtworkLayout::width, (float) height / (float) ArtworkLayout::height);
        return;
    }

    if (scaledPixelScale == 1.0f)
        g.drawImageAt (scaled, 0, 0);
    else
        g.drawImageTransformed (scaled, juce::AffineTransform::scale (1.0f / scaledPixelScale));
}

void ArtworkBackground::drawPatches (juce::Graphics& g)
{
    namespace Pieces = ArtworkLayout::Pieces;
    namespace Patches = ArtworkLayout::Patches;

    struct Patch { juce::Rectangle<int> source, destination; };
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

void ArtworkBackground::drawUncached (juce::Graphics& g, float scaleX, float scaleY)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (scaleX, scaleY));
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageAt (getArtworkImage(), 0, 0);
    drawPatches (g);
}
