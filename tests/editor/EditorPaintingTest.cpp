/*
 * Checks how the editor paints live values: first the PaintedValues functions that turn meter
 * readings, scale values and texts into LED counts, needle angles, highlighted rows, captions and
 * text sizes, then the painted window itself. Pixels are sampled at artwork coordinates scaled to
 * the editor's current size. Each fixture test opens the editor with frozen clocks and a frozen
 * look and feel, so the pixels depend only on the processor state the test sets. NaN and both
 * infinities are fed throughout, each with a fixed expected result.
 */
#include "EditorFixture.h"
#include "EditorScenes.h"
#include "editor/ArtworkLayout.h"
#include "editor/PaintedValues.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    class EditorPainting : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            openEditor();
            EditorScenes::freezeClocks (*editor, lookAndFeel);
        }

        void TearDown() override { editor.reset(); }

        juce::Image paintWindow() const
        {
            return editor->createComponentSnapshot (editor->getLocalBounds()).convertedToFormat (juce::Image::RGB);
        }

        /** The window pixel at the centre of an input LED, row by row from the top left. */
        juce::Colour inputLed (const juce::Image& window, int index) const
        {
            namespace Painted = ArtworkLayout::Painted;
            // LEDs sit in rows of four: index 6 is column 2 of row 1, so its centre is the origin
            // plus two column steps, one row step and half an LED. The artwork coordinates are
            // then scaled to the editor's size, which setSizeMode changes.
            const auto x = Painted::inputLedX + Painted::inputLedColumnStep * (float) (index % 4) + Painted::inputLedSize * 0.5f;
            const auto y = Painted::inputLedY + Painted::inputLedRowStep * (float) (index / 4) + Painted::inputLedSize * 0.5f;
            const auto scaleX = (float) editor->getWidth() / (float) ArtworkLayout::width;
            const auto scaleY = (float) editor->getHeight() / (float) ArtworkLayout::height;
            return window.getPixelAt ((int) (x * scaleX), (int) (y * scaleY));
        }

        // Brightness above 0.6 counts as lit, rather than an exact colour.
        static bool isLit (juce::Colour led) { return led.getBrightness() > 0.6f; }

        /** The window's pixels over the note names around the root knob. */
        juce::Image paintRootRing() const
        {
            const auto scale = juce::AffineTransform::scale ((float) editor->getWidth() / (float) ArtworkLayout::width,
                                                             (float) editor->getHeight() / (float) ArtworkLayout::height);
            // The ring patch is given in artwork coordinates; after scaling, the smallest integer
            // container keeps every partly covered pixel inside the snapshot.
            const auto ring = ArtworkLayout::Patches::rootNoteRing.toFloat().transformedBy (scale).getSmallestIntegerContainer();
            return editor->createComponentSnapshot (ring).convertedToFormat (juce::Image::RGB);
        }

        static bool samePixels (const juce::Image& a, const juce::Image& b)
        {
            // Compares within a's size pixel by pixel; the bounds check afterwards catches images
            // of different sizes.
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return false;

            return a.getBounds() == b.getBounds();
        }

        EditorScenes::FrozenLookAndFeel lookAndFeel;
    };
}

// Each LED below the top stands for a 4.5 dB step down from full scale. At 0.25 (about -12 dB) two
// whole steps fall short, leaving 14 lit; at -60 dB thirteen steps leave 3; at -80 dB none remain.
// A heartbeat 599 ms old still counts as running, while 600 ms, or a heartbeat of 0, lights
// nothing.
TEST (PaintedValues, InputLedsCountFourAndAHalfDecibelStepsWhileAudioRuns)
{
    constexpr juce::uint32 now = 100000;
    TovarinAudioProcessor processor;

    struct Case { float peak; juce::uint32 heartbeat; int lit; };
    for (const auto& c : { Case { 1.0f, now - 10, 16 },  Case { 2.0f, now - 10, 16 },
                           Case { 0.0001f, now - 10, 0 }, Case { 0.001f, now - 10, 3 },   // -80 dB, -60 dB
                           Case { 0.25f, now - 10, 14 },  Case { 0.0f, now - 10, 0 },  Case { -0.5f, now - 10, 0 },
                           Case { 1.0f, 0, 0 },           Case { 1.0f, now - 600, 0 },  Case { 1.0f, now - 599, 16 },
                           Case { notANumber, now - 10, 0 }, Case { infinity, now - 10, 16 }, Case { -infinity, now - 10, 0 } })
    {
        // The heartbeat time alone decides whether audioRanRecently (now) is true for each case.
        processor.processHeartbeatMs.exchange (c.heartbeat);
        EXPECT_EQ (PaintedValues::litInputLeds (c.peak, processor.audioRanRecently (now)), c.lit) << c.peak << ", " << now - c.heartbeat << " ms";
    }
}

// The angle falls linearly from 0.625 at no reduction to -0.95 at 30 dB, so 15 dB lands halfway at
// -0.1625. Readings above 30 stay at -0.95, while negative, NaN and even infinite readings rest at
// 0.625.
TEST (PaintedValues, NeedleRestsOnTheThreeTickAndReachesThirtyAtFullReduction)
{
    struct Case { float gainReduction, angle; };
    for (const auto& c : { Case { 0.0f, 0.625f }, Case { 15.0f, -0.1625f }, Case { 30.0f, -0.95f }, Case { 40.0f, -0.95f },
                           Case { -5.0f, 0.625f }, Case { notANumber, 0.625f }, Case { infinity, 0.625f }, Case { -infinity, 0.625f } })
        EXPECT_NEAR (PaintedValues::vuNeedleAngle (c.gainReduction), c.angle, 1.0e-6f) << c.gainReduction;
}

