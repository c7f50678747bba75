// Worker objects: one thread per object running a small state machine that
// calls overridable steps for initialisation, periodic work, idle time, stop
// and flush; and CKalvexExpiring, a one-shot worker that runs a callback once.
//
// States: 0 created, 1 running (a work step is due), 2 idle, 3 stopped.
//
// Protocol for derived classes:
//  - Every derived destructor calls StopThread() first, so that its OnStop
//    and Flush run while the object is whole and the thread has left the
//    object's steps before the derived part goes away.
//  - An auto-start class calls AutoStart() at the end of its most-derived
//    constructor: the thread must not call the virtual steps of an object
//    still under construction. (CKalvexExpiring does so itself unless told
//    not to.)
//  - Start and the destructor also stop waiting when the worker's thread has
//    ended, so a worker whose Initialize failed (state stays 0) never hangs
//    them.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/WinBase.h"
#include "platform/WinHandle.h"

enum EWinActiveState : int32_t {
    EACTIVE_CREATED = 0,
    EACTIVE_RUNNING = 1,
    EACTIVE_IDLE = 2,
    EACTIVE_STOPPED = 3,
};

class CWinActiveObject {
public:
    // period: ms between work steps, 0 = no idle phase (negative counts as 0).
    // autoStart: the thread runs from construction (see AutoStart).
    // oneShot: one work step, then stop.
    // Throws std::runtime_error when the thread cannot be created.
    CWinActiveObject(int32_t period, bool autoStart, bool oneShot);
    // Stops the thread (when the derived class has not done so), waits at
    // most 2000 ms for it to end and closes its handle.
    virtual ~CWinActiveObject();

    CWinActiveObject(const CWinActiveObject&) = delete;
    CWinActiveObject& operator=(const CWinActiveObject&) = delete;

    virtual int GetState();
    virtual void OnStart() = 0;      // Start's thread, or the worker for auto-start
    virtual void OnStop() = 0;       // owner's thread, after the worker stopped
    virtual void OnRunning() = 0;    // worker thread, each work step (state 1)
    virtual void OnIdle() = 0;       // worker thread, after each idle sleep (state 2)
    virtual void Initialize() = 0;   // worker thread, once, before the loop
    virtual void Flush() {}          // owner's thread, during the stop sequence
    virtual void Loop();             // the state machine

    // Starts a worker built without auto-start: running, OnStart on the
    // calling thread, resume the thread, then wait (polling every 1 ms) until
    // the worker has left state 0 or its thread has ended. Does nothing for
    // an auto-start worker or after the first call.
    void Start();

    // Fields, in this order.
    bool _autoStart;
    bool _oneShot;
    std::atomic<bool> _verbose{false};   // enables the progress messages
    std::atomic<bool> _running{false};   // start request; cleared to ask the thread to stop
    int32_t _period;                     // ms
    char _message[520];                  // free for the derived classes' texts
    std::atomic<int32_t> _state{EACTIVE_CREATED};
    HANDLE _handle = INVALID_HANDLE_VALUE;
    DWORD _threadId = 0;
    char _name[260];                     // "Thread %d" with the thread id

protected:
    // Resumes the thread of an auto-start worker; call at the end of the
    // most-derived constructor. Does nothing for other workers or twice.
    void AutoStart();
    // The stop sequence: when running is set, clear it, wait until
    // the state is 3 (or the thread has ended, or was never resumed) and call
    // OnStop; then FlushThread. Safe to call more than once.
    void StopThread();
    // In state 0 only: Initialize, OnStart for auto-start, then state 2 with
    // a period or 1 without. An exception leaves the state at 0.
    void InitThread();
    // In state 3 only, once: Flush; exceptions are printed and swallowed.
    void FlushThread();
    // True once the worker's thread has ended.
    bool ThreadEnded();
    // The loop of workers whose steps move the state themselves: state 1 runs
    // OnRunning, state 2 sleeps the period and runs OnIdle while the running
    // flag is set (else state 3), any other state returns. The state is never
    // moved after a step; an exception out of a step stops the worker for
    // good (state 3).
    void StepDrivenLoop();

private:
    static DWORD ThreadProc(void* parameter);
    void WaitStopped(bool useVirtualState);

    std::atomic<bool> _started{false};   // Start or AutoStart has taken effect
    std::atomic<bool> _resumed{false};   // the thread has been resumed
    std::atomic<bool> _flushed{false};   // Flush has been called
};

// One-shot, auto-start worker of period 0: its work step calls the callback
// once with the user data and the argument, ORs the result into _status and
// sets _done when both the result and the earlier status were 0.
class CKalvexExpiring : public CWinActiveObject {
public:
    using Callback = int32_t (*)(void* userData, void* arg);

    // With startNow the thread is resumed before the constructor returns; a
    // derived class passes false and calls AutoStart() at the end of its own
    // constructor.
    explicit CKalvexExpiring(Callback callback = nullptr, void* userData = nullptr, void* arg = nullptr,
                             bool startNow = true);
    ~CKalvexExpiring() override;

    void OnStart() override {}
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override {}
    void Initialize() override {}
    void Flush() override {}

    bool IsDone() const { return _done.load(); }
    int32_t GetStatus() const { return _status.load(); }

    Callback _callback;
    void* _userData;
    void* _arg;
    std::atomic<int32_t> _status{0};   // ORed callback results (0 = no failure)
    std::atomic<bool> _done{false};    // the callback ran and everything succeeded
};
