#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

/** Stands in for the companion script on loopback: reads the link's requests and sends it
    whatever datagrams a test asks for, from its own address and port. */
class StandInLinkPeer
{
public:
    /** Port 0 lets the system choose a private port. */
    explicit StandInLinkPeer (int port = 0, const juce::String& address = "127.0.0.1")
    {
        socket.setEnablePortReuse (false);
        bound = socket.bindToPort (port, address);
    }

    bool isBound() const noexcept   { return bound; }
    int getPort() const noexcept    { return socket.getBoundPort(); }

    /** The link's port, known once its first request has arrived. */
    int getLinkPort() const noexcept    { return linkPort; }

    /** The next request as its exact bytes, or an empty block when none comes within 5 s. */
    juce::MemoryBlock receiveRequest()
    {
        if (socket.waitUntilReady (true, 5000) <= 0)
            return {};

        juce::MemoryBlock bytes (65536);
        juce::String senderAddress;
        int senderPort = 0;
        const auto numBytes = socket.read (bytes.getData(), (int) bytes.getSize(), false, senderAddress, senderPort);

        EXPECT_EQ (senderAddress, "127.0.0.1");
        linkPort = senderPort;
        bytes.setSize ((size_t) juce::jmax (0, numBytes));
        return bytes;
    }

    /** The "request" of the next request, as text. */
    juce::String receiveRequestNumber()
    {
        const auto bytes = receiveRequest();
        return juce::JSON::parse (bytes.toString()).getProperty ("request", {}).toString();
    }

    void sendToLink (const void* data, size_t numBytes, int toPort = 0)
    {
        ASSERT_NE (linkPort + toPort, 0) << "the link has sent nothing yet";
        const auto written = socket.write ("127.0.0.1", toPort != 0 ? toPort : linkPort, data, (int) numBytes);
        ASSERT_EQ (written, (int) numBytes);
    }

    void sendToLink (const juce::String& text, int toPort = 0)
    {
        sendToLink (text.toRawUTF8(), text.getNumBytesAsUTF8(), toPort);
    }

    /** A reply as the script writes it. */
    static juce::String makeReply (const juce::var& request, const juce::String& message, bool ok)
    {
        auto* reply = new juce::DynamicObject();
        const juce::var replyVar (reply);
        reply->setProperty ("protocol", "NUBRA_LIVE_2");
        reply->setProperty ("request", request);
        reply->setProperty ("message", message);
        reply->setProperty ("ok", ok);
        return juce::JSON::toString (replyVar, true);
    }

private:
    juce::DatagramSocket socket { false };
    bool bound = false;
    int linkPort = 0;
};
