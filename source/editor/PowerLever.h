#pragma once

#include "DragControl.h"

/** A two-position lever (value 0 or 1). A click toggles it; a vertical drag of more than
    3 pixels sets it, up for 1 and down for 0, and never leaves it between the two. */
class PowerLever : public DragControl
{
public:
    PowerLever() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The value at the last mouse-down; a click toggles against it. */
    double downValue = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerLever)
};
