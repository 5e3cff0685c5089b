/*
 * Builds and runs the plugin window. It creates the controls and binds them to the processor's
 * parameters through attachments, and a 24 Hz timer then polls the analysis, the file-analysis
 * worker and the live link, rewriting the status line, the display labels and the meters. Hidden
 * labels and combo boxes carry the key, scale and status texts that paint draws over a cached
 * background, so refreshDisplay must run for those texts to be current. Key and scale flow both
 * ways: the manual controls write the parameters, and a verified analysis writes them through
 * useDetectedScale unless LOCK is on. A file import runs on a worker thread, which the timer polls
 * and only the editor deletes.
 */
#include "TovarinAudioProcessorEditor.h"
#include "ArtworkDrawing.h"
#include "ArtworkLayout.h"
#include "ComponentNames.h"
#include "import/FileImport.h"
#include "PanelPainting.h"
#include "Presets.h"
#include "SettingsMenuItems.h"
#include "StatusTexts.h"
#include "processor/ParameterLayout.h"
#include "shared/ScaleTable.h"
#include "processor/TovarinAudioProcessor.h"

#include <cmath>

namespace
{
    struct WindowSize { int width, height; };

    /** Small, medium and large rack, by size mode. */
    constexpr std::array<WindowSize, 3> windowSizes { { { 1032, 576 }, { 1376, 768 }, { 1651, 922 } } };

    // These are the resize limits; the small rack equals the minimum, and the large rack (1651 x
    // 922) sits inside the maximum.
    constexpr WindowSize minimumWindow { 1032, 576 }, maximumWindow { 1926, 1075 };

    juce::Font linkStatusFont()
    {
        return makeFont (10.0f, juce::Font::plain);
    }
}

// Built once from ScaleTable's names; the scale box's items and the scale tooltip both index it by
// scale number.
const juce::StringArray TovarinAudioProcessorEditor::scaleNames
    (ScaleTable::scaleNames.data(), ScaleTable::numScales);


