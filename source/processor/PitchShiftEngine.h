#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand { class RubberBandStretcher; }

/** A streaming pitch shifter with a constant latency, running on Rubber Band's real-time
    stretcher.

    It streams one sample out for every sample in. Its latency is inputLatency() +
    outputLatency(), half the configured block each unless Rubber Band needs more: at ratio 1
    a click comes out exactly that many samples later, whatever ratios came before. A ratio
    set at a call acts on the audio that entered inputLatency() samples before the call and
    is heard outputLatency() samples after it, give or take the few milliseconds over which
    Rubber Band blends a change.

    Rubber Band works in bursts, a costly frame every few hundred samples. The engine gathers
    its input in chunks of chunkSize and hands them over, each with the settings it was gathered
    under, only every workPeriod samples: two engines given work offsets half a period apart
    never burst in the same short block. Where the bursts fall changes nothing in the output.

    configure() and reset() allocate and run Rubber Band for a moment to measure it, so they
    belong outside the audio thread; process(), setTransposeFactor() and setFormantFactor()
    never allocate, lock or call the system. The same input after reset() gives the same
    output.
*/
class PitchShiftEngine
{
public:
    /** Rubber Band's engines; the finer engine with its short window is the default. */
    enum class Mode { faster, finer, finerShortWindow };

    /** Rubber Band has no random state, so the seed only keeps the construction signature. */
    explicit PitchShiftEngine (long seed = 0);
    ~PitchShiftEngine();

    /** Rubber Band sizes its windows by the sample rate; call before configure(). */
    void setSampleRate (double newSampleRate);

    /** Takes effect at the next configure(). */
    void setMode (Mode newMode);

    /** Where in each work period the chunks are handed to Rubber Band, in samples from the
        period's start (rounded down to a chunk); takes effect at the next configure(). */
    void setWorkOffset (int samples);

    /** Builds the stretcher and every buffer, then resets. The block sets the latency; the
        interval and the split are left to Rubber Band. */
    void configure (int numChannels, int blockSamples, int intervalSamples, bool splitComputation = false);

    /** Clears all audio held inside and measures Rubber Band afresh; keeps the ratio and the
        formant settings. Does nothing while the engine is as the last reset left it. */
    void reset();

    /** Ratios are held to 0.5..2. Rubber Band gets a new ratio only when it moves 1 cent or
        more from the one it has, or when it returns exactly to 1: its cost grows several-fold
        when its ratio changes at every chunk. The tonality limit has no counterpart here. */
    void setTransposeFactor (float ratio, float tonalityLimit = 0.0f) noexcept;

    /** With compensatePitch the formants stay where they were, then move by the factor. */
    void setFormantFactor (float factor, bool compensatePitch = false) noexcept;

    /** Kept for the interface; Rubber Band finds the formant envelope by itself. */
    void setFormantBase (float frequencyOverSampleRate) noexcept;

    /** Streams the inputs in and the outputs out, one sample of each in turn. Does nothing
        before configure(). */
    void process (const float* const* inputs, int inSamples, float* const* outputs, int outSamples) noexcept;

    int inputLatency() const noexcept   { return latencyIn; }
    int outputLatency() const noexcept  { return latencyOut; }

    //==============================================================================
    /** Output samples that found the engine's output queue empty since the last reset. */
    int64_t getUnderrunCount() const noexcept           { return underruns; }

    /** The fewest samples waiting in the output queue before a read since the last reset. */
    int getLowestOutputReserve() const noexcept         { return lowestReserve; }

    /** The ratio last handed to Rubber Band, or handed at configure(), before Rubber Band gets
        it rounded onto a grid finer than half a cent. */
    double getStretcherRatio() const noexcept           { return handedRatio; }

    /** The formant compensation last asked for with setFormantFactor(). */
    bool getFormantCompensation() const noexcept        { return compensatePitch; }

    /** Input samples handed to Rubber Band since the last reset. */
    int64_t getSamplesHandedOver() const noexcept       { return samplesFed - fedAtPlacement; }

    static constexpr int chunkSize = 32, workPeriod = 256;
    static constexpr double minimumRatio = 0.5, maximumRatio = 2.0;

private:
    void pushSample (const float* const* inputs, int index) noexcept;
    void popSample (float* const* outputs, int index) noexcept;
    void feedStretcher() noexcept;
    void drainStretcher() noexcept;
    void steerTiming() noexcept;
    int64_t backlog() const noexcept;
    const float* const* heldChunk (int index) noexcept;

    /** What Rubber Band is told besides the audio. */
    struct Settings
    {
        double pitch = 1.0, formantScale = 0.0;
        bool formantPreserved = false;
    };

    Settings settingsFor (double ratio) const noexcept;
    void apply (const Settings&) noexcept;

    void calibrate();
    void runSilentChunks (int numChunks);
    void placeStream();

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    Mode mode = Mode::finerShortWindow;
    double sampleRate = 48000.0;
    int channels = 0, blockLength = 0;
    int latencyIn = 0, latencyOut = 0;

    static constexpr int chunksPerPeriod = workPeriod / chunkSize;

    using Lines = std::vector<std::vector<float>>;
    Lines inputDelay, held, outputQueue, scratch;
    std::vector<const float*> chunkPointers;
    std::vector<float*> queuePointers, scratchPointers;
    int inputDelayLength = 0, inputDelayIndex = 0, chunkFill = 0;
    int queueRead = 0, queueLevel = 0, queueMask = 0;

    // Chunks gathered since the last hand-over, with their settings; the clock counts chunks
    // through the work period.
    std::array<Settings, chunksPerPeriod> heldSettings;
    int heldChunks = 0, chunkClock = 0, offsetChunks = 0;
    Settings applied;

    // Rubber Band's pitch shifting slowly moves its output against its input; a small time
    // stretch steers the backlog back to the one measured when settled at ratio 1.
    int64_t samplesFed = 0, samplesRetrieved = 0, settledBacklog = 0, fedAtPlacement = 0;
    double timeRatio = 1.0;

    // Calibration: Rubber Band's input need when fresh, and where a click fed to it came out.
    int requiredAtStart = 0;
    int64_t clickIndex = 0, peakIndex = 0;
    float peakMagnitude = 0.0f;

    double handedRatio = 1.0;
    float formantFactor = 1.0f, formantBase = 0.0f;
    bool compensatePitch = false;

    int64_t underruns = 0;
    int lowestReserve = 0;
    bool pristine = false;

    JUCE_DECLARE_NON_COPYABLE (PitchShiftEngine)
};
