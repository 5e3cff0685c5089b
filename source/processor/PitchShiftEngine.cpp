#include "PitchShiftEngine.h"
#include "shared/Numbers.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    Stretcher::Options optionsFor (PitchShiftEngine::Mode mode) noexcept
    {
        const Stretcher::Options common = Stretcher::OptionProcessRealTime
                                          | Stretcher::OptionThreadingNever
                                          | Stretcher::OptionPitchHighConsistency;

        switch (mode)
        {
            case PitchShiftEngine::Mode::faster: return common | Stretcher::OptionEngineFaster;
            case PitchShiftEngine::Mode::finer:  return common | Stretcher::OptionEngineFiner;
            case PitchShiftEngine::Mode::finerShortWindow: break;
        }

        return common | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort;
    }

    // How far behind the newest input a ratio handed to Rubber Band takes hold, as a share of
    // the input a fresh stretcher asks for before its first output (measured on pitch steps).
    double ratioLagShare (PitchShiftEngine::Mode mode) noexcept
    {
        switch (mode)
        {
            case PitchShiftEngine::Mode::faster: return 0.88;
            case PitchShiftEngine::Mode::finer:  return 0.96;
            case PitchShiftEngine::Mode::finerShortWindow: break;
        }

        return 0.92;
    }

    // One cent, as a frequency ratio.
    const double centRatio = std::pow (2.0, 1.0 / 1200.0);

    // Rubber Band's resampler rebuilds a phase table as long as the numerator of its ratio (the
    // inverse of the pitch ratio) written as a fraction, and grows it past what it reserved at
    // construction (twice the sample rate) when a ratio needs more. Ratios whose inverse is a
    // multiple of 1/4096 need at most 8192 entries, so the table never grows and stays cheap to
    // rebuild; the grid's steps are under half a cent, finer than the cent below which a new
    // ratio is not handed over at all.
    constexpr double resamplerGrid = 4096.0;

    double onResamplerGrid (double ratio) noexcept
    {
        return resamplerGrid / std::round (resamplerGrid / ratio);
    }

    // The time stretch that steers the stream back into place: 0.2 % moves it by about
    // 100 samples a second at 48 kHz, too little to hear.
    constexpr double timeNudge = 0.002;

    constexpr int scratchLength = 4096;

    void fill (std::vector<std::vector<float>>& lines, float value)
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), value);
    }
}

PitchShiftEngine::PitchShiftEngine (long) {}
PitchShiftEngine::~PitchShiftEngine() = default;

void PitchShiftEngine::setSampleRate (double newSampleRate)
{
    // Rubber Band works from 8 to 192 kHz.
    sampleRate = juce::jlimit (8000.0, 192000.0, newSampleRate);
}

void PitchShiftEngine::setMode (Mode newMode)
{
    mode = newMode;
}

void PitchShiftEngine::configure (int numChannels, int blockSamples, int, bool)
{
    channels = juce::jmax (1, numChannels);
    blockLength = juce::jmax (0, blockSamples);

    stretcher = std::make_unique<Stretcher> ((size_t) juce::roundToInt (sampleRate), (size_t) channels, optionsFor (mode));
    stretcher->setMaxProcessSize (chunkSize);
    applied = {};

    held.assign ((size_t) channels, std::vector<float> (chunksPerPeriod * chunkSize, 0.0f));
    scratch.assign ((size_t) channels, std::vector<float> (scratchLength, 0.0f));
    inputDelay.assign ((size_t) channels, {});
    outputQueue.assign ((size_t) channels, {});
    chunkPointers.resize ((size_t) channels);
    queuePointers.resize ((size_t) channels);
    scratchPointers.resize ((size_t) channels);

    for (size_t c = 0; c < (size_t) channels; ++c)
        scratchPointers[c] = scratch[c].data();

    pristine = false;
    reset();
}

void PitchShiftEngine::reset()
{
    if (stretcher == nullptr || pristine)
        return;

    // Calibrated with the formant settings in force, at ratio 1; the held ratio goes to Rubber
    // Band with the first chunk.
    apply (settingsFor (1.0));
    calibrate();
    applied.pitch = 1.0;
    placeStream();

    pristine = true;
}

void PitchShiftEngine::setWorkOffset (int samples)
{
    offsetChunks = ((samples / chunkSize) % chunksPerPeriod + chunksPerPeriod) % chunksPerPeriod;
    pristine = false;
}

//==============================================================================
void PitchShiftEngine::setTransposeFactor (float ratio, float) noexcept
{
    if (! std::isfinite (ratio))
        return;

    const auto wanted = juce::jlimit (minimumRatio, maximumRatio, (double) ratio);
    const auto step = wanted / handedRatio;

    if (wanted == handedRatio || (wanted != 1.0 && step < centRatio && step > 1.0 / centRatio))
        return;

    handedRatio = wanted;
}

