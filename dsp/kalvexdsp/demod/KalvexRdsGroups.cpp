/*
 * Computes RDS syndromes by multiplying the received bits with the parity-check rows, and
 * checkwords by polynomial division over GF(2). It also encodes blocks, and RdsDecodeGroup writes
 * a group's PI, service name and radiotext into the caller's station record. RdsDecodeGroup checks
 * no syndromes itself, so its groups should already have passed RdsIsGroup. The caller keeps the
 * record and the text A/B flag from one group to the next.
 */
#include "dsp/kalvexdsp/demod/KalvexRdsGroups.h"

#include <cstring>

namespace {

// Parity-check matrix H of IEC 62106 Annex B, one 10-bit row per received
// bit, first row for the first bit (bit 25 of the block).
constexpr uint16_t kParityCheck[26] = {0x200, 0x100, 0x080, 0x040, 0x020, 0x010, 0x008, 0x004, 0x002,
                                       0x001, 0x2DC, 0x16E, 0x0B7, 0x287, 0x39F, 0x313, 0x355, 0x376,
                                       0x1BB, 0x201, 0x3DC, 0x1EE, 0x0F7, 0x2A7, 0x38F, 0x31B};

constexpr uint32_t kGenerator = 0x5B9; // x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1

} // namespace

uint32_t RdsSyndrome(uint32_t block26)
{
    // Each set bit XORs its row of H into the syndrome, which is a matrix-vector product over
    // GF(2); bit 25 meets row 0.
    uint32_t s = 0;
    for (int i = 0; i < 26; ++i)
        if ((block26 >> (25 - i)) & 1u)
            s ^= kParityCheck[i];
    return s;
}

uint32_t RdsCheckword(uint16_t info)
{
    // The 16 info bits are shifted up 10 and reduced from bit 25 down to bit 10 by the generator
    // aligned under each set top bit. Example: info 1 gives 0x400, then 0x400 XOR 0x5B9 = 0x1B9,
    // so the checkword is 0x1B9.
    uint32_t r = (uint32_t)info << 10;
    for (int i = 25; i >= 10; --i)
        if ((r >> i) & 1u)
            r ^= kGenerator << (i - 10);
    return r & 0x3FFu;
}

uint32_t RdsEncodeBlock(uint16_t info, uint32_t offset)
{
    return ((uint32_t)info << 10) | ((RdsCheckword(info) ^ offset) & 0x3FFu);
}

bool RdsIsGroup(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Any one wrong syndrome rejects the group, while block C is accepted with either the C or the
    // C' syndrome.
    if (RdsSyndrome(a) != RDS_SYNDROME_A || RdsSyndrome(b) != RDS_SYNDROME_B || RdsSyndrome(d) != RDS_SYNDROME_D)
        return false;
    const uint32_t sc = RdsSyndrome(c);
    return sc == RDS_SYNDROME_C || sc == RDS_SYNDROME_CP;
}

char RdsStoredChar(uint8_t code, bool isRt)
{
    if (code >= 0x20 && code != 0xFF)
        return (char)code;
    if (isRt && code == 0x0D)
        return 0;
    return ' ';
}

bool RdsDecodeGroup(RdsStationRecord& station, uint8_t& textAB, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Bits 25 to 10 of each block are the information word; the checkword bits are dropped.
    const uint16_t infoA = (uint16_t)((a >> 10) & 0xFFFFu);
    const uint16_t infoB = (uint16_t)((b >> 10) & 0xFFFFu);
    const uint16_t infoC = (uint16_t)((c >> 10) & 0xFFFFu);
    const uint16_t infoD = (uint16_t)((d >> 10) & 0xFFFFu);

    bool piChanged = false;
    // A new PI clears the whole record and the A/B flag, so the name and text of the previous
    // station never mix with the new one.
    if (infoA != station.pi) {
        std::memset(&station, 0, sizeof(station));
        textAB = 0;
        piChanged = true;
    }
    station.pi = infoA;

    const uint32_t groupType = (infoB >> 12) & 0xFu;
    if (groupType == 0) {
        // Two bits give segments 0 to 3, so the indexes 0 to 7 stay inside psWork.
        const uint32_t seg = infoB & 0x3u;
        station.psWork[2 * seg] = RdsStoredChar((uint8_t)(infoD >> 8), false);
        station.psWork[2 * seg + 1] = RdsStoredChar((uint8_t)(infoD & 0xFF), false);
        // ps is copied after every segment, so it can show a mix of old and new segments until all
        // four have arrived.
        std::memcpy(station.ps, station.psWork, sizeof(station.ps));
    } else if (groupType == 2) {
        const uint8_t ab = (uint8_t)((infoB >> 4) & 1u);
        // A toggled flag marks a new text, so the old radiotext is cleared before the first new
        // segment is written.
        if (ab != textAB) {
            std::memset(station.rt, 0, sizeof(station.rt));
            textAB = ab;
        }
        // Example: segment 15 writes rt[60..63] in version A and rt[30..31] in version B, both
        // inside rt's 64 bytes.
        const uint32_t seg = infoB & 0xFu;
        const bool versionB = ((infoB >> 11) & 1u) != 0;
        if (versionB) {
            station.rt[2 * seg] = RdsStoredChar((uint8_t)(infoD >> 8), true);
            station.rt[2 * seg + 1] = RdsStoredChar((uint8_t)(infoD & 0xFF), true);
        } else {
            station.rt[4 * seg] = RdsStoredChar((uint8_t)(infoC >> 8), true);
            station.rt[4 * seg + 1] = RdsStoredChar((uint8_t)(infoC & 0xFF), true);
            station.rt[4 * seg + 2] = RdsStoredChar((uint8_t)(infoD >> 8), true);
            station.rt[4 * seg + 3] = RdsStoredChar((uint8_t)(infoD & 0xFF), true);
        }
    }
    return piChanged;
}
