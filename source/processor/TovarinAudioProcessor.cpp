#include "TovarinAudioProcessor.h"
#include "ParameterLayout.h"
#include "PluginState.h"
#include "editor/TovarinAudioProcessorEditor.h"

namespace
{
    // The analyser's listening state once a cycle has finished.
    constexpr int32_t listeningStateFinished = 3;
}

TovarinAudioProcessor::TovarinAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

TovarinAudioProcessor::~TovarinAudioProcessor() = default;

//==============================================================================
const juce::String TovarinAudioProcessor::getName() const { return "Brondel"; }

void TovarinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    for (auto& value : spectrumBuffer)
        value.store (0.0f, std::memory_order_relaxed);
    spectrumWriteIndex.store (0, std::memory_order_relaxed);

    currentSampleRate = sampleRate;

    hostPositionKnown.exchange (false);
    hostPlaying.exchange (false);
    processHeartbeatMs.exchange (0);
    gainReductionMeter.exchange (0.0f);
    detectedPitchHz.exchange (0.0f);

    listeningAnalyzer.prepare (sampleRate);
    targetBridge.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    setLatencySamples (0);
}

void TovarinAudioProcessor::releaseResources()
{
    targetBridge.release();
}

void TovarinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, false);
}

void TovarinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, true);
}

void TovarinAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool)
{
    const juce::ScopedNoDenormals noDenormals;

    if (juce::jmin (buffer.getNumChannels(), 2) == 0 || buffer.getNumSamples() == 0)
        return;

    processHeartbeatMs.exchange (juce::Time::getMillisecondCounter());
}

double TovarinAudioProcessor::getTailLengthSeconds() const
{
    return currentSampleRate > 0.0 ? getLatencySamples() / currentSampleRate : 0.0;
}

bool TovarinAudioProcessor::acceptsMidi() const  { return false; }
bool TovarinAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TovarinAudioProcessor::createEditor() { return new TovarinAudioProcessorEditor (*this); }
bool TovarinAudioProcessor::hasEditor() const { return true; }

int TovarinAudioProcessor::getNumPrograms() { return 1; }
int TovarinAudioProcessor::getCurrentProgram() { return 0; }
void TovarinAudioProcessor::setCurrentProgram (int) {}
const juce::String TovarinAudioProcessor::getProgramName (int) { return {}; }
void TovarinAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TovarinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::save (*this, destData);
}

void TovarinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    PluginState::restore (*this, data, sizeInBytes);
}

//==============================================================================
void TovarinAudioProcessor::applyFileAnalysisResult (const FileAnalysisResult& result)
{
    if (! result.completed)
        return;

    applyAnalysisResult (result.waveform.data(), FileAnalysisResult::waveformSize, result.bpm,
                 result.verified || result.relative ? result.key : -1, result.scale, result.relative);

    importedCandidateKey.exchange (result.key);
    importedCandidateScale.exchange (result.scale);
    importedNote.exchange (result.note);
    importedEvidence.exchange (result.evidence);
}

void TovarinAudioProcessor::applyAnalysisResult (const float* values, int count, float bpm, int key, int scale, bool relative)
{
    if (values == nullptr || count <= 0)
        return;

    listeningAnalyzer.stopListening();

    // Claim the rings before copying, so the audio thread cannot write over the preview meanwhile.
    filePreview.exchange (true);

    for (int i = 0; i < waveformSize; ++i)
        waveform[(size_t) i].store (values[juce::jlimit (0, count - 1, (int) ((int64_t) i * count / waveformSize))]);

    importedBpm.exchange (bpm > 0.0f ? juce::jlimit (40.0f, 240.0f, bpm) : 0.0f);
    importedKey.exchange (((key % 12) + 12) % 12);
    importedScale.exchange (scale < 0 ? 0 : juce::jmin (scale, 5));

    // Published before the import turns active, so an undecided relative pair never counts
    // as verified, not even for one block.
    importedRelative.exchange (relative);
    importedKeyValid.exchange (key >= 0);
    importedCandidateKey.exchange (key);
    importedCandidateScale.exchange (key >= 0 ? importedScale.load() : -1);
    importedNote.exchange (-1);
    importedActive.exchange (true);
    importedHostAssisted.exchange (false);
}

void TovarinAudioProcessor::resumeListening()
{
    importedActive.exchange (false);
    filePreview.exchange (false);
    importedHostAssisted.exchange (false);
    listeningAnalyzer.startListening();
}

bool TovarinAudioProcessor::isLiveKeyVerified() const noexcept
{
    const auto verified = listeningAnalyzer.verifiedCycle.load();
    return verified != 0 && verified == (listeningAnalyzer.listenCycle.load() & ~int64_t { 1 });
}

bool TovarinAudioProcessor::isKeyVerified() const noexcept
{
    if (importedActive.load())
        return importedKeyValid.load() && ! importedRelative.load();

    return isLiveKeyVerified();
}

bool TovarinAudioProcessor::isRelativeKey() const noexcept
{
    if (importedActive.load())
        return importedRelative.load();

    return (listeningAnalyzer.listenCycle.load() & 1) == 0
        && listeningAnalyzer.listeningState.load() == listeningStateFinished
        && listeningAnalyzer.relativeUnresolved.load();
}

float TovarinAudioProcessor::getAnalysisEvidence() const noexcept
{
    if (importedActive.load())
        return importedEvidence.load();

    return isLiveKeyVerified() ? listeningAnalyzer.verifiedScore.load() : listeningAnalyzer.keyScore.load();
}

//==============================================================================
void TovarinAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackName = properties.name;
}

bool TovarinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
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
