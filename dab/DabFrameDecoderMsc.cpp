// MSC part of the frame decoder: the selected service's sub-channel is cut
// from each CIF, time de-interleaved (EN 300 401 clause 12), EEP decoded
// (clause 11.3.2) and descrambled (clause 10.11).
#include <cstdio>
#include <new>

#include "dab/DabFrameDecoder.h"

namespace {

struct EepProfile {
    int n, PI1, PI2, L1, L2, Q, I; // PI 1-based
};

// Clause 11.3.2, tables 8 (EEP-A) and 9 (EEP-B). False when the bit rate
// gives n < 1 (no puncturing geometry exists).
bool Profile(int option, int level, int bitRate, EepProfile* p)
{
    if (option == 0) {
        const int n = bitRate / 8;
        if (n < 1)
            return false;
        switch (level) {
        case 0: *p = {n, 24, 23, 6 * n - 3, 3, 4, 192 * n}; break;
        case 1:
            *p = n > 1 ? EepProfile{n, 14, 13, 2 * n - 3, 4 * n + 3, 3, 192 * n} : EepProfile{1, 13, 12, 5, 1, 3, 192};
            break;
        case 2: *p = {n, 8, 7, 6 * n - 3, 3, 2, 192 * n}; break;
        case 3: *p = {n, 3, 2, 4 * n - 3, 2 * n + 3, 2, 192 * n}; break;
        default: return false;
        }
        return true;
    }
    // Any other option is taken as EEP-B.
    const int n = bitRate / 32;
    if (n < 1 || level < 0 || level > 3)
        return false;
    static constexpr int pi1[4] = {10, 6, 4, 2}, q[4] = {3, 2, 2, 2};
    *p = {n, pi1[level], pi1[level] - 1, 24 * n - 3, 3, q[level], 768 * n};
    return true;
}

} // namespace

