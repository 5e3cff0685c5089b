/*
 * Runs the plug-in's audio path and the state it shares with the editor. Each block reads the host
 * transport and the parameters into BlockSettings; then, per sample, it trims the input, detects
 * pitch, chooses a note, shifts a correction voice and a harmony voice, mixes them with a dry
 * signal delayed by the same latency, compresses and writes the result, before a hosted target
 * processes the block. Analysis comes either from the live listening analyzer or from an import
 * published through atomics, which getAnalysisSnapshot reads in the reverse order that
 * publishImport writes them. prepareToPlay must run first: it sizes the delay lines from the
 * correction voice's latency and reports that latency to the host.
 */
#include "TovarinAudioProcessor.h"
#include "ParameterLayout.h"
#include "PluginState.h"
#include "editor/TovarinAudioProcessorEditor.h"
#include "shared/Numbers.h"
#include "shared/ScaleTable.h"
#include "shared/StereoDetection.h"

// Holds references to the atomics the parameter state owns, read once per block;
// getRawParameterValue returns nullptr for an ID the layout lacks, so every ID here must exist in
// createParameterLayout.
TovarinAudioProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
    : tuneOn (*state.getRawParameterValue (ParameterIDs::tuneOn)),
      key (*state.getRawParameterValue (ParameterIDs::key)),
      scale (*state.getRawParameterValue (ParameterIDs::scale)),
      retune (*state.getRawParameterValue (ParameterIDs::retune)),
      humanize (*state.getRawParameterValue (ParameterIDs::humanize)),
      tuneMix (*state.getRawParameterValue (ParameterIDs::tuneMix)),
      formant (*state.getRawParameterValue (ParameterIDs::formant)),
      harmony (*state.getRawParameterValue (ParameterIDs::harmony)),
      compOn (*state.getRawParameterValue (ParameterIDs::compOn)),
      peak (*state.getRawParameterValue (ParameterIDs::peak)),
      gain (*state.getRawParameterValue (ParameterIDs::gain)),
      mode (*state.getRawParameterValue (ParameterIDs::mode)),
      bypass (*state.getRawParameterValue (ParameterIDs::bypass)),
      inputTrim (*state.getRawParameterValue (ParameterIDs::inputTrim)),
      outputTrim (*state.getRawParameterValue (ParameterIDs::outputTrim)),
      harmonyAmount (*state.getRawParameterValue (ParameterIDs::harmonyAmount)),
      scaleLock (*state.getRawParameterValue (ParameterIDs::scaleLock)),
      voiceType (*state.getRawParameterValue (ParameterIDs::voiceType))
{
}

// raw is built from parameters, so it relies on parameters being constructed first.
TovarinAudioProcessor::TovarinAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      raw (parameters)
{
    // The voices hand their audio to Rubber Band half a work period apart, so that its bursts
    // of work for the two never land in the same short block.
    harmonyVoice.stretch.setWorkOffset (PitchShiftEngine::workPeriod / 2);
}

TovarinAudioProcessor::~TovarinAudioProcessor() = default;

//==============================================================================
const juce::String TovarinAudioProcessor::getName() const { return "Brondel"; }

