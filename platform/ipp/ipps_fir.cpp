// FIR filters (see ipps_fir.h for the definitions).
//
// One engine serves single- and multi-rate filters. The state keeps the
// input history followed by room for one chunk of new input in a linear
// buffer (complex samples split into separate real and imaginary arrays),
// so that every output is a dot product of a contiguous window of that
// buffer with one polyphase branch of the taps, stored reversed:
//   output j of an iteration (up-sampled index m = j*D + q) uses branch
//   r = (m - p) mod U, taps h[r], h[r+U], h[r+2U], ..., and the input
//   samples x[i0], x[i0-1], ... with i0 = floor((m - p) / U).
// Single-rate filters (U = D = 1) take a second path that runs over a
// block of outputs per tap, which vectorises without reductions.
#include "platform/ipp/ipps_fir.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Tag stored in FirState::magic for real-data states. Checked and FreeState compare it, so a state
// built for the other sample type is rejected with ippStsContextMatchErr, and so is one whose tag
// FreeState has cleared to zero.
constexpr std::uint32_t kFirMagicReal = 0x52494652; // "RFIR"
// Tag for complex-data states, used the same way as the real-data tag above.
constexpr std::uint32_t kFirMagicCplx = 0x43494643; // "CFIC"

// New input samples taken per chunk (about; a chunk is whole iterations).
constexpr int kChunkTarget = 2048;
// Outputs computed together by the single-rate path.
constexpr int kBlock = 256;

// Rounds n up to the next multiple of 64, e.g. 65 becomes 128 and 64 stays 64; every array carved
// out of the state block starts on such a boundary.
constexpr std::size_t Align64(std::size_t n) { return (n + 63) & ~static_cast<std::size_t>(63); }

// Sizes, and byte offsets from the 64-byte aligned start of the state, of every array in the one
// block; total is what GetStateSize reports and what InitAlloc allocates.
struct FirLayout {
    int tapsLen, up, down, hist, chunkIters, chunkIn;
    std::size_t offTaps, offBrRe, offBrIm, offBranchOff, offBranchLen, offOutBranch, offOutStart, offBufRe, offBufIm;
    std::size_t total;
};

} // namespace

// The state proper; both public state types are this struct.
struct FirState {
    // Set during initialisation to kFirMagicReal or kFirMagicCplx and cleared to zero by
    // FreeState.
    std::uint32_t magic;
    // True only when initialisation obtained the block from ippsMalloc_8u itself, so FreeState
    // knows whether to release it.
    bool owned;
    bool complex;
    bool realTaps; // complex filter whose taps all have zero imaginary parts
    // Rate factors and phases as given; for single-rate filters up = down = 1 and both phases are
    // 0.
    int tapsLen, up, upPhase, down, downPhase;
    int hist;       // history samples kept in front of the chunk
    int chunkIters; // iterations per chunk
    float* taps;    // tapsLen (real) or 2*tapsLen (complex, interleaved), direct order
    float* brRe;    // polyphase branches, each reversed, concatenated (tapsLen values)
    float* brIm;    // complex only
    int* branchOff; // up entries
    int* branchLen; // up entries
    int* outBranch; // up entries: branch of output phase u
    int* outStart;  // up entries: window start of output phase u in iteration 0
    float* bufRe;   // hist + chunkIters*down
    float* bufIm;   // complex only
};

// Both public types add no members, so the static_casts between them and FirState need no pointer
// adjustment; only the magic field tells them apart at run time.
struct IppsFIRState_32f : FirState {};
struct IppsFIRState_32fc : FirState {};

