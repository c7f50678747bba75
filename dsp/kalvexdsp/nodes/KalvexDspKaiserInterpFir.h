// Interpolating Kaiser FIR nodes: raise a complex stream by an integer
// factor L = output rate / input rate (the demodulator's "EDspInterpCplxFir"
// takes sub-channel rates below 15625 Hz up to the audio rate).
//
// Each processing step up-samples the n new samples and the memBufLen
// samples of history before them by L with zero insertion, filters the
// resulting FFT-size block with the Kaiser low-pass in the frequency domain
// (CKalvexIppKaiserCplxFdFir, block n x L), drops the first memBufLen x L
// outputs (memBufLen = FIR length / L, so these are exactly the FIR length)
// and outputs the remaining n x L samples multiplied by L, which restores
// the level that the inserted zeros take away.
//
// With propagation the n x L samples go to every child in L consecutive
// chunks of n; without it the second Output form writes all n x L into the
// caller's buffer (which must hold count x L samples). Calls of fewer than n
// samples are zero-padded, longer ones filtered in segments of n.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/kernels/KalvexIppKaiserCplxFdFir.h"

class CKalvexDspKaiserInterpFir : public CKalvexDspInPlace {
public:
    // Disabled in-place node (input 2048, history 2048, max 4096, complex,
    // no propagation); the kernel is built for the output rate. Refused
    // settings or block lengths are printed "%s[%d] exception: %s" and leave
    // the node unconfigured (its Output then throws).
    CKalvexDspKaiserInterpFir(CKalvexDspObj* parent, int32_t id, const char* name, int32_t n, float offset, float bw,
                              float rateIn, float rateOut);
    ~CKalvexDspKaiserInterpFir() override;

    // rateIn > 0 ("%s[%d]::CheckFir() ERROR sampleRate must be > 0\n"), rateOut
    // an integer multiple of rateIn ("%s[%d] CheckFir() ERROR samplerate must
    // be submultiple of %.1f\n") and the kernel's check at rateOut
    // ("%s[%d] CheckFir() -> %s\n").
    bool CheckFir(float offset, float bw, float rateIn, float rateOut);
    // New rates and pass band (offset and bandwidth in Hz at the output
    // rate): checked as CheckFir, L recomputed, kernel marked for rebuilding;
    // the current block length is applied again when the kernel accepts it
    // (else the node stays unconfigured until UpdateSize). Returns false with
    // the message when refused (nothing changes).
    bool UpdateRates(float offset, float bw, float rateIn, float rateOut);

    // When enabled: the kernel's check of n x L ("%s[%d] CheckSize() -> %s\n").
    bool CheckSize(int32_t n) override;
    // On a passing check: kernel UpdateSize(n x L), memBufLen = FIR length /
    // L, reset (false), then the children; a failure is printed.
    void UpdateSize(int32_t n, bool propagate) override;
    // n with propagation, n x L without.
    int32_t GetOutBufferLen() override;

    void Output(float* samples, int32_t count) override;
    void Output(float* input, float* output, int32_t count) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void ClearMemBuffer() override;
    void FreeVar() override;
    void InitializeKernel() override;
    void ResetVar() override;

    int32_t GetFactor() const { return _L; }
    int32_t GetBlockLen() const { return _blockLen; }
    float GetBandwidth() const { return _bandwidth; }
    bool IsConfigured() const { return _bConfigured; }
    // Samples written by the last Output call.
    int32_t GetProducedCount() const { return _produced; }
    CKalvexIppKaiserCplxFdFir& GetKernel() { return _kernel; }

private:
    void _Interp(float* samples, float* output, int32_t count);
    // Applies block length n with the current L; throws on failure.
    void _ApplySize(int32_t n);
    void _AllocWork();

    CKalvexIppKaiserCplxFdFir _kernel;
    int32_t _L = 1;
    float _rateIn = 0.0f;
    float _rateOut = 0.0f;
    float _bandwidth = 0.0f;
    int32_t _blockLen = 0;
    bool _bConfigured = false;
    int32_t _produced = 0;
    Ipp32fc* _pUp = nullptr;       // up-sampled block (FFT size)
    Ipp32fc* _pFiltered = nullptr; // filtered block (FFT size)
    Ipp32fc* _pOutWork = nullptr;  // count x L output samples
    int32_t _outWorkCap = 0;
};

class CKalvexDspKaiserCplxInterpFir : public CKalvexDspKaiserInterpFir {
public:
    // Node "EDspInterpCplxFir".
    CKalvexDspKaiserCplxInterpFir(CKalvexDspObj* parent, int32_t id, int32_t n, float offset, float bw, float rateIn,
                                  float rateOut);
};
