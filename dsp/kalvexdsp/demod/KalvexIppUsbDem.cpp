/*
 * Takes the real part of each complex sample as the audio with one IPP call; a count of zero or
 * less returns before the call.
 */
#include "dsp/kalvexdsp/demod/KalvexIppUsbDem.h"

void CKalvexIppUsbDem::Demodulate(const Ipp32fc* input, Ipp32f* output, int count)
{
    if (count <= 0)
        return;
    CheckIpp(ippsReal_32fc(input, output, count), "CKalvexIppUsbDem::Demodulate()", "ippsReal_32fc");
}
