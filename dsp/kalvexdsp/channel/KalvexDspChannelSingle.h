// The signal chain of one receiver channel ("HF1", "HF2", "VHF1", "VHF2"):
// the CDspChannel that the data source feeds with the channel's raw
// interleaved 32-bit I/Q blocks. It owns a tree of nodes:
//
//   "EDspConverterCh" -> "EDspNoiseBlankerCh" -> "EDspZoomDecimators" -> "EDspSpectrumCh"
//                     -> sub-channel 0 (CKalvexDspSubChannel: NCO, decimators,
//                        sub-spectrum, demodulator, two audio outputs)
//
// The converter divides each word by 2^30 times the data source's channel
// scale and hands on blocks of L = 2048 samples (the record's block
// length), 1 << rate index of them per live packet. The channel noise
// blanker (built disabled) affects only the channel spectrum; the
// sub-channel taps the converter before it and has a blanker of its own in
// its decimators.
//
// Everything runs inside ProcessInputData on the sample thread, with the
// channel lock held by the caller (the data source). The control
// operations below run on the GUI thread and take the lock themselves. The
// graph never changes shape after construction; operations re-size and
// re-configure nodes in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/AppDemodSettings.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspDataConverter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNoiseBlanker.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSpectrum.h"
#include "dsp/kalvexdsp/channel/KalvexDspSubChannel.h"
#include "dsp/kalvexdsp/nodes/KalvexDspZoomDecimators.h"

inline constexpr int32_t KALVEX_MAX_SUBCHANNELS = 1;
inline constexpr float KALVEX_SMETER_NO_SUBCHANNEL = -300.0f;

class CKalvexDspChannelSingle : public CDspChannelSingle {
public:
    // index 0..3 (KX4CH_*); record: the channel's demodulator record (kept,
    // must outlive the channel; a null record throws std::invalid_argument);
    // reserved: not used; deviceId: the auxiliary audio device (null or
    // empty: none, the auxiliary output stays disabled).
    CKalvexDspChannelSingle(int32_t index, AppDemodRecord* record, void* reserved, const wchar_t* deviceId);
    // Under the lock: frees the spectrum copy buffer, the sub-channel and the
    // four channel nodes.
    ~CKalvexDspChannelSingle() override;

