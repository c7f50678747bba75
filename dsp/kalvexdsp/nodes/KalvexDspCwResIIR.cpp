/*
 * Wraps the CW resonator kernel as a complex in-place node, with validated setters that rebuild
 * the kernel.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"

#include <cmath>

#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

CKalvexDspCwResIIR::CKalvexDspCwResIIR(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen,
                                       float sampleRate, int32_t qIdx, float pitch, bool propagate)
    : CKalvexDspInPlace(parent, id, EDspCwResIIR, enable, blockLen, 0, blockLen, EDSP_SAMPLE_CPLX, propagate),
      _kernel(qIdx, pitch, sampleRate)
{
}

// The unsigned cast makes a negative Q index wrap to a huge value, so it fails the same
// upper-bound test.
bool CKalvexDspCwResIIR::Check(int32_t qIdx, float pitch, float sampleRate)
{
    if ((uint32_t)qIdx > (uint32_t)CKalvexIppCwResIIR::kMaxQIdx) {
        _SetMessage("%s[%d] Check() ERROR resonantQidx must be >= %d  & <= %d\n", _name, _id, 0,
                    CKalvexIppCwResIIR::kMaxQIdx);
        return false;
    }
    // Written as a negated comparison so a NaN rate also fails.
    if (!(sampleRate > 0.0f)) {
        _SetMessage("%s[%d] Check() ERROR sampleRate must be > 0\n", _name, _id);
        return false;
    }
    // For example, rate 8000 allows |pitch| up to 4000, so 4100 is refused.
    if (std::fabs(pitch) > sampleRate / 2.0f) {
        _SetMessage("%s[%d] Check() ERROR abs(bfoFreq) must be <= %.1f/2\n", _name, _id, (double)sampleRate);
        return false;
    }
    return true;
}

bool CKalvexDspCwResIIR::SetResonator(int32_t qIdx, float pitch)
{
    if (!Check(qIdx, pitch, _kernel.GetSampleRate()))
        return false;
    if (qIdx != _kernel.GetQIdx())
        _kernel.SetQIdx(qIdx);
    // The normalised frequency pitch / rate is compared with the kernel's f0, so an unchanged
    // pitch is not set again.
    if (pitch / _kernel.GetSampleRate() != _kernel.GetF0())
        _kernel.SetPitch(pitch, _kernel.GetSampleRate());
    _Rebuild();
    return true;
}

bool CKalvexDspCwResIIR::SetSampleRate(float sampleRate)
{
    if (!Check(_kernel.GetQIdx(), _kernel.GetPitch(), sampleRate))
        return false;
    // The pitch is re-applied with the new rate so that f0 = pitch / rate follows the rate.
    _kernel.SetPitch(_kernel.GetPitch(), sampleRate);
    _Rebuild();
    return true;
}

void CKalvexDspCwResIIR::_Rebuild()
{
    // Clearing _bAllocated before Reset makes the node count as unallocated during the reset.
    _bAllocated = false;
    Reset(false);
}

int32_t CKalvexDspCwResIIR::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // Complex samples are interleaved float pairs, read as Ipp32fc.
    _kernel.Filter(reinterpret_cast<const Ipp32fc*>(input), reinterpret_cast<Ipp32fc*>(output), count);
    consumed = count;
    return count;
}
