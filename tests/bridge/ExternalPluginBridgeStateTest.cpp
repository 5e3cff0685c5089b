/*
 * Checks how the bridge saves and restores its state as a "HostedTarget" tree that holds an
 * integer kind under "target" and a base-64 block under "data". A restored block waits in the
 * bridge until a target of the same kind is installed. Until then the bridge saves the block back
 * unchanged. Once a target is installed, its live state is saved instead. Saved kinds are clamped
 * into 0 to 3, and bad data is refused without dropping the waiting block. The tests install
 * targets through the test access struct, so no scan runs.
 */
#include <gtest/gtest.h>

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "bridge/TestTarget.h"

namespace
{
    using Access = ExternalPluginBridgeTestAccess;

    // Builds a block with one byte per listed value, so a test can state its exact bytes; every
    // value used here fits in a byte.
    juce::MemoryBlock blockOf (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;

        for (auto b : bytes)
            block.append (&b, 1);   // little-endian: the low byte of each int

        return block;
    }

    // A void data value leaves the "data" property out entirely, which the last malformed-data
    // case relies on.
    juce::ValueTree hostedTarget (const juce::var& kind, const juce::var& data)
    {
        juce::ValueTree tree ("HostedTarget");
        tree.setProperty ("target", kind, nullptr);

        if (! data.isVoid())
            tree.setProperty ("data", data, nullptr);

        return tree;
    }

    // Ten bytes covering zero, the top bit and 0xff; installing a matching target later reports
    // them as "setState 10".
    const auto savedBlock = blockOf ({ 0x00, 0xff, 0x10, 0x80, 0x7f, 0x01, 0x02, 0x03, 0xfe, 0x55 });
    const auto savedText = savedBlock.toBase64Encoding();
}

TEST (ExternalPluginBridgeState, AFreshBridgeSavesAnEmptyHostedTargetTree)
{
    const ExternalPluginBridge bridge;
    const auto state = bridge.getState();

    EXPECT_TRUE (state.hasType ("HostedTarget"));
    EXPECT_EQ (state.getNumProperties(), 0);
    EXPECT_EQ (state.getNumChildren(), 0);
}

TEST (ExternalPluginBridgeState, ARestoredBlockIsSavedBackUnchangedThroughRepeatedCycles)
{
    // Pins the "count.text" form that the malformed cases below are written against, so a change
    // in JUCE's encoding fails here first rather than in those cases.
    ASSERT_EQ (blockOf ({ 1, 2, 3 }).toBase64Encoding(), "3.AHv.") << "JUCE's own base-64 text, not RFC 4648";

    ExternalPluginBridge first;
    // No target is installed, so the block only waits and the status asks for a load of kind 2.
    first.restoreState (hostedTarget (2, savedText));

    EXPECT_EQ (first.getTargetIndex(), 2);
    EXPECT_EQ (first.getStatusText(), "Saved Auto-Tune Pro preset. Load Target to restore.");
    EXPECT_FALSE (first.isTargetLoaded());

    ExternalPluginBridge second;
    // A second bridge is restored from the first one's saved tree, so the block must survive a
    // full save and restore cycle byte for byte.
    second.restoreState (first.getState());
    const auto state = second.getState();

    EXPECT_EQ ((int) state["target"], 2);
    EXPECT_EQ (state["data"].toString(), savedText);
}

