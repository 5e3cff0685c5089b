/*
 * Renders single controls through the flat look and feel into grey images and checks the pixels
 * against artwork pieces or against expected colours. Helpers make a grey blank, copy an artwork
 * piece onto one, flip an image upside down and compare images pixel for pixel. A slider holder
 * gives a control its name, range and zero-origin bounds and paints it at a chosen value. Ring and
 * pointer checks sample points on a circle with onCircle and judge each with isRed, over an arc of
 * 4.7 radians centred on straight up.
 */
#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"
#include "editor/FlatLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace Pieces = ArtworkLayout::Pieces;

    /** The look and feel with its ring clock held still. */
    struct FrozenLookAndFeel : FlatLookAndFeel
    {
        // Settable, so a test can put the travelling highlight at any point of its cycle.
        double clockMs = 0.0;
        double getGlowClockMs() const override { return clockMs; }
    };

    // The background of every image here, 128 in each channel; the button checks measure dimmed
    // marks against this level.
    const juce::Colour grey { 0xff808080 };

    juce::Image blankImage (juce::Rectangle<int> bounds, juce::Colour fill = grey)
    {
        // Opaque RGB, so images compare by colour alone, with no alpha channel.
        juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
        image.clear (image.getBounds(), fill);
        return image;
    }

    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        // Equality is exact per pixel, and images of different sizes never match.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // Flips top to bottom, not left to right: row y moves to row height - 1 - y, so in a 10-row
    // image row 0 becomes row 9.
    juce::Image mirrored (const juce::Image& piece)
    {
        auto flipped = blankImage (piece.getBounds());
        for (int y = 0; y < piece.getHeight(); ++y)
            for (int x = 0; x < piece.getWidth(); ++x)
                flipped.setPixelAt (x, piece.getHeight() - 1 - y, piece.getPixelAt (x, y));
        return flipped;
    }

    // Draws the artwork region onto the same grey that a rendered control starts from, so the
    // piece and a render share one background.
    juce::Image pieceImage (juce::Rectangle<int> source)
    {
        auto copy = blankImage (source.withZeroOrigin());
        juce::Graphics g (copy);
        g.drawImageAt (getArtworkImage().getClippedImage (source), 0, 0);
        return copy;
    }

    struct SliderUnderTest
    {
        // The tests give each slider the name of the control whose drawing they check, and only
        // the control's size is kept, placed at the origin.
        SliderUnderTest (const juce::String& name, juce::Rectangle<int> bounds, double maximum = 1.0)
        {
            slider.setName (name);
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setRange (0.0, maximum);
            slider.setBounds (bounds.withZeroOrigin());
        }

        // Paints at value without notifying listeners. The position passed is the value's share of
        // the range, e.g. 50 on a 0 to 100 knob gives 0.5, and the start and end angles are passed
        // as zero.
        juce::Image render (FlatLookAndFeel& lookAndFeel, double value)
        {
            slider.setValue (value, juce::dontSendNotification);
            auto image = blankImage (slider.getLocalBounds());
            juce::Graphics g (image);
            const auto position = (float) slider.valueToProportionOfLength (value);
            lookAndFeel.drawRotarySlider (g, 0, 0, slider.getWidth(), slider.getHeight(), position, 0.0f, 0.0f, slider);
            return image;
        }

        juce::Slider slider;
    };

    juce::Image renderButtonBackground (FlatLookAndFeel& lookAndFeel, juce::Button& button, bool highlighted, bool down)
    {
        auto image = blankImage (button.getLocalBounds());
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, grey, highlighted, down);
        return image;
    }

    // Angle is in radians clockwise from straight up, since y grows downwards: angle 0 gives
    // (centre.x, centre.y - radius) and pi/2 gives (centre.x + radius, centre.y). Coordinates are
    // floored to the pixel holding the point.
    juce::Point<int> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return { (int) std::floor (centre.x + radius * std::sin (angle)), (int) std::floor (centre.y - radius * std::cos (angle)) };
    }

    // A strong red: lit ticks, pointers and marks must clear these bounds, while the grey
    // background (128, 128, 128) fails them.
    bool isRed (juce::Colour c)
    {
        return c.getRed() > 170 && c.getGreen() < 110 && c.getBlue() < 110;
    }
}

