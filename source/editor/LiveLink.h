#pragma once

#include "analysis/AnalysisSnapshot.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The editor's UDP link to the companion control-surface script in the music application.

    Each request is one JSON datagram from the link's own socket (bound to loopback on a port
    the system picks) to the script's port, and the script answers it with one reply datagram.
    Only a reply to the latest request counts; a request left unanswered for 3.5 s turns the
    status to the offline text. Everything runs on the message thread and nothing waits for
    the network: the editor calls poll on every tick to pick up replies.
*/
class LiveLink
{
public:
    /** Where the link binds and where the script listens; tests move both off the real port. */
    struct Endpoint
    {
        juce::String bindAddress { "127.0.0.1" };
        int peerPort = 26782;
    };

    /** Milliseconds on a monotonic clock; the reply deadline runs on it. */
    using Clock = std::function<double()>;

    /** What a SEND button hands over, gathered by the editor. */
    struct KeyScaleSource
    {
        bool manualMode = false;            // root and scale set by hand (LOCK)
        int selectedKey = 0;                // the hidden key selector's item index
        juce::String selectedScale;         // the hidden scale selector's text
        AnalysisSnapshot analysis;          // the processor's analysis that counts
        juce::String track;                 // the host's track name
        int instance = 0;                   // the "linkInstance" value, rounded
    };

    /** Binds to loopback and talks to the script's real port. */
    LiveLink();
    explicit LiveLink (Endpoint, Clock = &juce::Time::getMillisecondCounterHiRes);

    /** Builds and sends one request. */
    void send (const juce::String& family, int root, const juce::String& scale,
               const juce::String& track, int instance);

    /** A "ping" request; only the second ping at opening names a track and an instance. */
    void sendPing (const juce::String& track = {}, int instance = 0);

    /** Sends the definite key and scale to the "waves" or the "antares" family. Sends nothing
        and returns false unless root and scale are set by hand or the key is verified. */
    bool sendKeyScaleToTarget (bool toWaves, const KeyScaleSource&);

    /** Takes the replies waiting on the socket, at most 16, and runs the reply deadline.
        @returns the number of datagrams taken, accepted or not
    */
    int poll();

    const juce::String& getStatus() const noexcept  { return status; }
    bool isLastReplyOk() const noexcept             { return lastReplyOk; }
    bool isAwaitingReply() const noexcept           { return awaitingReply; }
    bool isSocketReady() const noexcept             { return socketReady; }
    juce::int64 getRequestCounter() const noexcept  { return requestCounter; }

    /** The status line's text colour (0xAARRGGBB): confirmed only after an "ok" reply. */
    juce::uint32 getStatusColour() const noexcept   { return lastReplyOk ? confirmedColour : unconfirmedColour; }

    /** The request datagram's text, as JUCE's JSON writer lays it out. */
    static juce::String createMessage (juce::int64 request, const juce::String& family, int root,
                                       const juce::String& scale, const juce::String& track, int instance);

    static constexpr auto protocol = "NUBRA_LIVE_2";
    static constexpr auto peerAddress = "127.0.0.1";
    static constexpr double replyTimeoutMs = 3500.0;
    static constexpr int maxDatagramsPerPoll = 16;
    static constexpr int maxReplyBytes = 16383;

    static constexpr juce::uint32 confirmedColour = 0xffc6ce9d;
    static constexpr juce::uint32 unconfirmedColour = 0xffd3b088;

    static constexpr auto notConnectedText = "LIVE LINK: not connected yet";
    static constexpr auto noSocketText = "LIVE LINK: local socket unavailable";
    static constexpr auto sendFailedText = "LIVE LINK: could not send";
    static constexpr auto waitingText = "LIVE LINK: waiting for rack confirmation...";
    static constexpr auto offlineText = "LIVE LINK OFFLINE: enable the included NUBRA_Link 2 script in Ableton";

private:
    bool isFromPeer (int numBytes, const juce::String& senderAddress, int senderPort) const;
    void takeReply (const char* data, int numBytes);

    const Endpoint endpoint;
    const Clock clock;

    juce::String status { notConnectedText };
    juce::DatagramSocket socket { false };
    bool socketReady = false;
    bool awaitingReply = false;
    bool lastReplyOk = false;
    double replyDeadlineMs = 0.0;
    juce::int64 requestCounter = 0;

    // One byte more than a reply may have, so that a longer datagram shows itself.
    std::vector<char> datagram = std::vector<char> ((size_t) maxReplyBytes + 1);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveLink)
};
