// Waitable objects in place of the Win32 kernel objects the program uses:
// events, mutexes and threads behind one HANDLE type with WaitForSingleObject
// and CloseHandle. Semantics follow the Win32 ones the program relies on:
// manual-reset events stay signalled until reset; mutexes are owned by one
// thread and re-entrant; threads can be created suspended and resumed, and
// waiting on a thread waits for it to end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WinBase.h"

class WinObject;
using HANDLE = WinObject*;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

// Events. Security attributes and names are not supported and must be null.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes (re-entrant for the owning thread).
HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
HANDLE CreateThread(void* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
// Returns the previous suspend count (1 when the thread was suspended, else 0).
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Waits until the object is signalled (event set, mutex free and now owned by
// the caller, thread ended) or the time-out in milliseconds has passed
// (INFINITE waits without limit). Returns WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED (last error ERROR_INVALID_HANDLE).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// Frees the handle. A thread that is still running goes on detached; a thread
// that was never resumed ends without running its start routine.
BOOL CloseHandle(HANDLE object);
