/*
 * Copies the real part of each complex sample to the output with one IPP call; a count of zero or
 * less returns before the call.
 */
#include "dsp/kalvexdsp/demod/KalvexIppLsbDem.h"

void CKalvexIppLsbDem::Demodulate(const Ipp32fc* input, Ipp32f* output, int count)
{
    if (count <= 0)
        return;
    CheckIpp(ippsReal_32fc(input, output, count), "CKalvexIppLsbDem::Demodulate()", "ippsReal_32fc");
}
