// Base of every signal-processing kernel: makes sure the primitive library
// is initialised before a kernel is used, and fixes how kernels report
// failures.
//
// Error convention of the kernels:
// - Every primitive call's status is tested. An error (negative status) is
//   formatted into the kernel's 260-character message as
//       "<Class>()-><function>()  ERROR: <status text>"
//   (class and method, "->", the primitive with "()", two blanks, "ERROR: "
//   and ippGetStatusString's text) and thrown as CDspIppException (a
//   std::exception whose what() is the message); argument checks of some
//   kernels throw std::invalid_argument instead. Warnings (positive status)
//   do not throw and leave the message alone.
// - Check operations (CheckSize, CheckFir, CheckFftSize, CheckSampleRate...)
//   never throw: they return false and leave the reason in the message.
#pragma once

#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/ipp/ipps.h"

// Size of a kernel's message member, terminating zero included.
constexpr int DSPIPP_MESSAGE_LEN = 260;

// The exception the kernels throw: a std::exception carrying the text.
class CDspIppException : public std::exception {
public:
    explicit CDspIppException(const char* text) : _text(text ? text : "") {}
    const char* what() const noexcept override { return _text.c_str(); }

private:
    std::string _text;
};

class CDspIpp {
public:
    // Initialises the library when the process-wide flag says it is not
    // initialised: ippsGetLibVersion, ippInit, one line on standard output
    // ("\tIPP OK\n" ...), flag set as the status table says.
    CDspIpp();
    // Clears the process-wide flag, so the next kernel constructed
    // initialises the library again.
    virtual ~CDspIpp();

    CDspIpp(const CDspIpp&) = delete;
    CDspIpp& operator=(const CDspIpp&) = delete;

    // The process-wide flag.
    static bool IsIppInitialized();
    // Prints the line for an ippInit status and sets the flag by it:
    //   0 (ippStsNoErr)            "\tIPP OK\n"                             true
    //   20 (ippStsNonIntelCpu)     "\tIPP error: Not a genuine Intel CPU\n" true
    //   36 (ippStsNotSupportedCpu) "\tIPP error: CPU not supported\n"       false
    //   any other                  "\tIPP error: unexpected error\n"        false
    // Returns the new flag. Used by the constructor.
    static bool ReportInitStatus(IppStatus status);

private:
    static std::atomic<bool> s_ippInitialized;
};

// Common interface of the kernels that nodes drive generically.
class CDspIppObj : public CDspIpp {
public:
    CDspIppObj();
    ~CDspIppObj() override;

    // Before a block-size change: false with the reason in the message.
    virtual bool CheckSize(int /*blockLen*/) { return true; }
    // Applies a block-size change.
    virtual void UpdateSize(int /*blockLen*/) {}
    // Builds the primitive states and work buffers.
    virtual void Initialize() {}
    // Releases them.
    virtual void Free() {}
    // Clears the history (delay lines, phases) without rebuilding.
    virtual void Reset() {}

    // Text of the last error or failed check ("" when none).
    const char* GetMessage() const { return _message; }

protected:
    // printf-style text into the message (cut to 259 characters).
    void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Throws CDspIppException with the message.
    [[noreturn]] void ThrowMessage() const;
    // Throws std::invalid_argument with the message.
    [[noreturn]] void ThrowInvalidArgument() const;
    // For status < 0: message "<where>-><function>()  ERROR: <status text>"
    // and CDspIppException. Returns the status otherwise (warnings pass).
    // Example: CheckIpp(st, "CKalvexIppCFft()", "ippsFFTInitAlloc_C_32fc").
    IppStatus CheckIpp(IppStatus status, const char* where, const char* function);

    char _message[DSPIPP_MESSAGE_LEN];
};

// Formats "<where>-><function>()  ERROR: <status text>" into a caller's
// message buffer of DSPIPP_MESSAGE_LEN characters; for kernels that keep
// their own message member (those derived from CDspIpp directly).
void DspIppFormatError(char* message, const char* where, const char* function, IppStatus status);
