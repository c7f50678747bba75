/*
 * Runs the inherited SAM carrier loop on each sample and writes I' + Q' and I' - Q' as one complex
 * output; the lock flag is refreshed once, at the end of the block.
 */
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"

void CKalvexIppQSamDem::Demodulate(const Ipp32fc* input, Ipp32fc* output, int count)
{
    for (int n = 0; n < count; ++n) {
        double i1 = 0.0, q1 = 0.0;
        _Step(input[n].re, input[n].im, i1, q1);
        output[n].re = (Ipp32f)(i1 + q1);
        output[n].im = (Ipp32f)(i1 - q1);
    }
    _EndBlock();
}
