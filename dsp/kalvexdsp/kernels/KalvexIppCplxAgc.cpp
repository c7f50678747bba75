/*
 * Runs the automatic or manual gain over interleaved I/Q samples. During the loop the level and
 * delay index live in locals, and they are stored back when the loop ends.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCplxAgc.h"

#include <algorithm>
#include <cmath>

int32_t CKalvexIppCplxAgc::Process(float* output, const float* input, int32_t count)
{
    if (count <= 0)
        return 0;
    if (!_agcOn) {
        _ProcessManual(output, input, 2 * count);
        return count;
    }
    const float floorLevel = std::max(_threshold, kMinLevel);
    const float c = _decayCoef;
    float level = _level;
    int32_t idx = _delayIdx;
    for (int32_t n = 0; n < count; ++n) {
        float i = input[2 * n], q = input[2 * n + 1];
        float a = std::sqrt(i * i + q * q);
        // This also catches finite parts whose squared sum overflows to infinity.
        if (!(a <= 3.4e38f)) { // inf or NaN enters as silence
            i = q = a = 0.0f;
        }
        _delayLine[idx] = i;
        _delayLine[idx + 1] = q;
        const float g = _target / std::max(level, floorLevel);
        level = a > level ? a : a + (level - a) * c;
        idx += 2;
        // _delayLen is even, so idx + 1 always stays inside the line.
        if (idx >= _delayLen)
            idx = 0;
        output[2 * n] = g * _delayLine[idx];
        output[2 * n + 1] = g * _delayLine[idx + 1];
    }
    _level = level;
    _delayIdx = idx;
    return count;
}
