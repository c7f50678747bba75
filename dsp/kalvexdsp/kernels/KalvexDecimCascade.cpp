/*
 * Holds the IPP multirate FIR states of the eleven decimate-by-two stage filters and the scratch
 * buffers between stages, and runs a chain of them over one block. InitStates builds states from
 * the tap tables of KalvexDecimStageFilters, and AllocBuffers sizes the intermediate buffers from
 * a block capacity. Run feeds each stage's output into the next, ending in the caller's buffer.
 * ResetStates refills existing delay lines without rebuilding them; the destructor frees both
 * states and buffers.
 */
#include "dsp/kalvexdsp/kernels/KalvexDecimCascade.h"

#include <cstdio>
#include <cstring>

#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"

namespace {
constexpr Ipp32fc kDelayStart{1e-12f, 1e-12f};

void FillDelayLine(Ipp32fc* dly, int32_t len)
{
    for (int32_t i = 0; i < len; ++i)
        dly[i] = kDelayStart;
}
} // namespace

CKalvexDecimCascade::~CKalvexDecimCascade()
{
    FreeStates();
    FreeBuffers();
}

IppStatus CKalvexDecimCascade::InitStates(int32_t first, int32_t last, int32_t& failed)
{
    failed = -1;
    // Sized for the longest filter: H0 lists 20 taps, so it has 4 x 20 - 1 = 79 taps, which equals
    // KALVEX_DECIM_MAXTAPS.
    Ipp32fc dly[KALVEX_DECIM_MAXTAPS];
    for (int32_t k = first; k <= last; ++k) {
        if (k < 0 || k >= kMaxFilters) {
            failed = k;
            return ippStsBadArgErr;
        }
        // Freeing the old state first lets InitStates be called again on filters that are already
        // built without leaking them.
        if (_states[k]) {
            ippsFIRFree32f_32fc(_states[k]);
            _states[k] = nullptr;
        }
        const int32_t len = KalvexDecimFilterLen(k);
        FillDelayLine(dly, len);
        const IppStatus st =
            ippsFIRMRInitAlloc32f_32fc(&_states[k], KalvexDecimFilterTaps(k), len, 1, 0, 2, 0, dly);
        if (st != ippStsNoErr) {
            _states[k] = nullptr;
            failed = k;
            return st;
        }
    }
    return ippStsNoErr;
}

bool CKalvexDecimCascade::InitStates(int32_t first, int32_t last, const char* where, char* message, std::size_t size)
{
    int32_t failed = -1;
    const IppStatus st = InitStates(first, last, failed);
    if (st == ippStsNoErr)
        return true;
    std::snprintf(message, size, "%s->ippsFIRMRInitAlloc_32fc()  ERROR on stage %d: %s", where, failed,
                  ippGetStatusString(st));
    return false;
}

void CKalvexDecimCascade::FreeStates()
{
    for (auto& s : _states) {
        if (s)
            ippsFIRFree32f_32fc(s);
        s = nullptr;
    }
}

void CKalvexDecimCascade::ResetStates()
{
    Ipp32fc dly[KALVEX_DECIM_MAXTAPS];
    for (int32_t k = 0; k < kMaxFilters; ++k) {
        if (!_states[k])
            continue;
        // Only the first len entries are set, matching this filter's own tap count.
        FillDelayLine(dly, KalvexDecimFilterLen(k));
        ippsFIRSetDlyLine32f_32fc(_states[k], dly);
    }
}

bool CKalvexDecimCascade::HasState(int32_t filter) const
{
    return filter >= 0 && filter < kMaxFilters && _states[filter] != nullptr;
}

bool CKalvexDecimCascade::AllocBuffers(int32_t blockCap, int32_t nBuffers)
{
    FreeBuffers();
    // Buffer i feeds stage i + 1, so at most kMaxFilters - 1 buffers can be used.
    if (blockCap <= 0 || nBuffers < 0 || nBuffers > kMaxFilters - 1)
        return false;
    for (int32_t i = 0; i < nBuffers; ++i) {
        const int32_t len = blockCap >> (i + 1);
        // Example: blockCap 1000 gives 500, 250, ..., 3, 1 for buffers 0..8; buffer 9 would be 0,
        // so the loop stops with _nBuffers 9.
        if (len <= 0)
            break; // deeper stages cannot run on such a short block anyway
        _buffers[i] = ippsMalloc_32fc(len);
        if (!_buffers[i]) {
            FreeBuffers();
            return false;
        }
        _nBuffers = i + 1;
    }
    _blockCap = blockCap;
    return true;
}

void CKalvexDecimCascade::FreeBuffers()
{
    for (auto& b : _buffers) {
        ippsFree(b);
        b = nullptr;
    }
    _nBuffers = 0;
    _blockCap = 0;
}

IppStatus CKalvexDecimCascade::Run(Ipp32fc* out, const Ipp32fc* in, int32_t n, int32_t stages, int32_t& failed)
{
    failed = -1;
    // memmove, unlike memcpy, still copies correctly when in and out overlap.
    if (stages == 0) {
        if (out != in)
            std::memmove(out, in, sizeof(Ipp32fc) * static_cast<size_t>(n));
        return ippStsNoErr;
    }
    const Ipp32fc* src = in;
    for (int32_t i = 0; i < stages; ++i) {
        // Filters run in descending order. Example: n 1024 and stages 3: filter 2 writes 512
        // samples to buffer 0, filter 1 writes 256 to buffer 1, and filter 0 writes 128 to out.
        const int32_t filter = stages - 1 - i;
        Ipp32fc* dst = (i == stages - 1) ? out : _buffers[i];
        // The count is the number of output samples, n / 2^(i+1); the stage reads twice as many
        // from src.
        const IppStatus st = ippsFIR32f_32fc(src, dst, n >> (i + 1), _states[filter]);
        if (st != ippStsNoErr) {
            failed = filter;
            return st;
        }
        src = dst;
    }
    return ippStsNoErr;
}