void PitchShiftEngine::setFormantFactor (float factor, bool compensate) noexcept
{
    if (! std::isfinite (factor) || factor <= 0.0f || (factor == formantFactor && compensate == compensatePitch))
        return;

    formantFactor = factor;
    compensatePitch = compensate;
    pristine = false;
}

void PitchShiftEngine::setFormantBase (float frequencyOverSampleRate) noexcept
{
    formantBase = frequencyOverSampleRate;
}

PitchShiftEngine::Settings PitchShiftEngine::settingsFor (double ratio) const noexcept
{
    // Rubber Band's formant scale is absolute; 0 leaves the formants to the formant option.
    const auto scale = formantFactor == 1.0f ? 0.0 : (compensatePitch ? 1.0 : ratio) * (double) formantFactor;
    return { onResamplerGrid (ratio), scale, compensatePitch };
}

void PitchShiftEngine::apply (const Settings& settings) noexcept
{
    if (settings.pitch != applied.pitch)
        stretcher->setPitchScale (settings.pitch);

    if (settings.formantPreserved != applied.formantPreserved)
        stretcher->setFormantOption (settings.formantPreserved ? Stretcher::OptionFormantPreserved
                                                               : Stretcher::OptionFormantShifted);

    if (settings.formantScale != applied.formantScale)
        stretcher->setFormantScale (settings.formantScale);

    applied = settings;
}

//==============================================================================
void PitchShiftEngine::process (const float* const* inputs, int inSamples, float* const* outputs, int outSamples) noexcept
{
    if (stretcher == nullptr)
        return;

    pristine = false;

    for (int i = 0; i < juce::jmax (inSamples, outSamples); ++i)
    {
        if (i < inSamples)
            pushSample (inputs, i);

        if (i < outSamples)
            popSample (outputs, i);
    }
}

void PitchShiftEngine::pushSample (const float* const* inputs, int index) noexcept
{
    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        // A stray infinity or NaN would poison Rubber Band's state until the next reset.
        auto x = Numbers::finiteOrZero (inputs[c][index]);

        if (inputDelayLength > 0)
            std::swap (x, inputDelay[c][(size_t) inputDelayIndex]);

        held[c][(size_t) (heldChunks * chunkSize + chunkFill)] = x;
    }

    if (inputDelayLength > 0 && ++inputDelayIndex == inputDelayLength)
        inputDelayIndex = 0;

    if (++chunkFill < chunkSize)
        return;

    // The chunk goes to Rubber Band with the settings of this moment, whenever it goes.
    heldSettings[(size_t) heldChunks++] = settingsFor (handedRatio);
    chunkFill = 0;

    if (++chunkClock == chunksPerPeriod)
        chunkClock = 0;

    if (chunkClock == offsetChunks)
        feedStretcher();
}

void PitchShiftEngine::popSample (float* const* outputs, int index) noexcept
{
    lowestReserve = juce::jmin (lowestReserve, queueLevel);

    if (queueLevel == 0)
    {
        ++underruns;

        for (size_t c = 0; c < (size_t) channels; ++c)
            outputs[c][index] = 0.0f;

        return;
    }

    for (size_t c = 0; c < (size_t) channels; ++c)
        outputs[c][index] = outputQueue[c][(size_t) queueRead];

    queueRead = (queueRead + 1) & queueMask;
    --queueLevel;
}

void PitchShiftEngine::feedStretcher() noexcept
{
    for (int n = 0; n < heldChunks; ++n)
    {
        apply (heldSettings[(size_t) n]);
        stretcher->process (heldChunk (n), chunkSize, false);
        samplesFed += chunkSize;

        drainStretcher();
        steerTiming();
    }

    heldChunks = 0;
}

const float* const* PitchShiftEngine::heldChunk (int index) noexcept
{
    for (size_t c = 0; c < (size_t) channels; ++c)
        chunkPointers[c] = held[c].data() + index * chunkSize;

    return chunkPointers.data();
}

void PitchShiftEngine::drainStretcher() noexcept
{
    const auto capacity = queueMask + 1;

    for (auto available = stretcher->available(); available > 0 && queueLevel < capacity;)
    {
        const auto write = (queueRead + queueLevel) & queueMask;
        const auto count = juce::jmin (available, capacity - queueLevel, capacity - write);

        for (size_t c = 0; c < (size_t) channels; ++c)
            queuePointers[c] = outputQueue[c].data() + write;

        const auto retrieved = (int) stretcher->retrieve (queuePointers.data(), (size_t) count);

        if (retrieved <= 0)
            break;

        queueLevel += retrieved;
        samplesRetrieved += retrieved;
        available -= retrieved;
    }
}