namespace {

// Places, in order, the state struct, taps, branches, four per-phase tables and the split history
// buffers. hist = ceil(tapsLen/up) is the longest branch, e.g. tapsLen 7 and up 3 give 3.
// chunkIters = 2048/down, at least 1, so with down 3 a chunk is 682 iterations and 2046 input
// samples.
FirLayout MakeFirLayout(int tapsLen, int up, int down, bool complex)
{
    FirLayout l{};
    l.tapsLen = tapsLen;
    l.up = up;
    l.down = down;
    l.hist = (tapsLen + up - 1) / up;
    l.chunkIters = kChunkTarget / down > 0 ? kChunkTarget / down : 1;
    l.chunkIn = l.chunkIters * down;
    const std::size_t f = sizeof(float);
    // Both public state types have FirState's size, so using either one puts the first array just
    // past the struct.
    std::size_t off = Align64(sizeof(IppsFIRState_32fc));
    l.offTaps = off;
    off += Align64(f * tapsLen * (complex ? 2 : 1));
    l.offBrRe = off;
    off += Align64(f * tapsLen);
    l.offBrIm = off;
    // Imaginary branches exist only for complex filters; real ones give this slot zero bytes, so
    // offBrIm equals the next offset.
    off += complex ? Align64(f * tapsLen) : 0;
    l.offBranchOff = off;
    off += Align64(sizeof(int) * up);
    l.offBranchLen = off;
    off += Align64(sizeof(int) * up);
    l.offOutBranch = off;
    off += Align64(sizeof(int) * up);
    l.offOutStart = off;
    off += Align64(sizeof(int) * up);
    // The history buffer holds hist old samples followed by one chunk of new ones, which covers
    // every window any output of a chunk reads.
    const std::size_t bufLen = static_cast<std::size_t>(l.hist) + l.chunkIn;
    l.offBufRe = off;
    off += Align64(f * bufLen);
    l.offBufIm = off;
    off += complex ? Align64(f * bufLen) : 0;
    // Aligning the caller's buffer up moves the start by at most 63 bytes, so the extra 64 keep
    // every array inside the block whatever the buffer's alignment.
    l.total = off + 64; // room to align the caller's buffer
    return l;
}

// Phases must lie in 0..factor-1 of their factor; the factor checks come first, so a bad factor is
// reported as a factor error, not a phase error.
IppStatus CheckParams(int tapsLen, int up, int upPhase, int down, int downPhase)
{
    if (tapsLen <= 0)
        return ippStsFIRLenErr;
    if (up <= 0 || down <= 0)
        return ippStsFIRMRFactorErr;
    if (upPhase < 0 || upPhase >= up || downPhase < 0 || downPhase >= down)
        return ippStsFIRMRPhaseErr;
    return ippStsNoErr;
}

// The rough byte estimate is computed in double so it cannot overflow; the 1e9 limit stays below
// the int range used for sizes and for ippsMalloc_8u.
bool LayoutTooLarge(int tapsLen, int up, int down)
{
    // Sizes are reported as int.
    const double approx = 16.0 * tapsLen + 16.0 * up + 8.0 * (static_cast<double>(tapsLen) / up + kChunkTarget + down);
    return approx > 1.0e9;
}

// Integer division rounding toward minus infinity, unlike C++ truncation: FloorDiv(-1, 3) gives -1
// where -1/3 gives 0. Output positions before the upsampling phase map to history samples with
// negative index, so this rounding is needed.
int FloorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Rebuilds the reversed polyphase branches from the direct-order taps.
void BuildBranches(FirState* s)
{
    const int L = s->tapsLen, U = s->up;
    int off = 0;
    bool realTaps = true;
    for (int r = 0; r < U; ++r) {
        // Branch r holds taps h[r], h[r+U], ... below L, that is ceil((L-r)/U) of them, or none
        // when r >= L. Example L 5, U 2: branch 0 is h4, h2, h0 at offset 0 and branch 1 is h3, h1
        // at offset 3. The lengths sum to L, so the branch arrays hold exactly tapsLen values.
        const int T = r < L ? (L - r + U - 1) / U : 0;
        s->branchOff[r] = off;
        s->branchLen[r] = T;
        for (int t = 0; t < T; ++t) {
            // t = 0 takes the highest-index tap, so a branch read forward pairs with a window read
            // forward from the oldest to the newest sample.
            const int k = r + (T - 1 - t) * U; // reversed
            if (s->complex) {
                s->brRe[off + t] = s->taps[2 * k];
                s->brIm[off + t] = s->taps[2 * k + 1];
                if (s->taps[2 * k + 1] != 0.0f)
                    realTaps = false;
            } else {
                s->brRe[off + t] = s->taps[k];
            }
        }
        off += T;
    }
    // realTaps lets complex data with real taps use two real dot products instead of four; SetTaps
    // recomputes it through this function.
    s->realTaps = s->complex ? realTaps : true;
}

// For each output phase u, m = u*D + q is its up-sampled index in iteration 0 and r is its branch;
// outStart is chosen so the window's last sample is input i0. Example U 3, D 2, p 1, q 0, L 7
// (hist 3): u 1 gives m 2, r 1, i0 0, branch h4, h1 and start 3+0-2+1 = 2, so the output is
// h4*x[-1] + h1*x[0].
void BuildOutputTable(FirState* s)
{
    const int U = s->up, D = s->down, p = s->upPhase, q = s->downPhase;
    for (int u = 0; u < U; ++u) {
        const int m = u * D + q;
        // Adding U before the second modulo keeps r in 0..U-1 when m - p is negative.
        const int r = ((m - p) % U + U) % U;
        const int i0 = FloorDiv(m - p, U);
        s->outBranch[u] = r;
        // i0 is at least -1 and no branch is longer than hist, so the start is never negative;
        // later iterations add it*D to it.
        s->outStart[u] = s->hist + i0 - s->branchLen[r] + 1;
    }
}

// Sample i of the split history buffers, written and read.
inline void Put(FirState* s, int i, Ipp32f v)
{
    s->bufRe[i] = v;
}

inline void Put(FirState* s, int i, Ipp32fc v)
{
    s->bufRe[i] = v.re;
    s->bufIm[i] = v.im;
}

inline void Get(const FirState* s, int i, Ipp32f& v)
{
    v = s->bufRe[i];
}

inline void Get(const FirState* s, int i, Ipp32fc& v)
{
    v = Ipp32fc{s->bufRe[i], s->bufIm[i]};
}

// The delay line (most recent sample first) into and out of the history.
template <class Sample>
void StoreDlyLine(FirState* s, const Sample* pDlyLine)
{
    // Index hist-1 holds the newest history sample, so delay-line entry 0 (the most recent) lands
    // there and entry hist-1 lands at the buffer start. The delay line has hist entries, i.e.
    // ceil(tapsLen/up).
    for (int i = 0; i < s->hist; ++i)
        Put(s, s->hist - 1 - i, pDlyLine[i]);
}

template <class Sample>
void LoadDlyLine(const FirState* s, Sample* pDlyLine)
{
    // Uses the same index mapping as StoreDlyLine, in the reverse direction.
    for (int i = 0; i < s->hist; ++i)
        Get(s, s->hist - 1 - i, pDlyLine[i]);
}

template <class Sample>
IppStatus InitState(FirState** ppOut, const Sample* pTaps, int tapsLen, int up, int upPhase, int down, int downPhase,
                    const Sample* pDlyLine, Ipp8u* pBuffer)
{
    // The sample size selects the complex layout: Ipp32fc is two floats, Ipp32f one.
    constexpr bool complex = sizeof(Sample) == sizeof(Ipp32fc);
    *ppOut = nullptr;
    if (!pTaps)
        return ippStsNullPtrErr;
    const IppStatus st = CheckParams(tapsLen, up, upPhase, down, downPhase);
    if (st != ippStsNoErr)
        return st;
    // Checked before any size arithmetic, so l.total fits the int passed to ippsMalloc_8u.
    if (LayoutTooLarge(tapsLen, up, down))
        return ippStsMemAllocErr;
    const FirLayout l = MakeFirLayout(tapsLen, up, down, complex);

    bool owned = false;
    if (!pBuffer) {
        // 64-byte aligned, so the state starts at the allocation and
        // ippsFIRFree can hand the state pointer back to ippsFree.
        pBuffer = ippsMalloc_8u(static_cast<int>(l.total));
        if (!pBuffer)
            return ippStsMemAllocErr;
        owned = true;
    }
    auto* base = reinterpret_cast<Ipp8u*>(Align64(reinterpret_cast<std::uintptr_t>(pBuffer)));
    // Zeroing gives an all-zero history when pDlyLine is null. l.total - 64 bytes is what remains
    // after base is moved forward by up to 63 bytes.
    std::memset(base, 0, l.total - 64);
    // Placement new constructs the derived public type, so the later static_cast back to that type
    // refers to a real object of it.
    FirState* s = complex ? static_cast<FirState*>(new (base) IppsFIRState_32fc())
                          : static_cast<FirState*>(new (base) IppsFIRState_32f());
    s->magic = complex ? kFirMagicCplx : kFirMagicReal;
    s->owned = owned;
    s->complex = complex;
    s->tapsLen = tapsLen;
    s->up = up;
    s->upPhase = upPhase;
    s->down = down;
    s->downPhase = downPhase;
    s->hist = l.hist;
    s->chunkIters = l.chunkIters;
    s->taps = reinterpret_cast<float*>(base + l.offTaps);
    s->brRe = reinterpret_cast<float*>(base + l.offBrRe);
    s->brIm = complex ? reinterpret_cast<float*>(base + l.offBrIm) : nullptr;
    s->branchOff = reinterpret_cast<int*>(base + l.offBranchOff);
    s->branchLen = reinterpret_cast<int*>(base + l.offBranchLen);
    s->outBranch = reinterpret_cast<int*>(base + l.offOutBranch);
    s->outStart = reinterpret_cast<int*>(base + l.offOutStart);
    s->bufRe = reinterpret_cast<float*>(base + l.offBufRe);
    s->bufIm = complex ? reinterpret_cast<float*>(base + l.offBufIm) : nullptr;
    // The taps are kept in direct order for GetTaps; the branch arrays are derived from them.
    std::memcpy(s->taps, pTaps, sizeof(Sample) * static_cast<std::size_t>(tapsLen));
    BuildBranches(s);
    // Must follow BuildBranches, because outStart uses branchLen.
    BuildOutputTable(s);
    if (pDlyLine)
        StoreDlyLine(s, pDlyLine);
    *ppOut = s;
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus InitPublic(State** ppState, const Sample* pTaps, int tapsLen, int up, int upPhase, int down, int downPhase,
                     const Sample* pDlyLine, Ipp8u* pBuffer)
{
    if (!ppState)
        return ippStsNullPtrErr;
    FirState* s = nullptr;
    // InitState sets s to null before any check, so *ppState is null after any error.
    const IppStatus st = InitState(&s, pTaps, tapsLen, up, upPhase, down, downPhase, pDlyLine, pBuffer);
    *ppState = static_cast<State*>(s);
    return st;
}

// ---- compute kernels ---------------------------------------------------------

// Single-rate, real: y[n] = sum_t h[t] * x[n+1+t] over a block (h reversed).
void BlockReal(const float* __restrict h, int T, const float* __restrict x, float* __restrict y, int n)
{
    // x points at bufRe + 1 + b, so output i is the dot product of the T reversed taps with
    // x[i..i+T-1]; y is zeroed first and then accumulated tap by tap.
    for (int i = 0; i < n; ++i)
        y[i] = 0.0f;
    int t = 0;
    // Four taps per pass over y cut the loads and stores of y to a quarter; the next loop handles
    // the 0..3 leftover taps.
    for (; t + 4 <= T; t += 4) {
        const float h0 = h[t], h1 = h[t + 1], h2 = h[t + 2], h3 = h[t + 3];
        const float* x0 = x + t;
        for (int i = 0; i < n; ++i)
            y[i] += h0 * x0[i] + h1 * x0[i + 1] + h2 * x0[i + 2] + h3 * x0[i + 3];
    }
    for (; t < T; ++t) {
        const float h0 = h[t];
        const float* x0 = x + t;
        for (int i = 0; i < n; ++i)
            y[i] += h0 * x0[i];
    }
}

// Single-rate, complex data with complex taps.
void BlockCplx(const float* __restrict hr, const float* __restrict hi, int T, const float* __restrict xr,
               const float* __restrict xi, float* __restrict yr, float* __restrict yi, int n)
{
    for (int i = 0; i < n; ++i) {
        yr[i] = 0.0f;
        yi[i] = 0.0f;
    }
    int t = 0;
    // Follows the same scheme as BlockReal with two complex taps per pass, using (a + jb)(r + jm)
    // = (a*r - b*m) + j(a*m + b*r).
    for (; t + 2 <= T; t += 2) {
        const float a0 = hr[t], b0 = hi[t], a1 = hr[t + 1], b1 = hi[t + 1];
        const float* r = xr + t;
        const float* m = xi + t;
        for (int i = 0; i < n; ++i) {
            yr[i] += a0 * r[i] - b0 * m[i] + a1 * r[i + 1] - b1 * m[i + 1];
            yi[i] += a0 * m[i] + b0 * r[i] + a1 * m[i + 1] + b1 * r[i + 1];
        }
    }
    for (; t < T; ++t) {
        const float a0 = hr[t], b0 = hi[t];
        const float* r = xr + t;
        const float* m = xi + t;
        for (int i = 0; i < n; ++i) {
            yr[i] += a0 * r[i] - b0 * m[i];
            yi[i] += a0 * m[i] + b0 * r[i];
        }
    }
}

inline float Dot(const float* __restrict a, const float* __restrict b, int n)
{
    float acc = 0.0f;
#pragma omp simd reduction(+ : acc)
    for (int i = 0; i < n; ++i)
        acc += a[i] * b[i];
    return acc;
}

// Loads n new samples behind the history.
void LoadChunk(FirState* s, const float* src, int n)
{
    // New samples go right after the hist history samples; complex input arrives interleaved as
    // re, im and is split here.
    float* re = s->bufRe + s->hist;
    if (s->complex) {
        float* im = s->bufIm + s->hist;
        for (int i = 0; i < n; ++i) {
            re[i] = src[2 * i];
            im[i] = src[2 * i + 1];
        }
    } else {
        std::memcpy(re, src, sizeof(float) * static_cast<std::size_t>(n));
    }
}

// Keeps the last hist samples of history + n new ones as the new history.
void ShiftHistory(FirState* s, int n)
{
    // Copies the hist samples ending at index hist + n - 1 to the front, so the newest sample
    // becomes index hist - 1. Example hist 3, n 2: indices 2..4 move to 0..2.
    std::memmove(s->bufRe, s->bufRe + n, sizeof(float) * static_cast<std::size_t>(s->hist));
    if (s->complex)
        std::memmove(s->bufIm, s->bufIm + n, sizeof(float) * static_cast<std::size_t>(s->hist));
}

// Single-rate chunk of n samples (already loaded) into dst.
void RunSingleRate(FirState* s, float* dst, int n)
{
    // With up 1 there is a single branch holding all tapsLen taps, so brRe is the whole reversed
    // filter.
    const int T = s->tapsLen;
    alignas(64) float yr[kBlock];
    alignas(64) float yi[kBlock];
    // Outputs are computed in blocks of at most kBlock, so the split complex results fit the stack
    // arrays yr and yi.
    for (int b = 0; b < n; b += kBlock) {
        const int m = (n - b) < kBlock ? (n - b) : kBlock;
        if (!s->complex) {
            BlockReal(s->brRe, T, s->bufRe + 1 + b, dst + b, m);
            continue;
        }
        if (s->realTaps) {
            // Real taps act on the real and imaginary parts separately.
            BlockReal(s->brRe, T, s->bufRe + 1 + b, yr, m);
            BlockReal(s->brRe, T, s->bufIm + 1 + b, yi, m);
        } else {
            BlockCplx(s->brRe, s->brIm, T, s->bufRe + 1 + b, s->bufIm + 1 + b, yr, yi, m);
        }
        // The results are interleaved back into the caller's re, im layout.
        float* out = dst + 2 * b;
        for (int i = 0; i < m; ++i) {
            out[2 * i] = yr[i];
            out[2 * i + 1] = yi[i];
        }
    }
}

// One output (one float, or two for complex data) into y: the window of the
// history buffers at start with the T reversed taps at offset off of the
// branch arrays.
template <bool kComplex>
[[gnu::always_inline]] inline void WindowOutput(const FirState* s, int off, int T, int start, float* y)
{
    // off and T select one branch, and start indexes the split history buffers.
    const float* hr = s->brRe + off;
    const float* xr = s->bufRe + start;
    if constexpr (!kComplex) {
        y[0] = Dot(hr, xr, T);
    } else {
        const float* xi = s->bufIm + start;
        if (s->realTaps) {
            y[0] = Dot(hr, xr, T);
            y[1] = Dot(hr, xi, T);
        } else {
            const float* hi = s->brIm + off;
            // The complex product is expanded into four real dot products.
            y[0] = Dot(hr, xr, T) - Dot(hi, xi, T);
            y[1] = Dot(hr, xi, T) + Dot(hi, xr, T);
        }
    }
}

// Multi-rate chunk of iters iterations (input already loaded) into dst.
template <bool kComplex>
void RunMultiRate(FirState* s, float* dst, int iters)
{
    // Each iteration consumes D new samples and yields U outputs; output j = it*U + u uses phase
    // u's window shifted forward by it*D.
    const int U = s->up, D = s->down;
    for (int it = 0; it < iters; ++it) {
        for (int u = 0; u < U; ++u) {
            const int r = s->outBranch[u];
            const std::size_t j = static_cast<std::size_t>(it) * U + u;
            WindowOutput<kComplex>(s, s->branchOff[r], s->branchLen[r], s->outStart[u] + it * D,
                                   dst + (kComplex ? 2 : 1) * j);
        }
    }
}

// Splits numIters into chunks of at most chunkIters. Each chunk loads its iters*down inputs behind
// the history, computes iters*up outputs, then slides the history. Example down 1, numIters 5000:
// chunks of 2048, 2048 and 904 iterations.
IppStatus Filter(const float* src, float* dst, int numIters, FirState* s)
{
    const int perSample = s->complex ? 2 : 1;
    const bool singleRate = s->up == 1 && s->down == 1;
    int done = 0;
    while (done < numIters) {
        const int iters = (numIters - done) < s->chunkIters ? (numIters - done) : s->chunkIters;
        const int nIn = iters * s->down;
        // Offsets are counted in floats, and perSample is 2 for interleaved complex data.
        LoadChunk(s, src + static_cast<std::size_t>(done) * s->down * perSample, nIn);
        float* out = dst + static_cast<std::size_t>(done) * s->up * perSample;
        if (singleRate)
            RunSingleRate(s, out, nIn);
        else if (s->complex)
            RunMultiRate<true>(s, out, iters);
        else
            RunMultiRate<false>(s, out, iters);
        // Must run after the outputs, which read the old history in front of the chunk.
        ShiftHistory(s, nIn);
        done += iters;
    }
    return ippStsNoErr;
}

FirState* Checked(const FirState* p, std::uint32_t magic)
{
    // const_cast drops the const of the states passed to the Get functions, which only read
    // through the result.
    return (p && p->magic == magic) ? const_cast<FirState*>(p) : nullptr;
}

IppStatus FreeState(FirState* s, std::uint32_t magic)
{
    if (!s)
        return ippStsNullPtrErr;
    if (s->magic != magic)
        return ippStsContextMatchErr;
    // A state in the caller's buffer is only invalidated by clearing the tag; the caller releases
    // that memory.
    const bool owned = s->owned;
    s->magic = 0;
    if (owned)
        ippsFree(s); // the aligned state starts the ippsMalloc_8u block (64-byte aligned)
    return ippStsNoErr;
}

// Uses the same checks as initialisation except the phases, which do not affect the layout; the
// reported size includes the 64 bytes of alignment slack.
IppStatus StateSize(int tapsLen, int up, int down, bool complex, int* pStateSize)
{
    if (!pStateSize)
        return ippStsNullPtrErr;
    if (tapsLen <= 0)
        return ippStsFIRLenErr;
    if (up <= 0 || down <= 0)
        return ippStsFIRMRFactorErr;
    if (LayoutTooLarge(tapsLen, up, down))
        return ippStsMemAllocErr;
    *pStateSize = static_cast<int>(MakeFirLayout(tapsLen, up, down, complex).total);
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus FilterChecked(const Sample* pSrc, Sample* pDst, int numIters, State* pState, std::uint32_t magic)
{
    if (!pSrc || !pDst || !pState)
        return ippStsNullPtrErr;
    FirState* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    // numIters counts iterations: each reads downFactor input samples and writes upFactor output
    // samples.
    if (numIters <= 0)
        return ippStsSizeErr;
    return Filter(reinterpret_cast<const float*>(pSrc), reinterpret_cast<float*>(pDst), numIters, s);
}

template <class State, class Sample>
IppStatus FilterOne(Sample src, Sample* pDstVal, State* pState, std::uint32_t magic)
{
    if (!pDstVal || !pState)
        return ippStsNullPtrErr;
    FirState* s = Checked(pState, magic);
    // Only single-rate states are accepted, because one sample in must give one sample out.
    if (!s || s->up != 1 || s->down != 1)
        return ippStsContextMatchErr;
    // The new sample goes at index hist, right after the history, and the window 1..tapsLen ends
    // at it; shifting by one then makes it the newest history sample.
    Put(s, s->hist, src);
    WindowOutput<std::is_same_v<Sample, Ipp32fc>>(s, 0, s->tapsLen, 1, reinterpret_cast<float*>(pDstVal));
    ShiftHistory(s, 1);
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus GetTaps(const State* pState, Sample* pTaps, std::uint32_t magic)
{
    if (!pState || !pTaps)
        return ippStsNullPtrErr;
    const FirState* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    // Copies tapsLen taps in the caller's direct order.
    std::memcpy(pTaps, s->taps, sizeof(Sample) * static_cast<std::size_t>(s->tapsLen));
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus SetTaps(const Sample* pTaps, State* pState, std::uint32_t magic)
{
    if (!pState || !pTaps)
        return ippStsNullPtrErr;
    FirState* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    // The tap count is fixed by the state. Branch lengths and the output table depend only on
    // tapsLen and up, so only branch contents and realTaps are rebuilt, and the history is kept.
    std::memcpy(s->taps, pTaps, sizeof(Sample) * static_cast<std::size_t>(s->tapsLen));
    BuildBranches(s);
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus GetDlyLine(const State* pState, Sample* pDlyLine, std::uint32_t magic)
{
    if (!pState || !pDlyLine)
        return ippStsNullPtrErr;
    const FirState* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    LoadDlyLine(s, pDlyLine);
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus SetDlyLine(State* pState, const Sample* pDlyLine, std::uint32_t magic)
{
    if (!pState || !pDlyLine)
        return ippStsNullPtrErr;
    FirState* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    // Overwrites all hist history samples and leaves the taps unchanged.
    StoreDlyLine(s, pDlyLine);
    return ippStsNoErr;
}

} // namespace

// ---- creation ------------------------------------------------------------------

IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine)
{
    // Single-rate filters use factors 1 and phases 0; the null buffer makes InitState allocate the
    // block and own it.
    return InitPublic(ppState, pTaps, tapsLen, 1, 0, 1, 0, pDlyLine, nullptr);
}

IppStatus ippsFIRInitAlloc_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen,
                                const Ipp32fc* pDlyLine)
{
    return InitPublic(ppState, pTaps, tapsLen, 1, 0, 1, 0, pDlyLine, nullptr);
}

IppStatus ippsFIRMRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor,
                                 int upPhase, int downFactor, int downPhase, const Ipp32f* pDlyLine)
{
    return InitPublic(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase,
                     pDlyLine, nullptr);
}

IppStatus ippsFIRMRInitAlloc_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, int upFactor,
                                  int upPhase, int downFactor, int downPhase, const Ipp32fc* pDlyLine)
{
    return InitPublic(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase,
                     pDlyLine, nullptr);
}

// Releases the block only if initialisation allocated it; otherwise the state is just invalidated.
IppStatus ippsFIRFree_32f(IppsFIRState_32f* pState) { return FreeState(pState, kFirMagicReal); }
IppStatus ippsFIRFree_32fc(IppsFIRState_32fc* pState) { return FreeState(pState, kFirMagicCplx); }

// Gives the size in bytes for the buffer passed to ippsFIRMRInit_32f, which may have any
// alignment.
IppStatus ippsFIRMRGetStateSize_32f(int tapsLen, int upFactor, int downFactor, int* pStateSize)
{
    return StateSize(tapsLen, upFactor, downFactor, false, pStateSize);
}

IppStatus ippsFIRMRGetStateSize_32fc(int tapsLen, int upFactor, int downFactor, int* pStateSize)
{
    return StateSize(tapsLen, upFactor, downFactor, true, pStateSize);
}

// The single-rate size is the multi-rate size with both factors 1.
IppStatus ippsFIRGetStateSize_32f(int tapsLen, int* pStateSize)
{
    return ippsFIRMRGetStateSize_32f(tapsLen, 1, 1, pStateSize);
}

IppStatus ippsFIRGetStateSize_32fc(int tapsLen, int* pStateSize)
{
    return ippsFIRMRGetStateSize_32fc(tapsLen, 1, 1, pStateSize);
}

IppStatus ippsFIRInit_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine,
                          Ipp8u* pBuffer)
{
    // These entry points need a caller buffer of at least the GetStateSize bytes; a null one is an
    // error here, not a request to allocate.
    if (!pBuffer)
        return ippStsNullPtrErr;
    return InitPublic(ppState, pTaps, tapsLen, 1, 0, 1, 0, pDlyLine, pBuffer);
}

IppStatus ippsFIRInit_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, const Ipp32fc* pDlyLine,
                           Ipp8u* pBuffer)
{
    if (!pBuffer)
        return ippStsNullPtrErr;
    return InitPublic(ppState, pTaps, tapsLen, 1, 0, 1, 0, pDlyLine, pBuffer);
}

