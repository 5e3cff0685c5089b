/*
 * Draws a three-octave keyboard from C, marking the root and scale keys of displayRoot and
 * displayScale only while keyDefinite is set. paint walks the 36 notes twice, white keys first and
 * black keys over them, asking keyColour and labelFor for each key.
 */
#include "PianoView.h"

#include "editor/ArtworkDrawing.h"
#include "shared/ScaleTable.h"

namespace
{
    constexpr int numOctaves = 3;
    constexpr int numWhiteKeys = 7 * numOctaves;
    constexpr float keyGap = 1.5f, keyCorner = 2.0f;

    const juce::Colour whiteKeyColour { 0xffd7d9d1 }, blackKeyColour { 0xff161a1d };
}

bool PianoView::isBlackKey (int pitchClass) noexcept
{
    switch (pitchClass)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

bool PianoView::isRoot (int pitchClass) const
{
    // Nothing is the root unless keyDefinite is set; otherwise the root is the key whose distance
    // from displayRoot folds to pitch class 0.
    return keyDefinite && ScaleTable::pitchClassOf (pitchClass - displayRoot) == 0;
}

bool PianoView::isInScale (int pitchClass) const
{
    const auto interval = ScaleTable::pitchClassOf (pitchClass - displayRoot);
    // Interval 0 is excluded so the root never counts as a scale key; for example, root 2 and
    // pitch 6 test interval 4.
    return keyDefinite && interval != 0 && ScaleTable::containsInterval (displayScale, interval);
}

juce::Colour PianoView::keyColour (int pitchClass) const
{
    if (isRoot (pitchClass))
        return rootKeyColour;

    if (isBlackKey (pitchClass))
        return isInScale (pitchClass) ? scaleKeyColour.darker (0.4f) : blackKeyColour;

    return isInScale (pitchClass) ? scaleKeyColour : whiteKeyColour;
}

juce::String PianoView::labelFor (int pitchClass) const
{
    const auto& names = flatSpelling ? ScaleTable::flatNoteNames : ScaleTable::sharpNoteNames;
    // pitchClass indexes a twelve-entry table, so callers must pass 0..11; paint passes n modulo
    // numPitchClasses.
    return names[(size_t) pitchClass];
}

void PianoView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto keyW = width / (float) numWhiteKeys;
    const auto numKeys = ScaleTable::numPitchClasses * numOctaves;

    g.setFont (makeFont (9.0f, juce::Font::bold));

    for (int n = 0, k = 0; n < numKeys; ++n)
    {
        const auto p = n % ScaleTable::numPitchClasses;
        if (isBlackKey (p))
            continue;

        // k counts white keys only, so each key sits at k key widths, and 21 white keys fill the
        // width exactly.
        const auto x = (float) k++ * keyW;
        const auto colour = keyColour (p);
        g.setGradientFill (juce::ColourGradient (colour, x, 0.0f, colour.darker (0.08f), x, height, false));
        g.fillRoundedRectangle (x, 0.0f, keyW - keyGap, height, keyCorner);

        // Every C is named for orientation, and the root wherever it falls on a white key.
        if (p == 0 || (keyDefinite && p == displayRoot))
        {
            g.setColour (pianoLabelColour.withAlpha (0.75f));
            g.drawText (labelFor (p), juce::Rectangle<float> (x, height - 14.0f, keyW - keyGap, 14.0f),
                        juce::Justification::centred, false);
        }
    }

    for (int n = 0, k = 0; n < numKeys; ++n)
    {
        const auto p = n % ScaleTable::numPitchClasses;
        if (! isBlackKey (p))
        {
            ++k;
            continue;
        }

        // A black key straddles the line between the previous white key and the next: C sharp,
        // with k = 1, spans 0.7 to 1.3 key widths.
        const auto bx = (float) k * keyW - 0.3f * keyW;
        const auto bw = 0.6f * keyW;
        const auto bh = 0.62f * height;

        // The shadow is drawn first, 2 units below the key.
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (bx, 2.0f, bw, bh, keyCorner);
        g.setColour (keyColour (p));
        g.fillRoundedRectangle (bx, 0.0f, bw, bh, keyCorner);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawHorizontalLine (2, bx + 2.0f, bx + bw - 2.0f);
    }
}
