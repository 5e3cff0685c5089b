#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/TargetFolderTree.h"

namespace
{
    using Access = ExternalPluginBridgeTestAccess;
}

TEST (ExternalPluginBridgeReport, SaysSoWithoutATarget)
{
    ExternalPluginBridge bridge;
    EXPECT_EQ (bridge.getParameterReport(), "No loaded instance\n");
}

// The stand-in tuner has a stepped root and scale, a toggle and a continuous send level, and a
// continuous retune speed and a "Keyboard" toggle that are no concern of a key and scale push.
TEST (ExternalPluginBridgeReport, ListsTheKeyScaleAndSendParametersOfTheStandInTuner)
{
    const TargetFolderTree tree;
    tree.addTuner ("Auto-Tune Pro 11");

    ExternalPluginBridge bridge;
    ASSERT_TRUE (Access::loadTargetFrom (bridge, tree.getRoot(), TargetKind::autoTunePro));
    // Root 3 and "Harmonic Minor" set the values the report must show as current, here D sharp/E
    // flat and index 2.
    ASSERT_TRUE (bridge.sendKeyScale (3, "Harmonic Minor"));

    const auto sharp = juce::String::charToString ((juce::juce_wchar) 0x266f);
    const auto flat = juce::String::charToString ((juce::juce_wchar) 0x266d);

    // Each parameter reads "name = value (steps=n)"; stepped ones then list every step as index
    // and label. The continuous send level lists none, and its step count is JUCE's default.
    const auto expected = "PLUGIN Auto-Tune Pro Stand-In\n"
                          "Scale Root = D" + sharp + "/E" + flat + " (steps=12)\n"
                          "  0: C\n"
                          "  1: C" + sharp + "/D" + flat + "\n"
                          "  2: D\n"
                          "  3: D" + sharp + "/E" + flat + "\n"
                          "  4: E\n"
                          "  5: F\n"
                          "  6: F" + sharp + "/G" + flat + "\n"
                          "  7: G\n"
                          "  8: G" + sharp + "/A" + flat + "\n"
                          "  9: A\n"
                          "  10: A" + sharp + "/B" + flat + "\n"
                          "  11: B\n"
                          "Scale Type = Harmonic Minor (steps=4)\n"
                          "  0: Major\n"
                          "  1: Natural Minor\n"
                          "  2: Harmonic Minor\n"
                          "  3: Chromatic\n"
                          "Send To All = Off (steps=2)\n"
                          "  0: Off\n"
                          "  1: On\n"
                          "Send Level = 25 % (steps=" + juce::String (juce::AudioProcessor::getDefaultNumParameterSteps()) + ")\n";

    EXPECT_EQ (bridge.getParameterReport(), expected);
}