    void Start() override {}
    void Stop() override {}
    void Reset() override {}
    void ReservedOp7() override {}
    void ReservedOp8() override {}
    // Switches the sub-channel chain on or off (its NCO's enable flag).
    void UpdateSubchDemodulator(int subchIdx, bool enable) override;
    // Tunes the sub-channel shiftHz away from the channel centre: NCO
    // frequency, SAM lock state cleared, shift stored in the record.
    void UpdateSubchFrequencyShift(int subchIdx, double shiftHz) override;
    // nSamplesPerInput complex samples of one input (signed 32-bit I, Q).
    // A changed block length re-sizes the converter first. Caller holds the
    // lock. Calls with no samples, or with other than one input, do nothing.
    void ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs) override;

    // --- control operations (GUI thread; each takes the lock) ---
    // The channel spectrum for the GUI: bins values of spectrum 1 centred on
    // the channel centre, and bins values of spectrum 2 behind them once the
    // second averager has one (raising the second-spectrum flag), so dst
    // holds 2 x bins values. Returns whether new samples had arrived.
    bool GetChannelSpectrum(float* dst, int32_t bins);
    // S-meter level of the sub-channel in dB; -300 without a sub-channel.
    float GetSubChannelSMeter(int subchIdx);
    // AGC of the sub-channel (only while the demodulator's AGC node is
    // enabled and the setting changed): mode 1..3 (slow, medium, fast) with
    // the threshold value v (0: no bound; else 10^((0.66 v - 120) / 20)),
    // mode 0 manual with the gain value v (10^((6.5 v - 130) / 100)). The
    // integer part of v is taken.
    void SetSubChannelAgc(int subchIdx, int32_t mode, float value);
    // Noise reduction and automatic notch of the demodulated audio, with
    // their two parameters (0..100 each).
    void SetSubChannelNoiseReduction(int subchIdx, bool on, float p1, float p2);
    void SetSubChannelAutoNotch(int subchIdx, bool on, float p1, float p2);

    // --- checks (KalvexDspChannelChecks.cpp): whether a setting is possible
    // before the matching update; they print their reason, take the lock and
    // change nothing ---
    // A channel-rate index for sub-channel 0 with the record's code and row:
    // *result 1 accepted, 0 refused (also without a sub-channel), -1 the
    // demodulation is not possible at that rate, -2 no row with a
    // sub-channel rate. Returns *result == 1.
    bool CheckChannelSampleRate(int32_t rateIdx, int32_t* result);
    bool CheckSubChanDemodulation(int32_t rateIdx, int subchIdx, int32_t code);
    bool CheckSubchIFBandwidth(int32_t rateIdx, int subchIdx, int32_t row);
    bool CheckSubChanFilterParams(int32_t rateIdx, int subchIdx, float bandwidth, float offset);

    // --- updates (KalvexDspChannelUpdates.cpp): apply a setting by
    // re-sizing and re-configuring nodes in place and write it back into the
    // record; a failure is printed and leaves the record as it was. Each
    // returns whether it succeeded ---
    bool UpdateChannelSampleRate(int32_t rateIdx);
    bool UpdateSubChanDemodulation(int32_t rateIdx, int subchIdx, int32_t code);
    bool UpdateSubchIFBandwidth(int32_t rateIdx, int subchIdx, int32_t row);
    bool UpdateSubChanFilterParams(int32_t rateIdx, int subchIdx, float bandwidth, float offset);
    // IF bandwidth and offset of one filter row (any code but 11), without
    // touching the running sub-channel.
    bool SetFirSetEntry(int32_t rateIdx, int32_t code, int32_t row, float bandwidth, float offset);

    // --- setters and getters (KalvexDspChannelSetters.cpp) ---
    // Averaging counts (limited to 1..100) of the channel spectrum's two
    // averagers and of the sub-spectrum's first.
    void SetSpectrumAvg(int32_t count);
    void SetSpectrumAvg2(int32_t count);
    void SetSubChannelAvg(int subchIdx, int32_t count);
    // Volume (dB, at most 0) and output mode (0 both, 1 left, 2 right; other
    // values 0) of the main and the auxiliary output; the first main call
    // after the sub-channel was built resets the demodulator.
    void SetSubChannelVol(int subchIdx, float dB, int32_t mode);
    void SetSubChannelVolAux(int subchIdx, float dB, int32_t mode);
    void SetSubChannelMute(int subchIdx, bool mute);
    void SetSubChannelMuteAux(int subchIdx, bool mute);
    // Auxiliary output device: empty id disables the output; otherwise a
    // player on that device is built outside the lock and swapped in under
    // it (the sample path never waits for the device). False when the
    // player cannot be built or there is no sub-channel.
    bool SetSubChannelAudio1Id(int subchIdx, const wchar_t* deviceId);
    bool SetSubChannelSMeterMode(int subchIdx, int32_t mode);
    void SetSubChannelSquelch(int subchIdx, bool on, float levelDb);
    // Wide-band FM: forced mono, stereo status (-1 not WFM, 1 stereo with
    // pilot, 0 otherwise) and the RDS station (see KalvexWFmStationCopy.h).
    bool ForceSubChannelWfmMono(int subchIdx, bool mono);
    int32_t GetSubChannelWfmStatus(int subchIdx);
    int32_t GetSubChannelWfmRdsStationInfo(int subchIdx, uint16_t* pi, char* ps, int32_t* psCap, char* rt,
                                           int32_t* rtCap);
    // CW pitch and RTTY shift (Hz) with their sideband flags for
    // sub-channel 0; refused (false) when an oscillator or the resonator in
    // use cannot take them.
    bool SetCwPitch(float pitch, uint8_t sideband);
    bool SetRttyFreq(float freq, uint8_t sideband);
    void SetQuadratureSAM(bool on);
    // Channel and sub-channel noise blankers: on, threshold dB (linear
    // 10^(dB / 10)).
    void SetChannelNoiseBlanker(bool on, float thresholdDb);
    void SetSubChannelNoiseBlanker(int subchIdx, bool on, float thresholdDb);
    // WFM de-emphasis in microseconds (below 1: off; 50 or 75).
    bool SetSubChannelDeenphasis(int subchIdx, float tauUs);

    // --- state ---
    const char* GetName() const { return _name; }
    int32_t GetIndex() const { return _index; }
    uint32_t GetLastBlockLen() const { return _lastBlockLen; }
    int32_t GetCapacity() const { return _capacity; }
    bool GetSecondSpectrumFlag() const { return _bSecondSpectrum; }
    void ClearSecondSpectrumFlag() { _bSecondSpectrum = false; }
    CKalvexDspDataConverter* GetConverter() { return _converter.get(); }
    CKalvexDspNoiseBlanker* GetNoiseBlankerCh() { return _noiseBlanker.get(); }
    CKalvexDspZoomDecimators* GetZoomDecimators() { return _zoomDecimators.get(); }
    CKalvexDspSpectrum* GetSpectrumCh() { return _spectrum.get(); }
    // Sub-channel subchIdx, or null (no valid filter row, or out of range).
    CKalvexDspSubChannel* GetSubChannel(int subchIdx);

    // The channel name of an index: "HF1", "HF2" for 0, 1; "VHF1", "VHF2"
    // for 2, 3 (written into name, 32 characters).
    static void MakeName(int32_t index, char* name, size_t size);

protected:
    // Builds sub-channel 0 for the record's rate, code and row (searching
    // the nearest valid row when the record's is not usable).
    void _BuildSubChannel(const wchar_t* deviceId);
    // The sub-channel, or null after printing "<op>() ERROR: subchan[%i] is NULL".
    CKalvexDspSubChannel* _SubOrReport(const char* op, int subchIdx);
    // Re-configures the sub-channel for filter row `row` of (rateIdx, code):
    // audio outputs, decimators, demodulator. Throws std::exception.
    void _ReconfigureSubChannel(CKalvexDspSubChannel* sub, int32_t rateIdx, int32_t code, int32_t row);
    // Clears the synchronous-AM lock state and restarts the RDS decoder.
    void _ResetSubchTracking(CKalvexDspSubChannel* sub);

    AppDemodRecord* _pRecord = nullptr;
    AppDemodRecord* _pRecordCopy = nullptr;
    char _name[32] = {};
    int32_t _index = 0;
    uint32_t _lastBlockLen = 0;
    std::vector<float> _spectrumCopy;
    int32_t _capacity = 0;
    std::unique_ptr<CKalvexDspDataConverter> _converter;
    std::unique_ptr<CKalvexDspNoiseBlanker> _noiseBlanker;
    std::unique_ptr<CKalvexDspZoomDecimators> _zoomDecimators;
    std::unique_ptr<CKalvexDspSpectrum> _spectrum;
    bool _bSecondSpectrum = false;
    std::unique_ptr<CKalvexDspSubChannel> _subChannels[KALVEX_MAX_SUBCHANNELS];
    // The first SetSubChannelVol after construction resets the demodulator.
    bool _bVolumeSeen[KALVEX_MAX_SUBCHANNELS] = {};
};