//==============================================================================
TEST (FlatLookAndFeel, EachLeverAtRestIsItsPieceOrThePieceMirrored)
{
    FlatLookAndFeel lookAndFeel;

    struct Case { const char* name; juce::Rectangle<int> piece; bool mirroredWhenOn; };
    // Formant and mode levers show their piece at 0 and the flipped piece at 1; the power lever is
    // the other way round, with its piece drawn at 1.
    for (const auto& c : { Case { "formantLever", Pieces::smallToggleLever, true },
                           Case { "modeLever", Pieces::modeSwitch, true },
                           Case { "powerLever", Pieces::compressorPowerSwitch, false } })
    {
        SliderUnderTest lever (c.name, c.piece);
        const auto piece = pieceImage (c.piece);
        EXPECT_TRUE (sameImages (lever.render (lookAndFeel, 0.0), c.mirroredWhenOn ? piece : mirrored (piece))) << c.name;
        EXPECT_TRUE (sameImages (lever.render (lookAndFeel, 1.0), c.mirroredWhenOn ? mirrored (piece) : piece)) << c.name;
    }

    // The piano toggle is a button, so it is drawn through drawToggleButton: off shows the piece,
    // on shows the flipped piece.
    juce::ToggleButton piano;
    piano.setName ("piano");
    piano.setBounds (Pieces::pianoRollToggle.withZeroOrigin());
    const auto piece = pieceImage (Pieces::pianoRollToggle);

    for (const auto on : { false, true })
    {
        piano.setToggleState (on, juce::dontSendNotification);
        auto image = blankImage (piano.getLocalBounds());
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, piano, false, false);
        EXPECT_TRUE (sameImages (image, on ? mirrored (piece) : piece)) << "piano " << on;
    }
}

TEST (FlatLookAndFeel, LedRingLightsTicksUpToTheValueWhileTheEffectIsEnabled)
{
    FrozenLookAndFeel lookAndFeel;
    SliderUnderTest knob ("retune", ArtworkLayout::Controls::speedKnob, 100.0);
    const auto centre = knob.slider.getLocalBounds().toFloat().getCentre();
    const auto radius = 0.47f * (float) knob.slider.getWidth() - 2.5f;

    // Ticks sit at 41 evenly spaced angles from -2.35 to 2.35 radians. At 50 of 100, ticks 0 to 20
    // are at or below the value, so 21 are lit; at 100 all 41 are lit.
    const auto litTicks = [&] (const juce::Image& image)
    {
        int lit = 0;
        for (int i = 0; i <= 40; ++i)
            lit += isRed (image.getPixelAt (onCircle (centre, radius, 4.7f * (float) i / 40.0f - 2.35f).x,
                                            onCircle (centre, radius, 4.7f * (float) i / 40.0f - 2.35f).y)) ? 1 : 0;
        return lit;
    };

    EXPECT_EQ (litTicks (knob.render (lookAndFeel, 0.0)), 0);
    EXPECT_EQ (litTicks (knob.render (lookAndFeel, 100.0)), 41);
    EXPECT_EQ (litTicks (knob.render (lookAndFeel, 50.0)), 21);

    // The metal cap is drawn whole over the lit ring, not at the opacity of the ring's glow.
    const auto capPixel = knob.render (lookAndFeel, 100.0).getPixelAt ((int) centre.x - 20, (int) centre.y);
    // Read at the same offset, 20 pixels left of centre, from the cap piece in the artwork.
    const auto piecePixel = getArtworkImage().getPixelAt (Pieces::metalKnobCap.getCentreX() - 20, Pieces::metalKnobCap.getCentreY());
    EXPECT_NEAR (capPixel.getBrightness(), piecePixel.getBrightness(), 0.1f);

    // With the effectEnabled property false the ring stays dark even at full value; setting it
    // back to true relights all 41 ticks.
    knob.slider.getProperties().set ("effectEnabled", false);
    EXPECT_EQ (litTicks (knob.render (lookAndFeel, 100.0)), 0);
    knob.slider.getProperties().set ("effectEnabled", true);
    EXPECT_EQ (litTicks (knob.render (lookAndFeel, 100.0)), 41);
}

