/*
 * Zeroes impulsive samples of real or interleaved complex streams. SetSampleRate picks the
 * averaging weight and Reset clears the running average. Blank carries the average and the
 * previous power across calls, so consecutive blocks form one stream.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppNoiseBlanker.h"

#include <cmath>

CKalvexIppNoiseBlanker::CKalvexIppNoiseBlanker(float threshold, float sampleRate, int32_t stride)
    : _threshold(threshold), _stride(stride)
{
    // The stride is checked before SetSampleRate, so a bad stride throws before k is chosen.
    if (stride != 1 && stride != 2) {
        SetMessage("CKalvexIppNoiseBlanker() ERROR: stride must be 1 (real) or 2 (complex)");
        ThrowInvalidArgument();
    }
    SetSampleRate(sampleRate);
}

float CKalvexIppNoiseBlanker::KOf(float sampleRate)
{
    // The default rate 0 lands here, giving k = 0.01.
    if (sampleRate < 1000.0f)
        return 0.01f;
    if (sampleRate < 2000.0f)
        return 0.005f;
    if (sampleRate < 4000.0f)
        return 0.0025f;
    if (sampleRate < 100000.0f)
        return 0.00125f;
    return 0.00001f;
}

void CKalvexIppNoiseBlanker::SetSampleRate(float sampleRate)
{
    _k = KOf(sampleRate);
    Reset();
}

void CKalvexIppNoiseBlanker::Reset()
{
    _prevPower = 0.0f;
    _average = 0.0f;
}

void CKalvexIppNoiseBlanker::SetThresholdDb(float dB)
{
    // Example: 10 dB gives 10 and 3 dB gives about 2.0.
    _threshold = std::pow(10.0f, dB / 10.0f);
}

void CKalvexIppNoiseBlanker::Blank(const float* input, float* output, int count)
{
    if (!input || !output || count <= 0)
        return;
    const float k = _k, thr = _threshold;
    float average = _average, prev = _prevPower;
    for (int n = 0; n < count; ++n) {
        const float i = input[n * _stride];
        const float q = _stride == 2 ? input[n * _stride + 1] : 0.0f;
        // The average is updated from the previous sample's power before the comparison, so the
        // current sample does not raise its own bar.
        average = (1.0f - k) * average + k * prev;
        const float power = i * i + q * q;
        prev = power;
        const bool blank = power > average * thr;
        // Each sample is read before its output is written, so in-place use works.
        output[n * _stride] = blank ? 0.0f : i;
        if (_stride == 2)
            output[n * _stride + 1] = blank ? 0.0f : q;
    }
    _average = average;
    _prevPower = prev;
}
