/*
 * Checks PianoView's key colouring two ways: keyColour is compared per pitch class against a table
 * of expected colours, and a painted image is sampled at fixed points in each octave. The table
 * rows set keyDefinite, displayRoot and displayScale on one shared view, one row after another.
 * The paint test renders a three-octave keyboard into a 278 by 47 image and compares pixels within
 * a small tolerance. It then counts dark pixels where key labels would fall.
 */
#include "editor/PianoView.h"

#include <gtest/gtest.h>

namespace
{
    // Unmarked white and black key colours; blackInScale is the scale colour darkened by 0.4, the
    // shade a black key takes when it is in the scale.
    const juce::Colour white { 0xffd7d9d1 }, black { 0xff161a1d };
    const auto root = PianoView::rootKeyColour;
    const auto inScale = PianoView::scaleKeyColour;
    const auto blackInScale = PianoView::scaleKeyColour.darker (0.4f);

    // One expectation row: whether the key is definite, the root as a pitch class with C as 0, the
    // scale index, and the twelve expected colours from C upward.
    struct Marking { bool definite; int root, scale; std::array<juce::Colour, 12> colours; };

    // The first row sets a root and scale but is not definite, so every key keeps its plain
    // colour. The third row, root 1 with scale 5, marks C#, D#, F, G, A and B: the black C# root
    // and D# take their own colours, while F# stays black.
    const Marking markings[]
    {
        // C       C#     D        D#            E        F        F#     G        G#     A        A#     B
        { false, 9, 1, { white, black, white, black,        white,   white,   black, white,   black, white,   black, white } },
        { true,  9, 1, { inScale, black, inScale, black,    inScale, inScale, black, inScale, black, root,    black, inScale } },
        { true,  1, 5, { white, root,  white, blackInScale, white,   inScale, black, inScale, black, inScale, black, inScale } },
        // A scale index outside the table reads as its nearest row: 9 is Whole Tone.
        { true,  0, 9, { root,  black, inScale, black,      inScale, white,   blackInScale, white, blackInScale, white, blackInScale, white } },
    };
}

TEST (PianoView, MarksTheRootAndTheScaleNotesOnlyWhenTheKeyIsDefinite)
{
    PianoView piano;

    // Every row writes all three fields, so nothing from the previous row carries into the next.
    for (const auto& m : markings)
    {
        piano.keyDefinite = m.definite;
        piano.displayRoot = m.root;
        piano.displayScale = m.scale;

        // The message names the row and pitch class, so a failure points at one key.
        for (int p = 0; p < 12; ++p)
            EXPECT_EQ (piano.keyColour (p), m.colours[(size_t) p]) << "root " << m.root << ", scale " << m.scale << ", pitch class " << p;
    }
}

TEST (PianoView, PaintsEachOctaveTheSameWithBlackKeysOverTheWhite)
{
    PianoView piano;
    piano.keyDefinite = true;
    piano.displayRoot = 1;      // C sharp whole tone: the root is a black key
    piano.displayScale = 5;
    // 278 pixels hold 21 white keys, three octaves of seven, so each white key is 278 / 21 ≈ 13.24
    // pixels wide.
    piano.setBounds (0, 0, 278, 47);

    juce::Image image (juce::Image::RGB, 278, 47, true);
    juce::Graphics g (image);
    piano.paint (g);

    const auto keyW = 278.0f / 21.0f;
    // Allows each RGB channel to differ by up to 3, so small rendering differences do not fail an
    // exact colour match.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
               && std::abs (a.getBlue() - b.getBlue()) <= 3;
    };

    // Octave n starts 7n white keys in, so octave 1 starts near 92.7 px and octave 2 near 185.3
    // px.
    for (int octave = 0; octave < 3; ++octave)
    {
        const auto left = (float) (7 * octave) * keyW;
        const auto probe = [&] (float x, float y) { return image.getPixelAt ((int) (left + x), (int) y); };

        // At y 10, each boundary between white keys (1, 2 and 4 key widths) lies under a black
        // key: C#, D# and F# in turn. The F and E probes sit at the middles of their white keys,
        // which no black key covers.
        EXPECT_TRUE (near (probe (1.0f * keyW, 10.0f), root)) << "C sharp, octave " << octave;
        EXPECT_TRUE (near (probe (2.0f * keyW, 10.0f), blackInScale)) << "D sharp, octave " << octave;
        EXPECT_TRUE (near (probe (4.0f * keyW, 10.0f), black)) << "F sharp, octave " << octave;
        EXPECT_TRUE (near (probe (3.5f * keyW, 3.0f), inScale)) << "F, octave " << octave;
        EXPECT_TRUE (near (probe (2.5f * keyW, 3.0f), white)) << "E, octave " << octave;
    }

    // Labels go on the white keys only: the C keys carry one, the black root none.
    const auto darkPixelsIn = [&] (juce::Rectangle<int> area)
    {
        // Counts pixels darker than brightness 0.4; only label text should be that dark on a key
        // face.
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                    ++count;
        return count;
    };

    // The box spans x 2 to 11 near the bottom, inside the first white key (0 to about 13.2 px),
    // which is C.
    EXPECT_GT (darkPixelsIn ({ 2, 36, 9, 9 }), 3) << "the first C's label";
    // The box spans x 16 to 23, inside D (about 13.2 to 26.5 px), which must stay free of dark
    // pixels.
    EXPECT_EQ (darkPixelsIn ({ 16, 36, 7, 9 }), 0) << "a label on D";
}
