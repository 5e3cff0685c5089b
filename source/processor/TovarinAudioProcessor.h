#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DisplayRings.h"
#include "DryDelay.h"
#include "analysis/FileAnalysisResult.h"
#include "NoteChoice.h"
#include "PeakCompressor.h"
#include "PitchDetector.h"
#include "PitchShiftVoice.h"
#include "PluginState.h"
#include "analysis/ListeningAnalyzer.h"
#include "bridge/ExternalPluginBridge.h"

#include <array>
#include <atomic>

/** Brondel's audio processor: the object both deliverables create, drive and destroy. */
class TovarinAudioProcessor : public juce::AudioProcessor
{
public:
    TovarinAudioProcessor();
    ~TovarinAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties&) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    // Imported analysis: a file or restored result that replaces the live analyser.

    /** `relative` marks an undecided relative pair. The import is whole before it turns active. */
    void applyAnalysisResult (const float* values, int count, float bpm, int key, int scale, bool relative = false);
    void applyFileAnalysisResult (const FileAnalysisResult&);
    void resumeListening();

    /** The analysis that counts: the active imported result, else the live analyser's. */
    AnalysisSnapshot getAnalysisSnapshot() const noexcept;

    bool isKeyVerified() const noexcept;
    bool isRelativeKey() const noexcept;
    float getAnalysisEvidence() const noexcept;

    /** 0 to detect on the left channel alone (the channels largely cancel), -1 for their average. */
    static int chooseDetectionChannel (const juce::AudioBuffer<float>&, int numSamples) noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    ExternalPluginBridge targetBridge;
    ListeningAnalyzer listeningAnalyzer;
    PitchDetector pitchDetector;
    NoteChoice noteChoice;
    PeakCompressor compressor;

    std::atomic<float> gainReductionMeter { 0.0f };
    std::atomic<float> inputPeakLevel { 0.0f };
    juce::String trackName;
    std::atomic<float> detectedPitchHz { 0.0f };

    std::atomic<float> importedEvidence { 0.0f };
    std::atomic<float> importedBpm { 0.0f };
    std::atomic<int32_t> importedKey { 9 }, importedScale { 1 };
    std::atomic<bool> importedKeyValid { false };

    std::array<std::atomic<float>, DisplayRings::waveformSize> waveform {};
    std::atomic<uint32_t> waveformWriteCount { 0 };
    std::array<std::atomic<float>, DisplayRings::spectrumSize> spectrumBuffer {};
    std::atomic<int32_t> spectrumWriteIndex { 0 };

    std::atomic<bool> importedActive { false }, filePreview { false };
    std::atomic<bool> importedHostAssisted { false }, importedRelative { false };
    std::atomic<int32_t> importedCandidateKey { -1 }, importedCandidateScale { -1 }, importedNote { -1 };

    std::atomic<int32_t> editorSizeMode { 1 };
    /** Written by prepareToPlay on the host's thread and read by the editor; read it through
        getCurrentSampleRateOrDefault. */
    std::atomic<double> currentSampleRate { 44100.0 };
    /** The last prepared rate, or 44100 while it is not a finite positive number. */
    double getCurrentSampleRateOrDefault() const noexcept;

    juce::SmoothedValue<float> inputTrimGain { 1.0f }, outputTrimGain { 1.0f }, harmonyLevel { 0.0f };
    PitchShiftVoice correctionVoice, harmonyVoice;
    DryDelay rawDryDelay, trimmedDryDelay;
    juce::SmoothedValue<float> voicedGate { 0.0f }, formantAmount { 0.0f };
    bool tuneWasOn = false, hostWasPlaying = false;

    std::atomic<bool> hostPositionKnown { false }, hostPlaying { false };
    /** Stamped with juce::Time::getMillisecondCounter by every processed block; 0 until the first one. */
    std::atomic<uint32_t> processHeartbeatMs { 0 };

    /** True while the last processed block lies within 600 ms of nowMs, the reader's reading of
        juce::Time::getMillisecondCounter; a block stamped since that reading counts too. */
    bool audioRanRecently (juce::uint32 nowMs) const noexcept;

    /** One value per sample, 1 voiced / 0 unvoiced, delayed so the gate opens with the audio it was measured on. */
    std::vector<float> voicedFlagDelay;
    int32_t voicedFlagIndex = 0;

private:
    /** The parameters' raw values, looked up once so the audio thread never searches by ID. */
    struct RawParameters
    {
        explicit RawParameters (juce::AudioProcessorValueTreeState&);

        const std::atomic<float>& tuneOn, & key, & scale, & retune, & humanize, & tuneMix, & formant, & harmony,
                                & compOn, & peak, & gain, & mode, & bypass, & inputTrim, & outputTrim,
                                & harmonyAmount, & scaleLock, & voiceType;
    };

    /** What the audio callback reads once per block. */
    struct BlockSettings
    {
        bool bypassed, correctionActive, compressorOn, limit, female, tuneOn;
        int key, scale;
        float mix, harmonyTarget, peak, gain, follow;
    };

    /** Reads the parameters once for the block; also sets the ramp targets and the detector's lag range,
        and resets the detector when "tuneOn" has just switched on. */
    BlockSettings readBlockSettings (bool bypassArgument);
    /** Takes the host's transport and tempo; true when the transport has just stopped. */
    bool readHostPosition();
    void writeDisplayRings (float detectionSample) noexcept;
    bool isPrepared() const noexcept { return ! voicedFlagDelay.empty(); }

    /** The analysis result the state keeps, when there is one worth keeping. */
    std::optional<PluginState::SavedAnalysis> getAnalysisToSave() const;

    /** What an import holds beside its preview, tempo and key. */
    struct ImportDetails
    {
        int32_t candidateKey = -1, candidateScale = -1, note = -1;
        float evidence = 0.0f;
        bool relative = false, hostAssisted = false;
    };

    /** Applies a completed result, with the host flag that a saved state carries. */
    void importResult (const FileAnalysisResult&, bool hostAssisted);
    /** Ends live listening and publishes the whole import before it turns active. */
    void publishImport (const float* values, int count, float bpm, int key, int scale, const ImportDetails&);

    void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool bypassed);

    RawParameters raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovarinAudioProcessor)
};
