/*
 * Supplies the built-in options record, checks a loaded record field by field, and converts it to
 * and from its file image. Loading reads the 12-byte header and copies the payload into the record
 * through kSettingsMap, so that no field is taken in part. It then runs AppGuiSettingsValidate,
 * which sets each out-of-range field back to its default and counts the replacements. Saving
 * writes the magic, the length and the raw record into one image and hands it to
 * SettingsWriteFileReplacing. The packed record is stored byte for byte, so its layout, the offset
 * assertions and kSettingsMap must change together.
 */
#include "app/settings/AppSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the settings files are raw little-endian dumps of the records");

namespace {

// Both switches start off, the forward port starts equal to the listening port, and the forward
// address is one that validIpv4 accepts.
void setWsjtxDefaults(AppGuiWsjtxUdp* block, int32_t port)
{
    block->nPort = port;
    block->bListen = false;
    block->bForward = false;
    block->nForwardPort = port;
    SettingsSetText(block->szForwardAddr, sizeof(block->szForwardAddr), "0.0.0.0");
}

// The default home position; every part lies within the ranges validDms checks, so a record reset
// to it passes validation.
DmsPosition homeDefault()
{
    DmsPosition p{};
    p.nLonDegrees = 13;
    p.nLonMinutes = 14;
    p.fLonSeconds = 4.0f;
    p.cLonHemisphere = 'E';
    p.nLatDegrees = 46;
    p.nLatMinutes = 4;
    p.fLatSeconds = 15.0f;
    p.cLatHemisphere = 'N';
    return p;
}

// --- field checks; each returns 1 when it replaced the value -------------

int fixFlag(bool& flag, bool def)
{
    // The byte is read raw because a damaged file can leave a bool holding something other than 0
    // or 1, and reading such a bool as a bool is undefined behavior in C++; any such byte is
    // overwritten with the default.
    if (SettingsRawByte(&flag) <= 1)
        return 0;
    SettingsSetRawByte(&flag, def ? 1 : 0);
    return 1;
}

// Replaces a field that fails its check. Fields are always named directly,
// never bound to a reference or pointer of their own type: the records are
// packed, so a multi-byte field may sit at any address.
#define FIX(field, bad, def) \
    do {                     \
        if (bad) {           \
            (field) = (def); \
            ++n;             \
        }                    \
    } while (0)

// A text is kept as it is whenever a terminator lies within capacity; otherwise the whole array is
// rewritten with the default text.
int fixText(char* text, std::size_t capacity, const char* def)
{
    if (SettingsTextTerminated(text, capacity))
        return 0;
    SettingsSetText(text, capacity, def);
    return 1;
}

bool validPort(int32_t port) { return port >= 1 && port <= 65535; }

// Dotted IPv4 text: four decimal numbers 0..255 of one to three digits.
bool validIpv4(const char* text, std::size_t capacity)
{
    // The terminator is checked first, so the scan below can never run past the array.
    if (!SettingsTextTerminated(text, capacity))
        return false;
    int parts = 0;
    const char* p = text;
    while (true) {
        int digits = 0;
        int value = 0;
        // At most three digits are taken per part, so value stays at or below 999 and cannot
        // overflow; a fourth digit rejects the text.
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (++digits > 3)
                return false;
            ++p;
        }
        if (digits == 0 || value > 255)
            return false;
        ++parts;
        if (*p == '\0')
            return parts == 4;
        if (*p != '.' || parts == 4)
            return false;
        ++p;
    }
}

int fixWsjtx(AppGuiWsjtxUdp* block, int32_t defPort)
{
    int n = 0;
    // The listening port is checked before the forward port, because an invalid forward port is
    // replaced by the already corrected listening port: on channel 0, nPort 0 and nForwardPort
    // 70000 both become 2237.
    FIX(block->nPort, !validPort(block->nPort), defPort);
    n += fixFlag(block->bListen, false);
    n += fixFlag(block->bForward, false);
    FIX(block->nForwardPort, !validPort(block->nForwardPort), block->nPort);
    if (!validIpv4(block->szForwardAddr, sizeof(block->szForwardAddr))) {
        SettingsSetText(block->szForwardAddr, sizeof(block->szForwardAddr), "0.0.0.0");
        ++n;
    }
    return n;
}

