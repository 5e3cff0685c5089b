/*
 * Exercises the processor's audio callback end to end. Helpers build seeded noise or six-harmonic
 * tones and feed them through processBlock in host-sized views that write back into the caller's
 * buffer. Each test compares the output with a signal it works out itself: the input delayed by
 * the reported latency, scaled by trims, passed through a reference compressor or a tanh clip, or
 * measured for pitch. The fixture sets the bus layout before prepareToPlay and reads the latency
 * after it. makeCorrecting gives separate prepared processors, with all parameters set before
 * their prepare. Some tests drive the processor from a second thread and hand-shake through
 * atomics.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"
#include "HarmonicTone.h"
#include "ParameterValues.h"
#include "support/PitchMeasurement.h"
#include "support/RealtimeMonitor.h"
#include "SingerGlide.h"

#include <complex>
#include <optional>
#include <thread>
#include <tuple>

namespace
{
    // Every tone and the single-bin analysis assume this rate; at 48 kHz the reported latency is
    // 5760 samples, that is 0.12 s.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Values are in each parameter's own units, as the calls show: decibels for the trims, 0 to
    // 100 for amounts and mixes, 0 or 1 for switches.
    void set (TovarinAudioProcessor& processor, const char* id, float rawValue)
    {
        setRawParameter (processor.parameters, id, rawValue);
    }

    juce::AudioBuffer<float> makeNoise (int channels, int samples, float level = 0.5f)
    {
        // The fixed seed makes every call give the same noise, so two processors or two passes fed
        // by separate calls see identical input.
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    // A voice-like tone: a fundamental with falling harmonics, the same on both channels.
    juce::AudioBuffer<float> makeSungTone (double hz, int samples, int channels = 2)
    {
        // Harmonic k has amplitude 0.25 / k, from 0.25 for the fundamental down to about 0.042 for
        // the sixth. The amplitudes sum to about 0.61, so no sample reaches full scale.
        const HarmonicTone<> voice { hz, 6, [] (int k, double sine) { return 0.25 / k * sine; }, sampleRate };
        const auto tone = voice.render (samples);
        juce::AudioBuffer<float> buffer (channels, samples);

        // Each channel gets the same samples, so stereo tones start in phase; tests that need
        // cancelling channels invert one afterwards.
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, tone.data(), samples);

        return buffer;
    }

    /** Runs the whole buffer through the processor in host-sized blocks. */
    void processInBlocks (TovarinAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                          int block = blockSize, bool bypassed = false)
    {
        juce::MidiBuffer midi;

        // The last block may be short: 9856 samples in 512-sample blocks give 19 full blocks and
        // one of 128.
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const auto length = juce::jmin (block, buffer.getNumSamples() - start);
            // The view aliases the caller's channel pointers from start, so the processor
            // overwrites the caller's buffer in place and the caller reads the output from it.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

            // The bypassed path is the host's bypass call, as opposed to the bypass parameter.
            if (bypassed)
                processor.processBlockBypassed (view, midi);
            else
                processor.processBlock (view, midi);
        }
    }

    /** Magnitude of one frequency over a Hann-windowed stretch: enough to compare components. */
    double magnitudeAt (const float* samples, int count, double hz)
    {
        // A single-bin DFT at an arbitrary frequency, not tied to a bin of an FFT size.
        std::complex<double> sum;

        for (int i = 0; i < count; ++i)
        {
            // The denominator count - 1 makes the window exactly zero at both ends; count must be
            // above 1.
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (count - 1));
            sum += (double) samples[i] * window * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / sampleRate);
        }

        // Dividing by count makes results from the same stretch length comparable; only ratios
        // between frequencies are used.
        return std::abs (sum) / count;
    }

    class AudioCallback : public testing::Test
    {
    protected:
        // Both the input and the output bus get the same layout, and this happens before
        // prepareToPlay so the prepare sees the final channel count.
        void prepare (int channels = 2, int maximumBlock = blockSize)
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            ASSERT_TRUE (processor.setChannelLayoutOfBus (true, 0, set));
            ASSERT_TRUE (processor.setChannelLayoutOfBus (false, 0, set));
            processor.prepareToPlay (sampleRate, maximumBlock);
            // The latency depends on the sample rate (5760 at 48 kHz, 5292 at 44.1 kHz), so it is
            // read only after the prepare.
            latency = processor.getLatencySamples();
        }

        TovarinAudioProcessor processor;
        int latency = 0;
    };

    // Returns whatever position the test last stored; an empty Optional stands for a host that
    // reports no position.
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        juce::Optional<PositionInfo> position;
    };

    using Settings = std::vector<std::pair<const char*, float>>;

    /** A prepared processor correcting to A minor, locked by hand, at full retune speed, with
        the given settings on top. */
    std::unique_ptr<TovarinAudioProcessor> makeCorrecting (const Settings& settings = {})
    {
        auto processor = std::make_unique<TovarinAudioProcessor>();
        // Key 9 with scale 1 is the A minor named above. The retune value of 100 is full speed.
        const Settings correcting { { ParameterIDs::tuneOn, 1.0f }, { ParameterIDs::scaleLock, 1.0f }, { ParameterIDs::key, 9.0f },
                                    { ParameterIDs::scale, 1.0f }, { ParameterIDs::retune, 100.0f } };

        // The defaults go in first and the caller's settings after them, so a caller can override
        // one, for example scaleLock 0. All of this happens before prepareToPlay.
        for (const auto* list : { &correcting, &settings })
            for (const auto& [id, value] : *list)
                set (*processor, id, value);

        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Long enough for the voiced gate to open and the correction to settle well before the end. */
    int correctedLength (const TovarinAudioProcessor& processor)
    {
        // At 48 kHz this gives 3 × 5760 + 24000 = 41280 samples. The settled tail of 16384 then
        // starts at 24896, well past the 2 × latency = 11520 samples of gate warm-up.
        return 3 * processor.getLatencySamples() + 24000;
    }

    /** The last stretch of a corrected run, where the gate is open and the correction settled. */
    constexpr int settledLength = 16384;

    /** The sample-by-sample difference of two buffers over their last settledLength samples. */
    double settledDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // This is a sum of absolute differences over every channel. Both buffers need the same
        // channels and at least settledLength samples, and the sum is zero only when the tails
        // match sample for sample.
        double sum = 0.0;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = a.getNumSamples() - settledLength; i < a.getNumSamples(); ++i)
                sum += std::abs (a.getSample (c, i) - b.getSample (c, i));

        return sum;
    }
}

