/*
 * Builds the real FFT kernel at its default size of 2048.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppRFft.h"

CKalvexIppRFft::CKalvexIppRFft() : CKalvexIppFftKernel(kDefaultSize) {}
