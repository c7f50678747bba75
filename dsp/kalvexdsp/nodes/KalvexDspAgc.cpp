/*
 * Adapts the in-place node to an AGC kernel: Process forwards each block to the kernel behind
 * _pAgc and reports as consumed whatever count that kernel returns.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"

CKalvexDspAgc::CKalvexDspAgc(CKalvexDspObj* parent, int32_t id, float sampleRate, bool enable, int32_t blockLen,
                             const char* name, bool propagate)
    : CKalvexDspInPlace(parent, id, name, enable, blockLen, 0, blockLen, EDSP_SAMPLE_CPLX, propagate),
      _realAgc(sampleRate), _cplxAgc(sampleRate), _pAgc(&_cplxAgc)
{
}

int32_t CKalvexDspAgc::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    consumed = _pAgc->Process(output, input, count);
    return consumed;
}
