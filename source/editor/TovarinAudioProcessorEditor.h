#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ArtworkBackground.h"
#include "CompareSlots.h"
#include "DragControl.h"
#include "import/FileAnalysisWorker.h"
#include "FlatLookAndFeel.h"
#include "LiveLink.h"
#include "PianoView.h"
#include "PowerLever.h"
#include "ScaleLever.h"
#include "WaveformView.h"

#include <functional>

class TovarinAudioProcessor;

/** Brondel's editor: one window laid out in artwork units and scaled to its size, holding every
    control, view and label of the user interface.

    The members are declared in construction order, and the order matters: each parameter
    attachment comes after the control it drives, so that it goes first when the editor closes,
    and the two views come before the processor reference, built from the constructor's argument.
*/
class TovarinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::FileDragAndDropTarget,
                                    public juce::Timer
{
    // Ahead of the constructor, whose argument names LiveLink.
    using WaveformView = ::WaveformView;
    using PianoView = ::PianoView;
    using FlatLookAndFeel = ::FlatLookAndFeel;
    using DragControl = ::DragControl;
    using PowerLever = ::PowerLever;
    using ScaleLever = ::ScaleLever;
    using LiveLink = ::LiveLink;
    using FileAnalysisWorker = ::FileAnalysisWorker;

public:
    /** The live link talks to the script's real port unless told otherwise (tests use a private one). */
    explicit TovarinAudioProcessorEditor (TovarinAudioProcessor&, LiveLink::Endpoint linkEndpoint = {});
    ~TovarinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    friend struct TovarinAudioProcessorEditorTestAccess;

    void timerCallback() override;

    //==============================================================================
    /** Window sizes: 0 small, 1 medium, 2 large; other values are clamped. The mode is stored
        in the processor so that the next editor opens at the same size. */
    void setSizeMode (int mode);

    /** The note's name in the spelling that "flatNotes" chooses; the pitch class is limited to 0..11. */
    juce::String getNoteName (int pitchClass) const;

    /** The six scale names, by scale index. */
    static const juce::StringArray scaleNames;

    //==============================================================================
    // What the user's actions do.
    void onListenClicked();
    void onImportClicked();
    void onManualClicked();
    void onSendToWavesClicked();
    void onSendToAntaresClicked();
    void onCheckLiveLinkClicked();
    void onSpectrumClicked();
    void onPianoRollClicked();
    void onLockClicked();
    void onNoteSpellingClicked();
    void onPresetClicked();
    void onCompareAClicked();
    void onCompareBClicked();

    void enterManualScale();
    void toggleNoteSpelling();
    void enableCompressor();
    void onRootChanged();
    void onScaleChanged();
    void onHarmonyAmountChanged();
    void updateValueTooltip (juce::Slider& knob);

    /** Hands the definite key and scale to the "waves" (true) or "antares" family over the live link. */
    void sendKeyScaleToTarget (bool toWaves);

    //==============================================================================
    // The status machine, run by the timer 24 times a second.
    void updateStatus();

    /** Brings the labels and the buttons' enabled and toggle states up to date. */
    void refreshDisplay();

    /** Copies the known key and scale into the "key" and "scale" parameters; without a known key nothing changes. */
    void useDetectedScale();

    //==============================================================================
    // Whole-file analysis of an imported file.
    void chooseFileToImport();

    /** The chooser's answer: an empty file (cancelled) or a closed editor change nothing. */
    static void onFileChosen (juce::Component::SafePointer<TovarinAudioProcessorEditor>, const juce::File& chosen);

    void startFileAnalysis (const juce::File& file);
    void pollFileAnalysis();
    void stopAndDeleteWorker (std::unique_ptr<FileAnalysisWorker> replacement);

    /** Puts an import failure on the listener status line and holds it there for a while. */
    void showImportFailure (const juce::String& text);

    /** Puts the line of a user's action on the listener status line; the action ends a failure's
        hold, and what the hold kept back is dropped, so that the action has the last word. */
    void showActionStatus (const juce::String& text);

    //==============================================================================
    // The settings menu behind PRESET, and A/B compare.
    void showSettingsMenu();

    /** Performs a chosen menu item; a dismissed menu (0), an unknown item or a closed editor change nothing. */
    static void handleSettingsMenuResult (juce::Component::SafePointer<TovarinAudioProcessorEditor>, int itemId);

    /** Stores the live state into the active slot and loads the other one; the active slot's own button does nothing. */
    void selectCompareSlot (int slot);

    //==============================================================================
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    WaveformView waveformView;
    PianoView pianoView;
    FlatLookAndFeel lookAndFeel;

    TovarinAudioProcessor& audioProcessor;
    LiveLink liveLink;

    /** The time that the processor's heartbeat is judged at; tests hold it still. */
    std::function<juce::uint32()> heartbeatClock { &juce::Time::getMillisecondCounter };

    /** The editor's one child, laid out in artwork units and scaled to the window. */
    juce::Component content;

    juce::TextButton listenButton { "LISTEN" }, importButton { "IMPORT AUDIO" }, manualButton { "MANUAL" },
                     sendWavesButton { "SEND TO WAVES" }, sendAntaresButton { "SEND TO ANTARES" },
                     linkButton { "CHECK LIVE LINK" }, spectrumButton { "SPECTRUM" };
    juce::ComboBox keyBox, scaleBox;
    juce::Label listenerStatusLabel, linkStatusLabel, tempoLabel, scaleLabel, keyLabel;
    juce::Slider speedKnob, humanizeKnob, mixKnob, peakKnob, gainKnob;
    juce::ToggleButton powerToggle { "POWER" }, bypassToggle { "BYPASS" };

    std::unique_ptr<SliderAttachment> speedAttachment, humanizeAttachment, mixAttachment, peakAttachment, gainAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment, bypassAttachment;
    std::unique_ptr<ComboBoxAttachment> keyAttachment, scaleAttachment;

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<FileAnalysisWorker> fileWorker;
    juce::TooltipWindow tooltipWindow { this, 650 };

    /** Root and scale come from the manual controls. */
    bool manualMode = false;
    float smoothedGainReduction = 0.0f;

    /** An import failure stays on the listener status line for this many ticks (about 3 s), so
        that live listening does not overwrite it before anyone can read it. */
    static constexpr int importFailureHoldTicks = 72;
    int importFailureTicksLeft = 0;

    /** A finishing text that arrived during the hold, shown when the hold ends. */
    juce::String heldBackFinishingText;

    /** The settings menu is on screen; it must not outlive the look and feel it draws with. */
    bool settingsMenuOpen = false;

    juce::Slider inputTrimKnob, outputTrimKnob;
    DragControl rootKnob;
    ScaleLever scaleLever;
    PowerLever formantLever, modeLever, pitchLever, powerLever;
    juce::Slider harmonyKnob;
    juce::ToggleButton voiceTypeToggle { "M/F" };
    std::unique_ptr<ButtonAttachment> voiceTypeAttachment;
    juce::ToggleButton noteSpellingToggle { "b / #" }, lockToggle { "LOCK" };

    std::unique_ptr<SliderAttachment> modeAttachment, pitchAttachment, powerLeverAttachment;
    std::unique_ptr<ButtonAttachment> noteSpellingAttachment, lockAttachment;
    std::unique_ptr<SliderAttachment> rootAttachment, scaleLeverAttachment, formantAttachment, harmonyAttachment;
    std::unique_ptr<SliderAttachment> inputTrimAttachment, outputTrimAttachment;

    juce::ToggleButton pianoRollToggle { "PIANO ROLL" };
    juce::TextButton compareAButton { "A" }, compareBButton { "B" }, presetButton { "PRESET: DEFAULT" };

    CompareSlots compareSlots;

    /** The artwork at the window's size and the display's scale, made again once a change of either settles. */
    ArtworkBackground background { *this };

    void setupKnob (juce::Slider& knob, const juce::String& name, const juce::String& suffix);
    void setupLever (juce::Slider& lever);
    juce::RangedAudioParameter& parameter (const char* parameterID) const;
    int linkInstance() const;
    void showLiveLinkStatus();
    void applyPreset (int presetNumber);
    void applyPresetValue (const char* parameterID, float normalisedValue);
    void setTempoOctave (int itemId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovarinAudioProcessorEditor)
};
