// The ".kx4" recording file: a 128-byte header (magic, start time, the
// receiver status of the moment the recording began, padding) followed by
// the raw sample packets back to back, exactly as the board delivered them.
//
// Header (little-endian):
//   0   8   magic "KX4REC01" ("KX4REC00": older files, no padding)
//   8   8   int64 start time, whole seconds since 1970-01-01 00:00 UTC
//   16  4   int32 length L of the status record that follows (90 written)
//   20  L   GuiStatus
//   20+L 18 padding: 0x55 in a recording, 0xAA in an exported segment
//   then the payload (offset 128 for L = 90; 20 + L for "KX4REC00")
//
// This unit holds the header, the packet geometry derived from a status,
// the recording file names and their error-log companions, the display name
// of an opened file, and the texts of the recorder's error codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/AppDateTime.h"
#include "base/GuiStatus.h"

constexpr char KX4_MAGIC_REC01[8] = {'K', 'X', '4', 'R', 'E', 'C', '0', '1'};
constexpr char KX4_MAGIC_REC00[8] = {'K', 'X', '4', 'R', 'E', 'C', '0', '0'};
constexpr int32_t KX4_SIGNATURE_BYTES = 20;  // magic, start time, status length
constexpr int32_t KX4_PAD_BYTES = 18;
constexpr int32_t KX4_HEADER_BYTES = KX4_SIGNATURE_BYTES + static_cast<int32_t>(sizeof(GuiStatus)) + KX4_PAD_BYTES;
constexpr uint8_t KX4_PAD_RECORDING = 0x55;
constexpr uint8_t KX4_PAD_SEGMENT = 0xAA;
static_assert(KX4_HEADER_BYTES == 128, "the header of a written recording is 128 bytes");

// Longest recording label kept in a file name (the label inputs allow 22
// characters; stored schedule names may be longer).
constexpr size_t KX4_LABEL_MAX = 127;

// Builds the 128-byte header of a recording (pad KX4_PAD_RECORDING) or of
// an exported segment (KX4_PAD_SEGMENT).
void Kx4BuildHeader(uint8_t out[KX4_HEADER_BYTES], int64_t startTime, const GuiStatus& status, uint8_t pad);

// What the header of an opened file says.
struct Kx4HeaderInfo {
    bool legacy = false;            // "KX4REC00": no padding
    int64_t startTime = 0;          // seconds since 1970
    int32_t statusLen = 0;          // L, 1..90
    int32_t padBytes = 0;           // 18, or 0 for "KX4REC00"
    int32_t payloadOffset = 0;      // 20 + L + padding
    GuiStatus status{};             // defaults, the L stored bytes over them, validated
};

// Latest start time a header may hold: 9999-12-31 23:59:59 UTC.
constexpr int64_t KX4_START_TIME_MAX = 253402300799;

// Reads and checks the header from the start of the file (the file is left
// at the payload). Returns 0, or -3 signature shorter than 20 bytes or a
// start time outside the years 1970 to 9999, -4 unknown magic, -5 status
// length outside 0..90, -6 status length 0 or status shorter than L, -7
// padding short. On failure *info is unchanged.
int Kx4ReadHeader(FILE* f, Kx4HeaderInfo* info);

// Down-converters the board streams for the status (h + v in use, three
// counting as four), 0 when no channel is enabled.
int32_t Kx4StreamedDdcs(const GuiStatus& status);
// Bytes of one packet: streamed DDCs << srchanidx << 14; 0 when nothing
// streams or the rate index is not 0..3.
uint32_t Kx4PacketBytes(const GuiStatus& status);
// Duration of one packet in microseconds: (2048 << srchanidx) x 1e6 / rate
// (8192 at every rate); 0 for a bad rate index.
double Kx4PacketDurationUs(int32_t srchanidx);

// Keeps a label to the characters a recording name may hold (letters,
// digits, '-', '_', ' '); every other character becomes '_', so that a name
// can never reach outside its folder. At most KX4_LABEL_MAX characters and
// outSize - 1 are kept; out is always terminated (outSize > 0).
void Kx4FilterLabel(const char* label, char* out, size_t outSize);

// Recording file name: [folder] "%04d_%02d_%02d-%02d_%02d_%02d" ("-UTC" |
// "-LOC") ["-" label] ".kx4". The folder is left out with nameOnly; a
// folder that does not end with '/' gets one. The label is filtered as
// above. The whole buffer is cleared first; when the name does not fit, the
// buffer stays empty and false is returned.
bool MakeRecFileName(char* out, size_t outSize, const char* label, const AppDateTime& dt, bool utc,
                     bool nameOnly, const char* folder);

// The error-log companion: the path with its last three characters
// replaced by "log". False (out empty) for a path shorter than 3
// characters or a buffer too small.
bool Kx4LogFileName(const char* recPath, char* out, size_t outSize);

// Appends one line (text and "\n") to the error-log companion of the
// recording; false when it cannot be opened or written.
bool Kx4AppendLog(const char* recPath, const char* text);

// Display name of an opened file (256 characters with the terminator): the
// part of the path after the last '/' before its first '.', through the end
// of the path; the whole path when no '/' comes before the '.'; empty for a
// path without '.'.
void Kx4DisplayName(const char* path, char out[256]);

// Texts of the recorder's codes.
const char* Kx4StartRecErrorText(int code);     // StartRecFile: -1..-5
const char* Kx4SaveSegmentErrorText(int code);  // SaveSegmentFile: -1..-5
const char* Kx4OpenErrorText(int code);         // OpenPlaybackFile: -1..-8
