// The decimate-by-two stage filters shared by the sub-channel and the zoom
// decimation cascades.
//
// Filters 0 to 6 (H0 ... H6) are half-band filters: symmetric, 0.5 in the
// centre and zero at every even distance from it, so only the taps at odd
// distances are listed. Filters 7 to 10 (C7 ... C10) are short binomial
// smoothers used at the highest rates of the longest cascades.
//
// A cascade for the factor 2^b runs b stages: the first (highest rate) uses
// filter b - 1, the next b - 2, ..., the last (output rate) H0; cheap filters
// thus run at high rates and the sharp one only once, at the output rate.
#pragma once

#include <cstdint>

inline constexpr int32_t KALVEX_DECIM_NFILTERS = 11;
inline constexpr int32_t KALVEX_DECIM_MAXTAPS = 79;

// Number of taps of filter k (0..10); 0 for any other k.
int32_t KalvexDecimFilterLen(int32_t k);
// The real taps of filter k, or nullptr for an invalid k.
const float* KalvexDecimFilterTaps(int32_t k);
// Number of stages for a decimation factor: log2(factor) for a power of two
// in 1..2^maxStages, else -1.
int32_t KalvexDecimStageCount(int32_t factor, int32_t maxStages);
