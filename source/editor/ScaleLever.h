#pragma once

#include "DragControl.h"

/** The six-row scale selector. A vertical drag moves the selection by one row per 24 pixels and
    the up and down arrow keys by one row, in the order the scale list shows (ScaleTable's display
    order), not by scale index. */
class ScaleLever : public DragControl
{
public:
    ScaleLever() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The row of the selected scale at the last mouse-down. */
    int downRow = 0;

private:
    int currentRow() const;
    void selectRow (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleLever)
};
