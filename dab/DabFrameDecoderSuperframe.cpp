// DAB+ part of the frame decoder (ETSI TS 102 563): superframes of five
// logical frames, the Fire-coded header, Reed-Solomon correction over the
// virtual interleaver, the AU table and CRCs, AAC decoding and the queueing
// of one PCM frame per AU to the audio output.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dab/DabFrameDecoder.h"

namespace {
// Clause 5.2, table 2: AUs per superframe and the start of AU 0.
void AuLayout(uint8_t b, int* nAus, int* start0)
{
    const bool dac48 = (b >> 6) & 1, sbr = (b >> 5) & 1;
    if (sbr) {
        *nAus = dac48 ? 3 : 2;
        *start0 = dac48 ? 6 : 5;
    } else {
        *nAus = dac48 ? 6 : 4;
        *start0 = dac48 ? 11 : 8;
    }
}
} // namespace

bool CDABFrameDecoder::CheckFireCode(const uint8_t* sf)
{
    // g(x) = x^16 + x^14 + x^13 + x^12 + x^11 + x^5 + x^3 + x^2 + x + 1 over
    // the 72 bits of bytes 2 ... 10 (clause 5.2).
    uint16_t reg = 0;
    for (int i = 2; i < 11; ++i)
        for (int k = 7; k >= 0; --k) {
            const unsigned fb = ((reg >> 15) ^ (sf[i] >> k)) & 1;
            reg = static_cast<uint16_t>((reg << 1) ^ (fb ? 0x782F : 0));
        }
    return reg == ((sf[0] << 8) | sf[1]);
}

void CDABFrameDecoder::DecodeLogicalFrame(const uint8_t* bytes, int n)
{
    if (bytes == nullptr || n != _mscOutputBytes || n < 11 || _superframe.size() != static_cast<size_t>(5 * n))
        return;
    _aac.verbose = verbose;
    _pad.verbose = verbose;
    _audio.verbose = verbose;
    if (!_superframeSynced && _framesCollected == 0) {
        // A superframe starts with a valid Fire code and rfa 0.
        if (!CheckFireCode(bytes) || (bytes[2] & 0x80)) {
            _goodAus = 0;
            audio.nAuDecoded = 0;
            return;
        }
        Log("CDABFrameDecoder::DecodeDABPlus. Header Detected\n");
        ++plusStats.headersDetected;
        _superframeCount = 0;
        _fireFailures = 0;
    }
    std::memcpy(_superframe.data() + static_cast<size_t>(_framesCollected) * n, bytes, static_cast<size_t>(n));
    if (++_framesCollected == 5) {
        _framesCollected = 0;
        _goodAus = 0;
        DecodeSuperFrame();
        ++_superframeCount;
    }
}

void CDABFrameDecoder::_ReadAuTable(const uint8_t* sf)
{
    int start0 = 0;
    AuLayout(sf[2], &_nAus, &start0);
    _auStart[0] = start0;
    // 12-bit start addresses of AUs 1 ... n-1 from byte 3, MSB first.
    for (int k = 1; k < _nAus; ++k) {
        const int bit = 24 + 12 * (k - 1), byte = bit / 8;
        const int v = (sf[byte] << 8) | sf[byte + 1];
        _auStart[k] = (bit % 8 == 0) ? (v >> 4) : (v & 0x0FFF);
    }
    // The last AU ends with the RS data part.
    const int end = _viRows * CDABReedSolomon::kK;
    for (int k = 0; k < _nAus; ++k)
        _auLen[k] = (k + 1 < _nAus ? _auStart[k + 1] : end) - _auStart[k];
}

void CDABFrameDecoder::_ConfigureAudio(uint8_t b)
{
    _aacReinit = false;
    if (!_aac.Init(b)) {
        // No output while the decoder is unconfigured.
        _samplesPerAuCh = _samplesPerAu = 0;
        _audio.Stop();
        return;
    }
    _samplesPerAuCh = static_cast<int>(_aac.OutputRate() * 120 / 1000 / static_cast<uint32_t>(_nAus));
    _samplesPerAu = _samplesPerAuCh * _aac.OutputChannels();
    _audio.Stop();
    _audio.Open(_aac.OutputRate(), _aac.OutputChannels());
}

bool CDABFrameDecoder::DecodeDABPlusHeader()
{
    const uint8_t* sf = _superframe.data();
    if (CheckFireCode(sf)) {
        _fireFailures = 0;
        if (sf[2] & 0x80)
            Log("CDABFrameDecoder::DecodeDABPlusHeader. WARNING. rfa=1. Header may be invalid\n");
        const uint8_t b = sf[2];
        _dacRate = (b >> 6) & 1;
        _sbrFlag = (b >> 5) & 1;
        _aacChannelMode = (b >> 4) & 1;
        _psFlag = (b >> 3) & 1;
        _mpegSurround = b & 7;
        _ReadAuTable(sf);
        if (!_superframeSynced) {
            Log("CDABFrameDecoder::DecodeDABPlusHeader. SuperFrame Synced\n");
            Log("dac_rate=%d sbr_flag=%d aac_mode=%d ps_mode=%d surround=%1d nAUs=%d\n", _dacRate, _sbrFlag,
                _aacChannelMode, _psFlag, _mpegSurround, _nAus);
            _ConfigureAudio(b);
            _superframeSynced = true;
            ++plusStats.syncs;
        } else if (_aacReinit || ((b ^ _aac.HeaderByte()) & 0x78) != 0) {
            // The audio parameters changed (or the decoder gave up on the
            // stream): the decoder and the output start again as at sync.
            Log("CDABFrameDecoder::DecodeDABPlusHeader. Audio parameters changed. Reconfiguring\n");
            Log("dac_rate=%d sbr_flag=%d aac_mode=%d ps_mode=%d surround=%1d nAUs=%d\n", _dacRate, _sbrFlag,
                _aacChannelMode, _psFlag, _mpegSurround, _nAus);
            _ConfigureAudio(b);
            ++plusStats.reconfigurations;
        }
        return true;
    }
    Log("CDABFrameDecoder::DecodeSuperFrame. %6d Fire code error\n", _superframeCount);
    ++plusStats.fireErrors;
    if (++_fireFailures >= 5) {
        Log("CDABFrameDecoder::DecodeDABPlus. SuperFrame Sync Lost\n");
        if (_superframeSynced)
            ++plusStats.syncLosses;
        _superframeSynced = false;
        return false;
    }
    if (!_superframeSynced)
        return false;
    // Sync kept: the AU count of the last good header, the addresses as the
    // bytes now read (every AU still passes its CRC test).
    const int n = _nAus;
    int start0 = 0, dummy = 0;
    AuLayout(static_cast<uint8_t>((_dacRate << 6) | (_sbrFlag << 5)), &dummy, &start0);
    const uint8_t saved = _superframe[2];
    _superframe[2] = static_cast<uint8_t>((saved & 0x9F) | (_dacRate << 6) | (_sbrFlag << 5));
    _ReadAuTable(sf);
    _superframe[2] = saved;
    _nAus = n;
    return true;
}

