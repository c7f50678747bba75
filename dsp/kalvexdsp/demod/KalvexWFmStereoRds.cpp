/*
 * Builds the stereo container, the re-blocking buffer under it and the RDS decoder under that
 * buffer, each constructed with its parent's pointer. Enabling goes through SetBranchEnable, which
 * finds the RDS branch by the container's child index.
 */
#include "dsp/kalvexdsp/demod/KalvexWFmStereoRds.h"

CKalvexWFmStereoRds::CKalvexWFmStereoRds(int32_t id, bool enable, float audioBw, float fraction, float rate)
{
    _wfm = std::make_unique<CKalvexDspWFmDem3>(nullptr, id, enable, audioBw, fraction, rate);
    _rdsBuf = std::make_unique<CKalvexDspBufferInPlace>(_wfm.get(), id, "EDspWFmBufDspRds", enable,
                                                        CKalvexDspWFmDem3::kFrames, CKalvexDspRdsDecoder::kBlockLen,
                                                        CKalvexDspRdsDecoder::kBlockLen, true);
    _rds = std::make_unique<CKalvexDspRdsDecoder>(_rdsBuf.get(), id, enable, 62500.0f, 47500.0f);
}

CKalvexWFmStereoRds::~CKalvexWFmStereoRds()
{
    // The children are destroyed before their parents, so none outlives the node it is attached
    // to.
    _rds.reset();
    _rdsBuf.reset();
    _wfm.reset();
}

void CKalvexWFmStereoRds::SetEnable(bool enable)
{
    SetBranchEnable(_wfm.get(), enable);
}

void CKalvexWFmStereoRds::SetBranchEnable(CKalvexDspWFmDem3* container, bool enable)
{
    if (!container)
        return;
    container->SetEnable(enable);
    const int32_t idx = container->GetRdsChildIdx();
    // A negative index means there is no RDS child; only the buffer and its direct children are
    // switched.
    CKalvexDspObj* buf = idx >= 0 ? container->GetChild(idx) : nullptr;
    if (!buf)
        return;
    buf->SetEnable(enable);
    for (int32_t i = 0; i < buf->GetChildCount(); ++i)
        if (CKalvexDspObj* child = buf->GetChild(i))
            child->SetEnable(enable);
}