//==============================================================================
TovarinAudioProcessorEditor::TovarinAudioProcessorEditor (TovarinAudioProcessor& owner, LiveLink::Endpoint linkEndpoint)
    : juce::AudioProcessorEditor (owner),
      waveformView (owner),
      audioProcessor (owner),
      liveLink (std::move (linkEndpoint)),
      compareSlots (owner.parameters)
{
    namespace id = ParameterIDs;
    namespace names = ComponentNames;
    auto& parameters = audioProcessor.parameters;

    // Every child inherits the editor's look and feel; the destructor resets it before the
    // lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);
    // All controls live in content, which resized scales from artwork coordinates to the window,
    // so every layout area stays in artwork units.
    addAndMakeVisible (content);

    // Resizing is done through the host window, with no corner resizer of the editor's own.
    setResizable (true, false);
    setResizeLimits (minimumWindow.width, minimumWindow.height, maximumWindow.width, maximumWindow.height);
    // The fixed ratio keeps the x and y factors in resized and paint equal, so the artwork is
    // never stretched.
    getConstrainer()->setFixedAspectRatio ((double) ArtworkLayout::width / (double) ArtworkLayout::height);

    // The order of adding is the stacking order, bottom to top.
    for (auto* button : { &listenButton, &importButton, &manualButton, &sendWavesButton, &sendAntaresButton,
                          &linkButton, &spectrumButton })
        content.addAndMakeVisible (button);

    // powerToggle and powerLever are both attached to compOn further down, so moving either one
    // moves the other.
    content.addAndMakeVisible (powerToggle);
    content.addAndMakeVisible (bypassToggle);

    for (auto* label : { &listenerStatusLabel, &linkStatusLabel, &tempoLabel, &scaleLabel, &keyLabel })
        content.addAndMakeVisible (label);

    content.addAndMakeVisible (keyBox);
    content.addAndMakeVisible (scaleBox);

    setupKnob (speedKnob, names::retune, " %");
    setupKnob (humanizeKnob, names::humanize, " %");
    setupKnob (mixKnob, names::mix, " %");
    setupKnob (peakKnob, names::peak, " %");
    setupKnob (gainKnob, names::gain, " dB");

    content.addAndMakeVisible (waveformView);
    content.addAndMakeVisible (pianoView);
    content.addAndMakeVisible (voiceTypeToggle);

    for (auto* button : std::initializer_list<juce::Button*> { &pianoRollToggle, &compareAButton, &compareBButton, &presetButton })
        content.addAndMakeVisible (button);

    setupKnob (inputTrimKnob, names::input, " dB");
    setupKnob (outputTrimKnob, names::output, " dB");

    for (auto* control : std::initializer_list<juce::Component*> { &rootKnob, &scaleLever, &formantLever, &harmonyKnob,
                                                                   &modeLever, &pitchLever, &powerLever,
                                                                   &noteSpellingToggle, &lockToggle })
        content.addAndMakeVisible (control);

    // Long link messages are squeezed to 88% width before they are cut short.
    linkStatusLabel.setMinimumHorizontalScale (0.88f);
    // Clicks pass through this label to whatever lies under it.
    linkStatusLabel.setInterceptsMouseClicks (false, false);
    // A reopened editor whose processor already holds a verified key starts on the completed text
    // instead of AUTO LISTEN.
    listenerStatusLabel.setText (audioProcessor.isKeyVerified() ? "ANALYSIS COMPLETE" : "AUTO LISTEN", juce::dontSendNotification);
    linkStatusLabel.setText (liveLink.getStatus(), juce::dontSendNotification);

    // The items go in before the attachments, which select one of them.
    keyBox.addItemList (juce::StringArray (ScaleTable::sharpNoteNames.data(), ScaleTable::numPitchClasses), 1);
    // Item IDs start at 1, so item index n is pitch class n or scale n; refreshDisplay and the
    // send path read these indices as such.
    scaleBox.addItemList (scaleNames, 1);

    // Buttons take their caption as their name; these are told apart by another.
    listenButton.setName (names::listen);
    importButton.setButtonText ("IMPORT FILES");
    linkButton.setName (names::linkDisplay);
    spectrumButton.setName (names::spectrumDisplay);
    powerToggle.setName (names::power);
    voiceTypeToggle.setName (names::voiceType);
    noteSpellingToggle.setName (names::flatNotes);
    lockToggle.setName (names::scaleLock);
    pianoRollToggle.setName (names::piano);
    keyBox.setName (names::key);
    scaleBox.setName (names::scale);
    listenerStatusLabel.setName (names::listenerStatus);
    // rootKnob shares keyBox's name and scaleLever shares scaleBox's; in each pair only the knob
    // or lever is visible.
    rootKnob.setName (names::key);
    scaleLever.setName (names::scale);
    formantLever.setName (names::formantLever);
    modeLever.setName (names::modeLever);
    pitchLever.setName (names::pitchLever);
    powerLever.setName (names::powerLever);
    harmonyKnob.setName (names::harmonyAmount);

    listenButton.setTooltip ("Listens until key and tempo are stable. Starts automatically once on a new plugin instance.");
    manualButton.setTooltip ("MANUAL: select the ROOT and SCALE knobs.");
    linkButton.setTooltip ("Check the connection to the Ableton Live control-surface script.");
    spectrumButton.setTooltip ("Switch live frequency spectrum / audio waveform.");
    powerToggle.setTooltip ("Compressor power. Enable to use Gain and Peak Reduction.");
    voiceTypeToggle.setTooltip ("M/F input range: M 55-1000 Hz, F 80-1500 Hz. Select the range that fits the voice.");
    lockToggle.setTooltip ("LOCK uses your manual root/scale. Unlock follows only confirmed Auto-Key results.");
    modeLever.setTooltip ("COMP / LIMIT: click to toggle, drag up for LIMIT or down for COMP. Enables the compressor.");
    powerLever.setTooltip ("Compressor power: click, drag up for ON, or drag down for OFF.");
    pitchLever.setTooltip ("SPEED / AUTO-TUNE power: click, drag up for ON, or drag down for OFF.");
    formantLever.setTooltip ("FORMANT: click to toggle, drag up for ON, down for OFF.");

    // Attachments take the parameters' values before any handler is installed, so opening the
    // editor runs no action and changes no parameter.
    speedAttachment    = std::make_unique<SliderAttachment> (parameters, id::retune, speedKnob);
    humanizeAttachment = std::make_unique<SliderAttachment> (parameters, id::humanize, humanizeKnob);
    mixAttachment      = std::make_unique<SliderAttachment> (parameters, id::tuneMix, mixKnob);
    peakAttachment     = std::make_unique<SliderAttachment> (parameters, id::peak, peakKnob);
    gainAttachment     = std::make_unique<SliderAttachment> (parameters, id::gain, gainKnob);
    // powerToggle writes compOn here, and powerLeverAttachment binds the same parameter, so the
    // toggle and the lever always agree.
    powerAttachment    = std::make_unique<ButtonAttachment> (parameters, id::compOn, powerToggle);
    bypassAttachment   = std::make_unique<ButtonAttachment> (parameters, id::bypass, bypassToggle);
    // The hidden keyBox and scaleBox mirror the key and scale parameters that rootKnob and
    // scaleLever also drive, so refreshDisplay and the send path can read them as plain indices.
    keyAttachment      = std::make_unique<ComboBoxAttachment> (parameters, id::key, keyBox);
    scaleAttachment    = std::make_unique<ComboBoxAttachment> (parameters, id::scale, scaleBox);

    voiceTypeAttachment = std::make_unique<ButtonAttachment> (parameters, id::voiceType, voiceTypeToggle);

    modeAttachment         = std::make_unique<SliderAttachment> (parameters, id::mode, modeLever);
    pitchAttachment        = std::make_unique<SliderAttachment> (parameters, id::tuneOn, pitchLever);
    powerLeverAttachment   = std::make_unique<SliderAttachment> (parameters, id::compOn, powerLever);
    noteSpellingAttachment = std::make_unique<ButtonAttachment> (parameters, id::flatNotes, noteSpellingToggle);
    lockAttachment         = std::make_unique<ButtonAttachment> (parameters, id::scaleLock, lockToggle);
    rootAttachment         = std::make_unique<SliderAttachment> (parameters, id::key, rootKnob);
    scaleLeverAttachment   = std::make_unique<SliderAttachment> (parameters, id::scale, scaleLever);
    formantAttachment      = std::make_unique<SliderAttachment> (parameters, id::formant, formantLever);
    harmonyAttachment      = std::make_unique<SliderAttachment> (parameters, id::harmonyAmount, harmonyKnob);

    inputTrimAttachment  = std::make_unique<SliderAttachment> (parameters, id::inputTrim, inputTrimKnob);
    outputTrimAttachment = std::make_unique<SliderAttachment> (parameters, id::outputTrim, outputTrimKnob);

    // Handlers are installed only after the attachments have loaded the current values, so none of
    // them fires while the editor opens.
    listenButton.onClick      = [this] { onListenClicked(); };
    importButton.onClick      = [this] { onImportClicked(); };
    manualButton.onClick      = [this] { onManualClicked(); };
    sendWavesButton.onClick   = [this] { onSendToWavesClicked(); };
    sendAntaresButton.onClick = [this] { onSendToAntaresClicked(); };
    linkButton.onClick        = [this] { onCheckLiveLinkClicked(); };
    spectrumButton.onClick    = [this] { onSpectrumClicked(); };
    // Grabbing Peak or Gain switches the compressor on through powerToggle, whose attachment
    // writes compOn and so moves powerLever as well.
    peakKnob.onDragStart      = [this] { enableCompressor(); };
    gainKnob.onDragStart      = [this] { enableCompressor(); };

    // Touching root or scale enters manual mode; both controls share one handler, copied at the
    // next line.
    scaleLever.onInteraction = [this] { enterManualScale(); };
    rootKnob.onInteraction   = scaleLever.onInteraction;
    // A right-click on the root knob flips the note spelling instead of entering manual mode.
    rootKnob.onRightClick    = [this] { toggleNoteSpelling(); };
    rootKnob.onValueChange   = [this] { onRootChanged(); };
    scaleLever.onValueChange = [this] { onScaleChanged(); };
    modeLever.onInteraction  = [this] { enableCompressor(); };
    harmonyKnob.onValueChange = [this] { onHarmonyAmountChanged(); };

    noteSpellingToggle.onClick = [this] { onNoteSpellingClicked(); };
    lockToggle.onClick         = [this] { onLockClicked(); };
    pianoRollToggle.onClick    = [this] { onPianoRollClicked(); };
    compareAButton.onClick     = [this] { onCompareAClicked(); };
    compareBButton.onClick     = [this] { onCompareBClicked(); };
    presetButton.onClick       = [this] { onPresetClicked(); };

    for (auto* knob : { &inputTrimKnob, &outputTrimKnob, &humanizeKnob, &speedKnob, &mixKnob, &peakKnob, &gainKnob })
    {
        // Each tooltip is set now as well as on every change, because the attachments set the
        // values before this handler existed.
        knob->onValueChange = [this, knob] { updateValueTooltip (*knob); };
        updateValueTooltip (*knob);
    }

    // rootKnob and harmonyKnob never went through setupKnob, so they get the lever style too:
    // vertical drag only, with keyboard focus.
    for (auto* lever : std::initializer_list<juce::Slider*> { &rootKnob, &scaleLever, &formantLever, &harmonyKnob,
                                                              &modeLever, &pitchLever, &powerLever })
        setupLever (*lever);

    // These lines must follow setupLever, which would otherwise reset them; 65 pixels instead of
    // 220 covers the whole range of these two levers.
    modeLever.setMouseDragSensitivity (65);
    formantLever.setMouseDragSensitivity (65);
    // Scrolling over the panel therefore leaves the scale alone.
    scaleLever.setScrollWheelEnabled (false);

    linkStatusLabel.setFont (linkStatusFont());
    linkStatusLabel.setJustificationType (juce::Justification::centred);

    // Restores the size kept on the processor, which outlives the editor; resized runs again
    // explicitly so the layout is done even if setSize finds the size unchanged.
    setSizeMode (audioProcessor.editorSizeMode.load());
    resized();

    repaint();
    // Fills the key, scale and tempo labels that paint reads, before the first tick.
    refreshDisplay();

    // The second ping supersedes the first, so only its reply, naming this track, counts.
    liveLink.sendPing();
    // Every tick drives updateStatus, so the failure hold and the needle smoothing are counted in
    // 24ths of a second.
    startTimerHz (24);
    liveLink.sendPing (audioProcessor.trackName, linkInstance());
}