// Sizes and clears everything the audio path uses, then reports the correction voice's latency to
// the host; it allocates, as the voices' prepare does.
void TovarinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    for (auto& value : spectrumBuffer)
        value.store (0.0f, std::memory_order_relaxed);
    spectrumWriteIndex.store (0, std::memory_order_relaxed);

    currentSampleRate.store (sampleRate, std::memory_order_relaxed);

    // Sets the ramp length in whole samples and jumps straight to the value, so a new prepare
    // never glides: 0.015 s at 48 kHz gives 720 samples.
    const auto resetRamp = [] (juce::SmoothedValue<float>& value, double seconds, double rate, float jumpTo)
    {
        value.reset ((int) std::floor (seconds * rate));
        value.setCurrentAndTargetValue (jumpTo);
    };

    resetRamp (inputTrimGain, 0.015, sampleRate, juce::Decibels::decibelsToGain (raw.inputTrim.load()));
    resetRamp (outputTrimGain, 0.015, sampleRate, juce::Decibels::decibelsToGain (raw.outputTrim.load()));
    // Harmony and the voiced gate start closed, so the wet signals fade in.
    resetRamp (harmonyLevel, 0.025, sampleRate, 0.0f);
    resetRamp (voicedGate, 0.025, sampleRate, 0.0f);
    resetRamp (formantAmount, 0.025, sampleRate, raw.formant.load());

    pitchDetector.reset (sampleRate);

    // Clears the edge detectors, so a transport stop or a tune switch seen before this prepare is
    // not acted on after it.
    tuneWasOn = hostWasPlaying = false;
    hostPositionKnown.exchange (false);
    hostPlaying.exchange (false);
    processHeartbeatMs.exchange (0);

    // Both voices are prepared alike; the dry delays take the correction voice's latency, so dry
    // and shifted audio leave in step.
    correctionVoice.prepare (sampleRate);
    harmonyVoice.prepare (sampleRate);

    const auto latency = correctionVoice.latencySamples;
    rawDryDelay.resize (latency);
    trimmedDryDelay.resize (latency);

    // The gate follows the voiced decision by the part of the latency not already spent on analysis.
    voicedFlagDelay.assign ((size_t) juce::jmax (1, latency - (int) (0.043 * sampleRate)), 0.0f);
    voicedFlagIndex = 0;

    compressor.prepare (sampleRate);
    noteChoice.reset();

    gainReductionMeter.exchange (0.0f);
    detectedPitchHz.exchange (0.0f);

    listeningAnalyzer.prepare (sampleRate);
    targetBridge.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    setLatencySamples (latency);
}

// Only the bridge lets go of its resources; the voices and delay lines are left as they are for
// the next prepare.
void TovarinAudioProcessor::releaseResources()
{
    targetBridge.release();
}

void TovarinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, false);
}

// The host's bypass takes the same path as the bypass parameter, so latency and the delay lines
// stay in step either way.
void TovarinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, true);
}

//==============================================================================
bool TovarinAudioProcessor::readHostPosition()
{
    // Returns true only on the block where playback goes from playing to stopped; it also
    // publishes the transport state and, when the host gives a tempo, the bar length and tempo for
    // the analyzer.
    auto* host = getPlayHead();

    if (host == nullptr)
        return false;

    const auto position = host->getPosition();

    if (! position.hasValue())
        return false;

    const auto isPlaying = position->getIsPlaying();
    const auto transportStopped = hostWasPlaying && ! isPlaying;
    hostWasPlaying = isPlaying;
    hostPositionKnown.exchange (true);
    hostPlaying.exchange (isPlaying);

    // Without a tempo the analyzer keeps the values from the last block that had one.
    if (const auto bpm = position->getBpm())
    {
        // A missing signature falls back to JUCE's default of 4/4, so at 120 BPM a bar is 2 s.
        const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        const auto num = signature.numerator, den = signature.denominator;

        // In floating point: 7/8 at 120 BPM is 1.75 s, not a whole number.
        const auto barSeconds = *bpm > 0.0 && num > 0 && den > 0 ? num * 4.0 / den * 60.0 / *bpm : 0.0;
        listeningAnalyzer.hostBarSeconds.exchange ((float) barSeconds);
        // A tempo outside TempoEstimator's range is passed on as 0.
        listeningAnalyzer.hostBpm.exchange (TempoEstimator::isInTempoRange (*bpm) ? (float) *bpm : 0.0f);
    }

    return transportStopped;
}

