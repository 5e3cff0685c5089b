/*
 * Checks the editor's component set against one table. It covers each control's name, bounds,
 * visibility, tooltip, stacking place and attached parameter. Other tests cover the knobs' drag
 * behaviour, the two-way link between controls and parameters, and that opening changes no
 * parameter and leaves the analyser alone. The rest cover note spelling and fifty opens and
 * closes. Rows reach members through ui, and their position in the table is compared with the
 * content component's child order. readControl and writeControl let one loop drive sliders,
 * buttons and combo boxes alike, in raw parameter values.
 */
#include "EditorFixture.h"

#include "processor/ParameterLayout.h"

namespace
{
    using Editor = TovarinAudioProcessorEditor;
    using Area = juce::Rectangle<int>;

    // One expected component: member names it in traces, get reaches it on an editor, and
    // parameterID is null when no parameter is attached.
    struct Row
    {
        const char* member;
        std::function<juce::Component& (Editor&)> get;
        const char* name;
        Area bounds;          // in artwork units; empty for the hidden ones
        bool shown;
        const char* tooltip;   // exact
        const char* parameterID;
    };

    // Fills a Row's first two fields from one member name: its text for traces and a lambda
    // returning that member of an editor.
    #define MEMBER(m) #m, [] (Editor& e) -> juce::Component& { return ui (e).m; }

