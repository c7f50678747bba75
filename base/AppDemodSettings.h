// The demodulator records of the four receiver channels (plus a spare set)
// and the eleven IF-bandwidth preset tables, kept in "orvanedemod.gst":
// magic "DEMODGST03", payload length 2728, the eight records, then the
// table entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/SettingsFile.h"
#include "base/DemodCode.h"

inline constexpr char kAppDemodFileName[] = "orvanedemod.gst";
inline constexpr char kAppDemodMagic[] = "DEMODGST03";    // 10 bytes in the file, no terminator
inline constexpr std::size_t kAppDemodHeaderSize = 14;    // magic + int32 length
inline constexpr int32_t kAppDemodPayloadSize = 2728;
inline constexpr std::size_t kAppDemodFileSize = 2742;

inline constexpr int kAppDemodLiveRecords = 4;    // HF 1, HF 2, VHF 1, VHF 2
inline constexpr int kAppDemodRecords = 8;        // the live set, then the spare set
inline constexpr int kAppBwTableCount = 11;       // the default table, then codes 2..11
inline constexpr int kAppBwRateIndexes = 4;       // sample-rate index 0..3
inline constexpr int kAppBwRows = 7;              // preset row 0..6

#pragma pack(push, 1)
struct AppDemodRecord {
    int32_t nBlockLen;          // 0: spectrum block length, samples
    int32_t nZoom;              // 4: zoom factor 1, 2, 4 .. 512
    int32_t nSampleRate;        // 8: channel rate, samples per second
    int32_t nSubChannel;        // 12: selected sub-channel
    double dSubChanOffset;      // 16: sub-channel offset from the DDC frequency, Hz
    bool bSubChanActive;        // 24: sub-channel demodulator active
    int32_t nDemodCode;         // 25: EDemodCode 1..11
    int32_t nIfBwRow;           // 29: IF-bandwidth preset row 0..6
};

// One IF-bandwidth preset: bandwidth and centre offset in Hz (negative for
// LSB, positive for USB, 0 otherwise).
struct AppBwEntry {
    float fBandwidth;
    float fOffset;
};
#pragma pack(pop)

static_assert(sizeof(AppDemodRecord) == 33, "AppDemodRecord is a 33-byte file record");
static_assert(offsetof(AppDemodRecord, nZoom) == 4);
static_assert(offsetof(AppDemodRecord, nSampleRate) == 8);
static_assert(offsetof(AppDemodRecord, nSubChannel) == 12);
static_assert(offsetof(AppDemodRecord, dSubChanOffset) == 16);
static_assert(offsetof(AppDemodRecord, bSubChanActive) == 24);
static_assert(offsetof(AppDemodRecord, nDemodCode) == 25);
static_assert(offsetof(AppDemodRecord, nIfBwRow) == 29);
static_assert(sizeof(AppBwEntry) == 8);
static_assert(kAppDemodHeaderSize + kAppDemodRecords * sizeof(AppDemodRecord) +
                      kAppBwTableCount * kAppBwRateIndexes * kAppBwRows * sizeof(AppBwEntry) ==
                  kAppDemodFileSize,
              "orvanedemod.gst is 2742 bytes");
static_assert(kAppDemodFileSize - kAppDemodHeaderSize == kAppDemodPayloadSize);

// Everything the demodulator file holds. The pair windows HF 1 & 2 and
// VHF 1 & 2 use the records of HF 1 and VHF 1.
struct AppDemodSettings {
    AppDemodRecord records[kAppDemodRecords];
    AppBwEntry bwTables[kAppBwTableCount][kAppBwRateIndexes][kAppBwRows];  // [table][rate][row]
};

AppDemodRecord AppDemodRecordDefaults();
AppDemodSettings AppDemodSettingsDefaults();

// The one live set.
extern AppDemodSettings appDemodSettings;

// The table a demodulation code uses: codes 2..11 their own (index code - 1),
// code 1 and every other code the default table (index 0).
int AppBwTableIndex(int32_t code);

// The seven presets of (rate index, code); nullptr for a rate index outside 0..3.
AppBwEntry* AppGuiBwTable(int32_t rateIdx, int32_t code, AppDemodSettings* demod = &appDemodSettings);

// Put every out-of-range field back to its default, keeping the others:
// block length 2048, zoom a power of two 1..512, one of the four channel
// rates, sub-channel 0, a finite offset within +-1 MHz, flag 0/1, code 1..11,
// row 0..6. Returns the number of fields replaced.
int AppDemodRecordValidate(AppDemodRecord* record);

// A preset entry is kept when its bandwidth is finite and 0..2 MHz and its
// offset finite within +-1 MHz; otherwise the entry's built-in value returns.
// Validates every record and entry; returns the number of items replaced.
int AppDemodSettingsValidate(AppDemodSettings* demod = &appDemodSettings);

// Reads "orvanedemod.gst" from folder: taken only with the right magic and a
// payload length of exactly 2728; then record by record and entry by entry,
// each only when read whole (a short file updates exactly its complete
// items); then validated.
SettingsLoadResult AppGuiLoadDemodFile(const std::filesystem::path& folder = {},
                                       AppDemodSettings* demod = &appDemodSettings);

// The file image as written.
void AppGuiBuildDemodFile(const AppDemodSettings& demod, unsigned char (&out)[kAppDemodFileSize]);

// Writes "orvanedemod.gst" into folder (replacing it safely); false, with a
// message on stderr, when it could not be written.
bool AppGuiSaveDemodFile(const std::filesystem::path& folder = {},
                         const AppDemodSettings& demod = appDemodSettings);