// Gathers the parameters for one block and moves the smoothed targets; it also resets the pitch
// detector when tuning turns on, so it is not a pure read.
TovarinAudioProcessor::BlockSettings TovarinAudioProcessor::readBlockSettings (bool bypassArgument)
{
    const auto isOn = [] (const std::atomic<float>& value) { return value.load() > 0.5f; };

    BlockSettings settings {};
    settings.bypassed = bypassArgument || isOn (raw.bypass);

    // Under the manual lock the analysis has no say.
    const auto scaleLock = isOn (raw.scaleLock);
    // Under the lock the snapshot is skipped; key and scale then come from the parameters.
    const auto analysis = scaleLock ? AnalysisSnapshot {} : getAnalysisSnapshot();
    const auto keyDefinite = scaleLock || analysis.verified;

    settings.tuneOn = isOn (raw.tuneOn);
    settings.correctionActive = ! settings.bypassed && settings.tuneOn && keyDefinite;

    // While tuning is off the detector gets no input, so when tuning comes back on it restarts
    // from a clean history rather than from stale audio.
    if (settings.tuneOn && ! tuneWasOn)
        pitchDetector.reset (currentSampleRate);

    tuneWasOn = settings.tuneOn;
    settings.compressorOn = ! settings.bypassed && isOn (raw.compOn);

    if (scaleLock)
    {
        // Rounds half to even: 2.5 becomes 2 and 3.5 becomes 4.
        settings.key = juce::jlimit (0, ScaleTable::numPitchClasses - 1, Numbers::roundHalfEven (raw.key.load()));
        settings.scale = Numbers::roundHalfEven (raw.scale.load());
    }
    else
    {
        settings.key = analysis.key;
        settings.scale = analysis.scale;
    }

    settings.scale = ScaleTable::clampRow (settings.scale);

    // Percent parameters become fractions of 1.
    const auto retune = raw.retune.load() / 100.0;
    const auto humanize = raw.humanize.load() / 100.0;
    settings.mix = raw.tuneMix.load() / 100.0f;

    // A harmony amount above 0 wins; otherwise the harmony switch gives a fixed 0.3. Amount 50
    // gives 0.5, and amount 0 with the switch on gives 0.3.
    settings.harmonyTarget = raw.harmonyAmount.load() > 0.0f ? raw.harmonyAmount.load() / 100.0f
                                                             : (isOn (raw.harmony) ? 0.3f : 0.0f);
    harmonyLevel.setTargetValue (settings.harmonyTarget);
    formantAmount.setTargetValue (isOn (raw.formant) ? 1.0f : 0.0f);
    inputTrimGain.setTargetValue (juce::Decibels::decibelsToGain (raw.inputTrim.load()));
    outputTrimGain.setTargetValue (juce::Decibels::decibelsToGain (raw.outputTrim.load()));

    settings.peak = raw.peak.load();
    settings.gain = raw.gain.load();
    settings.follow = NoteChoice::glideCoefficient (retune, humanize, currentSampleRate);

    settings.female = isOn (raw.voiceType);
    // The female setting gives the detector a lower lag range, 8..150 against 12..239.
    pitchDetector.minLag = settings.female ? 8 : 12;
    pitchDetector.maxLag = settings.female ? 150 : 239;

    settings.limit = isOn (raw.mode);
    return settings;
}

// -1 selects the mid signal, the mean of both channels; 0 selects the left channel alone.
int TovarinAudioProcessor::chooseDetectionChannel (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    return StereoDetection::usesMidSignal (buffer, numSamples) ? -1 : 0;
}

// The waveform ring is indexed by a counter that only grows, taken modulo its size; the spectrum
// index wraps with a mask, which needs spectrumSize to be a power of two.
void TovarinAudioProcessor::writeDisplayRings (float detectionSample) noexcept
{
    const auto n = waveformWriteCount.fetch_add (1);
    waveform[n % DisplayRings::waveformSize].store (detectionSample);

    const auto index = spectrumWriteIndex.load (std::memory_order_relaxed);
    spectrumBuffer[(size_t) index].store (detectionSample, std::memory_order_relaxed);
    spectrumWriteIndex.store ((index + 1) & (DisplayRings::spectrumSize - 1), std::memory_order_relaxed);
}

namespace
{
    // The largest magnitude over all channels; a non-finite sample counts as silence.
    float inputPeakOf (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        // A buffer marked cleared holds silence, so it is not read.
        if (buffer.hasBeenCleared())
            return 0.0f;

        float peak = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* samples = buffer.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                peak = juce::jmax (peak, std::abs (Numbers::finiteOrZero (samples[i])));
        }

        return peak;
    }
}

