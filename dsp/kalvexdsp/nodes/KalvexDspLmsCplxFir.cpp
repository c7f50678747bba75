/*
 * Adapts a complex leaky LMS filter one sample at a time inside the node's input buffer. ResetVar
 * builds the filter state from zeroed weights, or reloads an existing state when the tap count is
 * unchanged; FreeVar releases the state and marks it for rebuilding. Process needs a built state.
 * _Restart zeroes the weights and delay line after divergence without reallocating.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspLmsCplxFir.h"

#include <cmath>
#include <cstring>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"

CKalvexDspLmsCplxFir::CKalvexDspLmsCplxFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                           int32_t blockLen, int32_t decorrelationDelay, int32_t taps, float leak,
                                           float step, bool outputError, bool propagate)
    : CKalvexDspLmsFir(parent, id, name, enable, blockLen, decorrelationDelay, taps, leak, step, outputError,
                       EDSP_SAMPLE_CPLX, propagate)
{
}

CKalvexDspLmsCplxFir::~CKalvexDspLmsCplxFir()
{
    FreeVar();
}

void CKalvexDspLmsCplxFir::FreeVar()
{
    if (_pStateCplx)
        ippsFIRFree_32fc(_pStateCplx);
    _pStateCplx = nullptr;
    _bRebuild = 1;
}

void CKalvexDspLmsCplxFir::ResetVar()
{
    _ClearWeights(2);
    if (!_bRebuild && _pStateCplx) {
        ippsFIRSetTaps_32fc(_taps, _pStateCplx);
        ippsFIRSetDlyLine_32fc(_pStateCplx, _work);
    } else {
        if (_pStateCplx)
            ippsFIRFree_32fc(_pStateCplx);
        _pStateCplx = nullptr;
        const IppStatus st = ippsFIRInitAlloc_32fc(&_pStateCplx, _taps, _nTaps, nullptr);
        // On failure the state stays null, so Process copies each block through instead of
        // filtering it.
        if (st < 0 || !_pStateCplx) {
            _pStateCplx = nullptr;
            _SetMessage("%s[%d] ResetVar()->ippsFIRInitAlloc_32fc()  ERROR: %s", _name, _id, ippGetStatusString(st));
            throw CKalvexDspError(_message);
        }
    }
    _bRebuild = 0;
}

void CKalvexDspLmsCplxFir::_Restart()
{
    _ClearWeights(2);
    ippsFIRSetTaps_32fc(_taps, _pStateCplx);
    ippsFIRSetDlyLine_32fc(_pStateCplx, _work);
    ++_restarts;
}

int32_t CKalvexDspLmsCplxFir::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // The buffer holds d history samples ahead of the count new ones, so in[i] lags in[i + d] by d
    // samples; with d = 1 the reference is the previous sample.
    const int32_t d = _memBufferLen;
    consumed = count;
    const Ipp32fc* in = reinterpret_cast<const Ipp32fc*>(input);
    Ipp32fc* out = reinterpret_cast<Ipp32fc*>(output);
    if (!_pStateCplx) {
        // No filter state (its construction failed): pass the block on.
        std::memcpy(out, in + d, sizeof(Ipp32fc) * (size_t)count);
        return count;
    }
    const int32_t n = _nTaps;
    const Ipp32fc leak = {_leak, 0.0f};
    for (int32_t i = 0; i < count; ++i) {
        Ipp32fc y = {0.0f, 0.0f};
        ippsFIROne_32fc(in[i], &y, _pStateCplx);
        const Ipp32fc desired = in[i + d];
        // Written as a negated test so that a NaN prediction also restarts, because every
        // comparison with NaN is false.
        if (!(std::fabs(y.re) <= kDivergeLimit && std::fabs(y.im) <= kDivergeLimit)) {
            _Restart();
            out[i] = desired;
            continue;
        }
        const Ipp32fc e = {desired.re - y.re, desired.im - y.im};
        out[i] = _bOutputError ? e : y;
        // After FIROne the delay line already holds the current reference, so these steps compute
        // w = leak w + step e conj(x) in place, with _work as scratch.
        ippsFIRGetDlyLine_32fc(_pStateCplx, _work);
        ippsConj_32fc_I(_work, n);
        ippsMulC_32fc_I(Ipp32fc{_step * e.re, _step * e.im}, _work, n);
        ippsMulC_32fc_I(leak, _taps, n);
        ippsAdd_32fc_I(_work, _taps, n);
        // Loads the updated weights so the next sample is filtered with them.
        ippsFIRSetTaps_32fc(_taps, _pStateCplx);
    }
    return count;
}
