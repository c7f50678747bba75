// RDS decoder kernel (IEC 62106 / EN 50067): takes the RDS base-band (the
// 57 kHz sub-carrier mixed to 0 Hz) at 62500 Hz in blocks of 2000 samples
// and decodes the station data.
//  1. Resampling to 47500 Hz: 40 samples per RDS symbol (1187.5 per second).
//  2. A 128-tap matched filter for the bi-phase symbol (clause 1.4, data
//     shaping cos(pi f td / 4) up to 2 / td, split equally between
//     transmitter and receiver).
//  3. Symbol timing: for each 40-sample symbol period, a running profile of
//     the filter output magnitude per phase, 0.03125 new + 0.96875 old; the
//     symbol is taken at the phase of the profile maximum (a move of the
//     maximum across the period end drops or adds one symbol).
//  4. The carrier loop CKalvexIppWFmRdsPLL (Costas-type) on each symbol; the
//     sign of the real part is the symbol, the constellation keeps the last
//     150 symbols.
//  5. Differential decoding (clause 1.6): bit = symbol differs from the
//     previous one.
//  6. Block synchronisation: the bits run through four 26-bit registers
//     (D -> C -> B -> A); after each decoded group the next test is 104 bits
//     later, otherwise at every bit. A group is decoded when A, B, C/C' and
//     D show their syndromes (no error correction); see KalvexRdsGroups.h.
//
// The resampled stream is cut into symbol periods continuously: resampled
// samples that do not fill a whole period wait for the next block. The work
// buffers hold the most one block can give (3040 samples from a 31250 Hz
// input, 1520 from 62500 Hz) plus the waiting samples.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/kalvexdsp/kernels/DspIpp.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmRdsPLL.h"
#include "dsp/kalvexdsp/demod/KalvexRdsGroups.h"
#include "dsp/kalvexdsp/demod/KalvexWSincResampler.h"

class CKalvexIppRdsDecoder : public CDspIppObj {
public:
    static constexpr int32_t kBlockLen = 2000;
    static constexpr int32_t kConstellationLen = 150;
    static constexpr int32_t kMatchedTaps = 128;
    static constexpr int32_t kGroupBits = 104;
    // The matched filter's taps, in tap order.
    static const float kMatchedFilter[kMatchedTaps];

    // inRate: 62500 (or 31250) Hz; outRate: the resampler's output (47500
    // Hz). Failures throw: "CKalvexIppRdsDecoder::CheckSampleRate() ERROR
    // %s\n" (the resampler's text), "CKalvexIppRdsDecoder::
    // CKalvexIppRdsDecoder() bad alloc\n", "CKalvexIppRdsDecoder::
    // CKalvexIppRdsDecoder() %s\n" (primitive status text).
    CKalvexIppRdsDecoder(float inRate, float /*unused*/, float outRate);
    ~CKalvexIppRdsDecoder() override;

    // The resampler's rule ("CKalvexIppRdsDecoder::CheckSize() ERROR %s\n").
    bool CheckSize(int32_t n) override;
    // Station record, A/B flag, constellation, registers, timing and loop
    // cleared; the resampler restarts when an update is pending.
    void Reset() override;
    // One block (count <= 2000); returns the number of resampled samples.
    int32_t Process(const Ipp32fc* input, int32_t count);

    // -1 without a destination; capacity < 150: capacity = 150, returns 0;
    // else scales the stored points to a largest magnitude of 1, copies the
    // 150 points and returns 1.
    int GetConstellation(Ipp32fc* destination, int32_t& capacity);
    // PI, the published PS and the radiotext, each zero-terminated. False
    // (nothing written) when psCap < 9 or rtCap < 65.
    bool GetStationInfo(uint16_t& pi, char* ps, int32_t psCap, char* rt, int32_t rtCap) const;
    // A station was decoded (PI received).
    bool HasStation() const { return _station.pi != 0; }
    const RdsStationRecord& GetStation() const { return _station; }

    int32_t GetSymbolsPerBlock() const { return _symbolsPerBlock; }
    int32_t GetSamplesPerSymbol() const { return _samplesPerSymbol; }
    CKalvexIppWFmRdsPLL& GetPll() { return *_pll; }
    // Counters since the last Reset: bits, decoded groups.
    uint64_t GetBitCount() const { return _bitCount; }
    uint64_t GetGroupCount() const { return _groupCount; }
    // Optional observer of every decoded bit (diagnostics and tests).
    using BitObserver = void (*)(void* user, uint8_t bit);
    void SetBitObserver(BitObserver fn, void* user)
    {
        _bitObserver = fn;
        _bitObserverUser = user;
    }

private:
    void _TakeSymbol(const Ipp32fc& sample, int32_t period);
    void _PushBit(uint8_t bit);
    void _ClearState();

    std::unique_ptr<CKalvexWSincResamplerCplx> _resampler;
    IppsFIRState_32fc* _pFirState = nullptr;
    std::unique_ptr<CKalvexIppWFmRdsPLL> _pll;
    int32_t _symbolsPerBlock = 38;
    int32_t _samplesPerSymbol = 40;
    float _inRate = 62500.0f;
    Ipp32fc* _pResampled = nullptr; // capacity _workCap
    Ipp32fc* _pFiltered = nullptr;  // pending filtered samples (capacity _workCap)
    Ipp32f* _pMags = nullptr;       // their magnitudes
    Ipp32f* _pProfile = nullptr;    // timing profile (samples per symbol)
    Ipp32fc* _pConst = nullptr;     // constellation
    int32_t _workCap = 0;
    int32_t _pending = 0;           // filtered samples not yet in a period
    int32_t _timingIdx = 0;
    int32_t _prevTimingIdx = 0;
    uint32_t _regA = 0, _regB = 0, _regC = 0, _regD = 0;
    int32_t _countdown = 1;
    uint8_t _lastSign = 0;
    RdsStationRecord _station = {};
    uint8_t _textAB = 0;
    uint8_t _updatePending = 1;
    uint64_t _bitCount = 0;
    uint64_t _groupCount = 0;
    BitObserver _bitObserver = nullptr;
    void* _bitObserverUser = nullptr;
};
