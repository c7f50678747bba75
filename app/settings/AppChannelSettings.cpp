/*
 * Builds the default per-window settings block, repairs a loaded block where the block itself can
 * tell a value is bad, and exposes the field map used for prefix copies. Defaults start from an
 * all-zero block, so any field not set below reads 0. Validation compares against a fresh defaults
 * block, replaces bad values element by element and counts each replacement. The FILL and
 * FIX_FLOATS macros loop by index because the packed layout lets an element sit at any address.
 * The live block appGuiChannelSettings starts as a copy of the defaults.
 */
#include "app/settings/AppChannelSettings.h"

#include <bit>
#include <cmath>
#include <cstring>

// The block is read and written as raw bytes, so a big-endian build would swap every multi-byte
// field in the file; the assert stops such a build.
static_assert(std::endian::native == std::endian::little,
              "the settings files are raw little-endian dumps of the records");

namespace {

// Remembered IF-bandwidth row per demodulation code 1..11.
constexpr int32_t kIfRowDefaults[11] = {2, 2, 3, 4, 4, 4, 2, 0, 0, 0, 0};

// The block is packed: its arrays are always indexed directly, never bound
// to a reference of their element type (an element may sit at any address).
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))
// On a row of a two-dimensional array, such as geoLevelRange[q], FILL sets only that row's six
// entries.
#define FILL(a, value)                                  \
    do {                                                \
        for (std::size_t i_ = 0; i_ < COUNT(a); ++i_)   \
            (a)[i_] = (value);                          \
    } while (0)

// Non-finite floats go back to the default element by element.
#define FIX_FLOATS(member)                                      \
    do {                                                        \
        for (std::size_t i_ = 0; i_ < COUNT(b->member); ++i_) { \
            if (!std::isfinite(b->member[i_])) {                \
                b->member[i_] = d.member[i_];                   \
                ++n;                                            \
            }                                                   \
        }                                                       \
    } while (0)

// Each F(member) gives one SETTINGS_FIELD entry for this block.
#define F(member) SETTINGS_FIELD(AppGuiChannelSettings, member)

// One entry per member, in the struct's declaration order, so that a prefix copy can stop on a
// field boundary.
const SettingsFieldSpan kBlockMap[] = {
    F(nSize), F(nStyleIndex), F(center), F(tracking), F(snap), F(stepUnit), F(levelUnit),
    F(refLevel), F(dbPerDiv), F(stepValue), F(yAxis), F(waterfallMin), F(waterfallMax),
    F(scroll), F(heightFraction), F(dabVolume), F(dabService), F(memFilterMode), F(audioVolume),
    F(subSpectrumAveraging), F(channelSpectrumAveraging), F(agcMode), F(agcManualGain),
    F(agcThreshold), F(audioSide), F(smeterMode), F(snapModeValue), F(ifBwRow),
    F(noiseBlankerLevel), F(geoMapQuantity), F(geoProjection), F(wsjtxViewAllMsg),
    F(wsjtxUpdateFreq), F(wsjtxDeleteMsg), F(wsjtxTimeoutMin), F(noaaKeepAllFiles),
    F(geoTimeUtc), F(noaaLive), F(geoBrowseStepMin), F(geoLevelRange), F(geoPalette),
    F(geoTableTab), F(headerOpen), F(geoFormHeaderOpen), F(wsjtxClearMsgOnFreq), F(bankId),
    F(headerOpen7), F(waterfallAveraging), F(subRefLevel), F(subDbPerDiv), F(subYAxis),
    F(autoCenter), F(geoBackground), F(geoUndockQrz),
};

#undef F

} // namespace

