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

#include "app/AppDemodSettings.h"
#include "dsp/kalvexdsp/DspChannel.h"
#include "dsp/kalvexdsp/KalvexDspDataConverter.h"
#include "dsp/kalvexdsp/KalvexDspNoiseBlanker.h"
#include "dsp/kalvexdsp/KalvexDspSpectrum.h"
#include "dsp/kalvexdsp/KalvexDspSubChannel.h"
#include "dsp/kalvexdsp/KalvexDspZoomDecimators.h"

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

    // --- state ---
    const char* GetName() const { return _name; }
    int32_t GetIndex() const { return _index; }
    AppDemodRecord* GetRecord() const { return _pRecord; }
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
};
