// Critical sections: re-entrant locks owned by one thread at a time, with the
// Win32 call names so that the channel code reads as written.
#pragma once

#include <mutex>

#include "platform/WinBase.h"

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// Scoped holder: enters in the constructor, leaves in the destructor.
class CCritSecGuard {
public:
    explicit CCritSecGuard(CRITICAL_SECTION* cs) : _cs(cs) { EnterCriticalSection(_cs); }
    ~CCritSecGuard() { LeaveCriticalSection(_cs); }
    CCritSecGuard(const CCritSecGuard&) = delete;
    CCritSecGuard& operator=(const CCritSecGuard&) = delete;

private:
    CRITICAL_SECTION* _cs;
};
