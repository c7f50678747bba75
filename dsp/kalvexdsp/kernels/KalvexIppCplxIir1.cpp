/*
 * Constructs the complex first-order low-pass from the shared base.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCplxIir1.h"

CKalvexIppCplxIir1::CKalvexIppCplxIir1(float sampleRate, float tau) : CKalvexIppLowPass1(sampleRate, tau) {}