TEST_F (AudioCallback, LatencyIsTheCorrectionVoicesAndTailFollowsIt)
{
    prepare();
    // The tail equals the latency: 5760 / 48000 = 0.12 s.
    EXPECT_EQ (latency, 5760);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 5760.0 / 48000.0);

    // Re-preparing the same processor at 44.1 kHz keeps 0.12 s: 44100 × 0.12 = 5292 samples.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 5292);
    EXPECT_EQ ((int) processor.voicedFlagDelay.size(), 5292 - 1896);
}

// Trims, compressor and tuning are all switched on so that any of them leaking into the bypass
// path breaks the bit-exact comparison.
TEST_F (AudioCallback, BypassEitherWayReturnsTheUntrimmedInputExactlyLatencyLate)
{
    set (processor, ParameterIDs::inputTrim, 6.0f);
    set (processor, ParameterIDs::outputTrim, -3.0f);
    set (processor, ParameterIDs::compOn, 1.0f);
    set (processor, ParameterIDs::tuneOn, 1.0f);
    set (processor, ParameterIDs::scaleLock, 1.0f);

    for (const auto byHost : { false, true })
    {
        SCOPED_TRACE (byHost ? "host bypass" : "bypass parameter");
        // Each pass prepares again. The zero check in the second pass depends on this prepare
        // starting the delay line afresh.
        prepare();
        // The host-bypass pass leaves the parameter off and calls processBlockBypassed instead;
        // the other pass sets the parameter and calls processBlock.
        set (processor, ParameterIDs::bypass, byHost ? 0.0f : 1.0f);

        const auto input = makeNoise (2, latency + 4096);
        auto buffer = input;
        processInBlocks (processor, buffer, blockSize, byHost);

        for (int c = 0; c < 2; ++c)
        {
            // Nothing of the input may come out before the latency has passed.
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f);

            for (int i = latency; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i - latency)) << "sample " << i;
        }

        // The meter must stay at zero even though the compressor parameter is on.
        EXPECT_EQ (processor.gainReductionMeter.load(), 0.0f);
    }
}

TEST_F (AudioCallback, WithoutCorrectionTheOutputIsTheTrimmedInputWithCompressionOnlyWhenOn)
{
    set (processor, ParameterIDs::inputTrim, 6.0f);
    set (processor, ParameterIDs::outputTrim, -3.0f);
    // Without a definite key the tuner has nothing to correct to, so only trims and the compressor
    // shape the signal.
    set (processor, ParameterIDs::tuneOn, 1.0f);   // on, but no key is definite
    const auto inputGain = juce::Decibels::decibelsToGain (6.0f);
    const auto outputGain = juce::Decibels::decibelsToGain (-3.0f);

    for (const auto compressorOn : { false, true })
    {
        SCOPED_TRACE (compressorOn ? "compressor on" : "compressor off");
        set (processor, ParameterIDs::compOn, compressorOn ? 1.0f : 0.0f);
        prepare();

        const auto input = makeNoise (2, latency + 4096);
        auto buffer = input;
        processInBlocks (processor, buffer);

        // A separate compressor is run on the same samples in the same order, so its envelope
        // follows the processor's from the first sample on.
        PeakCompressor reference;
        reference.prepare (sampleRate);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The input trim is applied before the dry delay, so the expected sample is the
            // trimmed input from one latency earlier. Before the latency it is zero, and the
            // reference still processes those zeros.
            const auto dryLeft = i >= latency ? inputGain * input.getSample (0, i - latency) : 0.0f;
            const auto dryRight = i >= latency ? inputGain * input.getSample (1, i - latency) : 0.0f;
            // The compressor takes the louder of the two channels as its detector input, so both
            // channels get the same gain.
            const auto gain = compressorOn ? reference.process (juce::jmax (std::abs (dryLeft), std::abs (dryRight)), 34.0f, 2.0f, false)
                                           : 1.0f;

            ASSERT_NEAR (buffer.getSample (0, i), dryLeft * gain * outputGain, 1.0e-5f) << "sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), dryRight * gain * outputGain, 1.0e-5f) << "sample " << i;
        }

        // A reading above zero is expected when the compressor is on, and none when it is off.
        EXPECT_EQ (processor.gainReductionMeter.load() > 0.0f, compressorOn);
    }
}

