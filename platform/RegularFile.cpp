#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kRegularFileRefusal = "not a regular file";
constexpr size_t kRegularFileReadChunk = 64 * 1024;

void SetRegularFileError(std::string* error, const char* path, const char* reason)
{
    if (error != nullptr)
        *error = std::string(path != nullptr ? path : "") + ": " + reason;
}

} // namespace

int OpenRegularFile(const char* path, std::string* error)
{
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        SetRegularFileError(error, path, std::strerror(ENOENT));
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        SetRegularFileError(error, path, kRegularFileRefusal);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fd);
        SetRegularFileError(error, path, std::strerror(e));
        errno = e;
        return -1;
    }
    return fd;
}

std::FILE* FopenRegularFile(const char* path, const char* mode, std::string* error)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, mode != nullptr ? mode : "rb");
    if (f == nullptr) {
        const int e = errno;
        ::close(fd);
        SetRegularFileError(error, path, std::strerror(e));
        errno = e;
    }
    return f;
}

bool CheckRegularFile(const char* path, std::string* error)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ReadRegularFile(const char* path, std::string* out, std::string* error)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[kRegularFileReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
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
        break;
    }
    ::close(fd);
    if (out != nullptr)
        *out = std::move(text);
    return true;
}
