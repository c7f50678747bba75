// Node "EDspDecimators": brings the sub-channel's frequency-shifted stream
// down to the sub-channel rate (decimation D = channel rate / sub-channel
// rate, a power of two 1..2048, CKalvexIppCplxDecimators2), blanks impulse
// noise on the decimated samples, and feeds two consumers with blocks of
// their own lengths:
//   - the sub-channel spectrum (child "EDspSubSpectrum" with the node's id)
//     gets blocks of _outBufferLen samples,
//   - the demodulator (child "EDspAnalogDem") gets chunks of _outBufferLen1.
// Each complete input block of maxBufLen samples is decimated once into
// c = maxBufLen / D samples, which are handed out in chunks; the node
// always runs (SetEnable does nothing).
//
// The impulse blanker (CKalvexIppNoiseBlanker, threshold 10 and the
// sub-channel rate at construction) runs over every decimated block while
// its enable flag is set.
#pragma once

#include <memory>

#include "dsp/kalvexdsp/kernels/KalvexIppCplxDecimators.h"
#include "dsp/kalvexdsp/kernels/KalvexIppNoiseBlanker.h"
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class CKalvexDspDecimators : public CKalvexDspObj {
public:
    // Failures are printed "%s[%d] EXCEPTION -> %s" and leave an inert node
    // (a sub-channel rate <= 0: "%s[%d] ERROR: value must be != 0\n").
    CKalvexDspDecimators(CKalvexDspObj* parent, int32_t id, double channelRate, double subChannelRate, float cutOff,
                         int32_t inBufLen, int32_t maxBufLen, int32_t spectrumBlockLen, int32_t spectrumDivider,
                         int32_t demodBlockLen);
    ~CKalvexDspDecimators() override;

    void SetEnable(bool /*enable*/) override {}
    void Output(float* samples, int32_t count) override;
    // The work is done by Output; returns 0.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override;
    void InitializeVar(bool keep) override;
    // Base child rule; recognises "EDspSubSpectrum" (same id) and
    // "EDspAnalogDem".
    void AddChild(CKalvexDspObj* child, bool propagate) override;
    // Notes a change of maxBufLen for the next reset.
    void SetBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen) override;

    // 1..2048 and a power of two; false with the message otherwise.
    bool CheckDecFactor(int32_t factor);
    // The shown fraction (pass band) must lie strictly between 0.5 and 1.
    bool CheckHBFilter(float cutOff);
    // Re-sizes for decimation D with spectrum block a and demodulator block
    // b; prints its errors ("%s[%i] EXCEPTION: %s") and keeps the previous
    // lengths when it fails. Returns true when the new sizes are in force.
    bool ResizeOutBuffers(double channelRate, int32_t factor, int32_t spectrumBlockLen, int32_t demodBlockLen);

    // Cut-off (shown fraction) for the next reset.
    void SetCutOff(float cutOff);
    float GetCutOff() const { return _cutOff; }
    // Blanker on/off and threshold (linear power ratio); restarts its average.
    void SetNoiseBlanker(bool enable, float threshold);
    CKalvexIppNoiseBlanker& GetNoiseBlanker() { return _noiseBlanker; }

    int32_t GetDecFactor() const { return _decFactor; }
    int32_t GetDecBufferLen() const { return _decBufferLen; }
    int32_t GetOutBufferLen1() const { return _outBufferLen1; }
    double GetSubChannelRate() const { return _subChannelRate; }
    int32_t GetSpectrumChildIdx() const { return _spectrumChild; }
    int32_t GetDemodChildIdx() const { return _demodChild; }
    CKalvexIppCplxDecimators2* GetKernel() { return _kernel.get(); }

private:
    // Hands out chunks of the decimated block while a full input block is
    // buffered.
    void _ProcessBlocks();
    // Re-finds the special children when the child list changed.
    void _FindSpecialChilds();

    double _channelRate = 0.0;
    double _subChannelRate = 0.0;
    int32_t _spectrumChild = -1;
    int32_t _demodChild = -1;
    int32_t _outPos = 0;       // position in the decimated block
    int32_t _decBufferLen = 0; // c = maxBufLen / D
    float _cutOff = 0.0f;
    bool _bSizeChanged = false;
    bool _bCutOffChanged = false;
    int32_t _outBufferLen1 = 0;
    Ipp32fc* _decBuffer = nullptr; // decimated block, maxBufLen samples
    int32_t _decBufferCap = 0;
    Ipp32fc* _demodBuffer = nullptr; // one demodulator chunk
    std::unique_ptr<CKalvexIppCplxDecimators2> _kernel;
    int32_t _decFactor = 1;
    int32_t _specFill = 0;  // samples gathered for the spectrum child
    int32_t _demodFill = 0; // samples gathered for the demodulator child
    CKalvexIppNoiseBlanker _noiseBlanker;
};
