/*
 * Only forwards the size to the CKalvexIppFftKernel base, which provides every operation.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCFft.h"

CKalvexIppCFft::CKalvexIppCFft(int fftSize) : CKalvexIppFftKernel(fftSize) {}