// The expected limit output is tanh(1.08 x) / 1.08 of the comp output, exactly. Because tanh stays
// below 1, no output reaches 1 / 1.08 ≈ 0.926, about -0.67 dB.
TEST_F (AudioCallback, LimitModeSoftClipsWhatCompModeGives)
{
    // With no peak reduction the compressor applies only its make-up gain, in either mode, so
    // the two modes differ by the clip alone.
    struct Case { const char* what; float makeUpDb; bool peaksAboveOne; };

    const Case cases[]
    {
        { "below the ceiling", 2.0f,  false },
        { "well above it",     12.0f, true },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        // Two processors get the same settings and the same deterministic noise, and differ only
        // in mode.
        TovarinAudioProcessor comp, limit;

        for (auto* p : { &comp, &limit })
        {
            set (*p, ParameterIDs::compOn, 1.0f);
            set (*p, ParameterIDs::peak, 0.0f);
            set (*p, ParameterIDs::gain, test.makeUpDb);
            set (*p, ParameterIDs::mode, p == &limit ? 1.0f : 0.0f);
            p->prepareToPlay (sampleRate, blockSize);
        }

        const auto input = makeNoise (2, comp.getLatencySamples() + 4096);
        auto compOut = input, limitOut = input;
        processInBlocks (comp, compOut);
        processInBlocks (limit, limitOut);

        EXPECT_EQ (compOut.getMagnitude (0, compOut.getNumSamples()) > 1.0f, test.peaksAboveOne);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < compOut.getNumSamples(); ++i)
                ASSERT_EQ (limitOut.getSample (c, i), std::tanh (1.08f * compOut.getSample (c, i)) / 1.08f)
                    << "channel " << c << " sample " << i;

        EXPECT_LT (limitOut.getMagnitude (0, limitOut.getNumSamples()), 0.926f) << "-0.67 dB, the clip's ceiling";
    }
}

TEST_F (AudioCallback, MonoBufferIsProcessedOnItsOneChannel)
{
    prepare (1);
    // At 48 kHz this is 7808 samples, so the last host block holds just 128 of them.
    const auto input = makeNoise (1, latency + 2048);
    auto buffer = input;
    processInBlocks (processor, buffer);

    for (int i = latency; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i - latency));

    // The meter is expected near the peak of the last 512 input samples, which reach back into the
    // block before the short last one.
    EXPECT_NEAR (processor.inputPeakLevel.load(), input.getMagnitude (input.getNumSamples() - blockSize, blockSize), 1.0e-7f);
}

