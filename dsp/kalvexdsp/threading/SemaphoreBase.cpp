/*
 * Implements the lock kinds behind CSemaphoreBase: a Windows mutex, a critical section, a polled
 * atomic byte, an event, and a wrapper around an event. The base Lock is Wait, then Take on
 * success or Release on failure, so each kind splits acquisition between those calls: the mutex
 * and event acquire in Wait, the critical section only in Take, and the polled byte in Poll. A
 * failed construction marks the object invalid, after which the lock methods do nothing or return
 * the stored error.
 */
#include "dsp/kalvexdsp/threading/SemaphoreBase.h"

#include <cstring>
#include <new>

#include "dsp/kalvexdsp/threading/LargeTs.h"

// ---------------------------------------------------------------------------
// CSemaphoreBase

CSemaphoreBase::CSemaphoreBase(int32_t type) : _type(type) {}

void CSemaphoreBase::SetName(const char* name)
{
    // The zero fill, together with copying at most size - 1 bytes, keeps the name terminated; a
    // null name leaves it empty.
    std::memset(_name, 0, sizeof(_name));
    if (name != nullptr)
        std::strncpy(_name, name, sizeof(_name) - 1);
}

void CSemaphoreBase::Lock(int32_t timeoutMs)
{
    if (!_valid)
        return;
    // The result of this thread's own wait decides, not the shared field
    // that another thread's wait may have overwritten meanwhile.
    if (Wait(timeoutMs) != 0)
        Release();
    else
        Take();
}

void CSemaphoreBase::Unlock()
{
    if (_valid)
        Release();
}

DWORD CSemaphoreBase::WaitResultToError(DWORD waitResult)
{
    // An abandoned mutex still passes ownership to the waiter, so it counts as acquired.
    if (waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED)
        return 0;
    if (waitResult == WAIT_TIMEOUT)
        return ERROR_SEM_TIMEOUT;
    const DWORD err = GetLastError();
    // A failed wait must never read as success.
    return err != 0 ? err : ERROR_INVALID_HANDLE;
}

void CSemaphoreBase::SetInvalid(DWORD error)
{
    _valid = false;
    // A zero error code is replaced so that an invalid object never reports success.
    _lastError = error != 0 ? error : ERROR_NOT_ENOUGH_MEMORY;
}

// ---------------------------------------------------------------------------
// CMuxWin

CMuxWin::CMuxWin() : CSemaphoreBase(ESEM_MUTEX)
{
    // Creates an unnamed mutex that is not owned at creation.
    _hMutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (_hMutex == nullptr || _hMutex == INVALID_HANDLE_VALUE) {
        _hMutex = INVALID_HANDLE_VALUE;
        SetInvalid(GetLastError());
        return;
    }
    _valid = true;
}

CMuxWin::~CMuxWin()
{
    if (!_valid)
        return;
    ReleaseMutex(_hMutex);
    CloseHandle(_hMutex);
    _hMutex = INVALID_HANDLE_VALUE;
}

void CMuxWin::Release()
{
    if (_valid)
        ReleaseMutex(_hMutex);
}

DWORD CMuxWin::Wait(int32_t timeoutMs)
{
    if (!_valid)
        return _lastError;
    const DWORD err = WaitResultToError(WaitForSingleObject(_hMutex, WaitMs(timeoutMs)));
    _lastError = err;
    return err;
}

// ---------------------------------------------------------------------------
// CCritSec

