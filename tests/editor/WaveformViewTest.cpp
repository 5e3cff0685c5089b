/*
 * Tests WaveformView against a real TovarinAudioProcessor. Each test writes into the processor's
 * atomic display rings, heartbeat, sample rate and preview flag, then calls update with a fixed
 * clock. It then checks the smoothed waveform, the spectrum bars or a painted image. The fixture
 * stamps a heartbeat 10 ms before that clock, so audio counts as running unless a test moves the
 * clock or the heartbeat. The static binForBar and autoGain, and the processor's audioRanRecently,
 * are checked on their own.
 */
#include "editor/WaveformView.h"
#include "processor/TovarinAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The exact clock does not matter; 500000 leaves room to subtract ages and heartbeats without
    // the unsigned value wrapping.
    constexpr juce::uint32 nowMs = 500000;
    constexpr int ringSize = DisplayRings::waveformSize;
    constexpr int spectrumSize = DisplayRings::spectrumSize;

    class WaveformViewTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Ten milliseconds old at nowMs is inside the 600 ms window, so by default the bars
            // rise rather than decay.
            processor.processHeartbeatMs.exchange (nowMs - 10);
        }

        /** A sine at the centre of a transform bin, so that it falls on that bin alone. */
        void fillSpectrumWithBinTone (double bin, float amplitude)
        {
            // The phase runs through exactly `bin` cycles over the buffer. For example, bin 835
            // gives 835 cycles across spectrumSize samples.
            for (int i = 0; i < spectrumSize; ++i)
                processor.spectrumBuffer[(size_t) i].store (
                    amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / spectrumSize));
        }

        juce::Image paintView()
        {
            // The view is sized to the image so its painting covers it all. The cleared image
            // keeps unpainted pixels black, below countBrightPixels' threshold.
            view.setBounds (0, 0, 387, 182);
            juce::Image image (juce::Image::RGB, 387, 182, true);
            juce::Graphics g (image);
            view.paint (g);
            return image;
        }

        int highestBar() const
        {
            const auto& bars = view.spectrumBars;
            // max_element returns the first of equal maxima, so a tie reports the lowest bar.
            return (int) std::distance (bars.begin(), std::max_element (bars.begin(), bars.end()));
        }

        TovarinAudioProcessor processor;
        WaveformView view { processor };
        juce::uint32 clockMs = nowMs;
    };

    double barFrequency (int bar)
    {
        // Bars are spaced logarithmically from 30 Hz at bar 0 to 30 × 600 = 18000 Hz at bar 127.
        // Bar 70 gives about 1019 Hz.
        return 30.0 * std::pow (600.0, bar / 127.0);
    }

    int countBrightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        // Only red is tested: a pixel counts as bright above 60 of 255, which leaves out the faint
        // grid the silence test keeps below 30.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getRed() > 60)
                    ++count;
        return count;
    }
}

//==============================================================================
TEST_F (WaveformViewTest, WaveformSmoothsMagnitudesOldestFirstAndAPreviewInStoredOrder)
{
    // Distinct values with alternating signs: the view shows magnitudes.
    for (int i = 0; i < ringSize; ++i)
        processor.waveform[(size_t) i].exchange ((i % 2 == 0 ? 1.0f : -1.0f) * (float) (i + 1) / ringSize);

    struct Case { bool preview; juce::uint32 writeCount; juce::uint32 oldest; };
    // The first case is a ring not yet full, whose oldest value is at the write count. The second
    // has gone round three times plus 7, so its oldest is at 7. The preview case is expected to
    // read from index 0 whatever the count.
    for (const auto& c : { Case { false, 200, 200 }, Case { false, 256 * 3 + 7, 7 }, Case { true, 200, 0 } })
    {
        processor.filePreview.exchange (c.preview);
        processor.waveformWriteCount.exchange (c.writeCount);
        // magnitude(i) is the value the view should show at i: the ring read from its oldest entry
        // onward, wrapping at ringSize.
        const auto magnitude = [&] (int i) { return std::abs (processor.waveform[((juce::uint32) i + c.oldest) % ringSize].load()); };

        // Zeroing first makes a single update land exactly at 35 % of each target.
        view.displayWave.fill (0.0f);
        view.update (clockMs);
        for (int i = 0; i < ringSize; ++i)
            ASSERT_FLOAT_EQ (view.displayWave[(size_t) i], 0.35f * magnitude (i)) << "preview " << c.preview << ", value " << i;

        // Each tick closes 35 % of the remaining distance.
        view.update (clockMs);
        // Second tick from 0.35: 0.35 + 0.65 × 0.35 = 0.5775 of the target.
        EXPECT_FLOAT_EQ (view.displayWave[10], (0.35f + 0.65f * 0.35f) * magnitude (10));

        // A new view starts from the ring itself.
        const WaveformView reopened (processor);
        EXPECT_FLOAT_EQ (reopened.displayWave[0], magnitude (0));
        EXPECT_FLOAT_EQ (reopened.displayWave[255], magnitude (255));
    }
}

