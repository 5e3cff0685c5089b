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

    scaled = getArtworkImage().rescaled (physicalWidth, physicalHeight, juce::Graphics::highResamplingQuality);
    scaledPixelScale = pixelScale;
}

void ArtworkBackground::draw (juce::Graphics& g, int width, int height) const
{
    if (scaled.isValid())
    {
        if (scaledPixelScale == 1.0f)
            g.drawImageAt (scaled, 0, 0);
        else
            g.drawImageTransformed (scaled, juce::AffineTransform::scale (1.0f / scaledPixelScale));

        return;
    }

    g.drawImageTransformed (getArtworkImage(),
                            juce::AffineTransform::scale ((float) width / (float) ArtworkLayout::width,
                                                          (float) height / (float) ArtworkLayout::height));
}