TEST (PaintedValues, ScaleListHighlightsTheRowOfTheRoundedScale)
{
    // Rows from the top: Harmonic Major, Harmonic Minor, Major, Minor, Melodic Minor, Whole Tone.
    struct Case { double value; int row; };
    // Halves go to the even value: 2.5 picks the row of 2 (Harmonic Minor) and 3.5 the row of 4
    // (Melodic Minor). Values outside 0 to 5, and NaN, highlight no row (-1).
    for (const auto& c : { Case { 0.0, 2 }, Case { 1.0, 3 }, Case { 2.0, 1 }, Case { 3.0, 0 }, Case { 4.0, 4 },
                           Case { 5.0, 5 }, Case { 2.5, 1 }, Case { 3.5, 4 }, Case { 0.4, 2 },
                           Case { -1.0, -1 }, Case { 6.0, -1 }, Case { 1.0e12, -1 }, Case { (double) notANumber, -1 } })
        EXPECT_EQ (PaintedValues::highlightedScaleRow (c.value), c.row) << c.value;
}

TEST (PaintedValues, CaptionsAndTextSizesFollowTheTexts)
{
    EXPECT_EQ (PaintedValues::keyCaptionFor ("UNRESOLVED"), "NOTE:");
    EXPECT_EQ (PaintedValues::keyCaptionFor ("--"), "KEY:");
    EXPECT_EQ (PaintedValues::keyCaptionFor ("MINOR"), "KEY:");

    struct Case { const char* scale; float height; };
    for (const auto& c : { Case { "HARMONIC MINOR", 15.0f }, Case { "MELODIC MINOR ?", 15.0f },
                           Case { "WHOLE TONE ?", 21.0f }, Case { "MINOR", 21.0f }, Case { "", 21.0f } })
        EXPECT_EQ (PaintedValues::scaleValueHeight (c.scale), c.height) << c.scale;

    struct Amount { double amount; const char* text; };
    for (const auto& a : { Amount { 0.0, "0 %" }, Amount { 12.5, "12.5 %" }, Amount { 100.0, "100 %" },
                           Amount { (double) 33.3f, "33.3 %" }, Amount { 100.0 / 3.0, "33.3333 %" } })
        EXPECT_EQ (PaintedValues::harmonyAmountText (a.amount), a.text) << a.amount;
}

TEST_F (EditorPainting, InputLedsLightRowByRowFromTheTopLeft)
{
    // Audio ran 100 ms before the frozen clock's time, so the LEDs follow the peak.
    processor.processHeartbeatMs.exchange (EditorScenes::nowMs - 100);

    struct Case { float peak; int lit; };
    for (const auto& c : { Case { 0.001f, 3 }, Case { 0.25f, 14 }, Case { infinity, 16 }, Case { notANumber, 0 } })
    {
        processor.inputPeakLevel.exchange (c.peak);
        const auto window = paintWindow();

        // Exactly the first c.lit LEDs, in row order from the top left, are lit and every later
        // one is dark.
        for (int led = 0; led < 16; ++led)
            EXPECT_EQ (isLit (inputLed (window, led)), led < c.lit) << "peak " << c.peak << ", LED " << led;
    }

    // The same peak with audio stopped 600 ms ago.
    processor.processHeartbeatMs.exchange (EditorScenes::nowMs - 600);
    // 600 ms counts as stopped, as in the PaintedValues case above, so even the first LED stays
    // dark.
    EXPECT_FALSE (isLit (inputLed (paintWindow(), 0)));
}

TEST_F (EditorPainting, NonFiniteMeterReadingsPaintAtEverySize)
{
    // The busy scene gives the meters something to draw before the readings are swapped for
    // non-finite ones.
    EditorScenes::showBusy (processor, *editor);

    for (const auto reading : { notANumber, infinity, -infinity })
    {
        processor.inputPeakLevel.exchange (reading);
        ui (*editor).smoothedGainReduction = reading;

        for (int mode = 0; mode < 3; ++mode)
        {
            // Each of the three size modes rescales the artwork, and inputLed follows the new
            // size; only +infinity may light the last LED.
            ui (*editor).setSizeMode (mode);
            const auto window = paintWindow();
            EXPECT_EQ (isLit (inputLed (window, 15)), reading == infinity) << reading << " at size " << mode;
        }
    }
}

// The ring names C#, D#, F#, G# and A# as Db, Eb, Gb, Ab and Bb once flat names are chosen, like the
// display's texts, and goes back to sharp names with them.
TEST_F (EditorPainting, TheRootRingSpellsItsNamesAsChosen)
{
    setRaw (ParameterIDs::flatNotes, 0.0f);
    // The ring with sharp names is the reference for both comparisons below.
    const auto sharp = paintRootRing();

    setRaw (ParameterIDs::flatNotes, 1.0f);
    // Confirms that the editor has picked up flat names before the ring is compared.
    ASSERT_EQ (ui (*editor).getNoteName (1), "Db");
    EXPECT_FALSE (samePixels (paintRootRing(), sharp)) << "the ring still shows sharp names";

    setRaw (ParameterIDs::flatNotes, 0.0f);
    // Switching back must restore exactly the sharp pixels, not merely some change.
    EXPECT_TRUE (samePixels (paintRootRing(), sharp));
}
