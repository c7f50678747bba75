/*
 * Takes blocks from a pair of inputs delivered as interleaved 32-bit words, turns them into two
 * float streams, and hands them to this instance's combiner. The combiner may decorrelate,
 * calibrate and blend them according to the stored blend mode, and the chosen stream goes back to
 * words and into the base single-channel graph. ProcessInputData runs these steps in a fixed
 * order: window update, buffer growth, split, measurement oscillator, decorrelation, calibration,
 * combination, scale-channel choice, then conversion. The GUI controls change only the stored
 * mode, bandwidth and combiner state under the channel lock, so the next block picks them up.
 */
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"

// Sample i takes the four words starting at 4 i, in the order I1, Q1, I2, Q2. For example, the
// words {2^30, 0, -2^29, 0} give x1 = 1 + 0j and x2 = -0.5 + 0j.
void KalvexPairSplitWords(const int32_t* words, Ipp32fc* x1, Ipp32fc* x2, int32_t n)
{
    // int -> float rounds once; the power-of-two scale is exact.
    constexpr float k = 1.0f / 1073741824.0f;
    for (int32_t i = 0; i < n; ++i) {
        // The size_t cast makes 4 * i be computed as size_t rather than as int32.
        const int32_t* w = words + 4 * (size_t)i;
        x1[i].re = (float)w[0] * k;
        x1[i].im = (float)w[1] * k;
        x2[i].re = (float)w[2] * k;
        x2[i].im = (float)w[3] * k;
    }
}

// The n complex values are read as 2 n floats alternating re and im, so words receives 2 n entries
// in the same order.
void KalvexPairToWords(const Ipp32fc* x, int32_t* words, int32_t n)
{
    constexpr float k = 1073741824.0f;   // 2^30: exact scaling
    constexpr float kRound = 8388608.0f;  // 2^23: a sum in [2^23, 2^24) is rounded to a whole number
    constexpr float kTop = 2147483520.0f; // largest float below 2^31
    // Relies on Ipp32fc being two adjacent floats, re then im, with no padding.
    const float* v = reinterpret_cast<const float*>(x);
    for (int32_t i = 0; i < 2 * n; ++i) {
        float a = v[i] * k;
        // Only NaN compares unequal to itself, so NaN becomes 0.
        a = (a == a) ? a : 0.0f;
        // Below 2^23 the sum with 2^23 rounds to nearest, ties to even; from
        // 2^23 on a float is a whole number already.
        const float r = a >= 0.0f ? (a < kRound ? (a + kRound) - kRound : a) : (a > -kRound ? (a - kRound) + kRound : a);
        // The clamp keeps the float inside int32 range before the cast, because casting an
        // out-of-range float is undefined. For example, 2.5 becomes 8388610.5, which rounds to the
        // even 8388610, and subtracting gives 2. Likewise, 3.5 rounds to 4.
        const int32_t w = (int32_t)std::max(std::min(r, kTop), -2147483648.0f);
        // No float lies strictly between kTop and 2^31, so every larger value, including +inf,
        // saturates to INT32_MAX instead of kTop.
        words[i] = a >= 2147483648.0f ? INT32_MAX : w;
    }
}

// _scaleChannel starts as the pair's own index, matching what ProcessInputData sets for input 1.
CKalvexDspChannelSingle2::CKalvexDspChannelSingle2(int32_t index, AppDemodRecord* record, void* reserved,
                                                   const wchar_t* deviceId)
    : CKalvexDspChannelSingle(index, record, reserved, deviceId), _scaleChannel(index)
{
    // Decorrelation starts off. The window starts at the default length with the member default
    // _btc = 1 / kDefaultWindowLen.
    NoiseCalClr();
    _windowLen = CKalvexIppPairCombiner::kDefaultWindowLen;
    _combiner.SetCombinerWindow(_windowLen, _btc);
}

CKalvexDspChannelSingle2::~CKalvexDspChannelSingle2() = default;

// The buffers only grow, and a shorter block reuses the longer vectors. assign discards old
// contents, which is harmless because every block writes the entries it later reads.
void CKalvexDspChannelSingle2::_Reserve(int32_t n)
{
    if ((int32_t)_x1.size() >= n)
        return;
    _x1.assign((size_t)n, Ipp32fc{0.0f, 0.0f});
    _x2.assign((size_t)n, Ipp32fc{0.0f, 0.0f});
    _out.assign((size_t)n, Ipp32fc{0.0f, 0.0f});
    // Each complex output sample becomes two words.
    _words.assign(2 * (size_t)n, 0);
}

