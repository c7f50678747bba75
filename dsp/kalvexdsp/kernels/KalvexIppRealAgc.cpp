/*
 * Real-sample AGC: samples pass through a delay line and leave it scaled by the target over a
 * peak-following level.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppRealAgc.h"

#include <algorithm>
#include <cmath>

int32_t CKalvexIppRealAgc::Process(float* output, const float* input, int32_t count)
{
    if (count <= 0)
        return 0;
    if (!_agcOn) {
        _ProcessManual(output, input, count);
        return count;
    }
    // Flooring the level caps the gain at target / max(threshold, kMinLevel) during silence.
    const float floorLevel = std::max(_threshold, kMinLevel);
    const float c = _decayCoef;
    float level = _level;
    int32_t idx = _delayIdx;
    for (int32_t n = 0; n < count; ++n) {
        float x = input[n];
        float a = std::fabs(x);
        if (!(a <= 3.4e38f)) { // inf or NaN enters as silence
            x = 0.0f;
            a = 0.0f;
        }
        _delayLine[idx] = x;
        const float g = _target / std::max(level, floorLevel);
        // The level jumps at once to a louder sample; otherwise its excess over the sample shrinks
        // by the factor c each sample.
        level = a > level ? a : a + (level - a) * c;
        if (++idx >= _delayLen)
            idx = 0;
        output[n] = g * _delayLine[idx];
    }
    _level = level;
    _delayIdx = idx;
    return count;
}
