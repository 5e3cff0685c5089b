/*
 * Checks NoteChoice, which turns a detected frequency, a key and a scale index into a held note
 * (lastSnappedNote), a target ratio toward it and a harmony ratio. It also glides currentRatio
 * toward targetRatio. Each test builds a fresh NoteChoice, may seed lastSnappedNote to stand for a
 * note already held, calls chooseNote and reads the three results. glide steps currentRatio by a
 * coefficient from glideCoefficient, and release eases the target back to 1. The last test runs
 * choosing and gliding under RealtimeMonitor to show neither allocates nor locks.
 */
#include <gtest/gtest.h>

#include "processor/NoteChoice.h"
#include "support/RealtimeMonitor.h"

#include <cmath>
#include <limits>

namespace
{
    // Equal-tempered frequency of a possibly fractional MIDI note with 69 at 440 Hz, so cases can
    // sit a chosen number of cents off a note, e.g. 69.031 is 3.1 cents sharp of A.
    float frequencyOf (double midi)
    {
        return (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0));
    }

    // Frequency ratio for a span of semitones; semitoneRatio (-1.0) is about 0.9439, the ratio
    // that brings a detected 70 down to 69.
    double semitoneRatio (double semitones)
    {
        return std::pow (2.0, semitones / 12.0);
    }

    // Scale indices follow the Scale parameter's choice order, and keys are pitch classes counted
    // from C = 0.
    enum Scale { major, minor, harmonicMinor, harmonicMajor, melodicMinor, wholeTone };
    enum Key { C = 0, D = 2, F = 5, A = 9 };
}

