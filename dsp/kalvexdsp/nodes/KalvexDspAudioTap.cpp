/*
 * Passes each block given to Output straight to the stored callback when enabled, counting frames
 * and blocks. Process consumes its input and produces nothing, so no samples flow on from this
 * node.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspAudioTap.h"

CKalvexDspAudioTap::CKalvexDspAudioTap(CKalvexDspObj* parent, int32_t id, Sink sink, bool enable)
    : CKalvexDspObj(parent, id, EDspAudioTap, enable, parent ? parent->GetOutBufferLen() : 0, 0,
                    parent ? parent->GetOutBufferLen() : 0, 0, EDSP_SAMPLE_CPLX, EDSP_SAMPLE_CPLX),
      _sink(std::move(sink))
{
}

void CKalvexDspAudioTap::Output(float* samples, int32_t count)
{
    if (!_bEnable || !samples || count <= 0)
        return;
    _frames += (uint64_t)count;
    ++_blocks;
    if (_sink)
        _sink(samples, count);
}

int32_t CKalvexDspAudioTap::Process(float* /*output*/, float* /*input*/, int32_t count, int32_t& consumed)
{
    consumed = count;
    return 0;
}
