/*
 * Computes the pair window's blending weights, their swap, and the bandwidth-to-rate ratio from
 * fixed tables.
 */
#include "channel/window/PairBlend.h"

#include <cmath>
#include <numbers>

namespace {
}

const PairBandwidthEntry PairBandwidthList[kPairBandwidths] = {
    {"Min", 0},         {"1 kHz", 1000},    {"2 kHz", 2000},   {"5 kHz", 5000},
    {"10 kHz", 10000},  {"20 kHz", 20000},  {"50 kHz", 50000},
};

PairWeights PairManualWeights(float h, float s, float v)
{
    PairWeights w;
    // a1 squared plus a2 squared is always 1. v=0.5, s=0 gives a=1, so both weights are about
    // 0.707. v=1, s=0 gives a of about 316, so a2 is about 1.
    const float a = std::pow(10.0f, (2.0f * v - s - 1.0f) * 2.5f);
    const float c = std::sqrt(a * a + 1.0f);
    w.a1 = 1.0f / c;
    w.a2 = a / c;
    w.phi = h * 2.0f * std::numbers::pi_v<float>;
    return w;
}

PairWeights PairNullMaxSwap(const PairWeights& w)
{
    PairWeights r;
    r.a1 = w.a2;
    r.a2 = w.a1;
    r.phi = w.phi + std::numbers::pi_v<float>;
    if (r.phi > 2.0f * std::numbers::pi_v<float>)
        r.phi -= 2.0f * std::numbers::pi_v<float>;
    return r;
}

float PairCorrelationBTc(int32_t index, int32_t rateIndex)
{
    static const int32_t kRates[4] = {250000, 500000, 1000000, 2000000};
    if (rateIndex < 0 || rateIndex > 3)
        return 0.0f;
    const int32_t hz = index >= 0 && index < kPairBandwidths ? PairBandwidthList[index].hz : 0;
    // Example: index 4 (10 kHz) at rate index 0 (250000) gives 0.04.
    return static_cast<float>(hz) / static_cast<float>(kRates[rateIndex]);
}
