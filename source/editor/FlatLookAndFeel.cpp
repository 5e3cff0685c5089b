/*
 * Paints the editor's controls by looking at each component's name. Buttons, toggles and rotary
 * sliders each branch by name to an icon, a boxed switch, an artwork toggle, a power ring, a lever
 * piece, the scale selector or a knob. Knob looks come from knobStyleFor. Knobs with an LED ring
 * also get a highlight that sweeps along the lit ticks, timed by getGlowClockMs and recomputed on
 * every repaint. Text button captions and the combo box's label are never drawn.
 */
#include "FlatLookAndFeel.h"
#include "ComponentNames.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"
#include "shared/Numbers.h"
#include "shared/ScaleTable.h"

#include <cmath>

namespace
{
    namespace Pieces = ArtworkLayout::Pieces;

    const juce::Colour hoverOutline { 0x99ff6b55 };
    const juce::Colour knobFocusOutline { 0x99ff3827 };
    const juce::Colour pointerRed { 0xffff3022 };
    const juce::Colour pointerCream { 0xfff0ddab };
    const juce::Colour iconGold { 0xffe8bd57 };

    // 4.7 radians is about 269 degrees; with onCircle's angle 0 pointing straight up, position 0
    // sits at -2.35 rad and position 1 at +2.35 rad.
    constexpr float knobTravel = 4.7f;          // radians from one end stop to the other
    constexpr double glowPeriodMs = 1800.0;     // the ring's highlight runs its arc once in this time
    // 41 ticks give levels 0, 0.025, ... 1 in steps of 1/40, so tick 20 sits at level 0.5,
    // straight up.
    constexpr int ringTicks = 41;

    // Angle 0 points up and grows clockwise because screen y runs downward; angle pi/2 gives
    // (centre.x + radius, centre.y).
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    // highlighted is the hover state JUCE passes to the draw call; hasKeyboardFocus (true) also
    // counts focus held by a child.
    bool hasFocusOrHover (juce::Component& component, bool highlighted)
    {
        return highlighted || component.hasKeyboardFocus (true);
    }

    // cap is the artwork region for the knob's cap, and ringCapSize is the cap's side length when
    // an LED ring surrounds it.
    struct KnobStyle
    {
        juce::Rectangle<int> cap;
        float capAngleOffset = 0.0f;     // where the cap's own painted pointer stands
        bool ledRing = false;
        float ringCapSize = 76.0f;
        bool redPointer = false;
    };

    // Any name not listed falls to the metal cap with an LED ring. key and harmonyAmount share the
    // root cap and red pointer, but only harmonyAmount gets a ring, with its cap drawn at 73
    // rather than 76.
    KnobStyle knobStyleFor (const juce::String& name)
    {
        if (name == ComponentNames::input || name == ComponentNames::output)
            return { Pieces::trimKnobCap };
        if (name == ComponentNames::peak || name == ComponentNames::gain)
            return { Pieces::compressorKnobCap };
        if (name == ComponentNames::key)
            return { Pieces::rootKnobCap, Pieces::rootKnobCapPointerAngle, false, 76.0f, true };
        if (name == ComponentNames::harmonyAmount)
            return { Pieces::rootKnobCap, Pieces::rootKnobCapPointerAngle, true, 73.0f, true };

        return { Pieces::metalKnobCap, 0.0f, true };
    }

    // formantLever, pitchLever and any other name take the small toggle lever piece.
    juce::Rectangle<int> leverPieceFor (const juce::String& name)
    {
        if (name == ComponentNames::modeLever)
            return Pieces::modeSwitch;
        if (name == ComponentNames::powerLever)
            return Pieces::compressorPowerSwitch;

        return Pieces::smallToggleLever;
    }
}

FlatLookAndFeel::FlatLookAndFeel()
{
    // The settings menu's colours; no other pop-up is shown.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff242423));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd4c7a8));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff7a6440));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffe6b3));
}