TEST (WaveformViewBars, ReadTheBinOfTheirFrequency)
{
    struct Case { int bar; double sampleRate; int bin; };
    // Expected bins scale with 1/sampleRate: 768 × 48000 / 44100 ≈ 835.9, which is expected as
    // 835, so bins are cut down rather than rounded. The last bin stays 1023 even where the
    // quotient would exceed any int, and bin 1 is the least even at a gigahertz rate.
    for (const auto& c : { Case { 0, 48000.0, 1 },      // 1.28
                           Case { 127, 48000.0, 768 },
                           Case { 0, 44100.0, 1 },      // 1.39
                           Case { 127, 44100.0, 835 },
                           Case { 70, 44100.0, 47 },    // 1015 Hz
                           Case { 127, 22050.0, 1023 },   // beyond half the rate: the last bin
                           Case { 127, 1.0e-9, 1023 },  // far beyond any int before the limit
                           Case { 0, 1.0e9, 1 } })
        EXPECT_EQ (WaveformView::binForBar (c.bar, c.sampleRate), c.bin) << c.bar << " at " << c.sampleRate;
}

TEST_F (WaveformViewTest, ARateOfZeroOrLessMapsBarsAsAt44100)
{
    // Bin 835 is bar 127's at 44100 Hz, so the reference has its highest bar at the top. At 48000
    // Hz the same tone lands on other bars, which lets the comparison tell rates apart.
    fillSpectrumWithBinTone (835.0, 0.5f);

    const auto barsAt = [&] (double rate)
    {
        processor.currentSampleRate.store (rate);
        view.spectrumBars.fill (0.0f);
        view.update (clockMs);
        return view.spectrumBars;
    };

    const auto reference = barsAt (44100.0);
    EXPECT_EQ (highestBar(), 127);
    EXPECT_NE (barsAt (48000.0), reference);

    // Zero, a negative rate and NaN must each give exactly the 44100 Hz bars.
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (barsAt (rate), reference) << rate;
}

TEST_F (WaveformViewTest, BarsRiseFastFallSlowlyAndFallWhenTheAudioStops)
{
    // 0 dBFS at the bar's bin fills the bar: the rises and falls are exact fractions of 1.
    fillSpectrumWithBinTone (WaveformView::binForBar (90, 44100.0), 0.9f);

    struct Step { juce::uint32 heartbeatAgeMs; float bar; };
    // While running, a bar moves 70 % of the gap to 1: 0.7, then 0.7 + 0.7 × 0.3 = 0.91. Once the
    // heartbeat is 600 ms old, it decays by 20 % a tick: 0.91 × 0.8 = 0.728, then 0.728 × 0.8 =
    // 0.5824.
    const Step steps[] { { 10, 0.7f }, { 599, 0.91f },            // audio running: 70 % of the gap
                         { 600, 0.728f }, { 5000, 0.5824f } };  // stale: 20 % of the bar per tick

    for (const auto& step : steps)
    {
        // The heartbeat stays at nowMs − 10, so this clock makes its age exactly heartbeatAgeMs.
        clockMs = nowMs - 10 + step.heartbeatAgeMs;
        view.update (clockMs);
        EXPECT_NEAR (view.spectrumBars[90], step.bar, 1.0e-5f) << "heartbeat " << step.heartbeatAgeMs << " ms old";
    }

    // No block yet: silence, however recent the clock.
    processor.processHeartbeatMs.exchange (0);
    // A heartbeat of 0 counts as no block yet. So at clock 5, only 5 ms from it, the bar still
    // decays: 0.5824 × 0.8.
    clockMs = 5;
    view.update (clockMs);
    EXPECT_NEAR (view.spectrumBars[90], 0.8f * 0.5824f, 1.0e-5f);
}

