/*
 * Builds the complex FIR node on the generic FIR node template.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspCplxFir.h"

#include <algorithm>

// Arguments go straight to CKalvexDspFirNode, except that one of the two capacity arguments is
// raised to at least 1.
CKalvexDspCplxFir::CKalvexDspCplxFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                     int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, bool propagate,
                                     int32_t capacity, int32_t firLen, float normOffset, float normBw, int32_t mode)
    : CKalvexDspFirNode(parent, id, name, enable, inBufLen, memBufLen, maxBufLen, propagate, std::max(capacity, 1),
                        firLen, capacity, firLen, normOffset, normBw, mode)
{
}
