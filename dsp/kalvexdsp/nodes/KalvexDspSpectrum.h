// Spectrum node: turns a complex stream into power spectra in dB for the
// spectrum and waterfall displays.
//
// The work is split in time. On the sample thread the node only keeps the
// latest window of N samples (a sliding window that advances by L/F samples
// per block and overlaps consecutive windows by N - L/F). The transform, the
// logarithm and the averaging run on the GUI thread when a display asks for
// a new picture (CopyToGui, or ComputeSpectrum + GetSpectrum).
//
// Windows (type: formula over the whole FFT size N, x = 2 pi i / (N - 1),
// i.e. the symmetric forms; coherent gain used for the level correction):
//   0 none                                                     1
//   1 Hann             0.5 - 0.5 cos x                          0.5
//   2 Hamming          0.54 - 0.46 cos x                        0.54
//   3 Blackman         0.42 - 0.5 cos x + 0.08 cos 2x           0.42
//   4 Blackman-Harris  0.35875 - 0.48829 cos x + 0.14128 cos 2x
//                      - 0.01168 cos 3x                         0.35875
//   5 Blackman-Nuttall 0.3635819 - 0.4891775 cos x
//                      + 0.1365995 cos 2x - 0.0106411 cos 3x    0.3635819
//   other: as 4.
// Each window value is stored as s w (1 + j), s = 1/sqrt(2) (times N / n for
// an input of n < N samples), so a complex product with a sample scales it
// by w and turns its phase by 45 degrees, which leaves the power unchanged.
// With the 1/N forward transform and the correction 20 log10(1 / coherent
// gain), a bin-centred tone of amplitude A reads 20 log10(A) dB.
//
// Threads: Process (sample thread) writes only the input copy and the
// new-data flag, under the channel lock. Everything the GUI side computes
// lives in buffers guarded by the node's own small mutex, so a reset on the
// sample thread (first Output, a parent's propagated reset) never races a
// transform running on the GUI thread outside the channel lock.
#pragma once

#include <mutex>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFft.h"
#include "platform/WinCritSec.h"

enum ESpectrumWindow : int32_t {
    ESPECTRUM_WINDOW_NONE = 0,
    ESPECTRUM_WINDOW_HANN = 1,
    ESPECTRUM_WINDOW_HAMMING = 2,
    ESPECTRUM_WINDOW_BLACKMAN = 3,
    ESPECTRUM_WINDOW_BLACKMANHARRIS = 4,
    ESPECTRUM_WINDOW_BLACKMANNUTTALL = 5,
};

class CKalvexDspSpectrum : public CKalvexDspObj {
public:
    // Input length L, overlap factor F (>= 1), FFT size N (power of two; any
    // other size throws "CKalvexIppCplxFft() ERROR: fft size must be power
    // of two"). Length errors of L / F are printed and leave an inert node.
    CKalvexDspSpectrum(CKalvexDspObj* parent, int32_t id, const char* name, int32_t inputLen, int32_t overlapFactor,
                       int32_t fftSize, bool secondAverager);
    ~CKalvexDspSpectrum() override;

    // A spectrum node cannot be switched off.
    void SetEnable(bool enable) override;
    // Refuses: throws std::invalid_argument "%s[%d] ERROR: AddChild() denied".
    void AddChild(CKalvexDspObj* child, bool propagate) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override;
    void InitializeVar(bool keep) override;
    // Keeps the sliding window: the memBufLen samples behind the consumed
    // ones move to the front when consumed <= maxBufLen.
    void ShiftMemBuffer(int32_t consumed) override;

