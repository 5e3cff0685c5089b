#include "ExternalPluginBridge.h"

ExternalPluginBridge::ExternalPluginBridge() = default;

ExternalPluginBridge::~ExternalPluginBridge()
{
    cancelPendingUpdate();
}

void ExternalPluginBridge::prepare (double, int, int) {}
void ExternalPluginBridge::release() {}
void ExternalPluginBridge::process (juce::AudioBuffer<float>&, juce::MidiBuffer&, juce::AudioPlayHead*) {}
bool ExternalPluginBridge::isScanning() const noexcept { return false; }
void ExternalPluginBridge::handleAsyncUpdate() {}
juce::ValueTree ExternalPluginBridge::getState() { return juce::ValueTree ("HostedTarget"); }
void ExternalPluginBridge::restoreState (const juce::ValueTree&) {}
