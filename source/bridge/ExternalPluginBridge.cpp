#include "ExternalPluginBridge.h"

#include <cmath>

namespace
{
    const juce::Identifier hostedTargetType { "HostedTarget" };
    const juce::Identifier targetProperty { "target" };
    const juce::Identifier dataProperty { "data" };

    bool isWavesKind (int kind)
    {
        return kind == ExternalPluginBridge::wavesTuneRealTimeMono
            || kind == ExternalPluginBridge::wavesTuneRealTimeStereo;
    }

    /** A saved kind of any type: out-of-range values are clamped rather than refused, and a
        huge or non-finite number must not reach an int conversion. */
    int readKind (const juce::var& value)
    {
        const auto number = static_cast<double> (value);
        return std::isnan (number) ? 0 : (int) juce::jlimit (0.0, 3.0, number);
    }

    /** JUCE's MemoryBlock text: the byte count, a ".", then one character of its alphabet for
        every six bits. JUCE's decoder trusts the count (a huge one allocates gigabytes, a
        negative one fails) and fills the block in place, so only the exact form that
        toBase64Encoding writes is taken, and it is decoded into a fresh block. */
    std::optional<juce::MemoryBlock> decodeBlock (const juce::String& text)
    {
        static constexpr auto alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        static constexpr auto maxCountDigits = 15; // keeps the arithmetic below far from overflow

        const auto dot = text.indexOfChar ('.');

        if (dot <= 0 || dot > maxCountDigits)
            return {};

        const auto count = text.substring (0, dot);
        const auto payload = text.substring (dot + 1);

        if (! count.containsOnly ("0123456789") || ! payload.containsOnly (alphabet))
            return {};

        const auto numBytes = count.getLargeIntValue();

        if ((numBytes * 8 + 5) / 6 != payload.length())
            return {};

        juce::MemoryBlock block;

        // The decoder also takes a count with leading zeros and ignores bits past the last byte.
        if (! block.fromBase64Encoding (text) || block.toBase64Encoding() != text)
            return {};

        return block;
    }

    /** Puts the kind's channel set on the main buses; returns the refusal as a status text,
        empty when the instance accepted a layout the bridge can feed. */
    juce::String negotiateLayout (juce::AudioPluginInstance& instance, int kind)
    {
        instance.disableNonMainBuses();
        auto layout = instance.getBusesLayout();

        const auto applyToMainBuses = [&] (const juce::AudioChannelSet& set)
        {
            if (! layout.inputBuses.isEmpty())
                layout.inputBuses.getReference (0) = set;

            if (! layout.outputBuses.isEmpty())
                layout.outputBuses.getReference (0) = set;

            return instance.setBusesLayout (layout);
        };

        const auto requested = kind == ExternalPluginBridge::wavesTuneRealTimeMono ? juce::AudioChannelSet::mono()
                                                                                   : juce::AudioChannelSet::stereo();

        if (! applyToMainBuses (requested))
        {
            // A Waves class is the mono or the stereo variant by name, so it gets no fallback.
            if (isWavesKind (kind))
                return "Target does not support the requested Mono/Stereo layout.";

            if (! applyToMainBuses (juce::AudioChannelSet::mono()))
                return "Target does not support a mono or stereo audio layout.";
        }

        const auto isOneOrTwo = [] (int channels) { return channels == 1 || channels == 2; };

        if (! isOneOrTwo (instance.getTotalNumInputChannels()) || ! isOneOrTwo (instance.getTotalNumOutputChannels()))
            return "Target requires an unsupported audio layout.";

        return {};
    }
}

//==============================================================================
/** Shows the target's own editor; its close button only hides it. */
class ExternalPluginBridge::PluginWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    void closeButtonPressed() override { setVisible (false); }
};

//==============================================================================
ExternalPluginBridge::ExternalPluginBridge()
    : shared (std::make_shared<Shared>())
{
    shared->formatManager.addDefaultFormats();
}

