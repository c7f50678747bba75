// AAC decoder of the DAB+ access units (ETSI TS 102 563 clause 5.1) over
// FAAD2: AAC-LC with 960-sample frames, configured from the superframe
// header (the stream carries no AudioSpecificConfig), 16-bit interleaved
// PCM out, always two channels (mono content in both).
#pragma once

#include <cstdint>

class CDABAacDecoder {
public:
    // Opens the library instance. Throws std::runtime_error
    // "CDABAacDecoder::CDABAacDecoder. Errore apertura NeAACDecOpen()".
    CDABAacDecoder();
    ~CDABAacDecoder();
    CDABAacDecoder(const CDABAacDecoder&) = delete;
    CDABAacDecoder& operator=(const CDABAacDecoder&) = delete;

    // Configures a new instance from byte 2 of a superframe header
    // (dac_rate bit 6, sbr_flag bit 5, aac_channel_mode bit 4, ps_flag bit
    // 3). False, unconfigured, when the library refuses.
    bool Init(uint8_t headerByte);
    // One AU without its CRC: 1 with PCM (Pcm(), Samples()), 0 when the
    // library gave no samples, -e for library error e. Not configured: 0
    // with the message.
    int Decode(const uint8_t* au, int len);

    bool Configured() const { return _configured; }
    uint8_t HeaderByte() const { return _headerByte; }
    uint32_t OutputRate() const { return _rate; }
    uint8_t OutputChannels() const { return _channels; }
    // The last decoded PCM: Samples() values (all channels) interleaved.
    const int16_t* Pcm() const { return _pcm; }
    int Samples() const { return _samples; }

    // Sample-rate index (ISO/IEC 14496-3 table 1.18) of the AAC core and the
    // 2-byte AudioSpecificConfig of AAC-LC with 960-sample frames.
    static int CoreRateIndex(uint8_t headerByte);
    static uint16_t DabPlusAsc(uint8_t headerByte);

    bool verbose = true;

private:
    void* _handle = nullptr;
    bool _configured = false;
    uint8_t _headerByte = 0;
    uint32_t _rate = 0;
    uint8_t _channels = 0;
    const int16_t* _pcm = nullptr;
    int _samples = 0;
};