// Works sample by sample: trims the input, feeds detection and the displays, delays the voiced
// decision, shifts both voices, mixes, compresses and writes; the bridge then processes the
// finished buffer.
void TovarinAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassArgument)
{
    const juce::ScopedNoDenormals noDenormals;

    // Channels beyond the second are left untouched.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    // Before the first prepare there are no delay lines to keep the output aligned: pass it through.
    if (numChannels == 0 || numSamples == 0 || ! isPrepared())
        return;

    // Stamped each block for audioRanRecently.
    processHeartbeatMs.exchange (juce::Time::getMillisecondCounter());

    // Read before the settings, but acted on only at the end of the block.
    const auto transportStopped = readHostPosition();

    const auto settings = readBlockSettings (bypassArgument);
    const auto detChannel = chooseDetectionChannel (buffer, numSamples);
    inputPeakLevel.exchange (inputPeakOf (buffer, numSamples));

    // Detected pitches outside this range count as unvoiced; the female setting moves the range
    // up.
    const auto minimumHz = settings.female ? 80.0f : 55.0f;
    const auto maximumHz = settings.female ? 1500.0f : 1100.0f;
    const auto harmonyOn = settings.correctionActive && settings.harmonyTarget > 0.0f;
    // Soft clipping runs only when limit mode and the compressor are both on.
    const auto softClip = settings.limit && settings.compressorOn;

    const auto* inLeft = buffer.getReadPointer (0);
    // A mono buffer reads channel 0 for both sides; out[1] stays null and is never written, since
    // the output loop stops at numChannels.
    const auto* inRight = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    std::array<float*, 2> out { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto left = Numbers::finiteOrZero (inLeft[i]);
        const auto right = numChannels > 1 ? Numbers::finiteOrZero (inRight[i]) : left;

        const auto tIn = inputTrimGain.getNextValue();
        const auto tOut = outputTrimGain.getNextValue();

        // Both dry lines are the voices' latency long: the raw line feeds bypass untrimmed, and
        // the trimmed one feeds the mix.
        const auto rawPair = rawDryDelay.exchangeSample (left, right);
        const auto dryPair = trimmedDryDelay.exchangeSample (tIn * left, tIn * right);

        // A non-finite input sample would leave the detector dead and reach the editor and the
        // saved state, so the detection path takes silence in its place.
        const auto det = Numbers::finiteOrZero ((detChannel >= 0 ? inLeft[i] : (inRight[i] + inLeft[i]) * 0.5f) * tIn);

        // Tested per sample: a preview applied meanwhile must not be overwritten by the rest of the block.
        if (! filePreview.load())
            writeDisplayRings (det);

        // The listening analyzer gets the detection sample whether or not tuning is on.
        listeningAnalyzer.pushSample (det);

        // The detector is fed only while tuning is on; correctionActive requires tuneOn, so a
        // stale frequency never counts as voiced.
        if (settings.tuneOn)
            pitchDetector.pushSample (det);

        const auto f = pitchDetector.frequencyHz();
        const auto voiced = settings.correctionActive && pitchDetector.confidence() >= 0.85f
                            && f >= minimumHz && f <= maximumHz;
        detectedPitchHz.exchange (voiced ? f : 0.0f);

        // The voiced flag is delayed to match the audio it was decided on, so the gate opens when
        // that audio leaves the voices.
        const auto wasVoiced = std::exchange (voicedFlagDelay[(size_t) voicedFlagIndex], voiced ? 1.0f : 0.0f);
        if (++voicedFlagIndex == (int32_t) voicedFlagDelay.size())
            voicedFlagIndex = 0;

        // The gate also stays shut until the correction voice has flushed its starting silence.
        voicedGate.setTargetValue (wasVoiced > 0.5f && correctionVoice.isWarm() ? 1.0f : 0.0f);

        if (voiced)
            noteChoice.chooseNote (f, settings.key, settings.scale);
        else
            noteChoice.release();

        const auto ratio = noteChoice.glide (settings.follow);
        const auto fm = formantAmount.getNextValue();

        // With correction off, the voice still streams at ratio 1, which keeps its queue aligned.
        // Formant compensation switches halfway through the 25 ms formant ramp, where the amount
        // crosses 0.5.
        const auto corrected = correctionVoice.processSample (settings.correctionActive ? ratio : 1.0f, fm >= 0.5f,
                                                              tIn * left, tIn * right);
        // The harmony ratio is held to 0.65..1.6 and always compensates formants.
        const auto harmony = harmonyVoice.processSample (harmonyOn ? juce::jlimit (0.65f, 1.6f, noteChoice.harmonyRatio) : 1.0f,
                                                         true, tIn * left, tIn * right);

        const auto g = voicedGate.getNextValue();
        // Harmony is heard only through the open gate, and only once its own voice is warm.
        const auto h = harmonyLevel.getNextValue() * g * (harmonyVoice.isWarm() ? 1.0f : 0.0f);
        const auto k = g * settings.mix;

        std::array<float, 2> mixed { dryPair.first, dryPair.second };

        if (settings.correctionActive)
        {
            const std::array<float, 2> wet { corrected.first, corrected.second };
            const std::array<float, 2> third { harmony.first, harmony.second };

            for (size_t c = 0; c < 2; ++c)
            {
                // Crossfades from dry to corrected by k: k 0.5 with dry 0.2 and wet 0.6 gives 0.4.
                mixed[c] += (wet[c] - mixed[c]) * k;

                if (h > 0.0f)
                    mixed[c] = (h * third[c] + mixed[c]) / (h + 1.0f);
            }
        }

        // The compressor is keyed by the louder channel, or by the left channel alone for mono.
        const auto peak = numChannels > 1 ? juce::jmax (std::abs (mixed[0]), std::abs (mixed[1])) : std::abs (mixed[0]);
        const auto cg = settings.compressorOn ? compressor.process (peak, settings.peak, settings.gain, settings.limit) : 1.0f;

        const std::array<float, 2> bypassed { rawPair.first, rawPair.second };

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            // Bypass outputs the raw input delayed by the latency, so it stays aligned with the
            // processed output; the voices and the analysis keep running meanwhile.
            if (settings.bypassed)
            {
                out[c][i] = bypassed[c];
                continue;
            }

            auto y = cg * mixed[c];

            // The slope is 1 near zero, and the curve flattens towards ±1/1.08 ≈ ±0.93.
            if (softClip)
                y = std::tanh (1.08f * y) / 1.08f;

            out[c][i] = y * tOut;
        }
    }

    // Reported once per block, and 0 while the compressor is off.
    gainReductionMeter.exchange (settings.compressorOn ? compressor.gainReductionDb() : 0.0f);

    // The hosted target gets the finished output, and only when not bypassed.
    if (! settings.bypassed)
        targetBridge.process (buffer, midi, getPlayHead());

    // A transport stop during listening asks the analyzer to finish its cycle.
    if (transportStopped && listeningAnalyzer.isListening())
        listeningAnalyzer.finishRequested.exchange (true);
}