bool CDABFrameDecoder::MSCServiceConfigure(int subChId)
{
    mscConfigured = false;
    Log("CDABFrameDecoder::MSCServiceConfigure. Configuring MSC Decoder for the audio service 0x%04X\n",
        static_cast<unsigned>(ensemble.selectedService));
    if (subChId < 0 || subChId >= DAB_MAX_SUBCH) {
        Log("CDABFrameDecoder::MSCServiceConfigure. Invalid sub-channel %d. Service not configured\n", subChId);
        return false;
    }
    const DABSubchInfo& e = subch[subChId];
    if (e.size <= 0) {
        Log("CDABFrameDecoder::MSCServiceConfigure. nCU=0. Service not configured\n");
        return false;
    }
    // Clause 6.2.1: the sub-channel lies inside the 864 CU of a CIF.
    if (e.startAddr < 0 || e.size > DAB_CU_PER_CIF || e.startAddr + e.size > DAB_CU_PER_CIF) {
        Log("CDABFrameDecoder::MSCServiceConfigure. Start=%d nCU=%d outside the CIF. Service not configured\n",
            e.startAddr, e.size);
        return false;
    }
    const int cifSize = e.size * DAB_CU_BITS, cifStart = e.startAddr * DAB_CU_BITS;
    Log("nCU=%4d Start=%4d CIFSize=%5d CIFStart=%d\n", e.size, e.startAddr, cifSize, cifStart);

    EepProfile p{};
    if (!Profile(e.option, e.protLevel, e.bitRate, &p)) {
        Log("CDABFrameDecoder::MSCServiceConfigure. No EEP profile for option %d level %d rate %d. Service not "
            "configured\n", e.option, e.protLevel, e.bitRate);
        return false;
    }
    // Checked before anything changes: the decoder keeps its geometry and
    // the de-interleaver its store when the entry is refused.
    int srcLen = 0, outBits = 0;
    {
        // The geometry alone: no decoder buffers are built for a refused entry.
        if (p.Q < 2 || p.Q > 4 || p.L1 < 1 ||
            !CDABCcDecoder::PuncturingGeometry(p.PI1 - 1, p.PI2 - 1, p.L1, p.L2, &srcLen, &outBits) ||
            srcLen != cifSize || outBits != p.I || outBits % 8 != 0) {
            Log("CDABFrameDecoder::MSCServiceConfigure. SrcLen=%d differs from CIFSize=%d. Service not configured\n",
                srcLen, cifSize);
            return false;
        }
    }
    // DAB+ superframe: five logical frames in rows of bit rate / 8 bytes
    // (ETSI TS 102 563 clause 6.1).
    const int outBytes = outBits / 8, sfSize = 5 * outBytes, rows = e.bitRate / 8;
    if (rows < 1 || sfSize < rows || sfSize % rows != 0) {
        Log("CDABFrameDecoder::MSCServiceConfigure. FrameSize=%d Rows=%d. Service not configured\n", sfSize, rows);
        return false;
    }

    if (!_deinterleaver.SetCifSize(cifSize))
        return false;
    _mscDecoder.InitTrellis(p.Q);
    _mscDecoder.SetPuncturing(p.PI1 - 1, p.PI2 - 1, p.L1, p.L2, &srcLen, &outBits);
    _mscCifSize = cifSize;
    _mscCifStart = cifStart;
    Log("PI1=%2d PI2=%2d L1=%3d L2=%3d numy=%1d I=%3d SrcLen=%5d DstLen=%5d OutputBytes=%d\n", p.PI1 - 1, p.PI2 - 1,
        p.L1, p.L2, p.Q, p.I, srcLen, outBits, outBytes);
    try {
        _mscOutputBytes = outBytes;
        _mscBytes.assign(static_cast<size_t>(outBytes), 0);
        _superframeSize = sfSize;
        _superframe.assign(static_cast<size_t>(sfSize), 0);
        if (sfSize != _viFrameSize || rows != _viRows) {
            _viBuffer.assign(static_cast<size_t>(sfSize), 0);
            _viFrameSize = sfSize;
            _viRows = rows;
            _viCols = sfSize / rows;
            Log("CDABVirtualInterleaver::SetParams. FrameSize=%d Rows=%d Cols=%d\n", _viFrameSize, _viRows, _viCols);
        }
    } catch (const std::bad_alloc&) {
        Log("CDABFrameDecoder::MSCServiceConfigure. Errore allocazione memoria\n");
        _mscOutputBytes = 0;
        return false;
    }
    _superframeSynced = false;
    _framesCollected = 0;
    mscConfigured = true;
    return true;
}

void CDABFrameDecoder::DecodeMSC(const float* mscSoft, int c)
{
    if (ensemble.selectedService < 0)
        return;
    if (!mscConfigured) {
        const int i = FindService(static_cast<uint32_t>(ensemble.selectedService));
        if (i < 0 || !ensemble.services[i].hasComponent)
            return;
        if (!MSCServiceConfigure(ensemble.services[i].SubChId))
            return;
    }
    float* deint = nullptr;
    if (!_deinterleaver.Process(mscSoft + c * DAB_CIF_SOFT + _mscCifStart, &deint))
        return;
    uint8_t* bits = nullptr;
    if (!_mscDecoder.Decode(deint, &bits))
        return;
    // Bits most significant first; energy dispersal restarts with every
    // logical frame (clause 10.11).
    for (int k = 0; k < _mscOutputBytes; ++k) {
        uint8_t v = 0;
        for (int j = 0; j < 8; ++j)
            v = static_cast<uint8_t>((v << 1) | (bits[8 * k + j] & 1));
        _mscBytes[k] = v ^ _prbs[k % 511];
    }
    AddLogicalFrame(_mscBytes.data(), _mscOutputBytes);
}

void CDABFrameDecoder::AddLogicalFrame(const uint8_t* bytes, int n)
{
    ++mscFramesDecoded;
    if (logicalFrameSink)
        logicalFrameSink(bytes, n);
    DecodeLogicalFrame(bytes, n);
}