// drawLedRing reads this high-resolution millisecond counter on each paint, so the highlight only
// moves when the knob repaints.
double FlatLookAndFeel::getGlowClockMs() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void FlatLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto name = button.getName();

    // Icon buttons draw only their icon, with no overlay and no pressed or toggled look.
    if (name == ComponentNames::spectrumDisplay || name == ComponentNames::linkDisplay)
    {
        drawIconButton (g, button);
        return;
    }

    // The artwork shows the LISTEN pad lit; it goes dark while no listening cycle runs.
    if (name == ComponentNames::listen && ! button.getToggleState())
    {
        // Darkens the pad with 48% black, inset 4 px with 6 px corners, before the overlay is
        // drawn over it.
        g.setColour (juce::Colours::black.withAlpha (0.48f));
        g.fillRoundedRectangle (button.getLocalBounds().toFloat().reduced (4.0f), 6.0f);
    }

    drawButtonOverlay (g, button, highlighted, down, button.getToggleState());
}

// Every text button gets 12-point bold, whatever its height.
juce::Font FlatLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (12.0f, juce::Font::bold);
}

void FlatLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
    // Every caption is part of the artwork; the preset name is painted by the editor.
}

// The name picks the body, and the hover or focus outline is drawn over whichever branch ran.
void FlatLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto name = button.getName();
    const auto bounds = button.getLocalBounds().toFloat();
    const auto on = button.getToggleState();

    if (name == ComponentNames::voiceType || name == ComponentNames::scaleLock)
    {
        drawBoxedSwitch (g, button);
    }
    else if (name == ComponentNames::piano)
    {
        drawArtworkToggle (g, bounds, on);
    }
    else if (name == ComponentNames::power)
    {
        // On gives a translucent red fill and a bright ring; off gives a near-opaque dark fill and
        // a dim ring. The fill is inset 7 px and the 3 px ring 5 px.
        g.setColour (juce::Colour (on ? 0x99ff170e : 0xee130b09));
        g.fillEllipse (bounds.reduced (7.0f));
        g.setColour (juce::Colour (on ? 0xffff3025 : 0xff5b2821));
        g.drawEllipse (bounds.reduced (5.0f), 3.0f);
    }
    else
    {
        drawButtonOverlay (g, button, highlighted, down, on);
    }

    if (hasFocusOrHover (button, highlighted))
    {
        g.setColour (hoverOutline);
        g.drawRoundedRectangle (bounds.reduced (1.0f), 3.0f, 1.0f);
    }
}

void FlatLookAndFeel::drawIconButton (juce::Graphics& g, juce::Button& button) const
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto box = bounds.reduced (1.0f);
    g.setColour (juce::Colour (0xff211a0d));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (iconGold);
    g.drawRoundedRectangle (box, 3.0f, 0.8f);

    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();

    if (button.getName() == ComponentNames::linkDisplay)
    {
        // Two 9 by 6 ellipses whose left edges are 6 px apart, so they overlap by 3 px.
        g.drawEllipse (cx - 7.0f, cy - 3.0f, 9.0f, 6.0f, 1.2f);
        g.drawEllipse (cx - 1.0f, cy - 3.0f, 9.0f, 6.0f, 1.2f);
        return;
    }

    // 17 one-pixel steps from x + 7 to x + 24 with y = cy + 3 sin (0.6 i); 17 × 0.6 = 10.2 rad,
    // about 1.6 cycles with a 3 px swing.
    juce::Path wave;
    wave.startNewSubPath (bounds.getX() + 7.0f, cy);
    for (int i = 1; i <= 17; ++i)
        wave.lineTo (bounds.getX() + 7.0f + (float) i, cy + 3.0f * std::sin (0.6f * (float) i));
    g.strokePath (wave, juce::PathStrokeType (1.3f));
}

