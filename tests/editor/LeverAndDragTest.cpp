/*
 * Drives the editor's drag controls with scripted mouse, wheel and key steps. Each script's result
 * is checked three ways: the value left on the control's parameter, how many change gestures it
 * began, and any parameters it set on the side. A script is a list of Steps built by small helpers
 * and joined with +, and play turns each step into a call on the control with a constructed
 * MouseEvent or KeyPress. The case table pairs a control, its parameter and start value with a
 * script and the expected outcome. One test runs every case in a fresh editor, and two more check
 * that root and scale changes stop listening first and which key presses report as used.
 */
#include "EditorFixture.h"

#include "processor/ParameterLayout.h"

namespace
{
    using Editor = TovarinAudioProcessorEditor;
    namespace id = ParameterIDs;

    /** One step of a mouse or keyboard script, in the control's local units. */
    struct Step
    {
        // Coordinates are in the control's own pixels. mods defaults to the left button, so press,
        // drag and release steps need none, while key steps pass their own.
        enum Kind { down, drag, up, key, wheel } kind;
        float x = 0.0f, y = 0.0f;
        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier;
        int keyCode = 0;
    };

    Step press (float x, float y)      { return { Step::down, x, y }; }
    Step rightPress (float x, float y) { return { Step::down, x, y, juce::ModifierKeys::rightButtonModifier }; }
    Step moveTo (float x, float y)     { return { Step::drag, x, y }; }
    Step release (float x, float y)    { return { Step::up, x, y }; }
    Step arrow (int keyCode, juce::ModifierKeys mods = {}) { return { Step::key, 0, 0, mods, keyCode }; }
    // A wheel step at (5, 5) with no button held; play gives it a small upward delta.
    Step wheelUp()                     { return { Step::wheel, 5, 5, {} }; }

    std::vector<Step> click (float x, float y, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        return { { Step::down, x, y, button }, { Step::up, x, y, button } };
    }

    std::vector<Step> dragBy (float dx, float dy)
    {
        // The press starts 60 pixels down, so an upward drag of 60 still ends at y 0.
        return { press (10, 60), moveTo (10 + dx, 60 + dy), release (10 + dx, 60 + dy) };
    }

    // Any name not listed, powerLever included, gives the power lever.
    DragControl& controlNamed (Editor& e, const juce::String& member)
    {
        if (member == "rootKnob")     return ui (e).rootKnob;
        if (member == "scaleLever")   return ui (e).scaleLever;
        if (member == "formantLever") return ui (e).formantLever;
        if (member == "modeLever")    return ui (e).modeLever;
        if (member == "pitchLever")   return ui (e).pitchLever;
        return ui (e).powerLever;
    }