// Seconds must lie in [0, 60); NaN and infinities fail.
bool validSeconds(float s) { return std::isfinite(s) && s >= 0.0f && s < 60.0f; }

// Degrees run to 180 for longitude and to 90 for latitude, minutes run to 59, and each hemisphere
// letter must be one of its two allowed values.
bool validDms(const DmsPosition& p)
{
    return p.nLonDegrees >= 0 && p.nLonDegrees <= 180 && p.nLonMinutes >= 0 && p.nLonMinutes <= 59 &&
           validSeconds(p.fLonSeconds) && (p.cLonHemisphere == 'E' || p.cLonHemisphere == 'W') &&
           p.nLatDegrees >= 0 && p.nLatDegrees <= 90 && p.nLatMinutes >= 0 && p.nLatMinutes <= 59 &&
           validSeconds(p.fLatSeconds) && (p.cLatHemisphere == 'N' || p.cLatHemisphere == 'S');
}

// The recording label becomes part of a file name: at most 22 characters of
// letters, digits, '-', '_' and ' '.
bool validRecLabel(const char* label, std::size_t capacity)
{
    // The terminator is checked first, so strlen stays within the array.
    if (!SettingsTextTerminated(label, capacity))
        return false;
    const std::size_t len = std::strlen(label);
    if (len > 22)
        return false;
    for (std::size_t i = 0; i < len; ++i) {
        const char c = label[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

// Makes one span per member of a WSJT-X block, each with the member's own size, so a payload that
// ends inside a block still takes the members before the cut; i selects the first or second block
// of the pair.
#define WSJTX_SPANS(member, i)                                                                   \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member) + (i) * sizeof(AppGuiWsjtxUdp) + \
                               offsetof(AppGuiWsjtxUdp, nPort)), 4, 4},                           \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member) + (i) * sizeof(AppGuiWsjtxUdp) + \
                               offsetof(AppGuiWsjtxUdp, bListen)), 1, 1},                         \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member) + (i) * sizeof(AppGuiWsjtxUdp) + \
                               offsetof(AppGuiWsjtxUdp, bForward)), 1, 1},                        \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member) + (i) * sizeof(AppGuiWsjtxUdp) + \
                               offsetof(AppGuiWsjtxUdp, nForwardPort)), 4, 4},                    \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member) + (i) * sizeof(AppGuiWsjtxUdp) + \
                               offsetof(AppGuiWsjtxUdp, szForwardAddr)), 16, 16}

// Texts count as one element each: a payload that ends inside a text keeps
// the old text rather than a cut one.
#define TEXT_SPAN(member) \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member)), uint32_t(sizeof(AppGuiSettings::member)), uint32_t(sizeof(AppGuiSettings::member))}
// For the channel names the second number is one name and the third is the whole array, so a cut
// payload keeps whole names. A payload ending at byte 100 takes name 0 (bytes 4 to 67) but leaves
// name 1 (bytes 68 to 131) as it was.
#define NAMES_SPAN(member) \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member)), uint32_t(sizeof(AppGuiSettings::member[0])), uint32_t(sizeof(AppGuiSettings::member))}
#define DMS_SPAN(member) \
    SettingsFieldSpan{uint32_t(offsetof(AppGuiSettings, member)), uint32_t(sizeof(DmsPosition)), uint32_t(sizeof(DmsPosition))}

