// Lock objects behind one interface: a mutex, a critical section, a polled
// busy flag and an event, plus the front object CSemaphoreMux that builds the
// event kind and forwards to it.
//
// Lock(time-out) waits for the lock; when the wait times out the lock is set
// free and the caller goes on all the same (GetError() then reports
// ERROR_SEM_TIMEOUT). A time-out <= 0 waits without limit.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/WinBase.h"
#include "platform/WinCritSec.h"
#include "platform/WinHandle.h"

// Lock kind codes.
enum ESemaphoreType : int32_t {
    ESEM_MUTEX = 1,    // CMuxWin
    ESEM_CRITSEC = 2,  // CCritSec
    ESEM_SIMPLE = 3,   // CMuxSimple
    ESEM_EVENT = 4,    // CEvWin
};

class CSemaphoreBase {
public:
    virtual ~CSemaphoreBase() = default;
    CSemaphoreBase(const CSemaphoreBase&) = delete;
    CSemaphoreBase& operator=(const CSemaphoreBase&) = delete;

    // Wait; on a failed wait Release (the lock is set free), else Take.
    virtual void Lock(int32_t timeoutMs);
    // Release.
    virtual void Unlock();
    virtual void Release() = 0;
    virtual void Take() = 0;
    // Waits for the lock to be free (time-out <= 0: without limit); stores
    // and returns the result: 0, ERROR_SEM_TIMEOUT or the system error.
    virtual DWORD Wait(int32_t timeoutMs) = 0;

    int32_t GetType() const { return _type; }
    bool IsValid() const { return _valid; }
    DWORD GetError() const { return _lastError.load(); }
    int32_t GetTimeout() const { return _timeout; }
    void SetTimeout(int32_t timeoutMs) { _timeout = timeoutMs; }
    const char* GetName() const { return _name; }
    void SetName(const char* name);

protected:
    explicit CSemaphoreBase(int32_t type);
    // Win32 time-out for a wait: INFINITE for <= 0.
    static DWORD WaitMs(int32_t timeoutMs) { return timeoutMs <= 0 ? INFINITE : static_cast<DWORD>(timeoutMs); }
    // Result of WaitForSingleObject as a last-error value.
    static DWORD WaitResultToError(DWORD waitResult);
    // Marks the lock invalid after a failed creation and keeps the reason.
    void SetInvalid(DWORD error);

    char _name[32] = {};                 // not set by the constructors
    int32_t _type = 0;                   // ESemaphoreType
    bool _valid = false;                 // every operation does nothing while false
    std::atomic<DWORD> _lastError{0};    // result of the last wait
    int32_t _timeout = 200;              // default time-out in ms
};

// Win32 mutex: owned by the waiting thread, re-entrant for it.
class CMuxWin : public CSemaphoreBase {
public:
    CMuxWin();
    ~CMuxWin() override;

    void Release() override;
    void Take() override {}
    DWORD Wait(int32_t timeoutMs) override;

private:
    HANDLE _hMutex = INVALID_HANDLE_VALUE;
};

// Critical section on the heap: Take enters, Release leaves, Wait does
// nothing (Lock therefore blocks without a time-limit). Re-entrant.
class CCritSec : public CSemaphoreBase {
public:
    CCritSec();
    ~CCritSec() override;

    void Release() override;
    void Take() override;
    DWORD Wait(int32_t timeoutMs) override;

private:
    CRITICAL_SECTION* _pCritSec = nullptr;
};

// Busy flag polled every _pollMs milliseconds.
class CMuxSimple : public CSemaphoreBase {
public:
    CMuxSimple();
    // Waits up to the default time-out for the flag to clear, then clears it.
    ~CMuxSimple() override;

    // Waits for the flag and sets it in one atomic step (a separate Wait and
    // Take would let two threads through together).
    void Lock(int32_t timeoutMs) override;
    void Release() override;
    void Take() override;
    DWORD Wait(int32_t timeoutMs) override;

    bool IsBusy() const { return _busy.load() != 0; }

private:
    // Polls until the flag is clear (take == false) or until it could be
    // set from clear (take == true), or the time-out has passed.
    DWORD Poll(int32_t timeoutMs, bool take);

    int32_t _pollMs = 1;
    std::atomic<uint8_t> _busy{0};
};

// Event: Release signals it, Wait waits for the signal. With an auto-reset
// event (the default, and what CSemaphoreMux builds) the wait consumes the
// signal, so a wait and its take are one atomic step and the event is a true
// lock. A manual-reset event is reset by Take after the wait; two threads may
// then both see it signalled, so it is for signalling, not for exclusion.
class CEvWin : public CSemaphoreBase {
public:
    explicit CEvWin(bool manualReset = false);
    ~CEvWin() override;

    void Release() override;
    void Take() override;
    DWORD Wait(int32_t timeoutMs) override;

    bool IsManualReset() const { return _bManualReset != 0; }

private:
    HANDLE _hEvent = INVALID_HANDLE_VALUE;
    uint8_t _bManualReset = 0;
};

// Front object: builds one event lock (signalled, default time-out 200 ms)
// and forwards Release, Take and Wait to it. An allocation failure of the
// inner lock propagates as std::bad_alloc.
class CSemaphoreMux : public CSemaphoreBase {
public:
    CSemaphoreMux();
    ~CSemaphoreMux() override;

    void Release() override;
    void Take() override;
    DWORD Wait(int32_t timeoutMs) override;

private:
    CSemaphoreBase* _pSem = nullptr;
};
