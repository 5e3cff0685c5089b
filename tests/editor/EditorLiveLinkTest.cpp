#include "EditorFixture.h"
#include "StandInLinkPeer.h"
#include "WaitFor.h"

#include "editor/SettingsMenuItems.h"
#include "processor/ParameterLayout.h"

namespace
{
    namespace id = ParameterIDs;

    // Reads the received request as UTF-8 text so that a failing comparison prints readable JSON
    // rather than raw bytes.
    juce::String bytesOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }

    // Builds the exact text expected on the wire, with CRLF line ends and a two-space indent; the
    // root and instance go bare, the rest quoted. For example, request (5, "waves", 9, "Harmonic
    // Minor", "Vocals", 4242) expects request "5" of the waves family with root 9.
    juce::String request (int number, const char* family, int root, const char* scale, const char* track, int instance)
    {
        return "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"" + juce::String (number) + "\",\r\n"
               "  \"family\": \"" + family + "\",\r\n  \"root\": " + juce::String (root) + ",\r\n"
               "  \"scale\": \"" + scale + "\",\r\n  \"track\": \"" + track + "\",\r\n"
               "  \"instance\": " + juce::String (instance) + "\r\n}";
    }

    /** An editor whose live link talks to a stand-in peer on a private port. */
    class EditorLiveLink : public EditorFixture
    {
    protected:
        // The port has to be set before openEditor because the editor pings as it opens; checking
        // the bind first keeps a failed bind from showing up as a missing request.
        void openEditorOnPeer()
        {
            ASSERT_TRUE (peer.isBound());
            processor.linkEndpoint.peerPort = peer.getPort();
            openEditor();
        }

        StandInLinkPeer peer;
    };
}

// What each of the editor's triggers puts on the wire, and that the triggers with nothing
// definite to send stay silent.
TEST_F (EditorLiveLink, TriggersSendTheirRequestsByteForByte)
{
    processor.trackName = "Vocals";
    setRaw (id::linkInstance, 4242.0f);
    openEditorOnPeer();

    // The first ping carries no track or instance; the second carries the track name and the
    // instance set above.
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (1, "ping", 0, "", "", 0)) << "first ping at opening";
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (2, "ping", 0, "", "Vocals", 4242)) << "second ping at opening";
    EXPECT_EQ (ui (*editor).linkStatusLabel.getText(), "LIVE LINK: not connected yet") << "the label shows the status before the pings";

    // Neither set by hand nor verified: the SEND buttons send nothing and leave the line alone.
    ui (*editor).sendWavesButton.onClick();
    ui (*editor).sendAntaresButton.onClick();
    EXPECT_EQ (ui (*editor).linkStatusLabel.getText(), "LIVE LINK: not connected yet");

    ui (*editor).linkButton.onClick();
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (3, "ping", 0, "", "", 0)) << "CHECK LIVE LINK";

    TovarinAudioProcessorEditorTestAccess::handleSettingsMenuResult (editor.get(), SettingsMenuItems::checkLiveLinkItem);
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (4, "ping", 0, "", "", 0)) << "the menu's check";

    setRaw (id::key, 9.0f);
    setRaw (id::scale, 2.0f);
    ui (*editor).manualMode = true;      // after the values: their handlers refresh it from LOCK
    processor.listeningAnalyzer.verifiedKey = 2;    // ignored while the key is set by hand
    ui (*editor).sendWavesButton.onClick();
    // Root 9 and scale 2 come from the raw parameters, sent as Harmonic Minor; the verified key 2
    // set just before is not used.
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (5, "waves", 9, "Harmonic Minor", "Vocals", 4242)) << "by hand";
    EXPECT_EQ (ui (*editor).linkStatusLabel.getText(), "LIVE LINK: waiting for rack confirmation...") << "shown at once";

    ui (*editor).manualMode = false;
    // With the listen cycle equal to the verified cycle the analyser's key counts as verified,
    // which the ASSERT confirms before the send relies on it.
    processor.listeningAnalyzer.verifiedScale = 1;
    processor.listeningAnalyzer.listenCycle = 4;
    processor.listeningAnalyzer.verifiedCycle = 4;
    ASSERT_TRUE (processor.isKeyVerified());
    ui (*editor).sendAntaresButton.onClick();
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (6, "antares", 2, "Minor", "Vocals", 4242)) << "verified key";

    const float waveform[] { 0.5f };
    // An imported result with key 7 and scale 4 is sent instead of the verified key 2, and scale 4
    // goes out as Melodic Minor.
    processor.applyAnalysisResult (waveform, 1, 0.0f, 7, 4);
    ui (*editor).sendWavesButton.onClick();
    EXPECT_EQ (bytesOf (peer.receiveRequest()), request (7, "waves", 7, "Melodic Minor", "Vocals", 4242)) << "imported key";

    // Seven requests in all: the two SEND clicks made while no key was set or verified used no
    // request number.
    EXPECT_EQ (ui (*editor).liveLink.getRequestCounter(), 7) << "nothing else was sent";
}

// Each tick polls the link and shows its status on the line, in its colour, and as the tooltips
// of the line and the two SEND buttons.
TEST_F (EditorLiveLink, TicksShowTheRepliesOnTheLinkLine)
{
    openEditorOnPeer();
    peer.receiveRequest();
    const auto second = peer.receiveRequestNumber();
    ASSERT_EQ (second, "2");

    // A reply to the first ping is queued ahead of the reply to the second; the loop below ticks
    // until the second reply's text is on the line.
    peer.sendToLink (StandInLinkPeer::makeReply ("1", "stale", true));
    peer.sendToLink (StandInLinkPeer::makeReply (second, "NUBRA_Link 2 ready", true));

    // Ticks by hand, as the timer would, since the replies arrive asynchronously; a timeout here
    // is reported by the EXPECT that follows.
    waitFor ([&]
    {
        ui (*editor).timerCallback();
        return ui (*editor).linkStatusLabel.getText() == "NUBRA_Link 2 ready";
    }, std::chrono::seconds (5));

    EXPECT_EQ (ui (*editor).linkStatusLabel.getText(), "NUBRA_Link 2 ready");
    EXPECT_EQ (ui (*editor).linkStatusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffc6ce9d));

    for (auto* client : std::initializer_list<juce::SettableTooltipClient*> { &ui (*editor).linkStatusLabel,
                                                                             &ui (*editor).sendWavesButton,
                                                                             &ui (*editor).sendAntaresButton })
        EXPECT_EQ (client->getTooltip(), "NUBRA_Link 2 ready");

    // A new check puts the line back to waiting for confirmation, in a different colour, even
    // though a ready reply was already shown.
    ui (*editor).linkButton.onClick();
    ui (*editor).timerCallback();
    EXPECT_EQ (ui (*editor).linkStatusLabel.getText(), "LIVE LINK: waiting for rack confirmation...");
    EXPECT_EQ (ui (*editor).linkStatusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffd3b088));
    EXPECT_EQ (ui (*editor).sendWavesButton.getTooltip(), "LIVE LINK: waiting for rack confirmation...");
}