// Red ink when on. voiceType shows "F" when on and "M/F" when off; scaleLock shows its button
// text.
void FlatLookAndFeel::drawBoxedSwitch (juce::Graphics& g, juce::ToggleButton& button) const
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto on = button.getToggleState();
    g.setColour (juce::Colour (0xff11110f));
    g.fillRoundedRectangle (bounds, 3.0f);

    const juce::Colour ink (on ? 0xffff392f : 0xffc4b38c);
    g.setColour (ink);
    g.drawRoundedRectangle (bounds.reduced (1.0f), 3.0f, 1.0f);

    const auto text = button.getName() == ComponentNames::voiceType ? juce::String (on ? "F" : "M/F") : button.getButtonText();
    g.setFont (makeFont (13.0f, juce::Font::bold));
    g.drawFittedText (text, button.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
juce::Font FlatLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (13.0f, juce::Font::plain);
}

// Zero bounds hide the label, so the box's selected text never shows.
void FlatLookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label& label)
{
    label.setBounds (0, 0, 0, 0);
}

//==============================================================================
void FlatLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float, float,
                                        juce::Slider& slider)
{
    const auto name = slider.getName();

    if (name == ComponentNames::scale)
        drawScaleSelector (g, slider);
    else if (name == ComponentNames::formantLever || name == ComponentNames::modeLever || name == ComponentNames::pitchLever || name == ComponentNames::powerLever)
        drawLever (g, position, slider);
    else
        drawKnob (g, position, slider);
}

