/*
 * Initialises the primitive library once per process behind an atomic flag checked twice. It gives
 * each kernel its message buffer and the helpers that throw that message as exceptions. CheckIpp
 * formats a failing status into the same message through DspIppFormatError before throwing.
 */
#include "dsp/kalvexdsp/kernels/DspIpp.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

std::atomic<bool> CDspIpp::s_ippInitialized{false};

namespace {
// Serialises the initialisation so that two kernels built at the same time
// initialise (and print) once.
std::mutex& InitMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

CDspIpp::CDspIpp()
{
    // This is the fast path without the lock; the second load under the mutex stops a thread that
    // waited from initialising again.
    if (s_ippInitialized.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(InitMutex());
    if (s_ippInitialized.load(std::memory_order_acquire))
        return;
    // Only ReportInitStatus sets the flag, so a CPU-not-supported status leaves it false and the
    // next kernel constructed tries again.
    ippsGetLibVersion();
    ReportInitStatus(ippInit());
}

CDspIpp::~CDspIpp()
{
    s_ippInitialized.store(false, std::memory_order_release);
}

bool CDspIpp::IsIppInitialized()
{
    return s_ippInitialized.load(std::memory_order_acquire);
}

bool CDspIpp::ReportInitStatus(IppStatus status)
{
    bool initialized = false;
    switch (status) {
    case ippStsNoErr:
        std::printf("\tIPP OK\n");
        initialized = true;
        break;
    case ippStsNonIntelCpu:
        std::printf("\tIPP error: Not a genuine Intel CPU\n");
        initialized = true;
        break;
    case ippStsNotSupportedCpu:
        std::printf("\tIPP error: CPU not supported\n");
        break;
    default:
        std::printf("\tIPP error: unexpected error\n");
        break;
    }
    std::fflush(stdout);
    s_ippInitialized.store(initialized, std::memory_order_release);
    return initialized;
}

CDspIppObj::CDspIppObj()
{
    // The message starts empty, so GetMessage reads a terminated string before any failure or
    // check.
    _message[0] = '\0';
}

CDspIppObj::~CDspIppObj() = default;

void CDspIppObj::SetMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(_message, sizeof(_message), format, args);
    va_end(args);
}

void CDspIppObj::ThrowMessage() const
{
    throw CDspIppException(_message);
}

void CDspIppObj::ThrowInvalidArgument() const
{
    throw std::invalid_argument(_message);
}

IppStatus CDspIppObj::CheckIpp(IppStatus status, const char* where, const char* function)
{
    if (status < 0) {
        DspIppFormatError(_message, where, function, status);
        ThrowMessage();
    }
    return status;
}

void DspIppFormatError(char* message, const char* where, const char* function, IppStatus status)
{
    if (!message)
        return;
    // A null where or function becomes an empty string; snprintf cuts the text to
    // DSPIPP_MESSAGE_LEN including the terminator, which the caller's buffer must hold.
    std::snprintf(message, DSPIPP_MESSAGE_LEN, "%s->%s()  ERROR: %s", where ? where : "", function ? function : "",
                  ippGetStatusString(status));
}
