/*
 * Wraps a CKalvexDecimCascade with argument checks, error messages and handling of factor changes.
 * InitBuffers sizes ten stage buffers for the block length, and InitHBs and InitCics of the
 * derived class build the stage filters. Decimate checks the factor and block length, resets the
 * delay lines when the factor has changed, and runs the cascade. Failures format _message with the
 * chain index and throw through _Throw.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCplxDecimators.h"

#include <cstdio>
#include <stdexcept>

#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"

CKalvexIppCplxDecimators::CKalvexIppCplxDecimators(float cutOff, int32_t blockLen, int32_t chainIdx)
    : _cutOff(cutOff), _blockLen(blockLen), _chainIdx(chainIdx)
{
}

CKalvexIppCplxDecimators::~CKalvexIppCplxDecimators() = default;

void CKalvexIppCplxDecimators::_Throw(bool invalidArgument)
{
    if (invalidArgument)
        throw std::invalid_argument(_message);
    throw CDspIppException(_message);
}

void CKalvexIppCplxDecimators::SetCutOff(float cutOff)
{
    _cutOff = cutOff;
}

void CKalvexIppCplxDecimators::InitBuffers(int32_t n)
{
    // n of 0 or less short-circuits before any allocation; AllocBuffers frees the old buffers
    // first.
    if (n <= 0 || !_cascade.AllocBuffers(n, kStageBuffers)) {
        std::snprintf(_message, sizeof(_message), "#%i InitBuffers()  ERROR: cic buffers bad alloc", _chainIdx);
        _Throw(false);
    }
    _blockLen = n;
}

void CKalvexIppCplxDecimators::UpdateSize(int32_t n)
{
    // Capacity is also compared, so buffers that were never built, or whose allocation failed, are
    // allocated now.
    if (n != _blockLen || _cascade.GetBlockCapacity() != n)
        InitBuffers(n);
}

int32_t CKalvexIppCplxDecimators::GetMaxFactor() const
{
    int32_t stages = 0;
    // Counts only the consecutive filters starting from H0: with H0..H6 built this gives 128, with
    // all eleven 2048.
    while (stages < CKalvexDecimCascade::kMaxFilters && _cascade.HasState(stages))
        ++stages;
    return 1 << stages;
}

int32_t CKalvexIppCplxDecimators::Decimate(Ipp32fc* out, const Ipp32fc* in, int32_t factor)
{
    if (out == nullptr || in == nullptr) {
        std::snprintf(_message, sizeof(_message), "#%i Decimate() ERROR: null buffer\n", _chainIdx);
        _Throw(true);
    }
    const int32_t maxFactor = GetMaxFactor();
    // Example: n 4096 and factor 8 give 3 stages (filters 2, 1, 0), and the call returns 512.
    const int32_t stages = KalvexDecimStageCount(factor, CKalvexDecimCascade::kMaxFilters);
    if (stages < 0 || factor > maxFactor) {
        std::snprintf(_message, sizeof(_message),
                      "#%i Decimate() ERROR: decimation factor %d must be a power of two <= %d\n", _chainIdx, factor,
                      maxFactor);
        _Throw(true);
    }
    const int32_t n = _blockLen;
    if (n <= 0 || n > _cascade.GetBlockCapacity() || n % factor != 0) {
        std::snprintf(_message, sizeof(_message),
                      "#%i Decimate() ERROR: block length %d must be a multiple of %d within the stage buffers\n",
                      _chainIdx, n, factor);
        _Throw(true);
    }
    // InitHBs and InitCics set _lastFactor to 0, so the first call after a rebuild always resets
    // the delay lines.
    if (factor != _lastFactor) {
        _cascade.ResetStates();
        _lastFactor = factor;
    }
    int32_t failed = -1;
    const IppStatus st = _cascade.Run(out, in, n, stages, failed);
    if (st != ippStsNoErr) {
        std::snprintf(_message, sizeof(_message), "#%i Decimate()->ippsFIR_32fc()  ERROR on stage %d: %s", _chainIdx,
                      failed, ippGetStatusString(st));
        _Throw(false);
    }
    return n / factor;
}

CKalvexIppCplxDecimators2::CKalvexIppCplxDecimators2(float cutOff, int32_t blockLen, int32_t chainIdx)
    : CKalvexIppCplxDecimators(cutOff, blockLen, chainIdx)
{
}

void CKalvexIppCplxDecimators2::SetCutOff(float cutOff)
{
    _cutOff = cutOff;
}

void CKalvexIppCplxDecimators2::InitHBs()
{
    if (!_cascade.InitStates(0, 6, "InitHBs()", _message, sizeof(_message)))
        _Throw(false);
    _lastFactor = 0;
}

void CKalvexIppCplxDecimators2::InitCics()
{
    if (!_cascade.InitStates(7, 10, "InitCics()", _message, sizeof(_message)))
        _Throw(false);
    _lastFactor = 0;
}
