// Arithmetic of the synchronous pair window's controls: the manual blending
// weights from the colour picker, the "Null<->Max" exchange, and the
// covariance bandwidth list of the "BW" combo.
#pragma once

#include <cstdint>

struct PairWeights {
    float a1 = 0.0f;   // amplitude of input 1
    float a2 = 0.0f;   // amplitude of input 2
    float phi = 0.0f;  // phase of input 2, radians
};

// From hue h, saturation s and value v (each 0 ... 1): a = 10^((2v - s - 1)
// x 2.5), a1 = 1 / sqrt(a^2 + 1), a2 = a / sqrt(a^2 + 1), phi = 2 pi h.
PairWeights PairManualWeights(float h, float s, float v);

// "Null<->Max": a1 and a2 exchanged, phi + pi (less 2 pi beyond 2 pi).
PairWeights PairNullMaxSwap(const PairWeights& w);

struct PairBandwidthEntry {
    const char* label;
    int32_t hz;
};
constexpr int kPairBandwidths = 7;
extern const PairBandwidthEntry PairBandwidthList[kPairBandwidths];

// The measurement bandwidth relative to the channel rate for list index i
// (-1 and anything outside the list: "Min", 0) at rate index 0..3; 0 for a
// rate index outside 0..3.
float PairCorrelationBTc(int32_t index, int32_t rateIndex);