TovarinAudioProcessorEditor::~TovarinAudioProcessorEditor()
{
    // The timer stops first so that no tick polls a worker that is being deleted.
    stopTimer();
    // Passing null deletes any running worker, which stops its thread and waits for it.
    stopAndDeleteWorker (nullptr);

    // An open menu draws with this editor's look and feel, which goes with the editor.
    if (settingsMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // lookAndFeel is a member destroyed after this body, so nothing may still point at it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void TovarinAudioProcessorEditor::setupKnob (juce::Slider& knob, const juce::String& name, const juce::String& suffix)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setName (name);
    knob.setTextValueSuffix (suffix);
    knob.setNumDecimalPlacesToDisplay (1);

    const auto pi = juce::MathConstants<float>::pi;
    // Start and end angles in radians, 1.22π to 2.78π clockwise, a sweep of 1.56π; true stops the
    // value at both ends instead of wrapping.
    knob.setRotaryParameters (1.22f * pi, 2.78f * pi, true);
    // 190 pixels of drag cover the knob's whole range.
    knob.setMouseDragSensitivity (190);

    // Adding the knob here places it in the stacking order at the point where the constructor
    // calls setupKnob.
    content.addAndMakeVisible (knob);
}

void TovarinAudioProcessorEditor::setupLever (juce::Slider& lever)
{
    // Only a vertical drag moves a lever, unlike the knobs, which also follow horizontal drags.
    lever.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    lever.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    lever.setMouseDragSensitivity (220);
    // Keyboard focus lets the arrow keys step the lever, as in ScaleLever::keyPressed.
    lever.setWantsKeyboardFocus (true);
}

juce::RangedAudioParameter& TovarinAudioProcessorEditor::parameter (const char* parameterID) const
{
    // The ID must name a parameter in the tree, since the result is returned as a reference.
    return *audioProcessor.parameters.getParameter (parameterID);
}

int TovarinAudioProcessorEditor::linkInstance() const
{
    // The rounded raw value goes out with the track name in the constructor's second ping and with
    // every key send.
    return juce::roundToInt (audioProcessor.parameters.getRawParameterValue (ParameterIDs::linkInstance)->load());
}

//==============================================================================
void TovarinAudioProcessorEditor::setSizeMode (int mode)
{
    // An out-of-range mode falls to the nearest end, so a stored 5 becomes 2, the large rack.
    const auto clamped = juce::jlimit (0, (int) windowSizes.size() - 1, mode);
    // Kept on the processor so that the next editor opens at this size.
    audioProcessor.editorSizeMode.exchange (clamped);

    const auto size = windowSizes[(size_t) clamped];
    setSize (size.width, size.height);

    // A chosen size is one step, not a dragged edge: shown sharp at once.
    background.settle();
}

void TovarinAudioProcessorEditor::resized()
{
    namespace layout = ArtworkLayout::Controls;

    // The transform is cleared before setBounds so the bounds are taken in unscaled artwork units,
    // then the scale is applied from the window size.
    content.setTransform ({});
    content.setBounds (0, 0, ArtworkLayout::width, ArtworkLayout::height);
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) ArtworkLayout::width,
                                                        (float) getHeight() / (float) ArtworkLayout::height));

    const std::initializer_list<std::pair<juce::Component*, const ArtworkLayout::Area&>> placed
    {
        { &listenButton, layout::listenButton },       { &importButton, layout::importButton },
        { &manualButton, layout::manualButton },       { &sendWavesButton, layout::sendWavesButton },
        { &sendAntaresButton, layout::sendAntaresButton },
        { &inputTrimKnob, layout::inputTrimKnob },     { &outputTrimKnob, layout::outputTrimKnob },
        { &rootKnob, layout::rootKnob },               { &scaleLever, layout::scaleLever },
        { &voiceTypeToggle, layout::voiceTypeToggle }, { &lockToggle, layout::lockToggle },
        { &formantLever, layout::formantLever },       { &harmonyKnob, layout::harmonyKnob },
        { &speedKnob, layout::speedKnob },             { &humanizeKnob, layout::humanizeKnob },
        { &mixKnob, layout::mixKnob },                 { &peakKnob, layout::peakKnob },
        { &gainKnob, layout::gainKnob },               { &powerToggle, layout::powerToggle },
        { &powerLever, layout::powerLever },           { &modeLever, layout::modeLever },
        { &bypassToggle, layout::bypassToggle },       { &pitchLever, layout::pitchLever },
        { &pianoRollToggle, layout::pianoRollToggle }, { &compareAButton, layout::compareAButton },
        { &compareBButton, layout::compareBButton },   { &presetButton, layout::presetButton },
        { &waveformView, layout::waveformView },       { &linkButton, layout::linkButton },
        { &spectrumButton, layout::spectrumButton },
    };

    // The areas are in artwork units; content's transform turns them into window pixels.
    for (const auto& [component, area] : placed)
        component->setBounds (area);

    linkStatusLabel.setBounds (layout::linkStatusLabel);
    linkStatusLabel.setFont (linkStatusFont());
    linkStatusLabel.setVisible (true);
    linkStatusLabel.setJustificationType (juce::Justification::centred);

    pianoView.setBounds (layout::pianoView);
    // The piano's visibility follows its toggle, both here and in onPianoRollClicked.
    pianoView.setVisible (pianoRollToggle.getToggleState());

    // These carry a parameter or a text that painting and the status machine read.
    for (auto* hidden : std::initializer_list<juce::Component*> { &listenerStatusLabel, &keyBox, &scaleBox, &tempoLabel,
                                                                  &keyLabel, &scaleLabel, &noteSpellingToggle })
        hidden->setVisible (false);
}

