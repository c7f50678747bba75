// Argument checks shared by the primitive sources (internal to the layer).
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
