// "orvane.gst": the receiver status record followed by the per-window
// settings block. Magic "KX4GST10", int32 status length (90), the 90-byte
// GuiStatus, then the 1928-byte AppGuiChannelSettings whose first int32 is
// its own length.
#pragma once

#include <cstddef>
#include <filesystem>

#include "app/settings/AppChannelSettings.h"
#include "base/SettingsFile.h"
#include "base/GuiStatus.h"

inline constexpr char kAppStatusFileName[] = "orvane.gst";
inline constexpr char kAppStatusMagic[] = "KX4GST10";    // 8 bytes in the file, no terminator
inline constexpr std::size_t kAppStatusHeaderSize = 12;  // magic + int32 status length
inline constexpr std::size_t kAppStatusFileSize = 2030;

static_assert(kAppStatusHeaderSize + sizeof(GuiStatus) + sizeof(AppGuiChannelSettings) == kAppStatusFileSize);

// Reads "orvane.gst" from folder. The status record is taken through
// GuiStatusLoadStored (at most 90 bytes over the defaults, validated; a
// longer stored record has its extra bytes skipped), then the settings block
// (at most 1928 bytes, the rest keeps its values; validated). Whenever the
// file could be opened, the four antenna bias flags are cleared afterwards
// and the source is the receiver (nFileSource 0): the program never starts
// with the bias on or in file mode because of a saved file.
SettingsLoadResult AppGuiLoadStatusFile(const std::filesystem::path& folder = {},
                                        GuiStatus* status = &guiStatus,
                                        AppGuiChannelSettings* block = &appGuiChannelSettings);

// The file image as written: the status with nFileSource 0 and the block
// with its own size 1928.
void AppGuiBuildStatusFile(const GuiStatus& status, const AppGuiChannelSettings& block,
                           unsigned char (&out)[kAppStatusFileSize]);

// Forces the block's own size to 1928 and writes "orvane.gst" into folder
// (replacing it safely); false, with a message on stderr, on failure.
bool AppGuiSaveStatusFile(const std::filesystem::path& folder = {},
                          const GuiStatus& status = guiStatus,
                          AppGuiChannelSettings* block = &appGuiChannelSettings);