    /** The whole component set, in stacking order from bottom to top. */
    const std::vector<Row>& componentSet()
    {
        // Built once, on first use. Several rows share a parameter: key is on keyBox and rootKnob,
        // scale on scaleBox and scaleLever, and compOn on powerToggle and powerLever.
        static const std::vector<Row> rows
        {
            { MEMBER (listenButton), "listen", { 176, 287, 74, 73 }, true,
              "Listens until key and tempo are stable. Starts automatically once on a new plugin instance.", nullptr },
            { MEMBER (importButton), "IMPORT AUDIO", { 175, 451, 112, 73 }, true, "", nullptr },
            { MEMBER (manualButton), "MANUAL", { 175, 608, 112, 74 }, true, "MANUAL: select the ROOT and SCALE knobs.", nullptr },
            { MEMBER (sendWavesButton), "SEND TO WAVES", { 485, 612, 77, 71 }, true, "", nullptr },
            { MEMBER (sendAntaresButton), "SEND TO ANTARES", { 696, 612, 77, 71 }, true, "", nullptr },
            { MEMBER (linkButton), "linkDisplay", { 639, 249, 31, 23 }, true,
              "Check the connection to the Ableton Live control-surface script.", nullptr },
            { MEMBER (spectrumButton), "spectrumDisplay", { 673, 249, 31, 23 }, true,
              "Switch live frequency spectrum / audio waveform.", nullptr },
            { MEMBER (powerToggle), "power", { 1423, 751, 53, 53 }, true,
              "Compressor power. Enable to use Gain and Peak Reduction.", ParameterIDs::compOn },
            { MEMBER (bypassToggle), "BYPASS", { 1165, 793, 89, 41 }, true, "", ParameterIDs::bypass },
            { MEMBER (listenerStatusLabel), "listenerStatus", {}, false, "", nullptr },
            { MEMBER (linkStatusLabel), "", { 454, 721, 387, 16 }, true, "", nullptr },
            { MEMBER (tempoLabel), "", {}, false, "", nullptr },
            { MEMBER (scaleLabel), "", {}, false, "", nullptr },
            { MEMBER (keyLabel), "", {}, false, "", nullptr },
            { MEMBER (keyBox), "key", {}, false, "", ParameterIDs::key },
            { MEMBER (scaleBox), "scale", {}, false, "", ParameterIDs::scale },
            { MEMBER (speedKnob), "retune", { 915, 593, 112, 112 }, true, "RETUNE: 72.0 %", ParameterIDs::retune },
            { MEMBER (humanizeKnob), "humanize", { 1038, 593, 112, 112 }, true, "HUMANIZE: 22.0 %", ParameterIDs::humanize },
            { MEMBER (mixKnob), "mix", { 1168, 593, 112, 112 }, true, "MIX: 100.0 %", ParameterIDs::tuneMix },
            { MEMBER (peakKnob), "peak", { 1391, 456, 82, 82 }, true, "PEAK: 34.0 %", ParameterIDs::peak },
            { MEMBER (gainKnob), "gain", { 1391, 610, 82, 82 }, true, "GAIN: 2.0 dB", ParameterIDs::gain },
            { MEMBER (waveformView), "", { 439, 282, 387, 182 }, true, "", nullptr },
            { MEMBER (pianoView), "", { 491, 864, 278, 47 }, false, "", nullptr },
            { MEMBER (voiceTypeToggle), "voiceType", { 924, 387, 60, 22 }, true,
              "M/F input range: M 55-1000 Hz, F 80-1500 Hz. Select the range that fits the voice.", ParameterIDs::voiceType },
            { MEMBER (pianoRollToggle), "piano", { 423, 783, 56, 57 }, true, "", nullptr },
            { MEMBER (compareAButton), "A", { 713, 793, 44, 41 }, true, "", nullptr },
            { MEMBER (compareBButton), "B", { 781, 793, 44, 41 }, true, "", nullptr },
            { MEMBER (presetButton), "PRESET: DEFAULT", { 842, 792, 297, 42 }, true, "", nullptr },
            { MEMBER (inputTrimKnob), "input", { 153, 34, 64, 64 }, true, "INPUT: 0.0 dB", ParameterIDs::inputTrim },
            { MEMBER (outputTrimKnob), "output", { 1460, 34, 64, 64 }, true, "OUTPUT: 0.0 dB", ParameterIDs::outputTrim },
            { MEMBER (rootKnob), "key", { 955, 273, 82, 82 }, true, "", ParameterIDs::key },
            { MEMBER (scaleLever), "scale", { 1128, 258, 16, 136 }, true, "", ParameterIDs::scale },
            { MEMBER (formantLever), "formantLever", { 981, 468, 30, 48 }, true,
              "FORMANT: click to toggle, drag up for ON, down for OFF.", ParameterIDs::formant },
            { MEMBER (harmonyKnob), "harmonyAmount", { 1132, 433, 103, 103 }, true, "", ParameterIDs::harmonyAmount },
            { MEMBER (modeLever), "modeLever", { 1342, 782, 27, 37 }, true,
              "COMP / LIMIT: click to toggle, drag up for LIMIT or down for COMP. Enables the compressor.", ParameterIDs::mode },
            { MEMBER (pitchLever), "pitchLever", { 924, 566, 24, 26 }, true,
              "SPEED / AUTO-TUNE power: click, drag up for ON, or drag down for OFF.", ParameterIDs::tuneOn },
            { MEMBER (powerLever), "powerLever", { 1525, 561, 33, 43 }, true,
              "Compressor power: click, drag up for ON, or drag down for OFF.", ParameterIDs::compOn },
            { MEMBER (noteSpellingToggle), "flatNotes", {}, false, "", ParameterIDs::flatNotes },
            { MEMBER (lockToggle), "scaleLock", { 1008, 387, 60, 22 }, true,
              "LOCK uses your manual root/scale. Unlock follows only confirmed Auto-Key results.", ParameterIDs::scaleLock },
        };

        return rows;
    }

    #undef MEMBER

    // A component that is not a tooltip client gives an empty string, so it matches rows whose
    // tooltip is empty.
    juce::String tooltipOf (juce::Component& c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String();
    }

    /** A control's reading as its parameter's raw value. */
    float readControl (juce::Component& c)
    {
        // Tried in this order: a slider gives its value, a button gives 1 or 0, and anything else
        // is cast to a combo box giving its selected index; the reference cast throws
        // std::bad_cast for any other component.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            return (float) slider->getValue();

        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getToggleState() ? 1.0f : 0.0f;

        return (float) dynamic_cast<juce::ComboBox&> (c).getSelectedItemIndex();
    }

