/*
 * Computes the AM envelope as the magnitude of each complex input sample, with the IPP status
 * checked.
 */
#include "dsp/kalvexdsp/demod/KalvexIppAmDem.h"

void CKalvexIppAmDem::Demodulate(const Ipp32fc* input, Ipp32f* output, int count)
{
    if (count <= 0)
        return;
    CheckIpp(ippsMagnitude_32fc(input, output, count), "CKalvexIppAmDem::Demodulate()", "ippsMagnitude_32fc");
}
