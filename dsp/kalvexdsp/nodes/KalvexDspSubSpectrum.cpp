/*
 * Makes a spectrum node named EDspSubSpectrum: input length, overlap factor and FFT size pass
 * straight through, and the last base flag is false.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspSubSpectrum.h"

#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

CKalvexDspSubSpectrum::CKalvexDspSubSpectrum(CKalvexDspObj* parent, int32_t id, int32_t inputLen,
                                             int32_t overlapFactor, int32_t fftSize)
    : CKalvexDspSpectrum(parent, id, EDspSubSpectrum, inputLen, overlapFactor, fftSize, false)
{
}