// Every field of AppGuiSettings appears once, in offset order, and AppGuiLoadSettingsFile copies
// payload bytes only through these spans.
const SettingsFieldSpan kSettingsMap[] = {
    SETTINGS_FIELD(AppGuiSettings, nSize),
    NAMES_SPAN(szChannelName),
    SETTINGS_FIELD(AppGuiSettings, bInvertMouseWheel),
    SETTINGS_FIELD(AppGuiSettings, bChannelsAutoMute),
    SETTINGS_FIELD(AppGuiSettings, nCwPitch),
    SETTINGS_FIELD(AppGuiSettings, nRttyPitch),
    SETTINGS_FIELD(AppGuiSettings, nWindowWidth),
    SETTINGS_FIELD(AppGuiSettings, nWindowHeight),
    SETTINGS_FIELD(AppGuiSettings, nReserved406),
    SETTINGS_FIELD(AppGuiSettings, nReserved410),
    SETTINGS_FIELD(AppGuiSettings, bShowTooltips),
    SETTINGS_FIELD(AppGuiSettings, nReserved415),
    SETTINGS_FIELD(AppGuiSettings, nReserved419),
    DMS_SPAN(homePosition),
    WSJTX_SPANS(wsjtxCh12, 0),
    WSJTX_SPANS(wsjtxCh12, 1),
    TEXT_SPAN(szHomeCallsign),
    TEXT_SPAN(szQrzUser),
    TEXT_SPAN(szQrzPassword),
    SETTINGS_FIELD(AppGuiSettings, bQrzLookup),
    SETTINGS_FIELD(AppGuiSettings, nAudioDevice),
    SETTINGS_FIELD(AppGuiSettings, nReserved598),
    SETTINGS_FIELD(AppGuiSettings, bPanelSourceOpen),
    SETTINGS_FIELD(AppGuiSettings, bPanelAdcChannelsOpen),
    SETTINGS_FIELD(AppGuiSettings, bPanelRecPlayOpen),
    SETTINGS_FIELD(AppGuiSettings, bPanelPlayerOpen),
    SETTINGS_FIELD(AppGuiSettings, bPanelMiscOpen),
    SETTINGS_FIELD(AppGuiSettings, nReserved604),
    SETTINGS_FIELD(AppGuiSettings, nWfmDeemphasis),
    TEXT_SPAN(szWrthUser),
    TEXT_SPAN(szWrthPassword),
    SETTINGS_FIELD(AppGuiSettings, bWrthList),
    SETTINGS_FIELD(AppGuiSettings, bNoaaDownload),
    WSJTX_SPANS(wsjtxCh34, 0),
    WSJTX_SPANS(wsjtxCh34, 1),
    SETTINGS_FIELD(AppGuiSettings, bShowWarningPopups),
    SETTINGS_FIELD(AppGuiSettings, bAutoUpdateMemoryMode),
    SETTINGS_FIELD(AppGuiSettings, bShowBiasOn),
    SETTINGS_FIELD(AppGuiSettings, bRememberWindow),
    SETTINGS_FIELD(AppGuiSettings, bWindowMaximized),
    SETTINGS_FIELD(AppGuiSettings, nWindowX),
    SETTINGS_FIELD(AppGuiSettings, nWindowY),
    TEXT_SPAN(szRecordingsFolder),
    SETTINGS_FIELD(AppGuiSettings, nMaxRecordingMinutes),
    SETTINGS_FIELD(AppGuiSettings, bSchedulerAutoSort),
    SETTINGS_FIELD(AppGuiSettings, bRecChooseFile),
    TEXT_SPAN(szRecFileLabel),
    SETTINGS_FIELD(AppGuiSettings, bRecFileTimeUtc),
    SETTINGS_FIELD(AppGuiSettings, nDisplayFlags),
    SETTINGS_FIELD(AppGuiSettings, nPlaybackButtonShadow),
    SETTINGS_FIELD(AppGuiSettings, bHighlightMemories),
    SETTINGS_FIELD(AppGuiSettings, bCenterSelectedMemory),
    SETTINGS_FIELD(AppGuiSettings, nLowDiskLimitGB),
};

} // namespace