TEST (ExternalPluginBridgeState, ClampsTheSavedKindOfAnyType)
{
    // Each case pairs a saved "target" value of some var type with the kind it must clamp to: 7,
    // 1e30 and 2^40 become 3; -2 and NaN become 0; 2.7 truncates to 2; and the string "3" is read
    // as 3.
    const struct
    {
        juce::var saved;
        int kind;
        const char* status;
    } cases[] {
        { 7,                 3, "Saved Auto-Tune Artist preset. Load Target to restore." },
        { -2,                0, "Saved Waves Tune Real-Time Mono preset. Load Target to restore." },
        { 1,                 1, "Saved Waves Tune Real-Time Stereo preset. Load Target to restore." },
        { 2.7,               2, "Saved Auto-Tune Pro preset. Load Target to restore." },
        { 1.0e30,            3, "Saved Auto-Tune Artist preset. Load Target to restore." },
        { (juce::int64) 1 << 40, 3, "Saved Auto-Tune Artist preset. Load Target to restore." },
        { "3",               3, "Saved Auto-Tune Artist preset. Load Target to restore." },
        { std::nan (""),     0, "Saved Waves Tune Real-Time Mono preset. Load Target to restore." },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.saved.toString());

        ExternalPluginBridge bridge;
        bridge.restoreState (hostedTarget (test.saved, savedText));

        EXPECT_EQ (bridge.getTargetIndex(), test.kind);
        EXPECT_EQ (bridge.getStatusText(), test.status);
        // The clamped kind, not the raw value, is what gets saved again.
        EXPECT_EQ ((int) bridge.getState()["target"], test.kind);
    }
}

TEST (ExternalPluginBridgeState, AnEmptySavedBlockReplacesTheWaitingOneAndSavesNothing)
{
    ExternalPluginBridge bridge;
    bridge.restoreState (hostedTarget (2, savedText));
    // "0." encodes an empty block, as the installed-target test shows. Restoring it drops the
    // waiting block, so nothing at all is saved, not even the kind.
    bridge.restoreState (hostedTarget (2, "0."));

    EXPECT_EQ (bridge.getState().getNumProperties(), 0);
}

TEST (ExternalPluginBridgeState, RefusesMalformedDataAndKeepsTheWaitingBlock)
{
    // Each value is unreadable base-64, a count that disagrees with its text, a count in a form
    // JUCE never writes, or absent; every one must be refused whole.
    const juce::var cases[] {
        "2000000000.",      // would allocate about 2 GB
        "-1.",              // fails in JUCE's decoder
        "-1.AHv.",
        "10.AHv.",          // more bytes than the text holds
        "5.",
        "3.AHv.AHv.",       // more text than the count says
        ".AHv.",
        "3x.AHv.",
        "3.AH!.",
        "03.AHv.",          // a count JUCE never writes with a leading zero
        "1.AD",             // bits set beyond the last byte
        "garbage",
        "",
        juce::var(),        // no "data" property at all
    };

    for (const auto& data : cases)
    {
        SCOPED_TRACE (data.toString());

        ExternalPluginBridge bridge;
        bridge.restoreState (hostedTarget (2, savedText));
        // The kind from the refused tree is still taken, so only the data half of the restore is
        // refused.
        bridge.restoreState (hostedTarget (1, data));

        // The waiting block stays, under the newly restored kind.
        const auto state = bridge.getState();
        EXPECT_EQ ((int) state["target"], 1);
        EXPECT_EQ (state["data"].toString(), savedText);
        EXPECT_EQ (bridge.getStatusText(), "Saved Waves Tune Real-Time Stereo preset. Load Target to restore.");
    }
}

TEST (ExternalPluginBridgeState, AShorterBlockAfterALongerOneKeepsNoOldBytes)
{
    const auto shorter = blockOf ({ 9, 8, 7 }).toBase64Encoding();

    ExternalPluginBridge bridge;
    bridge.restoreState (hostedTarget (3, savedText));
    // Restoring three bytes after ten must save exactly those three, with none of the old tail.
    bridge.restoreState (hostedTarget (3, shorter));

    EXPECT_EQ (bridge.getState()["data"].toString(), shorter);
}