TEST (NoteChoice, SnapsToTheNearestScaleNoteWithHysteresisAndDeadBand)
{
    struct Case
    {
        const char* what;
        int key, scale;
        float frequency;
        int heldBefore, expectedNote;
        double expectedRatio;
    };

    // 70.05 is 1.05 semitones above A and 0.95 below B, so B is nearer by 0.1, yet a held A stays.
    // At 70.1, B is nearer by 0.2 and wins, so the hysteresis margin lies between the two. The
    // expected ratio is target over detected: 69 from 70.05 is −1.05 semitones. Errors of 2.9
    // cents keep ratio 1 while 3.1 cents are corrected. The far-off cases expect 1.12 and 0.9
    // rather than the whole distance to 24 or 108.
    const Case cases[]
    {
        { "A440 in C major",                    C, major,         frequencyOf (69.0),   -1, 69, 1.0 },
        { "tie between A and B goes down",      C, major,         frequencyOf (70.0),   -1, 69, semitoneRatio (-1.0) },
        { "held A against a small wobble",      C, major,         frequencyOf (70.05),  69, 69, semitoneRatio (-1.05) },
        { "B nearer by more than the margin",   C, major,         frequencyOf (70.1),   69, 71, semitoneRatio (0.9) },
        { "held A# is not in the scale",        C, major,         frequencyOf (70.05),  70, 71, semitoneRatio (0.95) },
        { "held B left with the key change",    F, major,         frequencyOf (71.0),   71, 70, semitoneRatio (-1.0) },
        { "harmonic minor gap, tie goes down",  C, harmonicMinor, frequencyOf (81.5),   -1, 80, semitoneRatio (-1.5) },
        { "2.9 cents sharp is left alone",      C, major,         frequencyOf (69.029), -1, 69, 1.0 },
        { "2.9 cents flat is left alone",       C, major,         frequencyOf (68.971), -1, 69, 1.0 },
        { "3.1 cents sharp is corrected",       C, major,         frequencyOf (69.031), -1, 69, semitoneRatio (-0.031) },
        { "far below the lowest note",          C, major,         20.0f,                -1, 24, 1.12 },
        { "far above the highest note",         C, major,         8000.0f,              -1, 108, 0.9 },
        { "key below C wraps to B",             -1, major,        frequencyOf (70.0),   -1, 70, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NoteChoice choice;
        // -1 stands for no note held; any other value is the note already snapped to, which the
        // margin favours only while it is still in the scale.
        choice.lastSnappedNote = c.heldBefore;
        choice.chooseNote (c.frequency, c.key, c.scale);

        EXPECT_EQ (choice.lastSnappedNote, c.expectedNote);
        EXPECT_NEAR (choice.targetRatio, c.expectedRatio, 2.0e-6);
    }
}

TEST (NoteChoice, HarmonyIsTheSecondScaleNoteAboveTheTarget)
{
    struct Case { int key, scale, target, expectedHarmony; };

    // Two scale steps up: in C major A (69) gets C (72), three semitones, while C (60) gets E
    // (64), four. In harmonic minor G (67) gets B (71) across the gap between 68 and 71.
    const Case cases[]
    {
        { C, major, 69, 72 }, { C, major, 60, 64 }, { C, major, 62, 65 }, { C, major, 71, 74 },
        { A, minor, 69, 72 }, { A, minor, 71, 74 }, { A, minor, 76, 79 },
        { C, harmonicMinor, 65, 68 }, { C, harmonicMinor, 67, 71 }, { C, harmonicMinor, 68, 72 }, { C, harmonicMinor, 71, 74 },
        { C, harmonicMajor, 68, 72 }, { C, harmonicMajor, 65, 68 },
        { C, melodicMinor, 63, 67 }, { C, melodicMinor, 69, 72 }, { C, melodicMinor, 71, 74 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << ", scale " << c.scale << ", target " << c.target);
        NoteChoice choice;
        choice.chooseNote (frequencyOf (c.target), c.key, c.scale);

        // ASSERT stops the case when the snap is wrong, since the harmony check assumes the target
        // note.
        ASSERT_EQ (choice.lastSnappedNote, c.target);
        EXPECT_NEAR (choice.harmonyRatio, semitoneRatio (c.expectedHarmony - c.target), 2.0e-6);
    }
}

TEST (NoteChoice, WholeToneOnDHasAMajorThirdAboveEveryScaleNote)
{
    // Two octaves from 48; D whole tone holds every even pitch class, so each scale note's harmony
    // is two whole steps, four semitones, above it.
    for (int note = 48; note < 72; ++note)
    {
        const auto pitchClass = note % 12;
        const auto expectedInScale = pitchClass == 2 || pitchClass == 4 || pitchClass == 6
                                     || pitchClass == 8 || pitchClass == 10 || pitchClass == 0;
        EXPECT_EQ (NoteChoice::isInScale (note, D, wholeTone), expectedInScale) << note;

        if (! expectedInScale)
            continue;

        NoteChoice choice;
        choice.chooseNote (frequencyOf (note), D, wholeTone);
        EXPECT_EQ (choice.lastSnappedNote, note);
        EXPECT_NEAR (choice.harmonyRatio, semitoneRatio (4.0), 2.0e-6) << note;
    }
}

TEST (NoteChoice, HarmonyRatioIsTakenFromTheDetectedPitch)
{
    NoteChoice choice;
    // 69.3 snaps to 69, and the harmony C at 72 is measured from the detected 69.3, so its ratio
    // spans 2.7 semitones rather than 3.
    choice.chooseNote (frequencyOf (69.3), C, major);

    EXPECT_EQ (choice.lastSnappedNote, 69);
    EXPECT_NEAR (choice.harmonyRatio, semitoneRatio (72.0 - 69.3), 2.0e-6);
}

TEST (NoteChoice, UnvoicedOrInvalidPitchEasesOutButKeepsTheHeldNoteAndHarmony)
{
    for (const auto pitch : { 0.0f, -220.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (pitch);
        NoteChoice choice;
        // 70.5 is 0.5 below B and 1.5 above A, so it snaps to 71 with a ratio other than 1, which
        // makes the later return to 1 observable.
        choice.chooseNote (frequencyOf (70.5), C, major);
        const auto held = choice.lastSnappedNote;
        const auto harmony = choice.harmonyRatio;
        ASSERT_NE (choice.targetRatio, 1.0f);

        choice.chooseNote (pitch, C, major);

        EXPECT_EQ (choice.targetRatio, 1.0f);
        EXPECT_EQ (choice.lastSnappedNote, held);
        EXPECT_EQ (choice.harmonyRatio, harmony);
    }

    NoteChoice choice;
    choice.chooseNote (frequencyOf (70.5), C, major);
    // release drops the target to 1 but keeps note 71 from the earlier choice.
    choice.release();
    EXPECT_EQ (choice.targetRatio, 1.0f);
    EXPECT_EQ (choice.lastSnappedNote, 71);
}

TEST (NoteChoice, GlideTimeFollowsRetuneAndHumanize)
{
    struct Case { double retune, humanize, expectedSeconds; };

    // At full retune humanize adds nothing and the glide lasts 0.002 s; at retune 0 it lasts 0.238
    // s, and humanize 1 lengthens that by 0.06 s.
    const Case cases[]
    {
        { 1.0,  0.0,  0.002 },
        { 1.0,  1.0,  0.002 },
        { 0.72, 0.22, 0.0241984 },
        { 0.0,  0.0,  0.238 },
        { 0.0,  1.0,  0.298 },
        { 0.5,  0.5,  0.015 + 0.059 + 0.002 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (NoteChoice::glideTimeSeconds (c.retune, c.humanize), c.expectedSeconds, 1.0e-9)
            << "retune " << c.retune << ", humanize " << c.humanize;
}

TEST (NoteChoice, GlideCoversOneTimeConstantInItsNumberOfSamples)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto retune : { 0.0, 0.72 })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, retune " << retune);
            const auto follow = NoteChoice::glideCoefficient (retune, 0.22, sampleRate);
            // One glide time in samples, e.g. retune 0.72 and humanize 0.22 give 0.0241984 s,
            // which at 48000 Hz is 1161.52 and rounds to 1162.
            const auto samples = (int) std::lround (NoteChoice::glideTimeSeconds (retune, 0.22) * sampleRate);

            NoteChoice choice;
            choice.targetRatio = 1.1f;

            for (int i = 0; i < samples; ++i)
                choice.glide (follow);

            // After one time constant from 1 toward 1.1, the ratio has covered 1 − 1/e of the
            // step, about 1.0632, at every rate tried.
            EXPECT_NEAR (choice.currentRatio, 1.0 + 0.1 * (1.0 - std::exp (-1.0)), 2.0e-4);

            // Released, it eases back; single precision stalls the last step within a few cents.
            choice.release();

            // Twenty time constants leave e^-20 of the step in exact arithmetic.
            for (int i = 0; i < 20 * samples; ++i)
                choice.glide (follow);

            EXPECT_LT (std::abs (1200.0 * std::log2 (choice.currentRatio)), 3.0);
        }
    }
}

TEST (NoteChoice, ChoosingAndGlidingAllocateAndLockNothing)
{
    NoteChoice choice;
    const auto follow = NoteChoice::glideCoefficient (0.72, 0.22, 48000.0);

    RealtimeMonitor::Scope monitor;

    for (int i = 0; i < 4800; ++i)
    {
        // Sweeps all twelve keys (i % 12) and six scales (i % 6) with a pitch rising from 100 Hz;
        // reset also runs inside the monitored scope.
        choice.chooseNote (100.0f + (float) i * 0.2f, i % 12, i % 6);
        choice.glide (follow);
    }

    choice.reset();

    EXPECT_EQ (monitor.allocations(), 0);
    EXPECT_EQ (monitor.locks(), 0);
}
