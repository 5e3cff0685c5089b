/*
 * Drives LiveLink against a StandInLinkPeer on loopback, with real datagrams passing through the
 * kernel. Each link reads its time from a lambda over a fixture field, so tests cross the reply
 * deadline by adding to that field instead of sleeping. The tests check status text, colour,
 * request counter and awaiting state after sends, polls and replies. They also check that requests
 * are written byte for byte, which replies are accepted (by sender, request number, protocol,
 * size, nesting, number range and UTF-8 validity), the cap on datagrams taken per poll, and
 * behaviour on a small stack. One last test uses the script's fixed port and is registered only
 * when an environment variable asks for it.
 */
#include <gtest/gtest.h>

#include "StandInLinkPeer.h"
#include "WaitFor.h"
#include "editor/LiveLink.h"

#include <functional>

namespace
{
    // Status from a successful send until a reply is accepted or the deadline passes; comparing
    // against it shows that a reply was refused.
    constexpr auto waitingText = "LIVE LINK: waiting for rack confirmation...";
    // Status once more than 3500 ms of link time pass with no accepted reply, as
    // NoReplyGoesOfflineOnceTheDeadlinePasses shows.
    constexpr auto offlineText = "LIVE LINK OFFLINE: enable the included NUBRA_Link 2 script in Ableton";

    /** Polls until the link has taken the given number of datagrams; the kernel hands them over
        on its own schedule, so this waits for them, never for the link's deadline.
    */
    void pollUntilTaken (LiveLink& link, int expected,
                         const std::function<void (int taken, int takenSoFar)>& afterEachPoll = {})
    {
        // Summed across polls, because one poll may return fewer datagrams than are waiting;
        // TakesAtMostSixteenDatagramsPerPoll caps each poll at 16.
        int takenSoFar = 0;

        // The five seconds are real time. The link's clock is not advanced here, so a slow kernel
        // never pushes the link past its reply deadline.
        waitFor ([&]
        {
            const auto taken = link.poll();
            takenSoFar += taken;

            // An empty std::function compares equal to nullptr, so the default argument skips the
            // callback.
            if (afterEachPoll != nullptr)
                afterEachPoll (taken, takenSoFar);

            return takenSoFar >= expected;
        }, std::chrono::seconds (5));

        // Equality rather than at least: a timeout leaves takenSoFar short and fails here, and so
        // does an extra datagram the test did not mean to send.
        EXPECT_EQ (takenSoFar, expected);
    }

    // Uses the block's exact size, so a request compares byte for byte, CRLF line ends included,
    // with no reliance on a terminating zero.
    juce::String bytesOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }

    /** A link talking to a stand-in peer on a private port, on a clock the test moves. */
    class LiveLinkTest : public testing::Test
    {
    protected:
        // Link time in milliseconds, read through the lambda below; tests add to it to cross
        // deadlines.
        double now = 1000.0;
        // Declared before link so it is constructed first, because members initialise in
        // declaration order and link's initializer reads peer.getPort().
        StandInLinkPeer peer;
        // The clock lambda captures this, so the link reads the fixture's current now on every
        // call rather than a copy.
        LiveLink link { { "127.0.0.1", peer.getPort() }, [this] { return now; } };

        /** Sends a ping and lets the peer take it; returns the ping's request number. */
        juce::String ping()
        {
            // Each send takes the next request number, starting at 1 for a fresh link.
            link.sendPing();
            // The number comes back as text, e.g. "1" for the first ping, ready to hand to
            // makeReply so the reply answers that exact request.
            return peer.receiveRequestNumber();
        }

        /** Hands the link one datagram from the peer and lets it take it. */
        void deliver (const juce::String& text)
        {
            // Exactly one datagram is awaited, so anything else already pending in the socket
            // would make the count check fail.
            peer.sendToLink (text);
            pollUntilTaken (link, 1);
        }
    };
}

// A fresh link has bound its loopback socket at construction but has sent nothing: counter 0,
// nothing to poll, not confirmed.
TEST_F (LiveLinkTest, StartsNotConnectedAndBoundToLoopback)
{
    EXPECT_TRUE (link.isSocketReady());
    EXPECT_EQ (link.getStatus(), "LIVE LINK: not connected yet");
    EXPECT_FALSE (link.isLastReplyOk());
    EXPECT_EQ (link.getStatusColour(), 0xffd3b088u);
    EXPECT_EQ (link.poll(), 0);
    EXPECT_EQ (link.getRequestCounter(), 0);
}

