// DSP channel of a synchronous pair ("HF 1 & 2", "VHF 1 & 2"): the data
// source delivers the two inputs of the pair interleaved (I1, Q1, I2, Q2 per
// sample). Each block is converted to floats, optionally decorrelated with
// the matrix of a noise calibration, combined into one complex stream by
// the blending mode, turned back into 32-bit words and handed to the
// ordinary single-channel graph of the base (converter, spectra,
// sub-channel, demodulator):
//
//   0 "Input Channel 1"   input 1 as it is
//   1 "Input Channel 2"   input 2 as it is
//   2 "Manual"            c1 x1 + c2 x2 with the user's weights
//   3 "Dynamic Auto Max"  closed-loop maximum-ratio combining
//   4 "Decorrelated Max"  first output of the matrix (input 1 while none)
//   5 "Decorrelated Min"  second output of the matrix (input 2 while none)
//
// The base's input converter divides by the data source's scale of the
// input it is fed from: the pair's own down-converter (its index), or the
// second one (index + 1) while modes 1 and 5 pass input 2. The data source's
// scales are only read here.
//
// The combining arithmetic and its state live in the instance's
// CKalvexIppPairCombiner, so the HF and the VHF pair never share loop state.
// Diagnostics of the sample path print only in verbose mode.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/kernels/KalvexIppPairCombiner.h"

enum EPairBlendMode : int32_t {
    EPAIR_INPUT1 = 0,
    EPAIR_INPUT2 = 1,
    EPAIR_MANUAL = 2,
    EPAIR_AUTOMAX = 3,
    EPAIR_DECORR_MAX = 4,
    EPAIR_DECORR_MIN = 5,
};

enum EPairPreprocess : int32_t {
    EPAIR_PRE_NONE = 0,
    EPAIR_PRE_NOISE = 1,  // decorrelation with equal output powers
    EPAIR_PRE_SIGNAL = 2, // decorrelation only
};

// The pair's word conversions. Split: n samples of words I1, Q1, I2, Q2 into
// two inputs divided by 2^30 (as ippsConvert_32s32f_Sfs with scale 30).
// Back: 2 n floats times 2^30, rounded to nearest (ties to even),
// saturated, NaN as 0 (as ippsConvert_32f32s_Sfs with ippRndNear, -30).
void KalvexPairSplitWords(const int32_t* words, Ipp32fc* x1, Ipp32fc* x2, int32_t n);
void KalvexPairToWords(const Ipp32fc* x, int32_t* words, int32_t n);

class CKalvexDspChannelSingle2 : public CKalvexDspChannelSingle {
public:
    static constexpr int32_t kMaxSamples = 16384; // samples per input and block

    // index: the pair's first down-converter (0 HF, 2 VHF); the other
    // arguments as for the single channel.
    CKalvexDspChannelSingle2(int32_t index, AppDemodRecord* record, void* reserved, const wchar_t* deviceId);
    ~CKalvexDspChannelSingle2() override;

    // Two inputs of nSamplesPerInput samples each. Caller holds the lock.
    // Calls with another number of inputs, or more than kMaxSamples, are
    // refused (printed in verbose mode).
    void ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs) override;
    // The single channel's retune; for sub-channel 0 the measurement
    // oscillator follows the shift and the loop's history is cleared.
    void UpdateSubchFrequencyShift(int subchIdx, double shiftHz) override;

    // --- pair controls (GUI thread; each takes the lock) ---
    // 1 Noise, 2 Signal: starts a calibration for that decorrelation; any
    // other value switches decorrelation off.
    void Preprocess(int32_t kind);
    // Measurement bandwidth (bandwidth / channel rate); rebuilds the window.
    void SetCorrelationBTc(float x);
    // Manual weights c1 = a1, c2 = a2 exp(j phi).
    void SetBlendCoefficients(float a1, float a2, float phi);
    // 0..5 (EPairBlendMode); other values are stored and act as mode 0.
    void SetBlendMode(int32_t mode);
    int32_t GetBlendMode();
    int32_t GetPreprocess();
    float GetRho();
    bool IsCalibrating();
    bool IsDecorrelationValid();
    float GetCorrelationBTc();
    void SetVerbose(bool verbose);

    // Decorrelation off (under the caller's lock).
    void NoiseCalClr();
    // A new calibration (under the caller's lock).
    void NoiseCalStart();

    // The combiner, for the caller that holds the lock.
    CKalvexIppPairCombiner& GetCombiner() { return _combiner; }
    int32_t GetWindowLen() const { return _windowLen; }
    // The down-converter whose scale the converter uses for the last block.
    int32_t GetScaleChannel() const { return _scaleChannel; }

private:
    // Block buffers for n samples per input.
    void _Reserve(int32_t n);

    int32_t _blendMode = EPAIR_INPUT1;
    int32_t _windowLen = CKalvexIppPairCombiner::kDefaultWindowLen;
    int32_t _preprocess = EPAIR_PRE_NONE;
    float _btc = 1.0f / (float)CKalvexIppPairCombiner::kDefaultWindowLen;
    int32_t _scaleChannel = 0;
    bool _verbose = false;
    std::vector<Ipp32fc> _x1;    // input 1
    std::vector<Ipp32fc> _x2;    // input 2
    std::vector<Ipp32fc> _out;   // combined output
    std::vector<Ipp32s> _words;  // output words for the converter
    CKalvexIppPairCombiner _combiner;
};