//==============================================================================
void TovarinAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The artwork, its plain patches and every painted face and caption that never changes, made
    // once per window size and covering the whole window, so no black fill is needed beneath; what
    // follows paints only what changes, over them.
    background.draw (g);

    // Saving state keeps the scale transform from outliving this paint call.
    const juce::Graphics::ScopedSaveState state (g);
    // This is the same scale as content's transform, so the painted items land on artwork
    // coordinates; they are drawn beneath content and its controls.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) ArtworkLayout::width,
                                                  (float) getHeight() / (float) ArtworkLayout::height));

    // The hidden labels carry these texts from refreshDisplay and updateStatus to this call.
    PanelPainting::drawDisplayTexts (g, tempoLabel.getText(), keyLabel.getText(), scaleLabel.getText(), listenerStatusLabel.getText());
    // The ring's captions use the current spelling, so switching flatNotes relabels it.
    PanelPainting::drawRootRing (g, rootKnob.getValue(), StatusTexts::noteNames (audioProcessor));
    PanelPainting::drawScaleHighlight (g, scaleLever.getValue());
    PanelPainting::drawHarmonyAmount (g, harmonyKnob.getValue());
    PanelPainting::drawPresetName (g, presetButton.getButtonText());
    PanelPainting::drawCompareSelection (g, compareSlots.activeCompareSlot);
    PanelPainting::drawVuNeedle (g, smoothedGainReduction);
    PanelPainting::drawInputMeter (g, audioProcessor.inputPeakLevel.load(), audioProcessor.audioRanRecently (heartbeatClock()),
                                   audioProcessor.listeningAnalyzer.isListening());
}

