#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>

// Every test binary runs with JUCE's message manager in place, as inside a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A program not given a display runs without one. Left alone, JUCE would try ":0", which on a
    // shared machine may be another suite's private display that goes away while this one uses it.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":no-display", 1);

    const juce::ScopedJuceInitialiser_GUI juce;

    // A host handles X errors itself; Xlib's default handler ends the process on the first one.
    // A bare virtual display without a window manager lacks atoms that JUCE's windows name.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    return RUN_ALL_TESTS();
}
