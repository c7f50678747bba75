// Composite analog demodulator, node "EDspAnalogDem": turns the complex
// sub-channel signal of a receiver channel into stereo audio.
//
// It is a child of the sub-channel decimators ("EDspDecimators"), which hand
// it complex chunks at the sub-channel rate; it gathers them to its block
// (1984, 960, 448, 192 or 64 samples by the sub-channel rate) and drives its
// own chain of member nodes and kernels block by block:
//
//   IF filter -> CW resonator -> S-meter (squelch) -> AGC -> mode step ->
//   DC removal -> noise reduction -> notch -> audio anti-alias filter ->
//   interpolator (rates below 15625 Hz up to 15625 Hz) -> CW / RTTY
//   oscillator -> stereo staging (squelch gain applied)
//
// Its own children are the two audio outputs ("CKalvexDspAudioOut",
// "CKalvexDspAudioOutAux"), which receive blocks of 256 stereo float frames
// (one complex sample = one frame, left then right). Every processing call
// emits 64 staged frames, so every fourth call completes an output block.
// Non-WFM audio runs at 15625, 31250 or 62500 Hz; WFM audio at 62500 Hz.
//
// The node is also the CKalvexAudioOutDspSource its outputs ask for the
// channel count, rate and buffer time.
//
// Configuration (from the channel, under the channel lock) goes through
// Check, UpdateDemodulation, Update / InitUpdate and ResizeDem in that
// order. Check only evaluates: it never changes the running chain, so a
// refused setting leaves the demodulator exactly as it was.
//
// Wide-band FM: the node demodulates WFM in mono (discriminator, 15 kHz
// audio low-pass, decimation to 62500 Hz, 50 us de-emphasis). The stereo
// decoder with RDS ("EDspWFmDem", CKalvexDspWFmDem3) attaches through
// SetWFmStereo; while none is attached the pointer is null and the mono path
// runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/kalvexdsp/audio/KalvexAudioOutDspSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class CKalvexDspCplxFir;
class CKalvexDspCwResIIR;
class CKalvexDspSMeter;
class CKalvexDspAgc;
class CKalvexIppLsbDem;
class CKalvexIppUsbDem;
class CKalvexIppAmDem;
class CKalvexIppSamDem;
class CKalvexIppQSamDem;
class CKalvexIppFmDem;
class CKalvexDspWFmDem3;
class CKalvexAnalogDemWfmMono;
class CKalvexDspDcRemIIR;
class CKalvexDspNrLmsFir;
class CKalvexDspNrLmsCplxFir;
class CKalvexDspAnLmsFir;
class CKalvexDspAnLmsCplxFir;
class CKalvexDspAntiAliasFir;
class CKalvexDspKaiserCplxInterpFir;
class CKalvexDspSubNco;
class CKalvexDspInPlace;

class CKalvexDspAnalogDemObj : public CKalvexDspObj, public CKalvexAudioOutDspSource {
public:
    static constexpr int32_t kMaxBlockLen = 1984;  // maxBufLen: largest demodulator block
    static constexpr int32_t kAudioBlockLen = 256; // frames per output block
    static constexpr int32_t kChunkLen = 64;       // frames emitted per processing call
    static constexpr int32_t kMaxStagedLen = 2048; // largest interpolated block
    static constexpr float kMinAudioRate = 15625.0f;
    static constexpr float kWfmAudioRate = 62500.0f;
    static constexpr float kDefaultCwPitch = 440.0f;
    static constexpr float kDefaultRttyFreq = 1700.0f;

    // channelName: first name of the messages "%s::%s[%d]" (kept as a
    // pointer; it must outlive the node). parent: the sub-channel decimators
    // (their cut-off is the pass-band fraction f; 0.8 without them). blockLen:
    // the demodulator block of the rate table. firMode: passed to the IF
    // filter. ifBw, ifOffset: the filter row's IF bandwidth and offset, Hz.
    CKalvexDspAnalogDemObj(const char* channelName, CKalvexDspObj* parent, int32_t id, float rate, int32_t demodCode,
                           int32_t blockLen, int32_t firMode, float ifBw, float ifOffset);
    ~CKalvexDspAnalogDemObj() override;