AppGuiSettings AppGuiSettingsDefaults()
{
    AppGuiSettings s;
    // Zeroing the whole record first gives zero to every field not set below, such as the panel
    // flags, the reserved bytes and the channel names. It also leaves no indeterminate byte in a
    // record that is written to disk as it is.
    std::memset(&s, 0, sizeof(s));
    s.nSize = sizeof(AppGuiSettings);
    s.bInvertMouseWheel = false;
    s.bChannelsAutoMute = true;
    s.nCwPitch = 440;
    s.nRttyPitch = 1700;
    s.nWindowWidth = 1360;
    s.nWindowHeight = 820;
    s.nReserved406 = -1;
    s.nReserved410 = -1;
    s.bShowTooltips = true;
    s.nReserved415 = 100;
    s.nReserved419 = 100;
    s.homePosition = homeDefault();
    // Channels 0 and 1 land in wsjtxCh12, and channels 2 and 3 land in wsjtxCh34, through
    // AppGuiWsjtxBlock.
    for (int ch = 0; ch < 4; ++ch)
        setWsjtxDefaults(AppGuiWsjtxBlock(&s, ch), AppGuiWsjtxDefaultPort(ch));
    SettingsSetText(s.szHomeCallsign, sizeof(s.szHomeCallsign), ".");
    SettingsSetText(s.szQrzUser, sizeof(s.szQrzUser), "-");
    SettingsSetText(s.szQrzPassword, sizeof(s.szQrzPassword), "-");
    s.bQrzLookup = false;
    for (int i = 0; i < 4; ++i)
        s.nAudioDevice[i] = -1;
    s.nWfmDeemphasis = 50;
    SettingsSetText(s.szWrthUser, sizeof(s.szWrthUser), "-");
    SettingsSetText(s.szWrthPassword, sizeof(s.szWrthPassword), "-");
    s.bWrthList = false;
    s.bNoaaDownload = true;
    s.bShowWarningPopups = true;
    s.bAutoUpdateMemoryMode = false;
    s.bShowBiasOn = true;
    s.bRememberWindow = true;
    s.bWindowMaximized = false;
    s.nWindowX = -1;
    s.nWindowY = -1;
    SettingsSetText(s.szRecordingsFolder, sizeof(s.szRecordingsFolder), "Recordings/");
    s.nMaxRecordingMinutes = 60;
    s.bSchedulerAutoSort = true;
    s.bRecChooseFile = true;
    s.bRecFileTimeUtc = true;
    s.nDisplayFlags = 0;
    s.nPlaybackButtonShadow = 0;
    s.bHighlightMemories = true;
    s.bCenterSelectedMemory = true;
    s.nLowDiskLimitGB = 50;
    return s;
}

// Initialized from the defaults before main, so the program runs with built-in values when no file
// is loaded or a load is rejected.
AppGuiSettings appGuiSettings = AppGuiSettingsDefaults();

AppGuiWsjtxUdp* AppGuiWsjtxBlock(AppGuiSettings* settings, int channel)
{
    // The four blocks sit in two pairs at offsets 449 and 675, so channels 2 and 3 index the
    // second pair from 0.
    if (channel == 0 || channel == 1)
        return &settings->wsjtxCh12[channel];
    if (channel == 2 || channel == 3)
        return &settings->wsjtxCh34[channel - 2];
    return nullptr;
}

const AppGuiWsjtxUdp* AppGuiWsjtxBlock(const AppGuiSettings* settings, int channel)
{
    // Shares the lookup with the non-const overload; the block is only handed out as const.
    return AppGuiWsjtxBlock(const_cast<AppGuiSettings*>(settings), channel);
}

int32_t AppGuiWsjtxDefaultPort(int channel)
{
    static const int32_t ports[4] = {2237, 2238, 2239, 2241};
    // A channel outside 0..3 gets channel 0's port, 2237, rather than an error.
    return (channel >= 0 && channel < 4) ? ports[channel] : ports[0];
}

