/*
 * Removes DC from real or complex blocks with one kernel, chosen by the node's sample type.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspDcRemIIR.h"

#include <cstring>

CKalvexDspDcRemIIR::CKalvexDspDcRemIIR(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                       int32_t blockLen, int32_t sampleType, bool propagate)
    : CKalvexDspInPlace(parent, id, name, enable, blockLen, 0, blockLen, sampleType, propagate)
{
}

// Consumes and produces the whole block in every branch. An uninitialised kernel copies count
// samples, at the input type's floats per sample.
int32_t CKalvexDspDcRemIIR::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    if (!_kernel.IsInitialized()) {
        // The kernel failed to build: pass the block on unchanged.
        std::memcpy(output, input, sizeof(float) * (size_t)count * _dspSampleTypeIn);
    } else if (_dspSampleTypeIn == EDSP_SAMPLE_REAL) {
        _kernel.Filter(input, output, count);
    } else {
        _kernel.Filter(reinterpret_cast<const Ipp32fc*>(input), reinterpret_cast<Ipp32fc*>(output), count);
    }
    consumed = count;
    return count;
}
