/*
 * Makes a folder and each missing parent one part at a time with mkdir, so every new folder gets
 * the caller's mode less the umask; a part that already exists passes only when it is a folder,
 * and the outcome also goes to the optional error_code.
 */
#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool MakeFolders(const std::string& path, unsigned mode, std::error_code* error)
{
    std::error_code ec;
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else if (!IsFolder(path)) {
        // Each part in turn, from the first: "a/b/c" makes "a", "a/b", "a/b/c".
        std::filesystem::path part;
        for (const auto& name : std::filesystem::path(path).lexically_normal()) {
            // A trailing slash yields an empty last part ("a/b/" gives "a", "b", ""), which is
            // skipped.
            if (name.empty())
                continue;
            part /= name;
            const std::string p = part.string();
            if (mkdir(p.c_str(), static_cast<mode_t>(mode)) == 0)
                continue;
            const int e = errno;
            if (e == EEXIST && IsFolder(p))
                continue;
            // EEXIST on something that is not a folder means a file is in the way.
            ec = e == EEXIST ? std::make_error_code(std::errc::not_a_directory) : std::error_code(e, std::generic_category());
            break;
        }
        if (!ec && !IsFolder(path))
            ec = std::make_error_code(std::errc::not_a_directory);
    }
    if (error != nullptr)
        *error = ec;
    return !ec;
}
