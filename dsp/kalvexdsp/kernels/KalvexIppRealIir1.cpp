/*
 * Constructs the real first-order low-pass; all its behaviour comes from CKalvexIppLowPass1.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1.h"

CKalvexIppRealIir1::CKalvexIppRealIir1(float sampleRate, float tau) : CKalvexIppLowPass1(sampleRate, tau) {}
