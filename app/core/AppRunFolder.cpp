/*
 * Decides whether a folder takes new files by creating a probe through SideFileCreate and deleting
 * it straight away, so the answer follows what the file system actually allows.
 */
#include "app/core/AppRunFolder.h"

#include <unistd.h>

#include <string>

#include "platform/SideFile.h"

namespace {

// "<folder>/.orvane.write-check-XXXXXX": a name no other file takes.
constexpr const char* kProbeTarget = ".orvane";
constexpr const char* kProbeMarker = ".write-check-";

} // namespace

bool AppFolderWritable(const std::filesystem::path& folder)
{
    std::string probe;
    const int fd = SideFileCreate((folder / kProbeTarget).string(), kProbeMarker, 0600, &probe);
    if (fd < 0)
        return false;
    close(fd);
    // Removed under the name SideFileCreate wrote into probe, since that name is chosen at
    // creation.
    unlink(probe.c_str());
    return true;
}
