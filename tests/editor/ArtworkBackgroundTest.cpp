#include "EditorFixture.h"
#include "EditorScenes.h"
#include "GoldenImage.h"
#include "editor/ArtworkBackground.h"
#include "editor/ArtworkLayout.h"

namespace
{
    namespace Painted = ArtworkLayout::Painted;

    /** The largest step between neighbouring pixels of a row inside an area in artwork units: a sharp
        text edge goes from ink to ground within one pixel, a magnified one takes two or more. */
    int steepestEdge (const juce::Image& window, juce::Rectangle<int> area)
    {
        const auto pixels = area.toFloat().transformedBy (juce::AffineTransform::scale (
            (float) window.getWidth() / (float) ArtworkLayout::width, (float) window.getHeight() / (float) ArtworkLayout::height));
        const auto inside = pixels.getSmallestIntegerContainer().getIntersection (window.getBounds());

        int steepest = 0;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x + 1 < inside.getRight(); ++x)
                steepest = juce::jmax (steepest, GoldenImage::channelDistance (window.getPixelAt (x, y), window.getPixelAt (x + 1, y)));

        return steepest;
    }

    /** "BPM:" comes with the background, "KEY:" is painted live beside it in nearly the same font:
        the cached caption must be as sharp as the live one, whatever the display's scale. */
    void expectCachedCaptionsAsSharpAsLiveTexts (const juce::Image& window)
    {
        const auto cached = steepestEdge (window, Painted::tempoCaption);
        const auto live = steepestEdge (window, Painted::keyCaption);

        EXPECT_GT (live, 150);
        EXPECT_GT (cached, live * 4 / 5) << "cached " << cached << ", live " << live;
    }

    /** How many pixels of two images of the same size differ by more than tolerance in a channel. */
    int pixelsApart (const juce::Image& a, const juce::Image& b, int tolerance = 0)
    {
        EXPECT_EQ (a.getBounds(), b.getBounds());
        const auto common = a.getBounds().getIntersection (b.getBounds());

        int count = 0;
        for (int y = 0; y < common.getHeight(); ++y)
            for (int x = 0; x < common.getWidth(); ++x)
                count += GoldenImage::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance ? 1 : 0;

        return count;
    }

    class ArtworkBackgroundInEditor : public EditorFixture
    {
    protected:
        void SetUp() override { open(); }
        void TearDown() override { editor.reset(); }

        void open()
        {
            openEditor();
            EditorScenes::freezeClocks (*editor, lookAndFeel);
        }

        juce::Image paint (float pixelScale = 1.0f) const
        {
            return editor->createComponentSnapshot (editor->getLocalBounds(), true, pixelScale).convertedToFormat (juce::Image::RGB);
        }

        ArtworkBackground::Fit madeFor() const { return ui (*editor).background.madeFor(); }
        bool settling() const { return ui (*editor).background.isTimerRunning(); }

        /** The settle step, as the timer takes it once the size has been still. */
        void settle() { ui (*editor).background.timerCallback(); }

        EditorScenes::FrozenLookAndFeel lookAndFeel;
    };
}

TEST (ArtworkBackground, MadeAgainAtAnotherSizeItEqualsOneMadeThere)
{
    const auto paint = [] (ArtworkBackground& background, juce::Component& window)
    {
        juce::Image image (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
        juce::Graphics g (image);
        background.draw (g);
        return image;
    };

    juce::Component resizedWindow;
    ArtworkBackground resizedAgain (resizedWindow);
    resizedWindow.setSize (1651, 922);
    paint (resizedAgain, resizedWindow);

    for (const auto& [width, height] : { std::pair { 1032, 576 }, std::pair { 1376, 768 } })
    {
        juce::Component window;
        ArtworkBackground background (window);
        window.setSize (width, height);
        resizedWindow.setSize (width, height);
        resizedAgain.settle();

        const auto made = paint (background, window);
        EXPECT_EQ (pixelsApart (paint (resizedAgain, resizedWindow), made), 0) << width << " x " << height;

        // The root knob's cap lies under the note-ring patch: the background shows plain panel there.
        const auto root = ArtworkLayout::Controls::rootKnob.toFloat().getCentre();
        EXPECT_EQ (made.getPixelAt ((int) (root.x * (float) width / ArtworkLayout::width),
                                    (int) (root.y * (float) height / ArtworkLayout::height)),
                   juce::Colour (ArtworkLayout::panelColour));
    }
}

TEST_F (ArtworkBackgroundInEditor, CachedCaptionsAreAsSharpAsTheLiveTextsAtEveryScale)
{
    for (const auto pixelScale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (pixelScale);
        editor.reset();
        open();
        expectCachedCaptionsAsSharpAsLiveTexts (paint (pixelScale));
        EXPECT_FLOAT_EQ (madeFor().pixelScale, pixelScale);
    }
}

TEST_F (ArtworkBackgroundInEditor, AChangedDisplayScaleIsMadeAgainOnceItSettles)
{
    const auto atScaleOne = paint();

    for (const auto pixelScale : { 2.0f, 1.0f })
    {
        SCOPED_TRACE (pixelScale);
        const auto before = madeFor().pixelScale;
        paint (pixelScale);
        EXPECT_EQ (madeFor().pixelScale, before) << "made again within the paint";
        EXPECT_TRUE (settling());

        settle();
        EXPECT_EQ (madeFor().pixelScale, pixelScale);
        EXPECT_FALSE (settling());
        expectCachedCaptionsAsSharpAsLiveTexts (paint (pixelScale));
    }

    EXPECT_EQ (pixelsApart (paint(), atScaleOne), 0) << "scale 1 again";
}

TEST_F (ArtworkBackgroundInEditor, ADraggedEdgeIsMadeOnceTheSizeSettlesAndThenPaintsAsAFreshEditor)
{
    paint();
    EXPECT_EQ (madeFor().width, 1376);

    for (const auto& [width, height] : { std::pair { 1400, 782 }, std::pair { 1450, 810 }, std::pair { 1500, 838 } })
    {
        editor->setSize (width, height);
        const auto window = paint();
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (width, height));
        EXPECT_EQ (madeFor().width, 1376) << "made again at " << width << " x " << height;
        EXPECT_TRUE (settling());
        EXPECT_EQ (ui (*editor).background.getTimerInterval(), 200);
    }

    const auto standIn = paint();
    settle();
    EXPECT_EQ (madeFor().width, 1500);
    EXPECT_EQ (madeFor().height, 838);
    const auto settled = paint();
    EXPECT_LT (pixelsApart (standIn, settled, 40), 1500 * 838 / 100) << "the stand-in is the old background stretched";

    editor.reset();
    open();
    editor->setSize (1500, 838);
    EXPECT_EQ (pixelsApart (settled, paint()), 0);
    EXPECT_FALSE (settling()) << "an editor's first paint makes its background at once";

    // A size chosen from the menu is one step, not a drag: sharp at once.
    ui (*editor).setSizeMode (2);
    EXPECT_EQ (madeFor().width, 1651);
    EXPECT_FALSE (settling());
}
