// OFDM demodulator of DAB transmission mode I (EN 300 401 clause 14): null
// symbol search, coarse and fine synchronisation, phase reference, 75
// D-QPSK data symbols, frequency de-interleaving, 3072 soft bits per data
// symbol, TII analysis of the null symbol. Fed with 4096 samples at 2.048
// MS/s per call; each complete frame goes to the frame decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "dab/DabFft.h"
#include "dab/DabFrameDecoder.h"
#include "dab/DabNco.h"
#include "dab/DabSyncEstimator.h"
#include "dab/DabTypes.h"
#include "platform/ipp/ipps.h"

constexpr int DAB_CARRIERS = 1536;
constexpr int DAB_SYMBOLS = 76; // phase reference + 75 data symbols
constexpr int DAB_FRAME_SAMPLES = 196608;
constexpr int DAB_NULL_SAMPLES = 2656;
constexpr int DAB_SYMBOL_SAMPLES = 2552;
constexpr int DAB_GUARD_SAMPLES = 504;

// Frequency de-interleaving table (EN 300 401 clause 14.6.1, mode I): entry n
// is the FFT-shifted bin (zero frequency at 1024) of the n-th QPSK symbol.
const int32_t* DabFreqInterleaver();

class CDABDemodulator {
public:
    static constexpr int kBlock = 4096;
    static constexpr int kFifoSamples = 7168;
    static constexpr int kCompactSamples = 3072;

    // The acquisition and tracking states, in the order the receiver first
    // passes them; in lock the cycle is FineSync .. Track, once a frame.
    // The value is the state's index the channel window shows.
    enum class DemodState : int32_t {
        Init = 0,           // clears the acquisition's measurements and displays
        Settle = 1,         // discards 48 blocks of 1024 samples while the input settles
        MeasurePower = 2,   // the mean block power over 48 blocks
        NullSearch = 3,     // looks for a null symbol, block by block
        CoarseSync = 4,     // the next frame's null 190 .. 194 blocks later fixes the frame start
        FineSync = 5,       // time and frequency offsets from the phase reference symbol
        PhaseReference = 6, // aligns, corrects and transforms the phase reference symbol
        DataSymbols = 7,    // the frame's 75 data symbols, decoded as they come
        Tii = 8,            // transmitter identification in the null symbol
        Track = 9,          // waits for the null of the next frame
    };

    // Throws std::runtime_error when a part cannot be built (data files).
    CDABDemodulator();
    CDABDemodulator(const CDABDemodulator&) = delete;
    CDABDemodulator& operator=(const CDABDemodulator&) = delete;

    // 4096 complex samples; 0, or -1 on FIFO overrun (samples dropped).
    int Process(const Ipp32fc* samples);
    // The same without the copy: the caller writes the 4096 samples to
    // InputSlot() (null when they would overrun the FIFO; Process then
    // reports it) and calls ProcessInput.
    Ipp32fc* InputSlot() { return _wr + kBlock > kFifoSamples ? nullptr : _fifo.data() + _wr; }
    int ProcessInput();
    void Reset();

    // Multiplies 2048 samples by the NCO phasor (in place without dst).
    void ApplyNco(const Ipp32fc* src, Ipp32fc* dst = nullptr) { _nco.Apply(src, dst); }
    void FreqDeinterleave(const Ipp32fc* spectrum, Ipp32fc* dst) const;
    // The same, each carrier multiplied by scale.
    void FreqDeinterleaveScaled(const Ipp32fc* spectrum, Ipp32fc* dst, float scale) const;
    void UpdateSnr();

    // TII helpers (EN 300 401 clause 14.8, mode I).
    static void TiiCarriers(int p, int c, int bins[16]);
    int TiiMeasure(const Ipp32fc* spectrum, int p, int c);

    CDABNco& Nco() { return _nco; }
    CDABFft& Fft2048() { return _fft2048; }
    CDABFrameDecoder& FrameDecoder() { return _frameDecoder; }
    CDABSyncEstimator& SyncEstimator() { return _sync; }

