// A leaf node for the tests: records every block handed to it (count and
// samples) and counts its resets.
#pragma once

#include <complex>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class RecordingNode : public CKalvexDspObj {
public:
    RecordingNode(CKalvexDspObj* parent, int32_t id, const char* name, int32_t inBufLen, int32_t maxBufLen)
        : CKalvexDspObj(parent, id, name, true, inBufLen, maxBufLen - inBufLen, maxBufLen, 0, EDSP_SAMPLE_CPLX,
                        EDSP_SAMPLE_CPLX)
    {
    }

    void Output(float* samples, int32_t count) override
    {
        calls.push_back(count);
        const auto* p = reinterpret_cast<const std::complex<float>*>(samples);
        data.insert(data.end(), p, p + count);
    }
    void Reset(bool propagate) override
    {
        ++resets;
        CKalvexDspObj::Reset(propagate);
    }
    int32_t Process(float* /*output*/, float* /*input*/, int32_t /*count*/, int32_t& consumed) override
    {
        consumed = 0;
        return 0;
    }
    void InitializeVar(bool /*keep*/) override {}

    std::vector<int32_t> calls;
    std::vector<std::complex<float>> data;
    int resets = 0;
};
