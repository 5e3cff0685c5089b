#include "WaveformView.h"

#include "processor/TovarinAudioProcessor.h"
#include "shared/Numbers.h"

#include <cmath>

namespace
{
    constexpr float waveformSmoothing = 0.35f;
    constexpr float barAttack = 0.7f, barRelease = 0.2f;

    // Bars span 30 Hz to 18 kHz; a bar is empty at -78 dB and full at 0 dB of a full-scale sine.
    constexpr double lowestBarHz = 30.0, highestToLowestRatio = 600.0;
    constexpr float fullScaleMagnitude = 512.0f;
    constexpr float floorDb = -90.0f, emptyBarDb = -78.0f;

    const juce::Colour gridColour { 0x224c8c91 };
    const juce::Colour dotColour { 0xfffc3527 };
    const juce::Colour outerGlow { 0x22ff170e }, innerGlow { 0x55ff261b }, lineColour { 0xffff7563 };
}

WaveformView::WaveformView (TovarinAudioProcessor& owner)
    : processor (owner)
{
    // A reopened editor shows the last waveform at once rather than rising from nothing.
    for (int i = 0; i < (int) displayWave.size(); ++i)
        displayWave[(size_t) i] = ringMagnitude (i);
}

int WaveformView::binForBar (int bar, double sampleRate) noexcept
{
    const auto frequency = lowestBarHz * std::pow (highestToLowestRatio, (double) bar / (double) (numBars - 1));

    // Limited before the conversion: a tiny rate would give a bin far beyond any int.
    return (int) juce::jlimit (1.0, (double) (fftSize / 2 - 1), frequency * fftSize / sampleRate);
}

float WaveformView::autoGain (float peak) noexcept
{
    return peak > 0.000001f ? juce::jlimit (1.0f, 12.0f, 0.65f / peak) : 1.0f;
}

//==============================================================================
void WaveformView::update (juce::uint32 nowMs)
{
    smoothWaveform();

    if (showsSpectrum())
        updateSpectrum (nowMs);

    repaint();
}

float WaveformView::ringMagnitude (int i) const
{
    // An imported preview is stored in order; the live ring starts at its oldest value.
    const auto start = processor.filePreview.load() ? 0u : processor.waveformWriteCount.load();
    return std::abs (Numbers::finiteOrZero (processor.waveform[(start + (juce::uint32) i) % DisplayRings::waveformSize].load()));
}

void WaveformView::smoothWaveform()
{
    for (int i = 0; i < (int) displayWave.size(); ++i)
    {
        auto& shown = displayWave[(size_t) i];
        shown += (ringMagnitude (i) - shown) * waveformSmoothing;
    }
}

void WaveformView::updateSpectrum (juce::uint32 nowMs)
{
    std::fill (fftData.begin(), fftData.end(), 0.0f);

    // Without recent audio the transform runs on silence, so the bars fall.
    if (processor.audioRanRecently (nowMs))
    {
        const auto oldest = processor.spectrumWriteIndex.load (std::memory_order_relaxed);

        for (int i = 0; i < fftSize; ++i)
            fftData[(size_t) i] = Numbers::finiteOrZero (processor.spectrumBuffer[(size_t) ((i + oldest) & (fftSize - 1))]
                                                    .load (std::memory_order_relaxed));
    }

    fftWindow.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    const auto sampleRate = processor.getCurrentSampleRateOrDefault();

    for (int bar = 0; bar < numBars; ++bar)
    {
        const auto magnitude = fftData[(size_t) binForBar (bar, sampleRate)] / fullScaleMagnitude;

        // Written so that a NaN magnitude reads as silence; an infinite one fills the bar.
        const auto db = magnitude > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (magnitude)) : floorDb;
        const auto level = juce::jlimit (0.0f, 1.0f, (db - emptyBarDb) / -emptyBarDb);

        auto& shown = spectrumBars[(size_t) bar];
        shown += (level - shown) * (level > shown ? barAttack : barRelease);
    }
}

bool WaveformView::showsSpectrum() const
{
    return spectrumMode && ! processor.filePreview.load();
}

//==============================================================================
void WaveformView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (gridColour);

    for (int i = 0; i <= 12; ++i)
        g.drawVerticalLine (Numbers::roundHalfEven ((float) i * w / 12.0f), 0.0f, h);

    for (int i = 0; i <= 4; ++i)
        g.drawHorizontalLine (Numbers::roundHalfEven ((float) i * h / 4.0f), 0.0f, w);

    const auto spectrum = showsSpectrum();
    const auto gain = autoGain (juce::jmax (0.0f, *std::max_element (displayWave.begin(), displayWave.end())));
    const auto mid = h * 0.5f;
    juce::Path line, dots;

    for (int i = 0; i < numBars; ++i)
    {
        const auto value = spectrum ? spectrumBars[(size_t) i] : gain * displayWave[(size_t) (2 * i)];
        const auto level = juce::jlimit (0.0f, 1.0f, value);
        const auto x = (float) i * w / (float) (numBars - 1);
        const auto amp = h * level * 0.46f;

        if (amp > 2.0f)
        {
            // Dots rise to the amplitude and mirror below the centre at 0.6 of the distance. They
            // never overlap, so one fill per column draws them all at the cost of one.
            dots.clear();

            for (auto d = 2.0f; d < amp; d += 4.0f)
            {
                dots.addEllipse (x, mid - d, 1.6f, 1.6f);
                dots.addEllipse (x, mid + 0.6f * d, 1.4f, 1.4f);
            }

            g.setColour (dotColour.withAlpha (0.35f + 0.6f * level));
            g.fillPath (dots);
        }

        const juce::Point<float> point { x, mid - 0.45f * amp };

        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }

    g.setColour (outerGlow);
    g.strokePath (line, juce::PathStrokeType (11.0f));
    g.setColour (innerGlow);
    g.strokePath (line, juce::PathStrokeType (5.0f));
    g.setColour (lineColour);
    g.strokePath (line, juce::PathStrokeType (1.5f));
}
