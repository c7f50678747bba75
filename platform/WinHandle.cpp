/*
 * Emulates the Win32 event, mutex and thread objects: every HANDLE points to a heap object derived
 * from WinObject, and each object guards its own state with its own mutex and condition variable.
 * WaitForSingleObject reaches the object's Wait through virtual dispatch, and CloseHandle deletes
 * the object. The typed calls recover the concrete class with dynamic_cast, so a handle of the
 * wrong kind is reported as invalid. A thread's state lives in a block shared with the worker, so
 * the worker can outlive its closed handle.
 */
#include "platform/WinHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

// The destructor is virtual because CloseHandle deletes objects through the base pointer.
class WinObject {
public:
    virtual ~WinObject() = default;
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

namespace {

// Null and INVALID_HANDLE_VALUE are rejected; any other value is taken as an object made by one of
// the Create calls.
bool validHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Waits on cv until pred() holds or the time-out passes; true when it holds.
template <class Pred>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms, Pred pred)
{
    // wait_for returns the predicate's value at the deadline, so a signal that lands right at the
    // time-out still counts as success.
    if (ms == INFINITE) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

class EventObject final : public WinObject {
public:
    EventObject(bool manualReset, bool initial) : _manual(manualReset), _signalled(initial) {}

    DWORD Wait(DWORD ms) override
    {
        std::unique_lock lock(_mutex);
        if (!waitFor(_cv, lock, ms, [this] { return _signalled; }))
            return WAIT_TIMEOUT;
        // Auto-reset: the waiter that sees the signal consumes it, so only one waiter gets through
        // for each Set.
        if (!_manual)
            _signalled = false;
        return WAIT_OBJECT_0;
    }
    void Set()
    {
        {
            std::lock_guard lock(_mutex);
            _signalled = true;
        }
        // Notification happens after the lock is dropped; a manual event wakes every waiter
        // because the signal stays, while an auto event wakes one because only one waiter can
        // consume it.
        if (_manual)
            _cv.notify_all();
        else
            _cv.notify_one();
    }
    void Reset()
    {
        std::lock_guard lock(_mutex);
        _signalled = false;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    const bool _manual;
    bool _signalled;
};

class MutexObject final : public WinObject {
public:
    explicit MutexObject(bool initialOwner)
    {
        if (initialOwner) {
            _owner = std::this_thread::get_id();
            _count = 1;
        }
    }
    DWORD Wait(DWORD ms) override
    {
        const auto me = std::this_thread::get_id();
        std::unique_lock lock(_mutex);
        // Re-entry by the owner only raises the count, so each Wait must be matched by one
        // Release.
        if (_count > 0 && _owner == me) {
            ++_count;
            return WAIT_OBJECT_0;
        }
        if (!waitFor(_cv, lock, ms, [this] { return _count == 0; }))
            return WAIT_TIMEOUT;
        _owner = me;
        _count = 1;
        return WAIT_OBJECT_0;
    }
    bool Release()
    {
        {
            std::lock_guard lock(_mutex);
            // Release fails for a thread that does not own the mutex. With a count of 2, the first
            // Release leaves 1 and keeps the owner without waking anyone; the second clears the
            // owner and wakes one waiter.
            if (_count == 0 || _owner != std::this_thread::get_id())
                return false;
            if (--_count > 0)
                return true;
            _owner = {};
        }
        _cv.notify_one();
        return true;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::thread::id _owner{};
    unsigned _count = 0;
};

// Ids start at 1000 and are handed out atomically, so concurrent CreateThread calls always get
// distinct ids; they are not system thread ids.
std::atomic<DWORD> nextThreadId{1000};

// State shared by the handle and the running thread, so that a handle closed
// before the thread ends leaves nothing dangling.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable cv;
    bool resumed = false;
    bool cancelled = false;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD id = 0;
};

class ThreadObject final : public WinObject {
public:
    ThreadObject(LPTHREAD_START_ROUTINE start, void* parameter, bool suspended)
        : _state(std::make_shared<ThreadState>())
    {
        _state->id = nextThreadId.fetch_add(1);
        _state->resumed = !suspended;
        // The worker holds its own shared_ptr, so the state stays alive after the ThreadObject is
        // deleted.
        std::shared_ptr<ThreadState> st = _state;
        _thread = std::thread([st, start, parameter] {
            {
                std::unique_lock lock(st->mutex);
                // A suspended thread waits here until Resume, or the destructor, sets resumed.
                st->cv.wait(lock, [&] { return st->resumed; });
            }
            DWORD code = 0;
            // cancelled is set only by the destructor on a thread that was never resumed; the
            // start routine is then skipped and the exit code is 0.
            if (!st->cancelled)
                code = start(parameter);
            {
                std::lock_guard lock(st->mutex);
                st->exitCode = code;
                st->finished = true;
            }
            st->cv.notify_all();
        });
    }
    ~ThreadObject() override
    {
        bool finished;
        {
            std::lock_guard lock(_state->mutex);
            if (!_state->resumed) {
                _state->cancelled = true;
                _state->resumed = true;
            }
            finished = _state->finished;
        }
        _state->cv.notify_all();
        // Destroying a joinable std::thread terminates the process, so the thread is joined when
        // it has finished and detached when it is still running.
        if (finished)
            _thread.join();
        else
            _thread.detach();
    }
    DWORD Wait(DWORD ms) override
    {
        std::unique_lock lock(_state->mutex);
        if (!waitFor(_state->cv, lock, ms, [this] { return _state->finished; }))
            return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
    DWORD Resume()
    {
        DWORD previous;
        {
            std::lock_guard lock(_state->mutex);
            // The suspend count here is only ever 0 or 1, so a second Resume returns 0.
            previous = _state->resumed ? 0 : 1;
            _state->resumed = true;
        }
        _state->cv.notify_all();
        return previous;
    }
    DWORD ExitCode()
    {
        std::lock_guard lock(_state->mutex);
        return _state->finished ? _state->exitCode : STILL_ACTIVE;
    }
    DWORD Id() const { return _state->id; }

private:
    std::shared_ptr<ThreadState> _state;
    std::thread _thread;
};

template <class T>
T* as(HANDLE h)
{
    // dynamic_cast yields null for an object of another kind, so for example SetEvent on a mutex
    // handle fails with ERROR_INVALID_HANDLE.
    return validHandle(h) ? dynamic_cast<T*>(h) : nullptr;
}

BOOL invalid()
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

} // namespace

HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name)
{
    if (attributes != nullptr || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With nothrow new, an allocation failure yields null and ERROR_NOT_ENOUGH_MEMORY, matching
    // the Win32 failure value.
    auto* e = new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
    if (e == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return e;
}

BOOL SetEvent(HANDLE event)
{
    auto* e = as<EventObject>(event);
    if (e == nullptr)
        return invalid();
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto* e = as<EventObject>(event);
    if (e == nullptr)
        return invalid();
    e->Reset();
    return TRUE;
}

HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name)
{
    if (attributes != nullptr || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* m = new (std::nothrow) MutexObject(initialOwner != FALSE);
    if (m == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return m;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto* m = as<MutexObject>(mutex);
    if (m == nullptr)
        return invalid();
    if (!m->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// The requested stack size is ignored.
HANDLE CreateThread(void* attributes, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId)
{
    if (attributes != nullptr || start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ThreadObject* t = nullptr;
    // make_shared and the std::thread constructor can both throw; every exception is reported as
    // ERROR_NOT_ENOUGH_MEMORY.
    try {
        t = new ThreadObject(start, parameter, (creationFlags & CREATE_SUSPENDED) != 0);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = t->Id();
    return t;
}

DWORD ResumeThread(HANDLE thread)
{
    auto* t = as<ThreadObject>(thread);
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        // (DWORD)-1, that is 0xFFFFFFFF, is ResumeThread's failure value.
        return static_cast<DWORD>(-1);
    }
    return t->Resume();
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    auto* t = as<ThreadObject>(thread);
    // A null output pointer is also reported as ERROR_INVALID_HANDLE.
    if (t == nullptr || exitCode == nullptr)
        return invalid();
    *exitCode = t->ExitCode();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    if (!validHandle(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE object)
{
    if (!validHandle(object))
        return invalid();
    // The virtual destructor runs the subclass's teardown; for a thread, this is where an
    // unresumed thread is cancelled or a running one detached. The handle must not be used
    // afterwards.
    delete object;
    return TRUE;
}
