// Argument checks and loop hints shared by the primitive sources (internal
// to the layer).
#pragma once

#include "platform/ipp/ippcore.h"

namespace ippsdetail {

inline bool AnyNull() { return false; }
template <class P, class... Rest>
inline bool AnyNull(const P* p, const Rest*... rest)
{
    return p == nullptr || AnyNull(rest...);
}

// ippStsNullPtrErr for any null pointer, ippStsSizeErr for len <= 0.
template <class... P>
inline IppStatus CheckVec(int len, const P*... ptrs)
{
    if (AnyNull(ptrs...))
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    return ippStsNoErr;
}

} // namespace ippsdetail

#define IPPS_CHECK(...)                                                   \
    do {                                                                  \
        IppStatus ippsCheckStatus_ = ippsdetail::CheckVec(__VA_ARGS__);   \
        if (ippsCheckStatus_ != ippStsNoErr)                              \
            return ippsCheckStatus_;                                      \
    } while (0)

// Before a loop whose iterations never depend on one another (a destination
// is either disjoint from its sources or the very same array): GCC then
// vectorises it without run-time overlap checks. Clang's nearest hint also
// forces vectorisation and warns where it cannot; there the loop keeps its
// checks.
#if defined(__clang__)
#define IPPS_IVDEP
#else
#define IPPS_IVDEP _Pragma("GCC ivdep")
#endif
