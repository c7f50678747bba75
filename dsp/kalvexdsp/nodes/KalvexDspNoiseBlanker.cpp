/*
 * Wraps the blanker kernel as an in-place complex channel node with no history. Each block goes
 * straight to the kernel, which writes the output, and every input sample is reported consumed.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspNoiseBlanker.h"

#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

CKalvexDspNoiseBlanker::CKalvexDspNoiseBlanker(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen,
                                               float sampleRate, float threshold, bool propagate)
    : CKalvexDspInPlace(parent, id, EDspNoiseBlankerCh, enable, blockLen, 0, blockLen, EDSP_SAMPLE_CPLX, propagate),
      _kernel(threshold, sampleRate, 2)
{
}

int32_t CKalvexDspNoiseBlanker::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    _kernel.Blank(input, output, count);
    consumed = count;
    return count;
}
