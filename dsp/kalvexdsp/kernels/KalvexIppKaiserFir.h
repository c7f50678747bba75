// Kaiser low-/band-pass FIR kernel base: real taps
//     t[i] = B sinc(B (i - c)) k[i],  c = N / 2 (integer part),
// with k the beta = 13 Kaiser window of the FIR length N (64, 128, ...,
// 2048) and B the normalised pass-band width.
//
// Frequency-domain mode (0): for an input block of m samples the FFT size is
// the next power of two above m (2m when m is a power of two), and the FIR
// length is FFT size - m, which must be one of the six Kaiser lengths:
//     m = 1984 -> FFT 2048, 64 taps     m = 1024 -> FFT 2048, 1024 taps
//     m = 896  -> FFT 1024, 128 taps    m = 768  -> FFT 1024, 256 taps
//     m = 512  -> FFT 1024, 512 taps    m = 2048 -> FFT 4096, 2048 taps
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppKaiserFir : public CDspIppObj {
public:
    static constexpr int32_t kMaxInLen = 2048;
    static constexpr int32_t kMaxFirLen = 2048;

    // Input length 2048, FFT size 4096, FIR length 2048. Settings CheckFir
    // refuses are printed "CKalvexIppKaiserFir EXCEPTION: %s" and leave the
    // pass band empty (taps 0).
    CKalvexIppKaiserFir(float offset, float bw, float rate);
    ~CKalvexIppKaiserFir() override;

    // bandwidth > 0 and rate > 0, bandwidth <= rate, |offset| <= rate / 2.
    virtual bool CheckFir(float offset, float bw, float rate);
    // Stores the normalised settings and marks the filter for rebuilding;
    // refused settings throw std::invalid_argument and change nothing.
    virtual void SetFir(float offset, float bw, float rate);

    // Frequency-domain mode: 1 <= m <= 2048 and an FFT/FIR length pair of
    // the table above. Direct mode: 1 <= m <= 2048 and m one of 2048, 1024,
    // 512, 256, 128 or below 65.
    bool CheckSize(int32_t m) override;
    // Frequency-domain mode: input length m, FFT size and FIR length as
    // above, Kaiser table of that length, filter marked for rebuilding.
    // Throws std::invalid_argument for a size CheckSize refuses and
    // "CKalvexIppKaiserFir::UpdateSize() ERROR: firlen not match\n" for a
    // FIR length without a table; nothing changes then.
    void UpdateSize(int32_t m) override;

    // Non-zero selects the direct-form size rule of CheckSize.
    void SetMode(int32_t mode) { _mode = mode; }
    int32_t GetMode() const { return _mode; }
    int32_t GetFirLen() const { return _firLen; }
    int32_t GetFftSize() const { return _fftSize; }
    int32_t GetInLen() const { return _inLen; }
    float GetNormOffset() const { return _normOffset; }
    float GetNormBw() const { return _normBw; }
    bool GetRegenerate() const { return _bRegenerate; }

    // FFT size for an input length m (0 when m is out of range).
    static int32_t FftSizeFor(int32_t m);

protected:
    void _BuildTaps();

    int32_t _mode = 0;
    const float* _kaiser = nullptr;
    float _taps[kMaxFirLen] = {};
    float _normOffset = 0.0f;
    float _normBw = 0.0f;
    int32_t _firLen = kMaxFirLen;
    int32_t _fftSize = 4096;
    int32_t _inLen = kMaxInLen;
    bool _bRegenerate = true;
};
