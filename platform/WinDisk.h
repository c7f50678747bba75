// Disk free space and the program's own path, with the Win32 call names.
#pragma once

#include <cstdint>

#include "platform/WinBase.h"

// Space of the file system that holds the directory: bytes available to the
// calling user, total bytes, and free bytes (also those reserved for the
// administrator). Any output may be null. The directory must exist; FALSE
// (last error = the system error) otherwise.
BOOL GetDiskFreeSpaceExA(const char* directory, uint64_t* freeBytesAvailableToCaller, uint64_t* totalBytes,
                         uint64_t* totalFreeBytes);

// Full path of the running program (the module argument must be null) into
// buffer, terminated. Returns its length, 0 on failure; a path that does not
// fit is cut to size - 1 characters and ERROR_INSUFFICIENT_BUFFER is set.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
