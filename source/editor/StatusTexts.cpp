/*
 * Turns the processor's atomic readings and its analysis snapshot into the strings the editor
 * shows. listening returns the first of seven status texts that applies, while finished and pitch
 * give the line after a cycle and while none runs. keyDisplay chooses between the manual key, the
 * verified key, a candidate, a relative pair and a lone note, and tempo and the note-name helpers
 * format the rest. None of these functions keeps state; each reads the processor afresh on every
 * call.
 */
#include "StatusTexts.h"

#include "NumberForms.h"

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"
#include "shared/ScaleTable.h"

#include <cmath>

juce::String StatusTexts::listening (const TovarinAudioProcessor& p, juce::uint32 nowMs)
{
    // Peaks below this count as no input.
    constexpr float silentPeak = 0.000001f;

    const auto& analyser = p.listeningAnalyzer;
    const auto peak = p.inputPeakLevel.load();
    const auto noEstimate = analyser.listeningState.load() == ListeningAnalyzer::noEstimate;
    const auto seconds = analyser.analysedSeconds.load();

    // This applies only when the host reports a position, is stopped, no input arrives and nothing
    // has been estimated; with an unknown host position the case is skipped.
    if (p.hostPositionKnown.load() && ! p.hostPlaying.load() && peak < silentPeak && noEstimate)
        return "WAITING FOR PLAYBACK | MASTER / MIX BUS";

    // Analysed time with no recent audio callback means the callbacks stopped during a cycle;
    // before any time is analysed this text is never shown.
    if (! p.audioRanRecently (nowMs) && seconds > 0.0f)
        return "AUDIO CALLBACKS STOPPED | RESUME PLAYBACK";

    if (noEstimate)
        return peak < silentPeak ? "NO INPUT | PLAY AUDIO THROUGH THIS TRACK" : "INPUT RECEIVED | GATHERING NOTES";

    const auto shown = p.getAnalysisSnapshot();

    if (shown.verified)
        return "KEY READY | TEMPO LISTENING " + NumberForms::oneDecimal (seconds) + " s";

    // A heard note with no candidate key, or one below 0.62 evidence, asks for more harmony
    // instead of reporting the input level.
    if (shown.note >= 0 && (shown.candidateKey < 0 || shown.evidence < candidateEvidence))
        return "NOTE " + noteName (p, shown.note) + " | MORE HARMONY NEEDED";

    // The peak is linear: 0.1 gives 20 * log10(0.1) = -20 dB, while zero, or anything under
    // 0.00001, is held at -100 dB.
    const auto levelDb = peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return "LISTENING " + NumberForms::oneDecimal (seconds) + " s | INPUT " + NumberForms::defaultForm (levelDb) + " dB";
}

juce::String StatusTexts::finished (const TovarinAudioProcessor& p)
{
    const auto shown = p.getAnalysisSnapshot();

    // The profile score is the snapshot's evidence, shown as a percentage.
    if (shown.verified)
        return "KEY ESTIMATE | PROFILE SCORE " + NumberForms::percent (shown.evidence) + "%";

    if (shown.relative)
        return "RELATIVE KEY PAIR - CHOOSE TONIC MANUALLY";

    return shown.note < 0 ? "NO MUSICAL KEY - PERCUSSION / NOISE" : "NOTES FOUND - SCALE NOT RESOLVED";
}

juce::String StatusTexts::pitch (const TovarinAudioProcessor& p, bool locked)
{
    // Only a verified key or the lock lets the pitch line through; a detected pitch of zero or
    // less means no periodic voice has been found yet.
    if (! p.isKeyVerified() && ! locked)
        return "PITCH WAITING | SET ROOT/SCALE OR LISTEN";

    const auto hz = p.detectedPitchHz.load();
    return hz > 0.0f ? "PITCH ACTIVE | VOICE " + NumberForms::oneDecimal (hz) + " Hz" : "PITCH ARMED | WAITING FOR A PERIODIC VOICE";
}

StatusTexts::KeyDisplay StatusTexts::keyDisplay (const TovarinAudioProcessor& p, const AnalysisSnapshot& shown,
                                                 std::optional<KeyChoice> manual, bool listening, bool fileRunning)
{
    const auto manualMode = manual.has_value();
    const auto keyVerified = shown.verified;

    // A candidate shows only in automatic mode, before verification and outside file analysis,
    // with both key and scale set and evidence of at least 0.62; its scale text then carries " ?".
    const auto showCandidate = ! manualMode && ! keyVerified && ! fileRunning
                               && shown.candidateKey >= 0 && shown.candidateScale >= 0
                               && shown.evidence >= candidateEvidence;
    // The relative pair never shows while a cycle listens, so it appears only after listening has
    // stopped with the tonic undecided.
    const auto showRelativePair = ! manualMode && ! listening && ! fileRunning && shown.relative;

    KeyDisplay display;
    display.root = manualMode ? manual->root : showCandidate ? shown.candidateKey : shown.key;
    display.scale = manualMode ? manual->scale : showCandidate ? shown.candidateScale : shown.scale;
    // keyKnown marks the piano and enables the send buttons in the editor; a candidate never sets
    // it.
    display.keyKnown = ! fileRunning && (manualMode || keyVerified);

    const auto showNote = ! fileRunning && ! display.keyKnown && ! showRelativePair && ! showCandidate && shown.note >= 0;

    if (showRelativePair)
    {
        // Scale 0 is taken as major, so the root's name comes first with MAJ / MIN; any other
        // scale puts MIN first and names the relative tonic second.
        const auto major = display.scale == 0;
        display.keyText = noteName (p, display.root) + " / " + noteName (p, ScaleTable::relativeTonic (display.root, display.scale));
        display.scaleText = major ? "MAJ / MIN" : "MIN / MAJ";
    }
    else if (display.keyKnown || showCandidate)
    {
        display.keyText = noteName (p, display.root);
        display.scaleText = juce::String (ScaleTable::scaleNames[(size_t) ScaleTable::clampRow (display.scale)]).toUpperCase()
                            + (showCandidate ? " ?" : "");
    }
    else if (showNote)
    {
        display.keyText = noteName (p, shown.note);
        display.scaleText = "UNRESOLVED";
    }

    return display;
}

juce::String StatusTexts::tempo (const TovarinAudioProcessor& p, const AnalysisSnapshot& shown, bool fileRunning)
{
    // Half, measured or double: the tempo octave is a display choice only.
    const auto octave = p.parameters.getRawParameterValue (ParameterIDs::tempoOctave)->load();
    // A raw octave of 0, 1 or 2 scales by 0.5, 1 or 2, so 120 BPM measured shows as 60.0, 120.0 or
    // 240.0.
    const auto shownBpm = shown.bpm * std::pow (2.0f, octave - 1.0f);
    return ! fileRunning && shownBpm > 0.0f ? NumberForms::oneDecimal (shownBpm) + (shown.hostAssisted ? "*" : "") : "--";
}

const std::array<const char*, ScaleTable::numPitchClasses>& StatusTexts::noteNames (const TovarinAudioProcessor& p)
{
    // Any raw value above 0.5 selects flat spelling.
    const auto flat = p.parameters.getRawParameterValue (ParameterIDs::flatNotes)->load() > 0.5f;
    return flat ? ScaleTable::flatNoteNames : ScaleTable::sharpNoteNames;
}

juce::String StatusTexts::noteName (const TovarinAudioProcessor& p, int pitchClass)
{
    return noteNames (p)[(size_t) juce::jlimit (0, ScaleTable::numPitchClasses - 1, pitchClass)];
}