int AppGuiSettingsValidate(AppGuiSettings* s)
{
    // A fresh default record supplies each replacement value, so every default comes from
    // AppGuiSettingsDefaults alone.
    const AppGuiSettings d = AppGuiSettingsDefaults();
    int n = 0;

    // Flags first: nothing below reads one as a bool before it is 0 or 1.
    n += fixFlag(s->bInvertMouseWheel, d.bInvertMouseWheel);
    n += fixFlag(s->bChannelsAutoMute, d.bChannelsAutoMute);
    n += fixFlag(s->bShowTooltips, d.bShowTooltips);
    n += fixFlag(s->bQrzLookup, d.bQrzLookup);
    n += fixFlag(s->bPanelSourceOpen, d.bPanelSourceOpen);
    n += fixFlag(s->bPanelAdcChannelsOpen, d.bPanelAdcChannelsOpen);
    n += fixFlag(s->bPanelRecPlayOpen, d.bPanelRecPlayOpen);
    n += fixFlag(s->bPanelPlayerOpen, d.bPanelPlayerOpen);
    n += fixFlag(s->bPanelMiscOpen, d.bPanelMiscOpen);
    n += fixFlag(s->bWrthList, d.bWrthList);
    n += fixFlag(s->bNoaaDownload, d.bNoaaDownload);
    n += fixFlag(s->bShowWarningPopups, d.bShowWarningPopups);
    n += fixFlag(s->bAutoUpdateMemoryMode, d.bAutoUpdateMemoryMode);
    n += fixFlag(s->bShowBiasOn, d.bShowBiasOn);
    n += fixFlag(s->bRememberWindow, d.bRememberWindow);
    n += fixFlag(s->bWindowMaximized, d.bWindowMaximized);
    n += fixFlag(s->bSchedulerAutoSort, d.bSchedulerAutoSort);
    n += fixFlag(s->bRecChooseFile, d.bRecChooseFile);
    n += fixFlag(s->bRecFileTimeUtc, d.bRecFileTimeUtc);
    n += fixFlag(s->bHighlightMemories, d.bHighlightMemories);
    n += fixFlag(s->bCenterSelectedMemory, d.bCenterSelectedMemory);

    // Window geometry and pitches.
    FIX(s->nWindowHeight, s->nWindowHeight <= 0, d.nWindowHeight);
    FIX(s->nWindowWidth, s->nWindowWidth <= 0, d.nWindowWidth);
    // A negative window position is replaced by 10 rather than by the default.
    FIX(s->nWindowX, s->nWindowX < 0, 10);
    FIX(s->nWindowY, s->nWindowY < 0, 10);
    FIX(s->nRttyPitch, s->nRttyPitch < -3000 || s->nRttyPitch > 3000, d.nRttyPitch);
    FIX(s->nCwPitch, s->nCwPitch < -3000 || s->nCwPitch > 3000, d.nCwPitch);

    // Wide-band FM de-emphasis: none, 50 or 75 microseconds.
    const int32_t de = s->nWfmDeemphasis;
    FIX(s->nWfmDeemphasis, de != 0 && de != 50 && de != 75, d.nWfmDeemphasis);

    // Low disk space limit: 0 (off) or a multiple of 10 up to 1000 GB; the
    // unsigned comparison also rejects every negative value.
    const int32_t disk = s->nLowDiskLimitGB;
    // Example: 990 and 0 pass, and 1005 fails the multiple test. -10 is a multiple of 10, but as
    // unsigned it becomes 4294967286 and fails the range test.
    FIX(s->nLowDiskLimitGB, static_cast<uint32_t>(disk) > 1000u || disk % 10 != 0, d.nLowDiskLimitGB);

    // Maximum recording time: 1 to 60 minutes, as the settings window allows.
    const int32_t maxRec = s->nMaxRecordingMinutes;
    FIX(s->nMaxRecordingMinutes, maxRec < 1 || maxRec > 60, d.nMaxRecordingMinutes);

    // Audio device numbers index the device list: -1 (system default) or 0..63.
    for (int i = 0; i < 4; ++i) {
        const int32_t dev = s->nAudioDevice[i];
        FIX(s->nAudioDevice[i], dev < -1 || dev > kAppAudioDeviceMax, -1);
    }

    // Playback button shadow indexes a four-entry list.
    if (s->nPlaybackButtonShadow < 0 || s->nPlaybackButtonShadow > 3) {
        s->nPlaybackButtonShadow = d.nPlaybackButtonShadow;
        ++n;
    }

    // Each channel's block is checked against its own default port; AppGuiWsjtxBlock never returns
    // nullptr for 0..3.
    for (int ch = 0; ch < 4; ++ch)
        n += fixWsjtx(AppGuiWsjtxBlock(s, ch), AppGuiWsjtxDefaultPort(ch));

    // The position is replaced as a whole when any one part is out of range.
    if (!validDms(s->homePosition)) {
        s->homePosition = d.homePosition;
        ++n;
    }

    // Texts must end within their arrays.
    for (int i = 0; i < 6; ++i)
        n += fixText(s->szChannelName[i], kAppChannelNameLen, d.szChannelName[i]);
    n += fixText(s->szHomeCallsign, sizeof(s->szHomeCallsign), d.szHomeCallsign);
    n += fixText(s->szQrzUser, sizeof(s->szQrzUser), d.szQrzUser);
    n += fixText(s->szQrzPassword, sizeof(s->szQrzPassword), d.szQrzPassword);
    n += fixText(s->szWrthUser, sizeof(s->szWrthUser), d.szWrthUser);
    n += fixText(s->szWrthPassword, sizeof(s->szWrthPassword), d.szWrthPassword);
    n += fixText(s->szRecordingsFolder, sizeof(s->szRecordingsFolder), d.szRecordingsFolder);
    // The label must pass the stricter file-name check, not just be terminated.
    if (!validRecLabel(s->szRecFileLabel, sizeof(s->szRecFileLabel))) {
        SettingsSetText(s->szRecFileLabel, sizeof(s->szRecFileLabel), d.szRecFileLabel);
        ++n;
    }
    // Returns the count of replaced fields; AppGuiLoadSettingsFile only reports it.
    return n;
}