    // --- CKalvexAudioOutDspSource ---
    bool GetReservedFlagB() override { return _reservedB != 0; }
    bool GetReservedFlagA() override { return _reservedA != 0; }
    bool IsAudioSource() override { return true; }
    void SetReservedFlagA(bool flag) override { _reservedA = flag ? 1 : 0; }
    void SetReservedFlagB(bool flag) override { _reservedB = flag ? 1 : 0; }
    int32_t GetAudioChannels() override { return _dspSampleTypeOut; }
    int32_t GetAudioBits() override { return 32; }
    // WFM: rate / n (62500 Hz); interpolator on: rate x L; else the rate.
    float GetAudioSampleRate() override;
    // The same rounded; 0 (with the EXCEPTION text printed) for a rate <= 0.
    uint32_t GetSamplingRate() override;
    float GetAudioBufferSec() override { return 0.5f; }

    // --- node ---
    // Allocates on first use; ignored while disabled; gathers the chunks to
    // the block and hands every completed 256-frame block to the children
    // (not to a sub-spectrum child).
    void Output(float* samples, int32_t count) override;
    // Allocates when needed, clears the history and the staging; with
    // propagate also resets the IF filter with propagation.
    void Reset(bool propagate) override;
    void InitializeVar(bool keep) override;
    // Shifts only for a consumed count of at least the block.
    void ShiftMemBuffer(int32_t consumed) override;
    // Throws std::invalid_argument "%s[%d] AddChild() ERROR:
    // _nChilds==EDSPOBJ_MAXCHILDS" at 20 children; a child whose name
    // contains "EDspSubSpectrum" with this id becomes the sub-spectrum child.
    void AddChild(CKalvexDspObj* child, bool propagate) override;
    // Demodulates a new block when the staged frames are used up, then emits
    // up to 64 staged frames; returns the frames in the current output block
    // (256 when it is complete, 0 when a WFM step delivered nothing).
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;

    // --- configuration ---
    // Block length change (<= 1984; longer prints "ResizeDem(): ERRORE").
    virtual void ResizeDem(int32_t len);
    // Whether the demodulation code works at this rate with this IF filter;
    // prints the refusal. Changes nothing.
    virtual bool Check(int32_t code, float rate, float ifBw, float ifOffset);
    bool Check(int32_t code, float rate, float ifBw, float ifOffset, int32_t /*firMode*/)
    {
        return Check(code, rate, ifBw, ifOffset);
    }
    // Applies rate and IF filter to the stored mode (re-rates the chain when
    // the rate changed).
    virtual void Update(float rate, float ifBw, float ifOffset, int32_t firMode);
    // As Update, unconditionally.
    virtual void InitUpdate(float rate, float ifBw, float ifOffset, int32_t firMode);
    // Switches the chain to a demodulation code (1..10).
    virtual void UpdateDemodulation(int32_t code);
    // Noise reduction / notch on the mode's path (refused for WFM, notch
    // also for FM).
    virtual void EnableNoiseReduction(bool on);
    virtual void SetNrParams(float p1, float p2);
    virtual void EnableAutoNotch(bool on);
    virtual void SetAnParams(float p1, float p2);
    virtual bool CheckInterp(float rate);
    virtual void UpdateInterp(float rate);
    virtual void EnableInterp(float rate);
    virtual bool CheckAudioAntiAlias(float rate);
    virtual void UpdateAudioAntiAlias(float rate);
    virtual void UpdateAudioAntiAliasForced(float rate);
    virtual void EnableAudioAntiAlias(float rate);
    virtual void DisableAll();

