/*
 * Creates side files under random names, recognises such names, and sweeps old ones:
 * SideFileCreate appends the marker and six random letters or digits and retries on collision,
 * SideFileNameMatches checks that same shape with at most one allowed tail after it, and
 * SideFileRemoveStale deletes matching regular files older than a given age.
 */
#include "platform/SideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <random>

namespace {

constexpr size_t kSideFileRandom = 6;
constexpr int kSideFileAttempts = 100;

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

int SideFileCreate(const std::string& target, std::string_view marker, unsigned mode, std::string* name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (target.empty() || marker.empty() || marker.find('/') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    std::random_device seed;
    std::mt19937 pick(seed());
    // kLetters holds 62 characters plus its terminating NUL, hence the range 0..61.
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kSideFileAttempts; ++attempt) {
        std::string candidate = target;
        candidate += marker;
        for (size_t i = 0; i < kSideFileRandom; ++i)
            candidate += kLetters[letter(pick)];
        // O_EXCL makes a name already taken fail with EEXIST instead of opening it, so an existing
        // file is never truncated.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            if (name != nullptr)
                *name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // All 100 attempted names were taken.
    errno = EEXIST;
    return -1;
}

bool SideFileNameMatches(std::string_view name, std::string_view marker, std::initializer_list<std::string_view> tails)
{
    if (marker.empty())
        return false;
    auto matchesWithout = [&](std::string_view base) {
        const size_t tail = marker.size() + kSideFileRandom;
        // At least one character must come before the marker: with marker ".tmp", "db.tmpAb3xY9"
        // (12 > 10) matches, while ".tmpAb3xY9" does not.
        if (base.size() <= tail || base.substr(base.size() - tail, marker.size()) != marker)
            return false;
        for (size_t i = base.size() - kSideFileRandom; i < base.size(); ++i)
            if (!IsAsciiAlnum(base[i]))
                return false;
        return true;
    };
    if (matchesWithout(name))
        return true;
    // Only one tail is stripped, and what is left must match as a bare side file name.
    for (std::string_view t : tails)
        if (!t.empty() && name.size() > t.size() && name.substr(name.size() - t.size()) == t &&
            matchesWithout(name.substr(0, name.size() - t.size())))
            return true;
    return false;
}

int SideFileRemoveStale(const char* folder, std::string_view marker, std::initializer_list<std::string_view> tails,
                        int64_t minAgeSeconds)
{
    if (folder == nullptr)
        return 0;
    DIR* d = opendir(folder);
    if (d == nullptr)
        return 0;
    const int64_t now = static_cast<int64_t>(time(nullptr));
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        if (!SideFileNameMatches(e->d_name, marker, tails))
            continue;
        const std::string path = std::string(folder) + "/" + e->d_name;
        struct stat st {};
        // lstat keeps links from being followed; a file modified less than minAgeSeconds ago, or
        // with a modification time in the future, is kept.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            now - static_cast<int64_t>(st.st_mtime) < minAgeSeconds)
            continue;
        if (unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}
