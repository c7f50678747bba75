/*
 * Loads and saves the status file, which holds a receiver status record followed by the window
 * settings block. Loading checks the header, applies the whole fields of the stored status and
 * skips any stored bytes beyond this status record. It then reads the block, whose first int32 is
 * its own length, copies its whole fields and validates them. Once the file has been opened, the
 * antenna bias and file-source mode are cleared whatever the read returned. Saving writes a
 * fixed-size image with the file-source mode forced to 0 and the block length set to its current
 * size.
 */
#include "app/settings/AppStatusFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the settings files are raw little-endian dumps of the records");

namespace {

#define F(member) SETTINGS_FIELD(GuiStatus, member)

// GuiStatus field by field, so that a stored record whose length ends inside
// a field leaves that field at its default instead of half-overwritten.
const SettingsFieldSpan kStatusMap[] = {
    F(reserved), F(bDevicePresent), F(nHf1AttIdx), F(nHf2AttIdx), F(nVhf1AttIdx), F(nVhf2AttIdx),
    F(hf1PreselOn), F(hf2PreselOn), F(vhf1PreampOn), F(vhf2PreampOn), F(vhfFilterSplit),
    F(nVHFBandIdx), F(hf1Enable), F(hf2Enable), F(hf12Enable), F(vhf1Enable), F(vhf2Enable),
    F(vhf12Enable), F(srchanidx), F(dDDCFreq), F(nFileSource), F(fCalCleared), F(dFreqCalFactor),
    F(biasOn),
};

#undef F

SettingsLoadResult readStatusAndBlock(SettingsFileReader& file, const std::filesystem::path& path,
                                      GuiStatus* status, AppGuiChannelSettings* block)
{
    unsigned char header[kAppStatusHeaderSize];
    if (!file.ReadItem(header, sizeof(header)) || std::memcmp(header, kAppStatusMagic, 8) != 0) {
        std::fprintf(stderr, "Settings: \"%s\" is not a status file; the receiver status keeps its defaults.\n",
                     path.c_str());
        return SettingsLoadResult::Rejected;
    }
    int32_t statusLen;
    std::memcpy(&statusLen, header + 8, sizeof(statusLen));
    // A negative stored length becomes a large unsigned one and is handled as a record longer than
    // GuiStatus.
    const uint32_t storedLen = static_cast<uint32_t>(statusLen);

    // Status record: at most 90 bytes, read as one item.
    const std::size_t n = std::min<std::size_t>(storedLen, sizeof(GuiStatus));
    unsigned char stored[sizeof(GuiStatus)];
    if (!file.ReadItem(stored, n)) {
        std::fprintf(stderr, "Settings: \"%s\" ends inside the receiver status; it keeps its defaults.\n",
                     path.c_str());
        return SettingsLoadResult::Truncated;
    }
    // SettingsWholeFieldBytes trims n back to the end of the last field it fully covers, and only
    // those bytes reach the status.
    GuiStatusLoadStored(status, stored, SettingsWholeFieldBytes(kStatusMap, n));
    // A longer stored record is skipped past, so the block is read from its true start: with the
    // 90-byte record, a stored length of 100 seeks 10 bytes forward.
    if (storedLen > sizeof(GuiStatus) && !file.Seek(int64_t(storedLen) - int64_t(sizeof(GuiStatus)))) {
        std::fprintf(stderr, "Settings: \"%s\" ends inside the receiver status; the window settings keep their values.\n",
                     path.c_str());
        return SettingsLoadResult::Truncated;
    }

    // Window settings block: its first int32 is its own length.
    int32_t blockLen;
    if (!file.ReadItem(&blockLen, sizeof(blockLen))) {
        std::fprintf(stderr, "Settings: \"%s\" holds no window settings; they keep their values.\n",
                     path.c_str());
        return SettingsLoadResult::Truncated;
    }
    // The stored length is kept as it is in nSize. The reader steps back 4 bytes because the
    // length is also the block's first field and is read again with the rest.
    block->nSize = blockLen;
    file.Seek(-int64_t(sizeof(blockLen)));
    // The stored length is cut to the block size; a negative value reads as a large one and is cut
    // too.
    const std::size_t m = std::min<std::size_t>(static_cast<uint32_t>(blockLen), sizeof(AppGuiChannelSettings));
    unsigned char scratch[sizeof(AppGuiChannelSettings)];
    // ReadSome accepts a partial read, so a file ending inside the block still yields the fields
    // before the end.
    const std::size_t got = file.ReadSome(scratch, m);
    SettingsCopyWholeFields(block, scratch, got, AppGuiChannelSettingsFieldMap());
    const int fixed = AppGuiChannelSettingsValidate(block);
    if (fixed > 0)
        std::fprintf(stderr, "Settings: \"%s\": %d out-of-range window setting(s) replaced by their defaults.\n",
                     path.c_str(), fixed);
    // A truncated block is still applied and validated before Truncated is returned.
    if (got < m) {
        std::fprintf(stderr, "Settings: \"%s\" is truncated; the missing window settings keep their values.\n",
                     path.c_str());
        return SettingsLoadResult::Truncated;
    }
    return SettingsLoadResult::Loaded;
}

} // namespace

SettingsLoadResult AppGuiLoadStatusFile(const std::filesystem::path& folder, GuiStatus* status,
                                        AppGuiChannelSettings* block)
{
    const std::filesystem::path path = SettingsFilePath(folder, kAppStatusFileName);
    SettingsLoadResult result;
    {
        SettingsFileReader file(path);
        if (!file.IsOpen())
            return SettingsLoadResult::NotFound;
        result = readStatusAndBlock(file, path, status, block);
    }
    // The antenna bias is off after every start, and a saved file never
    // starts the program in file mode.
    std::memset(status->biasOn, 0, sizeof(status->biasOn));
    status->nFileSource = 0;
    return result;
}

void AppGuiBuildStatusFile(const GuiStatus& status, const AppGuiChannelSettings& block,
                           unsigned char (&out)[kAppStatusFileSize])
{
    const int32_t statusLen = sizeof(GuiStatus);
    const int32_t blockLen = sizeof(AppGuiChannelSettings);
    const int32_t fileSource = 0;
    std::memcpy(out, kAppStatusMagic, 8);
    std::memcpy(out + 8, &statusLen, sizeof(statusLen));
    unsigned char* p = out + kAppStatusHeaderSize;
    std::memcpy(p, &status, sizeof(GuiStatus));
    // The image's nFileSource is overwritten with 0, while the live status keeps its value.
    std::memcpy(p + offsetof(GuiStatus, nFileSource), &fileSource, sizeof(fileSource));
    p += sizeof(GuiStatus);
    std::memcpy(p, &block, sizeof(AppGuiChannelSettings));
    // The block's leading int32 in the image is overwritten with the block's size.
    std::memcpy(p, &blockLen, sizeof(blockLen));
}

bool AppGuiSaveStatusFile(const std::filesystem::path& folder, const GuiStatus& status,
                          AppGuiChannelSettings* block)
{
    // The live block's nSize is set as well, so the record in memory matches what is saved.
    block->nSize = sizeof(AppGuiChannelSettings);
    unsigned char image[kAppStatusFileSize];
    AppGuiBuildStatusFile(status, *block, image);
    return SettingsWriteFileReplacing(SettingsFilePath(folder, kAppStatusFileName), image, sizeof(image));
}