AppGuiChannelSettings AppGuiChannelSettingsDefaults()
{
    AppGuiChannelSettings b;
    // Zeroing the whole block first leaves every field not named below at 0, including center,
    // snap, scroll, dabService and the three *_MIN geo bounds.
    std::memset(&b, 0, sizeof(b));
    // The block's own size, 1928 bytes; validation compares a loaded nSize against this.
    b.nSize = sizeof(AppGuiChannelSettings);
    b.nStyleIndex = kAppDefaultStyleIndex;
    FILL(b.tracking, 1);
    FILL(b.stepUnit, 1);
    FILL(b.refLevel, -10.0f);
    FILL(b.dbPerDiv, 10.0f);
    FILL(b.stepValue, 1.0f);
    FILL(b.waterfallMin, -160.0f);
    FILL(b.waterfallMax, 20.0f);
    FILL(b.heightFraction, 0.5f);
    FILL(b.dabVolume, -50.0f);
    FILL(b.memFilterMode, 1);
    FILL(b.audioVolume, -50.0f);
    FILL(b.subSpectrumAveraging, 1.0f);
    FILL(b.channelSpectrumAveraging, 1.0f);
    FILL(b.agcMode, 2);
    FILL(b.snapModeValue, 100.0f);
    // All six rows get the same per-code defaults, rows 4 and 5 included.
    for (int ch = 0; ch < 6; ++ch)
        for (int code = 0; code < 11; ++code)
            b.ifBwRow[ch][code] = kIfRowDefaults[code];
    FILL(b.noiseBlankerLevel, 8);
    FILL(b.wsjtxViewAllMsg, 1);
    FILL(b.wsjtxTimeoutMin, 5.0f);
    FILL(b.geoTimeUtc, 1);
    FILL(b.noaaLive, 1);
    FILL(b.geoBrowseStepMin, 5.0f);
    // geoLevelRange is [bound][slot]: filling row APP_GEO_TEC_MAX sets that bound to 100 for all
    // six slots.
    FILL(b.geoLevelRange[APP_GEO_TEC_MAX], 100.0f);
    FILL(b.geoLevelRange[APP_GEO_FOF2_MAX], 28.0f);
    FILL(b.geoLevelRange[APP_GEO_HMF2_MAX], 1000.0f);
    // Each slot's six buttons default to the ids 1..6 in order.
    for (int slot = 0; slot < 6; ++slot)
        for (int i = 0; i < 6; ++i)
            b.bankId[slot][i] = i + 1;
    FILL(b.waterfallAveraging, 1.0f);
    FILL(b.subRefLevel, -10.0f);
    FILL(b.subDbPerDiv, 10.0f);
    return b;
}

AppGuiChannelSettings appGuiChannelSettings = AppGuiChannelSettingsDefaults();

int AppGuiChannelSettingsValidate(AppGuiChannelSettings* b)
{
    // Every repaired value is taken from this fresh block, so a repair gives what a first start
    // would.
    const AppGuiChannelSettings d = AppGuiChannelSettingsDefaults();
    int n = 0;
    // A wrong recorded size does not reject the block: nSize is corrected, counted once, and the
    // rest is still checked.
    if (b->nSize != d.nSize) {
        b->nSize = d.nSize;
        ++n;
    }
    // Example: a stored 9 or -1 lies outside 0..kAppStyleCount-1 and becomes 3.
    if (b->nStyleIndex < 0 || b->nStyleIndex >= kAppStyleCount) {
        b->nStyleIndex = d.nStyleIndex;
        ++n;
    }
    // The rows are copied into the demodulator records and index the
    // seven-row IF-bandwidth tables.
    for (int ch = 0; ch < 6; ++ch) {
        for (int code = 0; code < 11; ++code) {
            // Example: a row of 7 at [0][2] is replaced by kIfRowDefaults[2].
            if (b->ifBwRow[ch][code] < 0 || b->ifBwRow[ch][code] >= kAppIfBwRows) {
                b->ifBwRow[ch][code] = d.ifBwRow[ch][code];
                ++n;
            }
        }
    }
    // Only floats are checked for finiteness; a NaN in refLevel[4] becomes -10. Integer and byte
    // fields other than the style index and IF rows pass unchanged.
    FIX_FLOATS(refLevel);
    FIX_FLOATS(dbPerDiv);
    FIX_FLOATS(stepValue);
    FIX_FLOATS(waterfallMin);
    FIX_FLOATS(waterfallMax);
    FIX_FLOATS(scroll);
    FIX_FLOATS(heightFraction);
    FIX_FLOATS(dabVolume);
    FIX_FLOATS(audioVolume);
    FIX_FLOATS(subSpectrumAveraging);
    FIX_FLOATS(channelSpectrumAveraging);
    FIX_FLOATS(snapModeValue);
    FIX_FLOATS(wsjtxTimeoutMin);
    FIX_FLOATS(geoBrowseStepMin);
    // geoLevelRange is two-dimensional, so each bound's row of six is checked on its own; COUNT of
    // a row is 6.
    for (int q = 0; q < 6; ++q)
        FIX_FLOATS(geoLevelRange[q]);
    FIX_FLOATS(waterfallAveraging);
    FIX_FLOATS(subRefLevel);
    FIX_FLOATS(subDbPerDiv);
    // n counts each replaced element: a wrong size plus one NaN returns 2.
    return n;
}

// The span views the static array, so it stays valid for the whole run.
std::span<const SettingsFieldSpan> AppGuiChannelSettingsFieldMap()
{
    return kBlockMap;
}
