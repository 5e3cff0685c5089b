#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look and feel. Controls are drawn as pieces of the panel artwork with state marks on
    top; what is drawn is chosen by the component's name. Holds no state: everything shown follows
    from the component's name, value, enabled, toggle, focus and mouse state, its "effectEnabled"
    property and the clock.
*/
class FlatLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FlatLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;

protected:
    /** The clock that moves the LED rings' travelling highlight, in milliseconds. */
    virtual double getGlowClockMs() const;

private:
    void drawIconButton (juce::Graphics&, juce::Button&) const;
    void drawBoxedSwitch (juce::Graphics&, juce::ToggleButton&) const;
    void drawScaleSelector (juce::Graphics&, juce::Slider&) const;
    void drawLever (juce::Graphics&, float position, juce::Slider&) const;
    void drawKnob (juce::Graphics&, float position, juce::Slider&) const;
    void drawLedRing (juce::Graphics&, float position, juce::Slider&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatLookAndFeel)
};