//==============================================================================
juce::String TovarinAudioProcessorEditor::getNoteName (int pitchClass) const
{
    return StatusTexts::noteName (audioProcessor, pitchClass);
}

//==============================================================================
void TovarinAudioProcessorEditor::onListenClicked()
{
    manualMode = false;
    // With notification, the lock's attachment writes the parameter and onLockClicked runs before
    // listening resumes.
    lockToggle.setToggleState (false, juce::sendNotificationSync);
    audioProcessor.importedActive.exchange (false);
    audioProcessor.filePreview.exchange (false);
    audioProcessor.resumeListening();
    // The action status also drops any held import failure, so the live listening line shows at
    // once.
    showActionStatus ("LISTENING");
}

void TovarinAudioProcessorEditor::onManualClicked()
{
    // Listening stops before the lock goes on, so the analyser is already idle when the lock's
    // handler runs.
    audioProcessor.listeningAnalyzer.stopListening();
    manualMode = true;
    lockToggle.setToggleState (true, juce::sendNotificationSync);
    // Focus moves to the root knob so the arrow keys step the root straight away.
    rootKnob.grabKeyboardFocus();
    refreshDisplay();
}

void TovarinAudioProcessorEditor::onLockClicked()
{
    // manualMode always mirrors the lock toggle; refreshDisplay resyncs it as well.
    manualMode = lockToggle.getToggleState();

    const auto listening = audioProcessor.listeningAnalyzer.isListening();

    // Unlocking with no verified key and no running cycle restarts listening, so the display does
    // not stay blank.
    if (! manualMode && ! audioProcessor.isKeyVerified() && ! listening)
        audioProcessor.resumeListening();

    refreshDisplay();
    repaint();
}

void TovarinAudioProcessorEditor::enterManualScale()
{
    // The same lock and stop as onManualClicked, but focus is left where it is and MANUAL SCALE is
    // reported; setting an already-on toggle sends no click.
    manualMode = true;
    lockToggle.setToggleState (true, juce::sendNotificationSync);
    audioProcessor.listeningAnalyzer.stopListening();
    showActionStatus ("MANUAL SCALE");
}

void TovarinAudioProcessorEditor::toggleNoteSpelling()
{
    // Going through the toggle with notification makes both the flatNotes attachment and
    // onNoteSpellingClicked run.
    noteSpellingToggle.setToggleState (! noteSpellingToggle.getToggleState(), juce::sendNotificationSync);
}

void TovarinAudioProcessorEditor::onNoteSpellingClicked()
{
    refreshDisplay();
    repaint();
}

void TovarinAudioProcessorEditor::enableCompressor()
{
    // The toggle's attachment writes compOn, which also moves powerLever; if the toggle is already
    // on, nothing is sent.
    powerToggle.setToggleState (true, juce::sendNotificationSync);
}

void TovarinAudioProcessorEditor::onRootChanged()
{
    // The rounded value is the pitch class, and noteName clamps it to 0..11.
    rootKnob.setTooltip ("ROOT: " + getNoteName (juce::roundToInt (rootKnob.getValue())) + ". Drag up/down or use arrow keys.");
    refreshDisplay();
    repaint();
}

void TovarinAudioProcessorEditor::onScaleChanged()
{
    // The clamp keeps a value between steps or past the ends on a real scale name.
    const auto scale = juce::jlimit (0, ScaleTable::numScales - 1, juce::roundToInt (scaleLever.getValue()));
    scaleLever.setTooltip ("SCALE: " + scaleNames[scale] + ". Drag up/down or use arrow keys.");
    refreshDisplay();
    repaint();
}

void TovarinAudioProcessorEditor::onHarmonyAmountChanged()
{
    // Any new amount, whatever its source, hands the harmony level to the amount alone.
    parameter (ParameterIDs::harmony).setValueNotifyingHost (0.0f);
    // One decimal place, so an amount of 37.26 shows as 37.3 %.
    harmonyKnob.setTooltip ("HARMONIZER: " + juce::String (harmonyKnob.getValue(), 1) + " %. Drag up/down.");
    repaint();
}

void TovarinAudioProcessorEditor::updateValueTooltip (juce::Slider& knob)
{
    // The upper-cased name is followed by the slider's own text, which carries the one decimal and
    // the suffix from setupKnob, such as 45.0 %.
    knob.setTooltip (knob.getName().toUpperCase() + ": " + knob.getTextFromValue (knob.getValue()));
}

void TovarinAudioProcessorEditor::onSpectrumClicked()
{
    // The view reads spectrumMode itself; the button only mirrors it, without a click message that
    // would run this handler again and flip it back.
    waveformView.spectrumMode = ! waveformView.spectrumMode;
    spectrumButton.setToggleState (waveformView.spectrumMode, juce::dontSendNotification);
}