// The highlight's centre runs from 8 px below the top for row 0 to 8 px above the bottom for the
// last row, so the 16 px highlight always stays inside the box.
void FlatLookAndFeel::drawScaleSelector (juce::Graphics& g, juce::Slider& slider) const
{
    const auto bounds = slider.getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    g.setColour (juce::Colour (0xff10100e));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (juce::Colour (0xff6f6a5d));
    g.drawRoundedRectangle (bounds.reduced (1.0f), 4.0f, 1.0f);

    // Clamping before rounding keeps the index within scaleDisplayRow; a value of 2.5 rounds to 2,
    // and 3.5 to 4.
    const auto scale = Numbers::roundHalfEven (juce::jlimit (0.0, (double) ScaleTable::numScales - 1, slider.getValue()));
    const auto row = ScaleTable::scaleDisplayRow[(size_t) scale];
    const auto centre = (float) row * (bounds.getHeight() - 16.0f) / (float) (ScaleTable::numScales - 1) + 8.0f;

    // Three layers: a translucent 16 px glow, a 12 px red bar, then a 4 px white gloss near the
    // bar's top.
    g.setColour (juce::Colour (0x55ff170c));
    g.fillRoundedRectangle ({ 0.0f, centre - 8.0f, w, 16.0f }, 3.0f);
    g.setColour (juce::Colour (0xffff2817));
    g.fillRoundedRectangle ({ 2.0f, centre - 6.0f, w - 4.0f, 12.0f }, 3.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse ({ 4.0f, centre - 5.0f, w - 8.0f, 4.0f });
}

void FlatLookAndFeel::drawLever (juce::Graphics& g, float position, juce::Slider& slider) const
{
    // The pieces show the handle down, except the power switch, whose piece shows it lit and up.
    const auto on = position >= 0.5f;
    const auto isPowerLever = slider.getName() == ComponentNames::powerLever;
    drawArtworkPiece (g, slider.getLocalBounds().toFloat(), leverPieceFor (slider.getName()), on != isPowerLever);
}

void FlatLookAndFeel::drawKnob (juce::Graphics& g, float position, juce::Slider& slider) const
{
    const auto style = knobStyleFor (slider.getName());
    const auto bounds = slider.getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    // Position 0.75 gives (0.25) × 4.7 = 1.175 rad clockwise from straight up.
    const auto angle = (position - 0.5f) * knobTravel;
    auto cap = bounds;

    // The dark disc fills the whole bounds, and the cap shrinks to ringCapSize at the centre,
    // leaving a band for the ticks.
    if (style.ledRing)
    {
        g.setColour (juce::Colour (0xff101110));
        g.fillEllipse (bounds);
        cap = juce::Rectangle<float> (style.ringCapSize, style.ringCapSize).withCentre (centre);
        drawLedRing (g, position, slider);
    }

    // Subtracting capAngleOffset lines the cap's painted pointer up with the drawn one.
    drawRotatedArtwork (g, cap, style.cap, angle - style.capAngleOffset);

    // For a 76 px ring cap the radius is 28.88, so the pointer runs from about 17.3 to 28.9 px out
    // from the centre.
    const auto radius = 0.38f * cap.getWidth();
    g.setColour (style.redPointer ? pointerRed : pointerCream);
    g.drawLine ({ onCircle (centre, 0.6f * radius, angle), onCircle (centre, radius, angle) }, 2.0f);

    // Uses the slider's own hover and drag state, since this call gets no highlighted flag.
    if (slider.isMouseOverOrDragging() || slider.hasKeyboardFocus (true))
    {
        g.setColour (knobFocusOutline);
        g.drawEllipse (bounds.reduced (1.0f), 1.3f);
    }
}

void FlatLookAndFeel::drawLedRing (juce::Graphics& g, float position, juce::Slider& slider) const
{
    const auto bounds = slider.getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    const auto radius = 0.47f * bounds.getWidth();
    // A missing property counts as enabled; false leaves every tick unlit.
    const auto enabled = (bool) slider.getProperties().getWithDefault (ComponentNames::effectEnabled, true);

    // Phase runs from 0 to 1 every 1800 ms, and head = position × phase sweeps from 0 up to the
    // current value. At position 0.5 and 900 ms into a cycle, the head is at 0.25.
    const auto phase = (float) std::fmod (getGlowClockMs() / glowPeriodMs, 1.0);
    const auto head = position * phase;

    const auto levelOf = [] (int tick) { return (float) tick / (float) (ringTicks - 1); };
    const auto angleOf = [] (float level) { return knobTravel * level - knobTravel * 0.5f; };
    // The position > 0.001 test keeps tick 0, at level 0, dark when the knob is at its minimum,
    // where position >= level alone would light it.
    const auto isLit = [&] (float level) { return enabled && position >= level && position > 0.001f; };

    // The ticks of each colour go into one path: they never overlap, and one fill costs far less
    // than 41 at the repaint rate.
    juce::Path litTicks, unlitTicks;

    for (int i = 0; i < ringTicks; ++i)
    {
        const auto level = levelOf (i);
        const auto angle = angleOf (level);
        const juce::Line<float> tick (onCircle (centre, radius - 5.0f, angle), onCircle (centre, radius, angle));

        if (isLit (level))
            litTicks.addLineSegment (tick, 2.1f);
        else
            unlitTicks.addLineSegment (tick, 1.0f);
    }

    g.setColour (juce::Colour (0xff7a705b));
    g.fillPath (unlitTicks);
    g.setColour (pointerRed);
    g.fillPath (litTicks);

    for (int i = 0; i < ringTicks; ++i)
    {
        const auto level = levelOf (i);
        if (! isLit (level))
            continue;

        const auto angle = angleOf (level);
        // Glow falls linearly to 0 at 1/12 of the range from the head, about 3.3 ticks either
        // side. A tick right at the head gets halo alpha 0.43 and a fully opaque dot.
        const auto glow = juce::jmax (0.0f, 1.0f - 12.0f * std::abs (level - head));
        const auto spot = onCircle (centre, radius - 1.0f, angle);
        g.setColour (juce::Colour (0xffff2114).withAlpha (0.18f + 0.25f * glow));
        g.fillEllipse (spot.x - 4.0f, spot.y - 4.0f, 8.0f, 8.0f);

        // The cream dot shows only within 0.075 of the head, which is 3 ticks either side.
        if (glow > 0.1f)
        {
            g.setColour (juce::Colour (0xffffd3aa).withAlpha (glow));
            g.fillEllipse (spot.x - 1.4f, spot.y - 1.4f, 2.8f, 2.8f);
        }
    }
}
