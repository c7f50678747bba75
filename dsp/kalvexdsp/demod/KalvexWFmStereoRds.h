// The wide-band FM stereo decoder with its RDS branch, built and owned
// together for the composite demodulator:
//   "EDspWFmDem"       CKalvexDspWFmDem3 (stereo container, no propagation)
//   "EDspWFmBufDspRds" CKalvexDspBufferInPlace (child of the container:
//                      1984-sample blocks re-blocked to 2000, propagating)
//   "EDspWFmRds"       CKalvexDspRdsDecoder (child of the re-blocker; RDS
//                      kernel at 62500 Hz resampling to 47500 Hz)
// All three carry the demodulator's id, so the container recognises its RDS
// child. The demodulator drives the container (Output with its 1984-frame
// output buffer, ready flag, rate and parameter updates) and switches all
// three on in WFM and off otherwise (SetEnable).
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlace.h"
#include "dsp/kalvexdsp/demod/KalvexDspRdsDecoder.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"

class CKalvexWFmStereoRds {
public:
    // audioBw, fraction: the discriminator's IF bandwidth and pass-band
    // fraction; rate: the demodulator's input rate (the container runs at
    // max(rate, 62500)).
    CKalvexWFmStereoRds(int32_t id, bool enable, float audioBw, float fraction, float rate);
    // The RDS nodes go first (each leaves its parent's child list).
    ~CKalvexWFmStereoRds();

    CKalvexWFmStereoRds(const CKalvexWFmStereoRds&) = delete;
    CKalvexWFmStereoRds& operator=(const CKalvexWFmStereoRds&) = delete;

    void SetEnable(bool enable);
    // Switches a container and its RDS branch (the re-blocking child and its
    // children) on or off; for holders of the container pointer alone.
    static void SetBranchEnable(CKalvexDspWFmDem3* container, bool enable);
    CKalvexDspWFmDem3* GetContainer() { return _wfm.get(); }
    CKalvexDspBufferInPlace* GetRdsBuffer() { return _rdsBuf.get(); }
    CKalvexDspRdsDecoder* GetRdsDecoder() { return _rds.get(); }

private:
    std::unique_ptr<CKalvexDspWFmDem3> _wfm;
    std::unique_ptr<CKalvexDspBufferInPlace> _rdsBuf;
    std::unique_ptr<CKalvexDspRdsDecoder> _rds;
};
