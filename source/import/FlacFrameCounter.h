#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The sample frames that a FLAC stream really holds, found by decoding it to its end as JUCE's
    FLAC reader does, keeping nothing.

    JUCE's reader takes its length from the total in the stream's header, reads silence past the
    real end and reports success, so a damaged or unfinished file can claim hours it does not hold.
*/
class FlacFrameCounter
{
public:
    /** The frames decoded from the stream's current position to its end; 0 when nothing decodes.
        shouldExit, when set, is asked before every read and every frame: once it answers true the
        count stops there, with the frames counted so far. */
    static juce::int64 countFrames (juce::InputStream& stream, const std::function<bool()>& shouldExit = nullptr);
};
