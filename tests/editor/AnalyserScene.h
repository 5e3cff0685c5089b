#pragma once

#include "support/SignalReader.h"

#include "editor/FileAnalysisWorker.h"
#include "processor/TovarinAudioProcessor.h"

/** What the editor's status machine reads from the analyser and the processor, written straight
    into their fields. The processor is never prepared in these tests, so the analyser's thread
    does not run and nothing else writes them. Unless told otherwise: a fresh cycle listening,
    no estimate, no key, no input. */
struct AnalyserScene
{
    AnalyserScene& closed (int64_t tag = 2)           { cycle = tag; return *this; }
    AnalyserScene& finished (int64_t tag = 2)         { cycle = tag; state = ListeningAnalyzer::finished; return *this; }
    AnalyserScene& analysed (float secondsSoFar)      { seconds = secondsSoFar; return *this; }
    AnalyserScene& estimating (float secondsSoFar)    { state = ListeningAnalyzer::estimating; seconds = secondsSoFar; return *this; }
    AnalyserScene& verified (int k, int s, float score = 0.9f) { key = k; scale = s; verifiedScore = score; isVerified = true; return *this; }
    AnalyserScene& relativePair (int k, int s)        { key = k; scale = s; relative = true; return *this; }
    AnalyserScene& candidate (int k, int s, float score) { candidateKey = k; candidateScale = s; keyScore = score; return *this; }
    AnalyserScene& hearing (int pitchClass)           { note = pitchClass; return *this; }
    AnalyserScene& tempo (float measured, bool assisted = false) { bpm = measured; hostAssisted = assisted; return *this; }
    AnalyserScene& input (float inputPeak)            { peak = inputPeak; return *this; }

    void applyTo (TovarinAudioProcessor& p) const
    {
        auto& a = p.listeningAnalyzer;
        a.listenCycle = cycle;
        a.listeningState = state;
        a.analysedSeconds = seconds;
        a.verifiedKey = key;
        a.verifiedScale = scale;
        a.verifiedScore = verifiedScore;
        a.verifiedCycle = isVerified ? ListeningAnalyzer::tagOf (cycle) : 0;
        a.relativeUnresolved = relative;
        a.candidateKey = candidateKey;
        a.candidateScale = candidateScale;
        a.keyScore = keyScore;
        a.currentNote = note;
        a.detectedBpm = bpm;
        a.hostAssisted = hostAssisted;
        p.inputPeakLevel = peak;
    }

    int64_t cycle = 3;
    int state = ListeningAnalyzer::noEstimate;
    float seconds = 0.0f;
    int key = 0, scale = 0;
    float verifiedScore = 0.0f;
    bool isVerified = false, relative = false;
    int candidateKey = -1, candidateScale = -1;
    float keyScore = 0.0f;
    int note = -1;
    float bpm = 0.0f;
    bool hostAssisted = false;
    float peak = 0.0f;
};

/** A completed file result, as a file import would apply it. */
inline FileAnalysisResult completedFileResult (int key, int scale, bool verified, bool relative, float evidence)
{
    FileAnalysisResult result;
    result.key = key;
    result.scale = scale;
    result.verified = verified;
    result.relative = relative;
    result.evidence = evidence;
    result.completed = true;
    return result;
}

/** A file analysis under way, as far as the editor can tell: a worker that is never started. */
inline std::unique_ptr<FileAnalysisWorker> unstartedFileWorker()
{
    return std::make_unique<FileAnalysisWorker> (std::make_unique<SignalReader> (1, 44100, [] (int, juce::int64) { return 0.0f; }),
                                                 "song.wav");
}
