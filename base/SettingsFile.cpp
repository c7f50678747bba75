/*
 * Low-level helpers for the settings files: prefix arithmetic over field maps, a raw reader, a
 * replacing writer, and helpers for fixed text fields and raw bytes. A field map describes a
 * packed record as consecutive spans. SettingsWholeFieldBytes rounds a length down to an element
 * boundary, and SettingsCopyWholeFields copies only that much. Writing goes through a temporary
 * file, a write loop, fsync, close and rename, then a directory fsync, and it stops at the first
 * failing step.
 */
#include "base/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"

std::size_t SettingsWholeFieldBytes(std::span<const SettingsFieldSpan> map, std::size_t n)
{
    for (const SettingsFieldSpan& f : map) {
        // The bounds are strict, so an n at a field's start or end is already on a boundary. For
        // example, a span at offset 38 with 8-byte elements and size 32, with n = 50, gives 38 +
        // 12 / 8 * 8 = 46.
        if (n > f.offset && n < std::size_t(f.offset) + f.size) {
            // An element size of 0 treats the whole field as one element.
            const std::size_t elem = f.elemSize ? f.elemSize : f.size;
            return f.offset + (n - f.offset) / elem * elem;
        }
    }
    return n;
}

std::size_t SettingsCopyWholeFields(void* dest, const void* src, std::size_t n,
                                    std::span<const SettingsFieldSpan> map)
{
    const std::size_t whole = SettingsWholeFieldBytes(map, n);
    if (whole > 0)
        std::memcpy(dest, src, whole);
    return whole;
}

bool SettingsFieldMapTiles(std::span<const SettingsFieldSpan> map, std::size_t recordSize)
{
    std::size_t next = 0;
    for (const SettingsFieldSpan& f : map) {
        if (f.offset != next || f.size == 0 || f.elemSize == 0 || f.size % f.elemSize != 0)
            return false;
        next = std::size_t(f.offset) + f.size;
    }
    return next == recordSize;
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& folder, const char* name)
{
    return folder.empty() ? std::filesystem::path(name) : folder / name;
}

SettingsFileReader::SettingsFileReader(const std::filesystem::path& path)
{
    // A pipe or device at the name is never waited on: refused as a file
    // that is not there, with its reason (a missing file is the normal
    // first start and says nothing).
    std::string refusal;
    _file = FopenRegularFile(path.c_str(), "rb", &refusal);
    // Only an EINVAL failure is reported; other failures, such as a missing file, stay silent.
    if (_file == nullptr && errno == EINVAL)
        std::fprintf(stderr, "Settings not read: %s\n", refusal.c_str());
}

SettingsFileReader::~SettingsFileReader()
{
    if (_file)
        std::fclose(_file);
}

bool SettingsFileReader::ReadItem(void* dest, std::size_t n)
{
    if (!_file || n == 0)
        return false;
    // Read into a scratch buffer first so that a short item leaves dest as it was.
    std::string scratch(n, '\0');
    if (std::fread(scratch.data(), n, 1, _file) != 1)
        return false;
    std::memcpy(dest, scratch.data(), n);
    return true;
}

std::size_t SettingsFileReader::ReadSome(void* dest, std::size_t n)
{
    if (!_file || n == 0)
        return 0;
    // May return fewer than n at the end of the file or on an error.
    return std::fread(dest, 1, n, _file);
}

bool SettingsFileReader::Seek(int64_t delta)
{
    // The move is relative to the current position; false when no file is open or the seek fails.
    return _file && fseeko(_file, static_cast<off_t>(delta), SEEK_CUR) == 0;
}

namespace {

void reportWriteError(const std::filesystem::path& path, const char* step, int err)
{
    std::fprintf(stderr, "Settings: cannot write \"%s\": %s: %s. The previous file is kept.\n",
                 path.c_str(), step, std::generic_category().message(err).c_str());
}

bool writeAll(int fd, const unsigned char* p, std::size_t n, int* err)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        // A write of zero bytes would leave n unchanged and loop forever, so it is treated as a
        // full disk.
        if (w == 0) {
            *err = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

bool SettingsWriteFileReplacing(const std::filesystem::path& path, const void* data, std::size_t n, unsigned mode)
{
    std::filesystem::path tmp = path;
    // The process id keeps two processes from sharing one temporary, and the same folder keeps the
    // rename within one file system.
    tmp += ".tmp" + std::to_string(static_cast<long>(::getpid()));

    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        reportWriteError(path, "cannot create the temporary file", errno);
        return false;
    }
    int err = 0;
    const char* step = nullptr;
    // A restricted mode holds also for a temporary file left by an earlier run.
    if (mode != 0666 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        err = errno;
        step = "cannot set the file mode";
    } else if (!writeAll(fd, static_cast<const unsigned char*>(data), n, &err))
        step = "write failed";
    else if (::fsync(fd) != 0) {
        err = errno;
        step = "flush failed";
    }
    // A close failure is recorded only when no earlier step failed, so the first failing step is
    // the one reported.
    if (::close(fd) != 0 && step == nullptr) {
        err = errno;
        step = "close failed";
    }
    if (step == nullptr && std::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        step = "cannot replace the file";
    }
    if (step != nullptr) {
        ::unlink(tmp.c_str());
        reportWriteError(path, step, err);
        return false;
    }
    // Make the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    std::filesystem::path dir = path.parent_path();
    if (dir.empty())
        dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool SettingsTextTerminated(const char* text, std::size_t capacity)
{
    return std::memchr(text, '\0', capacity) != nullptr;
}

void SettingsSetText(char* dest, std::size_t capacity, const char* text)
{
    if (capacity == 0)
        return;
    std::memset(dest, 0, capacity);
    std::size_t len = std::strlen(text);
    // With capacity 16 and a 20-byte text, 15 bytes are copied; byte 15 stays zero from the
    // memset.
    if (len >= capacity)
        len = capacity - 1;
    std::memcpy(dest, text, len);
}

uint8_t SettingsRawByte(const void* flag)
{
    uint8_t b;
    // Copying the byte avoids reading it as a bool, where any value other than 0 or 1 is undefined
    // behaviour.
    std::memcpy(&b, flag, 1);
    return b;
}

void SettingsSetRawByte(void* flag, uint8_t value)
{
    std::memcpy(flag, &value, 1);
}
