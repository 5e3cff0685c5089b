#include "StatusTexts.h"

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"
#include "shared/ScaleTable.h"

#include <cmath>
#include <locale>
#include <sstream>

juce::String StatusTexts::listening (const TovarinAudioProcessor& p)
{
    // Peaks below this count as no input.
    constexpr float silentPeak = 0.000001f;

    const auto& analyser = p.listeningAnalyzer;
    const auto peak = p.inputPeakLevel.load();
    const auto noEstimate = analyser.listeningState.load() == ListeningAnalyzer::noEstimate;
    const auto seconds = analyser.analysedSeconds.load();

    if (p.hostPositionKnown.load() && ! p.hostPlaying.load() && peak < silentPeak && noEstimate)
        return "WAITING FOR PLAYBACK | MASTER / MIX BUS";

    if (! p.audioRanRecently() && seconds > 0.0f)
        return "AUDIO CALLBACKS STOPPED | RESUME PLAYBACK";

    if (noEstimate)
        return peak < silentPeak ? "NO INPUT | PLAY AUDIO THROUGH THIS TRACK" : "INPUT RECEIVED | GATHERING NOTES";

    const auto shown = p.getAnalysisSnapshot();

    if (shown.verified)
        return "KEY READY | TEMPO LISTENING " + oneDecimal (seconds) + " s";

    if (shown.note >= 0 && (shown.candidateKey < 0 || shown.evidence < candidateEvidence))
        return "NOTE " + noteName (p, shown.note) + " | MORE HARMONY NEEDED";

    const auto levelDb = peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return "LISTENING " + oneDecimal (seconds) + " s | INPUT " + defaultForm (levelDb) + " dB";
}

juce::String StatusTexts::finished (const TovarinAudioProcessor& p)
{
    const auto shown = p.getAnalysisSnapshot();

    if (shown.verified)
        return "KEY ESTIMATE | PROFILE SCORE " + percent (shown.evidence) + "%";

    if (shown.relative)
        return "RELATIVE KEY PAIR - CHOOSE TONIC MANUALLY";

    return shown.note < 0 ? "NO MUSICAL KEY - PERCUSSION / NOISE" : "NOTES FOUND - SCALE NOT RESOLVED";
}

juce::String StatusTexts::pitch (const TovarinAudioProcessor& p, bool locked)
{
    if (! p.isKeyVerified() && ! locked)
        return "PITCH WAITING | SET ROOT/SCALE OR LISTEN";

    const auto hz = p.detectedPitchHz.load();
    return hz > 0.0f ? "PITCH ACTIVE | VOICE " + oneDecimal (hz) + " Hz" : "PITCH ARMED | WAITING FOR A PERIODIC VOICE";
}

juce::String StatusTexts::noteName (const TovarinAudioProcessor& p, int pitchClass)
{
    if (p.parameters.getRawParameterValue (ParameterIDs::flatNotes)->load() > 0.5f)
        return ScaleTable::flatNoteNames[(size_t) juce::jlimit (0, ScaleTable::numPitchClasses - 1, pitchClass)];

    return sharpNoteName (pitchClass);
}

juce::String StatusTexts::sharpNoteName (int pitchClass)
{
    return ScaleTable::sharpNoteNames[(size_t) juce::jlimit (0, ScaleTable::numPitchClasses - 1, pitchClass)];
}

juce::String StatusTexts::oneDecimal (float value)
{
    return juce::String (value, 1);
}

juce::String StatusTexts::defaultForm (double value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value;
    return stream.str();
}

juce::String StatusTexts::percent (float fraction)
{
    return juce::String (juce::roundToInt (fraction * 100.0f));
}
