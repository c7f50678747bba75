/*
 * Keeps the live demodulator settings, builds their defaults from built-in preset tables, and
 * moves them to and from the settings file. AppDemodSettingsValidate repairs any record field or
 * preset entry that is out of range, and loading always calls it after reading, so even a damaged
 * file leaves usable values. Records travel as one raw block, while preset entries are stored
 * interleaved by rate, row and table: entryFileOffset computes that order for writing, and the
 * load loops repeat it for reading.
 */
#include "base/AppDemodSettings.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the settings files are raw little-endian dumps of the records");

namespace {

// validRate accepts a record's nSampleRate only when it equals one of these four values exactly.
constexpr int32_t kChannelRates[4] = {250000, 500000, 1000000, 2000000};
constexpr int32_t kBlockLen = 2048;          // the spectrum length the channel graph is built for
constexpr double kMaxOffsetHz = 1000000.0;   // half the highest channel rate
// Upper bound on a preset bandwidth, equal to the highest channel rate.
constexpr float kMaxBandwidthHz = 2000000.0f;

// Built-in presets, rows 0..6, the same for every rate index unless the
// table says otherwise.
struct BuiltinTable {
    float bandwidth[kAppBwRows];
    float offset[kAppBwRows];
};

// Omitted braces value-initialize, so every table except LSB and USB has all-zero offsets.
constexpr BuiltinTable kDefaultTable = {{25000, 9000, 9000, 5000, 2500, 1500, 500}, {}};
constexpr BuiltinTable kCw = {{2000, 1000, 500, 200, 0, 0, 0}, {}};
constexpr BuiltinTable kRtty = {{9000, 9000, 4000, 2000, 1000, 0, 0}, {}};
constexpr BuiltinTable kLsb = {{2400, 2400, 2400, 2400, 1400, 700, 350},
                               {-1200, -1200, -1200, -1200, -700, -350, -175}};
constexpr BuiltinTable kUsb = {{2400, 2400, 2400, 2400, 1400, 700, 350},
                               {1200, 1200, 1200, 1200, 700, 350, 175}};
constexpr BuiltinTable kFm = {{40000, 15000, 12000, 6000, 3000, 1400, 700}, {}};
constexpr BuiltinTable kWfmRate0 = {{150000, 80000, 40000, 0, 0, 0, 0}, {}};
constexpr BuiltinTable kWfm = {{300000, 150000, 80000, 40000, 0, 0, 0}, {}};
constexpr BuiltinTable kDsb = {{4800, 4800, 4800, 4800, 2400, 1400, 700}, {}};
constexpr BuiltinTable kZero = {{}, {}};

// Adds 1 to turn a table index back into its demodulation code, the inverse of AppBwTableIndex.
// WFM at rate index 0 gets narrower presets: row 0 is 150000 Hz instead of 300000.
const BuiltinTable& builtinTable(int table, int rate)
{
    switch (table + 1) {   // table index -> code
    case EDEMOD_CW: return kCw;
    case EDEMOD_RTTY: return kRtty;
    case EDEMOD_LSB: return kLsb;
    case EDEMOD_USB: return kUsb;
    case EDEMOD_FM: return kFm;
    case EDEMOD_WFM: return rate == 0 ? kWfmRate0 : kWfm;
    case EDEMOD_DSB:
    case EDEMOD_IQ: return kDsb;
    case EDEMOD_DAB: return kZero;
    default: return kDefaultTable;   // default table and SAM
    }
}

AppBwEntry builtinEntry(int table, int rate, int row)
{
    // DAB presets are all zero except row 0 at rate index 3, which is 1.5 MHz. Row must be 0..6,
    // as every caller's loop ensures.
    if (table + 1 == EDEMOD_DAB)
        return AppBwEntry{(rate == 3 && row == 0) ? 1500000.0f : 0.0f, 0.0f};
    const BuiltinTable& t = builtinTable(table, rate);
    return AppBwEntry{t.bandwidth[row], t.offset[row]};
}

bool validEntry(const AppBwEntry& e)
{
    // NaN and infinities fail isfinite, so a garbage float read from the file never passes as a
    // bound check.
    return std::isfinite(e.fBandwidth) && e.fBandwidth >= 0.0f && e.fBandwidth <= kMaxBandwidthHz &&
           std::isfinite(e.fOffset) && std::fabs(e.fOffset) <= float(kMaxOffsetHz);
}

bool validZoom(int32_t zoom)
{
    // The && order tests zoom >= 1 first, so the unsigned cast never sees a negative value.
    // has_single_bit then rejects values such as 3 or 6.
    return zoom >= 1 && zoom <= 512 && std::has_single_bit(static_cast<uint32_t>(zoom));
}

bool validRate(int32_t rate)
{
    for (int32_t r : kChannelRates)
        if (r == rate)
            return true;
    return false;
}

// File position of an entry. The nesting reads the file table literally:
// for sample-rate index 0..3, for preset row 0..6, the entry of the default
// table and then those of the tables for codes 2..11. So the eleven tables
// are interleaved entry by entry:
//   offset = 278 + ((rate x 7 + row) x 11 + table) x 8.
std::size_t entryFileOffset(int table, int rate, int row)
{
    // Example: table 2, rate 1, row 3 gives 278 + ((7 + 3) x 11 + 2) x 8 = 278 + 896 = 1174. The
    // last entry (table 10, rate 3, row 6) ends at 278 + 307 x 8 + 8 = 2742, the file size.
    return kAppDemodHeaderSize + kAppDemodRecords * sizeof(AppDemodRecord) +
           ((std::size_t(rate) * kAppBwRows + row) * kAppBwTableCount + table) * sizeof(AppBwEntry);
}

} // namespace

