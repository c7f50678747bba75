// Test aid: a named pipe in place of a file, and a guard that turns a reader
// stuck in open() on it into a failed test instead of a hung one.
//
// A reader that opens a named pipe with a plain open() waits until a writer
// opens the other end, and a writer waits for a reader. WithFifoGuard runs
// the call on a thread of its own; should it not have returned within a
// generous limit (far longer than any working call needs, so no machine is
// too slow for it), the guard opens the pipe's read end (kept open until the
// call returns, so that a writer's writes find room) and opens and closes its
// write end: a stuck open() returns, a reader sees an empty file and ends,
// and the test is told it hung.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

namespace test_aids {

// Far beyond what a reader that does not block needs: only a reader that
// waits for a writer reaches it.
constexpr std::chrono::seconds kFifoHangLimit{60};

inline bool MakeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Runs `read` on its own thread and returns its result; `hung` tells whether
// the guard had to free it from the pipe at `fifo`.
template <class Read>
auto WithFifoGuard(const std::string& fifo, Read read, bool* hung)
{
    auto done = std::async(std::launch::async, std::move(read));
    *hung = false;
    int readEnd = -1;
    while (done.wait_for(kFifoHangLimit) != std::future_status::ready) {
        *hung = true;
        if (readEnd < 0)
            readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    auto result = done.get();
    if (readEnd >= 0)
        ::close(readEnd);
    return result;
}

} // namespace test_aids
