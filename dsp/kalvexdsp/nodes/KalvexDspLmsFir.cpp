/*
 * Holds the setup shared by the real and complex LMS nodes. The constructor makes an in-place node
 * whose history is the decorrelation delay D and whose processing length is blockLen + D, and it
 * clamps a bad tap count. SetLmsParams and SetLmsFirTaps change the settings later. _ClearWeights
 * gives the subclasses' ResetVar and restart their zero weights and delay line.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspLmsFir.h"

#include <cmath>
#include <cstdio>
#include <cstring>

CKalvexDspLmsFir::CKalvexDspLmsFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t blockLen,
                                   int32_t decorrelationDelay, int32_t taps, float leak, float step, bool outputError,
                                   int32_t sampleType, bool propagate)
    : CKalvexDspInPlace(parent, id, name, enable, blockLen, decorrelationDelay, blockLen + decorrelationDelay,
                        sampleType, propagate),
      _leak(leak), _step(step), _bOutputError(outputError ? 1 : 0)
{
    if (!CheckLmsFirTaps(taps)) {
        std::printf("%s[%d] exception: %s", _name, _id, _message);
        // Out-of-range counts are clamped, not refused: 0 or -5 become 1, and 300 becomes kMaxTaps
        // = 256.
        taps = taps < 1 ? 1 : kMaxTaps;
    }
    _nTaps = taps;
    _nDlyLen = 2 * taps;
}

CKalvexDspLmsFir::~CKalvexDspLmsFir() = default;

bool CKalvexDspLmsFir::SetLmsParams(float p1, float p2)
{
    // A and B are the parameters rounded half up (truncation of p + 0.5).
    const double a = (double)p1 + 0.5, b = (double)p2 + 0.5;
    // The test is negated so that NaN is refused. The open range truncates to 0..100: p1 = -1.2
    // gives a = -0.7, which truncates to 0, and p1 = 100.4 gives 100.9, which truncates to 100.
    if (!(a > -1.0 && a < 101.0 && b > -1.0 && b < 101.0)) {
        _SetMessage("%s[%d] SetLmsParams() ERROR: parameters must be between 0 and 100 (%g, %g)\n", _name, _id,
                    (double)p1, (double)p2);
        return false;
    }
    // _MapParams works on copies, and the results are stored only after it returns.
    float leak = _leak, step = _step;
    _MapParams((int32_t)a, (int32_t)b, leak, step);
    _leak = leak;
    _step = step;
    return true;
}

bool CKalvexDspLmsFir::CheckLmsFirTaps(int32_t taps)
{
    if (taps > kMaxTaps) {
        _SetMessage("%s[%d] CheckLmsFirTaps() ERROR: ntasps > %d (max)\n", _name, _id, kMaxTaps);
        return false;
    }
    if (taps <= 0) {
        _SetMessage("%s[%d] CheckLmsFirTaps() ERROR: ntasps is <= 0\n", _name, _id);
        return false;
    }
    return true;
}

bool CKalvexDspLmsFir::SetLmsFirTaps(int32_t taps)
{
    if (!CheckLmsFirTaps(taps))
        return false;
    // An equal count leaves the rebuild flag as it is, so the existing state can be kept.
    if (taps != _nTaps)
        _bRebuild = 1;
    _nTaps = taps;
    _nDlyLen = 2 * taps;
    Reset(false);
    return true;
}

void CKalvexDspLmsFir::_ClearWeights(size_t /*floatsPerTap*/)
{
    // Both arrays are cleared whole: real filters use their first floats.
    std::memset(_taps, 0, sizeof(_taps));
    // Zeroing _work lets it double as the zero delay line that the subclasses load.
    std::memset(_work, 0, sizeof(_work));
    _reserved = 0;
}