int64_t PitchShiftEngine::backlog() const noexcept
{
    // What Rubber Band holds back of the input: it moves when its output drifts in time.
    return samplesFed + (int64_t) stretcher->getSamplesRequired()
             - samplesRetrieved - juce::jmax (0, stretcher->available());
}

void PitchShiftEngine::steerTiming() noexcept
{
    const auto lateBy = settledBacklog - backlog();
    const auto wanted = lateBy > 0 ? 1.0 - timeNudge : (lateBy < 0 ? 1.0 + timeNudge : 1.0);

    if (wanted != timeRatio)
    {
        stretcher->setTimeRatio (wanted);
        timeRatio = wanted;
    }
}

//==============================================================================
void PitchShiftEngine::calibrate()
{
    stretcher->reset();
    stretcher->setTimeRatio (1.0);
    stretcher->setPitchScale (1.0);
    timeRatio = 1.0;
    samplesFed = samplesRetrieved = 0;
    fill (held, 0.0f);

    requiredAtStart = (int) stretcher->getSamplesRequired();
    const auto settleChunks = 2 * requiredAtStart / chunkSize + 1;

    // Rubber Band's resampler keeps a little delay, and a buffer, sized for the highest ratio it
    // has met; the delay does not show in its backlog. Meet the highest ratio now, so that the
    // buffer never grows later and the backlog tells every later drift.
    stretcher->setPitchScale (maximumRatio);
    runSilentChunks (settleChunks);
    stretcher->setPitchScale (1.0);
    runSilentChunks (settleChunks);
    settledBacklog = backlog();

    // A click finds where the stream comes out; the silence after it carries its tail away.
    clickIndex = samplesFed;
    peakIndex = clickIndex;
    peakMagnitude = 0.0f;

    for (auto& line : held)
        line[0] = 1.0f;

    runSilentChunks (1);

    for (auto& line : held)
        line[0] = 0.0f;

    runSilentChunks (2 * settleChunks);
}

void PitchShiftEngine::runSilentChunks (int numChunks)
{
    for (int i = 0; i < numChunks; ++i)
    {
        stretcher->process (heldChunk (0), chunkSize, false);
        samplesFed += chunkSize;

        for (auto available = stretcher->available(); available > 0; available = stretcher->available())
        {
            const auto retrieved = (int) stretcher->retrieve (scratchPointers.data(), (size_t) juce::jmin (available, scratchLength));

            for (int s = 0; s < retrieved; ++s)
            {
                const auto magnitude = std::abs (scratch[0][(size_t) s]);

                if (magnitude > peakMagnitude)
                {
                    peakMagnitude = magnitude;
                    peakIndex = samplesRetrieved + s;
                }
            }

            samplesRetrieved += retrieved;
        }
    }
}

void PitchShiftEngine::placeStream()
{
    // The input delay moves where a ratio takes hold back to inputLatency, counted from the
    // call that hands it over, which precedes the chunk that carries it to Rubber Band.
    const auto ratioLag = juce::roundToInt (ratioLagShare (mode) * requiredAtStart) - chunkSize;
    latencyIn = juce::jmax (blockLength / 2, ratioLag);
    inputDelayLength = latencyIn - ratioLag;

    // Delay from entering the input delay to leaving Rubber Band; the output queue starts
    // with silence that makes up the rest of the latency and keeps a reserve against
    // Rubber Band's bursts.
    const auto passage = inputDelayLength + (int) (peakIndex - clickIndex) + (int) (samplesFed - samplesRetrieved);
    // Chunks wait up to a work period to be handed over.
    const auto minimumReserve = requiredAtStart / 2 + workPeriod;
    latencyOut = juce::jmax (blockLength - blockLength / 2, passage + minimumReserve - latencyIn);

    // Room for the reserve, Rubber Band's largest bursts and its drift, with plenty to spare.
    const auto primed = latencyIn + latencyOut - passage;
    const auto capacity = (int) juce::nextPowerOfTwo (primed + 2 * requiredAtStart);

    for (auto& line : inputDelay)
        line.assign ((size_t) inputDelayLength, 0.0f);

    for (auto& line : outputQueue)
        line.assign ((size_t) capacity, 0.0f);

    fill (held, 0.0f);
    inputDelayIndex = chunkFill = heldChunks = chunkClock = 0;
    queueMask = capacity - 1;
    queueRead = 0;
    queueLevel = primed;
    underruns = 0;
    lowestReserve = primed;
    fedAtPlacement = samplesFed;
}
