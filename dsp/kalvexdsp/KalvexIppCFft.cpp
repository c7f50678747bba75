/*
 * Builds the complex FFT kernel by passing its size to the base.
 */
#include "KalvexIppCFft.h"

CKalvexIppCFft::CKalvexIppCFft(int fftSize) : CKalvexIppFftKernel(fftSize) {}
