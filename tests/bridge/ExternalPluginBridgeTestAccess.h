#pragma once

#include "bridge/ExternalPluginBridge.h"
#include "WaitFor.h"

/** The bridge's private parts that tests drive directly: installing an instance as the scan and
    instance creation would, the folders a scan searches, a scan run on the test's own thread,
    the step of the message loop that delivers a scan's result, and the shared record. */
struct ExternalPluginBridgeTestAccess
{
    static void installTarget (ExternalPluginBridge& bridge,
                               std::unique_ptr<juce::AudioPluginInstance> instance,
                               int kind,
                               const juce::String& error = {})
    {
        bridge.installTarget (std::move (instance), error, kind);
    }

    static juce::CriticalSection& lock (ExternalPluginBridge& bridge) { return bridge.shared->lock; }


    static void setSearchFolders (ExternalPluginBridge& bridge, const juce::Array<juce::File>& folders)
    {
        bridge.searchFolders = folders;
    }

    /** Runs a scan for the kind on the calling thread and returns what it published; the update
        that it triggers is discarded. */
    static std::optional<juce::PluginDescription> scan (ExternalPluginBridge& bridge, int kind)
    {
        ExternalPluginBridge::scanForTarget ({ &bridge, bridge.shared, kind, bridge.searchFolders });
        bridge.cancelPendingUpdate();

        const juce::ScopedLock sl (bridge.shared->lock);
        return bridge.shared->foundDescription;
    }

    static const juce::Array<juce::PluginDescription>& getKnownDescriptions (ExternalPluginBridge& bridge)
    {
        return bridge.shared->knownDescriptions;
    }

    /** Waits until the scan thread has posted its result, then delivers it as the message loop
        would; false when no result came. */
    static bool deliverScanResult (ExternalPluginBridge& bridge)
    {
        if (! waitFor ([&] { return bridge.isUpdatePending(); }))
            return false;

        bridge.handleUpdateNowIfNeeded();
        return true;
    }

    /** Loads the kind from the folder as the message loop would; false when no result came. */
    static bool loadTargetFrom (ExternalPluginBridge& bridge, const juce::File& folder, int kind)
    {
        setSearchFolders (bridge, { folder });
        bridge.loadTarget (kind);
        return deliverScanResult (bridge);
    }

    static bool isUpdatePending (ExternalPluginBridge& bridge) { return bridge.isUpdatePending(); }

    /** Marks a scan as running, or not, without starting one. */
    static void setScanning (ExternalPluginBridge& bridge, bool scanning) { bridge.shared->scanning = scanning; }

    static juce::AudioPluginInstance* getHostedPlugin (ExternalPluginBridge& bridge)
    {
        const juce::ScopedLock sl (bridge.shared->lock);
        return bridge.shared->hostedPlugin.get();
    }

    /** A second owner of the shared record, as a scan thread holds. */
    static std::shared_ptr<const ExternalPluginBridge::Shared> getShared (ExternalPluginBridge& bridge) { return bridge.shared; }

    static bool isShuttingDown (const std::shared_ptr<const ExternalPluginBridge::Shared>& shared) { return shared->shuttingDown.load(); }

    static bool hasPublished (const std::shared_ptr<const ExternalPluginBridge::Shared>& shared)
    {
        const juce::ScopedLock sl (shared->lock);
        return shared->foundDescription.has_value();
    }

    static juce::DocumentWindow* getWindow (ExternalPluginBridge& bridge) { return bridge.pluginWindow.get(); }
};

