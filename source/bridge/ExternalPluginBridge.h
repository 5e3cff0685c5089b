#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

/** The processor's slot for one hosted pitch tuner of another maker, the "target".

    The message thread owns everything here and takes `Shared::lock` to change it; the audio
    thread only ever tries that lock and lets the block pass unchanged when it is busy. Until a
    target is installed and enabled, every block passes unchanged.
*/
class ExternalPluginBridge : public juce::ChangeBroadcaster,
                             private juce::AsyncUpdater
{
public:
    /** The supported targets, stored as a plain int wherever a kind is kept. */
    enum TargetKind
    {
        wavesTuneRealTimeMono = 0,
        wavesTuneRealTimeStereo = 1,
        autoTunePro = 2,
        autoTuneArtist = 3
    };

    ExternalPluginBridge();
    ~ExternalPluginBridge() override;

    //==============================================================================
    /** Message thread. The host output channel count is accepted for the processor's
        convenience and not used: the target's own layout decides its channels. */
    void prepare (double sampleRate, int blockSize, int hostOutputChannels);
    void release();

    /** Audio thread. Runs the block through an enabled, prepared target in chunks of the
        prepared block size; never waits, never allocates. The MIDI buffer is not passed on. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

    //==============================================================================
    bool isScanning() const noexcept;
    bool isTargetLoaded() const noexcept;
    bool isTargetEnabled() const noexcept;

    /** Turning the target on without an installed target leaves it off. */
    void setTargetEnabled (bool on) noexcept;
    int getTargetLatencySamples() const;

    int getTargetIndex() const noexcept;
    juce::String getStatusText() const;

    //==============================================================================
    /** The "HostedTarget" child of the plug-in state. */
    juce::ValueTree getState() const;

    /** Takes over a saved "HostedTarget" tree; an invalid tree, or one without a kind,
        changes nothing. The target's block waits until a target of the same kind is installed. */
    void restoreState (const juce::ValueTree& state);

private:
    //==============================================================================
    /** Everything the bridge's threads share. A scan thread keeps its own owner of this
        record, so it outlives the bridge until that thread has returned. */
    struct Shared
    {
        juce::AudioPluginFormatManager formatManager;

        // Guards every field below that is not atomic, except knownDescriptions.
        juce::CriticalSection lock;

        std::unique_ptr<juce::AudioPluginInstance> hostedPlugin;
        juce::Array<juce::PluginDescription> knownDescriptions; // the scan thread's own
        std::optional<juce::PluginDescription> foundDescription;
        int scannedTargetIndex = 0;
        juce::AudioBuffer<float> scratchBuffer;
        juce::MemoryBlock savedTargetState;
        int savedTargetIndex = -1;
        juce::String statusText { "Select an installed VST3 target" };

        std::atomic<bool> scanning { false };
        std::atomic<bool> targetLoaded { false };
        std::atomic<bool> targetEnabled { false };
        std::atomic<bool> shuttingDown { false };
        std::atomic<int> targetIndex { 0 };

        double sampleRate = 44100.0;
        int blockSize = 1024;
        int targetChannels = 2;
        bool targetPrepared = false;
    };

    class PluginWindow;

    //==============================================================================
    static juce::String getTargetName (int kind);
    void setStatus (const juce::String& text);

    /** Swaps a created instance in as the target, hands it a waiting saved state of its kind
        and prepares it; an instance that is not installed is deleted. */
    void installTarget (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error, int kind);

    void handleAsyncUpdate() override;

    //==============================================================================
    std::shared_ptr<Shared> shared;
    std::unique_ptr<PluginWindow> pluginWindow;
    std::thread scanThread;

    friend struct ExternalPluginBridgeTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalPluginBridge)
};
