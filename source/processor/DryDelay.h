#pragma once

#include <utility>
#include <vector>

/** A stereo delay line of fixed length that delays the dry and the bypassed signal by the
    voices' latency. A length of 0 passes the input straight through. */
class DryDelay
{
public:
    /** Both lines become newLength zeros (a negative length counts as 0). */
    void resize (int newLength);

    /** Returns the pair that entered length() samples ago and stores this one. */
    std::pair<float, float> exchangeSample (float inLeft, float inRight) noexcept;

    int length() const noexcept  { return (int) left.size(); }

private:
    std::vector<float> left, right;
    int index = 0;
};
