// Sub-channel decimation kernels: complex decimation by a power of two with
// a cascade of decimate-by-two stages (DecimCascade.h).
//
// CKalvexIppCplxDecimators is the base: it keeps the cut-off, the block
// length n, the last factor used, the stage states and ten stage buffers
// (n/2 ... n/1024 samples). Which stage filters exist is decided by the
// derived kernel (InitHBs, InitCics). CKalvexIppCplxDecimators2 builds all
// eleven filters H0..H6 and C7..C10, so factors 1 to 2048.
//
// Decimate runs on exactly one block of n samples and returns n / factor.
// A factor of 1 copies the block; a factor of 2 runs only the final stage
// (H0). When the factor differs from the previous call's, every delay line
// restarts from its start value, so no history of another rate leaks into
// the new one.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/KalvexDecimCascade.h"
#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppCplxDecimators : public CDspIpp {
public:
    // chainIdx is printed as "#<idx> " in front of the buffer messages.
    CKalvexIppCplxDecimators(float cutOff, int32_t blockLen, int32_t chainIdx = 0);
    ~CKalvexIppCplxDecimators() override;

    virtual void SetCutOff(float cutOff);
    // Re-allocates the stage buffers when n changes (throws like
    // InitBuffers); the block length becomes n.
    virtual void UpdateSize(int32_t n);
    virtual void Reserved() {}
    // One block of the current block length: out receives blockLen / factor
    // samples, which are returned. Throws std::invalid_argument for a factor
    // that is not a power of two within the built stages, or a block length
    // that is not a multiple of it; CDspIppException when a stage fails.
    virtual int32_t Decimate(Ipp32fc* out, const Ipp32fc* in, int32_t factor);
    virtual void InitCics() = 0;
    virtual void InitHBs() = 0;
    // Ten stage buffers for blocks of n samples; throws CDspIppException
    // "#%i InitBuffers()  ERROR: cic buffers bad alloc" on failure.
    void InitBuffers(int32_t n);

    float GetCutOff() const { return _cutOff; }
    int32_t GetBlockLen() const { return _blockLen; }
    int32_t GetLastFactor() const { return _lastFactor; }
    // Largest factor the built stages allow (1 when none is built).
    int32_t GetMaxFactor() const;
    const char* GetMessage() const { return _message; }

    static constexpr int32_t kStageBuffers = 10;

protected:
    [[noreturn]] void _Throw(bool invalidArgument);

    float _cutOff = 0.0f;
    int32_t _blockLen = 0;
    int32_t _lastFactor = 0;
    CKalvexDecimCascade _cascade;
    char _message[DSPIPP_MESSAGE_LEN] = {};
    int32_t _chainIdx = 0;
};

class CKalvexIppCplxDecimators2 : public CKalvexIppCplxDecimators {
public:
    CKalvexIppCplxDecimators2(float cutOff, int32_t blockLen, int32_t chainIdx = 0);

    // Only stores the cut-off.
    void SetCutOff(float cutOff) override;
    // Stage filters C7..C10 ("InitCics()->ippsFIRMRInitAlloc_32fc()  ERROR
    // on stage %d: %s") and H0..H6 ("InitHBs()->...") ; throw
    // CDspIppException on failure.
    void InitCics() override;
    void InitHBs() override;

    static constexpr int32_t kMaxFactor = 2048;
};
