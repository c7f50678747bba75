// Mono wide-band FM demodulation of the composite demodulator, used while
// no stereo decoder is attached:
//   1. FM discriminator at the input rate v (CKalvexIppFmDem with the IF
//      bandwidth and the pass-band fraction, as the stereo kernel's);
//   2. for v > 62500 Hz: decimation by n = floor(v / 62500 + 0.5) with a
//      Kaiser-windowed low-pass (24 n + 1 taps, 30 kHz cut-off, about 70 dB
//      stop band from 37 kHz), so nothing folds into the audio band;
//   3. audio low-pass at 62500 Hz (97 taps, 16.9 kHz cut-off) that keeps
//      the mono sum up to 15 kHz and removes the 19 kHz pilot;
//   4. de-emphasis (first-order, 50 us by default);
//   5. the same sample in both channels of the output frames.
// The decimation phase is carried from block to block, so any block length
// gives exactly one output frame per n input samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppFmDem;
class CKalvexIppRealIir1;

class CKalvexAnalogDemWfmMono : public CDspIppObj {
public:
    static constexpr float kOutRate = 62500.0f;
    static constexpr float kDefaultTau = 50e-6f;
    static constexpr int32_t kMaxBlock = 16384;
    static constexpr int32_t kMaxDecimation = 32;

    // Builds for (bandwidth, fraction, rate); a refused rate is printed
    // ("CKalvexAnalogDemWfmMono EXCEPTION: %s") and leaves the kernel at
    // 62500 Hz.
    CKalvexAnalogDemWfmMono(float bandwidth, float fraction, float sampleRate);
    ~CKalvexAnalogDemWfmMono() override;

    // (int)floor(rate + 0.5) >= 62500 and n <= 32, else false with
    // "CKalvexAnalogDemWfmMono::CheckSampleRate() ERROR samplerate must be
    // >= 62500 and <= 2000000\n" in the message.
    bool CheckSampleRate(float sampleRate);
    // New rate: decimation and filters rebuilt, history cleared. Refused
    // rates throw std::invalid_argument with CheckSampleRate's text.
    void SetSampleRate(float sampleRate);
    // Discriminator parameters (std::invalid_argument when refused).
    void SetParams(float bandwidth, float fraction, float sampleRate);
    // De-emphasis time constant in seconds; <= 0 turns it off.
    void SetDeEmphasis(float tau);
    // Clears filter histories, decimation phase and de-emphasis state.
    void Reset() override;

    // Demodulates count complex samples; writes the produced stereo frames
    // (left, right interleaved) to frames and returns their number (about
    // count / n). count <= kMaxBlock.
    int32_t Process(const Ipp32fc* input, int32_t count, float* frames);

    int32_t GetDecimation() const { return _n; }
    float GetSampleRate() const { return _sampleRate; }
    CKalvexIppRealIir1& GetDeEmphasisFilter() { return *_deEmph; }

private:
    void _Build();
    void _FreeStates();
    static void _DesignLowPass(std::vector<float>& taps, int32_t len, double cutoff, double beta);

    float _sampleRate = kOutRate;
    int32_t _n = 1;
    std::unique_ptr<CKalvexIppFmDem> _fm;
    std::unique_ptr<CKalvexIppRealIir1> _deEmph;
    IppsFIRState_32f* _pDecState = nullptr;  // n > 1: decimating low-pass
    IppsFIRState_32f* _pAudioState = nullptr; // 62500 Hz audio low-pass
    std::vector<float> _decTaps;
    std::vector<float> _audioTaps;
    std::vector<float> _mpx;   // discriminator output (carry first)
    std::vector<float> _audio; // 62500 Hz samples
    int32_t _carry = 0;        // input samples waiting for a full decimation step
};