double TovarinAudioProcessor::getTailLengthSeconds() const
{
    // Reports the latency as the tail, or 0 while the stored rate is not positive.
    return currentSampleRate > 0.0 ? getLatencySamples() / currentSampleRate : 0.0;
}

bool TovarinAudioProcessor::audioRanRecently (juce::uint32 nowMs) const noexcept
{
    // A heartbeat of 0 means no block has run yet; otherwise a stamp within 600 ms on either side
    // counts. With now 1000 and stamp 500 the difference is 500, which is recent.
    constexpr juce::uint32 heartbeatTimeoutMs = 600;
    const auto heartbeatMs = processHeartbeatMs.load();

    // A block stamped after the reader took its time is ahead of it, and running. Unsigned
    // differences, both ways: the counter wraps after 49 days.
    return heartbeatMs != 0
           && (nowMs - heartbeatMs < heartbeatTimeoutMs || heartbeatMs - nowMs < heartbeatTimeoutMs);
}

double TovarinAudioProcessor::getCurrentSampleRateOrDefault() const noexcept
{
    const auto rate = currentSampleRate.load (std::memory_order_relaxed);
    // Falls back to 44100 until prepareToPlay stores a usable rate.
    return std::isfinite (rate) && rate > 0.0 ? rate : 44100.0;
}