TEST_F (AudioCallback, DetectionUsesTheLeftChannelWhenTheChannelsCancel)
{
    struct Case { const char* name; float rightGain; int channels; int expected; };
    const std::vector<Case> cases
    {
        { "inverted copies", -1.0f, 2, 0 },
        { "in phase",         1.0f, 2, -1 },
        { "silence",          0.0f, 2, -1 },
        { "mono",             1.0f, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto buffer = makeSungTone (220.0, 1024, c.channels);
        if (c.channels > 1)
            buffer.applyGain (1, 0, 1024, c.rightGain);
        // A right gain of 0 marks the silence case, and the whole buffer is cleared, left channel
        // included.
        if (c.rightGain == 0.0f)
            buffer.clear();

        EXPECT_EQ (TovarinAudioProcessor::chooseDetectionChannel (buffer, 1024), c.expected);
    }

    // Through the callback: inverted stereo still reaches the display ring as the left channel.
    prepare();
    // A single 512-sample block, so the 256-slot ring ends with left samples 256 to 511.
    auto buffer = makeSungTone (220.0, blockSize);
    buffer.applyGain (1, 0, blockSize, -1.0f);
    const auto left = std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    processInBlocks (processor, buffer);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (processor.waveform[(size_t) i].load(), left[(size_t) (blockSize - 256 + i)]);
}

TEST_F (AudioCallback, HostPositionFeedsTheAnalyserAndAStopFinishesAnOpenCycleOnce)
{
    prepare();
    // With the analyser thread stopped, nothing consumes the finish request, so the test can read
    // it and clear it.
    processor.listeningAnalyzer.stopThread (-1);   // keep the request where the test can see it

    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    auto buffer = makeNoise (2, blockSize);

    const auto runBlock = [&] (bool playing, std::optional<double> bpm, std::optional<juce::AudioPlayHead::TimeSignature> signature)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm)
            info.setBpm (*bpm);
        if (signature)
            info.setTimeSignature (*signature);
        playHead.position = info;
        processInBlocks (processor, buffer);
    };

    auto& analyser = processor.listeningAnalyzer;

    runBlock (true, 300.0, std::nullopt);
    EXPECT_TRUE (processor.hostPositionKnown.load());
    EXPECT_TRUE (processor.hostPlaying.load());
    EXPECT_EQ (analyser.hostBpm.load(), 0.0f);
    // At 300 bpm with no time signature the bar is four beats of 0.2 s, that is 0.8 s, while
    // hostBpm reads 0.
    EXPECT_FLOAT_EQ (analyser.hostBarSeconds.load(), 0.8f);

    runBlock (true, 120.0, juce::AudioPlayHead::TimeSignature { 7, 8 });
    EXPECT_EQ (analyser.hostBpm.load(), 120.0f);
    // In 7/8 at 120 bpm an eighth note lasts 0.25 s, so a bar lasts 7 × 0.25 = 1.75 s.
    EXPECT_FLOAT_EQ (analyser.hostBarSeconds.load(), 1.75f);

    runBlock (true, std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ (analyser.hostBarSeconds.load(), 1.75f) << "no tempo: the fields keep their values";
    EXPECT_FALSE (analyser.finishRequested.load());

    runBlock (false, 120.0, std::nullopt);
    EXPECT_FALSE (processor.hostPlaying.load());
    // exchange clears the request so that the next block's check starts from false.
    EXPECT_TRUE (analyser.finishRequested.exchange (false));

    runBlock (false, 120.0, std::nullopt);
    EXPECT_FALSE (analyser.finishRequested.load()) << "only the first stopped block asks";

    runBlock (true, 120.0, std::nullopt);
    // With listening stopped there is no open cycle, so the following stop must not ask for a
    // finish.
    analyser.stopListening();
    runBlock (false, 120.0, std::nullopt);
    EXPECT_FALSE (analyser.finishRequested.load()) << "no open cycle, nothing to finish";

    processor.setPlayHead (nullptr);
}

TEST_F (AudioCallback, VoicedGateStaysClosedUntilTheVoiceIsWarm)
{
    set (processor, ParameterIDs::tuneOn, 1.0f);
    set (processor, ParameterIDs::scaleLock, 1.0f);
    // The harmony is at full amount, so any voice mixed in before the gate opens would show as a
    // difference.
    set (processor, ParameterIDs::harmonyAmount, 100.0f);
    prepare();

    // 452 Hz is off the scale's notes, so once the gate opens the corrected voice differs clearly
    // from the dry line.
    const auto input = makeSungTone (452.0, 3 * latency);
    auto buffer = input;
    processInBlocks (processor, buffer);

    // Until the correction voice has run for twice its latency, only the dry signal is heard.
    for (int i = 0; i <= 2 * latency; ++i)
        ASSERT_EQ (buffer.getSample (0, i), i >= latency ? input.getSample (0, i - latency) : 0.0f) << "sample " << i;

    double difference = 0.0;
    // The check starts 2400 samples (50 ms) after the gate may open, to leave room for its fade.
    for (int i = 2 * latency + 2400; i < 3 * latency; ++i)
        difference += std::abs (buffer.getSample (0, i) - input.getSample (0, i - latency));

    EXPECT_GT (difference, 10.0) << "after warm-up the corrected voice is mixed in";
}

TEST_F (AudioCallback, FilePreviewFreezesTheDisplayRings)
{
    prepare();
    auto buffer = makeNoise (2, blockSize);
    // One live block first, so the rings hold live data before the preview takes over.
    processInBlocks (processor, buffer);

    FileAnalysisResult result;
    result.completed = true;
    result.waveform.fill (0.125f);
    processor.applyFileAnalysisResult (result);

    // After the preview, the write counter and the spectrum index must both stay where they are.
    const auto writes = processor.waveformWriteCount.load();
    const auto spectrumIndex = processor.spectrumWriteIndex.load();
    buffer = makeNoise (2, 4 * blockSize);
    processInBlocks (processor, buffer);

    EXPECT_EQ (processor.waveformWriteCount.load(), writes);
    EXPECT_EQ (processor.spectrumWriteIndex.load(), spectrumIndex);
    for (auto& value : processor.waveform)
        ASSERT_EQ (value.load(), 0.125f);
}

