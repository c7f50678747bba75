/*
 * Runs the worker thread on Win32 threads. Start resets the shared flags and launches Trampoline,
 * which names the thread and calls the procedure. Stop sets the stop request and waits until
 * EndThread clears it, then Join waits on the handle and closes it. Start refuses a null procedure
 * or a thread still running.
 */
#include "source/AppThread.h"

#include "platform/ThreadName.h"

CAppThread::~CAppThread() { Stop(); }

int CAppThread::Start(ThreadProc proc)
{
    if (proc == nullptr || IsRunning())
        return -1;
    // A run that ended and was stopped may still hold its handle; it is closed here before
    // _hThread is overwritten.
    Join();  // a previous run that ended and was stopped
    _proc = proc;
    _bEnded.store(false);
    _bStopRequest.store(false);
    _nResult.store(0);
    // Set before the thread exists, so a Stop right after Start runs the handshake instead of
    // skipping it.
    _bRunning.store(true, std::memory_order_release);
    _hThread = CreateThread(nullptr, 0, &CAppThread::Trampoline, this, 0, nullptr);
    if (_hThread == nullptr) {
        _bRunning.store(false);
        return -1;
    }
    return 0;
}

void CAppThread::Stop()
{
    if (IsRunning()) {
        _bStopRequest.store(true, std::memory_order_release);
        // Ends only when EndThread clears the request, so a procedure that never calls EndThread
        // holds Stop here.
        while (_bStopRequest.load(std::memory_order_acquire))
            Sleep(1);
    }
    Join();
}

void CAppThread::EndThread()
{
    _bEnded.store(true, std::memory_order_release);
    while (!_bStopRequest.load(std::memory_order_acquire))
        Sleep(1);
    // Running first: once the request is seen clear, the owner may start again.
    _bRunning.store(false, std::memory_order_release);
    _bStopRequest.store(false, std::memory_order_release);
}

DWORD CAppThread::Trampoline(void* self)
{
    CAppThread* t = static_cast<CAppThread*>(self);
    PlatformSetThreadName("kx4-stream");
    t->_proc(t);
    return 0;
}

void CAppThread::Join()
{
    if (_hThread != nullptr) {
        WaitForSingleObject(_hThread, INFINITE);
        CloseHandle(_hThread);
        _hThread = nullptr;
    }
}
