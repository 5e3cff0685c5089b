#pragma once

#include "TargetKind.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

/** The processor's slot for one hosted pitch tuner of another maker, the "target": it finds an
    installed target's VST3 module, loads it, feeds it audio, pushes a key and scale into its
    parameters and shows its window.

    The message thread owns everything here and takes `Shared::lock` to change it; a scan thread,
    started by loadTarget, takes it only to publish what it found; the audio thread only ever
    tries that lock and lets the block pass unchanged when it is busy. Whoever holds the lock
    around calls into a target holds the message manager's lock first. Until a target is
    installed and enabled, every block passes unchanged.
*/
class ExternalPluginBridge : public juce::ChangeBroadcaster,
                             private juce::AsyncUpdater
{
public:
    using TargetKind = ::TargetKind;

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

    //==============================================================================
    /** Message thread. Unloads any installed target and starts a scan for the kind on a thread
        of its own; the target found is installed when the scan's update arrives. Ignored while
        a scan runs. */
    void loadTarget (int kind);

    /** Message thread. Writes the key (a pitch class, any integer taken modulo 12) and the scale
        into the installed target's parameters; true when the target confirmed them. */
    bool sendKeyScale (int rootNote, const juce::String& scaleName);

    /** Message thread. Shows the installed target's editor in a window of its own; a second
        call brings the same window back. */
    void openTargetWindow();
    void closeTargetWindow();

    /** The target's key, scale and send parameters with their value labels, one per line. */
    juce::String getParameterReport() const;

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
        juce::Array<juce::PluginDescription> knownDescriptions;   // the scan thread's own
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

    /** What a scan thread runs with; it owns the request until its body returns. */
    struct ScanRequest
    {
        ExternalPluginBridge* owner;   // only to trigger its update
        std::shared_ptr<Shared> shared;
        int targetIndex;
        juce::Array<juce::File> searchFolders;
    };

    /** Shows the target's own editor, or JUCE's generic one when it has none. The window holds
        that editor, so it must go before the target; its close button only hides it. */
    class PluginWindow : public juce::DocumentWindow
    {
    public:
        explicit PluginWindow (juce::AudioPluginInstance& target);
        void closeButtonPressed() override;
    };

    class ScopedTargetLock;

    //==============================================================================
    void setStatus (const juce::String& text);

    /** The scan thread's body: finds the kind's target, publishes it and wakes the message thread. */
    static void scanForTarget (const ScanRequest& request);

    /** Creates the instance that the finished scan found and installs it. */
    void handleAsyncUpdate() override;

    /** Swaps a created instance in as the target, hands it a waiting saved state of its kind
        and prepares it; an instance that is not installed is deleted. */
    void installTarget (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error, int kind);

    /** Runs one short silent block through the target, so that it acts on new values at once. */
    void flushTarget();

    //==============================================================================
    std::shared_ptr<Shared> shared;
    std::unique_ptr<PluginWindow> pluginWindow;
    std::thread scanThread;

    // Where scans look for targets; message thread only. Tests point it at folders of their own.
    juce::Array<juce::File> searchFolders;

    friend struct ExternalPluginBridgeTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalPluginBridge)
};
