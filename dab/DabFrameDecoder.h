// Frame decoder of one DAB transmission frame (mode I): the Fast
// Information Channel (depuncturing, convolutional decoding, energy
// dispersal, FIB CRC) and the FIG parsing into the ensemble records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dab/DabAacDecoder.h"
#include "dab/DabCcDecoder.h"
#include "dab/DabCrc.h"
#include "dab/DabPad.h"
#include "dab/DabReedSolomon.h"
#include "dab/DabTimeDeinterleaver.h"
#include "dab/DabTypes.h"
#include "dab/DabXAudio2.h"

constexpr int DAB_SOFTBITS_PER_SYMBOL = 3072;
constexpr int DAB_DATA_SYMBOLS = 75;
constexpr int DAB_FIC_SYMBOLS = 3;
constexpr int DAB_FIC_BLOCKS = 4;
constexpr int DAB_FIC_BLOCK_SOFT = 2304;
constexpr int DAB_FIC_BLOCK_BITS = 768;
constexpr int DAB_FIB_BYTES = 32;
constexpr int DAB_FIBS_PER_FRAME = 12;
constexpr int DAB_CIFS_PER_FRAME = 4;
constexpr int DAB_CU_PER_CIF = 864;
constexpr int DAB_CU_BITS = 64;
constexpr int DAB_CIF_SOFT = DAB_CU_PER_CIF * DAB_CU_BITS;

// Counters of the DAB+ audio path since construction (diagnostics, the
// harness and the tests).
struct DABPlusStats {
    uint64_t superframes = 0;     // superframes decoded (header good or tolerated)
    uint64_t headersDetected = 0; // "Header Detected" (superframe start found)
    uint64_t syncs = 0;           // superframe synchronisations
    uint64_t syncLosses = 0;
    uint64_t fireErrors = 0;      // headers with a wrong Fire code
    uint64_t rsCorrectedBytes = 0;
    uint64_t rsFailedRows = 0;
    uint64_t ausGood = 0;
    uint64_t ausCrcError = 0;
    uint64_t ausSkipped = 0;      // AU bounds or PAD length out of range
    uint64_t aacErrors = 0;
    uint64_t framesPlayed = 0;    // frames handed to the audio output (silent ones included)
    uint64_t silentFrames = 0;
    uint64_t reconfigurations = 0; // decoder re-initialised while synchronised
};

class CDABFrameDecoder {
public:
    // Throws std::runtime_error when ".crctabs.dab" is missing or short, or
    // the AAC library cannot be opened. audioBackend: where the DAB audio
    // plays (null: the process's back end).
    explicit CDABFrameDecoder(std::shared_ptr<CAudioBackend> audioBackend = nullptr);
    CDABFrameDecoder(const CDABFrameDecoder&) = delete;
    CDABFrameDecoder& operator=(const CDABFrameDecoder&) = delete;

    // 75 x 3072 soft bits: three FIC symbols, then 72 MSC symbols. The same
    // as DecodeFic on the first three symbols, then DecodeMsc.
    bool DecodeFrame(const float* soft);
    // The FIC part: 3 x 3072 soft bits (four blocks of 2304), twelve FIBs.
    bool DecodeFic(const float* ficSoft);
    // The MSC part of the frame (the selected service's sub-channel): the
    // whole frame of 75 x 3072 soft bits, as for DecodeFrame.
    bool DecodeMsc(const float* soft);
    // One CIF (0 ... 3) of the MSC part: the frame's soft bits as for
    // DecodeMsc, of which only the 18 symbols of that CIF are read. Calling
    // it for CIFs 0 to 3 in order is DecodeMsc; the demodulator calls it as
    // soon as each CIF's symbols are in, so the decoding of a frame is
    // spread over the frame instead of falling on its last packet.
    bool DecodeMscCif(const float* soft, int cif);
    void ResetEnsemble();
    int FindService(uint32_t sid) const;

    // One 32-byte FIB (CRC already checked).
    void ParseFIB(const uint8_t* fib);
    // FIG data: the byte after the FIG header and the FIG length (the
    // header's 5-bit length, which counts that first data byte).
    void ParseFIG0(const uint8_t* d, int len);
    void ParseFIG1(const uint8_t* d, int len);

    // Service ids above 0xFFFF are refused; a new id clears the MSC set-up.
    void SelectService(uint32_t sid);

