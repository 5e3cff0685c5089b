// Accuracy of the key-and-tempo analyser on labelled General MIDI fixtures: chord
// progressions in all 24 keys, aeolian (natural-minor) progressions, solo melodies in major
// and minor keys and a tempo set from 60 to 180 BPM. Every fixture is rendered plain and in
// two of five variants (30 cents sharp or flat, 30 dB quieter, peak at full scale, 48 kHz).
// The program writes the MIDI files, renders them with fluidsynth, runs each rendering
// through the analyser in whole-file mode, through the file import as the editor runs it, and
// live (plain renderings also live with a host tempo), and prints one table. With a baseline table it names every figure that fell below
// it. Prints figures; never fails on a poor result.
//
//   KeyTempoAccuracy <work-folder> <soundfont.sf2> [--jobs N] [--details]
//                    [--baseline FILE] [--save-table FILE]

#include "analysis/ListeningAnalyzer.h"
#include "analysis/FileAnalysis.h"
#include "import/FileImport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace
{
    //==============================================================================
    // Fixtures

    enum Category { chordsMajor, chordsMinor, aeolian, melodiesMajor, melodiesMinor, tempoSet, categoryCount };
    // Indexed by Category, so the order must follow the enum.
    constexpr const char* categoryNames[] = { "chords-major", "chords-minor", "aeolian", "melodies-major",
                                              "melodies-minor", "tempo-set" };
    // Indexed by pitch class, 0 being C; fixture tonics and analyser keys both index it.
    constexpr const char* keyNames[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

    // The scale codes shared by fixtures, scoring and key names; outcomes use -1 for none.
    constexpr int major = 0, minor = 1;
    // Score stores every time in ticks at this resolution, and writeMidiFile declares the same
    // resolution in the file.
    constexpr int ticksPerBeat = 480;
    // One-based channel number, as JUCE's MIDI messages take it; General MIDI plays it as
    // percussion, and detuned leaves it unbent.
    constexpr int drumChannel = 10;

    // The labels the scores are checked against: tonic pitch class, scale, tempo and kind, with
    // the events timed in ticks.
    struct Fixture
    {
        juce::String name;
        Category category;
        int tonic, scale;
        double bpm;
        juce::MidiMessageSequence events;
    };

    /** Notes placed in beats at one tempo; ticks only appear when the file is written. */
    class Score
    {
    public:
        // The tempo meta event at tick 0 holds microseconds per quarter note; 120 BPM gives
        // 500,000.
        explicit Score (double bpmToUse) : bpm (bpmToUse)
        {
            events.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)), 0.0);
        }

        // Program changes go at tick 0 so every note on the channel uses that instrument.
        void program (int channel, int number)
        {
            events.addEvent (juce::MidiMessage::programChange (channel, number), 0.0);
        }

        // Beats become ticks here. A length shorter than one tick is stretched to one, so a
        // note-off never lands on or before its note-on. For example, start 1.5 and length 0.9
        // give on 720 and off 1152.
        void note (int channel, int pitch, int velocity, double startBeat, double lengthBeats)
        {
            const auto on = startBeat * ticksPerBeat;
            const auto off = on + std::max (1.0, lengthBeats * ticksPerBeat);
            events.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity), on);
            events.addEvent (juce::MidiMessage::noteOff (channel, pitch), off);
        }

        /** Ends the track half a second after the last note; fluidsynth renders the release
            beyond it. */
        juce::MidiMessageSequence finish (double endBeat)
        {
            // Half a second is 0.5 · bpm / 60 beats, so at 120 BPM the end comes one beat (480
            // ticks) after endBeat. Sorting puts the added events in time order for writing.
            events.addEvent (juce::MidiMessage::endOfTrack(), (endBeat + 0.5 * bpm / 60.0) * ticksPerBeat);
            events.sort();
            return events;
        }

    private:
        double bpm;
        juce::MidiMessageSequence events;
    };

    /** Triad on the scale degree (0 = I): minor keys take the harmonic minor's major V. */
    std::vector<int> triadIntervals (int scale, int degree)
    {
        // Only degree 4 (V) stays major in a minor key; I, IV and V of major, and i and iv of
        // minor, follow the scale.
        const bool minorChord = scale == minor && degree != 4;
        return { 0, minorChord ? 3 : 4, 7 };
    }

    // Semitones above the tonic for degrees 0 to 6.
    constexpr int majorSteps[] = { 0, 2, 4, 5, 7, 9, 11 };
    constexpr int minorSteps[] = { 0, 2, 3, 5, 7, 8, 10 };   // natural minor

    int rootOf (int tonic, int scale, int degree)
    {
        // For example, A minor (tonic 9) degree 3 gives (9 + 5) % 12 = 2, D.
        return (tonic + (scale == major ? majorSteps : minorSteps)[degree]) % 12;
    }

    /** The triad that the natural minor scale itself builds on a degree. */
    std::vector<int> naturalMinorTriad (int degree)
    {
        // Stacks thirds inside the natural minor scale. Degree 5 gives { 0, 4, 7 } (major VI),
        // degree 6 gives { 0, 4, 7 } (major VII), and degree 4 gives { 0, 3, 7 } (minor v).
        const auto above = [degree] (int steps) { return (minorSteps[(degree + steps) % 7] - minorSteps[degree] + 12) % 12; };
        return { 0, above (2), above (4) };
    }

    /** I-IV-V-I (i-iv-V-i) one chord a bar, repeated, then a closing tonic bar. */
    constexpr int progression[] = { 0, 3, 4, 0 };

    // Bars of 4/4 in the time: seconds · bpm / 240, rounded up to whole four-bar progressions,
    // never fewer than 4. For example, 20 s at 72 BPM is 6 bars, which becomes 8.
    int barsFor (double bpm, double seconds)
    {
        const auto bars = seconds * bpm / 240.0;
        return 4 * std::max (1, (int) std::ceil (bars / 4.0));
    }

    /** Close-position triad with its root between G3 and F#4. */
    void addChord (Score& score, int channel, int root, const std::vector<int>& intervals, int velocity,
                   double beat, double length)
    {
        // MIDI 55 is G3. Root 7 (G) gives 55, root 0 (C) gives 60 and root 6 (F#) gives 66, so
        // roots stay within an octave.
        const auto rootPitch = 55 + (root + 5) % 12;

        for (const auto interval : intervals)
            score.note (channel, rootPitch + interval, velocity, beat, length);
    }

    int bassPitch (int root) { return 36 + root; }   // C2 .. B2

    juce::String keyName (int tonic, int scale)
    {
        return juce::String (keyNames[tonic]) + (scale == major ? "-major" : "-minor");
    }

    Fixture makeChordFixture (int tonic, int scale)
    {
        constexpr int harmonyPrograms[] = { 0, 4, 48, 24, 16, 52 };   // piano, e-piano, strings, guitar, organ, choir
        // The instrument rotates with the tonic, and minor keys shift it by three, so one tonic
        // sounds on different instruments in major and minor.
        const auto instrument = (tonic + 3 * scale) % 6;
        // Organ, strings and choir hold one chord through the bar; piano, e-piano and guitar
        // strike it on beats 1 and 3.
        const auto sustained = harmonyPrograms[instrument] >= 16 && harmonyPrograms[instrument] != 24;
        // Major keys run 72 to 160 BPM in steps of 8. Minor keys run 150 down to 73 in steps of 7.
        const auto bpm = scale == major ? 72.0 + 8.0 * tonic : 150.0 - 7.0 * tonic;
        const auto bars = barsFor (bpm, 20.0);

        Score score (bpm);
        score.program (1, harmonyPrograms[instrument]);
        score.program (2, 32 + tonic % 2);   // acoustic or finger bass

        // The loop runs one bar past the progression, for the closing tonic bar.
        for (int bar = 0; bar <= bars; ++bar)
        {
            const auto closing = bar == bars;
            const auto degree = closing ? 0 : progression[bar % 4];
            const auto root = rootOf (tonic, scale, degree);
            const auto intervals = triadIntervals (scale, degree);
            const auto start = 4.0 * bar;

            if (closing)
            {
                addChord (score, 1, root, intervals, 80, start, 3.8);
                score.note (2, bassPitch (root), 95, start, 3.8);
                continue;
            }

            if (sustained)
                addChord (score, 1, root, intervals, 72, start, 3.9);
            else
                for (const auto beat : { 0.0, 2.0 })
                    addChord (score, 1, root, intervals, beat == 0.0 ? 84 : 74, start + beat, 1.9);

            // Beats 2 and 4 play the fifth an octave down, a fourth below the root: root 0 gives
            // bass notes 36 and 31.
            const auto fifth = root + 7;

            for (int beat = 0; beat < 4; ++beat)
                score.note (2, bassPitch (beat % 2 == 0 ? root : fifth) - (beat % 2 == 0 ? 0 : 12), beat == 0 ? 100 : 88,
                            start + beat, 0.9);
        }

        // The piece ends one bar after the last progression bar, covering the closing bar.
        return { "chords-" + keyName (tonic, scale), scale == major ? chordsMajor : chordsMinor, tonic, scale, bpm,
                 score.finish (4.0 * (bars + 1)) };
    }

    /** Natural minor throughout, no raised leading tone: i-VI-VII-i, then i-iv-v-i, one chord a
        bar, as a sustained pad under a broken chord in eighths and a bass on the root, then a
        closing tonic bar. The chords are those of the relative major's key; only their order
        and weight make the minor tonic. */
    Fixture makeAeolianFixture (int tonic)
    {
        constexpr int padPrograms[] = { 48, 52, 89, 19 };        // strings, choir, warm pad, church organ
        constexpr int brokenPrograms[] = { 46, 0, 25, 12, 5 };   // harp, piano, steel guitar, marimba, e-piano
        // Degrees in natural minor: i-VI-VII-i, then i-iv-v-i.
        constexpr int aeolianProgression[] = { 0, 5, 6, 0, 0, 3, 4, 0 };
        // Tempos step through the circle of fifths: tonic 1 gives (7 % 12) = 7, so 132 BPM, and
        // the range is 76 to 164.
        const auto bpm = 76.0 + 8.0 * ((7 * tonic) % 12);
        // About 20 s, rounded up to whole eight-bar progressions; 76 BPM gives 6.3 bars, which
        // becomes 8.
        const auto bars = 8 * std::max (1, (int) std::ceil (20.0 * bpm / 240.0 / 8.0));

        Score score (bpm);
        score.program (1, padPrograms[tonic % 4]);
        score.program (2, brokenPrograms[tonic % 5]);
        score.program (3, 32 + (tonic + 1) % 3);   // acoustic, finger or picked bass

        for (int bar = 0; bar <= bars; ++bar)
        {
            const auto closing = bar == bars;
            const auto degree = closing ? 0 : aeolianProgression[bar % 8];
            const auto root = rootOf (tonic, minor, degree);
            const auto intervals = naturalMinorTriad (degree);
            const auto start = 4.0 * bar;

            // A closing bar is held slightly shorter than the pad's normal 3.95 beats.
            addChord (score, 1, root, intervals, 64, start, closing ? 3.8 : 3.95);
            // The bass plays the root on beats 1 and 3; the closing bar holds a single note
            // instead.
            score.note (3, bassPitch (root), 96, start, closing ? 3.8 : 1.9);

            if (closing)
                continue;

            score.note (3, bassPitch (root), 84, start + 2.0, 1.9);

            constexpr int brokenOrder[] = { 0, 1, 2, 3, 2, 1, 0, 1 };   // up through the octave and back

            for (int eighth = 0; eighth < 8; ++eighth)
            {
                const auto index = brokenOrder[eighth];
                // Index 3 is the root's octave, and the extra 12 lifts the line an octave above
                // the pad. With root 9 (A), index 0 gives 69 and index 3 gives 81.
                const auto pitch = 55 + (root + 5) % 12 + (index < 3 ? intervals[(size_t) index] : 12) + 12;
                score.note (2, pitch, eighth % 2 == 0 ? 80 : 68, start + 0.5 * eighth, 0.45);
            }
        }

        return { "aeolian-" + keyName (tonic, minor), aeolian, tonic, minor, bpm, score.finish (4.0 * (bars + 1)) };
    }

    struct MelodyPlan
    {
        // lowestTonic is the lowest MIDI pitch the tonic may take; the melody's home tonic is the
        // first pitch at or above it with the tonic's pitch class.
        int tonic, scale, program, lowestTonic;
        double bpm;
        bool raisedLeadingTone;   // minor only: the harmonic minor's leading tone, else natural minor
    };

    /** A monophonic line of six two-bar phrases: tonic-triad notes on the strong beats, a
        random walk between them, half cadences on the dominant and full cadences on the tonic
        reached through the supertonic or the seventh degree. */
    Fixture makeMelodyFixture (int index, const MelodyPlan& plan)
    {
        const auto tonic = plan.tonic, scale = plan.scale;
        const auto& steps = scale == major ? majorSteps : minorSteps;
        // For example, lowestTonic 55 (G3) and tonic 2 give (2 - 7 + 12) % 12 = 7, so 62 (D4).
        const auto tonicPitch = plan.lowestTonic + (tonic - plan.lowestTonic % 12 + 12) % 12;

        const auto pitchOf = [&] (int degree)
        {
            // Rounds down for negative degrees, so step stays in 0..6. Degree -1 gives octave -1
            // and step 6, degree -3 gives step 4, and degree 9 gives octave 1 and step 2.
            const auto octave = (degree >= 0 ? degree : degree - 6) / 7;
            const auto step = degree - 7 * octave;
            // Only minor plans that ask for it get the leading tone 11 semitones up, in place of
            // the natural 10.
            const auto raised = scale == minor && step == 6 && plan.raisedLeadingTone;
            return tonicPitch + 12 * octave + (raised ? 11 : steps[step]);
        };

        // Every rhythm fills exactly four beats, so each phrase spans two bars. All lengths are
        // multiples of 0.5, which keeps the beat arithmetic exact.
        const std::vector<std::vector<double>> barRhythms { { 1, 1, 1, 1 }, { 0.5, 0.5, 1, 1, 1 }, { 1, 0.5, 0.5, 1, 1 },
                                                            { 1, 1, 0.5, 0.5, 1 }, { 2, 1, 1 }, { 1.5, 0.5, 1, 1 } };
        const std::vector<std::vector<double>> closingRhythms { { 1, 1, 2 }, { 2, 2 }, { 1, 1, 1, 1 } };
        // Mostly stepwise moves, with one leap of a third and one of a fourth each way.
        constexpr int walkSteps[] = { -2, -1, -1, 1, 1, 2, 3, -3 };
        // Phrases open on the tonic, third, fifth or octave.
        constexpr int phraseStarts[] = { 0, 2, 4, 7 };

        // Seeded by the plan's index, so each melody is the same on every run and differs from the
        // others.
        std::mt19937 random ((unsigned) (1000 + index));
        const auto pick = [&random] (int size) { return (int) (random() % (unsigned) size); };

        constexpr int phraseCount = 6;

        Score score (plan.bpm);
        score.program (1, plan.program);
        auto degree = 0;

        for (int phrase = 0; phrase < phraseCount; ++phrase)
        {
            std::vector<double> lengths, starts;

            for (int bar = 0; bar < 2; ++bar)
            {
                // The first bar of a phrase takes any rhythm; the second takes a closing one
                // ending in longer notes.
                const auto& rhythm = bar == 1 ? closingRhythms[(size_t) pick (3)] : barRhythms[(size_t) pick (6)];
                auto beat = 4.0 * (2 * phrase + bar);

                for (const auto length : rhythm)
                {
                    starts.push_back (beat);
                    lengths.push_back (length);
                    beat += length;
                }
            }

            const auto noteCount = (int) starts.size();
            // Phrases alternate: even ones end on the dominant (half cadence), odd ones on the
            // tonic.
            const auto fullCadence = phrase % 2 == 1;

            for (int n = 0; n < noteCount; ++n)
            {
                // Strong notes fall on beats 1 and 3 of a bar. The exact comparison holds because
                // every start is a sum of halves.
                const auto strong = std::fmod (starts[(size_t) n], 2.0) == 0.0;

                if (n == 0)
                    degree = phraseStarts[pick (4)];
                else
                    degree = juce::jlimit (-3, 9, degree + walkSteps[pick (8)]);

                if (strong)
                {
                    // Nearest tonic-triad degree (0, 2, 4 in any octave).
                    const auto step = ((degree % 7) + 7) % 7;
                    // Moves to the nearest triad degree: steps 1 and 5 go down, steps 3 and 6 go
                    // up. For example, degree 6 becomes 7, the tonic's octave.
                    degree += step == 1 ? -1 : step == 3 ? 1 : step == 5 ? -1 : step == 6 ? 1 : 0;
                }

                // The cadence notes override the walk and the strong-beat adjustment. The
                // penultimate note approaches the tonic from the supertonic or the leading tone
                // below; a half cadence approaches the dominant from 3 or 5.
                if (n == noteCount - 2)
                    degree = fullCadence ? (pick (2) == 0 ? 1 : -1) : (pick (2) == 0 ? 3 : 5);
                else if (n == noteCount - 1)
                    degree = fullCadence ? 0 : 4;

                // Only a bar's first beat is accented.
                const auto accent = std::fmod (starts[(size_t) n], 4.0) == 0.0;
                // Notes sound for 92 % of their length, leaving a small gap before the next one.
                score.note (1, pitchOf (degree), accent ? 100 : 84, starts[(size_t) n], 0.92 * lengths[(size_t) n]);
            }
        }

        return { "melody-" + keyName (tonic, scale), scale == major ? melodiesMajor : melodiesMinor, tonic, scale,
                 plan.bpm, score.finish (8.0 * phraseCount) };
    }

    /** Drum kit (kick on 1 and 3, snare on 2 and 4, closed hi-hat on the eighths) with chord
        stabs on every beat and a bass on 1 and 3, in a key of its own. */
    Fixture makeTempoFixture (int index, double bpm)
    {
        constexpr int stabPrograms[] = { 0, 61, 4, 25, 17 };   // piano, brass, e-piano, steel guitar, organ
        // Tonics step by fourths through all twelve (0, 5, 10, 3, ...), and the scale alternates
        // major and minor.
        const auto tonic = (5 * index) % 12;
        const auto scale = index % 2;
        // Enough whole four-bar progressions for about 24 s.
        const auto bars = barsFor (bpm, 24.0);

        Score score (bpm);
        score.program (1, stabPrograms[index % 5]);
        score.program (2, 33);

        for (int bar = 0; bar < bars; ++bar)
        {
            const auto degree = progression[bar % 4];
            const auto root = rootOf (tonic, scale, degree);
            const auto start = 4.0 * bar;

            for (int beat = 0; beat < 4; ++beat)
            {
                const auto time = start + beat;
                addChord (score, 1, root, triadIntervals (scale, degree), beat == 0 ? 90 : 76, time, 0.3);
                // General MIDI percussion: 36 kick, 38 snare and 42 closed hi-hat.
                score.note (drumChannel, beat % 2 == 0 ? 36 : 38, beat % 2 == 0 ? 110 : 100, time, 0.25);
                score.note (drumChannel, 42, 72, time, 0.2);
                // The off-beat hat is softer, so the eighths still mark the beat.
                score.note (drumChannel, 42, 56, time + 0.5, 0.2);

                if (beat % 2 == 0)
                    score.note (2, bassPitch (root), 96, time, 1.8);
            }
        }

        const auto name = "tempo-" + juce::String (juce::roundToInt (bpm)) + "-" + keyName (tonic, scale);
        return { name, tempoSet, tonic, scale, bpm, score.finish (4.0 * bars) };
    }

    // Gives 24 chord, 12 aeolian, 24 melody and 13 tempo fixtures, 73 in all.
    std::vector<Fixture> makeFixtures()
    {
        std::vector<Fixture> fixtures;

        for (const auto scale : { major, minor })
            for (int tonic = 0; tonic < 12; ++tonic)
                fixtures.push_back (makeChordFixture (tonic, scale));

        for (int tonic = 0; tonic < 12; ++tonic)
            fixtures.push_back (makeAeolianFixture (tonic));

        // Fields: tonic, scale, program, lowestTonic, bpm, raisedLeadingTone; the last six minor
        // plans stay in natural minor.
        constexpr MelodyPlan melodyPlans[] = {
            { 0, major, 73, 60, 84, true },   { 7, major, 40, 60, 90, true },   { 2, major, 71, 55, 96, true },
            { 10, major, 65, 55, 102, true }, { 4, major, 56, 55, 108, true },  { 8, major, 53, 57, 114, true },
            { 9, minor, 68, 60, 120, true },  { 4, minor, 42, 43, 126, true },  { 1, minor, 74, 64, 132, true },
            { 5, minor, 53, 55, 138, true },  { 7, minor, 60, 48, 144, true },  { 10, minor, 41, 53, 150, true },
            { 3, major, 66, 50, 78, true },   { 6, major, 22, 55, 88, true },   { 11, major, 57, 45, 100, true },
            { 1, major, 81, 57, 112, true },  { 5, major, 70, 43, 72, true },   { 9, major, 64, 57, 126, true },
            { 0, minor, 40, 60, 80, false },  { 2, minor, 71, 55, 92, false },  { 3, minor, 65, 51, 104, false },
            { 6, minor, 53, 54, 86, false },  { 8, minor, 75, 68, 118, false }, { 11, minor, 42, 47, 74, false },
        };

        for (int i = 0; i < (int) std::size (melodyPlans); ++i)
            fixtures.push_back (makeMelodyFixture (i, melodyPlans[i]));

        // Tempos 60, 70, ... 180 BPM.
        for (int i = 0; i <= 12; ++i)
            fixtures.push_back (makeTempoFixture (i, 60.0 + 10.0 * i));

        return fixtures;
    }

    //==============================================================================
    // Renderings

    enum Variant { plain, sharp, flat, quiet, loud, rate48k, variantCount };
    // Indexed by Variant; the names also form the file stems and the table's set labels.
    constexpr const char* variantNames[] = { "plain", "sharp-30c", "flat-30c", "quiet-30dB", "loud-0dBFS", "48kHz" };

    struct Rendering
    {
        // Index into the fixtures vector.
        size_t fixture;
        Variant variant;
    };

    /** Every fixture plain, and in two of the five variants, taken in turn so that each
        variant meets every kind of fixture. */
    std::vector<Rendering> makeRenderings (size_t fixtureCount)
    {
        std::vector<Rendering> renderings;

        for (size_t i = 0; i < fixtureCount; ++i)
        {
            renderings.push_back ({ i, plain });
            renderings.push_back ({ i, (Variant) (1 + i % 5) });
            // The two offsets differ by 2 modulo 5, so the two variants are always different ones.
            // Fixture 0 gets sharp and quiet, and fixture 4 gets 48 kHz and flat.
            renderings.push_back ({ i, (Variant) (1 + (i + 2) % 5) });
        }

        return renderings;
    }

    /** The whole performance bent by cents from the first event on (a bend range of two
        semitones, General MIDI's default); the drum channel is left alone. */
    juce::MidiMessageSequence detuned (const juce::MidiMessageSequence& events, double cents)
    {
        juce::MidiMessageSequence result;
        // 8192 is the centre, and a full 8192 covers 200 cents. +30 cents gives 8192 + 1229 =
        // 9421, and -30 cents gives 6963.
        const auto position = 8192 + juce::roundToInt (8192.0 * cents / 200.0);

        // The bend is set at tick 0 on all fifteen melodic channels, whether used or not.
        for (int channel = 1; channel <= 16; ++channel)
            if (channel != drumChannel)
                result.addEvent (juce::MidiMessage::pitchWheel (channel, position), 0.0);

        result.addSequence (events, 0.0);
        return result;
    }

    bool writeMidiFile (const juce::MidiMessageSequence& events, const juce::File& file)
    {
        juce::MidiFile midi;
        // Must match ticksPerBeat, which Score used to place every event.
        midi.setTicksPerQuarterNote (ticksPerBeat);
        midi.addTrack (events);

        // FileOutputStream writes after the existing content of a file, so any old file is removed
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && midi.writeTo (out, 0);
    }

    bool render (const juce::File& midiFile, const juce::File& wavFile, const juce::File& soundFont, int sampleRate)
    {
        // An old WAV is removed so the existence check below reflects this run.
        wavFile.deleteFile();
        juce::ChildProcess fluidsynth;
        // -n and -i run fluidsynth without a MIDI driver or a shell, -F renders to the file, and
        // -r sets its sample rate.
        const juce::StringArray arguments { "fluidsynth", "-ni", "-F", wavFile.getFullPathName(), "-r", juce::String (sampleRate),
                                            soundFont.getFullPathName(), midiFile.getFullPathName() };

        if (! fluidsynth.start (arguments))
            return false;

        // Reads the child's output until it closes, so the process does not stall writing to a
        // full pipe.
        fluidsynth.readAllProcessOutput();
        // Fails on a timeout of 60 s, a non-zero exit or a missing file.
        return fluidsynth.waitForProcessToFinish (60000) && fluidsynth.getExitCode() == 0 && wavFile.existsAsFile();
    }

    struct Audio
    {
        // Empty when the file could not be opened or held no samples.
        std::vector<float> mono;
        double sampleRate = 0.0;
    };

    /** The analysed mono signal as the file import builds it: per 1024-sample block the mid
        signal, or the left channel where left and right largely cancel. */
    Audio readMono (const juce::File& wavFile)
    {
        juce::AudioFormatManager formats;
        FileImport::registerFormats (formats);
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile));

        if (reader == nullptr || reader->lengthInSamples <= 0)
            return {};

        const auto length = (int) reader->lengthInSamples;
        // Files of more than two channels are read as their first two.
        const auto channels = juce::jlimit (1, 2, (int) reader->numChannels);
        juce::AudioBuffer<float> buffer (channels, length);
        reader->read (&buffer, 0, length, 0, true, true);

        Audio audio;
        audio.sampleRate = reader->sampleRate;
        audio.mono.resize ((size_t) length);
        constexpr int blockSize = 1024;

        for (int pos = 0; pos < length; pos += blockSize)
        {
            const auto count = std::min (blockSize, length - pos);
            const auto* left = buffer.getReadPointer (0, pos);
            // For mono, right is the same channel as left.
            const auto* right = buffer.getReadPointer (channels - 1, pos);
            double sl = 0.0, sr = 0.0, sm = 0.0;

            for (int j = 0; j < count; ++j)
            {
                sl += (double) left[j] * left[j];
                sr += (double) right[j] * right[j];
                sm += ((double) left[j] + right[j]) * ((double) left[j] + right[j]);
            }

            // Identical channels give sm = 4 · sl against 0.2 · 2 · sl, so mid is chosen; opposite
            // channels give sm = 0, so left is chosen. Uncorrelated equal channels give sm ≈ sl +
            // sr, which still chooses mid.
            const auto useMid = channels == 1 || sm >= 0.2 * (sl + sr);

            for (int j = 0; j < count; ++j)
                audio.mono[(size_t) (pos + j)] = useMid && channels == 2 ? (left[j] + right[j]) * 0.5f : left[j];
        }

        return audio;
    }

    /** Rewrites a rendering at another level, as a 32-bit float file, so that the level
        variants are files like any other: quiet 30 dB down, loud with its peak at full scale. */
    bool changeLevel (const juce::File& wavFile, Variant variant)
    {
        juce::AudioFormatManager formats;
        FileImport::registerFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile));

        if (reader == nullptr || reader->lengthInSamples <= 0)
            return false;

        const auto rate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        // The reader is closed before its file is deleted and rewritten.
        reader.reset();

        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
        // quiet scales by -30 dB (≈ 0.0316). loud divides by the peak, so the peak becomes 1.0;
        // the floor of 1e-6 keeps an all-silent file from dividing by zero.
        buffer.applyGain (variant == quiet ? juce::Decibels::decibelsToGain (-30.0f) : 1.0f / std::max (peak, 1.0e-6f));

        wavFile.deleteFile();
        auto stream = wavFile.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();   // the writer owns it now
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    /** Renders one fixture in one variant into a WAV file in the folder; the file does not
        exist when the rendering failed. */
    juce::File renderVariant (const Fixture& fixture, Variant variant, const juce::File& folder, const juce::File& soundFont)
    {
        // For example, "chords-C-major-sharp-30c".
        const auto stem = fixture.name + "-" + variantNames[variant];
        const auto midiFile = folder.getChildFile (stem + ".mid");
        const auto wavFile = folder.getChildFile (stem + ".wav");
        const auto cents = variant == sharp ? 30.0 : variant == flat ? -30.0 : 0.0;
        const auto& events = cents != 0.0 ? detuned (fixture.events, cents) : fixture.events;

        // Short-circuits: a failed MIDI write skips fluidsynth, and only quiet and loud go through
        // changeLevel.
        const auto made = writeMidiFile (events, midiFile)
                          && render (midiFile, wavFile, soundFont, variant == rate48k ? 48000 : 44100)
                          && (variant != quiet && variant != loud ? true : changeLevel (wavFile, variant));
        // The MIDI file is removed whatever the result.
        midiFile.deleteFile();

        if (! made)
            wavFile.deleteFile();

        // The path comes back even on failure; readMono then finds no file and returns empty
        // audio.
        return wavFile;
    }

    //==============================================================================
    // Analysis

    enum Mode { wholeFile, imported, live, liveWithHost, modeCount };
    // Indexed by Mode; parseTable also uses these names to tell table rows from other lines.
    constexpr const char* modeNames[] = { "whole-file", "imported", "live", "live+host" };

    struct Outcome
    {
        // Whole-file: the cycle ended; imported: the result completed; live: always set.
        bool analysed = false;
        // -1 means no key; keyText prints it as "none".
        int key = -1, scale = -1;
        bool verified = false;
        bool relative = false;
        float bpm = 0.0f;
        bool hostAssisted = false;
        bool finished = false;        // live: the cycle ended by itself
        bool finishedEarly = false;   // live: ... before the music ended
    };

    void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

    /** Feeds samples in chunks, keeping at most maxQueued blocks waiting, so that no block is
        ever lost to a full queue. */
    void feed (ListeningAnalyzer& analyser, const float* samples, size_t count, size_t chunk, int maxQueued)
    {
        for (size_t pos = 0; pos < count; pos += chunk)
        {
            const auto end = std::min (count, pos + chunk);

            for (auto i = pos; i < end; ++i)
                analyser.pushSample (samples[i]);

            // The wait comes after each chunk, so at most one chunk's blocks pile up beyond
            // maxQueued.
            while (analyser.getQueuedBlockCount() > maxQueued)
                sleepMs (1);
        }
    }

    /** Lets the analyser thread take every queued block and finish the last one's evaluation. */
    void settle (const ListeningAnalyzer& analyser)
    {
        while (analyser.getQueuedBlockCount() > 0)
            sleepMs (1);

        sleepMs (300);
    }

    /** As the file import does it: whole-file mode, back-pressure at 8 queued blocks, a finish
        request at the end and a wait for the cycle to end. */
    Outcome analyseWholeFile (const Audio& audio)
    {
        ListeningAnalyzer analyser;
        // exchange serves as a plain store on the atomic flag; its old value is not used.
        analyser.wholeFileMode.exchange (true);
        analyser.prepare (audio.sampleRate);

        feed (analyser, audio.mono.data(), audio.mono.size(), 1024, 8);
        // Tells the analyser the input has ended, so it can close the cycle without waiting for
        // silence.
        analyser.finishRequested.exchange (true);

        // Polls every 2 ms for up to 60 s; if the cycle is still open then, analysed stays false.
        for (int waited = 0; analyser.isListening() && waited < 60000; waited += 2)
            sleepMs (2);

        Outcome outcome;
        outcome.analysed = ! analyser.isListening();
        // The candidate key is reported whether or not it was verified.
        outcome.key = analyser.candidateKey.load();
        outcome.scale = analyser.candidateScale.load();
        const auto analysis = analyser.getSnapshot();
        outcome.verified = analysis.verified;
        outcome.relative = analysis.relative;
        outcome.bpm = analyser.detectedBpm.load();
        outcome.hostAssisted = analyser.hostAssisted.load();
        return outcome;
    }

    /** As the editor's file import does it, from the file on: its reader and its analysis. */
    Outcome analyseImport (const juce::File& wavFile)
    {
        juce::AudioFormatManager formats;
        FileImport::registerFormats (formats);
        const auto reader = FileImport::createReader (formats, wavFile);

        if (reader == nullptr)
            return {};

        // Runs with no progress or cancellation arguments, as the hurried benchmark does.
        const auto result = analyseFile (*reader, nullptr, nullptr);

        Outcome outcome;
        outcome.analysed = result.completed;
        outcome.key = result.key;
        outcome.scale = result.scale;
        outcome.verified = result.verified;
        outcome.relative = result.relative;
        outcome.bpm = result.bpm;
        return outcome;
    }

    /** As the audio callback does it: 512-sample chunks, then 5 s of silence after the
        rendering as a take ends; with a host tempo, the host plays the fixture's tempo in 4/4.
        The chunks come faster than real time, but never faster than the analyser thread takes
        them, so it sees exactly what it would see live. */
    Outcome analyseLive (const Audio& audio, double hostBpm)
    {
        // 512 samples per chunk, up to 64 blocks queued, then 5 s of silence.
        constexpr size_t chunk = 512;
        constexpr int maxQueued = 64;
        constexpr double trailingSilenceSeconds = 5.0;

        ListeningAnalyzer analyser;
        analyser.prepare (audio.sampleRate);

        if (hostBpm > 0.0)
        {
            analyser.hostBpm.exchange ((float) hostBpm);
            // A 4/4 bar at the host tempo: 120 BPM gives 2 s.
            analyser.hostBarSeconds.exchange ((float) (4.0 * 60.0 / hostBpm));
        }

        // The rendering ends in a few seconds of reverberation below the analyser's -80 dB
        // silence: the music ends at the last sample above it.
        const auto audible = [] (float x) { return std::abs (x) > 1.0e-4f; };
        // The reverse search yields one past the last audible sample; an all-silent rendering
        // gives 0, so nothing is fed before the first settle.
        const auto musicEnd = (size_t) (std::find_if (audio.mono.rbegin(), audio.mono.rend(), audible).base() - audio.mono.begin());

        feed (analyser, audio.mono.data(), musicEnd, chunk, maxQueued);
        settle (analyser);

        Outcome outcome;
        // Measured before any tail or silence is fed: true means the cycle closed while music was
        // still arriving.
        outcome.finishedEarly = ! analyser.isListening();

        const std::vector<float> silence ((size_t) (trailingSilenceSeconds * audio.sampleRate), 0.0f);
        // The quiet reverberation tail goes in first, then the silence.
        feed (analyser, audio.mono.data() + musicEnd, audio.mono.size() - musicEnd, chunk, maxQueued);
        feed (analyser, silence.data(), silence.size(), chunk, maxQueued);
        settle (analyser);

        // Four seconds of the silence end the cycle; a busy machine may take a while to get there.
        for (int waited = 0; analyser.isListening() && waited < 30000; waited += 2)
            sleepMs (2);

        outcome.analysed = true;
        const auto analysis = analyser.getSnapshot();
        outcome.finished = ! analyser.isListening();
        outcome.verified = analysis.verified;
        // Live reports the verified key if there is one, and otherwise the candidate.
        outcome.key = outcome.verified ? analysis.key : analysis.candidateKey;
        outcome.scale = outcome.verified ? analysis.scale : analysis.candidateScale;
        // An unresolved relative pair counts only when the cycle actually ended.
        outcome.relative = outcome.finished && analyser.relativeUnresolved.load();
        outcome.bpm = analyser.detectedBpm.load();
        outcome.hostAssisted = analyser.hostAssisted.load();
        return outcome;
    }

    //==============================================================================
    // Scoring

    bool sameKey (const Fixture& f, const Outcome& o) { return o.key == f.tonic && o.scale == f.scale; }

    /** MIREX weighted key score; the fifth counts in either direction. */
    double mirexScore (const Fixture& f, const Outcome& o)
    {
        if (o.key < 0 || o.scale < 0)
            return 0.0;

        // Semitones from the true tonic up to the estimate, 0..11; negative keys have already
        // scored 0.
        const auto up = (o.key - f.tonic + 12) % 12;

        if (sameKey (f, o))
            return 1.0;

        // 7 is a fifth up and 5 a fifth down, both scoring 0.5.
        if (o.scale == f.scale && (up == 7 || up == 5))
            return 0.5;

        // A major key's relative minor lies 9 semitones up (C to A), and a minor key's relative
        // major 3 up (A to C).
        if ((f.scale == major && o.scale == minor && up == 9) || (f.scale == minor && o.scale == major && up == 3))
            return 0.3;

        // Parallel key: the same tonic in the other mode.
        if (o.scale != f.scale && up == 0)
            return 0.2;

        return 0.0;
    }

    // 4 % each way: 120 BPM accepts 115.2 to 124.8. An estimate of 0, meaning none, never passes.
    bool tempoWithin (double reference, double estimate) { return estimate > 0.0 && std::abs (estimate - reference) <= 0.04 * reference; }

    bool tempoWithinOctave (double reference, double estimate)
    {
        // For example, reference 60 and estimate 121 pass at x2, since 120 ± 4.8 contains 121.
        for (const auto factor : { 1.0, 2.0, 0.5, 3.0, 1.0 / 3.0 })
            if (tempoWithin (reference * factor, estimate))
                return true;

        return false;
    }

    struct Tally
    {
        int count = 0, exact = 0, verified = 0, verifiedCorrect = 0, tempo = 0, tempoOctave = 0;
        int relative = 0, finished = 0, finishedEarly = 0, failed = 0;
        double mirex = 0.0;

        void add (const Fixture& f, const Outcome& o)
        {
            ++count;

            // A failed outcome still goes through every other count with whatever fields it holds.
            if (! o.analysed)
                ++failed;

            exact += sameKey (f, o) ? 1 : 0;
            mirex += mirexScore (f, o);
            verified += o.verified ? 1 : 0;
            // Numerator of both v.prec and v.rec.
            verifiedCorrect += o.verified && sameKey (f, o) ? 1 : 0;
            relative += o.relative ? 1 : 0;
            tempo += tempoWithin (f.bpm, o.bpm) ? 1 : 0;
            tempoOctave += tempoWithinOctave (f.bpm, o.bpm) ? 1 : 0;
            finished += o.finished ? 1 : 0;
            finishedEarly += o.finishedEarly ? 1 : 0;
        }
    };

    juce::String percent (int part, int whole)
    {
        // "-" marks a ratio with nothing to divide by, such as v.prec when no key was verified.
        return whole == 0 ? juce::String ("-") : juce::String (juce::roundToInt (100.0 * part / whole)) + "%";
    }

    //==============================================================================
    // Table and baseline

    /** Columns after "mode set", and whether a higher figure is the better one. */
    struct Column
    {
        const char* name;
        int width;
        // Only these columns are compared against the baseline; counts such as n, rel, fin and
        // early are not.
        bool higherIsBetter;
    };

    // The order must follow the cells built in cellsOf, since rowLine and parseTable pair cells
    // with columns by position.
    constexpr Column columns[] = {
        { "n", 4, false },     { "key", 6, true },   { "MIREX", 7, true }, { "verif", 7, true },
        { "v.prec", 7, true }, { "v.rec", 7, true }, { "rel", 5, false },  { "bpm4%", 7, true },
        { "bpmoct", 7, true }, { "fin", 6, false },  { "early", 7, false },
    };

    // The mode name padded to 12 characters, then the set name.
    constexpr int labelWidth = 26;

    juce::StringArray cellsOf (const Tally& t, bool live)
    {
        // v.prec divides the correct-and-verified count by the verified count; v.rec divides it by
        // all renderings.
        juce::StringArray cells { juce::String (t.count),
                                  percent (t.exact, t.count),
                                  t.count == 0 ? juce::String ("-") : juce::String (t.mirex / t.count, 2),
                                  percent (t.verified, t.count),
                                  percent (t.verifiedCorrect, t.verified),
                                  percent (t.verifiedCorrect, t.count),
                                  juce::String (t.relative),
                                  percent (t.tempo, t.count),
                                  percent (t.tempoOctave, t.count) };

        // Only live rows carry fin and early; other rows end after bpmoct.
        if (live)
            cells.addArray (juce::StringArray { percent (t.finished, t.count), percent (t.finishedEarly, t.count) });

        return cells;
    }

    juce::String headerLine()
    {
        juce::String line = juce::String ("mode        set").paddedRight (' ', labelWidth);

        for (const auto& column : columns)
            line << juce::String (column.name).paddedLeft (' ', column.width);

        return line;
    }

    juce::String rowLine (const juce::String& label, const juce::StringArray& cells)
    {
        auto line = label.paddedRight (' ', labelWidth);

        for (int i = 0; i < cells.size(); ++i)
            line << cells[i].paddedLeft (' ', columns[i].width);

        // Trailing whitespace is trimmed from each row.
        return line.trimEnd();
    }

    /** A table as printed: rows keyed by mode and set, one cell per column name. */
    using Table = std::map<juce::String, std::map<juce::String, juce::String>>;

    // The header and the legend lines do not start with a mode name, so they are skipped. A row's
    // key is "mode set", and cells are matched to columns in order, with any extras ignored.
    Table parseTable (const juce::StringArray& lines)
    {
        Table table;

        for (const auto& line : lines)
        {
            auto tokens = juce::StringArray::fromTokens (line, false);
            tokens.removeEmptyStrings();

            // A row needs a mode, a set and at least one cell, so every parsed row has an "n"
            // cell.
            if (tokens.size() < 3 || ! juce::StringArray (modeNames, modeCount).contains (tokens[0]))
                continue;

            auto& row = table[tokens[0] + " " + tokens[1]];

            for (int i = 2; i < tokens.size() && i - 2 < (int) std::size (columns); ++i)
                row[columns[i - 2].name] = tokens[i];
        }

        return table;
    }

    // "85%" reads as 85 and "0.73" as 0.73.
    double figureOf (const juce::String& cell) { return cell.trimCharactersAtEnd ("%").getDoubleValue(); }

    // "-" marks a ratio with nothing to divide by, so it is never compared.
    bool isFigure (const juce::String& cell) { return cell.isNotEmpty() && cell != "-"; }

    /** Prints every figure of the run that fell below the baseline's. */
    void compareWithBaseline (const juce::StringArray& tableLines, const juce::File& baselineFile)
    {
        juce::StringArray baselineLines;
        baselineFile.readLines (baselineLines);
        const auto baseline = parseTable (baselineLines);
        const auto current = parseTable (tableLines);

        if (baseline.empty())
        {
            std::printf ("\nno baseline table in %s\n", baselineFile.getFullPathName().toRawUTF8());
            return;
        }

        juce::StringArray below;

        for (const auto& [label, expected] : baseline)
        {
            const auto found = current.find (label);

            if (found == current.end())
            {
                below.add (label + ": row missing");
                continue;
            }

            // A different count of renderings is reported, but the figures are still compared.
            if (found->second.at ("n") != expected.at ("n"))
                below.add (label + ": " + found->second.at ("n") + " renderings against " + expected.at ("n"));

            for (const auto& column : columns)
            {
                const auto was = expected.find (column.name);
                const auto now = found->second.find (column.name);

                // Columns missing on either side, or holding "-", are passed over.
                if (! column.higherIsBetter || was == expected.end() || now == found->second.end()
                    || ! isFigure (was->second) || ! isFigure (now->second))
                    continue;

                // Only a strictly lower figure is listed; an equal one is not.
                if (figureOf (now->second) < figureOf (was->second))
                    below.add (label + " " + column.name + ": " + now->second + " against " + was->second);
            }
        }

        if (below.isEmpty())
        {
            std::printf ("\nno figure below the baseline %s\n", baselineFile.getFileName().toRawUTF8());
            return;
        }

        std::printf ("\nbelow the baseline %s:\n", baselineFile.getFileName().toRawUTF8());

        for (const auto& line : below)
            std::printf ("  %s\n", line.toRawUTF8());
    }

    juce::String keyText (int key, int scale)
    {
        // Minor keys take an "m"; out-of-range keys, including -1, print as "none".
        return key < 0 || key > 11 ? juce::String ("none") : juce::String (keyNames[key]) + (scale == minor ? "m" : "");
    }

    juce::String outcomeText (const Outcome& o)
    {
        // V marks a verified key, R an unresolved relative pair (only when not verified), and * a
        // tempo the host assisted.
        return keyText (o.key, o.scale).paddedRight (' ', 4) + (o.verified ? " V" : o.relative ? " R" : "  ")
               + juce::String (o.bpm, 1).paddedLeft (' ', 7) + (o.hostAssisted ? "*" : " ");
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: KeyTempoAccuracy <work-folder> <soundfont.sf2> [--jobs N] [--details]"
                              " [--baseline FILE] [--save-table FILE]\n");
        // Exit code 2 for bad usage or paths; poor results still exit 0.
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    // Both paths resolve against the working directory.
    const juce::File folder (here.getChildFile (argv[1]));
    const juce::File soundFont (here.getChildFile (argv[2]));
    auto jobs = 4;
    auto details = false;
    juce::File baselineFile, tableFile;

    for (int i = 3; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--details")
            details = true;
        else if (argument == "--jobs" && i + 1 < argc)
            jobs = juce::jlimit (1, 16, juce::String (argv[++i]).getIntValue());
        else if (argument == "--baseline" && i + 1 < argc)
            baselineFile = here.getChildFile (argv[++i]);
        else if (argument == "--save-table" && i + 1 < argc)
            tableFile = here.getChildFile (argv[++i]);
    }

    if (! folder.createDirectory() || ! soundFont.existsAsFile())
    {
        std::fprintf (stderr, "cannot use the folder %s or the sound font %s\n", argv[1], argv[2]);
        return 2;
    }

    const auto fixtures = makeFixtures();
    const auto renderings = makeRenderings (fixtures.size());
    // One outcome per rendering for each mode, indexed like renderings; unfilled slots keep their
    // defaults.
    std::vector<Outcome> outcomes[modeCount];

    for (auto& modeOutcomes : outcomes)
        modeOutcomes.resize (renderings.size());

    std::vector<double> seconds (renderings.size(), 0.0);
    // Workers claim renderings by incrementing this shared counter, so each one is done exactly
    // once. Each worker writes only its own index of outcomes and seconds, so those need no lock.
    std::atomic<size_t> next { 0 };
    std::atomic<int> renderFailures { 0 };

    const auto work = [&]
    {
        for (auto i = next++; i < renderings.size(); i = next++)
        {
            const auto& rendering = renderings[i];
            const auto& fixture = fixtures[rendering.fixture];
            const auto wavFile = renderVariant (fixture, rendering.variant, folder, soundFont);
            const auto audio = readMono (wavFile);

            // A failed rendering leaves every mode's outcome at its defaults (not analysed, no
            // key, 0 BPM), so it counts as a miss in every tally.
            if (audio.mono.empty())
            {
                ++renderFailures;
                wavFile.deleteFile();
                continue;
            }

            seconds[i] = (double) audio.mono.size() / audio.sampleRate;
            outcomes[wholeFile][i] = analyseWholeFile (audio);
            outcomes[imported][i] = analyseImport (wavFile);
            outcomes[live][i] = analyseLive (audio, 0.0);

            // Only plain renderings get a host-tempo run; the others stay at their defaults and
            // are skipped when tallying.
            if (rendering.variant == plain)
                outcomes[liveWithHost][i] = analyseLive (audio, fixture.bpm);

            // Each WAV is removed once analysed, so the work folder does not fill with renderings.
            wavFile.deleteFile();
        }
    };

    std::fprintf (stderr, "rendering and analysing %d renderings of %d fixtures, %d at a time\n", (int) renderings.size(),
                  (int) fixtures.size(), jobs);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;

    for (int j = 0; j < jobs; ++j)
        workers.emplace_back (work);

    for (auto& worker : workers)
        worker.join();

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (details)
    {
        std::printf ("%-30s %-4s %6s | %-19s | %-19s | %-19s | %-19s\n", "rendering", "key", "bpm", "whole-file", "imported", "live",
                     "live+host");

        for (size_t i = 0; i < renderings.size(); ++i)
        {
            const auto& r = renderings[i];
            const auto& f = fixtures[r.fixture];
            const auto& liveOutcome = outcomes[live][i];
            // The host column is blank for renderings that had no host run.
            const auto hostText = r.variant == plain ? outcomeText (outcomes[liveWithHost][i]) : juce::String();
            std::printf ("%-30s %-4s %6.1f | %s | %s | %s%s | %s\n", (f.name + " " + variantNames[r.variant]).toRawUTF8(),
                         keyText (f.tonic, f.scale).toRawUTF8(), f.bpm, outcomeText (outcomes[wholeFile][i]).toRawUTF8(),
                         outcomeText (outcomes[imported][i]).toRawUTF8(), outcomeText (liveOutcome).toRawUTF8(),
                         liveOutcome.finishedEarly ? " early" : liveOutcome.finished ? "      " : " open ",
                         hostText.toRawUTF8());
        }

        std::printf ("\n");
    }

    double totalSeconds = 0.0;

    for (const auto s : seconds)
        totalSeconds += s;

    std::printf ("Key and tempo accuracy: %d fixtures in %d renderings (%.0f s of audio), General MIDI rendered by fluidsynth\n",
                 (int) fixtures.size(), (int) renderings.size(), totalSeconds);

    if (renderFailures > 0)
        std::printf ("  %d renderings could not be made or read and count as misses\n", renderFailures.load());

    juce::StringArray tableLines { headerLine() };

    for (int mode = 0; mode < modeCount; ++mode)
    {
        Tally all, perCategory[categoryCount], perVariant[variantCount];

        for (size_t i = 0; i < renderings.size(); ++i)
        {
            const auto& r = renderings[i];

            // Skips the renderings with no host run, so their default outcomes do not count as
            // misses.
            if (mode == liveWithHost && r.variant != plain)
                continue;

            const auto& f = fixtures[r.fixture];
            all.add (f, outcomes[mode][i]);
            perCategory[f.category].add (f, outcomes[mode][i]);
            perVariant[r.variant].add (f, outcomes[mode][i]);
        }

        const auto liveMode = mode == live || mode == liveWithHost;
        const auto label = [mode] (const char* set) { return juce::String (modeNames[mode]).paddedRight (' ', 12) + set; };

        for (int c = 0; c < categoryCount; ++c)
            tableLines.add (rowLine (label (categoryNames[c]), cellsOf (perCategory[c], liveMode)));

        // The host mode has only plain renderings, so it gets no rows by variant.
        if (mode != liveWithHost)
            for (int v = 0; v < variantCount; ++v)
                tableLines.add (rowLine (label (variantNames[v]), cellsOf (perVariant[v], liveMode)));

        tableLines.add (rowLine (label ("all"), cellsOf (all, liveMode)));
    }

    for (const auto& line : tableLines)
        std::printf ("%s\n", line.toRawUTF8());

    std::printf ("key: exact tonic and mode; MIREX: 1 exact, 0.5 fifth (same mode, either direction), 0.3 relative, 0.2 parallel.\n"
                 "verif: share verified; v.prec: correct among verified; v.rec: verified and correct among all; rel: unresolved\n"
                 "relative pairs. bpm4%%: within 4 %%; bpmoct: within 4 %% of x1, x2, x1/2, x3 or x1/3. Live: 512-sample chunks,\n"
                 "then 5 s of silence; live+host (plain renderings): the host plays the fixture's tempo in 4/4. fin: the cycle\n"
                 "ended by itself; early: before the music ended. Key shown live: verified if verified, else the candidate.\n"
                 "imported: the rendered file as the editor imports it, through its reader and its whole-file analysis.\n"
                 "Sets by kind of fixture over all renderings, then by rendering over all kinds.\n");
    std::printf ("(%.0f s wall time, %d jobs)\n", elapsed, jobs);

    // A default File means the option was not given.
    if (tableFile != juce::File())
        tableFile.replaceWithText (tableLines.joinIntoString ("\n") + "\n", false, false, "\n");

    if (baselineFile != juce::File())
        compareWithBaseline (tableLines, baselineFile);

    return 0;
}
