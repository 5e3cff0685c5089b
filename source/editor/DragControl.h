#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A slider that tells its owner when the user starts to work it, and can hand a right click
    to its owner instead of treating it as a drag. The root knob is one; the levers build on it.

    Every way the user can move the value (mouse, arrow keys, wheel) calls onInteraction first,
    so the owner can prepare for a change, such as switching to manual mode, before it happens.
*/
class DragControl : public juce::Slider
{
public:
    DragControl() = default;

    /** Called on every mouse-down that onRightClick does not take, every key press and every
        wheel step, before the slider handles the event. */
    std::function<void()> onInteraction;

    /** When set, a right mouse-down calls this and nothing else. */
    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

protected:
    void notifyInteraction();

    /** True while the press under way was a right click that onRightClick took. */
    bool rightClickTaken = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragControl)
};
