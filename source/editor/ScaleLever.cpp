/*
 * Moves the scale parameter through the rows of the scale list rather than through scale indices.
 * currentRow maps the parameter's value to its row, and selectRow maps a row back to a scale
 * value, both clamping to the list's ends.
 */
#include "ScaleLever.h"

#include "shared/Numbers.h"
#include "shared/ScaleTable.h"

namespace
{
    constexpr float pixelsPerRow = 24.0f;
    constexpr int lastRow = (int) ScaleTable::scaleDisplayOrder.size() - 1;
}

int ScaleLever::currentRow() const
{
    // The value is a scale index, so it is rounded and clamped first; a value between steps or
    // past the ends still lands on an entry.
    return ScaleTable::scaleDisplayRow[(size_t) juce::jlimit (0, lastRow, juce::roundToInt (getValue()))];
}

void ScaleLever::selectRow (int row)
{
    setValue (ScaleTable::scaleDisplayOrder[(size_t) juce::jlimit (0, lastRow, row)], juce::sendNotificationSync);
}

void ScaleLever::mouseDown (const juce::MouseEvent& e)
{
    downRow = currentRow();
    DragControl::mouseDown (e);
}

void ScaleLever::mouseDrag (const juce::MouseEvent& e)
{
    if (rightClickTaken)
        return;

    // Half a row rounds to even, so 12 pixels stay put and 36 move two rows.
    const auto rows = Numbers::roundHalfEven ((float) e.getDistanceFromDragStartY() / pixelsPerRow);
    // Rows count from the row at mouse-down, so a 30-pixel drag down gives 1.25, rounds to 1 and
    // selects the next row; dragging up gives negative rows.
    selectRow (downRow + rows);
}

bool ScaleLever::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto isStep = (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
                        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    if (! isStep)
        return DragControl::keyPressed (key);

    notifyInteraction();

    const auto before = getValue();
    const auto row = currentRow() + (key.getKeyCode() == juce::KeyPress::upKey ? -1 : 1);

    // At the first or last row the clamped step lands on the current scale, so no gesture is sent,
    // yet the key is still reported as handled.
    if (ScaleTable::scaleDisplayOrder[(size_t) juce::jlimit (0, lastRow, row)] != before)
    {
        const ScopedDragNotification gesture (*this);
        selectRow (row);
    }

    return true;
}
