/*
 * Builds a real FIR node on the shared FIR base, giving the kernel offset and bandwidth as
 * fractions of the sample rate while the node keeps the Hz values for the owner.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspRealFir.h"

namespace {
float Normalise(float v, float rate)
{
    // A rate of zero or less yields 0 instead of dividing by it; e.g. offset 1000 Hz at rate 48000
    // gives about 0.0208.
    return rate > 0.0f ? v / rate : 0.0f;
}
} // namespace

CKalvexDspRealFir::CKalvexDspRealFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                     int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, bool propagate,
                                     float offset, float bw, float rate, int32_t mode)
    : CKalvexDspFirNode(parent, id, name, enable, inBufLen, memBufLen, maxBufLen, propagate,
                        CKalvexIppRealFir::kCapacity, CKalvexIppRealFir::kFirLen, Normalise(offset, rate),
                        Normalise(bw, rate), mode),
      _sampleRate(rate), _bandwidth(bw), _offset(offset)
{
}

bool CKalvexDspRealFir::CheckFir(float offset, float bw, float rate)
{
    if (!_kernel.CheckFir(offset, bw, rate)) {
        _SetMessage("%s[%d] CheckFir() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspRealFir::SetFir(float offset, float bw, float rate, int32_t mode)
{
    // If the kernel refuses and throws, the stored values below stay as they were and no reset
    // happens.
    _kernel.SetFir(offset, bw, rate, mode);
    _offset = offset;
    _bandwidth = bw;
    _sampleRate = rate;
    Reset(false);
}