// The editor applies a file result while the audio thread is inside a block: from then on the
// rest of that block must leave the preview alone (one write already under way may still land).
TEST_F (AudioCallback, PreviewAppliedDuringABlockIsNotOverwrittenByTheRestOfIt)
{
    // The audio thread below processes 8192-sample blocks, so the prepare must allow that size.
    prepare (2, 8192);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };

    std::thread audio ([&]
    {
        auto tone = makeSungTone (220.0, 8192);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            processor.processBlock (tone, midi);
            ++blocksDone;
        }
    });

    const auto waitForBlocks = [&] (int count)
    {
        // The target is fixed at entry, so the wait lasts until count more blocks have finished
        // after the call.
        for (const auto target = blocksDone.load() + count; blocksDone.load() < target;)
            std::this_thread::yield();
    };

    // Live samples reaching the ring show the audio thread inside a block that saw no preview.
    const auto waitForLiveWrites = [&]
    {
        for (const auto start = processor.waveformWriteCount.load(); processor.waveformWriteCount.load() == start;)
            std::this_thread::yield();
    };

    FileAnalysisResult result;
    result.completed = true;
    // Each slot gets its own value of 2 or more, well above the tone's peak of about 0.61, so a
    // single overwritten slot is detectable.
    for (size_t i = 0; i < result.waveform.size(); ++i)
        result.waveform[i] = 2.0f + (float) i;   // no input sample reaches these values

    int mostOverwritten = 0;

    for (int round = 0; round < 4; ++round)
    {
        // This must bring live writes back after the previous round's preview; otherwise
        // waitForLiveWrites would spin forever.
        processor.resumeListening();
        waitForBlocks (1);
        waitForLiveWrites();
        processor.applyFileAnalysisResult (result);
        // This covers the block already under way and a whole one after it, both of which must
        // leave the preview alone.
        waitForBlocks (2);

        int overwritten = 0;
        for (size_t i = 0; i < result.waveform.size(); ++i)
            overwritten += processor.waveform[i].load() != result.waveform[i] ? 1 : 0;

        mostOverwritten = juce::jmax (mostOverwritten, overwritten);
    }

    stop = true;
    audio.join();
    // In each round, at most the one write under way when the preview arrived may land.
    EXPECT_LE (mostOverwritten, 1);
}

TEST_F (AudioCallback, NonFiniteInputGivesFiniteOutputAndKeepsTheDetectorAlive)
{
    set (processor, ParameterIDs::tuneOn, 1.0f);
    set (processor, ParameterIDs::scaleLock, 1.0f);
    set (processor, ParameterIDs::compOn, 1.0f);
    set (processor, ParameterIDs::mode, 1.0f);
    set (processor, ParameterIDs::harmony, 1.0f);
    prepare();

    auto buffer = makeSungTone (220.0, 3 * latency);
    // NaN fills left samples 1000 to 1099 and infinity fills right samples 1050 to 1149, so the
    // bad stretches overlap at 1050 to 1099.
    for (int i = 1000; i < 1100; ++i)
    {
        buffer.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, i + 50, std::numeric_limits<float>::infinity());
    }

    // The displays and the meter are read while the bad samples are still in them: the last
    // block ends at sample 1200, so the ring holds samples 944 to 1199.
    constexpr int firstPart = 1200, lastBlockStart = 1024;
    // The expected peak takes only the finite samples of the final 176-sample block (1024 to
    // 1199). Samples outside that block and every bad sample are left out.
    const auto expectedPeak = juce::jmax (buffer.getMagnitude (0, lastBlockStart, 1000 - lastBlockStart),
                                          buffer.getMagnitude (1, lastBlockStart, 1050 - lastBlockStart),
                                          buffer.getMagnitude (0, 1100, firstPart - 1100),
                                          buffer.getMagnitude (1, 1150, firstPart - 1150));
    // The first 1200 samples go in as blocks of 512, 512 and 176, and the rest follow later in the
    // same buffer.
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, firstPart);
    processInBlocks (processor, first);

    for (size_t i = 0; i < processor.waveform.size(); ++i)
        ASSERT_TRUE (std::isfinite (processor.waveform[i].load())) << "ring slot " << i;

    // Slot 1050 % 256 = 26 holds detection sample 1050, where the left channel is NaN and the
    // right is infinite.
    EXPECT_EQ (processor.waveform[1050 % 256].load(), 0.0f) << "a bad detection sample shows as silence";
    EXPECT_EQ (processor.spectrumBuffer[1050].load(), 0.0f);
    EXPECT_EQ (processor.inputPeakLevel.load(), expectedPeak) << "the meter skips the bad samples";

    juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), 2, firstPart, buffer.getNumSamples() - firstPart);
    processInBlocks (processor, rest);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " sample " << i;

    // The tone resumes after sample 1149, and by the end the detector is expected back within 2 Hz
    // of 220.
    EXPECT_NEAR (processor.detectedPitchHz.load(), 220.0f, 2.0f) << "the detector recovers after the bad samples";
}