AppDemodRecord AppDemodRecordDefaults()
{
    AppDemodRecord r;
    // Zeroing every byte first leaves no field undefined before the explicit defaults are set.
    std::memset(&r, 0, sizeof(r));
    r.nBlockLen = kBlockLen;
    r.nZoom = 1;
    r.nSampleRate = 250000;
    r.nSubChannel = 0;
    r.dSubChanOffset = 0.0;
    r.bSubChanActive = true;
    r.nDemodCode = EDEMOD_AM;
    r.nIfBwRow = 0;
    return r;
}

AppDemodSettings AppDemodSettingsDefaults()
{
    AppDemodSettings d;
    // All eight records, live and spare, get the same defaults.
    for (AppDemodRecord& r : d.records)
        r = AppDemodRecordDefaults();
    for (int t = 0; t < kAppBwTableCount; ++t)
        for (int rate = 0; rate < kAppBwRateIndexes; ++rate)
            for (int row = 0; row < kAppBwRows; ++row)
                d.bwTables[t][rate][row] = builtinEntry(t, rate, row);
    return d;
}

// Holds the defaults until a load replaces them; every default argument in the header points here.
AppDemodSettings appDemodSettings = AppDemodSettingsDefaults();

int AppBwTableIndex(int32_t code)
{
    // Any code outside SAM..DAB, including an invalid one, falls back to table 0 rather than
    // indexing outside the eleven tables.
    return (code >= EDEMOD_SAM && code <= EDEMOD_DAB) ? code - 1 : 0;
}

AppBwEntry* AppGuiBwTable(int32_t rateIdx, int32_t code, AppDemodSettings* demod)
{
    if (rateIdx < 0 || rateIdx >= kAppBwRateIndexes)
        return nullptr;
    // The pointer is into demod itself, so edits through it change what the next save writes. The
    // code needs no range check because AppBwTableIndex maps every code into 0..10.
    return demod->bwTables[AppBwTableIndex(code)][rateIdx];
}

int AppDemodRecordValidate(AppDemodRecord* r)
{
    // Replacement values come from the same defaults a freshly made record gets.
    const AppDemodRecord d = AppDemodRecordDefaults();
    int n = 0;
    // Fields are named directly: the record is packed, so a multi-byte field
    // may sit at any address and is never bound to a reference of its type.
#define FIX(field, bad, def) \
    do {                     \
        if (bad) {           \
            (field) = (def); \
            ++n;             \
        }                    \
    } while (0)
    FIX(r->nBlockLen, r->nBlockLen != kBlockLen, d.nBlockLen);
    FIX(r->nZoom, !validZoom(r->nZoom), d.nZoom);
    FIX(r->nSampleRate, !validRate(r->nSampleRate), d.nSampleRate);
    FIX(r->nSubChannel, r->nSubChannel != 0, d.nSubChannel);
    if (!std::isfinite(r->dSubChanOffset) || std::fabs(r->dSubChanOffset) > kMaxOffsetHz) {
        r->dSubChanOffset = d.dSubChanOffset;
        ++n;
    }
    // The flag is checked through its raw byte, because reading a bool whose stored byte is
    // neither 0 nor 1, as a file can supply, is undefined.
    if (SettingsRawByte(&r->bSubChanActive) > 1) {
        SettingsSetRawByte(&r->bSubChanActive, d.bSubChanActive ? 1 : 0);
        ++n;
    }
    FIX(r->nDemodCode, !EDemodCodeIsValid(r->nDemodCode), d.nDemodCode);
    FIX(r->nIfBwRow, r->nIfBwRow < 0 || r->nIfBwRow >= kAppBwRows, d.nIfBwRow);
#undef FIX
    return n;
}

