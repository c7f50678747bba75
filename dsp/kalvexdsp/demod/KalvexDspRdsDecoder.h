// RDS decoder node "EDspWFmRds": an in-place node (complex, blocks of 2000
// samples of RDS base-band at 62500 Hz, no history) around the kernel
// CKalvexIppRdsDecoder. It is the child of the re-blocking node
// "EDspWFmBufDspRds", which the wide-band FM container feeds with its
// decimated RDS base-band. The node passes its input through unchanged.
//
// The station data and the constellation are read by the channel under the
// channel lock (see KalvexWFmStationCopy.h).
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/demod/KalvexIppRdsDecoder.h"

class CKalvexDspRdsDecoder : public CKalvexDspInPlace {
public:
    static constexpr const char* kName = "EDspWFmRds";
    static constexpr int32_t kBlockLen = CKalvexIppRdsDecoder::kBlockLen;

    // inRate: 62500 Hz; outRate: 47500 Hz (the demodulator's values).
    CKalvexDspRdsDecoder(CKalvexDspObj* parent, int32_t id, bool enable, float inRate = 62500.0f,
                         float outRate = 47500.0f, bool propagate = false);

    // The kernel's check ("%s[%d] %s" with its message on failure).
    bool CheckSize(int32_t blockLen) override;
    // A node reset (the kernel works on blocks up to 2000); the children
    // when propagate is set.
    void UpdateSize(int32_t blockLen, bool propagate) override;
    // The kernel's Process; the block passes through unchanged.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void InitializeKernel() override {}
    // The kernel's Reset.
    void ResetVar() override { _kernel.Reset(); }

    CKalvexIppRdsDecoder& GetKernel() { return _kernel; }
    const CKalvexIppRdsDecoder& GetKernel() const { return _kernel; }

private:
    CKalvexIppRdsDecoder _kernel;
};
