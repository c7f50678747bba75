// Tapering windows of the FIR filters.
//
// Kaiser window of length N and shape beta:
//   w[i] = I0(beta * sqrt(1 - (2 i / (N - 1) - 1)^2)) / I0(beta)
// (J. F. Kaiser, "Nonrecursive digital filter design using the I0-sinh window
// function", 1974). The filters use beta = 13 at the six lengths 64 ... 2048;
// those six windows are computed once and shared.
//
// Blackman-Nuttall window (A. H. Nuttall, "Some windows with very good
// sidelobe behavior", IEEE Trans. ASSP 29(1), 1981), x = 2 pi i / (N - 1):
//   w[i] = 0.3635819 - 0.4891775 cos x + 0.1365995 cos 2x - 0.0106411 cos 3x
#pragma once

#include <cstdint>

inline constexpr double KALVEX_KAISER_BETA = 13.0;

// Modified Bessel function of the first kind, order 0 (power series, double).
double KalvexBesselI0(double x);

// Fills w[0..n-1]; n >= 1 (n == 1 gives 1.0).
void KalvexKaiserWindow(float* w, int32_t n, double beta);
void KalvexBlackmanNuttallWindow(float* w, int32_t n);

// True for the lengths that have a shared Kaiser table (64, 128, ..., 2048).
bool KalvexIsKaiserTableLen(int32_t n);

// The shared beta = 13 Kaiser window of length n, or nullptr when n is not
// one of the six table lengths. The tables are built on first use (thread
// safe) and live until the program ends.
const float* KalvexKaiserTable(int32_t n);
