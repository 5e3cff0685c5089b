#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's background at the window's size: the artwork with the plain patches already
    stretched over the print that the editor replaces with painted text, and the painted faces and
    captions that never change. Made once per size, so that a paint copies it instead of drawing the
    whole artwork through a fractional transform and filling the large painted faces again, which
    costs several milliseconds in the software renderer at 24 repaints a second.

    It is made in the display's physical pixels, so that on a display of scale 2 the artwork and its
    captions are as sharp as the texts painted live beside them.

    Making it costs tens of milliseconds, too much for every step of a window edge dragged in a
    host. While the size or the display's scale keeps changing, the background made last is
    stretched to stand in, and the timer makes it again once they have been still for a moment.

    The editor calls draw() first in paint(), in window coordinates, before it adds the transform
    into artwork units; its paint then leaves out the artwork, the patches and the fixed faces, and
    paints only what changes on top.
*/
class ArtworkBackground : public juce::Timer
{
public:
    /** The background covers window, which it repaints when it has made a new one. */
    explicit ArtworkBackground (juce::Component& window);

    /** A window size and the display's physical pixels per logical pixel. */
    struct Fit
    {
        int width = 0, height = 0;
        float pixelScale = 1.0f;

        /** The physical pixels that the window covers. */
        juce::Rectangle<int> pixels() const;
        bool operator== (const Fit& other) const;
        bool operator!= (const Fit& other) const { return ! operator== (other); }
    };

    /** Copies the background over the window, at the physical pixel scale of g. The first draw makes
        it; after a change of the window's size or of the scale it draws the last one stretched and
        starts the timer.
    */
    void draw (juce::Graphics& g);

    /** Makes the background again at the window's size and the scale of the last draw, unless the one
        made last fits them, and repaints the window. Before the first draw it does nothing: only a
        draw knows the display's scale.
    */
    void settle();

    /** Settles: the timer runs out once the size and the scale have been still for a moment. */
    void timerCallback() override;

    /** The size and scale of the background made last at full quality. */
    Fit madeFor() const { return made; }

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
    static void render (juce::Graphics& g, float scaleX, float scaleY);
    void make (Fit fit);

    juce::Component& window;
    juce::Image image, standIn;
    Fit made, stretched;
    float lastPixelScale = 1.0f;
};
