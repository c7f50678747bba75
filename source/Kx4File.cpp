/*
 * Builds and reads the headers of .kx4 recordings, and derives sizes, names and error texts for
 * them. A header holds an 8-byte magic, a little-endian 64-bit start time and 32-bit status
 * length, then the raw GuiStatus bytes, then pad bytes in the newer format only. Kx4ReadHeader
 * accepts both magics and passes the stored status through GuiStatusLoadStored. Packet size and
 * duration follow from the rate index and the number of streamed DDCs. The name helpers write
 * recording, log and display names into buffers the caller owns.
 */
#include "source/Kx4File.h"

#include <cstring>

#include "platform/RegularFile.h"

namespace {

// Little-endian byte order, independent of the host. For example, putLe32 of 0x12345678 writes 78
// 56 34 12, and getLe32 reads the same bytes back as 0x12345678.
void putLe64(uint8_t* p, int64_t v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void putLe32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int64_t getLe64(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | p[i];
    return static_cast<int64_t>(u);
}

int32_t getLe32(const uint8_t* p)
{
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | p[i];
    return static_cast<int32_t>(u);
}

bool labelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ' ';
}

// Appends text at *pos when it fits before the terminator; false otherwise.
bool append(char* out, size_t outSize, size_t* pos, const char* text)
{
    const size_t n = std::strlen(text);
    // There must be room for the text and the terminator. For example, with outSize 10 and *pos 5,
    // at most 4 characters fit.
    if (*pos + n + 1 > outSize)
        return false;
    std::memcpy(out + *pos, text, n);
    *pos += n;
    out[*pos] = '\0';
    return true;
}

} // namespace

// out must hold KX4_HEADER_BYTES. The status is copied byte for byte with its own size as the
// length, which Kx4ReadHeader accepts because it never exceeds sizeof(GuiStatus).
void Kx4BuildHeader(uint8_t out[KX4_HEADER_BYTES], int64_t startTime, const GuiStatus& status, uint8_t pad)
{
    std::memcpy(out, KX4_MAGIC_REC01, 8);
    putLe64(out + 8, startTime);
    putLe32(out + 16, static_cast<int32_t>(sizeof(GuiStatus)));
    std::memcpy(out + KX4_SIGNATURE_BYTES, &status, sizeof(GuiStatus));
    std::memset(out + KX4_SIGNATURE_BYTES + sizeof(GuiStatus), pad, KX4_PAD_BYTES);
}

// Returns 0 or -3 to -7, the codes Kx4OpenErrorText explains. info is written only on success.
int Kx4ReadHeader(FILE* f, Kx4HeaderInfo* info)
{
    if (f == nullptr || info == nullptr)
        return -3;
    uint8_t sig[KX4_SIGNATURE_BYTES];
    if (std::fread(sig, 1, sizeof sig, f) != sizeof sig)
        return -3;
    Kx4HeaderInfo h;
    if (std::memcmp(sig, KX4_MAGIC_REC01, 8) == 0) {
        h.legacy = false;
        h.padBytes = KX4_PAD_BYTES;
    } else if (std::memcmp(sig, KX4_MAGIC_REC00, 8) == 0) {
        h.legacy = true;
        h.padBytes = 0;
    } else {
        return -4;
    }
    h.startTime = getLe64(sig + 8);
    // Times derived from the start (segment headers, the player's clock)
    // add to it: only the years 1970 to 9999 are taken.
    if (h.startTime < 0 || h.startTime > KX4_START_TIME_MAX)
        return -3;
    h.statusLen = getLe32(sig + 16);
    // A status longer than this build's GuiStatus is refused. A shorter one is accepted, and
    // defaults fill its missing fields.
    if (h.statusLen < 0 || h.statusLen > static_cast<int32_t>(sizeof(GuiStatus)))
        return -5;
    uint8_t stored[sizeof(GuiStatus)];
    const size_t len = static_cast<size_t>(h.statusLen);
    // A file without status tells nothing about its packets.
    if (len == 0 || std::fread(stored, 1, len, f) != len)
        return -6;
    uint8_t pad[KX4_PAD_BYTES];
    const size_t padLen = static_cast<size_t>(h.padBytes);
    if (padLen > 0 && std::fread(pad, 1, padLen, f) != padLen)
        return -7;
    GuiStatusLoadStored(&h.status, stored, len);
    // The legacy format has no pad, so its payload starts right after the status.
    h.payloadOffset = KX4_SIGNATURE_BYTES + h.statusLen + h.padBytes;
    *info = h;
    return 0;
}

// Three streamed DDCs become four, as in DdcControlWord. For example, the HF pair plus VHF 1 gives
// 3, which becomes 4.
int32_t Kx4StreamedDdcs(const GuiStatus& s)
{
    const int32_t h = s.hf1Enable + s.hf2Enable + 2 * s.hf12Enable;
    const int32_t v = s.vhf1Enable + s.vhf2Enable + 2 * s.vhf12Enable;
    int32_t n = h + v;
    if (n == 3)
        n = 4;
    return n > 4 ? 4 : n;
}

// The DDC count times 2^srchanidx times 16384. For example, 2 DDCs at index 1 give 2 << 1 << 14 =
// 65536 bytes.
uint32_t Kx4PacketBytes(const GuiStatus& s)
{
    if (s.srchanidx < 0 || s.srchanidx > 3)
        return 0;
    return static_cast<uint32_t>(Kx4StreamedDdcs(s)) << s.srchanidx << 14;
}

