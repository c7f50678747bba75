/*
 * Opens files through one routine that opens with O_NONBLOCK, checks the descriptor's type with
 * fstat, refuses anything but a regular file (or, for child input, a named pipe) and clears
 * O_NONBLOCK again; the public calls wrap it as a descriptor, a stdio stream, a check that closes
 * at once, or a bounded whole-file read, each reporting "<path>: <reason>" and leaving errno set.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kRegularFileRefusal = "not a regular file";
constexpr size_t kRegularFileReadChunk = 64 * 1024;
// As fopen() creates a file: read and write for everyone, less the umask.
constexpr mode_t kRegularFileCreateMode = 0666;

void SetRegularFileError(std::string* error, const char* path, const char* reason)
{
    if (error != nullptr)
        *error = std::string(path != nullptr ? path : "") + ": " + reason;
}

} // namespace

namespace {

// The one way in: `flags` plus O_NONBLOCK (which never waits on a pipe or a
// device), fstat, refusal of anything but a regular file (or a named pipe,
// where `pipeToo`), then O_NONBLOCK cleared again.
int OpenRegularFileWith(const char* path, int flags, std::string* error, bool pipeToo = false)
{
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        SetRegularFileError(error, path, std::strerror(ENOENT));
        return -1;
    }
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal; the creation
    // mode counts only when O_CREAT is passed.
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kRegularFileCreateMode);
    // Opening a named pipe write-only with O_NONBLOCK and no reader gives ENXIO, so appending to
    // such a pipe is refused as not regular, with errno EINVAL.
    if (fd < 0 && errno == ENXIO) {
        // Only a pipe without a reader or a device answers so.
        SetRegularFileError(error, path, kRegularFileRefusal);
        errno = EINVAL;
        return -1;
    }
    if (fd < 0) {
        const int e = errno;
        SetRegularFileError(error, path, std::strerror(e));
        errno = e;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        SetRegularFileError(error, path, std::strerror(e));
        errno = e;
        return -1;
    }
    if (!S_ISREG(st.st_mode) && !(pipeToo && S_ISFIFO(st.st_mode))) {
        ::close(fd);
        SetRegularFileError(error, path, kRegularFileRefusal);
        errno = EINVAL;
        return -1;
    }
    // The flags are read back before clearing, so the access mode and O_APPEND survive.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fd);
        SetRegularFileError(error, path, std::strerror(e));
        errno = e;
        return -1;
    }
    return fd;
}

std::FILE* StreamOf(int fd, const char* path, const char* mode, std::string* error)
{
    // A failed open has already set error and errno; on success the stream owns fd and fclose
    // closes it.
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        const int e = errno;
        ::close(fd);
        SetRegularFileError(error, path, std::strerror(e));
        errno = e;
    }
    return f;
}

} // namespace

int OpenRegularFile(const char* path, std::string* error)
{
    return OpenRegularFileWith(path, O_RDONLY, error);
}

int OpenChildInput(const char* path, std::string* error)
{
    return OpenRegularFileWith(path, O_RDONLY, error, true);
}

std::FILE* FopenRegularFile(const char* path, const char* mode, std::string* error)
{
    return StreamOf(OpenRegularFile(path, error), path, mode != nullptr ? mode : "rb", error);
}

std::FILE* AppendRegularFile(const char* path, std::string* error)
{
    return StreamOf(OpenRegularFileWith(path, O_WRONLY | O_APPEND | O_CREAT, error), path, "a", error);
}

bool CheckRegularFile(const char* path, std::string* error)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool NothingOrRegularFileAt(const char* path, std::string* error)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes, and a missing path (stat fails)
    // counts as nothing there.
    if (path == nullptr || ::stat(path, &st) != 0 || S_ISREG(st.st_mode))
        return true;
    SetRegularFileError(error, path, kRegularFileRefusal);
    errno = EINVAL;
    return false;
}

bool ReadRegularFile(const char* path, std::string* out, std::string* error, size_t limit)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[kRegularFileReadChunk];
    // Each read asks for at most what the limit leaves: with limit 100000, 65536 and then 34464,
    // and the loop stops there even before end of file.
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            SetRegularFileError(error, path, std::strerror(e));
            errno = e;
            return false;
        }
        // A read returning 0 is end of file.
        break;
    }
    ::close(fd);
    // out is replaced only on success; a null out reads the file and discards it.
    if (out != nullptr)
        *out = std::move(text);
    return true;
}
