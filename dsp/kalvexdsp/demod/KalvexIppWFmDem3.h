// The stereo kernel of the wide-band FM container (CKalvexDspWFmDem3): the
// processing of CKalvexIppWFmDem2 at the input rate. Process returns all
// N = 1536 stereo frames of a work block and leaves the RDS base-band of the
// block in GetRdsBaseband(); the container decimates both to 62500 Hz and
// applies this kernel's de-emphasis filter (GetDeEmphasis()) afterwards.
#pragma once

#include "dsp/kalvexdsp/demod/KalvexIppWFmDem2.h"

class CKalvexIppWFmDem3 : public CKalvexIppWFmDem2 {
public:
    CKalvexIppWFmDem3(float audioBw, float fraction, float inRate, float outRate);

    // Also clears the de-emphasis state.
    void Reset() override;
    // Rate and output rate = rate, D = 1; the bands as the rate allows.
    void SetSampleRate(float sampleRate) override;
    // One work block of 1536 samples -> 1536 frames (no de-emphasis).
    int32_t Process(const Ipp32fc* input, Ipp32fc* output, int32_t count) override;
};