    // Event and originator are both the control, and the event time doubles as the mouse-down
    // time. The event counts as dragged only when at differs from downAt.
    juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                juce::ModifierKeys mods, juce::Time time)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, time, downAt, time, 1, at != downAt };
    }

    /** Plays the script on the control; returns whether the last key press was used. */
    bool play (DragControl& control, const std::vector<Step>& script)
    {
        // Static, so times keep rising by 50 ms per step across every script in the run and never
        // go back between cases.
        static juce::int64 clock = 1000000;
        // Set by each down step and carried into later drag and up steps.
        juce::Point<float> downAt;
        bool keyUsed = false;

        for (const auto& step : script)
        {
            const juce::Point<float> at { step.x, step.y };
            const juce::Time time (clock += 50);

            switch (step.kind)
            {
                case Step::down:  downAt = at; control.mouseDown (makeEvent (control, at, at, step.mods, time)); break;
                case Step::drag:  control.mouseDrag (makeEvent (control, at, downAt, step.mods, time)); break;
                case Step::up:    control.mouseUp (makeEvent (control, at, downAt, step.mods, time)); break;
                // Only the answer to the last key step is kept and returned.
                case Step::key:   keyUsed = control.keyPressed (juce::KeyPress (step.keyCode, step.mods, 0)); break;
                case Step::wheel:
                {
                    // A deltaY of 0.1 with no deltaX is one small upward turn.
                    juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
                    control.mouseWheelMove (makeEvent (control, at, at, step.mods, time), wheel);
                    break;
                }
            }
        }

        return keyUsed;
    }

    struct SideEffect { const char* parameterID; float expected; };

    struct Case
    {
        const char* what;
        const char* member;
        const char* parameterID;
        float start;
        std::vector<Step> script;
        float expected;
        int gestures;           // on the control's own parameter
        // Parameters other than the control's own, each with the value it must hold after the
        // script.
        std::vector<SideEffect> alsoSets {};
    };

    // Joins two scripts, as in the case that drags and then right-drags.
    std::vector<Step> operator+ (std::vector<Step> a, const std::vector<Step>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    const auto up = juce::KeyPress::upKey;
    const auto down = juce::KeyPress::downKey;
    // scaleLock at 1 is the manual mode that root and scale controls enter; at 0 it shows they
    // stayed automatic.
    const auto manual = SideEffect { id::scaleLock, 1.0f };
    const auto stillAuto = SideEffect { id::scaleLock, 0.0f };

    const std::vector<Case>& cases()
    {
        // The scale expectations fit 24 pixels per row, with half rows rounding to even. From
        // Major on row 2, 36 down is 1.5 rows, which rounds to 2 and reaches row 4 (scale 4); 12
        // down is 0.5 and rounds to 0. 60 up is 2.5, rounds to 2 and reaches row 0 (scale 3), and
        // 200 down stops at row 5. A horizontal drag of 10 leaves the power lever at 0, where a
        // click would have toggled it.
        static const std::vector<Case> all
        {
            // Two-position levers: a click toggles against the value at mouse-down, a drag sets.
            { "click at 0", "pitchLever", id::tuneOn, 0, click (10, 10), 1, 1 },
            { "click at 1", "pitchLever", id::tuneOn, 1, click (10, 10), 0, 1 },
            { "3 pixels is still a click", "formantLever", id::formant, 0, dragBy (0, -3), 1, 1 },
            { "drag up 4 sets 1", "formantLever", id::formant, 0, dragBy (0, -4), 1, 1 },
            { "drag down 4 sets 0", "formantLever", id::formant, 1, dragBy (0, 4), 0, 1 },
            { "drag down 4 from 0 stays 0", "formantLever", id::formant, 0, dragBy (0, 4), 0, 1 },
            { "up then back past the press", "powerLever", id::compOn, 0,
              { press (10, 20), moveTo (10, 16), moveTo (10, 24), release (10, 24) }, 0, 1 },
            { "up, then back within 3", "powerLever", id::compOn, 0,
              { press (10, 20), moveTo (10, 10), moveTo (10, 22), release (10, 22) }, 1, 1 },
            { "horizontal drag of 10", "powerLever", id::compOn, 0, dragBy (10, 0), 0, 1 },
            { "right click toggles a lever", "pitchLever", id::tuneOn, 0, click (10, 10, juce::ModifierKeys::rightButtonModifier), 1, 1 },
            { "arrow up", "pitchLever", id::tuneOn, 0, { arrow (up) }, 1, 1 },
            { "arrow up at the top", "pitchLever", id::tuneOn, 1, { arrow (up) }, 1, 0 },
            { "mode lever turns the compressor on", "modeLever", id::mode, 0, click (5, 5), 1, 1, { { id::compOn, 1 } } },
            { "mode lever key turns it on", "modeLever", id::mode, 1, { arrow (down) }, 0, 1, { { id::compOn, 1 } } },
            { "mode lever wheel turns it on", "modeLever", id::mode, 0, { wheelUp() }, 1, 1, { { id::compOn, 1 } } },

            // The scale selector steps through the rows of the list: 3 2 0 1 4 5 from the top.
            { "Major, 36 down", "scaleLever", id::scale, 0, dragBy (0, 36), 4, 1, { manual } },
            { "Major, 12 down rounds to even", "scaleLever", id::scale, 0, dragBy (0, 12), 0, 1, { manual } },
            { "Major, 60 up", "scaleLever", id::scale, 0, dragBy (0, -60), 3, 1, { manual } },
            { "Major, 200 down", "scaleLever", id::scale, 0, dragBy (0, 200), 5, 1, { manual } },
            { "Minor, 24 up", "scaleLever", id::scale, 1, dragBy (0, -24), 0, 1, { manual } },
            { "arrow up from Major", "scaleLever", id::scale, 0, { arrow (up) }, 2, 1, { manual } },
            { "arrow down from Major", "scaleLever", id::scale, 0, { arrow (down) }, 1, 1, { manual } },
            { "arrow up at the top row", "scaleLever", id::scale, 3, { arrow (up) }, 3, 0, { manual } },
            { "arrow down at the bottom row", "scaleLever", id::scale, 5, { arrow (down) }, 5, 0, { manual } },
            { "shift arrow is no row step", "scaleLever", id::scale, 0, { arrow (up, juce::ModifierKeys::shiftModifier) }, 0, 0, { manual } },
            { "wheel is off on the selector", "scaleLever", id::scale, 0, { wheelUp() }, 0, 0, { stillAuto } },

            // The root knob is a plain slider that enters manual mode first.
            { "root drag up 40", "rootKnob", id::key, 3, dragBy (0, -40), 5, 1, { manual } },
            { "root arrow up", "rootKnob", id::key, 3, { arrow (up) }, 4, 1, { manual } },
            { "root arrow up at B", "rootKnob", id::key, 11, { arrow (up) }, 11, 0, { manual } },
            { "root wheel enters manual mode", "rootKnob", id::key, 3, { wheelUp() }, 4, 1, { manual } },
            { "root right click flips the spelling only", "rootKnob", id::key, 3,
              click (10, 10, juce::ModifierKeys::rightButtonModifier), 3, 0, { stillAuto, { id::flatNotes, 1 } } },
            { "right drag after an earlier drag moves nothing", "rootKnob", id::key, 3,
              dragBy (0, -40) + std::vector<Step> { rightPress (10, 60), moveTo (10, 0), release (10, 0) },
              5, 1, { manual, { id::flatNotes, 1 } } },
        };

        return all;
    }
}