bool TovarinAudioProcessor::acceptsMidi() const  { return false; }
bool TovarinAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TovarinAudioProcessor::createEditor() { return new TovarinAudioProcessorEditor (*this); }
bool TovarinAudioProcessor::hasEditor() const { return true; }

// One fixed program; the program calls change nothing.
int TovarinAudioProcessor::getNumPrograms() { return 1; }
int TovarinAudioProcessor::getCurrentProgram() { return 0; }
void TovarinAudioProcessor::setCurrentProgram (int) {}
const juce::String TovarinAudioProcessor::getProgramName (int) { return {}; }
void TovarinAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TovarinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::Contents state;
    state.parameters = parameters.copyState();
    state.editorSizeMode = editorSizeMode.load();
    state.hostedTarget = targetBridge.getState();
    // Stays empty when getAnalysisToSave finds nothing worth keeping.
    state.analysis = getAnalysisToSave();
    PluginState::write (state, destData);
}

void TovarinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // An unreadable blob changes nothing.
    const auto state = PluginState::read (data, sizeInBytes, parameters);

    if (! state.has_value())
        return;

    editorSizeMode.exchange (state->editorSizeMode);
    parameters.replaceState (state->parameters);
    targetBridge.restoreState (state->hostedTarget);

    // Whatever the state holds, the import it replaces goes and live listening starts afresh;
    // a saved result then takes over from it.
    resumeListening();

    // importResult sets the preview flag through publishImport; the flag is then set to the saved
    // value, so a saved live-ring waveform is not marked as a preview.
    if (const auto& saved = state->analysis)
    {
        importResult (saved->result, saved->hostAssisted);
        filePreview.exchange (saved->filePreview);
    }
}

std::optional<PluginState::SavedAnalysis> TovarinAudioProcessor::getAnalysisToSave() const
{
    const auto analysis = getAnalysisSnapshot();

    // Worth keeping: a definite key, an import, or a cycle that came to its end.
    if (! (analysis.verified || analysis.imported || analysis.finished))
        return {};

    PluginState::SavedAnalysis saved;
    auto& result = saved.result;
    result.completed = true;
    // An unverified result keeps the candidate key and scale instead.
    result.key = analysis.verified ? analysis.key : analysis.candidateKey;
    result.scale = analysis.verified ? analysis.scale : analysis.candidateScale;
    result.note = analysis.note;
    result.verified = analysis.verified;
    result.relative = analysis.relative;
    result.bpm = analysis.bpm;
    result.evidence = analysis.evidence;

    // A live ring is saved oldest first; a preview already starts at index 0.
    saved.filePreview = filePreview.load();
    // The next index to be written holds the oldest sample, so reading from the write count puts
    // the ring oldest first.
    const auto start = saved.filePreview ? 0u : waveformWriteCount.load();

    for (size_t i = 0; i < result.waveform.size(); ++i)
        result.waveform[i] = waveform[(start + (uint32_t) i) % DisplayRings::waveformSize].load();

    saved.hostAssisted = analysis.hostAssisted;
    return saved;
}

//==============================================================================
void TovarinAudioProcessor::applyFileAnalysisResult (const FileAnalysisResult& result)
{
    importResult (result, false);
}

void TovarinAudioProcessor::importResult (const FileAnalysisResult& result, bool hostAssisted)
{
    // Only a completed analysis is imported.
    if (! result.completed)
        return;

    ImportDetails details;
    details.candidateKey = result.key;
    details.candidateScale = result.scale;
    details.note = result.note;
    details.evidence = result.evidence;
    details.relative = result.relative;
    details.hostAssisted = hostAssisted;

    // The key goes in as -1 unless the result was verified or relative, which clears
    // importedKeyValid; the candidate key travels in details either way.
    publishImport (result.waveform.data(), FileAnalysisResult::waveformSize, result.bpm,
                   result.verified || result.relative ? result.key : -1, result.scale, details);
}

