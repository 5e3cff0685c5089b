#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** Key-and-tempo listener. This first version keeps the listening-cycle protocol and the
    published fields but analyses nothing: it queues no blocks and never verifies a key. */
class ListeningAnalyzer : public juce::Thread
{
public:
    ListeningAnalyzer();
    ~ListeningAnalyzer() override;

    void prepare (double sampleRate);
    void startListening();
    void stopListening();

    void pushSample (float sample) noexcept;
    int getQueuedBlockCount() const noexcept;

    void run() override;

    std::atomic<int64_t> listenCycle { 0 };
    std::atomic<int64_t> verifiedCycle { 0 };
    std::atomic<bool> finishedEvent { false }, finishRequested { false }, wholeFileMode { false };
    std::atomic<bool> relativeUnresolved { false }, verifiedEvent { false };
    std::atomic<float> verifiedScore { 0.0f };
    std::atomic<int32_t> verifiedKey { 0 }, verifiedScale { 0 }, listeningState { 0 };
    std::atomic<float> detectedBpm { 0.0f }, analysedSeconds { 0.0f };
    std::atomic<float> hostBarSeconds { 0.0f }, hostBpm { 0.0f };
    std::atomic<bool> hostAssisted { false };
    std::atomic<int32_t> currentNote { -1 };
    std::atomic<float> keyScore { 0.0f };
    std::atomic<int32_t> candidateKey { -1 }, candidateScale { -1 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListeningAnalyzer)
};
