/*
 * Wraps one FAAD2 decoder instance for DAB+ access units. Init builds a fresh instance from
 * superframe header byte 2. The header's rate, SBR and channel bits are turned into a two-byte
 * AudioSpecificConfig, because the stream carries none. Decode must follow a successful Init, and
 * each call replaces the PCM pointer and sample count read through Pcm() and Samples().
 */
#include "dab/DabAacDecoder.h"

#include <neaacdec.h>

#include <cstdio>
#include <stdexcept>

namespace {
NeAACDecHandle H(void* h) { return static_cast<NeAACDecHandle>(h); }
} // namespace

CDABAacDecoder::CDABAacDecoder()
{
    _handle = NeAACDecOpen();
    if (_handle == nullptr) {
        std::printf("CDABAacDecoder::CDABAacDecoder. Errore apertura NeAACDecOpen()\n");
        throw std::runtime_error("CDABAacDecoder::CDABAacDecoder. Errore apertura NeAACDecOpen()");
    }
}

CDABAacDecoder::~CDABAacDecoder()
{
    if (_handle)
        NeAACDecClose(H(_handle));
}

int CDABAacDecoder::CoreRateIndex(uint8_t b)
{
    // The core rates are 48/32 kHz (indices 3/5), or 24/16 kHz (indices 6/8) when SBR halves the
    // core.
    const bool dac48 = (b >> 6) & 1, sbr = (b >> 5) & 1;
    // 48 and 32 kHz; with SBR the core runs at half: 24 and 16 kHz.
    if (sbr)
        return dac48 ? 6 : 8;
    return dac48 ? 3 : 5;
}

uint16_t CDABAacDecoder::DabPlusAsc(uint8_t b)
{
    // audioObjectType 2 (AAC-LC, 5 bits), samplingFrequencyIndex (4),
    // channelConfiguration (4), GASpecificConfig: frameLengthFlag 1 (960
    // samples), dependsOnCoreCoder 0, extensionFlag 0.
    const int chCfg = ((b >> 4) & 1) + 1;
    // Example: b=0x50 (dac48, no SBR, channel mode 1) gives rate index 3 and channel configuration
    // 2. The result is 0x1000|0x180|0x10|0x4 = 0x1194, sent as the bytes 0x11, 0x94.
    return static_cast<uint16_t>((2 << 11) | (CoreRateIndex(b) << 7) | (chCfg << 3) | (1 << 2));
}

bool CDABAacDecoder::Init(uint8_t b)
{
    // State is reset before anything can fail, so a failed Init leaves Decode returning 0 with no
    // PCM.
    _configured = false;
    _samples = 0;
    _pcm = nullptr;
    if (_handle)
        NeAACDecClose(H(_handle));
    _handle = NeAACDecOpen();
    if (_handle == nullptr) {
        std::printf("CDABAacDecoder::Init. Errore apertura NeAACDecOpen()\n");
        return false;
    }
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(H(_handle));
    const bool dac48 = (b >> 6) & 1, sbr = (b >> 5) & 1;
    // The default rate is 24000 or 16000 with SBR, doubled to 48000 or 32000 without it.
    unsigned long defRate = dac48 ? 24000 : 16000;
    if (!sbr)
        defRate *= 2;
    cfg->defObjectType = LC;
    cfg->defSampleRate = defRate;
    cfg->outputFormat = FAAD_FMT_16BIT;
    if (NeAACDecSetConfiguration(H(_handle), cfg) != 1) {
        std::printf("CDABAacDecoder::Init. Errore in NeAACDecSetConfiguration()\n");
        return false;
    }
    // The library cannot start without configuration bytes; the header's
    // parameters are handed over as the AudioSpecificConfig they stand for.
    const uint16_t asc = DabPlusAsc(b);
    unsigned char ascBytes[2] = {static_cast<unsigned char>(asc >> 8), static_cast<unsigned char>(asc & 0xFF)};
    unsigned long rate = 0;
    unsigned char channels = 0;
    if (NeAACDecInit2(H(_handle), ascBytes, 2, &rate, &channels) < 0) {
        std::printf("CDABAacDecoder::Init. Errore in NeAACDecInit()\n");
        return false;
    }
    // The rate and channel count kept are the ones NeAACDecInit2 reports.
    _rate = static_cast<uint32_t>(rate);
    _channels = channels;
    _headerByte = b;
    _configured = true;
    return true;
}

int CDABAacDecoder::Decode(const uint8_t* au, int len)
{
    // Pcm() is cleared on every call, so it never shows the previous AU after a failure.
    _samples = 0;
    _pcm = nullptr;
    if (!_configured) {
        if (verbose)
            std::printf("CDABAacDecoder::Decode. AAC Decoder not configured\n");
        return 0;
    }
    if (au == nullptr || len <= 0)
        return 0;
    NeAACDecFrameInfo info{};
    void* out = NeAACDecDecode(H(_handle), &info, const_cast<unsigned char*>(au), static_cast<unsigned long>(len));
    if (info.error != 0) {
        if (verbose)
            std::printf("CDABAacDecoder::Decode. NeAACDecDecode error %d [%s]\n", info.error,
                        NeAACDecGetErrorMessage(info.error));
        return -static_cast<int>(info.error);
    }
    if (out == nullptr || info.samples == 0)
        return 0;
    // Pcm() holds the buffer pointer NeAACDecDecode returned, without copying. info.samples counts
    // all channels together.
    _pcm = static_cast<const int16_t*>(out);
    _samples = static_cast<int>(info.samples);
    return 1;
}
