/*
 * Turns mouse gestures into the lever's two values: a vertical drag past three pixels picks one by
 * direction, and a release within four pixels of the press toggles it.
 */
#include "PowerLever.h"

namespace
{
    constexpr int dragThreshold = 3;
    constexpr int clickDistance = 4;
}

void PowerLever::mouseDown (const juce::MouseEvent& e)
{
    downValue = getValue();
    DragControl::mouseDown (e);
}

void PowerLever::mouseDrag (const juce::MouseEvent& e)
{
    if (rightClickTaken)
        return;

    const auto dy = e.getDistanceFromDragStartY();

    if (std::abs (dy) > dragThreshold)
        setValue (dy < 0 ? 1.0 : 0.0, juce::sendNotificationSync);
}

void PowerLever::mouseUp (const juce::MouseEvent& e)
{
    // Under four pixels of travel the vertical movement is at most three pixels, so the drag rule
    // never acted and the click rule alone decides.
    if (! rightClickTaken && e.getDistanceFromDragStart() < clickDistance)
        setValue (downValue >= 0.5 ? 0.0 : 1.0, juce::sendNotificationSync);

    DragControl::mouseUp (e);
}
