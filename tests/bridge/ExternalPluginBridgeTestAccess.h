#pragma once

#include "bridge/ExternalPluginBridge.h"

/** The bridge's private operations that tests drive directly: installing an instance as the
    scan and instance creation would, and holding the shared lock as the message thread does. */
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

    static juce::String getTargetName (int kind) { return ExternalPluginBridge::getTargetName (kind); }
};