// The steps share one link and one clock, so their order is the order a user meets the states in
// and each step relies on those before it.
TEST_F (LiveLinkTest, WhatTheUserMeetsStepByStep)
{
    // Larger than any datagram, so the write fails.
    const auto hugeTrack = juce::String::repeatedString ("x", 70000);
    // Turned into hex text so colours fit the same string-returning Step shape as the status
    // checks.
    const auto colour = [this] { return juce::String::toHexString ((juce::int64) link.getStatusColour()); };

    struct Step { const char* what; std::function<juce::String()> observe; const char* expected; };

    // The two time steps bracket the deadline: 3500 ms after the send is still waiting, 3500.01 ms
    // is offline. The unbound link in the later step has its own status and never touches the
    // shared one.
    const std::vector<Step> steps
    {
        { "status at opening",           [&] { return link.getStatus(); },
          "LIVE LINK: not connected yet" },
        { "colour until confirmed",      colour,
          "ffd3b088" },
        { "status once a request is sent", [&] { link.sendPing(); return link.getStatus(); },
          "LIVE LINK: waiting for rack confirmation..." },
        { "protocol of the request",     [&] { return juce::JSON::parse (bytesOf (peer.receiveRequest()))["protocol"].toString(); },
          "NUBRA_LIVE_2" },
        { "status 3500 ms later",        [&] { now += 3500.0; link.poll(); return link.getStatus(); },
          "LIVE LINK: waiting for rack confirmation..." },
        { "status past the deadline",    [&] { now += 0.01; link.poll(); return link.getStatus(); },
          "LIVE LINK OFFLINE: enable the included NUBRA_Link 2 script in Ableton" },
        { "colour after an ok reply",    [&] { deliver (StandInLinkPeer::makeReply ("1", "ok", true)); return colour(); },
          "ffc6ce9d" },
        { "status after a failed write", [&] { link.sendPing (hugeTrack, 1); return link.getStatus(); },
          "LIVE LINK: could not send" },
        { "status without a socket",     [&] { LiveLink unbound { { "not an address", peer.getPort() } }; unbound.sendPing(); return unbound.getStatus(); },
          "LIVE LINK: local socket unavailable" },
        { "the script's port",           [] { return juce::String (LiveLink::Endpoint {}.peerPort); },
          "26782" },
    };

    // EXPECT rather than ASSERT so every step runs, and step.what names any that fails.
    for (const auto& step : steps)
        EXPECT_EQ (step.observe(), step.expected) << step.what;
}

