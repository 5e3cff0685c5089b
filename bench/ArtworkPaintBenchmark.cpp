// CPU milliseconds per paint of the artwork editor's drawing at the three window sizes: the background
// and every control drawn by the look and feel from artwork pieces, with the plain patches that the
// editor stretches over the artwork. The editor repaints 24 times a second; the goal is under 2 ms
// at the large size. For comparison, the same paint drawing the whole artwork through the window's
// scale transform instead of copying the background made at the window's size.

#include "editor/ArtworkBackground.h"
#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkLayout.h"
#include "editor/FlatLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace
{
namespace Layout = ArtworkLayout;

class PanelUnderTest : public juce::Component
{
public:
    PanelUnderTest (bool useBackgroundCopy, bool withControls) : cached (useBackgroundCopy)
    {
        setLookAndFeel (&lookAndFeel);
        setOpaque (true);
        addChildComponent (content);
        content.setVisible (withControls);
        using namespace Layout::Controls;

        addButton<juce::TextButton> ("listen", listenButton, true);
        addButton<juce::TextButton> ("IMPORT AUDIO", importButton);
        addButton<juce::TextButton> ("MANUAL", manualButton);
        addButton<juce::TextButton> ("SEND TO WAVES", sendWavesButton);
        addButton<juce::TextButton> ("SEND TO ANTARES", sendAntaresButton);
        addButton<juce::TextButton> ("linkDisplay", linkButton);
        addButton<juce::TextButton> ("spectrumDisplay", spectrumButton);
        addButton<juce::ToggleButton> ("power", powerToggle, true);
        addButton<juce::ToggleButton> ("BYPASS", bypassToggle);
        addButton<juce::ToggleButton> ("voiceType", voiceTypeToggle);
        addButton<juce::ToggleButton> ("scaleLock", lockToggle);
        addButton<juce::ToggleButton> ("piano", pianoRollToggle, true);
        addButton<juce::TextButton> ("A", compareAButton);
        addButton<juce::TextButton> ("B", compareBButton);
        addButton<juce::TextButton> ("PRESET: DEFAULT", presetButton);

        addSlider ("retune", speedKnob, 0.6);
        addSlider ("humanize", humanizeKnob, 0.3);
        addSlider ("mix", mixKnob, 1.0);
        addSlider ("peak", peakKnob, 0.4);
        addSlider ("gain", gainKnob, 0.5);
        addSlider ("input", inputTrimKnob, 0.5);
        addSlider ("output", outputTrimKnob, 0.5);
        addSlider ("key", rootKnob, 0.3);
        addSlider ("scale", scaleLever, 0.0);
        addSlider ("formantLever", formantLever, 1.0);
        addSlider ("harmonyAmount", harmonyKnob, 0.5);
        addSlider ("modeLever", modeLever, 0.0);
        addSlider ("pitchLever", pitchLever, 1.0);
        addSlider ("powerLever", powerLever, 1.0);
    }

    ~PanelUnderTest() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        if (cached)
            background.resize (getWidth(), getHeight());

        content.setTransform ({});
        content.setBounds (0, 0, Layout::width, Layout::height);
        content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) Layout::width,
                                                            (float) getHeight() / (float) Layout::height));
    }

    void paint (juce::Graphics& g) override
    {
        if (cached)
        {
            background.draw (g, getWidth(), getHeight());
            return;
        }

        // What a paint costs without the copy: the artwork and the patches through the window's transform.
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) Layout::width,
                                                      (float) getHeight() / (float) Layout::height));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageAt (getArtworkImage(), 0, 0);
        ArtworkBackground::drawPatches (g);
    }

private:
    template <typename ButtonType>
    void addButton (const juce::String& name, juce::Rectangle<int> bounds, bool on = false)
    {
        auto button = std::make_unique<ButtonType>();
        button->setName (name);
        button->setButtonText (name);
        button->setToggleState (on, juce::dontSendNotification);
        button->setBounds (bounds);
        content.addAndMakeVisible (*button);
        controls.push_back (std::move (button));
    }

    void addSlider (const juce::String& name, juce::Rectangle<int> bounds, double value)
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider->setName (name);
        slider->setRange (0.0, 1.0);
        slider->setValue (value, juce::dontSendNotification);
        slider->setBounds (bounds);
        content.addAndMakeVisible (*slider);
        controls.push_back (std::move (slider));
    }

    const bool cached;
    FlatLookAndFeel lookAndFeel;
    ArtworkBackground background;
    juce::Component content;
    std::vector<std::unique_ptr<juce::Component>> controls;
};

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec * 1.0e-6;
}

double millisecondsPerPaint (PanelUnderTest& panel, int width, int height)
{
    juce::Image window (juce::Image::RGB, width, height, true);
    const auto paintOnce = [&]
    {
        juce::Graphics g (window);
        panel.paintEntireComponent (g, true);
    };

    for (int i = 0; i < 10; ++i)
        paintOnce();

    // The paint's own CPU time, best of several rounds: the machine is shared, and waiting for a
    // core is not the paint's cost.
    constexpr int rounds = 7, paintsPerRound = 40;
    auto best = std::numeric_limits<double>::max();
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = threadCpuMilliseconds();
        for (int i = 0; i < paintsPerRound; ++i)
            paintOnce();
        best = juce::jmin (best, (threadCpuMilliseconds() - start) / paintsPerRound);
    }
    return best;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    getArtworkImage();

    std::printf ("%-20s %14s %18s %21s %14s\n", "window", "ms per paint", "ms of background", "ms without the copy",
                 "ms to resize");

    struct Size { const char* name; int width, height; };
    for (const auto& size : { Size { "small 1032 x 576", 1032, 576 }, Size { "medium 1376 x 768", 1376, 768 },
                              Size { "large 1651 x 922", 1651, 922 } })
    {
        PanelUnderTest cachedPanel (true, true), backgroundOnly (true, false), directPanel (false, true);

        const auto resizeStart = threadCpuMilliseconds();
        cachedPanel.setSize (size.width, size.height);
        const auto resizeMs = threadCpuMilliseconds() - resizeStart;
        directPanel.setSize (size.width, size.height);
        backgroundOnly.setSize (size.width, size.height);

        std::printf ("%-20s %14.3f %18.3f %21.3f %14.1f\n", size.name,
                     millisecondsPerPaint (cachedPanel, size.width, size.height),
                     millisecondsPerPaint (backgroundOnly, size.width, size.height),
                     millisecondsPerPaint (directPanel, size.width, size.height), resizeMs);
    }

    return 0;
}