    /** Works the control as the user would, to the given raw value. */
    void writeControl (juce::Component& c, float rawValue)
    {
        // Synchronous notification runs the control's listeners before this returns, so the caller
        // can check the parameter straight afterwards.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            slider->setValue (rawValue, juce::sendNotificationSync);
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
            button->setToggleState (rawValue > 0.5f, juce::sendNotificationSync);
        else
            dynamic_cast<juce::ComboBox&> (c).setSelectedItemIndex ((int) rawValue, juce::sendNotificationSync);
    }

    using ComponentSet = EditorFixture;
}

TEST_F (ComponentSet, EveryComponentHasItsNameBoundsVisibilityTooltipAndPlace)
{
    openEditor();
    auto e = ui (*editor);

    EXPECT_EQ (e.editor.getNumChildComponents(), 2) << "the content and the tooltip window";
    EXPECT_EQ (e.content.getParentComponent(), &e.editor);
    ASSERT_EQ (e.content.getNumChildComponents(), (int) componentSet().size());

    // Index i must equal the child index, so the table's order is the stacking order the editor
    // builds.
    for (size_t i = 0; i < componentSet().size(); ++i)
    {
        const auto& row = componentSet()[i];
        SCOPED_TRACE (row.member);
        auto& c = row.get (e.editor);

        EXPECT_EQ (e.content.getIndexOfChildComponent (&c), (int) i) << "stacking order";
        EXPECT_EQ (c.getName(), row.name);
        EXPECT_EQ (c.getBounds(), row.bounds);
        EXPECT_EQ (c.isVisible(), row.shown);
        EXPECT_EQ (tooltipOf (c), row.tooltip);
    }

    EXPECT_TRUE (e.linkStatusLabel.getText() == "LIVE LINK: not connected yet");
    // Both flags start true, so the check passes only if the call sets them both false.
    bool clicks = true, childClicks = true;
    e.linkStatusLabel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_EQ (e.linkStatusLabel.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (e.linkStatusLabel.getMinimumHorizontalScale(), 0.88f);
    EXPECT_EQ (e.listenerStatusLabel.getText(), "AUTO LISTEN");
    EXPECT_EQ (e.importButton.getButtonText(), "IMPORT FILES");
    EXPECT_EQ (e.listenButton.getButtonText(), "LISTENING") << "a new analyser listens, and the opening refresh says so";
    EXPECT_EQ (e.voiceTypeToggle.getButtonText(), "M/F");
    EXPECT_EQ (e.noteSpellingToggle.getButtonText(), "b / #");
    EXPECT_EQ (e.pianoRollToggle.getButtonText(), "PIANO ROLL");
    EXPECT_EQ (e.keyBox.getItemText (1), "C#");
    EXPECT_EQ (e.keyBox.getItemId (11), 12);
    EXPECT_EQ (e.scaleBox.getItemText (5), "Whole Tone");
    EXPECT_EQ (e.scaleBox.getItemId (0), 1);
    EXPECT_FALSE (e.pianoRollToggle.getToggleState());
    EXPECT_TRUE (e.waveformView.spectrumMode);
    EXPECT_TRUE (e.editor.isTimerRunning());
    EXPECT_EQ (e.editor.getTimerInterval(), 41);
    // isEquivalentTo compares contents while != compares tree handles, so the two slots must hold
    // equal data in separate trees.
    EXPECT_TRUE (e.compareSlots.compareSlotA.isEquivalentTo (e.compareSlots.compareSlotB));
    EXPECT_NE (e.compareSlots.compareSlotA, e.compareSlots.compareSlotB) << "B is a copy, not the same tree";
}

TEST_F (ComponentSet, KnobsAndLeversHaveTheirDragFeel)
{
    openEditor();
    auto e = ui (*editor);

    constexpr auto knob = juce::Slider::RotaryHorizontalVerticalDrag, lever = juce::Slider::RotaryVerticalDrag;

    // Sensitivity: the pixels of a drag that sweep the whole range.
    struct Feel { const char* member; juce::Slider& slider; juce::Slider::SliderStyle style; int sensitivity; bool wheel; };
    const std::vector<Feel> feels
    {
        { "speedKnob", e.speedKnob, knob, 190, true },         { "humanizeKnob", e.humanizeKnob, knob, 190, true },
        { "mixKnob", e.mixKnob, knob, 190, true },             { "peakKnob", e.peakKnob, knob, 190, true },
        { "gainKnob", e.gainKnob, knob, 190, true },           { "inputTrimKnob", e.inputTrimKnob, knob, 190, true },
        { "outputTrimKnob", e.outputTrimKnob, knob, 190, true },
        { "rootKnob", e.rootKnob, lever, 220, true },          { "scaleLever", e.scaleLever, lever, 220, false },
        { "harmonyKnob", e.harmonyKnob, lever, 220, true },    { "pitchLever", e.pitchLever, lever, 220, true },
        { "powerLever", e.powerLever, lever, 220, true },      { "modeLever", e.modeLever, lever, 65, true },
        { "formantLever", e.formantLever, lever, 65, true },
    };

    for (const auto& f : feels)
    {
        SCOPED_TRACE (f.member);
        EXPECT_EQ (f.slider.getSliderStyle(), f.style);
        EXPECT_EQ (f.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        // modeLever and formantLever sweep their whole range in a 65-pixel drag, against 190 for
        // knobs and 220 for the other levers.
        EXPECT_EQ (f.slider.getMouseDragSensitivity(), f.sensitivity);
        // scaleLever is the only slider here with the scroll wheel off.
        EXPECT_EQ (f.slider.isScrollWheelEnabled(), f.wheel);
    }

    const auto rotary = e.speedKnob.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.8327432f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.7336273f);
    // stopAtEnd keeps a drag from wrapping round from one end of the arc to the other.
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_TRUE (e.rootKnob.getWantsKeyboardFocus());
    EXPECT_EQ (e.speedKnob.getTextFromValue (45.0), "45.0 %");
    // rootKnob shows note names, so raw value 1 reads C#.
    EXPECT_EQ (e.rootKnob.getTextFromValue (1.0), "C#");
    EXPECT_EQ (e.scaleLever.getMaximum(), 5.0);
}

// Each attached control follows its parameter, and working the control moves the parameter and
// every other control that shares it.
TEST_F (ComponentSet, ParametersAndTheirControlsMoveTogether)
{
    openEditor();
    auto& e = *editor;

    for (const auto& row : componentSet())
    {
        if (row.parameterID == nullptr)
            continue;

        SCOPED_TRACE (row.member);
        auto& parameter = *processor.parameters.getParameter (row.parameterID);
        auto& control = row.get (e);

        // The round trip through 0..1 settles the value on one the parameter maps back to exactly,
        // including snapping to its legal steps. The control reading and the expectation therefore
        // share one value rather than differing by rounding.
        const auto hostValue = parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (0.75f)));
        // Set as a host would, through the normalised value.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (hostValue));
        EXPECT_NEAR (readControl (control), hostValue, 1.0e-4f) << "host -> control";

        const auto userValue = parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (0.25f)));
        writeControl (control, userValue);
        EXPECT_NEAR (raw (row.parameterID), userValue, 1.0e-4f) << "control -> parameter";

        // Each row on the same parameter, this one included, must show the value just written
        // through this control.
        for (const auto& sibling : componentSet())
        {
            if (sibling.parameterID != nullptr && juce::String (sibling.parameterID) == row.parameterID)
            {
                EXPECT_NEAR (readControl (sibling.get (e)), userValue, 1.0e-4f) << sibling.member;
            }
        }
    }
}

