// Scoped flush-to-zero for the floating-point code of the calling thread.
//
// Probabilities and filter states that decay towards zero pass through the
// subnormal range, where every x86 multiply takes a micro-code assist about a
// hundred times slower than a normal one. Inside the guard the processor
// treats subnormal inputs as zero and writes zero for subnormal results
// (MXCSR FTZ and DAZ); the previous mode comes back when the guard goes, so
// other code sharing the thread (the sample thread delivers to several
// channels) keeps its own.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class CFlushDenormals {
public:
#if defined(__SSE__)
    CFlushDenormals() : _saved(_mm_getcsr()) { _mm_setcsr(_saved | kFtz | kDaz); }
    ~CFlushDenormals() { _mm_setcsr(_saved); }
#else
    CFlushDenormals() = default;
#endif
    CFlushDenormals(const CFlushDenormals&) = delete;
    CFlushDenormals& operator=(const CFlushDenormals&) = delete;

private:
#if defined(__SSE__)
    static constexpr unsigned kFtz = 0x8000;  // flush subnormal results to zero
    static constexpr unsigned kDaz = 0x0040;  // read subnormal inputs as zero
    unsigned _saved;
#endif
};