void CKalvexDspChannelSingle2::ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs)
{
    // A null or empty block returns without a message, even in verbose mode.
    if (!samples || nSamplesPerInput == 0)
        return;
    if (nInputs != 2 || nSamplesPerInput > (uint32_t)kMaxSamples) {
        if (_verbose)
            std::printf("CKalvexDspChannelSingle2[%d] ERROR: ProcessInputData() %u inputs of %u samples refused\n",
                        _index, nInputs, nSamplesPerInput);
        return;
    }
    // n fits int32 because of the check above. If the combiner refuses n as a window, _windowLen
    // keeps its old value, so the change is retried on each later block of that length.
    const int32_t n = (int32_t)nSamplesPerInput;

    // The measurement window follows the block length.
    if (n != _windowLen && _combiner.SetCombinerWindow(n, _btc))
        _windowLen = n;
    _Reserve(n);

    // Words to floats (/ 2^30), split into the two inputs.
    KalvexPairSplitWords(samples, _x1.data(), _x2.data(), n);
    // An out-of-range stored mode acts as input 1 only here. _blendMode keeps the stored value,
    // and GetBlendMode reports it.
    const int32_t mode = (_blendMode >= EPAIR_INPUT1 && _blendMode <= EPAIR_DECORR_MIN) ? _blendMode : EPAIR_INPUT1;
    // The measurement oscillator, made once for this block when something
    // measures (its phase only matters within a block).
    const bool measuring =
        (_combiner.IsCalibrating() || mode == EPAIR_AUTOMAX) ? _combiner.BeginBlock(n) : false;

    // Decorrelation for the two decorrelated outputs.
    if (_combiner.IsDecorrelationValid() && (mode == EPAIR_DECORR_MAX || mode == EPAIR_DECORR_MIN))
        _combiner.Decorrelate(_x1.data(), _x2.data(), n);

    // Calibration.
    if (_combiner.IsCalibrating() && measuring)
        _combiner.CalibrateProcess(_combiner.Measure(_x1.data(), _x2.data(), n));

    // Combination; the converter takes the scale of the input passed on.
    const Ipp32fc* out = _x1.data();
    // Mode 4 reaches the default case and passes _x1, which holds the matrix's first output when
    // Decorrelate ran and input 1 otherwise.
    int32_t scaleChannel = _index;
    switch (mode) {
    case EPAIR_INPUT2:
    case EPAIR_DECORR_MIN:
        out = _x2.data();
        // With the pair index 0 or 2, this gives 1 or 3, the second down-converter. For example,
        // VHF index 2 gives 3.
        scaleChannel = _index | 1;
        break;
    case EPAIR_MANUAL:
        _combiner.Blend(_x1.data(), _x2.data(), _out.data(), n);
        out = _out.data();
        break;
    // If BeginBlock failed, nothing is combined and input 1 passes unchanged.
    case EPAIR_AUTOMAX:
        if (measuring) {
            _combiner.AutoMaxClosedLoop(_x1.data(), _x2.data(), _out.data(), n);
            out = _out.data();
        }
        break;
    default:
        break;
    }
    // The scale channel is stored even when there is no converter, so GetScaleChannel reflects the
    // last block.
    _scaleChannel = scaleChannel;
    if (_converter)
        _converter->SetScaleChannel(scaleChannel);

    // Back to words (x 2^30, rounded to nearest) and into the graph.
    KalvexPairToWords(out, _words.data(), n);
    // The pair is now a single stream of n complex samples, so the base sees one input.
    CKalvexDspChannelSingle::ProcessInputData(_words.data(), nSamplesPerInput, 1);
}