    // --- state for the channel operations ---
    int32_t GetDemodCode() const { return _demodCode; }
    // False after UpdateDemodulation refused a code: the node is silent.
    bool IsModeValid() const { return _bModeValid; }
    float GetRate() const { return _rate; }
    float GetIfBandwidth() const { return _ifBw; }
    float GetIfOffset() const { return _ifOffset; }
    int32_t GetBlockLen() const { return _block; }
    // Pass-band fraction f of the parent decimators (0.8 without them).
    float GetPassbandFraction() const;
    // S-meter level (dB) of the last demodulated block.
    float GetSMeterLevel() const { return _sMeterLevel; }
    const char* GetChannelName() const { return _channelName; }
    int32_t GetSubSpectrumChildIdx() const { return _subSpectrumChild; }

    float GetCwPitch() const { return _cwPitch; }
    uint8_t GetCwSideband() const { return _cwSideband; }
    // Stores pitch and sideband; the next block reprograms the CW oscillator.
    void SetCwPitch(float pitch, uint8_t sideband);
    float GetRttyFreq() const { return _rttyFreq; }
    uint8_t GetRttySideband() const { return _rttySideband; }
    void SetRttyFreq(float freq, uint8_t sideband);
    bool GetQuadratureSam() const { return _quadSam != 0; }
    void SetQuadratureSam(bool on) { _quadSam = on ? 1 : 0; }

    CKalvexDspCplxFir* GetIfFilter() { return _ifFir.get(); }
    CKalvexDspCwResIIR* GetCwResonator() { return _cwRes.get(); }
    CKalvexDspSMeter* GetSMeter() { return _sMeter.get(); }
    CKalvexDspAgc* GetAgc() { return _agc.get(); }
    CKalvexIppSamDem* GetSamDem() { return _samDem.get(); }
    CKalvexIppQSamDem* GetQSamDem() { return _qsamDem.get(); }
    CKalvexAnalogDemWfmMono* GetWfmMono() { return _wfmMono.get(); }
    CKalvexDspDcRemIIR* GetDcRem() { return _dcRem.get(); }
    CKalvexDspNrLmsFir* GetNrLms() { return _nrLms.get(); }
    CKalvexDspNrLmsCplxFir* GetNrLmsIQ() { return _nrLmsIQ.get(); }
    CKalvexDspAnLmsFir* GetAnLms() { return _anLms.get(); }
    CKalvexDspAnLmsCplxFir* GetAnLmsIQ() { return _anLmsIQ.get(); }
    CKalvexDspAntiAliasFir* GetAudioAntiAlias() { return _antiAlias.get(); }
    CKalvexDspKaiserCplxInterpFir* GetInterp() { return _interp.get(); }
    CKalvexDspSubNco* GetCwNco() { return _cwNco.get(); }
    CKalvexDspSubNco* GetRttyNco() { return _rttyNco.get(); }

    // Hook of the wide-band FM stereo decoder with RDS: not owned; null
    // while none is attached (then WFM runs mono).
    CKalvexDspWFmDem3* GetWFmStereo() { return _pWFmStereo; }
    void SetWFmStereo(CKalvexDspWFmDem3* container) { _pWFmStereo = container; }

private:
    // One demodulated block into the staging buffer; false when the WFM
    // path has no finished block yet.
    bool _DemodulateBlock(const float* input);
    void _ModeStep(int32_t n, bool& complexPath);
    bool _WfmStep(int32_t n);
    void _PostNodes(int32_t n, bool complexPath);
    void _Stage(bool complexPath, const float* audio, int32_t len);
    int32_t _Emit(float* output, int32_t L, int32_t& consumed);

    // Pure checks: the proposed setting against the nodes' own checks.
    bool _CheckMode(int32_t code, float rate, float ifBw, float ifOffset);
    bool _CheckIf(const char* modeName, float rate, float ifBw, float ifOffset);
    // The interpolator's filter for `code` at `rate` (true when the code
    // needs no interpolator there); CheckInterp asks it for the code in force.
    bool _CheckInterpFor(int32_t code, float rate);
    bool _CheckNcoFor(CKalvexDspSubNco* nco, float freq, float rate, const char* modeName);
    bool _CheckWfm(float rate, float ifBw, float ifOffset, bool ifEnabled);
    bool _InterpWanted(int32_t code, float rate) const;
    // FM's audio anti-alias filter runs at this rate.
    static bool _AntiAliasWanted(float rate);