TEST (FlatLookAndFeel, RingHighlightTravelsAlongTheLitArcWithTheClock)
{
    FrozenLookAndFeel lookAndFeel;
    SliderUnderTest knob ("mix", ArtworkLayout::Controls::mixKnob, 100.0);
    const auto centre = knob.slider.getLocalBounds().toFloat().getCentre();
    const auto radius = 0.47f * (float) knob.slider.getWidth() - 1.0f;

    // Every sampled point lies on the lit arc, so only the highlight tells points apart. Green
    // above 150 marks it, which the red ticks do not reach.
    const auto brightAtLevel = [&] (const juce::Image& image, float level)
    {
        const auto p = onCircle (centre, radius, 4.7f * level - 2.35f);
        return image.getPixelAt (p.x, p.y).getGreen() > 150;
    };

    // The clock is given as a share of an 1800 ms cycle: 450 ms puts the highlight a quarter of
    // the way along the full arc.
    lookAndFeel.clockMs = 0.25 * 1800.0;
    const auto quarter = knob.render (lookAndFeel, 100.0);
    EXPECT_TRUE (brightAtLevel (quarter, 0.25f));
    EXPECT_FALSE (brightAtLevel (quarter, 0.75f));

    // Ten whole cycles plus three quarters, 19350 ms, must land at three quarters, so the position
    // wraps every 1800 ms.
    lookAndFeel.clockMs = 10.0 * 1800.0 + 0.75 * 1800.0;
    const auto threeQuarters = knob.render (lookAndFeel, 100.0);
    EXPECT_FALSE (brightAtLevel (threeQuarters, 0.25f));
    EXPECT_TRUE (brightAtLevel (threeQuarters, 0.75f));
}

TEST (FlatLookAndFeel, RootKnobShowsOnePointerWhereverItStands)
{
    FlatLookAndFeel lookAndFeel;
    SliderUnderTest knob ("key", ArtworkLayout::Controls::rootKnob, 11.0);
    const auto centre = knob.slider.getLocalBounds().toFloat().getCentre();

    for (const auto value : { 0.0, 3.0, 5.5, 11.0 })
    {
        const auto image = knob.render (lookAndFeel, value);
        // The pointer spans the same 4.7 radians: value 0 gives -2.35, 5.5 gives 0 (straight up),
        // 11 gives 2.35 and 3 gives about -1.07.
        const auto pointer = ((float) value / 11.0f - 0.5f) * 4.7f;

        const auto tip = onCircle (centre, 25.0f, pointer);
        EXPECT_TRUE (isRed (image.getPixelAt (tip.x, tip.y))) << value;

        // Samples are taken at 72 points, one every 5 degrees, on the same circle. Any point more
        // than 0.3 radians from the pointer must not be red, which rules out a second pointer or a
        // lit ring.
        for (int step = 0; step < 72; ++step)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) step / 72.0f;
            const auto p = onCircle (centre, 25.0f, angle);

            // std::remainder folds the difference into -pi to pi. A sample near 3.93 radians is
            // therefore about 0 away from the pointer at -2.35, not 6.28.
            if (std::abs (std::remainder (angle - pointer, juce::MathConstants<float>::twoPi)) > 0.3f)
            {
                EXPECT_FALSE (isRed (image.getPixelAt (p.x, p.y))) << value << " at " << angle;
            }
        }
    }
}

