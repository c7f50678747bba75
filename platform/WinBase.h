// Portable base in place of the few Win32 basics the program uses: integer
// types, the thread's last-error code, Sleep and the high-resolution counter.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using LONGLONG = std::int64_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

union LARGE_INTEGER {
    struct {
        std::uint32_t LowPart;
        std::int32_t HighPart;
    } u;
    LONGLONG QuadPart;
};

// Error codes the program compares against (values as the Win32 ones).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_NOT_OWNER = 288;

constexpr DWORD INFINITE = 0xFFFFFFFFu;

// The calling thread's last error (thread-local, as on Win32).
DWORD GetLastError();
void SetLastError(DWORD code);

// Suspends the calling thread for at least the given number of milliseconds;
// Sleep(0) yields.
void Sleep(DWORD milliseconds);

// Monotonic counter with nanosecond resolution: the frequency is 1e9 counts
// per second. Both always succeed on Linux and return TRUE.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