using LeverAndDrag = EditorFixture;

TEST_F (LeverAndDrag, MouseAndKeyScriptsGiveTheirValueAndGestures)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        // Each case opens a new editor, and the loop resets it at the end, so no state carries
        // into the next case.
        openEditor();
        setRaw (c.parameterID, c.start);
        // scaleLock, compOn and flatNotes start cleared, so that each side effect shows as a
        // change. compOn keeps the start value only when it is the case's own parameter.
        setRaw (id::scaleLock, 0.0f);
        setRaw (id::compOn, juce::String (c.parameterID) == id::compOn ? c.start : 0.0f);
        setRaw (id::flatNotes, 0.0f);

        auto& control = controlNamed (*editor, c.member);
        // The control must already show the start value before the script runs.
        ASSERT_EQ (control.getValue(), c.start);

        // Created after the start values are set, so only gestures begun from here on are counted.
        GestureCounter gestures (processor);
        play (control, c.script);

        EXPECT_EQ (raw (c.parameterID), c.expected);
        EXPECT_EQ (control.getValue(), c.expected);
        EXPECT_EQ (gestures.begun (c.parameterID), c.gestures);
        EXPECT_TRUE (gestures.balanced());

        for (const auto& effect : c.alsoSets)
            EXPECT_EQ (raw (effect.parameterID), effect.expected) << effect.parameterID;

        editor.reset();
    }
}

TEST_F (LeverAndDrag, InteractionWithRootOrScaleStopsListeningBeforeTheChange)
{
    openEditor();
    processor.listeningAnalyzer.startListening();
    ASSERT_TRUE (processor.listeningAnalyzer.isListening());

    bool manualBeforeChange = false;
    // Runs when the knob's value changes and records whether manual mode and scaleLock were
    // already set at that moment.
    ui (*editor).rootKnob.onValueChange = [&] { manualBeforeChange = ui (*editor).manualMode && raw (id::scaleLock) == 1.0f; };
    play (ui (*editor).rootKnob, { wheelUp() });

    EXPECT_TRUE (manualBeforeChange);
    EXPECT_FALSE (processor.listeningAnalyzer.isListening());
    EXPECT_EQ (ui (*editor).listenerStatusLabel.getText(), "MANUAL SCALE");
}

TEST_F (LeverAndDrag, KeysReportWhetherTheyWereUsed)
{
    openEditor();
    setRaw (id::scale, 3.0f);

    // At the top row an up arrow changes nothing yet still reports as used. A shifted arrow on the
    // selector and a letter key on a lever report as unused, and the root knob takes the left
    // arrow.
    EXPECT_TRUE (play (ui (*editor).scaleLever, { arrow (up) })) << "at the top row";
    EXPECT_FALSE (play (ui (*editor).scaleLever, { arrow (up, juce::ModifierKeys::shiftModifier) }));
    EXPECT_FALSE (play (ui (*editor).pitchLever, { arrow ('a') }));
    EXPECT_TRUE (play (ui (*editor).rootKnob, { arrow (juce::KeyPress::leftKey) }));
}
