// Writing all three settings files at exit.
#pragma once

#include <filesystem>

// Writes "orvane.gst", "orvanesettings.gst" and "orvanedemod.gst", in that
// order, from the live records into folder (empty: the working directory).
// Each file is replaced safely on its own; a file that cannot be written is
// reported on stderr and keeps its previous contents, and the others are
// still written. Returns true when all three were written.
bool AppGuiWriteSettingsFiles(const std::filesystem::path& folder = {});
