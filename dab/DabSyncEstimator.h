// Fine synchronisation on the phase reference symbol (EN 300 401 clause
// 14.3.2, mode I): fine frequency offset by correlating the products of
// adjacent carriers with the reference, time offset of the first
// significant path from the channel impulse response (CIR), and the
// averaged CIR for display.
#pragma once

#include <vector>

#include "dab/DabFft.h"
#include "platform/ipp/ipps.h"

class CDABDemodulator;

class CDABSyncEstimator {
public:
    static constexpr int kPadded = 8192;
    static constexpr int kLen = 2048;
    // Trial offsets at most: +-10 carriers in quarter-carrier steps.
    static constexpr int kMaxPoints = 81;

    // Loads ".syncds.dab" on the first construction of the program. Throws
    // std::runtime_error with the message of the failing step.
    explicit CDABSyncEstimator(CDABDemodulator* owner);
    CDABSyncEstimator(const CDABSyncEstimator&) = delete;
    CDABSyncEstimator& operator=(const CDABSyncEstimator&) = delete;

    // Search window in carriers; refused unless -10 <= min and max <= 10;
    // false when max <= min.
    bool SetWindow(int minCarriers, int maxCarriers);
    // 2048 samples of the phase reference symbol's useful part. On success
    // FreqOffset() and TimeOffset() hold the results.
    bool Estimate(const Ipp32fc* samples);
    // Back to the acquisition state: window -4..+4, CIR arrays cleared,
    // next estimate is the first.
    void ResetAcquisition();

    float FreqOffset() const { return _freqOffset; }
    float TimeOffset() const { return _timeOffset; }
    const float* CirDisplay() const { return _cirDisplay.data(); }

private:
    CDABDemodulator* _owner;
    std::vector<Ipp32fc> _fftInput;
    std::vector<Ipp32fc> _fftOutput;
    std::vector<float> _pCIR;
    bool _firstEstimate = true;
    std::vector<float> _cirAverage;
    std::vector<float> _cirDisplay;
    CDABFft _fft8192;
    int _min = 0, _max = 0, _min4 = 0, _max4 = 0, _points = 0;
    std::vector<Ipp32fc> _corr;
    std::vector<float> _corrMag;
    float _freqOffset = 0.0f;
    float _timeOffset = 0.0f;
    // work arrays
    std::vector<Ipp32fc> _prod;
    std::vector<float> _raw;
    std::vector<Ipp32fc> _cplx;
};
