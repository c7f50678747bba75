#include "dab/DabFrameDecoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void CDABFrameDecoder::Log(const char* format, ...) const
{
    if (!verbose)
        return;
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
}

CDABFrameDecoder::CDABFrameDecoder(std::shared_ptr<CAudioBackend> audioBackend) : _audio(std::move(audioBackend))
{
    InitPrbs(_prbs);
    ResetEnsemble();
    // Mode I FIC: 21 blocks with PI = 16 and 3 with PI = 15 (EN 300 401
    // clause 11.2), three coded bits per step.
    _ficDecoder.InitTrellis(3);
    _ficDecoder.SetPuncturing(15, 14, 21, 3, &_ficSrcLen, &_ficOutBits);
    if (_ficOutBits != DAB_FIC_BLOCK_BITS)
        Log("CDABFrameDecoder::CDABFrameDecoder. Errore: Parametri di depuncturing FIC errati\n");
    ensemble.selectedService = -1;
}

void CDABFrameDecoder::InitPrbs(uint8_t* table)
{
    // x^9 + x^5 + 1, register all ones (EN 300 401 clause 10.11).
    unsigned reg = 0x1FF;
    std::memset(table, 0, 511);
    for (int i = 0; i < 4088; ++i) {
        const unsigned bit = ((reg >> 8) ^ (reg >> 4)) & 1;
        reg = ((reg << 1) | bit) & 0x1FF;
        if (bit)
            table[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
}

void CDABFrameDecoder::ResetEnsemble()
{
    const int32_t selected = ensemble.selectedService;
    std::memset(&ensemble, 0, sizeof ensemble);
    ensemble.EId = 0xFFFFFFFFu;
    ensemble.selectedService = selected;
    std::memset(subch, 0, sizeof subch);
    std::memset(&audio, 0, sizeof audio);
    mscConfigured = false;
    _superframeSynced = false;
    _framesCollected = 0;
}

int CDABFrameDecoder::FindService(uint32_t sid) const
{
    for (int i = 0; i < ensemble.nServices; ++i)
        if (ensemble.services[i].SId == sid)
            return i;
    return -1;
}

void CDABFrameDecoder::SelectService(uint32_t sid)
{
    if (sid > 0xFFFF)
        return;
    if (ensemble.selectedService != static_cast<int32_t>(sid)) {
        ensemble.selectedService = static_cast<int32_t>(sid);
        mscConfigured = false;
    }
}

bool CDABFrameDecoder::DecodeFrame(const float* soft)
{
    DecodeFic(soft);
    return DecodeMsc(soft);
}

bool CDABFrameDecoder::DecodeMsc(const float* soft)
{
    for (int c = 0; c < DAB_CIFS_PER_FRAME; ++c)
        DecodeMscCif(soft, c);
    return true;
}

bool CDABFrameDecoder::DecodeMscCif(const float* soft, int cif)
{
    if (cif < 0 || cif >= DAB_CIFS_PER_FRAME)
        return false;
    // The 72 MSC symbols follow the three FIC symbols.
    DecodeMSC(soft + DAB_FIC_BLOCKS * DAB_FIC_BLOCK_SOFT, cif);
    return true;
}

bool CDABFrameDecoder::DecodeFic(const float* soft)
{
    // FIC: four blocks of 2304 soft bits, each 768 bits = three FIBs.
    for (int b = 0; b < DAB_FIC_BLOCKS; ++b) {
        uint8_t* bits = nullptr;
        _ficDecoder.Decode(soft + b * DAB_FIC_BLOCK_SOFT, &bits);
        uint8_t* out = _ficBytes + b * (DAB_FIC_BLOCK_BITS / 8);
        for (int k = 0; k < DAB_FIC_BLOCK_BITS / 8; ++k) {
            uint8_t v = 0;
            for (int j = 0; j < 8; ++j)
                v = static_cast<uint8_t>((v << 1) | (bits[8 * k + j] & 1));
            out[k] = v ^ _prbs[k % 511];
        }
    }
    int ok = 0;
    for (int f = 0; f < DAB_FIBS_PER_FRAME; ++f) {
        const uint8_t* fib = _ficBytes + f * DAB_FIB_BYTES;
        ++fibTotal;
        if (!_crc.CheckCrc(fib, DAB_FIB_BYTES))
            continue;
        ++ok;
        ++fibGood;
        ParseFIB(fib);
    }
    ensemble.nFibOk = ok;
    return true;
}

void CDABFrameDecoder::ParseFIB(const uint8_t* fib)
{
    // FIB data field: 30 bytes of FIGs, then the CRC (EN 300 401 clause 5.2.1).
    int off = 0;
    while (off < 30) {
        const uint8_t h = fib[off];
        const int type = h >> 5, len = h & 31;
        if (type == 7)
            break; // end marker 0xFF and the other type-7 headers
        if (off + 1 + len > 30)
            break; // a FIG running past the data field ends the FIB
        const uint8_t* d = fib + off + 1;
        if (type == 0)
            ParseFIG0(d, len);
        else if (type == 1)
            ParseFIG1(d, len);
        else
            Log("CDABFrameDecoder::ParseFIB. Warning!!! FIG%d/x not processed\n", type);
        off += 1 + len;
    }
}

void CDABFrameDecoder::ParseFIG0(const uint8_t* d, int len)
{
    if (len < 1)
        return;
    const int ext = d[0] & 31;
    switch (ext) {
    case 0: ParseFig0Ensemble(d, len); break;
    case 1: ParseFig0SubchOrg(d, len); break;
    case 2: ParseFig0ServiceOrg(d, len); break;
    case 17: ParseFig0ProgrammeType(d, len); break;
    case 3: case 5: case 6: case 8: case 9: case 10: case 13: case 14: case 18: case 19: case 21: case 24:
        break;
    default: Log("CDABFrameDecoder::ParseFIG0/%2d. Warning!!! Unknown type\n", ext); break;
    }
}

void CDABFrameDecoder::ParseFig0Ensemble(const uint8_t* d, int len)
{
    // FIG 0/0 (EN 300 401 clause 6.4): EId, change flags, alarm, CIF count.
    if (len < 5)
        return;
    ensemble.EId = (static_cast<uint32_t>(d[1]) << 8) | d[2];
    ensemble.changeFlags = static_cast<uint8_t>(d[3] >> 6);
    ensemble.alarmFlag = static_cast<uint8_t>((d[3] >> 5) & 1);
    ensemble.cifCountHigh = static_cast<uint8_t>(d[3] & 31);
    ensemble.cifCountLow = d[4];
    ensemble.occurrenceChange = (ensemble.changeFlags != 0 && len >= 6) ? d[5] : 0;
}

void CDABFrameDecoder::ParseFig0SubchOrg(const uint8_t* d, int len)
{
    // FIG 0/1 (EN 300 401 clause 6.2.1): short form 3 bytes, long form 4.
    int p = 1;
    while (len - p >= 3) {
        const int id = d[p] >> 2;
        const int start = ((d[p] & 3) << 8) | d[p + 1];
        if ((d[p + 2] & 0x80) == 0) {
            Log("CDABFrameDecoder::ParseFIG0/1. DAB_FIG0_SUBCH_ORG. Legacy DAB short format ignored.\n");
            p += 3;
            continue;
        }
        if (len - p < 4)
            break; // the entry does not fit in the FIG
        const int option = (d[p + 2] >> 4) & 7;
        const int level = (d[p + 2] >> 2) & 3;
        const int size = ((d[p + 2] & 3) << 8) | d[p + 3];
        int rate = 0, idx = 0;
        if (option == 0) {
            static constexpr int num[4] = {2, 1, 4, 2}, den[4] = {3, 1, 3, 1};
            rate = num[level] * size / den[level];
            idx = level;
        } else if (option == 1) {
            static constexpr int num[4] = {32, 32, 16, 32}, den[4] = {27, 21, 9, 15};
            rate = num[level] * size / den[level];
            idx = 4 + level;
        } else {
            Log("CDABFrameDecoder::ParseFIG0/1. DAB_FIG0_SUBCH_ORG. Invalid Option.\n");
        }
        DABSubchInfo& e = subch[id];
        if (!e.valid) {
            Log("CDABFrameDecoder::ParseFIG0/1. DAB_FIG0_SUBCH_ORG Adding subchannel:\n");
            Log("subch=%2d start=%5d option=%1d protlevel=%2d size=%5d rate=%5d coderateidx=%1d\n", id, start,
                        option, level, size, rate, idx);
        }
        e.valid = 1;
        e.startAddr = start;
        e.option = static_cast<uint8_t>(option);
        e.protLevel = static_cast<uint8_t>(level);
        e.size = size;
        e.bitRate = rate;
        e.codeRateIdx = static_cast<uint8_t>(idx);
        p += 4;
    }
}

int CDABFrameDecoder::AddService(uint32_t sid)
{
    if (ensemble.nServices >= DAB_MAX_SERVICES)
        return -1;
    DABServiceInfo& s = ensemble.services[ensemble.nServices];
    std::memset(&s, 0, sizeof s);
    s.SId = sid;
    return ensemble.nServices++;
}

void CDABFrameDecoder::ParseFig0ServiceOrg(const uint8_t* d, int len)
{
    // FIG 0/2 (EN 300 401 clause 6.3.1): service id, component count, then
    // two bytes per component (TMId, ASCTy/DSCTy, SubChId, P/S, CA).
    const int idBytes = (d[0] & 0x20) ? 4 : 2;
    int p = 1;
    while (len - p >= idBytes + 1) {
        uint32_t sid = 0;
        for (int k = 0; k < idBytes; ++k)
            sid = (sid << 8) | d[p + k];
        const int ncomp = d[p + idBytes] & 15;
        const int need = idBytes + 1 + 2 * ncomp;
        if (len - p < need)
            break; // the service does not fit in the FIG
        int taken = -1, takenCa = 0;
        for (int c = 0; c < ncomp; ++c) {
            const uint8_t b0 = d[p + idBytes + 1 + 2 * c], b1 = d[p + idBytes + 2 + 2 * c];
            const int tmid = b0 >> 6;
            if ((b1 & 2) && (tmid == 0 || tmid == 1)) {
                taken = b1 >> 2;
                takenCa = b1 & 1;
            }
        }
        if (taken >= 0) {
            int i = FindService(sid);
            if (i < 0) {
                i = AddService(sid);
                if (i >= 0)
                    Log("CDABFrameDecoder::ParseFIG0/2. Service Org. Added subch=%d to service 0x%X\n", taken,
                                sid);
            }
            if (i >= 0) {
                DABServiceInfo& s = ensemble.services[i];
                s.hasComponent = 1;
                s.SubChId = static_cast<uint8_t>(taken);
                s.CAflag = static_cast<uint8_t>(takenCa);
            }
        }
        p += need;
    }
}

void CDABFrameDecoder::ParseFig0ProgrammeType(const uint8_t* d, int len)
{
    // FIG 0/17 (EN 300 401 clause 8.1.5): SId, flags, international code.
    int p = 1;
    while (len - p >= 4) {
        if (d[p] == 7)
            break;
        const uint32_t sid = (static_cast<uint32_t>(d[p]) << 8) | d[p + 1];
        const int i = FindService(sid);
        if (i >= 0 && ensemble.services[i].label[0] != 0)
            ensemble.services[i].PTy = static_cast<uint8_t>(d[p + 3] & 31);
        p += 4;
    }
}

namespace {
// Copies a label of at most 16 bytes from the FIG, stopping at a 0 byte or
// at the end of the FIG; the destination is always terminated.
void CopyLabel(char* dst, const uint8_t* src, int avail)
{
    int n = 0;
    while (n < DAB_LABEL_LEN && n < avail && src[n] != 0) {
        dst[n] = static_cast<char>(src[n]);
        ++n;
    }
    std::memset(dst + n, 0, static_cast<size_t>(DAB_LABEL_LEN + 1 - n));
}
} // namespace

void CDABFrameDecoder::ParseFIG1(const uint8_t* d, int len)
{
    // FIG 1 (EN 300 401 clause 8.1.13): charset/OE/extension, identifier,
    // 16-byte label, character flag field.
    if (len < 1)
        return;
    const int ext = d[0] & 7;
    switch (ext) {
    case 0: {
        if (len < 3)
            return;
        const bool wasEmpty = ensemble.label[0] == 0;
        CopyLabel(ensemble.label, d + 3, len - 3);
        if (wasEmpty)
            Log("CDABFrameDecoder::ParseFIG1/0. Ensemble Label Added. id=0x%04X  ------> %s\n",
                        (d[1] << 8) | d[2], ensemble.label);
        break;
    }
    case 1:
    case 5: {
        const int idBytes = ext == 1 ? 2 : 4;
        if (len < 1 + idBytes)
            return;
        uint32_t sid = 0;
        for (int k = 0; k < idBytes; ++k)
            sid = (sid << 8) | d[1 + k];
        int i = FindService(sid);
        if (i < 0) {
            if (ensemble.nServices >= DAB_MAX_SERVICES) {
                Log("CDABFrameDecoder::ParseFIG1/%d. Warning!!! Max number of services reached\n", ext);
                return;
            }
            i = AddService(sid);
            CopyLabel(ensemble.services[i].label, d + 1 + idBytes, len - 1 - idBytes);
            if (ext == 1)
                Log("CDABFrameDecoder::ParseFIG1/1. Service Label Added. id=0x%04X - %s\n", sid,
                            ensemble.services[i].label);
            else
                Log("CDABFrameDecoder::ParseFIG1/5. DATA Service Label Added. id=0x%08X - %s\n", sid,
                            ensemble.services[i].label);
        } else {
            CopyLabel(ensemble.services[i].label, d + 1 + idBytes, len - 1 - idBytes);
        }
        break;
    }
    case 4: Log("CDABFrameDecoder::ParseFIG1/4. Warning!!! DAB_FIG1_SERVICE_COMP not processed\n"); break;
    case 6: break;
    default: Log("CDABFrameDecoder::ParseFIG1/%d. WARNING!!! Unknown Extension\n", ext); break;
    }
}