void CDABFrameDecoder::_PlaySilence()
{
    ++plusStats.silentFrames;
    ++plusStats.framesPlayed;
    _audio.Play(nullptr, _samplesPerAuCh);
}

void CDABFrameDecoder::DecodeSuperFrame()
{
    const int rows = _viRows, cols = CDABReedSolomon::kN;
    if (rows < 1 || _superframeSize != rows * cols)
        return;
    // Virtual de-interleaving: byte j belongs to row j mod rows, column j
    // div rows (clause 6.1); each row is one RS(120,110) codeword.
    uint8_t* sf = _superframe.data();
    uint8_t* rowsBuf = _viBuffer.data();
    for (int j = 0; j < _superframeSize; ++j)
        rowsBuf[(j % rows) * cols + j / rows] = sf[j];
    for (int r = 0; r < rows; ++r) {
        const int fixed = _rs.Decode(rowsBuf + r * cols);
        if (fixed > 0)
            plusStats.rsCorrectedBytes += static_cast<uint64_t>(fixed);
        else if (fixed < 0)
            ++plusStats.rsFailedRows;
    }
    for (int j = 0; j < _superframeSize; ++j)
        sf[j] = rowsBuf[(j % rows) * cols + j / rows];

    const bool decode = DecodeDABPlusHeader();
    audio.superframeSynced = _superframeSynced ? 1 : 0;
    audio.dacRate = _dacRate;
    audio.sbrFlag = _sbrFlag;
    audio.aacChannelMode = _aacChannelMode;
    audio.psFlag = _psFlag;
    audio.mpegSurroundConfig = _mpegSurround;
    if (!decode) {
        audio.nAuDecoded = 0;
        return;
    }
    ++plusStats.superframes;
    const int end = rows * CDABReedSolomon::kK;
    for (int i = 0; i < _nAus; ++i) {
        const int s = _auStart[i], L = _auLen[i];
        if (s < 0 || L < 3 || s + L > end) {
            Log("CDABFrameDecoder::DecodeSuperFrame. AU extends beyond superframe. Skipped\n");
            ++plusStats.ausSkipped;
            _PlaySilence();
            continue;
        }
        const uint8_t* au = sf + s;
        if (!_auCrc.CheckCrc(au, L)) {
            Log("CDABFrameDecoder::DecodeSuperFrame. %6d AU=%d crc error\n", _superframeCount, i);
            ++plusStats.ausCrcError;
            _PlaySilence();
            continue;
        }
        if (!_aac.Configured()) {
            _aac.Decode(au, L - 2); // prints that the decoder is not configured
            _PlaySilence();
            continue;
        }
        // A data stream element first (id 100, ISO/IEC 14496-3) carries the
        // PAD: its second byte is the PAD length (TS 102 563 clause 5.4).
        int padLen = 0;
        if ((au[0] >> 5) == 4) {
            padLen = au[1];
            if (2 + padLen > L - 2) {
                Log("CDABFrameDecoder::DecodeSuperFrame. PAD longer than the AU. Skipped\n");
                ++plusStats.ausSkipped;
                _PlaySilence();
                continue;
            }
        }
        const int r = _aac.Decode(au, L - 2);
        if (padLen > 0)
            _pad.Parse(au + 2, padLen);
        if (r == -21) {
            Log("CDABFrameDecoder::DecodeSuperFrame. Resyncing\n");
            ++plusStats.aacErrors;
            _framesCollected = 0;
            _aacReinit = true;
            break;
        }
        if (r == 1) {
            ++_goodAus;
            ++plusStats.ausGood;
            ++plusStats.framesPlayed;
            _audio.Play(_aac.Pcm(), _samplesPerAuCh, _aac.Samples());
        } else {
            if (r < 0)
                ++plusStats.aacErrors;
            _PlaySilence();
        }
    }
    audio.nAuDecoded = _goodAus;
}

void CDABFrameDecoder::SetMute(bool mute)
{
    Log("CDABFrameDecoder::CDABFrameDecoder. SetMute(%d)\n", mute ? 1 : 0);
    _audio.SetMute(mute);
}

void CDABFrameDecoder::SetVolume(float db)
{
    if (!std::isfinite(db))
        return;
    if (db > 0.0f)
        db = 0.0f;
    _audio.SetVolume(std::pow(10.0f, db / 20.0f));
    Log("CDABFrameDecoder::CDABFrameDecoder. SetVolume(%f)\n", static_cast<double>(db));
}