TEST (FlatLookAndFeel, ScaleSelectorLightsTheRowOfTheScaleInDisplayOrder)
{
    FlatLookAndFeel lookAndFeel;
    SliderUnderTest lever ("scale", ArtworkLayout::Controls::scaleLever, 5.0);
    // Six rows spread evenly, with 8 pixels kept at top and bottom: row 0 is at y 8 and row 5 at
    // height - 8. Each row is sampled 4 pixels below its centre, at x 3.
    const auto rowCentre = [&] (int row) { return row * (lever.slider.getHeight() - 16) / 5 + 8; };

    struct Case { double value; int row; };
    // Rows list the scales as 3 2 0 1 4 5 from the top, so value 0 lights row 2 and 3 lights row
    // 0. A value of 2.5 lights row 1, the row of scale 2.
    for (const auto& c : { Case { 0.0, 2 }, Case { 3.0, 0 }, Case { 2.5, 1 }, Case { 5.0, 5 } })
    {
        const auto image = lever.render (lookAndFeel, c.value);
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ (isRed (image.getPixelAt (3, rowCentre (row) + 4)), row == c.row) << c.value << " row " << row;
    }
}

TEST (FlatLookAndFeel, ButtonMarksFollowEnabledToggledAndListeningStates)
{
    FlatLookAndFeel lookAndFeel;
    juce::TextButton send ("SEND TO WAVES");
    send.setBounds (ArtworkLayout::Controls::sendWavesButton.withZeroOrigin());
    // inside lies within the button's state mark and margin outside it.
    const juce::Point<int> inside { 38, 35 }, margin { 5, 5 };

    const auto plain = renderButtonBackground (lookAndFeel, send, false, false);
    EXPECT_EQ (plain.getPixelAt (inside.x, inside.y), grey);

    send.setEnabled (false);
    const auto disabled = renderButtonBackground (lookAndFeel, send, false, false);
    // Disabling dims the inside to about 60 % of the grey (green near 77) but leaves the margin at
    // plain grey.
    EXPECT_NEAR (disabled.getPixelAt (inside.x, inside.y).getGreen(), 128 * 0.6, 2);
    EXPECT_EQ (disabled.getPixelAt (margin.x, margin.y), grey);

    send.setToggleState (true, juce::dontSendNotification);
    // Toggled while disabled, the mark turns red-dominant and keeps green dark.
    const auto toggledAndDisabled = renderButtonBackground (lookAndFeel, send, false, false).getPixelAt (inside.x, inside.y);
    EXPECT_GT (toggledAndDisabled.getRed(), toggledAndDisabled.getGreen() + 20);
    EXPECT_LT (toggledAndDisabled.getGreen(), 80);

    juce::TextButton listen ("LISTEN");
    listen.setName ("listen");
    listen.setBounds (ArtworkLayout::Controls::listenButton.withZeroOrigin());
    // The listen button is dimmed to about 52 % (green near 67) while idle, and is left at plain
    // grey while its toggle state is on.
    const auto idle = renderButtonBackground (lookAndFeel, listen, false, false);
    EXPECT_NEAR (idle.getPixelAt (6, 36).getGreen(), 128 * 0.52, 2) << "unlit outside the marks' inset";
    listen.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (renderButtonBackground (lookAndFeel, listen, false, false).getPixelAt (6, 36), grey) << "lit while listening";
}

TEST (FlatLookAndFeel, IconButtonsShowNoStateMarksAndCaptionsAreNotDrawn)
{
    FlatLookAndFeel lookAndFeel;

    // Buttons with these names draw the same background whatever their toggle, enabled, highlight
    // or down state.
    for (const auto* name : { "linkDisplay", "spectrumDisplay" })
    {
        juce::TextButton icon;
        icon.setName (name);
        icon.setBounds (ArtworkLayout::Controls::linkButton.withZeroOrigin());
        const auto rest = renderButtonBackground (lookAndFeel, icon, false, false);

        icon.setToggleState (true, juce::dontSendNotification);
        icon.setEnabled (false);
        EXPECT_TRUE (sameImages (renderButtonBackground (lookAndFeel, icon, true, true), rest)) << name;
    }

    juce::TextButton manual ("MANUAL");
    manual.setBounds (ArtworkLayout::Controls::manualButton.withZeroOrigin());
    auto image = blankImage (manual.getLocalBounds());
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonText (g, manual, true, true);
    }
    EXPECT_TRUE (sameImages (image, blankImage (manual.getLocalBounds())));
}
