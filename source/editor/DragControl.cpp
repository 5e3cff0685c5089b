#include "DragControl.h"

namespace
{
    /** +1 or -1 for the arrow keys the slider steps with, 0 for any other key. */
    int arrowStep (const juce::KeyPress& key)
    {
        if (key.getModifiers().isAnyModifierKeyDown())
            return 0;

        if (key == juce::KeyPress::upKey || key == juce::KeyPress::rightKey)
            return 1;

        if (key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey)
            return -1;

        return 0;
    }
}

void DragControl::notifyInteraction()
{
    if (onInteraction != nullptr)
        onInteraction();
}

void DragControl::mouseDown (const juce::MouseEvent& e)
{
    rightClickTaken = e.mods.isRightButtonDown() && onRightClick != nullptr;

    if (rightClickTaken)
    {
        onRightClick();
        return;
    }

    notifyInteraction();
    juce::Slider::mouseDown (e);
}

// The slider never saw the press that onRightClick took; its drag state is left over from the
// previous press and would move the value without a gesture.
void DragControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! rightClickTaken)
        juce::Slider::mouseDrag (e);
}

void DragControl::mouseUp (const juce::MouseEvent& e)
{
    if (! rightClickTaken)
        juce::Slider::mouseUp (e);

    rightClickTaken = false;
}

bool DragControl::keyPressed (const juce::KeyPress& key)
{
    notifyInteraction();

    const auto step = arrowStep (key);
    const auto moves = (step > 0 && getValue() < getMaximum()) || (step < 0 && getValue() > getMinimum());

    if (! moves)
        return juce::Slider::keyPressed (key);

    // JUCE steps the value outside any gesture; a host records an edit as one.
    const ScopedDragNotification gesture (*this);
    return juce::Slider::keyPressed (key);
}

void DragControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isEnabled() && isScrollWheelEnabled())
        notifyInteraction();

    juce::Slider::mouseWheelMove (e, wheel);
}
