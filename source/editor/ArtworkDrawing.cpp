#include "ArtworkDrawing.h"

#include "editor/ArtworkLayout.h"

#include <BinaryData.h>

namespace
{
    // The editor's typeface is "Arial Narrow". JUCE on Linux does not map that Windows name: asked for
    // it directly, it silently falls back to a wide face with other metrics. Its metric-compatible twin
    // from fonts-liberation stands in for it.
    constexpr auto metricCompatibleName = "Liberation Sans Narrow";

    // Without the narrow face the default sans is squeezed to about the narrow face's width.
    constexpr float fallbackHorizontalScale = 0.82f;

    constexpr float stateMarkInset = 9.0f;
    constexpr float stateMarkCorner = 8.0f;

    juce::AffineTransform verticalMirror (juce::Rectangle<float> target)
    {
        return juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 2.0f * target.getY() + target.getHeight());
    }

    // Images are drawn with the opacity of the last colour set, which may be a translucent mark:
    // pieces are always drawn at full opacity.
    void drawPieceOpaque (juce::Graphics& g, juce::Rectangle<float> target, juce::Rectangle<int> source)
    {
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (getArtworkImage().getClippedImage (source), target, juce::RectanglePlacement::stretchToFit, false);
    }
}

juce::Image getArtworkImage()
{
    static const juce::Image artwork = juce::ImageCache::getFromMemory (BinaryData::artwork_png,
                                                                        BinaryData::artwork_pngSize);
    return artwork;
}

const juce::String& getNarrowTypefaceName()
{
    static const juce::String name = juce::Font::findAllTypefaceNames().contains (metricCompatibleName)
                                         ? juce::String (metricCompatibleName)
                                         : juce::String();
    return name;
}

juce::Font makeFont (float height, int styleFlags)
{
    const auto& narrow = getNarrowTypefaceName();

    if (narrow.isNotEmpty())
        return juce::Font (narrow, height, styleFlags);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags)
        .withHorizontalScale (fallbackHorizontalScale);
}

void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour)
{
    g.setFont (makeFont (height, juce::Font::plain));
    g.setColour (colour);
    g.drawFittedText (text, area, juce::Justification::centredLeft, 1);
}

void drawButtonOverlay (juce::Graphics& g, juce::Component& button, bool highlighted, bool down, bool toggled)
{
    const auto r = button.getLocalBounds().toFloat().reduced (stateMarkInset);

    if (! button.isEnabled())
    {
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRoundedRectangle (r, stateMarkCorner);
    }

    if (toggled)
    {
        g.setColour (juce::Colour (0xffff2a20).withAlpha (0.22f));
        g.fillRoundedRectangle (r, stateMarkCorner);
    }

    if (highlighted || button.hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (0xffff473b).withAlpha (0.55f));
        g.drawRoundedRectangle (r, stateMarkCorner, 2.0f);
    }

    if (down)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRoundedRectangle (r, stateMarkCorner);
    }
}

void drawRotatedArtwork (juce::Graphics& g, juce::Rectangle<float> target, juce::Rectangle<int> source, float angle)
{
    const juce::Graphics::ScopedSaveState state (g);
    juce::Path circle;
    circle.addEllipse (target);
    g.reduceClipRegion (circle);
    g.addTransform (juce::AffineTransform::rotation (angle, target.getCentreX(), target.getCentreY()));
    drawPieceOpaque (g, target, source);
}

void drawArtworkPiece (juce::Graphics& g, juce::Rectangle<float> target, juce::Rectangle<int> source, bool flipped)
{
    const juce::Graphics::ScopedSaveState state (g);

    if (flipped)
        g.addTransform (verticalMirror (target));

    drawPieceOpaque (g, target, source);
}

void drawArtworkToggle (juce::Graphics& g, juce::Rectangle<float> target, bool flipped)
{
    drawArtworkPiece (g, target, ArtworkLayout::Pieces::pianoRollToggle, flipped);
}
