#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A three-octave keyboard strip that marks the root and the notes of the active key and scale. */
class PianoView : public juce::Component
{
public:
    PianoView() = default;

    void paint (juce::Graphics&) override;

    static inline const juce::Colour rootKeyColour { 0xffe4a05b }, scaleKeyColour { 0xff708c80 },
                                     pianoLabelColour { 0xff17191d };

    /** The colour of the key of a pitch class (any octave) for the fields as they stand. */
    juce::Colour keyColour (int pitchClass) const;

    int displayRoot = 0;
    int displayScale = 0;
    /** Root and scale are known; when false nothing is marked. */
    bool keyDefinite = false;
    bool flatSpelling = false;

private:
    static bool isBlackKey (int pitchClass) noexcept;
    bool isRoot (int pitchClass) const;
    bool isInScale (int pitchClass) const;
    juce::String labelFor (int pitchClass) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoView)
};
