// Combiner of the two synchronous inputs of a receiver pair ("HF 1 & 2",
// "VHF 1 & 2"): the arithmetic behind CKalvexDspChannelSingle2.
//
// Block measurement. Each block of n samples of the two inputs x1, x2 is
// looked at through a measurement oscillator o[i] = w[i] exp(j phi[i])
// (phi runs on from block to block with a step of -2 pi shift / rate, so it
// brings the tuned sub-channel to 0 Hz) and a window w of n values:
//     S1 = sum x1[i] o[i],  S2 = sum x2[i] o[i]
//     c11 = |S1|^2,  c22 = |S2|^2,  c12 = S1 conj(S2).
// The oscillator is made once per block (BeginBlock) and serves every
// measurement of that block.
//
// Noise calibration: NoiseCalStart collects the measurements of 512 blocks;
// at the next block the sums (x 1/128) give the principal eigenvector
// (p + ju, q) of the 2x2 covariance and the decorrelation matrix
//     D11 = A (p - ju)   D12 = A q
//     D21 = W q          D22 = -W (p + ju)
// whose first output is the projection on the strongest common component
// and whose second output is the orthogonal remainder. With whitening the
// gains A, W give both outputs equal power; without, A = W = 1.
//
// Dynamic maximum output (AutoMaxClosedLoop): the inputs are rotated by two
// tracked phases, measured, the measurements kept in a 128-block history,
// and the averaged covariance's principal eigenvector turns the inputs
// towards each other by 1 % of their phase difference per block and weighs
// them by its magnitudes (maximum-ratio combining).
//
// Numbers that cannot be formed (an all-zero block, a history that holds no
// signal yet, perfectly correlated inputs under whitening) never reach the
// state: the previous matrix, phases and amplitudes stay. All state belongs
// to the instance. Diagnostic prints only with the verbose flag.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

// Principal eigen-pair of the Hermitian matrix [[c11, c12], [conj(c12), c22]].
struct PairEigen {
    bool valid = false;   // false: no positive eigenvalue or a value that is not finite
    double lambda1 = 0.0; // larger eigenvalue
    double lambda2 = 0.0; // smaller eigenvalue (>= 0 for a covariance)
    double rho = 0.0;     // |c12|^2 / (c11 c22); 0 when c11 c22 is 0
    double p = 1.0;       // principal eigenvector (p + ju, q), unit length,
    double u = 0.0;       // second component real and >= 0
    double q = 0.0;
};

// The eigen-analysis used by the calibration and the closed loop. The
// vector is formed from whichever of (c12, lambda1 - c11) and
// (lambda1 - c22, conj(c12)) is the larger, so uncorrelated inputs (c12 = 0)
// give (1, 0) or (0, 1) instead of 0 / 0; equal uncorrelated powers give
// (1, 0).
PairEigen PairEigenAnalysis(double c11, double c22, std::complex<double> c12);

struct PairMeasurement {
    double c11 = 0.0;
    double c22 = 0.0;
    std::complex<double> c12{0.0, 0.0};
};

class CKalvexIppPairCombiner : public CDspIpp {
public:
    static constexpr int32_t kHistoryLen = 128;
    static constexpr int32_t kCalLenIdle = 128;
    static constexpr int32_t kCalLenRun = 512;
    static constexpr float kLoopGain = 0.01f;
    static constexpr float kAmpInit = 0.707f;
    static constexpr int32_t kDefaultWindowLen = 2048;

    // Window of 2048 with x = 1/2048, identity matrix, no calibration.
    CKalvexIppPairCombiner();

    // --- measurement window and oscillator ---
    // n even and > 0: stores n and builds the window (c = i - n/2 + 0.5,
    // b = pi / (n/2 - 0.5)): x > 0: sin(c x) / (c x) x sin^2(c b); else
    // sin^2(c b). An odd or non-positive n changes nothing (false); a
    // non-finite x counts as 0.
    bool SetCombinerWindow(int32_t n, float x);
    int32_t GetWindowLen() const { return _windowLen; }
    const float* GetWindow() const { return _window.data(); }
    // Radians per sample; a non-finite step is refused (false).
    bool SetOscillatorStep(float step);
    float GetOscillatorStep() const { return _oscStep; }
    float GetOscillatorPhase() const { return _oscPhase; }
    // Makes the block's oscillator (n samples, window n must be in force)
    // and advances the phase by n steps. False for n outside 1..window.
    bool BeginBlock(int32_t n);
    // The block measurement of x1, x2 (n samples, as given to BeginBlock).
    PairMeasurement Measure(const Ipp32fc* x1, const Ipp32fc* x2, int32_t n) const;

