#include "tools/TestImages.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "source/BoardFiles.h"

namespace {

// Appends x least-significant byte first, so 0x40003000 becomes 00 30 00 40.
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The seed is scrambled once, then each byte takes the top 8 bits of the next multiply-add step in
// uint32 arithmetic that wraps, so different seeds give different fills.
std::vector<uint8_t> pattern(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    uint32_t s = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        s = s * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>(s >> 24);
    }
    return v;
}

}  // namespace

std::vector<uint8_t> BuildFirmwareImage(const std::vector<FirmwareRecord>& records, uint32_t entry, bool withEnd)
{
    std::vector<uint8_t> img{'C', 'Y', 0x1C, 0xB0};
    uint32_t checksum = 0;
    for (const FirmwareRecord& r : records) {
        // The length counts whole 32-bit words; trailing bytes beyond a multiple of 4 are dropped
        // from both the image and the checksum, so 10 data bytes give length 2 and 8 copied bytes.
        put32(img, static_cast<uint32_t>(r.data.size() / 4));
        put32(img, r.address);
        const size_t n = r.data.size() / 4 * 4;
        img.insert(img.end(), r.data.begin(), r.data.begin() + static_cast<std::ptrdiff_t>(n));
        for (size_t i = 0; i < n; i += 4) {
            uint32_t w;
            // The word is read with memcpy, which avoids an unaligned load; the checksum sums
            // words in host byte order and wraps modulo 2^32.
            std::memcpy(&w, r.data.data() + i, 4);
            checksum += w;
        }
    }
    if (withEnd) {
        put32(img, 0);
        put32(img, entry);
        put32(img, checksum);
    }
    return img;
}

std::vector<FirmwareRecord> TestFirmwareRecords()
{
    // The first record's data opens with the placeholder mark, within the
    // image's first bytes.
    std::vector<uint8_t> first = pattern(10000, 1);
    const std::string_view mark = kBoardPlaceholderMark;
    // Overwrites the first bytes of the fill with the mark, so the first record needs at least as
    // many bytes as the mark.
    std::copy(mark.begin(), mark.end(), first.begin());
    return {{0x40003000u, first}, {0x40010000u, pattern(256, 2)}};
}

namespace {

// The fill pattern for the clock, opened by "<label> BITSTREAM <clock> MHZ".
std::vector<uint8_t> bitstreamWithHead(uint32_t size, uint32_t clockMHz, const char* label)
{
    // Seeding with the clock gives the 250 and 200 MHz files different fills.
    std::vector<uint8_t> v = pattern(size, clockMHz);
    char head[48];
    const int n = std::snprintf(head, sizeof head, "%s BITSTREAM %u MHZ", label, clockMHz);
    // snprintf returns the length of the head, and the copy is capped at the buffer size so a
    // small bitstream only takes the head's first bytes; no terminating zero is copied.
    std::memcpy(v.data(), head, std::min<size_t>(static_cast<size_t>(n), v.size()));
    return v;
}

}  // namespace

std::vector<uint8_t> BuildTestBitstream(uint32_t size, uint32_t clockMHz)
{
    return bitstreamWithHead(size, clockMHz, kBoardPlaceholderMark);
}

std::vector<uint8_t> EarlierTestFirmwareImage()
{
    // Same records and entry as the standard image, but the first record keeps its fill where the
    // standard one holds the mark.
    return BuildFirmwareImage({{0x40003000u, pattern(10000, 1)}, {0x40010000u, pattern(256, 2)}},
                              TEST_FIRMWARE_ENTRY);
}

std::vector<uint8_t> EarlierTestBitstream(uint32_t size, uint32_t clockMHz)
{
    return bitstreamWithHead(size, clockMHz, "ORVANE TEST");
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // Empty input skips fwrite and still produces an empty file.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, because buffered data can fail to reach the file only when it is
    // closed.
    return (std::fclose(f) == 0) && ok;
}

namespace {

// The stand-ins of earlier builds carried no placeholder mark (see
// BoardFileHeadIsEarlierStandIn). A run folder may still hold them; they are
// replaced like missing files, so that no unmarked stand-in is left there.
bool earlierStandIn(const std::filesystem::path& p)
{
    FILE* f = std::fopen(p.string().c_str(), "rb");
    if (f == nullptr)
        return false;
    char head[kBoardPlaceholderSpan];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return BoardFileHeadIsEarlierStandIn(std::string_view(head, n));
}

}  // namespace

int WriteTestImages(const std::string& folder, bool overwrite)
{
    const std::vector<uint8_t> fw = BuildFirmwareImage(TestFirmwareRecords(), TEST_FIRMWARE_ENTRY);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {kBoardFirmwareEeprom, fw},
        {kBoardFirmwareNoEeprom, fw},
        {kBoardBitstream250, BuildTestBitstream(TEST_BITSTREAM_250_BYTES, 250)},
        {kBoardBitstream200, BuildTestBitstream(TEST_BITSTREAM_200_BYTES, 200)},
    };
    int written = 0;
    for (const auto& f : files) {
        const std::filesystem::path p = std::filesystem::path(folder) / f.name;
        if (!overwrite && std::filesystem::exists(p) && !earlierStandIn(p))
            continue;
        // The first failed write ends the loop with -1, and the files already written stay in
        // place.
        if (!WriteFileBytes(p.string(), f.bytes))
            return -1;
        ++written;
    }
    return written;
}