int AppDemodSettingsValidate(AppDemodSettings* demod)
{
    int n = 0;
    for (AppDemodRecord& r : demod->records)
        n += AppDemodRecordValidate(&r);
    for (int t = 0; t < kAppBwTableCount; ++t) {
        for (int rate = 0; rate < kAppBwRateIndexes; ++rate) {
            for (int row = 0; row < kAppBwRows; ++row) {
                AppBwEntry& e = demod->bwTables[t][rate][row];
                // A bad preset gets back the built-in value of its own table, rate and row, not a
                // shared default.
                if (!validEntry(e)) {
                    e = builtinEntry(t, rate, row);
                    ++n;
                }
            }
        }
    }
    return n;
}

SettingsLoadResult AppGuiLoadDemodFile(const std::filesystem::path& folder, AppDemodSettings* demod)
{
    const std::filesystem::path path = SettingsFilePath(folder, kAppDemodFileName);
    SettingsFileReader file(path);
    if (!file.IsOpen())
        return SettingsLoadResult::NotFound;

    unsigned char header[kAppDemodHeaderSize];
    int32_t length = 0;
    const bool headerRead = file.ReadItem(header, sizeof(header));
    if (headerRead)
        std::memcpy(&length, header + 10, sizeof(length));
    // A wrong magic or length returns before anything is read into demod, so all previous values
    // stay.
    if (!headerRead || std::memcmp(header, kAppDemodMagic, 10) != 0 || length != kAppDemodPayloadSize) {
        std::fprintf(stderr, "Settings: \"%s\" is not a demodulator file of this version; it is ignored.\n",
                     path.c_str());
        return SettingsLoadResult::Rejected;
    }

    int missing = 0;
    for (AppDemodRecord& r : demod->records) {
        AppDemodRecord scratch;
        // Each item goes to scratch first and is copied over the live one only when ReadItem
        // reports the whole item read, so a short read leaves that item unchanged.
        if (file.ReadItem(&scratch, sizeof(scratch)))
            std::memcpy(&r, &scratch, sizeof(r));
        else
            ++missing;
    }
    // File order: rate, row, table (see entryFileOffset).
    for (int rate = 0; rate < kAppBwRateIndexes; ++rate) {
        for (int row = 0; row < kAppBwRows; ++row) {
            for (int t = 0; t < kAppBwTableCount; ++t) {
                AppBwEntry scratch;
                if (file.ReadItem(&scratch, sizeof(scratch)))
                    demod->bwTables[t][rate][row] = scratch;
                else
                    ++missing;
            }
        }
    }
    // Validation runs even on a truncated file, so kept and newly read values both end up in
    // range. Truncation still wins over Loaded as the result.
    const int fixed = AppDemodSettingsValidate(demod);
    if (fixed > 0)
        std::fprintf(stderr, "Settings: \"%s\": %d out-of-range item(s) replaced by their defaults.\n",
                     path.c_str(), fixed);
    if (missing > 0) {
        std::fprintf(stderr, "Settings: \"%s\" is truncated; %d item(s) keep their previous values.\n",
                     path.c_str(), missing);
        return SettingsLoadResult::Truncated;
    }
    return SettingsLoadResult::Loaded;
}

void AppGuiBuildDemodFile(const AppDemodSettings& demod, unsigned char (&out)[kAppDemodFileSize])
{
    std::memcpy(out, kAppDemodMagic, 10);
    std::memcpy(out + 10, &kAppDemodPayloadSize, sizeof(kAppDemodPayloadSize));
    // The record array is laid out exactly as in the file, so it is copied as one block. The
    // preset entries then fill bytes 278..2741 one at a time, so every byte of out is written.
    std::memcpy(out + kAppDemodHeaderSize, demod.records, sizeof(demod.records));
    for (int t = 0; t < kAppBwTableCount; ++t)
        for (int rate = 0; rate < kAppBwRateIndexes; ++rate)
            for (int row = 0; row < kAppBwRows; ++row)
                std::memcpy(out + entryFileOffset(t, rate, row), &demod.bwTables[t][rate][row],
                            sizeof(AppBwEntry));
}

bool AppGuiSaveDemodFile(const std::filesystem::path& folder, const AppDemodSettings& demod)
{
    // The whole image is built in memory before SettingsWriteFileReplacing gets it.
    unsigned char image[kAppDemodFileSize];
    AppGuiBuildDemodFile(demod, image);
    return SettingsWriteFileReplacing(SettingsFilePath(folder, kAppDemodFileName), image, sizeof(image));
}