TEST_F (AudioCallback, CorrectsASungToneToTheNearestNoteOfTheKey)
{
    struct Case { double inputHz; bool harmony; };
    // 452 Hz lies about 47 cents above A4 and 430 Hz about 40 cents below it, so both round to A's
    // 440 Hz, the nearest note of A minor.
    const std::vector<Case> cases { { 452.0, false }, { 430.0, false }, { 452.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputHz << " Hz" << (c.harmony ? " with harmony" : ""));
        const auto fresh = makeCorrecting ({ { ParameterIDs::harmonyAmount, c.harmony ? 100.0f : 0.0f } });
        auto buffer = makeSungTone (c.inputHz, correctedLength (*fresh));
        processInBlocks (*fresh, buffer);

        const auto* tail = buffer.getReadPointer (0) + buffer.getNumSamples() - settledLength;
        // The peak is searched only between 300 and 480 Hz, a band that holds 440 Hz and none of
        // the tone's other harmonics.
        const auto measured = PitchMeasurement::strongestFrequency (tail, settledLength, sampleRate, 300.0, 480.0);
        EXPECT_NEAR (PitchMeasurement::cents (measured, 440.0), 0.0, 5.0);

        // The harmony is the scale's third above A in A minor: C, 523.25 Hz.
        const auto third = magnitudeAt (tail, settledLength, 523.25);
        const auto target = magnitudeAt (tail, settledLength, 440.0);

        // With harmony on, the third must reach 30 % of the corrected fundamental; with it off, it
        // must stay under 1 %.
        if (c.harmony)
            EXPECT_GT (third, 0.3 * target);
        else
            EXPECT_LT (third, 0.01 * target);
    }
}

// What each setting of the mix does to a voiced line corrected from 452 Hz to A: pitch mix blends
// the corrected voice into the dry line (the input one latency late), the harmony switch mixes
// the third at harmony amount 30, formant colour reaches the correction voice and the harmony
// voice always keeps its formants.
TEST_F (AudioCallback, EachSettingOfTheMixReachesTheOutput)
{
    const auto run = [] (const Settings& settings)
    {
        const auto correcting = makeCorrecting (settings);
        auto buffer = makeSungTone (452.0, correctedLength (*correcting));
        processInBlocks (*correcting, buffer);

        // The correction voice uses formant compensation exactly when the formant switch is above
        // 0.5, and the harmony voice always uses it.
        const auto formantOn = std::any_of (settings.begin(), settings.end(), [] (const auto& setting)
                                            { return setting.first == ParameterIDs::formant && setting.second > 0.5f; });
        EXPECT_EQ (correcting->correctionVoice.stretch.getFormantCompensation(), formantOn);
        EXPECT_TRUE (correcting->harmonyVoice.stretch.getFormantCompensation());
        return buffer;
    };

    // full (harmony amount 0) and amount30 are the references the cases below compare against.
    const auto full = run ({});
    const auto amount30 = run ({ { ParameterIDs::harmonyAmount, 30.0f } });

    juce::AudioBuffer<float> dry (2, full.getNumSamples());
    const auto input = makeSungTone (452.0, full.getNumSamples());
    // Every prepared processor reports the same latency at this rate, so a throwaway processor is
    // enough to read it.
    const auto latencySamples = makeCorrecting()->getLatencySamples();
    dry.clear();

    // The dry line is the input one latency late, with zeros before it, and the output trims stay
    // at their defaults.
    for (int c = 0; c < 2; ++c)
        dry.copyFrom (c, latencySamples, input, c, 0, full.getNumSamples() - latencySamples);

    // reference is held by reference; dry, amount30 and full outlive the cases that point at them.
    struct Case { const char* name; Settings settings; const juce::AudioBuffer<float>& reference; bool same; };
    const std::vector<Case> cases
    {
        { "pitch mix 100 is the corrected voice",       {},                                         dry,      false },
        { "pitch mix 0 leaves the line dry",            { { ParameterIDs::tuneMix, 0.0f } },        dry,      true },
        { "the harmony switch mixes at amount 30",      { { ParameterIDs::harmony, 1.0f } },        amount30, true },
        { "harmony amount 40 mixes more than 30",       { { ParameterIDs::harmonyAmount, 40.0f } }, amount30, false },
        { "formant colour changes the corrected voice", { { ParameterIDs::formant, 1.0f } },        full,     false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto difference = settledDifference (run (c.settings), c.reference);

        // Same means sample-exact over the settled tail, and different means a summed difference
        // above 10.
        if (c.same)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 10.0);
    }

    // Pitch mix 50 lies halfway between the dry line and the corrected voice once the gate is open.
    const auto half = run ({ { ParameterIDs::tuneMix, 50.0f } });

    // Both runs start from the same tone and settle in the same way, so the blend is checked
    // sample by sample within 1e-5.
    for (int c = 0; c < 2; ++c)
        for (int i = full.getNumSamples() - settledLength; i < full.getNumSamples(); ++i)
            ASSERT_NEAR (half.getSample (c, i), 0.5f * (dry.getSample (c, i) + full.getSample (c, i)), 1.0e-5f) << "sample " << i;
}

