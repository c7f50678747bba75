// Leaky LMS adaptive FIR node, base of the noise reduction and the automatic
// notch.
//
// The node keeps D = memBufLen samples of history in front of each block
// (the decorrelation delay). Per input sample i (n taps, weights w):
//   1. y = FIR output for the reference x = input[i] (shifted into the
//      filter's delay line);
//   2. d = input[i + D] (the desired sample), e = d - y;
//   3. output[i] = e when the output-error flag is set (notch), else y
//      (noise reduction);
//   4. w = leak w + step e conj(delay line), loaded into the filter.
// The noise reduction predicts each sample from the ones before it (D = 1):
// what is correlated from sample to sample (tones, speech) is kept, white
// noise is not. The notch predicts from samples D = 256 steps older and
// outputs the error, which removes steady tones.
//
// A filter that diverges (prediction not finite or beyond kDivergeLimit)
// restarts from zero weights and passes the desired sample for that step, so
// the output never carries inf or NaN.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "platform/ipp/ipps.h"

class CKalvexDspLmsFir : public CKalvexDspInPlace {
public:
    ~CKalvexDspLmsFir() override;
    static constexpr int32_t kMaxTaps = 256;
    static constexpr float kDivergeLimit = 1e6f;

    // Zeroes the weights (n) and the work array (2n); rebuilds the
    // filter state when the tap count changed (else loads the zero weights
    // and clears its delay line); clears the rebuild flag and the reserved
    // field. A state that cannot be built throws CKalvexDspError with
    // "%s[%d] ResetVar()->ippsFIRInitAlloc_32f[c]()  ERROR: %s".
    void ResetVar() override = 0;
    // Sets A = (int)(p1 + 0.5), B = (int)(p2 + 0.5), mapped to leak and step by
    // the concrete class; acts from the next sample, nothing is reset.
    // Non-finite values, or A or B outside 0..100, are refused (false, node
    // message set, nothing changed).
    virtual bool SetLmsParams(float p1, float p2);
    // True for 1..kMaxTaps; otherwise the node message becomes
    // "%s[%d] CheckLmsFirTaps() ERROR: ntasps > %d (max)\n" or
    // "%s[%d] CheckLmsFirTaps() ERROR: ntasps is <= 0\n".
    virtual bool CheckLmsFirTaps(int32_t taps);
    // Taps that fail CheckLmsFirTaps are refused (false). Otherwise a
    // different count marks the state for rebuilding; taps = n, delay-line
    // length = 2n; then Reset(false).
    virtual bool SetLmsFirTaps(int32_t taps);

    void InitializeKernel() override { _bRebuild = 1; }

    int32_t GetTaps() const { return _nTaps; }
    int32_t GetDlyLineLen() const { return _nDlyLen; }
    float GetLeak() const { return _leak; }
    float GetStep() const { return _step; }
    bool GetOutputError() const { return _bOutputError != 0; }
    // The decorrelation delay D (the node's history length).
    int32_t GetDecorrelationDelay() const { return _memBufferLen; }
    bool GetRebuildPending() const { return _bRebuild != 0; }
    // Current weights (real filters: the first n floats).
    const Ipp32fc* GetWeights() const { return _taps; }
    // Times the filter restarted after diverging (diagnostics).
    int64_t GetRestartCount() const { return _restarts; }

protected:
    CKalvexDspLmsFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t blockLen,
                     int32_t decorrelationDelay, int32_t taps, float leak, float step, bool outputError,
                     int32_t sampleType, bool propagate);

    // Leak and step for the rounded user parameters A, B (0..100).
    virtual void _MapParams(int32_t a, int32_t b, float& leak, float& step) const = 0;
    // Zeroes weights and work array, clears the reserved field.
    void _ClearWeights(size_t floatsPerTap);

    Ipp32fc _taps[kMaxTaps] = {};
    Ipp32fc _work[2 * kMaxTaps] = {};
    uint8_t _bRebuild = 1;
    int32_t _nTaps = 0;
    int32_t _nDlyLen = 0;
    float _leak = 0.0f;
    float _step = 0.0f;
    int32_t _reserved = 0;
    uint8_t _bOutputError = 0;
    IppsFIRState_32fc* _pStateCplx = nullptr;
    IppsFIRState_32f* _pStateReal = nullptr;
    int64_t _restarts = 0;
};
