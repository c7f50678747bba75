/*
 * Wraps the sub-NCO kernel as an in-place complex node with blocks of bufLen and no history. Check
 * and SetFrequency forward to the kernel and, on refusal, copy the kernel's text into the node
 * message; Process frequency-shifts each block through the kernel.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"

CKalvexDspSubNco::CKalvexDspSubNco(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                   float frequency, float sampleRate, int32_t bufLen, bool propagate)
    : CKalvexDspInPlace(parent, id, name, enable, bufLen, 0, bufLen, EDSP_SAMPLE_CPLX, propagate),
      _kernel(frequency, sampleRate, bufLen)
{
}

bool CKalvexDspSubNco::Check(float frequency)
{
    if (_kernel.Check(frequency))
        return true;
    _SetMessage("%s[%d] -> %s\n", _name, _id, _kernel.GetMessage());
    return false;
}

bool CKalvexDspSubNco::SetFrequency(float frequency, float sampleRate)
{
    if (_kernel.SetFrequency(frequency, sampleRate))
        return true;
    _SetMessage("%s[%d] -> %s\n", _name, _id, _kernel.GetMessage());
    return false;
}

int32_t CKalvexDspSubNco::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // The floats are read as complex pairs, so count is in complex samples, and every block is
    // taken and returned whole.
    _kernel.ApplySubNco(reinterpret_cast<const Ipp32fc*>(input), reinterpret_cast<Ipp32fc*>(output), count);
    consumed = count;
    return count;
}
