// Complex FIR node (the IF filter "EDspCplxFir"): an in-place node around a
// CKalvexIppCplxFir kernel.
//
// Each processing step takes the n new samples behind memBufLen samples of
// history (memBufLen >= FIR length - 1; the system uses memBufLen = FIR
// length, so that memBufLen + n = FFT size):
//   mode 0: overlap-save: the FFT-size block (history and new samples) is
//           convolved and its first memBufLen outputs are discarded. A
//           block shorter than FFT size - memBufLen is zero-padded, a longer
//           one is filtered in FFT-sized segments, so every count the node
//           accepts gives the direct convolution.
//   mode 2: the direct-form state filters the n new samples (the state
//           keeps its own history).
// While the clear-history flag is set, ClearMemBuffer fills the history with
// 1e-15; afterwards it keeps it, so later resets do not click.
//
// The operations (CheckSize, UpdateSize, Process, FreeVar, ClearMemBuffer,
// InitializeKernel, ResetVar, SetClearHistory, GetClearHistory, GetKernel)
// are those of CKalvexDspFirNode.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspFirNode.h"

class CKalvexDspCplxFir : public CKalvexDspFirNode<CKalvexIppCplxFir> {
public:
    // Kernel CKalvexIppCplxFir(capacity, firLen, normOffset, normBw, mode).
    // A history shorter than firLen - 1 is refused ("%s[%d] exception: %s").
    CKalvexDspCplxFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                      int32_t memBufLen, int32_t maxBufLen, bool propagate, int32_t capacity, int32_t firLen,
                      float normOffset, float normBw, int32_t mode);
};
