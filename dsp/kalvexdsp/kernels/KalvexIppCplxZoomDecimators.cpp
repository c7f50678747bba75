/*
 * Decimates a channel's complex stream by a power-of-two zoom through a cascade of nine stage
 * states. It also maps the channel rate and zoom to the spectrum overlap factor. The constructor
 * builds the states, then sizes the stage buffers. SetSampleRateIdx must name a valid rate before
 * SetZoomFactor accepts any factor. ApplyZoom then runs the cascade up to the selected zoom index.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCplxZoomDecimators.h"

#include <cstdio>

#include "base/GuiStatus.h"

namespace {
// Rows are rate indices 0..3 and columns are zoom indices 0..9.
constexpr int32_t kOverlap[ZOOM_NRATES][ZOOM_NZOOMS] = {
    {1, 1, 1, 1, 1, 2, 4, 8, 16, 32},
    {1, 1, 1, 1, 1, 1, 2, 4, 8, 16},
    {1, 1, 1, 1, 1, 1, 1, 2, 4, 8},
    {1, 1, 1, 1, 1, 1, 1, 1, 2, 4},
};
constexpr int32_t kStageBuffers = 8;

// Compares by exact equality with the GUI's rate list, so a rate that differs by rounding gives
// -1.
int32_t RateIdxOf(double rate)
{
    for (int32_t i = 0; i < ZOOM_NRATES; ++i)
        if (rate == GuiStatusSampleRate(i))
            return i;
    return -1;
}
} // namespace

// The states are built before UpdateSize, so an allocation failure throws only after they exist.
CKalvexIppCplxZoomDecimators::CKalvexIppCplxZoomDecimators(int32_t blockLen, int32_t chainIdx)
    : _chainIdx(chainIdx)
{
    InitHBs();
    InitCics();
    UpdateSize(blockLen);
}

CKalvexIppCplxZoomDecimators::~CKalvexIppCplxZoomDecimators() = default;

// Rate index 255 (invalid) falls through the range check and gives 1.
int32_t CKalvexIppCplxZoomDecimators::OverlapFactor(int32_t rateIdx, int32_t zoomIdx)
{
    if (rateIdx < 0 || rateIdx >= ZOOM_NRATES || zoomIdx < 0 || zoomIdx >= ZOOM_NZOOMS)
        return 1;
    return kOverlap[rateIdx][zoomIdx];
}

void CKalvexIppCplxZoomDecimators::InitHBs()
{
    // Stages 0..6 are the half-band stages H0..H6.
    if (!_cascade.InitStates(0, 6, "CKalvexIppCplxZoomDecimators::InitHBs()", _message, sizeof(_message)))
        throw CDspIppException(_message);
}

void CKalvexIppCplxZoomDecimators::InitCics()
{
    // Stages 7 and 8 are C7 and C8.
    if (!_cascade.InitStates(7, 8, "CKalvexIppCplxZoomDecimators::InitCics()", _message, sizeof(_message)))
        throw CDspIppException(_message);
}

void CKalvexIppCplxZoomDecimators::UpdateSize(int32_t n)
{
    // The same length keeps the present buffers and state, so repeat calls cost nothing.
    if (n == _cascade.GetBlockCapacity())
        return;
    // A length of zero or less gets the same allocation message as a failed allocation.
    if (n <= 0 || !_cascade.AllocBuffers(n, kStageBuffers)) {
        std::snprintf(_message, sizeof(_message),
                      "#%i CKalvexIppCplxZoomDecimators()  ERROR: stage buffers bad alloc", _chainIdx);
        throw CDspIppException(_message);
    }
}

bool CKalvexIppCplxZoomDecimators::_CheckSampleRateIdx(double channelRate)
{
    if (RateIdxOf(channelRate) >= 0)
        return true;
    std::snprintf(_message, sizeof(_message),
                  "CKalvexIppCplxZoomDecimators::_CheckSampleRateIdx()  ERROR sample rate idx out of range\n");
    return false;
}

void CKalvexIppCplxZoomDecimators::SetSampleRateIdx(double channelRate)
{
    const int32_t idx = RateIdxOf(channelRate);
    // _CheckSampleRateIdx is called only to write its message.
    if (idx < 0) {
        _CheckSampleRateIdx(channelRate);
        _rateIdx = ZOOM_RATEIDX_INVALID;
        return;
    }
    _rateIdx = idx;
}

bool CKalvexIppCplxZoomDecimators::_CheckZoomFactor(int32_t zoom)
{
    // With rate index 255 no factor is accepted; otherwise the accepted factors are 1, 2, 4, ...,
    // 512.
    if (_rateIdx >= 0 && _rateIdx < ZOOM_NRATES)
        for (int32_t z = 0; z < ZOOM_NZOOMS; ++z)
            if ((1 << z) == zoom)
                return true;
    std::snprintf(_message, sizeof(_message),
                  "CKalvexIppCplxZoomDecimators::_CheckZoomFactor()  ERROR zoomfactor not found\n");
    return false;
}

void CKalvexIppCplxZoomDecimators::SetZoomFactor(int32_t zoom)
{
    if (!_CheckZoomFactor(zoom))
        return;
    int32_t z = 0;
    // Ends because the check above proved the factor is 1 << z for some z; 64 gives z = 6.
    while ((1 << z) != zoom)
        ++z;
    // Delay lines restart only when the index changes, so setting the same factor again keeps
    // filter history.
    if (z != _zoomIdx) {
        _zoomIdx = z;
        _cascade.ResetStates();
    }
}

int32_t CKalvexIppCplxZoomDecimators::ApplyZoom(Ipp32fc* out, const Ipp32fc* in, int32_t n)
{
    const int32_t zoom = 1 << _zoomIdx;
    int32_t failed = -1;
    // Example: n = 4096 at zoom 64 passes if the buffers hold 4096 samples, and the result is 64.
    if (out == nullptr || in == nullptr || n <= 0 || n % zoom != 0 || n > _cascade.GetBlockCapacity() ||
        _cascade.Run(out, in, n, _zoomIdx, failed) != ippStsNoErr) {
        std::printf("CKalvexIppCplxZoomDecimators::ApplyZoom() ERROR!!!!!bad alignment!!\n");
        return 0;
    }
    return n / zoom;
}
