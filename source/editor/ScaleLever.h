#pragma once

#include "DragControl.h"

#include <array>

/** The six-row scale selector. A vertical drag moves the selection by one row per 24 pixels and
    the up and down arrow keys by one row, in the order the scale list shows, not by scale index. */
class ScaleLever : public DragControl
{
public:
    ScaleLever() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The scale index shown in each row of the list, top to bottom. */
    static constexpr std::array<int, 6> scaleDisplayOrder { 3, 2, 0, 1, 4, 5 };

    /** The row in which each scale index is shown: the inverse of scaleDisplayOrder. */
    static constexpr std::array<int, 6> scaleDisplayRow { 2, 3, 1, 0, 4, 5 };

    /** The row of the selected scale at the last mouse-down. */
    int downRow = 0;

private:
    int currentRow() const;
    void selectRow (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleLever)
};
