/*
 * Paints the moment's values over the artwork, each function drawing one panel element at
 * positions from ArtworkLayout::Painted or at fixed artwork coordinates. Captions, sizes, rows and
 * angles come from PaintedValues, which keeps the arithmetic apart from the drawing. The functions
 * share no state; drawVuNeedle narrows the clip, and its ScopedSaveState restores it on return.
 */
#include "PanelPainting.h"

#include "ArtworkDrawing.h"
#include "ArtworkLayout.h"
#include "PaintedValues.h"
#include "shared/Numbers.h"
#include "shared/ScaleTable.h"

#include <cmath>

namespace
{
    namespace Painted = ArtworkLayout::Painted;

    // Angle 0 points straight up and grows clockwise, since screen y runs downward; separate radii
    // trace an ellipse.
    juce::Point<float> onCircle (juce::Point<float> centre, float radiusX, float radiusY, float angle)
    {
        return { centre.x + radiusX * std::sin (angle), centre.y - radiusY * std::cos (angle) };
    }
}

void PanelPainting::drawDisplayTexts (juce::Graphics& g, const juce::String& tempoText, const juce::String& keyText,
                                      const juce::String& scaleText, const juce::String& listenerStatus)
{
    const juce::Colour gold { Painted::captionColour };

    drawPanelText (g, tempoText, Painted::tempoValue, 24.0f, gold);
    drawPanelText (g, PaintedValues::keyCaptionFor (scaleText), Painted::keyCaption, 23.0f, gold);
    drawPanelText (g, keyText, Painted::keyValue, 23.0f, gold);
    drawPanelText (g, scaleText, Painted::scaleValue, PaintedValues::scaleValueHeight (scaleText), gold);
    drawPanelText (g, keyText, Painted::rootValue, 22.0f, gold);

    drawPanelText (g, listenerStatus, Painted::listenerStatus, 10.0f, juce::Colour (0xffd4c18c));
}

void PanelPainting::drawRootRing (juce::Graphics& g, double rootValue, const std::array<const char*, ScaleTable::numPitchClasses>& noteNames)
{
    // The note names stand around the root knob at the angles its pointer takes for each key.
    const juce::Point<float> rootRingCentre { 996.0f, 314.0f };
    constexpr float rootRingRadiusX = 65.0f, rootRingRadiusY = 61.0f, rootKnobTravel = 4.7f;

    // The name drawn red is the one rootValue rounds to; a value that rounds outside 0..11 marks
    // none.
    const auto selected = Numbers::roundHalfEven (rootValue);
    g.setFont (makeFont (14.0f, juce::Font::plain));

    for (int pitchClass = 0; pitchClass < ScaleTable::numPitchClasses; ++pitchClass)
    {
        // The twelve names spread evenly over 4.7 rad, centred on the top: pitch class 0 sits at
        // -2.35 rad and 11 at +2.35, about 0.43 rad apart.
        const auto angle = (float) pitchClass * rootKnobTravel / (float) (ScaleTable::numPitchClasses - 1) - rootKnobTravel * 0.5f;
        const auto centre = onCircle (rootRingCentre, rootRingRadiusX, rootRingRadiusY, angle);
        // The point is truncated to whole pixels, and each name is centred in a 26 by 17 box
        // around it.
        const auto x = (int) centre.x, y = (int) centre.y;

        g.setColour (juce::Colour (pitchClass == selected ? 0xffff493a : 0xffeee4cb));
        g.drawFittedText (noteNames[(size_t) pitchClass], { x - 13, y - 8, 26, 17 }, juce::Justification::centred, 1);
    }
}

void PanelPainting::drawScaleHighlight (juce::Graphics& g, double scaleValue)
{
    const auto row = PaintedValues::highlightedScaleRow (scaleValue);
    if (row < 0)
        return;

    // Over the row's name, fading out towards the right.
    const auto area = Painted::scaleRowHighlight.translated (0, Painted::scaleRowStep * row);
    const auto y = (float) area.getCentreY();
    // Alpha falls from 0x88 at the row's left edge to zero at x = 1280, whatever the rectangle's
    // width.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x88ff160a), (float) area.getX(), y,
                                             juce::Colour (0x00ff160a), 1280.0f, y, false));
    g.fillRect (area);
}

void PanelPainting::drawHarmonyAmount (juce::Graphics& g, double amount)
{
    drawPanelText (g, PaintedValues::harmonyAmountText (amount), Painted::harmonyAmount, 15.0f, juce::Colour (0xffe7ddc7));
}

void PanelPainting::drawPresetName (juce::Graphics& g, const juce::String& caption)
{
    drawPanelText (g, caption, Painted::presetText, 17.0f, juce::Colour (0xffe8dfcd));
}

void PanelPainting::drawCompareSelection (juce::Graphics& g, int activeSlot)
{
    g.setColour (juce::Colour (0x88ff1b11));
    // Only the active slot gets the translucent red mark; both letters are drawn over it.
    g.fillRoundedRectangle ((activeSlot == 0 ? Painted::compareAMark : Painted::compareBMark).toFloat(), 3.0f);

    drawPanelText (g, "A", Painted::compareACaption, 22.0f, juce::Colour (0xffffe7da));
    drawPanelText (g, "B", Painted::compareBCaption, 22.0f, juce::Colour (0xffffe7da));
}

void PanelPainting::drawVuNeedle (juce::Graphics& g, float gainReductionDb)
{
    constexpr float vuNeedleLength = 88.0f;

    // The pivot reaches past the face's lower edge: the face's clip cuts it off as it does the face.
    const juce::Graphics::ScopedSaveState state (g);
    juce::Path face;
    face.addRoundedRectangle (Painted::vuFace.toFloat(), Painted::vuFaceCorner);
    g.reduceClipRegion (face);

    const auto angle = PaintedValues::vuNeedleAngle (gainReductionDb);
    g.setColour (juce::Colour (0xff271d11));
    // The needle runs 88 units from the pivot along the angle PaintedValues gives.
    g.drawLine ({ Painted::vuPivot, onCircle (Painted::vuPivot, vuNeedleLength, vuNeedleLength, angle) }, 1.8f);
    g.fillEllipse (1440.0f, 358.0f, 16.0f, 15.0f);
}

void PanelPainting::drawInputMeter (juce::Graphics& g, float inputPeak, bool audioRunning, bool listening)
{
    const auto lit = PaintedValues::litInputLeds (inputPeak, audioRunning);

    // Sixteen LEDs in a 4 by 4 grid fill row by row as LED index 4 * row + column, so 6 lit LEDs
    // light the whole first row and two of the second.
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // The first column is red and the other three yellow-green; unlit LEDs show the same
            // hue darkened.
            const juce::Colour base (column == 0 ? 0xffff2915 : 0xffc8dc25);
            g.setColour (4 * row + column < lit ? base : base.darker (1.7f));
            g.fillEllipse (Painted::inputLedX + Painted::inputLedColumnStep * (float) column,
                           Painted::inputLedY + Painted::inputLedRowStep * (float) row,
                           Painted::inputLedSize, Painted::inputLedSize);
        }
    }

    g.setColour (juce::Colour (listening ? 0xffff3021 : 0xff310c08));
    g.fillEllipse (Painted::listeningLed.toFloat());
}