    // Read by the window under the channel lock.
    DemodState State() const { return _state; }
    bool IsSynced() const { return _state >= DemodState::FineSync; }
    float FineFrequency() const { return _fineFreqSmoothed; }
    float SnrLinear() const { return _snr; }
    // The last symbol's spectrum in dB (FFT-shifted, -66.22 dB offset).
    const float* SymbolSpectrum();
    const float* TiiSpectrum() const { return _tiiSpectrum.data(); }
    const float* IPlane() const { return _iPlane.data(); }
    const float* QPlane() const { return _qPlane.data(); }
    const float* CarrierPower() const { return _carrierPower.data(); }
    const DABTiiInfo& TiiInfo() const { return _tiiInfo; }
    // Frames handed to the frame decoder since construction.
    uint64_t FramesDecoded() const { return _framesDecoded; }
    // Times the state machine went back to state 0 since construction.
    uint64_t Restarts() const { return _restarts; }
    // Times the fine synchronisation state was entered since construction.
    uint64_t FineSyncAttempts() const { return _fineSyncAttempts; }

private:
    // Runs the operation of the current state: 0 go on, 1 more data
    // needed, negative: re-read that many samples.
    int RunState();
    int stm_init();
    int stm_wait();
    int stm_power();
    int stm_nullsearch();
    int stm_coarsesync();
    int stm_finesync();
    int stm_prs();
    int stm_frame();
    int stm_tii();
    int stm_track();

    // Takes n samples at the read position; null when fewer are unread.
    const Ipp32fc* Take(int n);
    int Unread() const { return _wr - _rd; }
    float BlockPower(const Ipp32fc* x);
    float SymbolPowerOfSpectrum(const Ipp32fc* shifted) const;
    bool NullTest(float p) const { return _bbpPower > _prevPower && p >= _prevPower && _prevPower < 0.5f * _meanPower; }
    void UpdatePowers(float p);
    int CoarseTimingOffset(float p) const;
    void SetNoise(float noise);
    void UpdateSpectrumDisplay(const Ipp32fc* shifted);
    void DifferentialDemod(int from, int to);
    int Restart();

    // FIFO of 7168 samples
    std::vector<Ipp32fc> _fifo;
    int _wr = 0, _rd = 0;

    DemodState _state = DemodState::Init;
    int32_t _frameCounter = 0;
    int32_t _step = 0, _limit = 0, _N = 0;
    CDABFft _fft1024;
    float _meanPower = 0, _prevPower = 0, _bbpPower = 0;
    bool _nullFound = false;
    float _nullPower[2] = {0, 0};
    float _nullSmoothed[2] = {0, 0};
    float _minNullPower = 0, _noisePower = 0, _noiseAmp = 0, _invNoiseAmp = 0;
    float _snr = 0;
    float _fineFreqSmoothed = 0;
    float _fineFreqRaw = 0;
    int32_t _coarseOffset = 0;
    int32_t _timeOffset = 0; // m of the current frame
    std::vector<Ipp32fc> _work;
    int _fill = 0;
    std::vector<Ipp32fc> _prsSpectrum;
    CDABSyncEstimator _sync;
    CDABFft _fft2048;
    CDABNco _nco;
    std::vector<float> _symbolSpectrum;
    std::vector<float> _symbolPower; // linear, of the last symbol
    bool _symbolSpectrumStale = false;
    std::vector<float> _tiiAverage;
    std::vector<float> _tiiSpectrum;
    std::vector<Ipp32fc> _slots; // 76 x 1536
    int _symbol = 0;
    // Data symbols demodulated (the next one to demodulate) and CIFs decoded
    // in the current frame.
    int _demodulated = 0;
    int _cifsDecoded = 0;
    static constexpr int kSymbolsPerCif = 18;
    std::vector<Ipp32fc> _constellation; // 3 x 1536
    std::vector<float> _iPlane, _qPlane;   // 6144 each
    std::vector<float> _carrierPower;      // 1536, dB
    std::vector<float> _carrierSum;        // 1536, linear
    std::vector<float> _softTmp;           // 3072
    CDABFrameDecoder _frameDecoder;

    // TII
    std::vector<Ipp32fc> _tiiFft; // complex null-symbol spectrum, shifted
    float _pairValues[192] = {};
    float _combValues[8] = {};
    float _tiiNoiseRef = 0;
    int32_t _tiiDetected = 0;
    int32_t _tiiList[DAB_MAX_TII] = {};
    struct TiiTrack {
        int32_t initialised;
        float measured;
        float smoothed;
        Ipp32fc products[16];
        float productWeight;
        float delayWeight;
    };
    TiiTrack _tiiTrack[DAB_MAX_TII] = {};
    DABTiiEntry _tiiEntries[DAB_MAX_TII] = {};
    DABTiiInfo _tiiInfo{};

    uint64_t _framesDecoded = 0;
    uint64_t _restarts = 0;
    uint64_t _fineSyncAttempts = 0;
};