void TovarinAudioProcessorEditor::onPianoRollClicked()
{
    // Visibility follows the toggle's new state, and the repaint clears the area the piano leaves.
    pianoView.setVisible (pianoRollToggle.getToggleState());
    repaint();
}

//==============================================================================
void TovarinAudioProcessorEditor::onSendToWavesClicked()    { sendKeyScaleToTarget (true); }
void TovarinAudioProcessorEditor::onSendToAntaresClicked()  { sendKeyScaleToTarget (false); }
// A bare ping, without the track name or instance number that the constructor's second ping
// carries.
void TovarinAudioProcessorEditor::onCheckLiveLinkClicked()  { liveLink.sendPing(); }

void TovarinAudioProcessorEditor::sendKeyScaleToTarget (bool toWaves)
{
    LiveLink::KeyScaleSource source;
    source.manualMode = manualMode;
    // keyBox mirrors the key parameter, so its index is the pitch class, while the scale goes out
    // as the box's text.
    source.selectedKey = keyBox.getSelectedItemIndex();
    source.selectedScale = scaleBox.getText();
    source.analysis = audioProcessor.getAnalysisSnapshot();
    source.track = audioProcessor.trackName;
    // The same instance number as the constructor's ping, taken from the parameter at the moment
    // of sending.
    source.instance = linkInstance();

    // The colour and the tooltips follow on the next tick.
    if (liveLink.sendKeyScaleToTarget (toWaves, source))
        linkStatusLabel.setText (liveLink.getStatus(), juce::dontSendNotification);
}

void TovarinAudioProcessorEditor::showLiveLinkStatus()
{
    // Runs on every tick, so the status text, colour and tooltips trail a send by one tick at
    // most, about 42 ms.
    const auto& status = liveLink.getStatus();

    linkStatusLabel.setText (status, juce::dontSendNotification);
    linkStatusLabel.setColour (juce::Label::textColourId, juce::Colour (liveLink.getStatusColour()));
    linkStatusLabel.setTooltip (status);
    sendWavesButton.setTooltip (status);
    sendAntaresButton.setTooltip (status);
}

void TovarinAudioProcessorEditor::timerCallback()
{
    updateStatus();
}

namespace
{
    /** Share of the remaining distance the gain-reduction needle moves per tick. */
    constexpr float needleSmoothing = 0.22f;
}

void TovarinAudioProcessorEditor::updateStatus()
{
    // One clock reading serves the whole tick, the status texts and the waveform alike.
    const auto nowMs = heartbeatClock();
    // Polled first, so a finished import's result and key are in place before the status line is
    // chosen.
    pollFileAnalysis();

    // An import failure keeps the line until it has been seen; the events are still taken meanwhile.
    const auto keepStatusLine = importFailureTicksLeft > 0;

    // The hold counts down one per tick, so it lasts importFailureHoldTicks / 24 seconds.
    if (keepStatusLine)
        --importFailureTicksLeft;

    const auto showStatus = [this] (const juce::String& text) { listenerStatusLabel.setText (text, juce::dontSendNotification); };
    // Read once; it decides both the pitch line and the enabled look of the tuning knobs below.
    const auto tuneOn = audioProcessor.parameters.getRawParameterValue (ParameterIDs::tuneOn)->load() > 0.5f;

    if (fileWorker != nullptr)
    {
        // The analyser's events wait until the file's result is in, so that theirs is the last word.
        showStatus (FileImport::progressText (fileWorker->getProgress()));
    }
    else
    {
        auto& analyser = audioProcessor.listeningAnalyzer;

        // A finishing text deferred during the hold appears on the first tick after the hold ends.
        if (! keepStatusLine && heldBackFinishingText.isNotEmpty())
        {
            showStatus (heldBackFinishingText);
            heldBackFinishingText.clear();
        }

        // Later showStatus calls in this tick overwrite earlier ones, so the order of these steps
        // sets priority: finished beats listening, and the pitch line beats both.
        if (audioProcessor.listeningAnalyzer.isListening() && ! keepStatusLine)
            showStatus (StatusTexts::listening (audioProcessor, nowMs));

        // exchange clears the event whether or not it is used, so a verification that arrives
        // while locked is dropped and not replayed on unlock.
        if (analyser.verifiedEvent.exchange (false) && audioProcessor.isKeyVerified() && ! lockToggle.getToggleState())
            useDetectedScale();

        if (analyser.finishedEvent.exchange (false))
        {
            // A cycle that ends during the hold still has its say once the failure has been read.
            if (keepStatusLine)
                heldBackFinishingText = StatusTexts::finished (audioProcessor);
            else
                showStatus (StatusTexts::finished (audioProcessor));
        }

        // The pitch line fills the status only while no cycle listens and tuning is on.
        if (! audioProcessor.listeningAnalyzer.isListening() && tuneOn && ! keepStatusLine)
            showStatus (StatusTexts::pitch (audioProcessor, lockToggle.getToggleState()));
    }

    // The link is polled before its status is read for display.
    liveLink.poll();
    showLiveLinkStatus();

    // A reading that is not a number would hold the needle there for good.
    const auto gainReduction = std::abs (audioProcessor.gainReductionMeter.load());

    // Each tick closes 22% of the remaining gap: moving from 0 towards 10, the needle reads 2.2,
    // then 3.916.
    if (std::isfinite (gainReduction))
        smoothedGainReduction += (gainReduction - smoothedGainReduction) * needleSmoothing;

    // Refreshing on every tick keeps the hidden labels current for the repaint below.
    refreshDisplay();

    // The waveform takes the same clock reading as the status texts.
    waveformView.update (nowMs);
    // The piano's fields were just set in refreshDisplay, so it is repainted on its own.
    pianoView.repaint();
    repaint();

    // Speed, humanize, mix and harmony carry tuneOn as the effectEnabled property, so whatever
    // draws them can dim them when tuning is off.
    for (auto* knob : { &speedKnob, &humanizeKnob, &mixKnob, &harmonyKnob })
    {
        knob->getProperties().set (ComponentNames::effectEnabled, tuneOn);
        knob->repaint();
    }
}