void TovarinAudioProcessor::applyAnalysisResult (const float* values, int count, float bpm, int key, int scale, bool relative)
{
    ImportDetails details;
    details.candidateKey = key;
    // Without a key the candidate scale is dropped too.
    details.candidateScale = key >= 0 ? ScaleTable::clampRow (scale) : -1;
    // Evidence is carried over from the last import, since these arguments bring none.
    details.evidence = importedEvidence.load();
    details.relative = relative;

    publishImport (values, count, bpm, key, scale, details);
}

void TovarinAudioProcessor::publishImport (const float* values, int count, float bpm, int key, int scale,
                                           const ImportDetails& details)
{
    // An empty array changes nothing, not even the listening state.
    if (values == nullptr || count <= 0)
        return;

    listeningAnalyzer.stopListening();

    // Claim the rings before copying, so the audio thread cannot write over the preview meanwhile.
    filePreview.exchange (true);

    // Resamples to the display size by taking the lower neighbour. A count of 2000 into 1000
    // points takes every second value, while a shorter array repeats values; the 64-bit product
    // keeps i * count from overflowing.
    for (int i = 0; i < DisplayRings::waveformSize; ++i)
        waveform[(size_t) i].store (values[juce::jlimit (0, count - 1, (int) ((int64_t) i * count / DisplayRings::waveformSize))]);

    // A positive tempo is clamped into TempoEstimator's range; 0 or less is stored as 0.
    importedBpm.exchange (bpm > 0.0f ? juce::jlimit (TempoEstimator::minimumBpm, TempoEstimator::maximumBpm, bpm) : 0.0f);
    importedKey.exchange (ScaleTable::pitchClassOf (key));
    importedScale.exchange (ScaleTable::clampRow (scale));
    importedCandidateKey.exchange (details.candidateKey);
    importedCandidateScale.exchange (details.candidateScale);
    importedNote.exchange (details.note);
    importedEvidence.exchange (details.evidence);
    importedHostAssisted.exchange (details.hostAssisted);

    // The verdict after what it vouches for, and the flag that turns the import active last:
    // getAnalysisSnapshot reads them in the reverse order, so an import that has just turned
    // active is read whole, and an undecided relative pair never counts as verified.
    importedRelative.exchange (details.relative);
    importedKeyValid.exchange (key >= 0);
    importedActive.exchange (true);
}

void TovarinAudioProcessor::resumeListening()
{
    // importedActive is cleared first, so getAnalysisSnapshot turns back to the live analyzer
    // before listening restarts.
    importedActive.exchange (false);
    filePreview.exchange (false);
    importedHostAssisted.exchange (false);
    listeningAnalyzer.startListening();
}

AnalysisSnapshot TovarinAudioProcessor::getAnalysisSnapshot() const noexcept
{
    // publishImport stores importedActive last, and the verdict just before it, after
    // everything the verdict vouches for: read in the reverse order, an import that has just
    // turned active is read whole, and none pairs an old key with a new verdict.
    if (! importedActive.load())
        return listeningAnalyzer.getSnapshot();

    AnalysisSnapshot snapshot;
    snapshot.imported = true;

    const auto keyValid = importedKeyValid.load();
    snapshot.relative = importedRelative.load();
    // A relative pair is never verified, even with a valid key.
    snapshot.verified = keyValid && ! snapshot.relative;
    snapshot.key = importedKey.load();
    snapshot.scale = importedScale.load();

    snapshot.candidateKey = importedCandidateKey.load();
    snapshot.candidateScale = importedCandidateScale.load();
    snapshot.note = importedNote.load();
    snapshot.evidence = importedEvidence.load();
    snapshot.bpm = importedBpm.load();
    snapshot.hostAssisted = importedHostAssisted.load();
    return snapshot;
}

bool TovarinAudioProcessor::isKeyVerified() const noexcept
{
    // Each of these takes its own snapshot, so two calls can see different analyses.
    return getAnalysisSnapshot().verified;
}

bool TovarinAudioProcessor::isRelativeKey() const noexcept
{
    return getAnalysisSnapshot().relative;
}

float TovarinAudioProcessor::getAnalysisEvidence() const noexcept
{
    return getAnalysisSnapshot().evidence;
}

//==============================================================================
void TovarinAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackName = properties.name;
}

bool TovarinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Mono or stereo, with the input the same as the output.
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovarinAudioProcessor();
}
