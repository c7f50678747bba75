/*
 * These tests check the Win32-style event, mutex, thread and performance-counter calls only by
 * what the caller can see. That includes which waits succeed or time out, exit codes, suspend
 * counts and error codes after bad handles. Each test creates the handles it uses and closes them
 * itself.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/WinBase.h"
#include "platform/WinHandle.h"

namespace {

// The thread body sets the atomic to 1 and returns 7, so a test can tell that it ran and check its
// exit code.
DWORD setFlag(void* p)
{
    static_cast<std::atomic<int>*>(p)->store(1);
    return 7;
}

TEST(WinHandle, ManualResetEventStaysSignalledUntilReset)
{
    HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(ev, nullptr);
    // A manual-reset event stays signalled through any number of waits until it is reset.
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    ResetEvent(ev);
    EXPECT_EQ(WaitForSingleObject(ev, 20), WAIT_TIMEOUT);
    SetEvent(ev);
    EXPECT_EQ(WaitForSingleObject(ev, 20), WAIT_OBJECT_0);
    CloseHandle(ev);
}

TEST(WinHandle, AutoResetEventReleasesOneWait)
{
    // An auto-reset event is cleared by the first wait that it releases.
    HANDLE ev = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev, 10), WAIT_TIMEOUT);
    CloseHandle(ev);
}

TEST(WinHandle, MutexIsReentrantAndOwned)
{
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    // The owning thread takes the mutex twice without blocking, so it now holds two counts.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> other{0};
    // The other thread's 30 ms wait must time out while this thread owns the mutex, and its result
    // becomes the thread's exit code.
    HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto* h = static_cast<HANDLE*>(p);
        return WaitForSingleObject(*h, 30);
    }, &m, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    CloseHandle(t);
    // Two releases match the two waits; a third fails because the mutex is no longer owned.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    (void)other;
    CloseHandle(m);
}

TEST(WinHandle, SuspendedThreadRunsOnlyAfterResume)
{
    std::atomic<int> flag{0};
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, setFlag, &flag, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    // A suspended thread neither ends nor sets the flag.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_EQ(flag.load(), 0);
    // ResumeThread returns the suspend count from before the call, which is 1.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(flag.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
}

TEST(WinHandle, ClosingANeverResumedThreadDoesNotRunIt)
{
    std::atomic<int> flag{0};
    HANDLE t = CreateThread(nullptr, 0, setFlag, &flag, CREATE_SUSPENDED, nullptr);
    // Closing the handle of a suspended thread does not start it, so 20 ms later the flag is still
    // 0.
    CloseHandle(t);
    Sleep(20);
    EXPECT_EQ(flag.load(), 0);
}

TEST(WinHandle, InvalidHandlesFail)
{
    // A null handle fails the wait and sets ERROR_INVALID_HANDLE.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(WinBase, PerformanceCounterIsMonotonicInNanoseconds)
{
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // A frequency of 10^9 means each count is one nanosecond.
    EXPECT_EQ(f.QuadPart, 1000000000LL);
    QueryPerformanceCounter(&a);
    Sleep(5);
    QueryPerformanceCounter(&b);
    // A sleep of 5 ms is therefore at least 5,000,000 counts.
    EXPECT_GE(b.QuadPart - a.QuadPart, 5000000LL);
}

} // namespace