// The base retune runs first for any sub-channel. Only sub-channel 0 moves the measurement
// oscillator.
void CKalvexDspChannelSingle2::UpdateSubchFrequencyShift(int subchIdx, double shiftHz)
{
    KalvexChannelLock lock(this);
    std::printf("CKalvexDspChannelSingle2::UpdateSubchFrequencyShift(%d, %lf)\n", subchIdx, shiftHz);
    CKalvexDspChannelSingle::UpdateSubchFrequencyShift(subchIdx, shiftHz);
    if (subchIdx != 0)
        return;
    const int32_t rate = ChannelRateOfIndex(KalvexChannelSourceRateIndex());
    if (rate == 0) {
        std::printf("CKalvexDspChannelSingle2::UpdateSubchFrequencyShift. Warning!!! sr == 0\n");
        return;
    }
    // The step is -2 pi shift / rate radians per sample. For example, 1000 Hz at 48000 Hz gives
    // about -0.1309.
    const float step = (float)(-shiftHz / (double)rate * (2.0 * std::numbers::pi));
    if (step != _combiner.GetOscillatorStep() && _combiner.SetOscillatorStep(step))
        std::printf("CKalvexDspChannelSingle2::SetCorrelationDwTc(%.3e)\n", step);
    // The history is cleared on every sub-channel-0 call that gets past the zero-rate check, even
    // when the step did not change.
    _combiner.ClearHistory();
}

void CKalvexDspChannelSingle2::NoiseCalClr()
{
    std::printf("CKalvexDspChannelSingle2::NoiseCalClr()\n");
    _combiner.NoiseCalClr();
}

// Clears before starting, so the new calibration starts from the cleared state.
void CKalvexDspChannelSingle2::NoiseCalStart()
{
    NoiseCalClr();
    std::printf("CKalvexDspChannelSingle2::NoiseCalStart()\n");
    _combiner.NoiseCalStart();
}

void CKalvexDspChannelSingle2::Preprocess(int32_t kind)
{
    KalvexChannelLock lock(this);
    // This prints the previous value, because _preprocess is assigned on the next line.
    std::printf("CKalvexDspChannelSingle2::Preprocess(%d)\n", _preprocess);
    // Unknown kinds are stored too, and the default branch switches decorrelation off.
    _preprocess = kind;
    switch (kind) {
    case EPAIR_PRE_NOISE:
        _combiner.SetWhitening(true);
        NoiseCalStart();
        break;
    case EPAIR_PRE_SIGNAL:
        _combiner.SetWhitening(false);
        NoiseCalStart();
        break;
    default:
        NoiseCalClr();
        break;
    }
}

// A non-finite value leaves _btc and the window untouched. Otherwise _btc is stored whether or not
// SetCombinerWindow accepts it, and the window keeps the current block length.
void CKalvexDspChannelSingle2::SetCorrelationBTc(float x)
{
    KalvexChannelLock lock(this);
    if (!std::isfinite(x))
        return;
    _btc = x;
    std::printf("CKalvexDspChannelSingle2::SetCorrelationBTc(%.3e)\n", x);
    _combiner.SetCombinerWindow(_windowLen, x);
}

void CKalvexDspChannelSingle2::SetBlendCoefficients(float a1, float a2, float phi)
{
    // The print happens before the lock is taken; phi is given in radians and printed in degrees.
    std::printf("a1 = %.3f   a2 = %.3f  phi = %6.1f\n", a1, a2, phi * 180.0 / std::numbers::pi);
    KalvexChannelLock lock(this);
    _combiner.SetBlendCoefficients(a1, a2, phi);
}

void CKalvexDspChannelSingle2::SetBlendMode(int32_t mode)
{
    KalvexChannelLock lock(this);
    // Any value is stored; ProcessInputData treats values outside 0..5 as mode 0.
    _blendMode = mode;
}

int32_t CKalvexDspChannelSingle2::GetBlendMode()
{
    KalvexChannelLock lock(this);
    return _blendMode;
}

int32_t CKalvexDspChannelSingle2::GetPreprocess()
{
    KalvexChannelLock lock(this);
    return _preprocess;
}

float CKalvexDspChannelSingle2::GetRho()
{
    KalvexChannelLock lock(this);
    return _combiner.GetRho();
}

bool CKalvexDspChannelSingle2::IsCalibrating()
{
    KalvexChannelLock lock(this);
    return _combiner.IsCalibrating();
}

bool CKalvexDspChannelSingle2::IsDecorrelationValid()
{
    KalvexChannelLock lock(this);
    return _combiner.IsDecorrelationValid();
}

float CKalvexDspChannelSingle2::GetCorrelationBTc()
{
    KalvexChannelLock lock(this);
    return _btc;
}

void CKalvexDspChannelSingle2::SetVerbose(bool verbose)
{
    KalvexChannelLock lock(this);
    _verbose = verbose;
    // The flag gates the refusal message in ProcessInputData and is passed on to the combiner.
    _combiner.SetVerbose(verbose);
}
