#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A three-octave keyboard strip that marks the root and the notes of the active key and scale. */
class PianoView : public juce::Component
{
public:
    PianoView() = default;

    int displayRoot = 0;
    int displayScale = 0;
    /** Root and scale are known; when false nothing is marked. */
    bool keyDefinite = false;
    bool flatSpelling = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoView)
};
