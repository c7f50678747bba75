// The stage machinery shared by the two decimation cascades: one
// decimate-by-two filter state per stage filter (DecimStageFilters.h) and
// the buffers between the stages.
//
// A cascade for the factor 2^b over a block of n samples runs b stages:
// stage i (0 = first, at the input rate) uses filter b - 1 - i and produces
// n / 2^(i+1) samples into buffer i; the last stage writes the caller's
// output. Each filter keeps its own delay line across blocks. Every delay
// line starts filled with 1e-12 + 1e-12 i.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ipp/ipps_fir32f.h"

class CKalvexDecimCascade {
public:
    CKalvexDecimCascade() = default;
    ~CKalvexDecimCascade();

    CKalvexDecimCascade(const CKalvexDecimCascade&) = delete;
    CKalvexDecimCascade& operator=(const CKalvexDecimCascade&) = delete;

    // Builds the states of filters first..last (replacing any previous
    // ones). On a failure returns the status and the failing filter index in
    // failed; the states built before it stay.
    IppStatus InitStates(int32_t first, int32_t last, int32_t& failed);
    // The same; a failure is described in message (size characters) as
    // "<where>->ippsFIRMRInitAlloc_32fc()  ERROR on stage <filter>: <status text>"
    // and gives false.
    bool InitStates(int32_t first, int32_t last, const char* where, char* message, std::size_t size);
    void FreeStates();
    // Refills every delay line with the start value.
    void ResetStates();
    bool HasState(int32_t filter) const;

    // nBuffers stage buffers for blocks of up to blockCap samples (buffer i
    // holds blockCap / 2^(i+1)); false when an allocation failed (then no
    // buffers are kept).
    bool AllocBuffers(int32_t blockCap, int32_t nBuffers);
    void FreeBuffers();
    int32_t GetBlockCapacity() const { return _blockCap; }

    // Decimates n samples by 2^stages into out (n / 2^stages samples).
    // The caller has checked: n <= capacity, n a multiple of 2^stages,
    // stages <= buffers + 1 and every needed state present. stages == 0
    // copies. Returns the primitive's status and the failing filter.
    IppStatus Run(Ipp32fc* out, const Ipp32fc* in, int32_t n, int32_t stages, int32_t& failed);

    static constexpr int32_t kMaxFilters = 11;

private:
    IppsFIRState32f_32fc* _states[kMaxFilters] = {};
    Ipp32fc* _buffers[kMaxFilters - 1] = {};
    int32_t _nBuffers = 0;
    int32_t _blockCap = 0;
};
