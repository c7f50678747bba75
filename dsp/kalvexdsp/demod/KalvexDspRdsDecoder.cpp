/*
 * Wraps the RDS kernel as an in-place node that passes its samples through unchanged. Size checks
 * go to the kernel, and a refusal carries the kernel's message prefixed with the node name and id.
 * A size change resets the node and, when asked, the children. Process feeds each block to the
 * kernel.
 */
#include "dsp/kalvexdsp/demod/KalvexDspRdsDecoder.h"

#include <cstring>

CKalvexDspRdsDecoder::CKalvexDspRdsDecoder(CKalvexDspObj* parent, int32_t id, bool enable, float inRate,
                                           float outRate, bool propagate)
    : CKalvexDspInPlace(parent, id, kName, enable, kBlockLen, 0, kBlockLen, EDSP_SAMPLE_CPLX, propagate),
      _kernel(inRate, 0.0f, outRate)
{
}

bool CKalvexDspRdsDecoder::CheckSize(int32_t blockLen)
{
    if (!_kernel.CheckSize(blockLen)) {
        _SetMessage("%s[%d] %s", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspRdsDecoder::UpdateSize(int32_t blockLen, bool propagate)
{
    if (_bEnable)
        Reset(false);
    if (propagate)
        for (int32_t i = 0; i < _nChilds; ++i)
            if (_childs[i])
                _childs[i]->UpdateSize(blockLen, true);
}

int32_t CKalvexDspRdsDecoder::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // Skip the _memBufferLen history samples at the front of the input; _dspSampleTypeIn turns
    // sample counts into float offsets.
    const float* block = input + (size_t)_memBufferLen * _dspSampleTypeIn;
    _kernel.Process(reinterpret_cast<const Ipp32fc*>(block), count);
    // When the output already is the block, no copy is needed.
    if (output != block)
        std::memcpy(output, block, sizeof(float) * (size_t)count * _dspSampleTypeIn);
    consumed = count;
    return count;
}
