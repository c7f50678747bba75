/*
 * Builds a chain of three nodes: the wide-FM demodulator, a buffer node under it that regroups its
 * output into blocks of the RDS decoder's length, and the RDS decoder fed by that buffer.
 * SetEnable switches all three together.
 */
#include "KalvexWFmStereoRds.h"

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
    // Children are released first, since each node was built with a raw pointer to its parent.
    _rds.reset();
    _rdsBuf.reset();
    _wfm.reset();
}

void CKalvexWFmStereoRds::SetEnable(bool enable)
{
    _wfm->SetEnable(enable);
    _rdsBuf->SetEnable(enable);
    _rds->SetEnable(enable);
}