IppStatus ippsFIRMRInit_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor, int upPhase,
                            int downFactor, int downPhase, const Ipp32f* pDlyLine, Ipp8u* pBuffer)
{
    if (!pBuffer)
        return ippStsNullPtrErr;
    return InitPublic(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase,
                     pDlyLine, pBuffer);
}

IppStatus ippsFIRMRInit_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, int upFactor, int upPhase,
                             int downFactor, int downPhase, const Ipp32fc* pDlyLine, Ipp8u* pBuffer)
{
    if (!pBuffer)
        return ippStsNullPtrErr;
    return InitPublic(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase,
                     pDlyLine, pBuffer);
}

// ---- filtering -------------------------------------------------------------------

IppStatus ippsFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRState_32f* pState)
{
    return FilterChecked(pSrc, pDst, numIters, pState, kFirMagicReal);
}

IppStatus ippsFIR_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int numIters, IppsFIRState_32fc* pState)
{
    return FilterChecked(pSrc, pDst, numIters, pState, kFirMagicCplx);
}

IppStatus ippsFIR_32f_I(Ipp32f* pSrcDst, int numIters, IppsFIRState_32f* pState)
{
    // The in-place form passes the same array as both source and destination.
    return ippsFIR_32f(pSrcDst, pSrcDst, numIters, pState);
}

