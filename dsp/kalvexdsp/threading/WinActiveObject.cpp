#include "dsp/kalvexdsp/threading/WinActiveObject.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/ThreadName.h"

namespace {
constexpr DWORD kThreadJoinLimitMs = 2000;
}

CWinActiveObject::CWinActiveObject(int32_t period, bool autoStart, bool oneShot)
    : _autoStart(autoStart), _oneShot(oneShot), _period(period > 0 ? period : 0)
{
    std::memset(_message, 0, sizeof(_message));
    std::memset(_name, 0, sizeof(_name));
    _handle = CreateThread(nullptr, 0, &CWinActiveObject::ThreadProc, this, CREATE_SUSPENDED, &_threadId);
    if (_handle == nullptr || _handle == INVALID_HANDLE_VALUE) {
        _handle = INVALID_HANDLE_VALUE;
        throw std::runtime_error("CWinActiveObject: thread creation failed (_handle != INVALID_HANDLE_VALUE)");
    }
    std::snprintf(_name, sizeof(_name), "Thread %d", static_cast<int>(_threadId));
    if (_autoStart)
        _running = true;
    else if (_verbose)
        std::printf("%s : Suspended\n", _name);
}

CWinActiveObject::~CWinActiveObject()
{
    // Normally the derived destructor has run StopThread already. If not,
    // the thread is still stopped here, but OnStop cannot reach the derived
    // class any more and is not called.
    if (_running.exchange(false))
        WaitStopped(false);
    FlushThread();
    if (_handle != INVALID_HANDLE_VALUE) {
        // A thread that was never resumed has nothing to wait for: closing
        // the handle discards it.
        if (_resumed)
            WaitForSingleObject(_handle, kThreadJoinLimitMs);
        CloseHandle(_handle);
        _handle = INVALID_HANDLE_VALUE;
    }
}

int CWinActiveObject::GetState() { return _state.load(); }

void CWinActiveObject::Start()
{
    if (_autoStart || _running)
        return;
    if (_started.exchange(true))
        return;
    _running = true;
    OnStart();
    _resumed = true;
    ResumeThread(_handle);
    if (_verbose)
        std::printf("%s : Start state\n", _name);
    while (GetState() == EACTIVE_CREATED && !ThreadEnded())
        Sleep(1);
}

void CWinActiveObject::AutoStart()
{
    if (!_autoStart || _started.exchange(true))
        return;
    _resumed = true;
    ResumeThread(_handle);
    if (_verbose)
        std::printf("%s : Auto-Start()\n", _name);
}

bool CWinActiveObject::ThreadEnded()
{
    return _handle != INVALID_HANDLE_VALUE && WaitForSingleObject(_handle, 0) == WAIT_OBJECT_0;
}

void CWinActiveObject::WaitStopped(bool useVirtualState)
{
    if (!_resumed)
        return;
    for (;;) {
        const int state = useVirtualState ? GetState() : _state.load();
        if (state == EACTIVE_STOPPED || ThreadEnded())
            return;
        Sleep(1);
    }
}

void CWinActiveObject::StopThread()
{
    if (_running.exchange(false)) {
        WaitStopped(true);
        if (_started)
            OnStop();
    }
    FlushThread();
}

DWORD CWinActiveObject::ThreadProc(void* parameter)
{
    auto* self = static_cast<CWinActiveObject*>(parameter);
    PlatformSetThreadName("worker");
    self->InitThread();
    self->Loop();
    // Nothing of the object may be touched after Loop: its owner may be
    // destroying it as soon as the state is 3.
    return 0;
}

void CWinActiveObject::InitThread()
{
    if (_state != EACTIVE_CREATED)
        return;
    if (_verbose)
        std::printf("%s : InitThread()...\n", _name);
    try {
        Initialize();
        if (_autoStart)
            OnStart();
        _state = _period != 0 ? EACTIVE_IDLE : EACTIVE_RUNNING;
    } catch (const std::exception& e) {
        if (_verbose)
            std::printf("%s : InitThread() EXCEPTION %s", _name, e.what());
    } catch (...) {
        if (_verbose)
            std::printf("%s InitThread() EXCEPTION", _name);
    }
}

void CWinActiveObject::Loop()
{
    std::printf("%s Loop() ...\n", _name);
    try {
        for (;;) {
            const int32_t state = _state.load();
            if (state == EACTIVE_RUNNING) {
                OnRunning();
                // Each outcome is stored once, so that the owner never sees
                // a passing 3 (which would let it run OnStop and the flush
                // check while the worker goes on).
                if (_oneShot) {
                    _state = EACTIVE_STOPPED;
                    _running = false;
                } else if (_period > 0) {
                    _state = EACTIVE_IDLE;
                } else if (!_running) {
                    _state = EACTIVE_STOPPED;
                }
            } else if (state == EACTIVE_IDLE) {
                if (_running) {
                    Sleep(static_cast<DWORD>(_period));
                    OnIdle();
                    _state = EACTIVE_RUNNING;
                } else {
                    _state = EACTIVE_STOPPED;
                }
            } else {
                break;
            }
        }
    } catch (...) {
        _state = EACTIVE_STOPPED;
        _running = false;
    }
}

void CWinActiveObject::StepDrivenLoop()
{
    std::printf("%s Loop() ...\n", _name);
    try {
        for (;;) {
            const int32_t state = _state.load();
            if (state == EACTIVE_RUNNING) {
                OnRunning();
            } else if (state == EACTIVE_IDLE) {
                if (_running) {
                    Sleep(static_cast<DWORD>(_period));
                    OnIdle();
                } else {
                    _state = EACTIVE_STOPPED;
                }
            } else {
                return;
            }
        }
    } catch (const std::exception& e) {
        if (_verbose)
            std::printf("%s : Loop() EXCEPTION %s\n", _name, e.what());
    } catch (...) {
        if (_verbose)
            std::printf("%s : Loop() EXCEPTION\n", _name);
    }
    _running = false;
    _state = EACTIVE_STOPPED;
}

void CWinActiveObject::FlushThread()
{
    if (_state != EACTIVE_STOPPED || _flushed.exchange(true))
        return;
    if (_verbose)
        std::printf("%s : FlushThread()...\n", _name);
    try {
        Flush();
    } catch (const std::exception& e) {
        if (_verbose)
            std::printf("%s : FlushThread() EXCEPTION %s", _name, e.what());
    } catch (...) {
        if (_verbose)
            std::printf("%s FlushThread() EXCEPTION", _name);
    }
}

// ---------------------------------------------------------------------------
// CKalvexExpiring

CKalvexExpiring::CKalvexExpiring(Callback callback, void* userData, void* arg, bool startNow)
    : CWinActiveObject(0, true, true), _callback(callback), _userData(userData), _arg(arg)
{
    if (startNow)
        AutoStart();
}

CKalvexExpiring::~CKalvexExpiring() { StopThread(); }

void CKalvexExpiring::OnRunning()
{
    if (_callback == nullptr)
        return;
    const int32_t result = _callback(_userData, _arg);
    const int32_t before = _status.fetch_or(result);
    if (result == 0 && before == 0)
        _done = true;
}