    // Builds the window and gain values for an input of n samples
    // (1 <= n <= N; larger n count as N). False for n < 1.
    bool SetWindow(int32_t type, int32_t n);
    // GUI thread: transform, power, dB and averaging of n <= N complex
    // samples (interleaved I, Q). False (nothing done) when the node is not
    // allocated or n is outside 1..N.
    bool ComputeSpectrum(const float* samples, int32_t n);
    // m values of spectrum 1 (2) centred on 0 Hz (bins N/2 - m/2 ...);
    // clears ready 1 (2). m is limited to 0..N.
    void GetSpectrum(float* dst, int32_t m);
    void GetSpectrum2(float* dst, int32_t m);
    // k = 1 or 2, count 1..100: a new count restarts the averaging; count 1
    // is instantaneous output. Out-of-range arguments are refused (false,
    // message).
    bool SetAvgCount(int32_t k, int32_t count);

    // Channel-lock part of the GUI copy: copies the latest window (N complex
    // samples) into dst when its capacity (complex samples) suffices, and
    // clears the new-data flag. Returns the new-data flag as it was; *copied
    // tells whether the window was copied. Call with the channel lock held.
    bool TakeInputCopy(float* dst, int32_t capacity, bool* copied);

    // The whole GUI copy: under lock (may be null) take the window, then
    // outside it compute the spectrum and copy m bins of spectrum 1 to dst
    // when ready; with the second averager also m bins of spectrum 2 to
    // dst + m (dst then holds 2 m values) and *secondArrived = true.
    // copyBuffer is the reader's buffer: when it is smaller than the window
    // it grows (outside the lock) and this call computes nothing. Returns the
    // new-data flag.
    bool CopyToGui(CRITICAL_SECTION* lock, std::vector<float>& copyBuffer, float* dst, int32_t m,
                   bool* secondArrived);

    int32_t GetFftSize() const { return _fftSize; }
    int32_t GetWindowType() const { return _windowType; }
    int32_t GetWindowedLen() const { return _windowedLen; }
    double GetCoherentGain() const { return _coherentGain; }
    float GetGainCorrection() const { return _gainCorrection; }
    int32_t GetAvgCount(int32_t k) const { return k == 2 ? _avgCount2 : _avgCount1; }
    int32_t GetAvgMode(int32_t k) const { return k == 2 ? _avgMode2 : _avgMode1; }
    bool IsReady(int32_t k) const { return k == 2 ? _bReady2 : _bReady1; }
    bool HasNewData() const { return _bNewData; }
    bool HasSecondAverager() const { return _bSecondAverager; }
    // Window as stored (N complex values).
    const float* GetWindow() const { return _pWindow; }

protected:
    void _FreeCalcBuffers();
    void _AllocCalcBuffers();
    void _ClearAveraging();
    void _BuildWindow(int32_t type, int32_t n);
    // Averaging step k (1, 2) over the current power buffer.
    void _Average(int32_t k);
    void _Instantaneous(int32_t k);
    void _CopyCentred(const float* src, float* dst, int32_t m) const;

    bool _bNewData = false;
    bool _bSecondAverager = false;
    int32_t _windowedLen = 0;
    int32_t _windowType = ESPECTRUM_WINDOW_BLACKMANHARRIS;
    int32_t _fftSize = 0;
    CKalvexIppCplxFft _fft;
    float* _pInputCopy = nullptr;    // complex, N
    float* _pWindowed = nullptr;     // complex, N
    float* _pTransform = nullptr;    // complex, N
    float* _pPower = nullptr;        // real, 1.5 N
    float* _pInstDb = nullptr;       // real, N
    float* _pAcc1 = nullptr;         // real, N
    float* _pAcc2 = nullptr;         // real, N
    float* _pAvgDb1 = nullptr;       // real, N
    float* _pAvgDb2 = nullptr;       // real, N
    float* _pWindow = nullptr;       // complex, N
    double _coherentGain = 1.0;
    float _gainCorrection = 0.0f;
    int32_t _avgCount1 = 1, _avgCount2 = 1;
    double _reciprocal1 = 1.0, _reciprocal2 = 1.0;
    int32_t _counter1 = 0, _counter2 = 0;
    int32_t _avgMode1 = 0, _avgMode2 = 0;
    bool _bReady1 = false, _bReady2 = false;

    // Guards the GUI-side buffers and values (all but the input copy).
    mutable std::recursive_mutex _calcMutex;
};
