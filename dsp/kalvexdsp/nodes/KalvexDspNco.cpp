/*
 * Generates the sub-channel oscillator. WrapUnit brings frequencies into [0, 1) for SetFrequency
 * and FrequencyForShift. InitializeVar allocates a tone buffer of maxBufLen complex samples and
 * resets magnitude and phase. Process fills that buffer with a tone whose phase carries on in
 * _phase from block to block, then multiplies the input by it.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspNco.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "platform/ipp/ipps.h"

namespace {
// Into [0, 1); values that round up to 1 in float become 0.
float WrapUnit(double f)
{
    if (!std::isfinite(f))
        return 0.0f;
    f -= std::floor(f);
    const float r = (float)f;
    // For example, f = -1e-9 gives 1 - 1e-9 in double, which rounds to 1.0f, so the result is 0.
    return (r >= 1.0f || r < 0.0f) ? 0.0f : r;
}
} // namespace

CKalvexDspNco::CKalvexDspNco(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen)
    : CKalvexDspObj(parent, id, EDspNco, enable, blockLen, 0, blockLen, blockLen, EDSP_SAMPLE_CPLX, EDSP_SAMPLE_CPLX)
{
}

CKalvexDspNco::~CKalvexDspNco()
{
    FreeVar();
}

void CKalvexDspNco::FreeVar()
{
    ippsFree(_pTone);
    _pTone = nullptr;
    _toneCap = 0;
}

void CKalvexDspNco::InitializeVar(bool keep)
{
    // With keep set and a large enough buffer, the buffer stays; magnitude and phase are reset in
    // either case.
    if (!keep || _toneCap < _maxBufferLen) {
        try {
            FreeVar();
            if (_maxBufferLen > 0) {
                _pTone = ippsMalloc_32f(2 * _maxBufferLen);
                if (!_pTone)
                    _ThrowError("%s[%d] ERROR: InitializeVar() calc buffer alloc failed", _name, _id);
                _toneCap = _maxBufferLen;
            }
        } catch (const std::exception& e) {
            std::printf("%s[%d] EXCEPTION: %s\n", _name, _id, e.what());
        }
    }
    _magnitude = 1.0f;
    _phase = 0.0f;
}

void CKalvexDspNco::SetFrequency(float frequency)
{
    _frequency = WrapUnit(frequency);
}

float CKalvexDspNco::FrequencyForShift(double shiftHz, double channelRate)
{
    if (!(channelRate > 0.0) || !std::isfinite(shiftHz))
        return 0.0f;
    // For example, +1000 Hz at 48000 Hz gives a ≈ 0.0208 and f ≈ 0.979, while -1000 Hz gives f ≈
    // 0.0208.
    const double a = shiftHz / channelRate;
    if (a > 0.0)
        return WrapUnit(1.0 - a);
    if (a < 0.0)
        return WrapUnit(-a);
    return 0.0f;
}

int32_t CKalvexDspNco::Process(float* output, float* input, int32_t /*count*/, int32_t& consumed)
{
    // count is ignored: each call handles one full block of maxBufLen samples.
    const int32_t n = _maxBufferLen;
    // Without a tone buffer (failed allocation) the block is dropped.
    consumed = n;
    if (!_pTone || _toneCap < n)
        return 0;
    auto* tone = reinterpret_cast<Ipp32fc*>(_pTone);
    // _phase is passed by address, so the next block continues the tone without a jump.
    IppStatus st = ippsTone_Direct_32fc(tone, n, _magnitude, _frequency, &_phase, ippAlgHintFast);
    if (st < ippStsNoErr)
        _ThrowError("%s[%d] Process()->ippsTone_Direct_32fc()  ERROR: %s", _name, _id, ippGetStatusString(st));
    st = ippsMul_32fc(reinterpret_cast<const Ipp32fc*>(input), tone, reinterpret_cast<Ipp32fc*>(output), n);
    if (st < ippStsNoErr)
        _ThrowError("%s[%d] Process()->ippsMul_32fc()  ERROR: %s", _name, _id, ippGetStatusString(st));
    return n;
}