std::span<const SettingsFieldSpan> AppGuiSettingsFieldMap()
{
    // The span views the static table, so it stays valid for the whole program.
    return kSettingsMap;
}

SettingsLoadResult AppGuiLoadSettingsFile(const std::filesystem::path& folder, AppGuiSettings* settings)
{
    const std::filesystem::path path = SettingsFilePath(folder, kAppSettingsFileName);
    SettingsFileReader file(path);
    if (!file.IsOpen())
        return SettingsLoadResult::NotFound;

    unsigned char header[kAppSettingsHeaderSize];
    // Only the first 8 bytes are compared, which is the magic without its terminator, and a file
    // too short for the header fails the same way. The record is untouched on every early return.
    if (!file.ReadItem(header, sizeof(header)) || std::memcmp(header, kAppSettingsMagic, 8) != 0) {
        std::fprintf(stderr, "Settings: \"%s\" is not a settings file; the built-in settings are kept.\n",
                     path.c_str());
        return SettingsLoadResult::Rejected;
    }
    int32_t length;
    // The payload length is the little-endian int32 after the magic, copied out because header + 8
    // need not be aligned.
    std::memcpy(&length, header + 8, sizeof(length));
    // A negative length counts as larger than the record.
    const std::size_t n = std::min<std::size_t>(static_cast<uint32_t>(length), sizeof(AppGuiSettings));
    // A zero length loads nothing, and the record is not validated again.
    if (n == 0)
        return SettingsLoadResult::Loaded;

    unsigned char payload[sizeof(AppGuiSettings)];
    // The payload is read into a scratch buffer first, so a short file leaves the record unchanged
    // rather than half filled.
    if (!file.ReadItem(payload, n)) {
        std::fprintf(stderr, "Settings: \"%s\" is shorter than its header says; the built-in settings are kept.\n",
                     path.c_str());
        return SettingsLoadResult::Truncated;
    }
    // Only fields lying wholly within the n bytes are copied. A payload shorter than the record
    // leaves the later fields at their current values, and validation then checks them along with
    // the rest.
    SettingsCopyWholeFields(settings, payload, n, kSettingsMap);
    const int fixed = AppGuiSettingsValidate(settings);
    if (fixed > 0)
        std::fprintf(stderr, "Settings: \"%s\": %d out-of-range value(s) replaced by their defaults.\n",
                     path.c_str(), fixed);
    return SettingsLoadResult::Loaded;
}

void AppGuiBuildSettingsFile(const AppGuiSettings& settings, unsigned char (&out)[kAppSettingsFileSize])
{
    const int32_t length = sizeof(AppGuiSettings);
    // The image is the magic without its terminator, the length 1397 at byte 8, and the record
    // from byte 12, 1409 bytes in all.
    std::memcpy(out, kAppSettingsMagic, 8);
    std::memcpy(out + 8, &length, sizeof(length));
    std::memcpy(out + kAppSettingsHeaderSize, &settings, sizeof(AppGuiSettings));
}

bool AppGuiSaveSettingsFile(const std::filesystem::path& folder, const AppGuiSettings& settings)
{
    unsigned char image[kAppSettingsFileSize];
    AppGuiBuildSettingsFile(settings, image);
    // The record holds the service accounts' passwords: owner only.
    return SettingsWriteFileReplacing(SettingsFilePath(folder, kAppSettingsFileName), image, sizeof(image), 0600);
}
