#include "ExternalPluginBridge.h"

#include "KeyScalePush.h"
#include "ScopedVST3HostingLock.h"
#include "TargetDiscovery.h"
#include "shared/Numbers.h"

#include <string_view>

namespace
{
    const juce::Identifier hostedTargetType { "HostedTarget" };
    const juce::Identifier targetProperty { "target" };
    const juce::Identifier dataProperty { "data" };

    /** Deleting a hosted VST3 lets go of its module in JUCE's shared caches. */
    void deleteInstance (std::unique_ptr<juce::AudioPluginInstance>& instance)
    {
        const ScopedVST3HostingLock hostingLock;
        instance.reset();
    }

    /** Every description that JUCE's VST3 format finds in a module file or bundle. */
    juce::Array<juce::PluginDescription> findTypesWithJuce (juce::AudioPluginFormatManager& formatManager, const juce::File& candidate)
    {
        juce::Array<juce::PluginDescription> found;

        for (auto* format : formatManager.getFormats())
        {
            if (format->getName() != "VST3")
                continue;

            juce::OwnedArray<juce::PluginDescription> types;

            {
                const ScopedVST3HostingLock hostingLock;
                format->findAllTypesForFile (types, candidate.getFullPathName());
            }

            for (const auto* type : types)
                found.add (*type);
        }

        return found;
    }

    /** A saved kind of any type: out-of-range values are clamped rather than refused. */
    int readKind (const juce::var& value)
    {
        return Numbers::clampedInt (static_cast<double> (value), 0, 0, 3);
    }