ExternalPluginBridge::~ExternalPluginBridge()
{
    shared->shuttingDown.exchange (true);
    cancelPendingUpdate();

    if (scanThread.joinable())
        scanThread.join();

    // A scan may have posted its update between the first cancel and the join.
    cancelPendingUpdate();

    // The window holds the target's editor, so it goes first.
    pluginWindow.reset();

    {
        const juce::ScopedLock sl (shared->lock);

        if (shared->hostedPlugin != nullptr)
        {
            shared->hostedPlugin->releaseResources();
            shared->hostedPlugin.reset();
        }
    }

    shared.reset();
}

//==============================================================================
void ExternalPluginBridge::prepare (double sampleRate, int blockSize, int)
{
    auto& s = *shared;
    const juce::ScopedLock sl (s.lock);

    s.sampleRate = sampleRate;
    s.blockSize = juce::jmax (1, blockSize);
    s.scratchBuffer.setSize (juce::jmax (2, s.targetChannels), s.blockSize);

    if (s.hostedPlugin != nullptr)
    {
        if (s.targetPrepared)
            s.hostedPlugin->releaseResources();

        s.hostedPlugin->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
        s.hostedPlugin->prepareToPlay (s.sampleRate, s.blockSize);
        s.targetPrepared = true;
    }
}

void ExternalPluginBridge::release()
{
    auto& s = *shared;
    const juce::ScopedLock sl (s.lock);

    if (s.hostedPlugin != nullptr && s.targetPrepared)
        s.hostedPlugin->releaseResources();

    s.targetPrepared = false;
}