TEST_F (WaveformViewTest, AudioCountsAsRunningWithin600MillisecondsEitherWayAcrossTheWrap)
{
    // A block may be stamped between the tick's reading of the clock and its look at the
    // heartbeat: then the heartbeat is ahead of the reader's time, and the audio runs.
    struct Case { juce::uint32 heartbeat, now; bool running; };
    // The distances are taken across the unsigned wrap. From 0xffffff00 to 0x10 is 0x110 = 272 ms,
    // inside the window; to 0x300 is 0x400 = 1024 ms, outside. 0x80001000 lies about 2^31 ms from
    // 1000 in either direction. A heartbeat of 0 is stale even 100 ms away.
    for (const auto& c : { Case { 0, 100, false },
                           Case { 1000, 1599, true }, Case { 1000, 1600, false },                   // behind
                           Case { 1001, 1000, true }, Case { 1599, 1000, true }, Case { 1600, 1000, false },   // ahead
                           Case { 0x80001000u, 1000, false },                                       // far either way
                           Case { 0xffffff00u, 0x10u, true }, Case { 0xffffff00u, 0x300u, false },  // behind, across the wrap
                           Case { 0x10u, 0xffffff00u, true }, Case { 0x300u, 0xffffff00u, false } }) // ahead, across the wrap
    {
        processor.processHeartbeatMs.exchange (c.heartbeat);
        EXPECT_EQ (processor.audioRanRecently (c.now), c.running) << c.heartbeat << " at " << c.now;
    }
}

TEST_F (WaveformViewTest, FilePreviewFreezesTheBarsAndShowsTheWaveform)
{
    fillSpectrumWithBinTone (WaveformView::binForBar (98, 44100.0), 0.5f);
    view.update (clockMs);
    const auto frozen = view.spectrumBars;
    ASSERT_GT (*std::max_element (frozen.begin(), frozen.end()), 0.5f);

    processor.filePreview.exchange (true);
    // A tone at another bar's bin would move bars that still followed the spectrum, so equality
    // shows they are frozen.
    fillSpectrumWithBinTone (WaveformView::binForBar (60, 44100.0), 0.5f);
    view.update (clockMs);
    EXPECT_EQ (view.spectrumBars, frozen);

    // The spectrum mode has no say while the preview stands: full bars would fill the view with dots.
    view.spectrumBars.fill (1.0f);
    view.displayWave.fill (0.0f);
    // Rows 10 to 70 lie above the centre line at row 91. A silent waveform lights none of them,
    // while full bars fill them.
    const juce::Rectangle<int> aboveTheLine { 0, 10, 387, 60 };
    EXPECT_EQ (countBrightPixels (paintView(), aboveTheLine), 0);

    processor.filePreview.exchange (false);
    EXPECT_GT (countBrightPixels (paintView(), aboveTheLine), 1000);
}

TEST (WaveformViewGain, LiftsQuietWaveformsUpToTwelveTimes)
{
    struct Case { float peak, gain; };
    // The expected gains agree with lifting the peak to 0.65, capped at 12: 0.65 / 0.1 = 6.5, and
    // 0.65 / 0.01 = 65 becomes 12. Peaks at or above 0.65 keep 1, and so do near-silent peaks such
    // as 0.000001 and 0.
    for (const auto& c : { Case { 0.1f, 6.5f }, Case { 0.01f, 12.0f }, Case { 0.8f, 1.0f }, Case { 0.65f, 1.0f },
                           Case { 0.000001f, 1.0f }, Case { 0.0f, 1.0f } })
        EXPECT_FLOAT_EQ (WaveformView::autoGain (c.peak), c.gain) << c.peak;
}