TEST_F (ComponentSet, OpeningChangesNoParameterAndLeavesTheAnalyserAlone)
{
    // Puts the analyser and a spread of parameters into non-default states, with the key verified
    // as asserted below, so any write made while opening would show.
    processor.listeningAnalyzer.listenCycle = 2;
    processor.listeningAnalyzer.verifiedCycle = 2;
    processor.listeningAnalyzer.verifiedKey = 7;
    setRaw (ParameterIDs::key, 7.0f);
    setRaw (ParameterIDs::scale, 3.0f);
    setRaw (ParameterIDs::scaleLock, 1.0f);
    setRaw (ParameterIDs::harmonyAmount, 40.0f);
    setRaw (ParameterIDs::harmony, 1.0f);
    setRaw (ParameterIDs::flatNotes, 1.0f);
    setRaw (ParameterIDs::compOn, 1.0f);
    ASSERT_TRUE (processor.isKeyVerified());

    std::vector<float> before;
    for (auto* parameter : processor.getParameters())
        before.push_back (parameter->getValue());

    // Counting starts before the editor opens, so a gesture begun while the controls attach is
    // caught.
    GestureCounter gestures (processor);
    openEditor();

    // Exact equality: even a rounding round trip through a control would fail this.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (processor.getParameters()[(int) i]->getValue(), before[i]) << processor.getParameters()[(int) i]->getName (100);

    EXPECT_EQ (gestures.totalBegun(), 0);
    EXPECT_TRUE (processor.isKeyVerified());
    EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), 2);
    EXPECT_FALSE (processor.importedActive.load());
    EXPECT_EQ (ui (*editor).listenerStatusLabel.getText(), "ANALYSIS COMPLETE");
    EXPECT_TRUE (ui (*editor).manualMode) << "taken from LOCK by the refresh that ends the opening";
    EXPECT_TRUE (ui (*editor).lockToggle.getToggleState());
    EXPECT_EQ (ui (*editor).rootKnob.getValue(), 7.0);
    EXPECT_EQ (ui (*editor).scaleLever.getValue(), 3.0);
}

