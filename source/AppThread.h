// The data source's worker thread: the acquisition thread runs on one, the
// playback thread derives from it. The flags are the only state shared with
// the thread and are atomic.
//
// Stop handshake: the owner sets the stop request and polls (1 ms steps)
// until the thread has cleared it. A thread procedure ends with EndThread:
// it sets the ended flag, waits for the stop request, clears the request and
// the running flag, and returns. A thread that ends on its own (an error)
// therefore stays until someone asks it to stop, and its result can be read
// in the meantime.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/WinHandle.h"

struct AcquisitionBlock;

class CAppThread {
public:
    using ThreadProc = void (*)(CAppThread* thread);

    CAppThread() = default;
    // Runs the stop handshake when the thread is still running.
    virtual ~CAppThread();

    CAppThread(const CAppThread&) = delete;
    CAppThread& operator=(const CAppThread&) = delete;

    // Sets the running flag and runs proc(this) on a new thread. 0, or -1
    // when the thread cannot be created (the running flag is then clear
    // again, so a later Stop does not wait for ever).
    virtual int Start(ThreadProc proc);

    // The stop handshake, then the thread is joined. Nothing happens when the
    // thread does not run.
    void Stop();

    // Thread side: true once the owner asked the thread to stop.
    bool StopRequested() const { return _bStopRequest.load(std::memory_order_acquire); }
    // Thread side: the last step of a thread procedure (see above).
    void EndThread();

    bool IsRunning() const { return _bRunning.load(std::memory_order_acquire); }
    bool HasEnded() const { return _bEnded.load(std::memory_order_acquire); }
    int32_t Result() const { return _nResult.load(std::memory_order_acquire); }

    // The acquisition block the thread works on.
    AcquisitionBlock* _pBlock = nullptr;
    std::atomic<bool> _bRunning{false};
    std::atomic<bool> _bStopRequest{false};
    std::atomic<bool> _bEnded{false};
    // 0, or the error the thread ended with (-1 queueing failed at the start,
    // -2 a transfer could not be queued again, -3 transfers kept failing).
    std::atomic<int32_t> _nResult{0};

private:
    static DWORD Trampoline(void* self);
    void Join();

    HANDLE _hThread = nullptr;
    ThreadProc _proc = nullptr;
};