TEST_F (WaveformViewTest, SilenceDrawsOnlyTheCentreLine)
{
    view.displayWave.fill (0.0f);
    view.spectrumMode = false;
    const auto image = paintView();

    // Row 91 is the middle of the 182-pixel-tall image.
    const auto centre = image.getPixelAt (200, 91);
    EXPECT_GT (centre.getRed(), 200) << "the line lies on the centre";

    // Above and below the glow only the faint grid remains.
    for (const auto y : { 20, 60, 120, 160 })
        EXPECT_LT (image.getPixelAt (200, y).getRed(), 30) << y;
}

TEST_F (WaveformViewTest, ANearFullScaleSineThroughTheProcessorPeaksAtTheBarNearestItsFrequency)
{
    constexpr double sampleRate = 44100.0, toneHz = 1000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int n = 0;

    // Eight blocks of 512 give 4096 samples of a 0.25-amplitude 1000 Hz tone. The running index n
    // carries the phase across blocks, so the tone has no seams.
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * n / sampleRate));

        processor.processBlock (block, midi);
    }

    // Basing the clock on the heartbeat processBlock stamped, plus 10 ms, keeps the audio counted
    // as running.
    clockMs = processor.processHeartbeatMs.load() + 10;
    view.update (clockMs);
    processor.releaseResources();

    int nearest = 0;
    // By barFrequency, bar 70 (about 1019 Hz) is nearer 1000 Hz than bar 69 (about 969 Hz).
    for (int bar = 1; bar < WaveformView::numBars; ++bar)
        if (std::abs (barFrequency (bar) - toneHz) < std::abs (barFrequency (nearest) - toneHz))
            nearest = bar;

    EXPECT_EQ (highestBar(), nearest);
    EXPECT_GT (view.spectrumBars[(size_t) nearest], 0.5f);
}

TEST_F (WaveformViewTest, NonFiniteRingValuesReadAsSilence)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Every ring value is NaN, +inf or −inf in turn. Read as silence, the whole wave must then
    // peak at exactly 0.
    for (int i = 0; i < ringSize; ++i)
        processor.waveform[(size_t) i].exchange (i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf));

    // A few bad samples in a tone: the tone must still show, not vanish in a transform full of NaN.
    fillSpectrumWithBinTone (WaveformView::binForBar (90, 44100.0), 0.9f);
    for (const auto i : { 3, 700, 1024, 1500 })
        processor.spectrumBuffer[(size_t) i].store (i % 2 == 0 ? nan : inf);

    // This constructor copies the same non-finite ring, so its result is checked for finiteness as
    // well.
    const WaveformView reopened (processor);

    // Both modes are updated and painted, so both drawing paths run over the values before they
    // are checked.
    for (const auto spectrum : { true, false })
    {
        view.spectrumMode = spectrum;
        for (int tick = 0; tick < 3; ++tick)
            view.update (clockMs);

        paintView();
    }

    const auto finite = [] (float x) { return std::isfinite (x); };
    EXPECT_TRUE (std::all_of (view.displayWave.begin(), view.displayWave.end(), finite));
    EXPECT_TRUE (std::all_of (view.spectrumBars.begin(), view.spectrumBars.end(), finite));
    EXPECT_TRUE (std::all_of (reopened.displayWave.begin(), reopened.displayWave.end(), finite));
    EXPECT_EQ (*std::max_element (view.displayWave.begin(), view.displayWave.end()), 0.0f);
    EXPECT_EQ (highestBar(), 90);
}

TEST_F (WaveformViewTest, SamplesThatOverflowTheTransformLeaveTheBarsFinite)
{
    // Adjacent samples at plus and minus the largest float: sums or squares of these in a
    // transform exceed the float range.
    processor.spectrumBuffer[1024].store (std::numeric_limits<float>::max());
    processor.spectrumBuffer[1025].store (-std::numeric_limits<float>::max());

    view.update (clockMs);
    paintView();

    EXPECT_TRUE (std::all_of (view.spectrumBars.begin(), view.spectrumBars.end(), [] (float x) { return std::isfinite (x); }));
}