TEST_F (AudioCallback, OnlyPitchesInsideTheVocalRangeAreVoiced)
{
    // The detector hears every one of these tones; the range decides which count as voiced.
    struct Case { bool female; double hz; bool voiced; };
    // Female range: 85 and 1450 Hz are voiced, 79.8 and 1550 Hz are not. Male range: 56 and 79.8
    // Hz are voiced, 54 Hz is not.
    const Case cases[]
    {
        { true, 79.8, false }, { true, 85.0, true }, { true, 1450.0, true }, { true, 1550.0, false },
        { false, 54.0, false }, { false, 56.0, true }, { false, 79.8, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.female ? "female " : "male ") << c.hz << " Hz");
        const auto fresh = makeCorrecting ({ { ParameterIDs::voiceType, c.female ? 1.0f : 0.0f } });
        auto buffer = makeSungTone (c.hz, 12000);
        processInBlocks (*fresh, buffer);

        const auto heard = fresh->pitchDetector.frequencyHz();
        // The tone must first be heard within 1 %, so that a result of 0 below can only come from
        // the range check.
        ASSERT_NEAR (heard, c.hz, 0.01 * c.hz);
        // A voiced pitch is published exactly as the detector heard it; any other pitch is
        // published as 0.
        EXPECT_EQ (fresh->detectedPitchHz.load(), c.voiced ? heard : 0.0f);
    }
}

TEST_F (AudioCallback, SwitchingTuneOnStartsTheDetectorAfresh)
{
    const auto fresh = makeCorrecting();
    auto tone = makeSungTone (220.0, 12 * blockSize);
    processInBlocks (*fresh, tone);
    ASSERT_NEAR (fresh->detectedPitchHz.load(), 220.0f, 1.0f);

    // One block with tuning off, so the next switch-on is a fresh start.
    set (*fresh, ParameterIDs::tuneOn, 0.0f);
    tone = makeSungTone (220.0, blockSize);
    processInBlocks (*fresh, tone);

    // One block after switching on again the detector has heard 128 samples at 12 kHz, far
    // from the 768 it needs: nothing is voiced yet.
    set (*fresh, ParameterIDs::tuneOn, 1.0f);
    processInBlocks (*fresh, tone);
    // 512 samples at 48 kHz become 512 × 12000 / 48000 = 128 at 12 kHz, which shows the resampled
    // count started over from zero.
    EXPECT_EQ (fresh->pitchDetector.resampledCount(), blockSize * 12000 / (int) sampleRate);
    EXPECT_EQ (fresh->detectedPitchHz.load(), 0.0f);
}

TEST_F (AudioCallback, CorrectionFollowsTheKeyOfAnImportedFile)
{
    // 452 Hz lies between A and A sharp: C major, the analyser's key before it verifies one,
    // would pull it to A, the imported F sharp major pulls it to A sharp.
    const auto fresh = makeCorrecting ({ { ParameterIDs::scaleLock, 0.0f } });
    const std::vector<float> preview (FileAnalysisResult::waveformSize, 0.25f);
    // The result gives 120 bpm, key 6 and scale 0, which is the F sharp major named above.
    fresh->applyAnalysisResult (preview.data(), (int) preview.size(), 120.0f, 6, 0);

    auto tone = makeSungTone (452.0, 12 * blockSize);
    processInBlocks (*fresh, tone);
    // Note 70 is A sharp: A (69) is not in F sharp major, so the nearer A is passed over.
    EXPECT_EQ (fresh->noteChoice.lastSnappedNote, 70);
}

TEST_F (AudioCallback, ASecondPrepareClearsTheSpectrumAndTheNoteChoiceAndKeepsTheWaveform)
{
    const auto fresh = makeCorrecting ({ { ParameterIDs::harmony, 1.0f } });
    auto tone = makeSungTone (452.0, 12000);
    processInBlocks (*fresh, tone);

    // The first run must leave state behind (note 69 is A4, harmony set, spectrum written), so the
    // resets below mean something.
    ASSERT_EQ (fresh->noteChoice.lastSnappedNote, 69);
    ASSERT_NE (fresh->noteChoice.harmonyRatio, 1.0f);
    ASSERT_NE (fresh->spectrumWriteIndex.load(), 0);
    std::array<float, DisplayRings::waveformSize> waveform;
    for (size_t i = 0; i < waveform.size(); ++i)
        waveform[i] = fresh->waveform[i].load();

    // The second prepare is at a different rate, on the same processor.
    fresh->prepareToPlay (44100.0, blockSize);

    EXPECT_EQ (fresh->noteChoice.lastSnappedNote, -1);
    EXPECT_EQ (fresh->noteChoice.currentRatio, 1.0f);
    EXPECT_EQ (fresh->noteChoice.targetRatio, 1.0f);
    EXPECT_EQ (fresh->noteChoice.harmonyRatio, 1.0f);
    EXPECT_EQ (fresh->spectrumWriteIndex.load(), 0);
    EXPECT_TRUE (std::all_of (fresh->spectrumBuffer.begin(), fresh->spectrumBuffer.end(), [] (const auto& v) { return v.load() == 0.0f; }));

    for (size_t i = 0; i < waveform.size(); ++i)
        ASSERT_EQ (fresh->waveform[i].load(), waveform[i]);
}

