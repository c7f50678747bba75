/*
 * Adapts a real leaky LMS filter one sample at a time inside the node's input buffer. ResetVar
 * builds the filter state from zeroed weights, or reloads an existing state when the tap count is
 * unchanged; FreeVar releases it and marks it for rebuilding. Process reads each reference from
 * input[i] and the desired sample from d positions later, then writes the prediction or the error.
 * _Restart recovers from divergence within the existing state.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspLmsRealFir.h"

#include <cmath>
#include <cstring>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"

CKalvexDspLmsRealFir::CKalvexDspLmsRealFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                           int32_t blockLen, int32_t decorrelationDelay, int32_t taps, float leak,
                                           float step, bool outputError, bool propagate)
    : CKalvexDspLmsFir(parent, id, name, enable, blockLen, decorrelationDelay, taps, leak, step, outputError,
                       EDSP_SAMPLE_REAL, propagate)
{
}

CKalvexDspLmsRealFir::~CKalvexDspLmsRealFir()
{
    FreeVar();
}

void CKalvexDspLmsRealFir::FreeVar()
{
    if (_pStateReal)
        ippsFIRFree_32f(_pStateReal);
    _pStateReal = nullptr;
    _bRebuild = 1;
}

void CKalvexDspLmsRealFir::ResetVar()
{
    _ClearWeights(1);
    // The weights live in the complex array reinterpreted as floats; the real filter uses its
    // first n floats, all of which _ClearWeights has just zeroed.
    float* w = reinterpret_cast<float*>(_taps);
    if (!_bRebuild && _pStateReal) {
        ippsFIRSetTaps_32f(w, _pStateReal);
        ippsFIRSetDlyLine_32f(_pStateReal, reinterpret_cast<float*>(_work));
    } else {
        if (_pStateReal)
            ippsFIRFree_32f(_pStateReal);
        _pStateReal = nullptr;
        const IppStatus st = ippsFIRInitAlloc_32f(&_pStateReal, w, _nTaps, nullptr);
        if (st < 0 || !_pStateReal) {
            _pStateReal = nullptr;
            _SetMessage("%s[%d] ResetVar()->ippsFIRInitAlloc_32f()  ERROR: %s", _name, _id, ippGetStatusString(st));
            throw CKalvexDspError(_message);
        }
    }
    _bRebuild = 0;
}

void CKalvexDspLmsRealFir::_Restart()
{
    _ClearWeights(1);
    ippsFIRSetTaps_32f(reinterpret_cast<float*>(_taps), _pStateReal);
    ippsFIRSetDlyLine_32f(_pStateReal, reinterpret_cast<float*>(_work));
    ++_restarts;
}

int32_t CKalvexDspLmsRealFir::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    const int32_t d = _memBufferLen;
    consumed = count;
    if (!_pStateReal) {
        // No filter state (its construction failed): pass the block on.
        std::memcpy(output, input + d, sizeof(float) * (size_t)count);
        return count;
    }
    float* w = reinterpret_cast<float*>(_taps);
    float* work = reinterpret_cast<float*>(_work);
    const int32_t n = _nTaps;
    for (int32_t i = 0; i < count; ++i) {
        Ipp32f y = 0.0f;
        ippsFIROne_32f(input[i], &y, _pStateReal);
        const float desired = input[i + d];
        // Negated so that NaN also restarts. For example, y = 2e6 exceeds kDivergeLimit = 1e6, so
        // the weights reset and the desired sample is passed on.
        if (!(std::fabs(y) <= kDivergeLimit)) {
            _Restart();
            output[i] = desired;
            continue;
        }
        const float e = desired - y;
        output[i] = _bOutputError ? e : y;
        ippsFIRGetDlyLine_32f(_pStateReal, work);
        // This is the real update w = leak w + step e x, where x is the delay line just read; no
        // conjugate is needed.
        ippsMulC_32f_I(_step * e, work, n);
        ippsMulC_32f_I(_leak, w, n);
        ippsAdd_32f_I(work, w, n);
        ippsFIRSetTaps_32f(w, _pStateReal);
    }
    return count;
}