void TovarinAudioProcessorEditor::useDetectedScale()
{
    const auto shown = audioProcessor.getAnalysisSnapshot();

    // The check runs again on the snapshot read here.
    if (! shown.verified)
        return;

    // The key is normalised over 0..11, so key 7 gives 7 / 11 ≈ 0.636; the attachments then move
    // rootKnob, scaleLever and the hidden boxes.
    applyPresetValue (ParameterIDs::key, (float) shown.key / (float) (ScaleTable::numPitchClasses - 1));
    applyPresetValue (ParameterIDs::scale, (float) shown.scale / (float) (ScaleTable::numScales - 1));
}

//==============================================================================
void TovarinAudioProcessorEditor::onPresetClicked()     { showSettingsMenu(); }
void TovarinAudioProcessorEditor::onCompareAClicked()   { selectCompareSlot (0); }
void TovarinAudioProcessorEditor::onCompareBClicked()   { selectCompareSlot (1); }

void TovarinAudioProcessorEditor::showSettingsMenu()
{
    // JUCE's menu draws with the default look unless it is told otherwise; its target's does not count.
    auto menu = SettingsMenuItems::create();
    menu.setLookAndFeel (&lookAndFeel);
    // The destructor checks this flag and dismisses the menu if the editor closes while it is
    // open.
    settingsMenuOpen = true;

    // The editor may close while the menu is open; the safe pointer then drops the result.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                        [editor = juce::Component::SafePointer<TovarinAudioProcessorEditor> (this)] (int itemId)
                        {
                            // The flag is cleared before the item is handled, and only while the
                            // editor still exists.
                            if (editor != nullptr)
                                editor->settingsMenuOpen = false;

                            // Called even with a null editor, which the handler returns on at
                            // once; itemId 0 from a dismissed menu matches no branch.
                            handleSettingsMenuResult (editor, itemId);
                        });
}

void TovarinAudioProcessorEditor::handleSettingsMenuResult (juce::Component::SafePointer<TovarinAudioProcessorEditor> editor,
                                                            int itemId)
{
    using Item = SettingsMenuItems::ItemId;

    if (editor == nullptr)
        return;

    // Menu items 1 to 4 map to presets 1 to 4; item 3 gives 3 - 1 + 1 = preset 3.
    if (itemId >= Item::defaultPresetItem && itemId <= Item::opticalWarmthItem)
        editor->applyPreset (itemId - Item::defaultPresetItem + 1);
    else if (itemId >= Item::smallRackItem && itemId <= Item::largeRackItem)
        editor->setSizeMode (itemId - Item::smallRackItem);
    else if (itemId == Item::checkLiveLinkItem)
        editor->liveLink.sendPing();
    else if (itemId >= Item::halfTempoItem && itemId <= Item::doubleTempoItem)
        editor->setTempoOctave (itemId);
}

void TovarinAudioProcessorEditor::applyPreset (int presetNumber)
{
    Presets::apply (audioProcessor.parameters, presetNumber);
    // presetNumber - 1 indexes presetNames, the same column rule that Presets::apply uses.
    presetButton.setButtonText ("PRESET: " + Presets::presetNames[presetNumber - 1]);
    repaint();
}

void TovarinAudioProcessorEditor::applyPresetValue (const char* parameterID, float normalisedValue)
{
    Presets::applyPresetValue (parameter (parameterID), normalisedValue);
}

void TovarinAudioProcessorEditor::setTempoOctave (int itemId)
{
    // Half, measured and double give normalised values of 0, 0.5 and 1.0; StatusTexts::tempo reads
    // the raw value to choose the factor.
    applyPresetValue (ParameterIDs::tempoOctave, (float) (itemId - SettingsMenuItems::halfTempoItem) * 0.5f);
    refreshDisplay();
    repaint();
}

void TovarinAudioProcessorEditor::selectCompareSlot (int slot)
{
    if (compareSlots.select (slot))
        repaint();
}

void TovarinAudioProcessorEditor::onImportClicked()
{
    chooseFileToImport();
}

void TovarinAudioProcessorEditor::chooseFileToImport()
{
    // The member keeps the chooser alive while its asynchronous dialog is open.
    fileChooser = std::make_unique<juce::FileChooser> (FileImport::chooserTitle, juce::File(), FileImport::chooserPatterns,
                                                       true, false, nullptr);

    // The editor may close while the dialog is open; the safe pointer then drops the answer.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [editor = juce::Component::SafePointer<TovarinAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled dialog yields an empty File, which
                                  // startFileAnalysis drops because it is not an existing file.
                                  onFileChosen (editor, chooser.getResult());
                              });
}

