#include "StereoDetection.h"

bool StereoDetection::usesMidSignal (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return false;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    // Each product in single precision, each sum in double: the sums of a long block lose nothing.
    double sumSquared = 0.0, leftSquared = 0.0, rightSquared = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sum = left[i] + right[i];
        sumSquared += sum * sum;
        leftSquared += left[i] * left[i];
        rightSquared += right[i] * right[i];
    }

    // Only channels shown to cancel fall back to the left one; a block holding NaN compares as
    // nothing and stays mid.
    return ! (sumSquared < 0.2 * (leftSquared + rightSquared));
}