// Samples and rate both double with each step of the index, so every valid index gives 2048 /
// 250000 s, which is 8192 µs. An invalid index gives 0.
double Kx4PacketDurationUs(int32_t srchanidx)
{
    const int32_t rate = GuiStatusSampleRate(srchanidx);
    if (rate <= 0)
        return 0.0;
    return static_cast<double>(2048 << srchanidx) * 1000000.0 / static_cast<double>(rate);
}

// Cut to KX4_LABEL_MAX characters and to outSize - 1. Any other character becomes '_', so "a/b"
// gives "a_b".
void Kx4FilterLabel(const char* label, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return;
    size_t n = 0;
    if (label != nullptr) {
        for (; label[n] != '\0' && n < KX4_LABEL_MAX && n + 1 < outSize; ++n)
            out[n] = labelChar(label[n]) ? label[n] : '_';
    }
    out[n] = '\0';
}

// Builds an optional "folder/" prefix, then "YYYY_MM_DD-hh_mm_ss-UTC" or "-LOC", then "-label"
// when the filtered label is not empty, then ".kx4". If any part does not fit, out is cleared and
// the result is false.
bool MakeRecFileName(char* out, size_t outSize, const char* label, const AppDateTime& dt, bool utc,
                     bool nameOnly, const char* folder)
{
    if (out == nullptr || outSize == 0)
        return false;
    std::memset(out, 0, outSize);
    char timePart[96];
    std::snprintf(timePart, sizeof timePart, "%04d_%02d_%02d-%02d_%02d_%02d%s", dt.nYear, dt.nMonth, dt.nDay,
                  dt.nHour, dt.nMinute, dt.nSecond, utc ? "-UTC" : "-LOC");
    char cleanLabel[KX4_LABEL_MAX + 1];
    Kx4FilterLabel(label, cleanLabel, sizeof cleanLabel);

    size_t pos = 0;
    bool ok = true;
    if (!nameOnly && folder != nullptr && folder[0] != '\0') {
        ok = append(out, outSize, &pos, folder);
        // folder is known not to be empty here, so strlen(folder) - 1 cannot underflow.
        if (ok && folder[std::strlen(folder) - 1] != '/')
            ok = append(out, outSize, &pos, "/");
    }
    ok = ok && append(out, outSize, &pos, timePart);
    if (ok && cleanLabel[0] != '\0')
        ok = append(out, outSize, &pos, "-") && append(out, outSize, &pos, cleanLabel);
    ok = ok && append(out, outSize, &pos, ".kx4");
    if (!ok)
        std::memset(out, 0, outSize);
    return ok;
}

// The last three characters are replaced, so "x.kx4" gives "x.log". out needs strlen + 1 bytes.
bool Kx4LogFileName(const char* recPath, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return false;
    out[0] = '\0';
    if (recPath == nullptr)
        return false;
    const size_t n = std::strlen(recPath);
    if (n < 3 || n + 1 > outSize)
        return false;
    // n - 3 bytes are kept, and "log" plus its terminator adds four, giving n + 1 bytes in all.
    std::memcpy(out, recPath, n - 3);
    std::memcpy(out + n - 3, "log", 4);
    return true;
}

// Appends one line per call. It returns false if the name, open, write or close fails, and the
// file is closed even after a failed write.
bool Kx4AppendLog(const char* recPath, const char* text)
{
    char logPath[1024];
    if (!Kx4LogFileName(recPath, logPath, sizeof logPath))
        return false;
    FILE* f = AppendRegularFile(logPath);
    if (f == nullptr)
        return false;
    const bool ok = std::fprintf(f, "%s\n", text != nullptr ? text : "") >= 0;
    return (std::fclose(f) == 0) && ok;
}

// Cuts the name at the first '.' anywhere in the path, and counts only slashes before that dot. So
// "dir/rec.kx4" gives "rec.kx4", while a path without any dot gives an empty name.
void Kx4DisplayName(const char* path, char out[256])
{
    std::memset(out, 0, 256);
    if (path == nullptr)
        return;
    const char* dot = std::strchr(path, '.');
    if (dot == nullptr)
        return;
    const char* start = path;
    for (const char* p = path; p < dot; ++p)
        if (*p == '/')
            start = p + 1;
    std::strncpy(out, start, 255);
}

const char* Kx4StartRecErrorText(int code)
{
    switch (code) {
    case -1: return "Already Recording";
    case -2: return "Open WR Err";
    case -3: return "Alloc Err";
    case -4: return "HD&ST WR Err";
    case -5: return "Not Streaming";
    default: return "Unknown Err";
    }
}

const char* Kx4SaveSegmentErrorText(int code)
{
    switch (code) {
    case -1: return "Alloc Err";
    case -2: return "Wrong Args";
    case -3: return "Already Doing";
    case -4: return "Open WR Err";
    case -5: return "Header WR Err";
    default: return "Unknown Err";
    }
}

// Codes -3 to -7 are the ones Kx4ReadHeader returns. Any code not listed gives "Unknown Err".
const char* Kx4OpenErrorText(int code)
{
    switch (code) {
    case -1: return "Open RD Err";
    case -2: return "Reopen RD Err";
    case -3: return "Header RD Err";
    case -4: return "Wrong Sign";
    case -5: return "ST Wrong Len";
    case -6: return "ST Read Err";
    case -7: return "ST Pad Read Err";
    case -8: return "File Len Read Err";
    default: return "Unknown Err";
    }
}