TEST_F (LiveLinkTest, RequestsTravelByteForByte)
{
    using Source = LiveLink::KeyScaleSource;

    // Manual mode takes root and scale from selectedKey and selectedScale, as the expected request
    // with root 9 shows.
    Source manual;
    manual.manualMode = true;
    manual.selectedKey = 9;
    manual.selectedScale = "Harmonic Minor";
    manual.analysis.key = 2;            // ignored while the key is set by hand
    // Quotes and a non-ASCII character, which must appear escaped in the JSON text as the expected
    // bytes show.
    manual.track = juce::String::fromUTF8 ("Lead \"Vox\" \xc3\xa9");
    manual.instance = 4242;

    Source verified;
    // Once verified, the analysis key and scale are used; the expected request shows root 2 and
    // scale index 1 written as "Minor".
    verified.analysis.verified = true;
    verified.analysis.key = 2;
    verified.analysis.scale = 1;
    verified.analysis.candidateKey = 7;   // ignored once the key is verified
    verified.track = "Vocals";
    // A large instance value checks that it is written as a plain number.
    verified.instance = 16777215;

    auto beyondTheTable = verified;
    beyondTheTable.analysis.key = 7;
    // Index 9 lies past the scale names and is clamped: the expected request shows "Whole Tone",
    // the last one.
    beyondTheTable.analysis.scale = 9;   // limited to the last scale

    // Neither manual nor verified, so both families refuse to send and the counter and status stay
    // as they were.
    const auto neither = Source {};

    struct Case { const char* trigger; std::function<void()> send; const char* expected; };

    // Run in order on one link, so request numbers climb from 1 to 6. The JSON uses CRLF,
    // two-space indent and a fixed property order, and pings carry root 0 and empty scale and
    // track unless given a track and instance.
    const std::vector<Case> cases
    {
        { "first ping at opening", [&] { link.sendPing(); },
          "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"1\",\r\n  \"family\": \"ping\",\r\n"
          "  \"root\": 0,\r\n  \"scale\": \"\",\r\n  \"track\": \"\",\r\n  \"instance\": 0\r\n}" },
        { "second ping at opening", [&] { link.sendPing ("Vocals", 77); },
          "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"2\",\r\n  \"family\": \"ping\",\r\n"
          "  \"root\": 0,\r\n  \"scale\": \"\",\r\n  \"track\": \"Vocals\",\r\n  \"instance\": 77\r\n}" },
        { "CHECK LIVE LINK and the menu's check", [&] { link.sendPing(); },
          "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"3\",\r\n  \"family\": \"ping\",\r\n"
          "  \"root\": 0,\r\n  \"scale\": \"\",\r\n  \"track\": \"\",\r\n  \"instance\": 0\r\n}" },
        { "SEND TO WAVES by hand", [&] { EXPECT_TRUE (link.sendKeyScaleToTarget (true, manual)); },
          "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"4\",\r\n  \"family\": \"waves\",\r\n"
          "  \"root\": 9,\r\n  \"scale\": \"Harmonic Minor\",\r\n  \"track\": \"Lead \\\"Vox\\\" \\u00e9\",\r\n"
          "  \"instance\": 4242\r\n}" },
        { "SEND TO ANTARES with a verified key", [&] { EXPECT_TRUE (link.sendKeyScaleToTarget (false, verified)); },
          "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"5\",\r\n  \"family\": \"antares\",\r\n"
          "  \"root\": 2,\r\n  \"scale\": \"Minor\",\r\n  \"track\": \"Vocals\",\r\n  \"instance\": 16777215\r\n}" },
        { "SEND TO WAVES with a scale beyond the table", [&] { EXPECT_TRUE (link.sendKeyScaleToTarget (true, beyondTheTable)); },
          "{\r\n  \"protocol\": \"NUBRA_LIVE_2\",\r\n  \"request\": \"6\",\r\n  \"family\": \"waves\",\r\n"
          "  \"root\": 7,\r\n  \"scale\": \"Whole Tone\",\r\n  \"track\": \"Vocals\",\r\n  \"instance\": 16777215\r\n}" },
    };

    for (const auto& c : cases)
    {
        // Names the trigger in any failure inside this iteration, including EXPECT_TRUE calls made
        // inside c.send.
        SCOPED_TRACE (c.trigger);
        c.send();
        EXPECT_EQ (bytesOf (peer.receiveRequest()), juce::String (c.expected));
        // Each successful send resets the status to waiting, whatever it was before.
        EXPECT_EQ (link.getStatus(), waitingText);
    }

    // With no reply pending and no time passed, this poll leaves the status at waiting, the value
    // the refused sends must not change.
    link.poll();
    const auto statusBefore = link.getStatus();

    EXPECT_FALSE (link.sendKeyScaleToTarget (true, neither));
    EXPECT_FALSE (link.sendKeyScaleToTarget (false, neither));
    // Still 6: a refused send uses no request number, unlike a failed write (see
    // FailedSendIsNeitherConfirmedNorLaterOffline).
    EXPECT_EQ (link.getRequestCounter(), 6);
    EXPECT_EQ (link.getStatus(), statusBefore);

    // The next number on the wire is 7, which confirms the refusals sent nothing.
    link.sendPing();
    EXPECT_EQ (peer.receiveRequestNumber(), "7") << "nothing was sent in between";
}

