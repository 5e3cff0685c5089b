#pragma once

#include "editor/TovarinAudioProcessorEditor.h"
#include "processor/TovarinAudioProcessor.h"

/** The processor whose editors' live link talks to a private port instead of the companion
    script's, so that a test's editor never disturbs, nor is disturbed by, whatever listens there.
    Until a test points the link elsewhere, its requests land in a socket nobody reads. */
class PrivateLinkProcessor : public TovarinAudioProcessor
{
public:
    PrivateLinkProcessor()
    {
        sink.bindToPort (0, "127.0.0.1");
        linkEndpoint.peerPort = sink.getBoundPort();
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new TovarinAudioProcessorEditor (*this, linkEndpoint);
    }

    LiveLink::Endpoint linkEndpoint;

private:
    juce::DatagramSocket sink { false };
};