void TovarinAudioProcessorEditor::onFileChosen (juce::Component::SafePointer<TovarinAudioProcessorEditor> editor,
                                                const juce::File& chosen)
{
    if (editor != nullptr)
        editor->startFileAnalysis (chosen);
}

void TovarinAudioProcessorEditor::startFileAnalysis (const juce::File& file)
{
    // One import at a time: while a worker exists, any new file is ignored.
    if (fileWorker != nullptr || ! file.existsAsFile())
        return;

    // The worker opens the file: that reads as far as the file makes it, a FLAC's every frame.
    fileWorker = std::make_unique<FileAnalysisWorker> (file);

    // If the thread cannot start, the worker is deleted and the retry text is held on the status
    // line.
    if (! fileWorker->startThread())
    {
        stopAndDeleteWorker (nullptr);
        showImportFailure (FileImport::retryText);
        return;
    }

    // The action status clears any held failure so that progress shows; refreshDisplay then
    // disables listen, import and manual.
    showActionStatus (FileImport::startedText);
    refreshDisplay();
}

void TovarinAudioProcessorEditor::pollFileAnalysis()
{
    // Only a finished worker is collected; until then updateStatus shows its progress.
    if (fileWorker == nullptr || ! fileWorker->isDone())
        return;

    // The result and the file name are copied out before the worker is deleted.
    const auto result = fileWorker->getResult();
    const auto fileName = fileWorker->getFileName();
    stopAndDeleteWorker (nullptr);

    // The editor's own close is the only stop request, so an unfinished result here means the
    // file could not be opened or read to its end; the previous analysis stays.
    if (! result.completed)
    {
        showImportFailure (FileImport::unreadableText);
        return;
    }

    // The result is applied first, because useDetectedScale reads the processor's snapshot.
    audioProcessor.applyFileAnalysisResult (result);

    // A locked editor keeps its manual key, just as it does for a live verification.
    if (result.verified && ! lockToggle.getToggleState())
        useDetectedScale();

    listenerStatusLabel.setText (FileImport::resultText (result, fileName), juce::dontSendNotification);
}

void TovarinAudioProcessorEditor::stopAndDeleteWorker (std::unique_ptr<FileAnalysisWorker> replacement)
{
    // The old worker's destructor stops its thread and waits for it.
    std::swap (fileWorker, replacement);
}

void TovarinAudioProcessorEditor::refreshDisplay()
{
    // manualMode follows the lock toggle on every refresh, whatever changed the toggle.
    manualMode = lockToggle.getToggleState();

    const auto shown = audioProcessor.getAnalysisSnapshot();
    const auto fileRunning = fileWorker != nullptr;
    const auto listening = audioProcessor.listeningAnalyzer.isListening();

    std::optional<StatusTexts::KeyChoice> manual;

    // The hidden boxes mirror the key and scale parameters, so their indices are the manual root
    // and scale.
    if (manualMode)
        manual = StatusTexts::KeyChoice { keyBox.getSelectedItemIndex(), scaleBox.getSelectedItemIndex() };

    const auto display = StatusTexts::keyDisplay (audioProcessor, shown, manual, listening, fileRunning);

    keyLabel.setText (display.keyText, juce::dontSendNotification);
    scaleLabel.setText (display.scaleText, juce::dontSendNotification);
    tempoLabel.setText (StatusTexts::tempo (audioProcessor, shown, fileRunning), juce::dontSendNotification);

    // A candidate's root and scale are passed too, but with keyDefinite false the piano marks
    // nothing.
    pianoView.displayRoot = display.root;
    pianoView.displayScale = display.scale;
    pianoView.keyDefinite = display.keyKnown;
    pianoView.flatSpelling = noteSpellingToggle.getToggleState();

    listenButton.setToggleState (listening, juce::dontSendNotification);
    // The listen button mirrors the analyser's state on every refresh without sending a click.
    listenButton.setButtonText (listening ? "LISTENING" : "LISTEN");

    for (auto* button : { &listenButton, &importButton, &manualButton })
        button->setEnabled (! fileRunning);

    // A scan may be installing a target; nothing is sent until it is done.
    const auto canSend = display.keyKnown && ! audioProcessor.targetBridge.isScanning();
    sendWavesButton.setEnabled (canSend);
    sendAntaresButton.setEnabled (canSend);
}

bool TovarinAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // FileImport decides from the dropped names and from whether a worker is already running.
    return FileImport::isImportableDrop (files, fileWorker != nullptr);
}

void TovarinAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first dropped file is imported.
    if (isInterestedInFileDrag (files))
        startFileAnalysis (juce::File (files[0]));
}

void TovarinAudioProcessorEditor::showImportFailure (const juce::String& text)
{
    listenerStatusLabel.setText (text, juce::dontSendNotification);
    // Starts the hold that updateStatus counts down, so the failure stays on the line long enough
    // to be read.
    importFailureTicksLeft = importFailureHoldTicks;
}

void TovarinAudioProcessorEditor::showActionStatus (const juce::String& text)
{
    // A held failure would hide what follows the action (an imported file's progress, the live
    // listening line), and what the hold kept back is older than the action.
    importFailureTicksLeft = 0;
    heldBackFinishingText.clear();
    listenerStatusLabel.setText (text, juce::dontSendNotification);
}
