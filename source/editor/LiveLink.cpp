#include "LiveLink.h"

#include "shared/ScaleTable.h"
#include "shared/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
    // The script sends one flat object. JUCE's JSON reader recurses once per bracket and expects
    // valid UTF-8, so a datagram that could exhaust the stack or mislead it is dropped unread.
    constexpr int maxNesting = 32;

    // The reader adds up a number's integer digits in an int64 before it applies the sign, and an
    // exponent's digits in an int, unbounded, so a larger run overflows it (leading zeros add
    // nothing); a fraction's digits go into a buffer of fixed size, and any number of them is safe.
    constexpr std::string_view largestInteger = "9223372036854775807";
    constexpr size_t maxExponentDigits = 9;

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** Whether the reader can take the run of digits from first up to end, judged by the
        characters before it. */
    bool isSafeDigitRun (const char* data, int first, int end)
    {
        const auto before = [&] (int distance) { return first >= distance ? data[first - distance] : '\0'; };
        const auto isExponentMark = [] (char c) { return c == 'e' || c == 'E'; };

        auto significant = first;

        while (significant < end && data[significant] == '0')
            ++significant;

        const std::string_view digits (data + significant, (size_t) (end - significant));

        if (before (1) == '.')
            return true;

        if (isExponentMark (before (1)) || ((before (1) == '+' || before (1) == '-') && isExponentMark (before (2))))
            return digits.size() <= maxExponentDigits;

        // Runs of equal length compare as their numbers do.
        return digits.size() < largestInteger.size()
               || (digits.size() == largestInteger.size() && digits <= largestInteger);
    }

    bool isSafeToParse (const char* data, int numBytes)
    {
        if (std::memchr (data, 0, (size_t) numBytes) != nullptr
            || ! Utf8::isWellFormed (data, (size_t) numBytes))
            return false;

        int depth = 0;
        char quote = 0;

        for (int i = 0; i < numBytes; ++i)
        {
            const auto c = data[i];

            if (quote != 0)
            {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = 0;

                continue;
            }

            if (isDigit (c))
            {
                auto end = i + 1;

                while (end < numBytes && isDigit (data[end]))
                    ++end;

                if (! isSafeDigitRun (data, i, end))
                    return false;

                i = end - 1;
            }
            else if (c == '-' && ! (i + 1 < numBytes && isDigit (data[i + 1])))
            {
                return false;   // the reader takes whatever follows, the text's end too, for the first digit
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if ((c == '[' || c == '{') && ++depth > maxNesting)
            {
                return false;
            }
            else if (c == ']' || c == '}')
            {
                depth = std::max (0, depth - 1);
            }
        }

        return true;
    }

    /** JUCE binds text it cannot read as an address to the broadcast address, and an empty text
        to every interface; the link listens on a loopback address written out in full or nowhere. */
    bool isLoopbackAddress (const juce::String& text)
    {
        const juce::IPAddress address (text);
        return ! address.isIPv6 && address.address[0] == 127 && address.toString() == text;
    }

    /** A reply's request number compares by its text, whether it came as a string or a number. */
    bool isRequestNumber (const juce::var& value, juce::int64 request)
    {
        return (value.isString() || value.isInt() || value.isInt64())
               && value.toString() == juce::String (request);
    }
}

LiveLink::LiveLink()
    : LiveLink (Endpoint {})
{
}

LiveLink::LiveLink (Endpoint where, Clock clockToUse)
    : endpoint (std::move (where)),
      clock (std::move (clockToUse))
{
    // No other socket may share the port and read the replies meant for this one.
    socket.setEnablePortReuse (false);
    socketReady = isLoopbackAddress (endpoint.bindAddress) && socket.bindToPort (0, endpoint.bindAddress);
}

juce::String LiveLink::createMessage (juce::int64 request, const juce::String& family, int root,
                                      const juce::String& scale, const juce::String& track, int instance)
{
    auto* message = new juce::DynamicObject();
    const juce::var messageVar (message);

    message->setProperty ("protocol", protocol);
    message->setProperty ("request", juce::String (request));
    message->setProperty ("family", family);
    message->setProperty ("root", root);
    message->setProperty ("scale", scale);
    message->setProperty ("track", track);
    message->setProperty ("instance", instance);

    return juce::JSON::toString (messageVar, false, 15);
}

void LiveLink::send (const juce::String& family, int root, const juce::String& scale,
                     const juce::String& track, int instance)
{
    if (! socketReady)
    {
        status = noSocketText;
        return;
    }

    const auto message = createMessage (++requestCounter, family, root, scale, track, instance);
    const auto written = socket.write (peerAddress, endpoint.peerPort,
                                       message.toRawUTF8(), (int) message.getNumBytesAsUTF8());

    if (written < 0)
    {
        // Nothing is on its way: no deadline may later claim the script is offline, and the
        // line must not keep the colour of an earlier confirmation.
        awaitingReply = false;
        lastReplyOk = false;
        status = sendFailedText;
        return;
    }

    replyDeadlineMs = clock() + replyTimeoutMs;
    awaitingReply = true;
    lastReplyOk = false;
    status = waitingText;
}

void LiveLink::sendPing (const juce::String& track, int instance)
{
    send ("ping", 0, {}, track, instance);
}

bool LiveLink::sendKeyScaleToTarget (bool toWaves, const KeyScaleSource& source)
{
    if (! (source.manualMode || source.analysis.verified))
        return false;

    const auto family = toWaves ? "waves" : "antares";

    if (source.manualMode)
    {
        send (family, source.selectedKey, source.selectedScale, source.track, source.instance);
        return true;
    }

    const auto& analysis = source.analysis;
    send (family, analysis.key, ScaleTable::scaleNames[(size_t) ScaleTable::clampRow (analysis.scale)],
          source.track, source.instance);
    return true;
}

int LiveLink::poll()
{
    int taken = 0;

    while (socketReady && taken < maxDatagramsPerPoll && socket.waitUntilReady (true, 0) > 0)
    {
        juce::String senderAddress;
        int senderPort = 0;
        const auto numBytes = socket.read (datagram.data(), (int) datagram.size(), false,
                                           senderAddress, senderPort);
        ++taken;

        if (isFromPeer (numBytes, senderAddress, senderPort))
            takeReply (datagram.data(), numBytes);
    }

    if (awaitingReply && clock() > replyDeadlineMs)
    {
        awaitingReply = false;
        lastReplyOk = false;
        status = offlineText;
    }

    return taken;
}

bool LiveLink::isFromPeer (int numBytes, const juce::String& senderAddress, int senderPort) const
{
    return numBytes > 0 && numBytes <= maxReplyBytes
           && senderAddress == peerAddress
           && senderPort == endpoint.peerPort;
}

void LiveLink::takeReply (const char* data, int numBytes)
{
    if (! isSafeToParse (data, numBytes))
        return;

    juce::var reply;

    if (juce::JSON::parse (juce::String::fromUTF8 (data, numBytes), reply).failed())
        return;

    const auto* object = reply.getDynamicObject();

    if (object == nullptr
        || object->getProperty ("protocol").toString() != protocol
        || ! isRequestNumber (object->getProperty ("request"), requestCounter))
        return;

    status = object->getProperty ("message").toString();
    lastReplyOk = (bool) object->getProperty ("ok");
    awaitingReply = false;
}
