#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's background at the window's size: the artwork with the plain patches already
    stretched over the print that the editor replaces with painted text, and the painted faces and
    captions that never change. Made once per size, so that a paint copies it instead of drawing the
    whole artwork through a fractional transform and filling the large painted faces again, which
    costs several milliseconds in the software renderer at 24 repaints a second.

    The editor calls resize() from resized() and draw() first in paint(), in window coordinates,
    before it adds the transform into artwork units; its paint then leaves out the artwork, the
    patches and the fixed faces, and paints only what changes on top.
*/
class ArtworkBackground
{
public:
    /** Renders the background with high quality at width x height window pixels; pixelScale is the
        display's physical pixels per logical pixel. Does nothing when the size has not changed.
    */
    void resize (int width, int height, float pixelScale = 1.0f);

    /** True when the background made last has the window's size, so that its copy covers the window. */
    bool covers (int width, int height) const;

    /** Copies the background to the window's origin. Before the first resize() it draws the artwork
        and the patches through a transform instead, which is correct but slow.
    */
    void draw (juce::Graphics& g, int width, int height) const;

    /** Stretches the six plain patches over their destinations; g is in artwork units. */
    static void drawPatches (juce::Graphics& g);

    /** Paints what the editor shows over the artwork that never changes: the display screen with its
        fixed captions, the captions beside the power switch and the pitch lever, the scale list's
        names, the preset and compare faces and the VU meter's face and scale. Nothing that the editor
        paints later lies beneath them. g is in artwork units.
    */
    static void drawFixedFaces (juce::Graphics& g);

private:
    static void drawVuFace (juce::Graphics& g);
    static void drawUncached (juce::Graphics& g, float scaleX, float scaleY);

    juce::Image scaled;
    float scaledPixelScale = 1.0f;
};