TEST_F (LiveLinkTest, AcceptsOnlyTheCurrentRepliesOfThePeer)
{
    enum class From { peerPort, otherPort, otherAddress };

    // Takes a juce::var so a case can give the request as a string, a number or a bool.
    const auto reply = [] (const juce::var& request, const char* message, bool ok)
    {
        return StandInLinkPeer::makeReply (request, message, ok).toStdString();
    };
    // Answers request "1", the only request each fresh link in the loop sends.
    const auto okReply = reply ("1", "Waves Tune: A Minor", true);
    // Drops the closing brace and appends one property, so the reply stays otherwise valid and
    // only the extra value is under test; e.g. withExtra ("\"x\": 1") ends in ", \"x\": 1}".
    const auto withExtra = [&] (const std::string& extra) { return okReply.substr (0, okReply.size() - 1) + ", " + extra + "}"; };
    // Pads with trailing spaces to exactly numBytes, which must be at least the reply's size;
    // 16383 bytes are accepted and 16384 refused.
    const auto padded = [&] (size_t numBytes) { return okReply + std::string (numBytes - okReply.size(), ' '); };
    // The reply's own object is one level, so depth 32 adds 31 nested arrays; 32 levels are
    // accepted and 33 refused.
    const auto nested = [&] (size_t depth)
    {
        return withExtra ("\"x\": " + std::string (depth - 1, '[') + std::string (depth - 1, ']'));
    };
    // The message bytes are inserted unescaped, so invalid UTF-8 reaches the link exactly as
    // written here.
    const auto withMessage = [] (const std::string& message)
    {
        return R"({"protocol":"NUBRA_LIVE_2","request":"1","message":")" + message + R"(","ok":true})";
    };

    // Each character in a longer form than UTF-8 allows (C0/C1, E0 80..9F or F0 80..8F leads),
    // which JUCE's reader still decodes as the character.
    const auto overlong = [] (const std::string& text, int numBytes)
    {
        std::string bytes;

        for (const auto c : text)
        {
            // Lead byte: (0xff00 >> numBytes) truncated to char gives 0xC0 for 2 bytes, 0xE0 for 3
            // and 0xF0 for 4, and the character's top bits are ORed in. For ASCII these bits are
            // zero.
            bytes += (char) ((0xff00 >> numBytes) | (c >> (6 * (numBytes - 1))));

            // Continuation bytes carry six bits each, highest first. For '9' (0x39) with numBytes
            // 2 this gives C0 B9, and with 3 it gives E0 80 B9.
            for (auto shift = 6 * (numBytes - 2); shift >= 0; shift -= 6)
                bytes += (char) (0x80 | ((c >> shift) & 0x3f));
        }

        return bytes;
    };
    // Twenty digits, one more than 9223372036854775807 has, so written plainly they are refused as
    // too large (see the numbers list below).
    const auto twentyNines = std::string (20, '9');

    // The same reply for an earlier request, ending in a whole euro sign (E2 82 AC).
    const auto staleEndingInEuro = reply ("2", "Waves Tune: A Minor", true) + "\xe2\x82\xac";

    // Raw bytes, so that a case can hold what no juce::String can. The link reuses its receive
    // buffer, so a case may have it take another datagram from the peer just before.
    struct Case { const char* what; std::string datagram; From from; bool accepted; const char* message; bool ok;
                  // Sent first when not empty, so the link's reused receive buffer still holds its
                  // bytes when the case's datagram arrives; the last case checks that leftover
                  // bytes cannot complete a cut-off character.
                  std::string takenBefore {}; };

    // An accepted reply sets the status to its message (empty when absent) and ok to its ok value,
    // or false without one. A refused reply leaves the link waiting, not ok and still awaiting.
    std::vector<Case> cases
    {
        { "ok reply",               okReply,                                         From::peerPort, true, "Waves Tune: A Minor", true },
        { "error reply",            reply ("1", "No tuner on this track", false),    From::peerPort, true, "No tuner on this track", false },
        { "request as a number",    reply (1, "number", true),                       From::peerPort, true, "number", true },
        { "no message",             R"({"protocol":"NUBRA_LIVE_2","request":"1","ok":true})", From::peerPort, true, "", true },
        { "no ok",                  R"({"protocol":"NUBRA_LIVE_2","request":"1","message":"m"})", From::peerPort, true, "m", false },
        { "brackets in the text",   reply ("1", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", true), From::peerPort, true, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", true },
        { "nesting of 32",          nested (32),                                     From::peerPort, true, "Waves Tune: A Minor", true },
        { "16383 bytes",            padded (16383),                                  From::peerPort, true, "Waves Tune: A Minor", true },
        { "two-, three- and four-byte characters", withMessage ("Waves Tune: E\xe2\x99\xad Minor, caf\xc3\xa9, 5 \xe2\x82\xac, \xf0\x9d\x84\x9e"),
                                                 From::peerPort, true, "Waves Tune: E\xe2\x99\xad Minor, caf\xc3\xa9, 5 \xe2\x82\xac, \xf0\x9d\x84\x9e", true },
        // U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000 and U+10FFFF
        { "the first and last characters of each length and around the surrogates",
          withMessage ("\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"),
          From::peerPort, true, "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true },
        { "wrong request",          reply ("2", "stale", true),                      From::peerPort, false, "", false },
        { "zero-padded request",    reply ("01", "padded", true),                    From::peerPort, false, "", false },
        { "request as true",        reply (true, "bool", true),                      From::peerPort, false, "", false },
        { "wrong protocol",         R"({"protocol":"NUBRA_LIVE_1","request":"1","message":"m","ok":true})", From::peerPort, false, "", false },
        { "no protocol",            R"({"request":"1","message":"m","ok":true})",    From::peerPort, false, "", false },
        { "another sender port",    okReply,                                         From::otherPort, false, "", false },
        { "another sender address", okReply,                                         From::otherAddress, false, "", false },
        { "garbage",                "\xff\xfe\x80 not even text",                     From::peerPort, false, "", false },
        { "truncated JSON",         okReply.substr (0, okReply.size() - 5),          From::peerPort, false, "", false },
        { "ending in a minus",      okReply.substr (0, okReply.size() - 1) + ", \"x\": -", From::peerPort, false, "", false },
        { "an array",               "[" + okReply + "]",                             From::peerPort, false, "", false },
        { "nesting of 33",          nested (33),                                     From::peerPort, false, "", false },
        { "16384 bytes",            padded (16384),                                  From::peerPort, false, "", false },
        { "empty",                  "",                                              From::peerPort, false, "", false },

        // Not UTF-8, and each read by JUCE's reader into a datagram that the link would take
        // unless it refused what is not UTF-8 first. In the first rows the reader sees a digit,
        // a minus sign, a quote or a bracket where the link's byte scan sees none.
        { "20 nines in overlong digits (C0 lead)",    withExtra ("\"x\": " + overlong (twentyNines, 2)),  From::peerPort, false, "", false },
        { "20 nines in overlong digits (E0 80 lead)", withExtra ("\"x\": " + overlong (twentyNines, 3)),  From::peerPort, false, "", false },
        { "20 nines in overlong digits (F0 80 lead)", withExtra ("\"x\": " + overlong (twentyNines, 4)),  From::peerPort, false, "", false },
        { "20 stray continuation bytes B9",      withExtra ("\"x\": " + std::string (20, '\xb9')),       From::peerPort, false, "", false },
        { "ending in an overlong minus",         okReply.substr (0, okReply.size() - 1) + ", \"x\": " + overlong ("-", 2), From::peerPort, false, "", false },
        { "overlong quote hiding nesting of 33", withExtra ("\"x\": \"a" + overlong ("\"", 2) + ", \"y\": " + std::string (32, '[') + std::string (32, ']') + ", \"z\": \"b\""),
                                                 From::peerPort, false, "", false },
        { "nesting of 33 in overlong brackets (C1 lead)", withExtra ("\"x\": " + overlong (std::string (32, '['), 2) + overlong (std::string (32, ']'), 2)),
                                                 From::peerPort, false, "", false },
        { "U+07FF in three bytes (E0 9F BF)",    withMessage ("\xe0\x9f\xbf"),                             From::peerPort, false, "", false },
        { "U+FFFF in four bytes (F0 8F BF BF)",  withMessage ("\xf0\x8f\xbf\xbf"),                         From::peerPort, false, "", false },
        { "surrogate pair for U+1D11E (ED A0 B4 ED B4 9E)", withMessage ("\xed\xa0\xb4\xed\xb4\x9e"),   From::peerPort, false, "", false },
        { "lone surrogate U+D800 (ED A0 80)",    withMessage ("\xed\xa0\x80"),                             From::peerPort, false, "", false },
        { "lone surrogate U+DFFF (ED BF BF)",    withMessage ("\xed\xbf\xbf"),                             From::peerPort, false, "", false },
        { "U+110000 (F4 90 80 80)",              withMessage ("\xf4\x90\x80\x80"),                         From::peerPort, false, "", false },
        { "lead F5",                             withMessage ("\xf5\x80\x80\x80"),                         From::peerPort, false, "", false },
        { "lead FF",                             withMessage ("\xff"),                                     From::peerPort, false, "", false },
        { "stray continuation after a character", withMessage ("caf\xc3\xa9\xa9"),                        From::peerPort, false, "", false },
        { "stray continuation 80 after the reply", okReply + "\x80",                                       From::peerPort, false, "", false },
        { "two-byte character cut short",        withMessage ("caf\xc3 au lait"),                          From::peerPort, false, "", false },
        { "four-byte character cut short",       withMessage ("\xf0\x9d\x84"),                             From::peerPort, false, "", false },
        { "ending in a character cut short",     okReply + "\xe2\x82",                                     From::peerPort, false, "", false },
        { "ending in a lead cut short, where the datagram before has the rest of its character",
                                                 okReply + "\xe2",                                         From::peerPort, false, "", false,
                                                 staleEndingInEuro },
    };

    // A number in a property the link ignores is refused only where JUCE's reader would
    // overflow on it: above 9223372036854775807 before a fraction, whatever its sign, or past
    // 9 digits in an exponent, leading zeros aside, or after a minus sign that no digit follows.
    const std::pair<const char*, bool> numbers[]
    {
        { "1712345678", true },                 { "0.30000000000000004", true },
        { "1.7976931348623157e308", true },     { "-2.2250738585072014e-308", true },
        { "-999999999999999999", true },        { "3.14159265358979323846264338327950288419716939937510", true },
        { "1E+999999999", true },               { "1e-0000000000000000000308", true },
        { R"("123456789012345678901234567890")", true },
        { "9223372036854775807", true },        { "-9223372036854775807", true },
        { "0009223372036854775807e2", true },
        { "9223372036854775808", false },       { "-9223372036854775808", false },
        { "0009223372036854775808.5", false },
        { "9999999999999999999", false },       { "99999999999999999999", false },
        { "-9999999999999999999.5", false },    { "1e99999999999", false },
        { "1e12345678901", false },             { "2.5E-9999999999", false },
        { "-.99999999999999999999", false },    { R"(-"99999999999999999999")", false },
    };

    // Each number becomes property x of the ok reply; an accepted one must still show the ok
    // message with ok true.
    for (const auto& [number, accepted] : numbers)
        cases.push_back ({ number, withExtra (std::string (R"("x": )") + number), From::peerPort,
                           accepted, accepted ? "Waves Tune: A Minor" : "", accepted });

    // A fresh peer and link per case, so the request is always "1" and no datagram or buffered
    // bytes carry over from an earlier case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StandInLinkPeer replier;
        LiveLink freshLink { { "127.0.0.1", replier.getPort() }, [this] { return now; } };
        freshLink.sendPing();
        // ASSERT, so a lost request ends the case before any reply is sent.
        ASSERT_EQ (replier.receiveRequestNumber(), "1");

        if (! c.takenBefore.empty())
            replier.sendToLink (c.takenBefore.data(), c.takenBefore.size());

        if (c.from == From::peerPort)
        {
            replier.sendToLink (c.datagram.data(), c.datagram.size());
        }
        else
        {
            StandInLinkPeer stranger (c.from == From::otherPort ? 0 : replier.getPort(),
                                      c.from == From::otherPort ? "127.0.0.1" : "127.0.0.2");
            // Ends the case if the stranger could not bind, so a refusal is never credited to a
            // datagram that was never sent.
            ASSERT_TRUE (stranger.isBound());
            // Sent to the link's port as the replier saw it, so the datagram reaches the same
            // socket the reply would.
            stranger.sendToLink (c.datagram.data(), c.datagram.size(), replier.getLinkPort());
        }

        // Two datagrams when takenBefore was sent first, one otherwise.
        pollUntilTaken (freshLink, c.takenBefore.empty() ? 1 : 2);
        EXPECT_EQ (freshLink.getStatus().toStdString(), c.accepted ? c.message : waitingText);
        EXPECT_EQ (freshLink.isLastReplyOk(), c.ok);
        EXPECT_EQ (freshLink.isAwaitingReply(), ! c.accepted);
        // The confirmed colour appears only after an accepted reply whose ok is true; an accepted
        // error reply keeps the unconfirmed colour.
        EXPECT_EQ (freshLink.getStatusColour(), c.ok ? 0xffc6ce9du : 0xffd3b088u);

        // Just past the deadline: an accepted reply keeps its message and a refused one gives way
        // to the offline text.
        now += 3500.1;
        freshLink.poll();
        EXPECT_EQ (freshLink.getStatus().toStdString(), c.accepted ? c.message : offlineText);
        // Restored because every case's link reads the same now, so each case starts at the same
        // time.
        now -= 3500.1;
    }
}

// 3500 ms still waits and 3500.01 ms is offline, so the link goes offline only once more than 3500
// ms have passed since the send.
TEST_F (LiveLinkTest, NoReplyGoesOfflineOnceTheDeadlinePasses)
{
    ping();

    now += 3500.0;
    link.poll();
    EXPECT_EQ (link.getStatus(), waitingText);
    EXPECT_TRUE (link.isAwaitingReply());

    now += 0.01;
    link.poll();
    EXPECT_EQ (link.getStatus(), offlineText);
    EXPECT_FALSE (link.isAwaitingReply());
    // Going offline also clears awaiting and ok and restores the unconfirmed colour.
    EXPECT_FALSE (link.isLastReplyOk());
    EXPECT_EQ (link.getStatusColour(), 0xffd3b088u);
}

// A reply to the current request is accepted even after the offline text, replacing it.
TEST_F (LiveLinkTest, LateReplyReplacesTheOfflineText)
{
    const auto request = ping();
    now += 4000.0;
    link.poll();
    ASSERT_EQ (link.getStatus(), offlineText);

    deliver (StandInLinkPeer::makeReply (request, "Auto-Tune Pro: C Major", true));
    EXPECT_EQ (link.getStatus(), "Auto-Tune Pro: C Major");
    EXPECT_TRUE (link.isLastReplyOk());
}

// Only the latest request number is answered; an earlier one is refused even if it arrives first.
TEST_F (LiveLinkTest, OnlyTheLatestRequestIsAnswered)
{
    // The two pings at opening: the reply to the first comes after the second was sent.
    const auto first = ping();
    link.sendPing ("Vocals", 5);
    const auto second = peer.receiveRequestNumber();
    ASSERT_EQ (first, "1");
    ASSERT_EQ (second, "2");

    deliver (StandInLinkPeer::makeReply (first, "first", true));
    // The first reply came after the second ping was sent, so it is refused and the link keeps
    // waiting.
    EXPECT_EQ (link.getStatus(), waitingText);

    deliver (StandInLinkPeer::makeReply (second, "second", true));
    EXPECT_EQ (link.getStatus(), "second");
}

// Forty-one datagrams at no more than 16 per poll need at least three polls, e.g. 16, 16 and 9.
TEST_F (LiveLinkTest, TakesAtMostSixteenDatagramsPerPoll)
{
    const auto request = ping();
    const auto numRejected = 40;

    for (int i = 0; i < numRejected; ++i)
        peer.sendToLink (StandInLinkPeer::makeReply ("stale", "rejected " + juce::String (i), true));

    peer.sendToLink (StandInLinkPeer::makeReply (request, "answered", true));

    pollUntilTaken (link, numRejected + 1, [&] (int taken, int takenSoFar)
    {
        EXPECT_LE (taken, 16);

        // Checked only while the answer is still outstanding. The poll that takes the 41st
        // datagram may also take refused ones, so its status is not checked here.
        if (takenSoFar <= numRejected)
        {
            EXPECT_EQ (link.getStatus(), waitingText) << "after " << takenSoFar << " datagrams";
        }
    });

    EXPECT_EQ (link.getStatus(), "answered");
}

// A failed write clears both the confirmed state and any pending wait, so no deadline can later
// turn it offline.
TEST_F (LiveLinkTest, FailedSendIsNeitherConfirmedNorLaterOffline)
{
    // Larger than any datagram, so the write fails.
    const auto hugeTrack = juce::String::repeatedString ("x", 70000);

    // ping() runs first as the argument, so the reply answers request 1 and confirms the link.
    deliver (StandInLinkPeer::makeReply (ping(), "confirmed", true));
    ASSERT_EQ (link.getStatusColour(), 0xffc6ce9du);

    link.sendPing (hugeTrack, 1);
    EXPECT_EQ (link.getStatus(), "LIVE LINK: could not send");
    EXPECT_EQ (link.getStatusColour(), 0xffd3b088u);
    // The counter is 2 after the confirmed ping and the failed write, because the failed write
    // consumed a number.
    EXPECT_EQ (link.getRequestCounter(), 2) << "a failed write uses up its request number";

    // A new ping starts a wait, and the failed write right after it cancels that wait.
    ping();
    link.sendPing (hugeTrack, 1);
    EXPECT_FALSE (link.isAwaitingReply());

    // Far past any deadline, yet the status stays at the send failure because no reply is awaited.
    now += 10000.0;
    link.poll();
    EXPECT_EQ (link.getStatus(), "LIVE LINK: could not send");
}

// No link bound to an address other than a loopback one gets a socket. That includes a
// non-loopback address, unreadable text, an out-of-range octet, the any-address, an empty string
// and a loopback address with a zero-padded octet.
TEST (LiveLink, UnusableBindAddressLeavesNoSocket)
{
    // JUCE would bind text it cannot read to the broadcast address, and an empty one to every
    // interface: the link takes nothing but a loopback address.
    for (const auto* address : { "203.0.113.7", "not an address", "256.0.0.1", "0.0.0.0", "", "127.0.0.01" })
    {
        SCOPED_TRACE (address);
        StandInLinkPeer peer;
        // Constructed without a clock; the link must still refuse every operation, and a send
        // without a socket uses no request number.
        LiveLink link { { address, peer.getPort() } };

        EXPECT_FALSE (link.isSocketReady());
        link.sendPing();
        EXPECT_EQ (link.getStatus(), "LIVE LINK: local socket unavailable");
        EXPECT_EQ (link.getRequestCounter(), 0);
        EXPECT_EQ (link.poll(), 0);
        EXPECT_FALSE (link.isAwaitingReply());
    }
}

TEST_F (LiveLinkTest, BracketFloodIsHarmlessOnASmallStack)
{
    // Sent from the test thread before the flood, so the flooding thread only has to deliver the
    // answer.
    const auto request = ping();
    StandInLinkPeer stranger;

    // A host's message thread may have no more stack than this.
    struct SmallStackThread : juce::Thread
    {
        explicit SmallStackThread (std::function<void()> workToDo)
            : juce::Thread ("Small stack", 1024 * 1024), work (std::move (workToDo)) {}

        void run() override { work(); }

        std::function<void()> work;
    };

    const auto flood = [] (int numBytes) { return juce::String::repeatedString ("[", numBytes); };

    // One at a time, so that the socket's receive buffer never has to hold them all.
    SmallStackThread thread ([&]
    {
        // The stranger's floods are refused by sender before parsing; the peer's are refused by
        // size (16384) or by nesting depth (16383), which are limits its parse must enforce.
        for (auto* sender : { &stranger, &peer })
        {
            for (const auto numBytes : { 16384, 16383 })
            {
                // Sent to the link's port as the peer saw it, so the stranger reaches the same
                // socket.
                sender->sendToLink (flood (numBytes), peer.getLinkPort());
                pollUntilTaken (link, 1);
            }
        }

        peer.sendToLink (StandInLinkPeer::makeReply (request, "still standing", true));
        pollUntilTaken (link, 1);
    });

    // startThread reports whether the thread started; waiting with -1 has no timeout.
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (-1));

    // The link survived the flood and still accepts the current reply.
    EXPECT_EQ (link.getStatus(), "still standing");
}

