/*
 * Builds the real FFT kernel at its default size, kDefaultSize.
 */
#include "KalvexIppRFft.h"

CKalvexIppRFft::CKalvexIppRFft() : CKalvexIppFftKernel(kDefaultSize) {}