TEST_F (ComponentSet, NoteNamesFollowTheSpellingAndStayInRange)
{
    openEditor();

    struct Case { int pitchClass; bool flat; const char* name; };
    const std::vector<Case> cases
    {
        { 1, false, "C#" }, { 1, true, "Db" }, { -3, false, "C" }, { 14, false, "B" },
        { 14, true, "B" }, { 10, true, "Bb" }, { 0, true, "C" },
    };

    for (const auto& c : cases)
    {
        setRaw (ParameterIDs::flatNotes, c.flat ? 1.0f : 0.0f);
        EXPECT_EQ (ui (*editor).getNoteName (c.pitchClass), c.name) << c.pitchClass << (c.flat ? " flat" : " sharp");
    }
}

// Opened on the desktop, ticked, painted and closed again many times, as a host does.
TEST_F (ComponentSet, FiftyEditorsOpenAndCloseCleanly)
{
    for (int i = 0; i < 50; ++i)
    {
        // i % 3 cycles the size mode through 0, 1 and 2 across the fifty openings.
        processor.editorSizeMode = i % 3;
        std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditorIfNeeded());
        ASSERT_NE (opened, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), opened.get());

        opened->addToDesktop (0);
        opened->setVisible (true);
        // One timer tick and a snapshot paint run against the editor on the desktop before it is
        // destroyed.
        ui (dynamic_cast<TovarinAudioProcessorEditor&> (*opened)).timerCallback();
        const auto image = opened->createComponentSnapshot (opened->getLocalBounds());
        EXPECT_EQ (image.getWidth(), opened->getWidth());

        // Destroying the editor must clear the processor's active-editor pointer, which the next
        // check confirms.
        opened.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}