    // --- noise calibration and decorrelation ---
    // Decorrelation off: matrix = identity, rho = 0, calibration length
    // 128; a calibration still collecting is abandoned.
    void NoiseCalClr();
    // NoiseCalClr, then collects the next 512 measurements.
    void NoiseCalStart();
    void SetWhitening(bool whitening) { _whitening = whitening ? 1 : 0; }
    bool GetWhitening() const { return _whitening != 0; }
    // While calibrating: adds m below the calibration length; at the next
    // call computes the matrix from the sums (m is then not used). Returns
    // true when this call produced a valid matrix. Sums that give no
    // eigen-pair end the calibration and leave the previous matrix.
    bool CalibrateProcess(const PairMeasurement& m);
    // x1' = D11 x1 + D12 x2, x2' = D21 x1 + D22 x2, in place.
    void Decorrelate(Ipp32fc* x1, Ipp32fc* x2, int32_t n) const;

    // --- blending ---
    // Manual coefficients c1 = (a1, 0), c2 = a2 exp(j phi); non-finite
    // arguments are refused (false).
    bool SetBlendCoefficients(float a1, float a2, float phi);
    // out = c1 x1 + c2 x2.
    void Blend(const Ipp32fc* x1, const Ipp32fc* x2, Ipp32fc* out, int32_t n) const;
    // One step of the closed loop over a block; x1 and x2 are rotated and
    // weighted in place, out = their sum. BeginBlock(n) must precede it.
    void AutoMaxClosedLoop(Ipp32fc* x1, Ipp32fc* x2, Ipp32fc* out, int32_t n);
    // History index and the three histories back to 0.
    void ClearHistory();

    // --- state ---
    bool IsCalibrating() const { return _calibrating != 0; }
    bool IsDecorrelationValid() const { return _decorrelationValid != 0; }
    int32_t GetCalLength() const { return _calLength; }
    const Ipp32fc* GetMatrix() const { return _d; } // D11, D12, D21, D22
    float GetRho() const { return _rho; }
    double GetLastLambda1() const { return _lambda1; }
    double GetLastLambda2() const { return _lambda2; }
    int32_t GetHistoryIndex() const { return _historyIdx; }
    float GetPhase1() const { return _phase1; }
    float GetPhase2() const { return _phase2; }
    float GetAmp1() const { return _amp1; }
    float GetAmp2() const { return _amp2; }
    Ipp32fc GetC1() const { return _c1; }
    void SetVerbose(bool verbose) { _verbose = verbose; }

private:
    // Multiplies x by exp(j (from + (to - from) i / n)), the difference
    // taken the short way round.
    static void _RotateRamp(Ipp32fc* x, int32_t n, float from, float to);
    // Multiplies x by from + (to - from) i / n.
    static void _AmplitudeRamp(Ipp32fc* x, int32_t n, float from, float to);

    // Measurement window and oscillator.
    int32_t _windowLen = 0;
    std::vector<float> _window;
    std::vector<Ipp32fc> _osc;
    int32_t _oscLen = 0;
    float _oscPhase = 0.0f;
    float _oscStep = 0.0f;

    // Manual blending.
    Ipp32fc _c1{0.707f, 0.0f};
    Ipp32fc _c2{0.707f, 0.0f};

    // Calibration.
    int32_t _calCounter = 0;
    int32_t _calLength = kCalLenIdle;
    double _cal11 = 0.0, _cal22 = 0.0;
    std::complex<double> _cal12{0.0, 0.0};
    Ipp32fc _d[4] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    float _rho = 0.0f;
    double _lambda1 = 0.0, _lambda2 = 0.0;
    uint8_t _calibrating = 0;
    uint8_t _decorrelationValid = 0;
    int32_t _whitening = 0;

    // Closed loop.
    int32_t _historyIdx = 0;
    double _hist11[kHistoryLen] = {};
    double _hist22[kHistoryLen] = {};
    std::complex<double> _hist12[kHistoryLen] = {};
    PairMeasurement _loopAvg;
    Ipp32fc _k11{1.0f, 0.0f};
    Ipp32fc _k12{1.0f, 0.0f};
    float _phase1 = 0.0f, _phase1Prev = 0.0f;
    float _phase2 = 0.0f, _phase2Prev = 0.0f;
    float _amp1 = kAmpInit, _amp1Prev = kAmpInit;
    float _amp2 = kAmpInit, _amp2Prev = kAmpInit;

    bool _verbose = false;
};
