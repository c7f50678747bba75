// 128/125 rational resampler from 2.000 to 2.048 MS/s: a polyphase FIR over
// the complex low-pass prototype of ".taps2to2048.dab", 4000 samples in and
// 4096 out per call, state carried across calls.
//
// Output n of a call uses one polyphase branch of the prototype: with
// m = 125 n, the taps h[m mod 128 + 128 k] against the input samples
// x[floor(m / 128) - k]. The branches are stored per output phase (128 of
// them), each reversed and padded with zeros to the same length, so every
// output is one fixed-length complex dot product over contiguous memory.
#pragma once

#include <cstdint>

#include "platform/ipp/ipps.h"

class CJvIppResampler {
public:
    static constexpr int kUp = 128;
    static constexpr int kDown = 125;
    static constexpr int kIters = 32;
    static constexpr int kIn = kIters * kDown;  // 4000
    static constexpr int kOut = kIters * kUp;   // 4096

    CJvIppResampler() = default;
    ~CJvIppResampler();
    CJvIppResampler(const CJvIppResampler&) = delete;
    CJvIppResampler& operator=(const CJvIppResampler&) = delete;

    // False (with the step's message printed) when a step fails.
    bool Init(const Ipp32fc* taps, int tapsLen);
    // 4000 samples in; the result is in Output(). Before a successful Init
    // the output buffer (if any) keeps its previous content.
    void Process(const Ipp32fc* in);
    // The same with the 4096 outputs written to out instead of Output()
    // (which then keeps its previous content).
    void Process(const Ipp32fc* in, Ipp32fc* out);
    const Ipp32fc* Output() const { return _out; }

    // Taps per branch after padding (a multiple of 8).
    int BranchLength() const { return _branchLen; }

private:
    void Free();

    int _branchLen = 0;       // complex taps per branch, padded
    bool _complexTaps = false; // some tap has a non-zero imaginary part
    // Per output phase u: _branchLen pairs (re, re) of the reversed branch,
    // then (for complex taps) _branchLen pairs (-im, im).
    float* _taps = nullptr;
    int _start[kUp] = {};      // first input sample of phase u's window, from the history start
    Ipp32fc* _buf = nullptr;   // history (_branchLen - 1 samples) + kIn new samples
    Ipp32fc* _out = nullptr;
};
