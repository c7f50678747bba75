// Wide-band FM stereo container, node "EDspWFmDem": turns the complex
// sub-channel signal (blocks of up to 1984 samples at the input rate v) into
// de-emphasised stereo frames at 62500 Hz and feeds the RDS branch.
//
//  v = 62500 Hz: the mono kernel CKalvexIppWFmDem62500 turns each buffered
//     block into output frames directly.
//  v > 62500 Hz: the container re-blocks the input to 1536-sample work
//     blocks for the stereo kernel CKalvexIppWFmDem3 (SplitProcess: stereo
//     frames on the main output, the RDS base-band on the auxiliary output),
//     re-blocks both back to 1984, decimates both by n = floor(v / 62500 +
//     0.5) (phase kept between calls) into 1984-frame blocks, de-emphasises
//     each finished block of frames and hands the block of RDS base-band to
//     the RDS child ("...BufDspRds" with this node's id) when RDS is on and
//     v >= 250000 Hz.
//
// Use without output propagation (the demodulator's way): call
// Output(input, output, count) with an output of 1984 frames (complex
// samples: left in the real part, right in the imaginary part). The ready
// flag is set when a finished block was written and stays set until the
// caller clears it. With propagation, finished frame blocks go to every
// child except the RDS child.
//
// At most one block of frames is delivered per call; in the rare case that
// one call finishes two (a decimation of 1 at a rate just off 62500 Hz), the
// second is kept and delivered by the next call.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlaceContainer.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem3.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem62500.h"

class CKalvexDspWFmDem3 : public CKalvexDspBufferInPlaceContainer {
public:
    static constexpr float kOutRate = 62500.0f;
    static constexpr float kMonoRate = 62500.0f;
    static constexpr int32_t kFrames = kOuterLen; // 1984

    // audioBw, fraction: the discriminator's IF bandwidth and pass-band
    // fraction; inputRate: the sub-channel rate (62500 Hz at least is used).
    CKalvexDspWFmDem3(CKalvexDspObj* parent, int32_t id, bool enable, float audioBw, float fraction,
                      float inputRate);
    ~CKalvexDspWFmDem3() override;

    using CKalvexDspBufferInPlaceContainer::Output;
    // The propagating form (finished frame blocks to the children).
    void Output(float* samples, int32_t count) override;
    // The demodulator's form; output holds kFrames frames.
    void Output(float* input, float* output, int32_t count) override;
    // The stereo kernel's Process (main output) and a copy of its RDS
    // base-band (auxiliary output).
    int32_t SplitProcess(float* output, float* auxOutput, float* input, int32_t count, int32_t& consumed) override;

    // When enabled, the mono kernel must accept the block ("%s[%d] %s"
    // with its message on failure).
    bool CheckSize(int32_t blockLen) override;
    // When enabled, the mono kernel's UpdateSize and a node reset; the
    // children with propagate.
    void UpdateSize(int32_t blockLen, bool propagate) override;
    // When enabled, rates other than 62500 Hz are checked by the stereo
    // kernel ("%s[%d] %s" on failure).
    virtual bool CheckSampleRate(float sampleRate);
    // When enabled: v = rate, n = 1; other than 62500 Hz: the stereo
    // kernel's SetSampleRate and n = floor(v / 62500 + 0.5); the de-emphasis
    // runs at v / n; then the node is reset.
    virtual void UpdateSampleRate(float sampleRate);
    // Both kernels, the re-blockers, read position, decimation phase and
    // ready flag.
    void ResetVar() override;
    // As the base; a child named "...BufDspRds" with this id becomes the
    // RDS child.
    void AddChild(CKalvexDspObj* child, bool propagate) override;

    // Settings forwarded to the kernel in use.
    void SetParams(float bandwidth, float fraction, float sampleRate);
    // "%s[%d] %s" with the kernel's text on failure.
    bool CheckDeenphasis(float tauUs);
    void SetDeenphasis(float tauUs);
    void SetForceMono(uint8_t mono);
    void SetRds(uint8_t on);

    // The stereo kernel runs (v differs from 62500 Hz).
    bool IsStereoKernelInUse() const { return _inRate != kMonoRate; }
    // Pilot detected in the last block (0 while the mono kernel runs).
    int32_t GetStereoIndicator() const;
    // RDS is fed: stereo kernel in use, RDS on, kernel rate >= 250000 Hz.
    bool IsRdsFed() const;
    bool GetReadyFlag() const { return _bReady; }
    void ClearReadyFlag() { _bReady = false; }
    float GetInputRate() const { return _inRate; }
    float GetOutputRate() const { return _inRate / (float)_decimation; }
    int32_t GetDecimation() const { return _decimation; }
    int32_t GetReadPos() const { return _readPos; }
    int32_t GetRdsChildIdx() const { return _rdsChild; }
    CKalvexIppWFmDem3& GetStereoKernel() { return *_stereo; }

private:
    void _WFmOutput(float* input, float* output, int32_t count);
    void _MonoPath(float* input, float* output, int32_t count);
    void _Decimate(const Ipp32fc* mainIn, const Ipp32fc* auxIn, int32_t len, Ipp32fc* output);
    void _FinishBlock(Ipp32fc* output);
    void _Deliver(Ipp32fc* output, const Ipp32fc* frames);
    void _ToChildren(float* frames, int32_t count);

    std::unique_ptr<CKalvexIppWFmDem3> _stereo;
    std::unique_ptr<CKalvexIppWFmDem62500> _mono;
    int32_t _readPos = 0;
    int32_t _decPhase = 0;
    float _inRate = kMonoRate;
    float _outRate = kOutRate;
    int32_t _decimation = 1;
    bool _bReady = false;
    Ipp32fc* _pMainOut = nullptr;  // re-blocked stereo frames (GetOutputCapacity())
    Ipp32fc* _pAuxOut = nullptr;   // re-blocked RDS base-band (GetOutputCapacity())
    Ipp32fc* _pDecFrames = nullptr; // decimated frames (kFrames)
    Ipp32fc* _pDecRds = nullptr;    // decimated RDS base-band (kFrames)
    int32_t _rdsChild = -1;
    Ipp32fc* _pPending = nullptr;   // a second block finished in one call
    Ipp32fc* _pPropFrames = nullptr; // frames of the propagating form
    int32_t _pendingLen = 0;
    int32_t _deliveredLen = 0;
    bool _bPending = false;
    bool _bDelivered = false;
};
