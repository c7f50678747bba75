/*
 * Provides the Win32 disk-space and own-path calls on top of POSIX statvfs and the /proc/self/exe
 * link, and reports every failure through SetLastError, either with a Win32 code or with the raw
 * errno value.
 */
#include "platform/WinDisk.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

BOOL GetDiskFreeSpaceExA(const char* directory, uint64_t* freeBytesAvailableToCaller, uint64_t* totalBytes,
                         uint64_t* totalFreeBytes)
{
    if (directory == nullptr || directory[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct statvfs st;
    if (::statvfs(directory, &st) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    // statvfs counts blocks in fragment units (f_frsize), so that size is used and f_bsize is only
    // a fallback when it is 0; for example, f_bavail 1000 with f_frsize 4096 gives 4,096,000
    // bytes.
    const uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    if (freeBytesAvailableToCaller != nullptr)
        *freeBytesAvailableToCaller = static_cast<uint64_t>(st.f_bavail) * unit;
    if (totalBytes != nullptr)
        *totalBytes = static_cast<uint64_t>(st.f_blocks) * unit;
    if (totalFreeBytes != nullptr)
        *totalFreeBytes = static_cast<uint64_t>(st.f_bfree) * unit;
    return TRUE;
}

DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size)
{
    // Only the calling program's own path is supported, so any non-null module is refused.
    if (module != nullptr || buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char path[PATH_MAX + 1];
    // readlink never terminates the text and reads at most PATH_MAX bytes; both -1 and an empty
    // result count as failure.
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) {
        SetLastError(static_cast<DWORD>(errno));
        buffer[0] = '\0';
        return 0;
    }
    size_t len = static_cast<size_t>(n);
    // A path that does not fit is cut, not refused: with size 10 and a 15-byte path, 9 bytes and
    // the terminator are written and 9 is returned.
    if (len >= size) {
        len = size - 1;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, path, len);
    buffer[len] = '\0';
    return static_cast<DWORD>(len);
}
