// The DAB decoder of a VHF receiver channel: takes the 2 MS/s int32 I/Q
// packets of one down-converter from the data source, converts and queues
// them, resamples to 2.048 MS/s and runs the OFDM demodulator and frame
// decoder, all inside ProcessInputData on the sample thread. The channel
// window reads the results through the operations below, each under the
// channel lock.
#pragma once

#include <cstdint>
#include <vector>

#include "dab/DabDemodulator.h"
#include "dab/DabTypes.h"
#include "dab/JvIppResampler.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/kernels/DspIpp.h"

struct AppDemodRecord;

class CJvDspDabDecoder : public CDspChannelSingle, public CDspIpp {
public:
    static constexpr int kBlockSamples = 16384;
    static constexpr int kChunkSamples = CJvIppResampler::kIn; // 4000
    static constexpr int kFifoSamples = kBlockSamples + kChunkSamples;

    // channelIdx: down-converter 2 or 3 (VHF). The channel's demodulator
    // settings, which the analog channel objects take, have nothing to set
    // here (the decoder takes its parameters from the signal) and are not
    // kept. Throws std::runtime_error with the message of the failing step
    // ("CJvDABDemodulator: invalid channel (must be VHF)", a data file
    // missing or short, resampler set-up); what was built is destroyed
    // again.
    CJvDspDabDecoder(int32_t channelIdx, AppDemodRecord* settings);
    ~CJvDspDabDecoder() override;

    void Start() override;
    void Stop() override;
    void Reset() override;
    void GetCIR(float* cir2048) override;
    // Interleaved int32 I/Q, converted to float in place. Called with the
    // channel lock held. More than one input throws std::runtime_error.
    void ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs) override;
    void ReservedOp7() override {}
    void ReservedOp8() override {}
    void UpdateSubchDemodulator(int, bool) override {}
    void UpdateSubchFrequencyShift(int, double) override {}

    // Window operations (each takes the channel lock).
    void SelectService(uint32_t sid);
    // DAB audio mute and volume (dB, clamped to at most 0; non-finite
    // refused), applied to the open voice at once and to every later one.
    void SetMute(bool mute);
    void SetVolume(float db);
    bool IsSynced();
    int GetState();
    // First n points (at most 2048) of the data-symbol spectrum in dB.
    void GetSymbolSpectrum(float* dst, int n);
    void GetTiiSpectrum(float* dst2048);
    // Smoothed fine frequency offset in carrier spacings (kHz).
    float GetFrequencyError();
    float GetSnrDb();
    // min(n, 6144) points of the I and Q planes; returns that count.
    int GetIqPlanes(float* iDst, float* qDst, int n);
    void GetCarrierPower(float* dst1536);
    void GetEnsembleInfo(DABEnsembleInfo* dst);
    // False (nothing copied) for ids of 64 and more.
    bool GetSubchInfo(int subchId, DABSubchInfo* dst);
    void GetAudioInfo(DABAudioInfo* dst);
    // The DAB+ audio path's counters since construction.
    void GetPlusStats(DABPlusStats* dst);
    void GetTiiInfo(DABTiiInfo* dst);

    // Diagnostics: blocks dropped because the FIFO was full, demodulator
    // FIFO overruns, and the demodulator itself (only under the lock).
    uint64_t DroppedBlocks() const { return _droppedBlocks; }
    uint64_t DemodOverruns() const { return _demodOverruns; }
    CDABDemodulator& Demodulator() { return _demod; }

private:
    // n samples (2n int32 words) converted with factor k and queued.
    void ProcessBlock(int32_t* words, int n, float k);

    int32_t _blockSize = kBlockSamples;
    float _divisorBase = 1073741824.0f; // 2^30
    std::vector<Ipp32fc> _taps;
    std::vector<Ipp32fc> _fifo;
    int _wr = 0, _rd = 0;
    CJvIppResampler _resampler;
    CDABDemodulator _demod;
    uint64_t _droppedBlocks = 0;
    uint64_t _demodOverruns = 0;
};