TEST_F (AudioCallback, TrimChangesRampOver15Milliseconds)
{
    // Both trims go from 0 to +6 dB at one block boundary. The output trim ramps at once, the
    // input trim one latency later, when the trimmed input comes out of the dry delay.
    prepare();
    // 15 ms at 48 kHz is 720 samples.
    const auto ramp = (int) (0.015 * sampleRate);
    // (5760 / 512 + 2) × 512 = 13 × 512 = 6656, a block boundary after the dry line has started.
    const auto changeAt = (latency / blockSize + 2) * blockSize;   // once the dry line sounds
    const auto target = juce::Decibels::decibelsToGain (6.0f);
    const auto input = makeNoise (2, latency + changeAt + 2 * ramp);
    auto buffer = input;

    juce::AudioBuffer<float> before (buffer.getArrayOfWritePointers(), 2, 0, changeAt);
    juce::AudioBuffer<float> after (buffer.getArrayOfWritePointers(), 2, changeAt, buffer.getNumSamples() - changeAt);
    processInBlocks (processor, before);
    set (processor, ParameterIDs::inputTrim, 6.0f);
    set (processor, ParameterIDs::outputTrim, 6.0f);
    processInBlocks (processor, after);

    // The gain is linear from 1 towards target ≈ 1.995. The first changed sample already moves
    // 1/720 of the step, and the full step is reached after 720 samples.
    const auto gainAt = [&] (int i) { return i < changeAt ? 1.0f : 1.0f + (target - 1.0f) * (float) juce::jmin (ramp, i - changeAt + 1) / (float) ramp; };

    for (int i = latency; i < buffer.getNumSamples(); ++i)
    {
        // The input trim in effect when the sample went in multiplies the output trim in effect
        // when it comes out.
        const auto expected = input.getSample (0, i - latency) * gainAt (i - latency) * gainAt (i);
        ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-4f) << "sample " << i;
    }
}

// The voices meet new ratios all the time while a singer glides, and Rubber Band sizes some of
// its tables by them: the proof runs over seeded glides at each rate, through every block size.
class AudioCallbackGliding : public testing::TestWithParam<std::tuple<double, unsigned>> {};

TEST_P (AudioCallbackGliding, NeitherAllocatesNorLocksAfterPrepareWithEveryModuleOn)
{
    // Each instance runs one sample rate with one glide seed.
    const auto [rate, seed] = GetParam();
    TovarinAudioProcessor processor;

    for (const auto* id : { ParameterIDs::tuneOn, ParameterIDs::scaleLock, ParameterIDs::formant, ParameterIDs::harmony,
                            ParameterIDs::compOn, ParameterIDs::mode })
        set (processor, id, 1.0f);
    set (processor, ParameterIDs::harmonyAmount, 60.0f);

    FakePlayHead playHead;
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (120.0);
    playHead.position = info;
    processor.setPlayHead (&playHead);
    // The prepare allows 4096-sample blocks, the largest size used below.
    processor.prepareToPlay (rate, 4096);

    // Two seconds of a sung glide for each block size, one continuous line.
    const std::array<int, 4> blockSizes { 1, 64, 512, 4096 };
    const auto stretch = (int) (2.0 * rate);
    // Each block size gets two seconds of the one line, 192000 samples at 96 kHz. Size 1 therefore
    // makes one call per sample.
    const auto line = SingerGlide::tone (seed, stretch * (int) blockSizes.size(), rate, 220.0, 0.65f, 1.6f);
    juce::AudioBuffer<float> buffer (2, (int) line.size());

    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, line.data(), (int) line.size());

    // The scope is opened only after the prepare and after the test data is built, so only the
    // processing inside it is counted.
    RealtimeMonitor::Scope scope;

    for (size_t n = 0; n < blockSizes.size(); ++n)
    {
        // Consecutive views of the same buffer keep the glide continuous across changes of block
        // size.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, (int) n * stretch, stretch);
        processInBlocks (processor, part, blockSizes[n]);
    }

    const auto allocations = scope.allocations();
    const auto locks = scope.locks();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // The gate must still be open at the end, so the run really went through the corrected path.
    EXPECT_GT (processor.voicedGate.getCurrentValue(), 0.5f) << "the line ends corrected";
    processor.setPlayHead (nullptr);
}

// Three rates by three seeds give nine instances.
INSTANTIATE_TEST_SUITE_P (RatesAndSeeds, AudioCallbackGliding,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1u, 2u, 3u)));