    void _UpdateCommon(float rate, float ifBw, float ifOffset, int32_t firMode, bool force);
    void _SetIf(float rate, float ifBw, float ifOffset, int32_t firMode, bool nodeForm);
    void _ProgramCwNco(float audioRate);
    void _ProgramRttyNco(float audioRate);
    void _RateChanged(float rate, bool force);
    void _ResetAgc();
    bool _IsSubSpectrum(const CKalvexDspObj* child) const;
    // Feeds an in-place member count samples in pieces it accepts.
    static void _RunInPlace(CKalvexDspInPlace* node, float* samples, int32_t count, int32_t sampleType);
    void _Print(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    // Reserved flags (plain accessors).
    uint8_t _reservedA = 0;
    uint8_t _reservedB = 0;
    float _rate = 0.0f;
    int32_t _demodCode = 0;
    float _ifBw = 0.0f;
    float _ifOffset = 0.0f;
    int32_t _firMode = 0;
    int32_t _readPos = 0;
    int32_t _block = kMaxBlockLen;
    int32_t _stagedCount = 0;
    int32_t _writePos = 0;
    int32_t _subSpectrumPos = 0;
    int32_t _subSpectrumChild = -1;
    float _cwPitch = kDefaultCwPitch;
    uint8_t _cwSideband = 0;
    uint8_t _cwPending = 1;
    float _rttyFreq = kDefaultRttyFreq;
    uint8_t _rttySideband = 0;
    uint8_t _rttyPending = 1;
    uint8_t _quadSam = 0;
    const char* _channelName = "";
    bool _bModeValid = false;
    float _sMeterLevel = -200.0f;
    float _squelchGain = 1.0f;

    // Staging buffers (sized for the largest block at construction).
    std::vector<float> _work;     // block, complex (I, Q)
    std::vector<float> _workI;    // I parts / real path
    std::vector<float> _workQ;    // Q parts
    std::vector<float> _cplx;     // complex path / real path widened
    std::vector<float> _interpBuf; // interpolated audio, complex
    std::vector<float> _wfmOut;   // WFM frames (left, right) gathered to a block
    int32_t _wfmFill = 0;         // frames in _wfmOut
    std::vector<float> _stage;    // staged frames (left, right)

    // Members, in construction order.
    std::unique_ptr<CKalvexDspCplxFir> _ifFir;
    std::unique_ptr<CKalvexDspCwResIIR> _cwRes;
    std::unique_ptr<CKalvexDspSMeter> _sMeter;
    std::unique_ptr<CKalvexDspAgc> _agc;
    std::unique_ptr<CKalvexIppLsbDem> _lsbDem;
    std::unique_ptr<CKalvexIppUsbDem> _usbDem;
    std::unique_ptr<CKalvexIppAmDem> _amDem;
    std::unique_ptr<CKalvexIppSamDem> _samDem;
    std::unique_ptr<CKalvexIppQSamDem> _qsamDem;
    std::unique_ptr<CKalvexIppFmDem> _fmDem;
    std::unique_ptr<CKalvexAnalogDemWfmMono> _wfmMono;
    CKalvexDspWFmDem3* _pWFmStereo = nullptr; // stereo/RDS hook, not owned
    std::unique_ptr<CKalvexDspDcRemIIR> _dcRem;
    std::unique_ptr<CKalvexDspDcRemIIR> _dcRemIQ;
    std::unique_ptr<CKalvexDspNrLmsFir> _nrLms;
    std::unique_ptr<CKalvexDspNrLmsCplxFir> _nrLmsIQ;
    std::unique_ptr<CKalvexDspAnLmsFir> _anLms;
    std::unique_ptr<CKalvexDspAnLmsCplxFir> _anLmsIQ;
    std::unique_ptr<CKalvexDspAntiAliasFir> _antiAlias;
    std::unique_ptr<CKalvexDspKaiserCplxInterpFir> _interp;
    std::unique_ptr<CKalvexDspSubNco> _cwNco;
    std::unique_ptr<CKalvexDspSubNco> _rttyNco;
};