CCritSec::CCritSec() : CSemaphoreBase(ESEM_CRITSEC)
{
    // The nothrow new turns an allocation failure into an invalid object instead of an exception.
    _pCritSec = new (std::nothrow) CRITICAL_SECTION;
    if (_pCritSec == nullptr) {
        SetInvalid(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    InitializeCriticalSection(_pCritSec);
    _valid = true;
}

CCritSec::~CCritSec()
{
    if (!_valid)
        return;
    DeleteCriticalSection(_pCritSec);
    delete _pCritSec;
    _pCritSec = nullptr;
}

void CCritSec::Release()
{
    if (_valid)
        LeaveCriticalSection(_pCritSec);
}

void CCritSec::Take()
{
    if (_valid)
        EnterCriticalSection(_pCritSec);
}

// Nothing is waited on here and the timeout is ignored; Lock enters the section in Take.
DWORD CCritSec::Wait(int32_t)
{
    if (!_valid)
        return _lastError;
    _lastError = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// CMuxSimple

CMuxSimple::CMuxSimple() : CSemaphoreBase(ESEM_SIMPLE) { _valid = true; }

CMuxSimple::~CMuxSimple()
{
    if (!_valid)
        return;
    // Waits, up to _timeout, for a holder to clear the byte without taking it, then clears it.
    Poll(_timeout, false);
    _busy = 0;
}

DWORD CMuxSimple::Poll(int32_t timeoutMs, bool take)
{
    // Each call times itself with its own stopwatch, so that concurrent
    // waiters do not share one.
    CWinLargeTs stopwatch;
    DWORD err = 0;
    for (;;) {
        if (take) {
            uint8_t expected = 0;
            // With take set, one compare-and-swap claims the byte; without it, the loop only waits
            // for the byte to read zero.
            if (_busy.compare_exchange_strong(expected, 1))
                break;
        } else if (_busy.load() == 0) {
            break;
        }
        Sleep(static_cast<DWORD>(_pollMs));
        // A timeout of zero or less polls without limit.
        if (timeoutMs <= 0)
            continue;
        // The stopwatch starts on the first miss, after the first sleep, so the limit counts from
        // then.
        if (stopwatch._running != 0) {
            if (stopwatch.ElapsedMs() > static_cast<double>(timeoutMs)) {
                err = ERROR_SEM_TIMEOUT;
                break;
            }
        } else {
            stopwatch.Start();
            // A failed start ends the wait with the thread's last error, or with ERROR_SEM_TIMEOUT
            // when that error is zero.
            if (stopwatch._running == 0) {
                err = GetLastError();
                if (err == 0)
                    err = ERROR_SEM_TIMEOUT;
                break;
            }
        }
    }
    _lastError = err;
    return err;
}

void CMuxSimple::Lock(int32_t timeoutMs)
{
    if (!_valid)
        return;
    // Poll with take set both waits and claims the byte, so no Take follows as it does in the base
    // Lock.
    if (Poll(timeoutMs, true) != 0)
        Release();
}

void CMuxSimple::Release()
{
    if (_valid)
        _busy = 0;
}

void CMuxSimple::Take()
{
    if (_valid)
        _busy = 1;
}

DWORD CMuxSimple::Wait(int32_t timeoutMs)
{
    if (!_valid)
        return _lastError;
    return Poll(timeoutMs, false);
}

// ---------------------------------------------------------------------------
// CEvWin

CEvWin::CEvWin(bool manualReset) : CSemaphoreBase(ESEM_EVENT), _bManualReset(manualReset ? 1 : 0)
{
    // The event is created signalled, so the first Wait passes at once; an auto-reset event clears
    // itself on that wait.
    _hEvent = CreateEventA(nullptr, manualReset ? TRUE : FALSE, TRUE, nullptr);
    if (_hEvent == nullptr || _hEvent == INVALID_HANDLE_VALUE) {
        _hEvent = INVALID_HANDLE_VALUE;
        SetInvalid(GetLastError());
        return;
    }
    _valid = true;
}

CEvWin::~CEvWin()
{
    if (!_valid)
        return;
    SetEvent(_hEvent);
    CloseHandle(_hEvent);
    _hEvent = INVALID_HANDLE_VALUE;
}

void CEvWin::Release()
{
    if (_valid)
        SetEvent(_hEvent);
}

void CEvWin::Take()
{
    // Only a manual-reset event needs clearing, because a satisfied wait already resets an
    // auto-reset one.
    if (_valid && _bManualReset != 0)
        ResetEvent(_hEvent);
}

DWORD CEvWin::Wait(int32_t timeoutMs)
{
    if (!_valid)
        return _lastError;
    const DWORD err = WaitResultToError(WaitForSingleObject(_hEvent, WaitMs(timeoutMs)));
    _lastError = err;
    return err;
}

// ---------------------------------------------------------------------------
// CSemaphoreMux

CSemaphoreMux::CSemaphoreMux() : CSemaphoreBase(ESEM_EVENT)
{
    // Uses an auto-reset event, whose validity and error become this object's own.
    _pSem = new CEvWin(false); // std::bad_alloc propagates
    _pSem->SetTimeout(_timeout);
    _valid = _pSem->IsValid();
    _lastError = _pSem->GetError();
}

CSemaphoreMux::~CSemaphoreMux()
{
    delete _pSem;
    _pSem = nullptr;
}

void CSemaphoreMux::Release()
{
    if (_pSem != nullptr)
        _pSem->Release();
}

void CSemaphoreMux::Take()
{
    if (_pSem != nullptr)
        _pSem->Take();
}

DWORD CSemaphoreMux::Wait(int32_t timeoutMs)
{
    if (_pSem == nullptr)
        return _lastError;
    // The inner error is copied so that this object's stored error matches the last wait.
    const DWORD err = _pSem->Wait(timeoutMs);
    _lastError = err;
    return err;
}