//==============================================================================
namespace
{
    /** Talks to the script's real port, so it is registered only for the run that holds that
        port for itself (see tests/CMakeLists.txt); no other run of the suite ever touches it. */
    class LiveLinkOnTheRealPort : public testing::Test
    {
    public:
        // Uses the default-constructed link, so the defaults of endpoint and clock are what is
        // tested here.
        void TestBody() override
        {
            // Binds the script's default port and fails at once if another process holds it.
            StandInLinkPeer script (26782);
            ASSERT_TRUE (script.isBound()) << "port 26782 is taken";

            LiveLink link;
            link.sendPing();
            // Two pings as at opening, answered below in order; only the second counts.
            link.sendPing ("Vocals", 9);
            EXPECT_EQ (script.receiveRequestNumber(), "1");
            EXPECT_EQ (script.receiveRequestNumber(), "2");

            script.sendToLink (StandInLinkPeer::makeReply ("1", "first ping", true));
            script.sendToLink (StandInLinkPeer::makeReply ("2", "NUBRA_Link 2 ready", true));
            // Both replies are taken. The first answers an earlier request and is refused, so the
            // status is the second's message.
            pollUntilTaken (link, 2);
            EXPECT_EQ (link.getStatus(), "NUBRA_Link 2 ready");

            LiveLink::KeyScaleSource source;
            // A verified key 4 with scale index 0 must go out as root 4 and scale "Major".
            source.analysis.verified = true;
            source.analysis.key = 4;
            source.analysis.scale = 0;
            ASSERT_TRUE (link.sendKeyScaleToTarget (true, source));

            const auto request = juce::JSON::parse (bytesOf (script.receiveRequest()));
            EXPECT_EQ (request["family"].toString(), "waves");
            EXPECT_EQ ((int) request["root"], 4);
            EXPECT_EQ (request["scale"].toString(), "Major");

            // Echoes the request's own request value, whatever type the parse gave it.
            script.sendToLink (StandInLinkPeer::makeReply (request["request"], "Waves Tune: E Major", true));
            pollUntilTaken (link, 1);
            EXPECT_EQ (link.getStatus(), "Waves Tune: E Major");
            EXPECT_TRUE (link.isLastReplyOk());
        }
    };

    // Runs during static initialisation, before any test starts, so the test exists only in runs
    // where the environment variable is exactly "1".
    [[maybe_unused]] const bool realPortTestRegistered = []
    {
        if (juce::SystemStats::getEnvironmentVariable ("BRONDEL_LIVE_LINK_REAL_PORT", {}) != "1")
            return false;

        // The factory returns a new fixture for each run, and GoogleTest takes ownership of it;
        // the null type and value parameters mark this as a plain test.
        testing::RegisterTest ("LiveLinkOnTheRealPort", "PingsAndSendsEndToEnd", nullptr, nullptr,
                               __FILE__, __LINE__, [] () -> testing::Test* { return new LiveLinkOnTheRealPort(); });
        return true;
    }();
}
