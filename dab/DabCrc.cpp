/*
 * Checks the CRC-16 of a block with byte tables read once from a file into one shared array. The
 * constructor loads them under a mutex, so the first constructions read the file only once.
 * CheckCrc reads the tables without the lock and relies on a construction having loaded them.
 */
#include "dab/DabCrc.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "dab/DabFiles.h"
#include "platform/RegularFile.h"

namespace {
std::mutex g_crcMutex;
bool g_crcLoaded = false;
uint8_t g_crcTabs[DAB_CRCTABS_FILE_BYTES];
} // namespace

CDABCrc::CDABCrc()
{
    std::lock_guard<std::mutex> lock(g_crcMutex);
    if (g_crcLoaded)
        return;
    FILE* f = FopenRegularFile(DAB_CRCTABS_FILE, "rb");
    if (!f)
        throw std::runtime_error("CDABCrc::CDABCrc. File DABCRC_TABS_FNAME not found");
    const size_t n = std::fread(g_crcTabs, 1, sizeof g_crcTabs, f);
    std::fclose(f);
    if (n != sizeof g_crcTabs)
        throw std::runtime_error("CJvDABDemodulator: Cant read file DABCRC_TABS_FNAME");
    g_crcLoaded = true;
}

bool CDABCrc::CheckCrc(const uint8_t* data, int len) const
{
    if (len < 2)
        return false;
    uint8_t hi = 0xFF, lo = 0xFF;
    // Table lookup takes one byte per pass: the high register byte gets the low one XOR the first
    // 256 entries, and the low byte gets the next 256.
    for (int k = 0; k < len - 2; ++k) {
        const uint8_t i = hi ^ data[k];
        hi = lo ^ g_crcTabs[i];
        lo = g_crcTabs[256 + i];
    }
    // The last two bytes are compared with the complemented register, high byte first.
    return data[len - 2] == static_cast<uint8_t>(~hi) && data[len - 1] == static_cast<uint8_t>(~lo);
}
