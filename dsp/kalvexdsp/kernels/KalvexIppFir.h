// Base of the windowed-sinc FIR kernels run by fast convolution
// (CKalvexIppCplxFir, CKalvexIppRealFir).
//
// Frequencies are normalised (cycles per sample: Hz divided by the sample
// rate). A filter of N taps with centre c = N / 2 (integer part), full
// pass-band width B and centre frequency F has the taps
//     h[j] = B sinc(B (j - c)) w[j] exp(j 2 pi F j)      (complex kernel)
//     h[j] = B sinc(B (j - c)) w[j] cos(2 pi F j)        (real kernel)
// with sinc(u) = sin(pi u) / (pi u) and the window w: Kaiser (beta 13) for
// N = 64, 128, ..., 2048, Blackman-Nuttall for any other N in 64..2048.
//
// Mode 0 runs the filter by fast convolution (overlap-save with an FFT of
// fixed size), mode 2 in direct form through a primitive FIR state.
// New settings (SetFir, UpdateSize) only mark the filter for rebuilding;
// Reset rebuilds it.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

inline constexpr int32_t KALVEXFIR_MODE_FFT = 0;
inline constexpr int32_t KALVEXFIR_MODE_DIRECT = 2;
inline constexpr int32_t KALVEXFIR_MINLEN = 64;
inline constexpr int32_t KALVEXFIR_MAXLEN = 2048;

// B sinc(B d), in double precision.
double KalvexSincTap(double bw, double d);

class CKalvexIppFir : public CDspIppObj {
public:
    // Window of firLen points; an invalid length is printed
    // "CKalvexIppFir EXCEPTION: %s" and leaves the kernel without taps.
    CKalvexIppFir(int32_t firLen, float normOffset, float normBw, int32_t mode);
    ~CKalvexIppFir() override;

    // bandwidth > 0, bandwidth <= rate, |offset| <= rate / 2; false with the
    // reason in the message otherwise.
    virtual bool CheckFir(float offset, float bw, float rate);
    // Stores offset / rate, bw / rate and the mode and marks the filter for
    // rebuilding at the next Reset. Settings CheckFir refuses, or a mode
    // other than 0 and 2, throw std::invalid_argument with the reason and
    // change nothing.
    virtual void SetFir(float offset, float bw, float rate, int32_t mode);
    // Builds the taps (and their spectrum or direct-form state).
    virtual void GenerateBPFilter() = 0;

    // Builds the taper for firLen points (64..2048; throws
    // std::invalid_argument "CKalvexIppFir::GenenerateWindow ERROR: firlen out of range\n").
    void GenenerateWindow(int32_t firLen);

    int32_t GetMode() const { return _mode; }
    int32_t GetFirLen() const { return _firLen; }
    float GetNormOffset() const { return _normOffset; }
    float GetNormBw() const { return _normBw; }
    const float* GetWindow() const { return _window.data(); }
    bool GetRegenerate() const { return _bRegenerate; }

protected:
    // The taps of the current settings, double precision, into re (and im
    // for the complex kernel; cosine only when im is null).
    void _DesignTaps(double* re, double* im) const;

    int32_t _mode = KALVEXFIR_MODE_FFT;
    int32_t _windowType = 4;
    std::vector<float> _window;
    float _normOffset = 0.0f;
    float _normBw = 0.0f;
    int32_t _firLen = 0;
    bool _bReInitFft = true;
    bool _bRegenerate = true;
};
