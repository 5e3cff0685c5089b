#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing helpers shared by the editor's look and feel and its own painting. Message thread only. */

/** The panel artwork, decoded on the first call and kept until the process ends. Pieces are cut from
    it with getClippedImage, which shares its pixels.
*/
juce::Image getArtworkImage();

/** The editor's typeface, "Arial Narrow", at a height in artwork units and JUCE's style flags. */
juce::Font makeFont (float height, int styleFlags);

/** One line of plain text, left-aligned and vertically centred in the area. */
void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour);

/** The state marks of an artwork button inside its 9-unit inset: disabled darkening, the toggled tint,
    the hover and focus outline and the pressed shade.
*/
void drawButtonOverlay (juce::Graphics& g, juce::Component& button, bool highlighted, bool down, bool toggled);

/** Draws an artwork piece into the target turned by the angle (radians, clockwise on screen) about the
    target's centre, clipped to the circle inscribed in the target.
*/
void drawRotatedArtwork (juce::Graphics& g, juce::Rectangle<float> target, juce::Rectangle<int> source, float angle);

/** Draws the piano roll toggle piece into the target, upside down when flipped. */
void drawArtworkToggle (juce::Graphics& g, juce::Rectangle<float> target, bool flipped);

/** Draws an artwork piece stretched into the target, mirrored about the target's horizontal centre
    line when flipped. The levers and the piano roll toggle are drawn this way.
*/
void drawArtworkPiece (juce::Graphics& g, juce::Rectangle<float> target, juce::Rectangle<int> source, bool flipped);

/** The family that the editor's typeface resolves to on this machine: the metric-compatible
    "Liberation Sans Narrow" when it is installed, otherwise empty (makeFont then narrows the default
    sans-serif face).
*/
const juce::String& getNarrowTypefaceName();