    // Sets up the MSC decoding of a sub-channel (FIG 0/1 long form, equal
    // error protection): time de-interleaver, puncturing profile, output and
    // superframe buffers. False, with the MSC left unconfigured, for ids
    // outside 0..63, a size of 0 (not received yet) or a geometry that does
    // not fit (outside the CIF, no puncturing profile for the bit rate, a
    // size other than the profile's coded length).
    bool MSCServiceConfigure(int subChId);

    // Receives every decoded logical frame of the selected sub-channel
    // (energy dispersal removed): bytes and their count.
    std::function<void(const uint8_t*, int)> logicalFrameSink;

    // One logical frame of the selected sub-channel into the DAB+ superframe
    // assembly (ETSI TS 102 563 clause 5): what DecodeFrame does with each
    // decoded CIF. n must be the configured frame length.
    void DecodeLogicalFrame(const uint8_t* bytes, int n);
    // Superframe header check (TS 102 563 clause 5.2): Fire code over bytes
    // 2 ... 10 against bytes 0-1.
    static bool CheckFireCode(const uint8_t* sf);
    void DecodeSuperFrame();
    bool DecodeDABPlusHeader();

    // Mute and volume of the DAB audio (the channel object takes the lock).
    void SetMute(bool mute);
    // dB, clamped to at most 0; non-finite levels are refused.
    void SetVolume(float db);

    CDABXAudio2& Audio() { return _audio; }
    DABPlusStats plusStats;

    // The 511-byte energy-dispersal table (EN 300 401 clause 10.11).
    static void InitPrbs(uint8_t* table);

    DABEnsembleInfo ensemble{};
    DABSubchInfo subch[DAB_MAX_SUBCH]{};
    DABAudioInfo audio{};
    bool mscConfigured = false;
    // Logical frames decoded since construction.
    uint64_t mscFramesDecoded = 0;
    // Counters for diagnostics: FIBs seen and FIBs with a correct CRC since
    // construction.
    uint64_t fibTotal = 0;
    uint64_t fibGood = 0;
    // Console messages of the FIG parsing (on by default).
    bool verbose = true;

private:
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void ParseFig0Ensemble(const uint8_t* d, int len);
    void ParseFig0SubchOrg(const uint8_t* d, int len);
    void ParseFig0ServiceOrg(const uint8_t* d, int len);
    void ParseFig0ProgrammeType(const uint8_t* d, int len);
    int AddService(uint32_t sid);

    CDABCcDecoder _ficDecoder;
    CDABCcDecoder _mscDecoder;
    int _ficSrcLen = 0;
    int _ficOutBits = 0;
    uint8_t _prbs[511];
    CDABCrc _crc;
    uint8_t _ficBytes[DAB_FIC_BLOCKS * DAB_FIC_BLOCK_BITS / 8];

    // MSC sub-channel of the selected service.
    void DecodeMSC(const float* mscSoft, int cif);
    void AddLogicalFrame(const uint8_t* bytes, int n);
    int _mscCifSize = 0;  // bits
    int _mscCifStart = 0; // bits
    CDABTimeDeinterleaver _deinterleaver;
    int _mscOutputBytes = 0;
    std::vector<uint8_t> _mscBytes;
    // DAB+ superframe of five logical frames and the geometry of its
    // Reed-Solomon (virtual) interleaver (ETSI TS 102 563 clause 6).
    int _superframeSize = 0;
    std::vector<uint8_t> _superframe;
    int _viRows = 0, _viFrameSize = 0, _viCols = 0;
    std::vector<uint8_t> _viBuffer;
    bool _superframeSynced = false;
    int _framesCollected = 0;
    int _superframeCount = 0;
    int _fireFailures = 0;
    CDABReedSolomon _rs;
    CDABCrc _auCrc;
    uint8_t _dacRate = 0, _sbrFlag = 0, _aacChannelMode = 0, _psFlag = 0, _mpegSurround = 0;
    int _nAus = 0;
    int _auStart[6] = {};
    int _auLen[6] = {};
    int _goodAus = 0;
    bool _aacReinit = false;
    int _samplesPerAuCh = 0, _samplesPerAu = 0;
    CDABAacDecoder _aac;
    CDABPad _pad;
    CDABXAudio2 _audio;
    void _ConfigureAudio(uint8_t headerByte);
    void _PlaySilence();
    void _ReadAuTable(const uint8_t* sf);
};