TEST (ExternalPluginBridgeState, AnInvalidTreeOrOneWithoutAKindChangesNothing)
{
    ExternalPluginBridge bridge;
    bridge.restoreState (hostedTarget (2, savedText));
    const auto before = bridge.getState();

    juce::ValueTree withoutKind ("HostedTarget");
    withoutKind.setProperty ("data", blockOf ({ 1 }).toBase64Encoding(), nullptr);

    // A default ValueTree is invalid; the other tree is valid but lacks "target", and its one-byte
    // block must not be taken either.
    for (const auto& tree : { juce::ValueTree(), withoutKind })
    {
        bridge.restoreState (tree);

        EXPECT_TRUE (bridge.getState().isEquivalentTo (before));
        EXPECT_EQ (bridge.getTargetIndex(), 2);
        EXPECT_EQ (bridge.getStatusText(), "Saved Auto-Tune Pro preset. Load Target to restore.");
    }
}

//==============================================================================
TEST (ExternalPluginBridgeState, AnInstalledTargetSavesItsLiveStateUnderItsOwnKind)
{
    ExternalPluginBridge bridge;
    auto instance = std::make_unique<TestTarget> (2);
    auto& target = *instance;
    // Installs a kind 2 target directly. Its live state starts empty and is still saved as "0."
    // rather than left out.
    Access::installTarget (bridge, std::move (instance), TargetKind::autoTunePro);

    EXPECT_EQ (bridge.getState()["data"].toString(), "0.") << "an empty target state is still saved";

    // The saved block follows the target's state at each call to getState, not a copy taken at
    // install.
    target.liveState = blockOf ({ 4, 5, 6, 7 });
    auto state = bridge.getState();
    EXPECT_EQ ((int) state["target"], 2);
    EXPECT_EQ (state["data"].toString(), target.liveState.toBase64Encoding());

    // Restoring switches the audio off, keeps the target, and does not relabel its state.
    bridge.setTargetEnabled (true);
    // With a target installed, the restored kind 3 only changes the status text. The saved kind
    // stays 2, and the restored block never reaches the target.
    bridge.restoreState (hostedTarget (3, savedText));

    EXPECT_FALSE (bridge.isTargetEnabled());
    EXPECT_TRUE (bridge.isTargetLoaded());
    EXPECT_EQ (bridge.getStatusText(), "Saved Auto-Tune Artist preset. Load Target to restore.");
    state = bridge.getState();
    EXPECT_EQ ((int) state["target"], 2);
    EXPECT_EQ (state["data"].toString(), target.liveState.toBase64Encoding());
    EXPECT_TRUE (target.calls.indexOf ("setState", true) < 0) << "a restored block never enters a running target";
}

TEST (ExternalPluginBridgeState, AWaitingBlockGoesIntoTheNextTargetOfItsKindBeforeItIsPrepared)
{
    ExternalPluginBridge bridge;
    bridge.restoreState (hostedTarget (2, savedText));

    auto otherKind = std::make_unique<TestTarget> (2);
    auto& artist = *otherKind;
    // A target of another kind is only prepared, at 44100 Hz with blocks of 1024, and gets no
    // state.
    Access::installTarget (bridge, std::move (otherKind), TargetKind::autoTuneArtist);
    EXPECT_EQ (artist.calls, juce::StringArray ("prepare 44100 1024"));

    auto sameKind = std::make_unique<TestTarget> (2);
    auto& pro = *sameKind;
    Access::installTarget (bridge, std::move (sameKind), TargetKind::autoTunePro);
    // The matching kind receives the ten waiting bytes before prepare is called, so it starts from
    // the saved state.
    EXPECT_EQ (pro.calls, juce::StringArray ("setState 10", "prepare 44100 1024"));
    EXPECT_EQ (pro.liveState, savedBlock);

    // Consumed: the next target of that kind starts from its own state.
    auto again = std::make_unique<TestTarget> (2);
    auto& proAgain = *again;
    // The previous install used up the block, so a third target of kind 2 is only prepared.
    Access::installTarget (bridge, std::move (again), TargetKind::autoTunePro);
    EXPECT_EQ (proAgain.calls, juce::StringArray ("prepare 44100 1024"));
}