void ExternalPluginBridge::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, juce::AudioPlayHead* playHead)
{
    auto& s = *shared;

    if (! s.targetEnabled.load())
        return;

    const auto hostChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (hostChannels == 0 || numSamples == 0)
        return;

    const juce::ScopedTryLock stl (s.lock);

    if (! stl.isLocked() || s.hostedPlugin == nullptr || ! s.targetPrepared)
        return;

    auto& target = *s.hostedPlugin;
    target.setPlayHead (playHead);

    // The installed layout has one or two channels a side; the clamp only guards the scratch
    // buffer against a target that changed its layout behind the bridge's back.
    const auto ins = juce::jmin (target.getTotalNumInputChannels(), s.targetChannels);
    const auto outs = juce::jmin (target.getTotalNumOutputChannels(), s.targetChannels);

    if (outs < 1)
        return;

    juce::MidiBuffer targetMidi; // empty: creating and clearing it never allocates

    for (int start = 0; start < numSamples; start += s.blockSize)
    {
        const auto length = juce::jmin (s.blockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (s.scratchBuffer.getArrayOfWritePointers(), s.targetChannels, length);
        chunk.clear();

        if (ins == 1 && hostChannels > 1)
        {
            for (int c = 0; c < hostChannels; ++c)
                chunk.addFrom (0, 0, buffer, c, start, length, 1.0f / (float) hostChannels);
        }
        else
        {
            for (int i = 0; i < ins; ++i)
                chunk.copyFrom (i, 0, buffer, juce::jmin (i, hostChannels - 1), start, length);
        }

        targetMidi.clear();
        target.processBlock (chunk, targetMidi);

        for (int c = 0; c < hostChannels; ++c)
            buffer.copyFrom (c, start, chunk, juce::jmin (c, outs - 1), 0, length);
    }
}

//==============================================================================
bool ExternalPluginBridge::isScanning() const noexcept      { return shared->scanning.load(); }
bool ExternalPluginBridge::isTargetLoaded() const noexcept  { return shared->targetLoaded.load(); }
bool ExternalPluginBridge::isTargetEnabled() const noexcept { return shared->targetEnabled.load(); }
int ExternalPluginBridge::getTargetIndex() const noexcept   { return shared->targetIndex.load(); }

void ExternalPluginBridge::setTargetEnabled (bool on) noexcept
{
    shared->targetEnabled.exchange (on && shared->targetLoaded.load());
}

int ExternalPluginBridge::getTargetLatencySamples() const
{
    const juce::ScopedLock sl (shared->lock);

    if (shared->hostedPlugin != nullptr && shared->targetEnabled.load())
        return shared->hostedPlugin->getLatencySamples();

    return 0;
}

juce::String ExternalPluginBridge::getStatusText() const
{
    const juce::ScopedLock sl (shared->lock);
    return shared->statusText;
}

//==============================================================================
juce::ValueTree ExternalPluginBridge::getState() const
{
    juce::ValueTree state (hostedTargetType);

    auto& s = *shared;
    const juce::ScopedLock sl (s.lock);

    if (s.hostedPlugin != nullptr)
    {
        juce::MemoryBlock block;
        s.hostedPlugin->getStateInformation (block);
        state.setProperty (targetProperty, s.targetIndex.load(), nullptr);
        state.setProperty (dataProperty, block.toBase64Encoding(), nullptr);
    }
    else if (! s.savedTargetState.isEmpty())
    {
        state.setProperty (targetProperty, s.savedTargetIndex, nullptr);
        state.setProperty (dataProperty, s.savedTargetState.toBase64Encoding(), nullptr);
    }

    return state;
}

void ExternalPluginBridge::restoreState (const juce::ValueTree& state)
{
    if (! state.isValid() || ! state.hasProperty (targetProperty))
        return;

    auto& s = *shared;
    const juce::ScopedLock sl (s.lock);

    const auto kind = readKind (state[targetProperty]);

    // An installed target keeps its own kind, so that its live state is never saved under the
    // name of another target (whose plug-in would later be handed a foreign block).
    if (s.hostedPlugin == nullptr)
        s.targetIndex.exchange (kind);

    // A text that does not decode leaves the waiting block as it was.
    if (auto block = decodeBlock (state[dataProperty].toString()))
        s.savedTargetState = std::move (*block);

    s.savedTargetIndex = kind;
    s.targetEnabled.exchange (false);
    setStatus ("Saved " + getTargetName (kind) + " preset. Load Target to restore.");
}

//==============================================================================
juce::String ExternalPluginBridge::getTargetName (int kind)
{
    switch (kind)
    {
        case wavesTuneRealTimeMono:   return "Waves Tune Real-Time Mono";
        case wavesTuneRealTimeStereo: return "Waves Tune Real-Time Stereo";
        case autoTunePro:             return "Auto-Tune Pro";
        case autoTuneArtist:          return "Auto-Tune Artist";
        default:                      return {};
    }
}

void ExternalPluginBridge::setStatus (const juce::String& text)
{
    {
        const juce::ScopedLock sl (shared->lock);
        shared->statusText = text;
    }

    sendChangeMessage();
}

void ExternalPluginBridge::installTarget (std::unique_ptr<juce::AudioPluginInstance> instance,
                                          const juce::String& error,
                                          int kind)
{
    auto& s = *shared;
    s.scanning.exchange (false);

    if (instance == nullptr)
    {
        setStatus ("Could not load " + getTargetName (kind) + ": " + error);
        return;
    }

    {
        const juce::ScopedLock sl (s.lock);

        if (const auto refusal = negotiateLayout (*instance, kind); refusal.isNotEmpty())
        {
            setStatus (refusal);
        }
        else
        {
            if (s.hostedPlugin != nullptr)
                s.hostedPlugin->releaseResources();

            s.hostedPlugin = std::move (instance);
            s.targetIndex.exchange (kind);
            s.targetChannels = juce::jmax (s.hostedPlugin->getTotalNumInputChannels(),
                                           s.hostedPlugin->getTotalNumOutputChannels());
            s.scratchBuffer.setSize (s.targetChannels, s.blockSize);

            // The saved block goes in before preparing, as a host restores a project.
            if (! s.savedTargetState.isEmpty() && s.savedTargetIndex == kind)
            {
                s.hostedPlugin->setStateInformation (s.savedTargetState.getData(), (int) s.savedTargetState.getSize());
                s.savedTargetState.reset();
                s.savedTargetIndex = -1;
            }

            s.hostedPlugin->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
            s.hostedPlugin->prepareToPlay (s.sampleRate, s.blockSize);
            s.targetPrepared = true;
            s.targetLoaded.exchange (true);
            setStatus ("Hosted " + getTargetName (kind) + " ready. Send key/scale, then enable the target.");
        }
    }

    // A refused instance is deleted outside the lock.
    instance.reset();
}

void ExternalPluginBridge::handleAsyncUpdate()
{
    // Only a finished scan triggers this update, and scanning comes with target loading:
    // until then nothing starts a scan, so there is nothing to install here.
}
