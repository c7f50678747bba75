// Windowed-sinc resampler of the RDS decoder: converts blocks of up to 2000
// samples from 62500 Hz (or 31250 Hz) to a lower rate (47500 Hz: 40 samples
// per RDS symbol) by interpolating each output sample from the 8 input
// samples around its position with a Blackman-windowed sinc read from a
// constant table (no trigonometry per sample):
//     table[i] = sinc(t) (0.42 + 0.5 cos(pi t / 5) + 0.08 cos(2 pi t / 5)),
//     t = (i - 50000) / 10000,  i = 0 .. 100000   (t = -5 .. +5).
// Each block is appended behind the last 7 input samples of the previous
// one; output positions advance by step = input rate / output rate and run
// on from block to block, so the output stream is continuous.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexWSincResampler : public CDspIppObj {
public:
    static constexpr int32_t kBlockLen = 2000;
    static constexpr int32_t kTaps = 8;
    static constexpr int32_t kHistory = kTaps - 1;
    static constexpr int32_t kTableLen = 100001;
    static constexpr int32_t kTableCentre = 50000;
    static constexpr int32_t kTableStep = 10000;

    // The input rate must be 62500 or 31250 Hz ("CKalvexWSincResampler::
    // CheckSampleRate() ERROR samplerate must be %d or %d\n") and the output
    // rate above 0; thrown as CDspIppException. (From 31250 to 47500 Hz a
    // block of 2000 gives 3040 samples: callers size their buffers with
    // MaxOutput.) "CKalvexWSincResampler::CKalvexWSincResampler() bad
    // alloc\n" when the buffers cannot be made.
    CKalvexWSincResampler(double inRate, double outRate);
    ~CKalvexWSincResampler() override;

    bool CheckSampleRate(double inRate, double outRate);
    // True for a block of 1 .. 2000 samples ("CKalvexWSincResampler::
    // CheckSize() ERROR inlen  must be <= %d\n").
    bool CheckSize(int32_t n) override;
    // When an update is pending: position back to 4.0, history cleared, step
    // recomputed. (A pending update is set at construction.)
    void Reset() override;

    // The interpolation table (kTableLen values).
    static const float* Table();

    double GetStep() const { return _step; }
    double GetPosition() const { return _position; }
    // Most output samples one block of n inputs can give.
    int32_t MaxOutput(int32_t n) const;

protected:
    double _inRate = 0.0;
    double _outRate = 0.0;
    double _step = 1.0;
    int32_t _blockLen = kBlockLen;
    int32_t _taps = kTaps;
    int32_t _halfWidth = 3;
    int32_t _intPos = -1;
    double _position = 4.0;
    uint8_t _updatePending = 1;
    int32_t _prevCount = 0;
    Ipp32fc* _pBuf = nullptr; // kHistory + kBlockLen samples
};

class CKalvexWSincResamplerCplx : public CKalvexWSincResampler {
public:
    using CKalvexWSincResampler::CKalvexWSincResampler;

    // Takes count (1 .. 2000) complex input samples; writes at most capacity
    // output samples and returns their number. Other counts throw
    // std::invalid_argument.
    virtual int32_t Process(const Ipp32fc* input, int32_t count, Ipp32fc* output, int32_t capacity);
};
