// Waitable timers with the Win32 call names, over a Linux timerfd on the
// monotonic clock. A timer is signalled when its due time comes and, when
// periodic, again at every period; an auto-reset timer is reset by the wait
// that sees it signalled (periods missed meanwhile count as one signal), a
// manual-reset one stays signalled until it is set again or cancelled.
//
// Timers have their own handle type; WaitForSingleObject and CloseHandle are
// overloaded for it.
#pragma once

#include "platform/WinBase.h"
#include "platform/WinHandle.h"

class WinWaitableTimer;
using HTIMER = WinWaitableTimer*;

// A new timer, not set. Attributes and name must be null. Null when the
// system has no timer left (last error set).
HTIMER CreateWaitableTimerW(void* attributes, BOOL manualReset, const wchar_t* name);

// Sets the timer. dueTime < 0: relative, in 100 ns units; dueTime >= 0: an
// absolute time in 100 ns units since 1601-01-01 00:00 UTC, so 0 (or any
// moment already past) means at once. periodMs 0 makes a one-shot timer.
// The completion routine is not supported and must be null. Clears the
// signal of a manual-reset timer. FALSE on a bad argument or handle.
BOOL SetWaitableTimer(HTIMER timer, const LARGE_INTEGER* dueTime, LONG periodMs, void* completionRoutine,
                      void* completionArg, BOOL resume);

// Stops the timer; a pending signal of an auto-reset timer is dropped.
BOOL CancelWaitableTimer(HTIMER timer);

// Waits until the timer is signalled or the time-out passes (INFINITE: no
// limit). WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HTIMER timer, DWORD milliseconds);

BOOL CloseHandle(HTIMER timer);