IppStatus ippsFIR_32fc_I(Ipp32fc* pSrcDst, int numIters, IppsFIRState_32fc* pState)
{
    return ippsFIR_32fc(pSrcDst, pSrcDst, numIters, pState);
}

// Filters one sample through a single-rate state, sharing its history with ippsFIR_32f.
IppStatus ippsFIROne_32f(Ipp32f src, Ipp32f* pDstVal, IppsFIRState_32f* pState)
{
    return FilterOne(src, pDstVal, pState, kFirMagicReal);
}

IppStatus ippsFIROne_32fc(Ipp32fc src, Ipp32fc* pDstVal, IppsFIRState_32fc* pState)
{
    return FilterOne(src, pDstVal, pState, kFirMagicCplx);
}

// ---- taps and delay line -----------------------------------------------------------

IppStatus ippsFIRGetTaps_32f(const IppsFIRState_32f* pState, Ipp32f* pTaps)
{
    return GetTaps(pState, pTaps, kFirMagicReal);
}

IppStatus ippsFIRGetTaps_32fc(const IppsFIRState_32fc* pState, Ipp32fc* pTaps)
{
    return GetTaps(pState, pTaps, kFirMagicCplx);
}

IppStatus ippsFIRSetTaps_32f(const Ipp32f* pTaps, IppsFIRState_32f* pState)
{
    return SetTaps(pTaps, pState, kFirMagicReal);
}

IppStatus ippsFIRSetTaps_32fc(const Ipp32fc* pTaps, IppsFIRState_32fc* pState)
{
    return SetTaps(pTaps, pState, kFirMagicCplx);
}

IppStatus ippsFIRGetDlyLine_32f(const IppsFIRState_32f* pState, Ipp32f* pDlyLine)
{
    return GetDlyLine(pState, pDlyLine, kFirMagicReal);
}

IppStatus ippsFIRGetDlyLine_32fc(const IppsFIRState_32fc* pState, Ipp32fc* pDlyLine)
{
    return GetDlyLine(pState, pDlyLine, kFirMagicCplx);
}

IppStatus ippsFIRSetDlyLine_32f(IppsFIRState_32f* pState, const Ipp32f* pDlyLine)
{
    return SetDlyLine(pState, pDlyLine, kFirMagicReal);
}

IppStatus ippsFIRSetDlyLine_32fc(IppsFIRState_32fc* pState, const Ipp32fc* pDlyLine)
{
    return SetDlyLine(pState, pDlyLine, kFirMagicCplx);
}
