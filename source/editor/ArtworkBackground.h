#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The artwork rescaled once to the editor's window size, so that painting the background is a plain
    copy. Drawing the whole artwork through a fractional transform costs several milliseconds in the
    software renderer, and the editor repaints 24 times a second.

    The editor calls resize() from resized() and draw() first thing in paint(), in window coordinates,
    before it adds the transform into artwork units.
*/
class ArtworkBackground
{
public:
    /** Rescales the artwork with high quality to width x height window pixels; pixelScale is the
        display's physical pixels per logical pixel. Does nothing when the size has not changed.
    */
    void resize (int width, int height, float pixelScale = 1.0f);

    /** Draws the rescaled artwork at the window's origin. Before the first resize() it falls back to
        drawing the artwork through a transform, which is correct but slow.
    */
    void draw (juce::Graphics& g, int width, int height) const;

private:
    juce::Image scaled;
    float scaledPixelScale = 1.0f;
};