    /** JUCE's MemoryBlock text: the byte count, a ".", then one character of its alphabet for
        every six bits. JUCE's decoder trusts the count (a huge one allocates gigabytes, a
        negative one fails) and fills the block in place, so only the exact form that
        toBase64Encoding writes is taken, and it is decoded into a fresh block. */
    std::optional<juce::MemoryBlock> decodeBlock (const juce::String& text)
    {
        static constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        static constexpr auto maxCountDigits = 15;   // keeps the arithmetic below far from overflow

        // The text came from a saved state: its raw bytes are judged before JUCE treats them as text.
        const std::string_view raw (text.toRawUTF8());
        const auto dot = raw.find ('.');

        if (dot == std::string_view::npos || dot == 0 || dot > maxCountDigits)
            return {};

        const auto count = raw.substr (0, dot);
        const auto payload = raw.substr (dot + 1);

        if (count.find_first_not_of ("0123456789") != std::string_view::npos
            || payload.find_first_not_of (alphabet) != std::string_view::npos)
            return {};

        juce::int64 numBytes = 0;

        for (const auto digit : count)
            numBytes = numBytes * 10 + (digit - '0');

        if ((numBytes * 8 + 5) / 6 != (juce::int64) payload.size())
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

        const auto requested = kind == TargetKind::wavesTuneRealTimeMono ? juce::AudioChannelSet::mono()
                                                                         : juce::AudioChannelSet::stereo();

        if (! applyToMainBuses (requested))
        {
            // A Waves class is the mono or the stereo variant by name, so it gets no fallback.
            if (TargetKind::isWavesKind (kind))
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
ExternalPluginBridge::PluginWindow::PluginWindow (juce::AudioPluginInstance& target)
    : juce::DocumentWindow (target.getName() + " - hosted by Brondel",
                            juce::Colour (0xff181b20),
                            juce::DocumentWindow::closeButton,
                            true)
{
    setUsingNativeTitleBar (true);

    auto* editor = target.createEditorIfNeeded();

    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (target);

    setContentOwned (editor, true);
    setResizable (editor->isResizable(), false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void ExternalPluginBridge::PluginWindow::closeButtonPressed()
{
    setVisible (false);
}

//==============================================================================
/** Holds the shared lock for work that calls into the target, from whichever thread.

    A hosted VST3 takes the message manager's lock inside such calls (prepareToPlay among
    them), and the message thread holds that lock by nature before it ever takes ours. So that
    the two cannot wait for each other, another thread takes the message manager's lock first
    whenever a target is installed. Without a target nothing needs it, and it is not taken. */
class ExternalPluginBridge::ScopedTargetLock
{
public:
    explicit ScopedTargetLock (Shared& s)
        : shared (s)
    {
        shared.lock.enter();

        if (shared.hostedPlugin != nullptr && ! holdsMessageManager())
        {
            shared.lock.exit();
            messageManagerLock.emplace();
            shared.lock.enter();
        }
    }

    ~ScopedTargetLock()
    {
        shared.lock.exit();
    }

private:
    static bool holdsMessageManager()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager();
    }

    Shared& shared;
    std::optional<juce::MessageManagerLock> messageManagerLock;   // let go after the shared lock

    JUCE_DECLARE_NON_COPYABLE (ScopedTargetLock)
};

//==============================================================================
ExternalPluginBridge::ExternalPluginBridge()
    : shared (std::make_shared<Shared>()),
      searchFolders (TargetDiscovery::getDefaultSearchFolders())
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
        const ScopedTargetLock sl (*shared);

        if (shared->hostedPlugin != nullptr)
        {
            shared->hostedPlugin->releaseResources();
            deleteInstance (shared->hostedPlugin);
        }
    }

    shared.reset();
}

//==============================================================================
void ExternalPluginBridge::prepare (double sampleRate, int blockSize, int)
{
    auto& s = *shared;
    const ScopedTargetLock sl (s);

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
    const ScopedTargetLock sl (s);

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

    juce::MidiBuffer targetMidi;   // empty: creating and clearing it never allocates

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
    const ScopedTargetLock sl (s);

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
    setStatus ("Saved " + TargetKind::getTargetName (kind) + " preset. Load Target to restore.");
}

//==============================================================================
void ExternalPluginBridge::setStatus (const juce::String& text)
{
    {
        const juce::ScopedLock sl (shared->lock);
        shared->statusText = text;
    }

    sendChangeMessage();
}

//==============================================================================
void ExternalPluginBridge::loadTarget (int kind)
{
    auto& s = *shared;

    if (s.scanning.exchange (true))
        return;

    // The window holds the old target's editor.
    pluginWindow.reset();

    s.targetEnabled.exchange (false);
    s.targetLoaded.exchange (false);

    {
        const ScopedTargetLock sl (s);

        if (s.hostedPlugin != nullptr)
        {
            s.hostedPlugin->releaseResources();
            deleteInstance (s.hostedPlugin);
        }

        s.targetPrepared = false;
    }

    setStatus ("Scanning installed " + TargetKind::getTargetName (kind) + " VST3...");

    // An earlier scan has returned by now: its update, which cleared the flag, joined it.
    if (scanThread.joinable())
        scanThread.join();

    try
    {
        auto request = std::make_unique<ScanRequest> (ScanRequest { this, shared, kind, searchFolders });
        scanThread = std::thread ([request = std::move (request)] { scanForTarget (*request); });
    }
    catch (const std::exception&)   // the thread library's error, or memory running out
    {
        s.scanning.exchange (false);
        setStatus ("Could not start target scanning. Try Load Target again.");
    }
}

void ExternalPluginBridge::scanForTarget (const ScanRequest& request)
{
    auto& s = *request.shared;
    const auto kind = request.targetIndex;
    const auto stopping = [&s] { return s.shuttingDown.load(); };

    std::optional<juce::PluginDescription> result;

    // A remembered description answers without loading any module, unless its module has gone
    // or its file no longer passes the kind's file rule.
    for (const auto& known : s.knownDescriptions)
    {
        const auto file = juce::File::createFileWithoutCheckingPath (known.fileOrIdentifier);

        if (TargetDiscovery::matchesTarget (known, kind)
            && TargetDiscovery::matchesModuleFile (file, kind)
            && TargetDiscovery::getModuleFile (file).existsAsFile())
        {
            result = known;
            break;
        }
    }

    if (! result.has_value())
    {
        for (const auto& candidate : TargetDiscovery::findCandidates (request.searchFolders, kind, stopping))
        {
            if (stopping())
                return;

            const auto found = TargetKind::isWavesKind (kind) ? TargetDiscovery::probeModuleClasses (candidate)
                                                              : findTypesWithJuce (s.formatManager, candidate);

            for (const auto& description : found)
            {
                s.knownDescriptions.add (description);

                if (! result.has_value() && TargetDiscovery::matchesTarget (description, kind))
                    result = description;
            }

            if (result.has_value())
                break;
        }
    }

    // A walk cut short by the destructor has nothing worth publishing.
    if (stopping())
        return;

    {
        const juce::ScopedLock sl (s.lock);
        s.foundDescription = result;
        s.scannedTargetIndex = kind;
    }

    // The destructor joins this thread before the bridge goes, and discards an update that
    // slips in between its test of the flag and its join.
    if (! stopping())
        request.owner->triggerAsyncUpdate();
}

void ExternalPluginBridge::handleAsyncUpdate()
{
    auto& s = *shared;

    if (scanThread.joinable())
        scanThread.join();

    std::optional<juce::PluginDescription> description;
    int kind = 0, blockSize = 0;
    double sampleRate = 0.0;

    {
        const juce::ScopedLock sl (s.lock);
        description = s.foundDescription;
        kind = s.scannedTargetIndex;
        sampleRate = s.sampleRate;
        blockSize = s.blockSize;
    }

    if (! description.has_value())
    {
        s.scanning.exchange (false);
        setStatus (TargetKind::getTargetName (kind) + " not found. Install and license its VST3 first.");
        return;
    }

    setStatus ("Opening " + TargetKind::getTargetName (kind) + "...");

    // Without the shared lock, so that audio keeps passing while the module loads.
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    {
        const ScopedVST3HostingLock hostingLock;
        instance = s.formatManager.createPluginInstance (*description, sampleRate, blockSize, error);
    }

    installTarget (std::move (instance), error, kind);
}

void ExternalPluginBridge::installTarget (std::unique_ptr<juce::AudioPluginInstance> instance,
                                          const juce::String& error,
                                          int kind)
{
    auto& s = *shared;
    s.scanning.exchange (false);

    if (instance == nullptr)
    {
        setStatus ("Could not load " + TargetKind::getTargetName (kind) + ": " + error);
        return;
    }

    {
        const ScopedTargetLock sl (s);

        if (const auto refusal = negotiateLayout (*instance, kind); refusal.isNotEmpty())
        {
            setStatus (refusal);
        }
        else
        {
            auto oldTarget = std::move (s.hostedPlugin);

            if (oldTarget != nullptr)
            {
                // A window still showing the old target's editor must go before the old target.
                pluginWindow.reset();
                oldTarget->releaseResources();
            }

            s.hostedPlugin = std::move (instance);
            deleteInstance (oldTarget);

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
            setStatus ("Hosted " + TargetKind::getTargetName (kind) + " ready. Send key/scale, then enable the target.");
        }
    }

    // A refused instance is deleted outside the shared lock.
    deleteInstance (instance);
}

//==============================================================================
bool ExternalPluginBridge::sendKeyScale (int rootNote, const juce::String& scaleName)
{
    auto& s = *shared;
    const ScopedTargetLock sl (s);

    if (s.hostedPlugin == nullptr || ! s.targetLoaded.load())
    {
        setStatus ("Load a target first.");
        return false;
    }

    const auto outcome = KeyScalePush::push (*s.hostedPlugin, s.targetIndex.load(), rootNote, scaleName);

    if (outcome.confirmed && s.targetPrepared)
        flushTarget();

    setStatus (outcome.statusText);
    return outcome.confirmed;
}

void ExternalPluginBridge::flushTarget()
{
    static constexpr int flushLength = 32;

    auto& s = *shared;
    auto& target = *s.hostedPlugin;

    // Never longer than the block size the target was prepared with. The audio thread's play
    // head belongs to a callback that is not running now, so the target gets none.
    juce::AudioBuffer<float> silence (s.targetChannels, juce::jmin (flushLength, s.blockSize));
    silence.clear();
    juce::MidiBuffer midi;

    target.setPlayHead (nullptr);
    target.processBlock (silence, midi);
}

//==============================================================================
void ExternalPluginBridge::openTargetWindow()
{
    auto& s = *shared;
    const ScopedTargetLock sl (s);

    if (s.hostedPlugin == nullptr)
    {
        setStatus ("Load a target first.");
        return;
    }

    if (pluginWindow == nullptr)
        pluginWindow = std::make_unique<PluginWindow> (*s.hostedPlugin);

    pluginWindow->setVisible (true);
    pluginWindow->toFront (true);
}

void ExternalPluginBridge::closeTargetWindow()
{
    pluginWindow.reset();
}

juce::String ExternalPluginBridge::getParameterReport() const
{
    static constexpr int nameLength = 256;
    static constexpr int textLength = 128;
    static constexpr int maxListedSteps = 128;

    auto& s = *shared;
    const ScopedTargetLock sl (s);

    if (s.hostedPlugin == nullptr)
        return "No loaded instance\n";

    juce::String report;
    report << "PLUGIN " << s.hostedPlugin->getName() << "\n";

    for (const auto* parameter : s.hostedPlugin->getParameters())
    {
        const auto name = parameter->getName (nameLength);
        const auto key = TargetDiscovery::normaliseName (name);

        if (! (key.contains ("root") || key.contains ("scale") || key == "key" || key.contains ("send")))
            continue;

        const auto numSteps = parameter->getNumSteps();
        report << name << " = " << parameter->getCurrentValueAsText() << " (steps=" << numSteps << ")\n";

        if (numSteps >= 2 && numSteps <= maxListedSteps)
            for (int i = 0; i < numSteps; ++i)
                report << "  " << i << ": " << parameter->getText ((float) i / (float) (numSteps - 1), textLength) << "\n";
    }

    return report;
}
