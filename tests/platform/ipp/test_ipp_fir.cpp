// FIR filters against scipy.signal.upfirdn / numpy convolution references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ipp_refs.h"
#include "platform/ipp/ipps.h"

namespace {

// Everything as interleaved floats; "complex" says how to read them.
struct FirCase {
    std::string name;
    // L is the tap count, up and down are the interpolation and decimation factors with their
    // phases, and n is the input length in samples, not floats.
    int L, up, upPhase, down, downPhase, n;
    // cplxData makes x, y and the delay lines interleaved re/im pairs; cplxTaps says h was stored
    // complex; hist says dly holds an initial delay line to pass at init.
    bool cplxData, cplxTaps, hist;
    // dlyOut is the delay line expected after the whole one-shot run, in the layout Fir::Dly
    // returns.
    std::vector<float> h, x, dly, dlyOut;
    std::vector<double> y;
    // Each iteration consumes down input samples and produces up outputs; integer division drops
    // any tail, e.g. n = 100, down = 3 gives 33 iterations and the last input sample is never
    // filtered.
    int iters() const { return n / down; }
    int perSample() const { return cplxData ? 2 : 1; }
    // Single rate keeps L past inputs; multirate keeps ceil(L / up) of them, e.g. L = 10, up = 3
    // gives (10 + 2) / 3 = 4.
    int dlyLen() const { return (up == 1 && down == 1) ? L : (L + up - 1) / up; }
};

// Copies the named fields of a reference case into a FirCase; the key spellings must match the
// reference data.
FirCase Load(const ipprefs::RefCase& c)
{
    FirCase f;
    f.name = c.name;
    f.L = c.Int("L");
    f.up = c.Int("up");
    f.upPhase = c.Int("up_phase");
    f.down = c.Int("down");
    f.downPhase = c.Int("down_phase");
    f.n = c.Int("n");
    f.cplxData = c.Int("cplx_data") != 0;
    f.cplxTaps = c.Int("cplx_taps") != 0;
    f.hist = c.Int("hist") != 0;
    f.h = c.Floats("h");
    f.x = c.Floats("x");
    f.dly = c.Floats("dly");
    f.dlyOut = c.Floats("dlyout");
    f.y = c.Array("y");
    // Complex data with real taps: the filter gets complex taps with zero
    // imaginary parts.
    if (f.cplxData && !f.cplxTaps) {
        // Widening doubles h, e.g. real {a, b} becomes {a, 0, b, 0}; Fir reinterprets h as Ipp32fc
        // whenever cplxData is set, so without this, consecutive real taps would pair up as one
        // complex tap.
        std::vector<float> t(2 * f.h.size(), 0.0f);
        for (std::size_t i = 0; i < f.h.size(); ++i)
            t[2 * i] = f.h[i];
        f.h = t;
    }
    return f;
}

// Loads every case listed under "fir" in the order ipprefs::Cases returns them.
std::vector<FirCase> AllFirCases()
{
    std::vector<FirCase> out;
    for (const auto& c : ipprefs::Cases("fir"))
        out.push_back(Load(c));
    return out;
}

// Opaque holder for either state kind.
struct Fir {
    // Held by reference, so a Fir must not outlive the FirCase it was built from.
    const FirCase& c;
    // Only the pointer that matches c.cplxData is assigned; the other stays null, and the
    // destructor and Run rely on that.
    IppsFIRState_32f* r = nullptr;
    IppsFIRState_32fc* z = nullptr;
    // Backing memory for the state when constructed with inBuffer; member destruction runs after
    // the destructor body, so the state is freed before this storage goes away.
    std::vector<Ipp8u> buffer;

    Fir(const FirCase& fc, bool inBuffer = false) : c(fc)
    {
        // Without history the filter gets a null delay line instead of the case's dly.
        const float* dly = c.hist ? c.dly.data() : nullptr;
        // Single rate means up == down == 1; only those cases use the plain FIR init.
        const bool sr = c.up == 1 && c.down == 1;
        IppStatus st;
        if (c.cplxData) {
            // Taps and delay line are viewed as Ipp32fc pairs, which depends on Load having
            // widened real taps.
            auto* taps = reinterpret_cast<const Ipp32fc*>(c.h.data());
            auto* d = reinterpret_cast<const Ipp32fc*>(dly);
            if (inBuffer) {
                int size = 0;
                // The caller's-buffer path always uses the multirate size and init calls, even for
                // single-rate cases, with factors 1 and 1.
                EXPECT_EQ(ippsFIRMRGetStateSize_32fc(c.L, c.up, c.down, &size), ippStsNoErr);
                // The state is placed 3 bytes past the start of the vector, so it sits at an odd
                // offset from the allocation.
                buffer.resize(size + 3);
                st = ippsFIRMRInit_32fc(&z, taps, c.L, c.up, c.upPhase, c.down, c.downPhase, d, buffer.data() + 3);
            } else if (sr) {
                st = ippsFIRInitAlloc_32fc(&z, taps, c.L, d);
            } else {
                st = ippsFIRMRInitAlloc_32fc(&z, taps, c.L, c.up, c.upPhase, c.down, c.downPhase, d);
            }
        } else {
            if (inBuffer) {
                int size = 0;
                EXPECT_EQ(ippsFIRMRGetStateSize_32f(c.L, c.up, c.down, &size), ippStsNoErr);
                // The real variant uses an offset of 5 bytes for the same reason.
                buffer.resize(size + 5);
                st = ippsFIRMRInit_32f(&r, c.h.data(), c.L, c.up, c.upPhase, c.down, c.downPhase, dly,
                                       buffer.data() + 5);
            } else if (sr) {
                st = ippsFIRInitAlloc_32f(&r, c.h.data(), c.L, dly);
            } else {
                st = ippsFIRMRInitAlloc_32f(&r, c.h.data(), c.L, c.up, c.upPhase, c.down, c.downPhase, dly);
            }
        }
        // One status check covers whichever of the three init paths ran.
        EXPECT_EQ(st, ippStsNoErr);
    }
    ~Fir()
    {
        if (r) {
            EXPECT_EQ(ippsFIRFree_32f(r), ippStsNoErr);
        }
        if (z) {
            EXPECT_EQ(ippsFIRFree_32fc(z), ippStsNoErr);
        }
    }
    // src must hold iters * down samples and dst room for iters * up samples; the state type is
    // chosen by cplxData.
    IppStatus Run(const float* src, float* dst, int iters)
    {
        if (c.cplxData)
            return ippsFIR_32fc(reinterpret_cast<const Ipp32fc*>(src), reinterpret_cast<Ipp32fc*>(dst), iters, z);
        return ippsFIR_32f(src, dst, iters, r);
    }
    std::vector<float> Dly()
    {
        // The size comes from dlyLen, so it must agree with how many samples the library writes
        // for this rate.
        std::vector<float> d(c.dlyLen() * c.perSample());
        if (c.cplxData)
            EXPECT_EQ(ippsFIRGetDlyLine_32fc(z, reinterpret_cast<Ipp32fc*>(d.data())), ippStsNoErr);
        else
            EXPECT_EQ(ippsFIRGetDlyLine_32f(r, d.data()), ippStsNoErr);
        return d;
    }
};

// The error is measured against the largest reference magnitude, not per sample, e.g. max |ref| =
// 3 allows 6e-5 absolute error anywhere; on a size mismatch the ASSERT returns from this helper
// only, so the caller carries on.
void ExpectMatches(const std::vector<float>& got, const std::vector<double>& ref, const char* what)
{
    ASSERT_EQ(got.size(), ref.size()) << what;
    double maxRef = 0, maxErr = 0;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        maxRef = std::max(maxRef, std::fabs(ref[i]));
        // got[i] is promoted to double before subtracting, so the float result is compared at full
        // reference precision.
        const double e = std::fabs(got[i] - ref[i]);
        if (e > maxErr) {
            maxErr = e;
            worst = i;
        }
    }
    // The message names the single worst index so a failing case points at one sample.
    EXPECT_LE(maxErr, 2e-5 * maxRef) << what << ": worst index " << worst << " got " << got[worst] << " ref "
                                     << ref[worst];
}

} // namespace

TEST(IppFir, OneShotMatchesReference)
{
    const auto cases = AllFirCases();
    // A floor of 16 cases makes a missing or truncated reference set fail rather than pass with no
    // iterations.
    ASSERT_GE(cases.size(), 16u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fir f(c);
        // The output holds iters * up samples, times two floats for complex data.
        std::vector<float> out(static_cast<std::size_t>(c.iters()) * c.up * c.perSample());
        ASSERT_EQ(f.Run(c.x.data(), out.data(), c.iters()), ippStsNoErr);
        ExpectMatches(out, c.y, "output");
        // The delay line afterwards holds the last inputs, most recent first.
        const auto d = f.Dly();
        ASSERT_EQ(d.size(), c.dlyOut.size());
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_EQ(d[i], c.dlyOut[i]) << i;
    }
}

TEST(IppFir, RandomBlockSplitsEqualOneShot)
{
    // A fixed seed makes the block splits the same on every run.
    std::mt19937 rng(1234);
    for (const auto& c : AllFirCases()) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 3; ++trial) {
            Fir f(c);
            std::vector<float> out(static_cast<std::size_t>(c.iters()) * c.up * c.perSample());
            // The three trials cap each call at 3, 97 and 3000 iterations, from many tiny calls to
            // few large ones.
            const int maxCall = trial == 0 ? 3 : (trial == 1 ? 97 : 3000);
            std::uniform_int_distribution<int> pick(1, maxCall);
            int done = 0;
            while (done < c.iters()) {
                // The last block is clipped to what remains, e.g. iters = 10, done = 8 and a pick
                // of 5 gives k = 2.
                const int k = std::min(pick(rng), c.iters() - done);
                // Offsets advance by done * down input and done * up output samples, scaled to
                // floats, e.g. complex data, down = 2, done = 4 starts the input 16 floats in.
                ASSERT_EQ(f.Run(c.x.data() + static_cast<std::size_t>(done) * c.down * c.perSample(),
                                out.data() + static_cast<std::size_t>(done) * c.up * c.perSample(), k),
                          ippStsNoErr);
                done += k;
            }
            // The split run must reproduce the one-shot reference, which holds only if state
            // carries fully across calls.
            ExpectMatches(out, c.y, "split output");
        }
    }
}

TEST(IppFir, StateInCallersBufferAndInPlaceRunsMatch)
{
    for (const auto& c : AllFirCases()) {
        SCOPED_TRACE(c.name);
        Fir f(c, /*inBuffer=*/true);
        std::vector<float> out(static_cast<std::size_t>(c.iters()) * c.up * c.perSample());
        ASSERT_EQ(f.Run(c.x.data(), out.data(), c.iters()), ippStsNoErr);
        ExpectMatches(out, c.y, "buffer state");
        // In-place runs only when up <= down, because the output of iters * up samples must fit in
        // the storage of the iters * down input samples; up = 3, down = 2 would need 1.5 times the
        // space.
        if (c.up <= c.down) {
            Fir g(c);
            std::vector<float> io(c.x);
            ASSERT_EQ(g.Run(io.data(), io.data(), c.iters()), ippStsNoErr);
            // Trimmed to the output length; the entries beyond it still hold unread input.
            io.resize(out.size());
            ExpectMatches(io, c.y, "in place");
        }
    }
}

TEST(IppFir, OneSampleAtATimeMatchesBlockFiltering)
{
    for (const auto& c : AllFirCases()) {
        // Single-sample filtering is only valid on single-rate states, as the invalid-argument
        // test confirms.
        if (c.up != 1 || c.down != 1)
            continue;
        SCOPED_TRACE(c.name);
        Fir f(c);
        std::vector<float> out(c.x.size());
        // One call per input sample; out has n * perSample floats, matching y for single rate.
        for (int i = 0; i < c.n; ++i) {
            if (c.cplxData) {
                const Ipp32fc in{c.x[2 * i], c.x[2 * i + 1]};
                Ipp32fc o{};
                ASSERT_EQ(ippsFIROne_32fc(in, &o, f.z), ippStsNoErr);
                out[2 * i] = o.re;
                out[2 * i + 1] = o.im;
            } else {
                ASSERT_EQ(ippsFIROne_32f(c.x[i], &out[i], f.r), ippStsNoErr);
            }
        }
        ExpectMatches(out, c.y, "one by one");
    }
}

TEST(IppFir, TapsAndDelayLineCanBeReadAndReplaced)
{
    // Filter the first half, then move the delay line and taps to a fresh
    // state: it must continue exactly.
    for (const auto& c : AllFirCases()) {
        // Only complex single-rate cases, because this test uses the _32fc tap and delay-line
        // calls and sizes both arrays at L.
        if (!c.cplxData || c.up != 1 || c.down != 1)
            continue;
        SCOPED_TRACE(c.name);
        Fir a(c);
        // An odd n splits unevenly, e.g. n = 101 runs 50 samples on a and 51 on b.
        const int half = c.n / 2;
        std::vector<float> out(c.x.size());
        ASSERT_EQ(a.Run(c.x.data(), out.data(), half), ippStsNoErr);
        std::vector<Ipp32fc> taps(c.L), dly(c.L);
        ASSERT_EQ(ippsFIRGetTaps_32fc(a.z, taps.data()), ippStsNoErr);
        for (int k = 0; k < c.L; ++k) {
            // Taps read back must equal h exactly, including the zero imaginary parts Load
            // inserted.
            EXPECT_EQ(taps[k].re, c.h[2 * k]);
            EXPECT_EQ(taps[k].im, c.h[2 * k + 1]);
        }
        ASSERT_EQ(ippsFIRGetDlyLine_32fc(a.z, dly.data()), ippStsNoErr);
        // The new state starts with zero taps and no delay line, so everything it continues with
        // must come from the copied taps and delay line.
        std::vector<Ipp32fc> zero(c.L, Ipp32fc{0.0f, 0.0f});
        IppsFIRState_32fc* b = nullptr;
        ASSERT_EQ(ippsFIRInitAlloc_32fc(&b, zero.data(), c.L, nullptr), ippStsNoErr);
        ASSERT_EQ(ippsFIRSetTaps_32fc(taps.data(), b), ippStsNoErr);
        ASSERT_EQ(ippsFIRSetDlyLine_32fc(b, dly.data()), ippStsNoErr);
        // Pointers are in Ipp32fc units here, so + half skips half complex samples, 2 * half
        // floats.
        ASSERT_EQ(ippsFIR_32fc(reinterpret_cast<const Ipp32fc*>(c.x.data()) + half,
                               reinterpret_cast<Ipp32fc*>(out.data()) + half, c.n - half, b),
                  ippStsNoErr);
        // The whole buffer is checked: the first half came from a, the second from b.
        ExpectMatches(out, c.y, "continued");
        EXPECT_EQ(ippsFIRFree_32fc(b), ippStsNoErr);
    }
}

TEST(IppFir, SetTapsKeepsTheDelayLine)
{
    // h = delta: output = input; switching to a delay-by-2 filter mid-stream
    // must use the inputs before the switch.
    const float d0[3] = {1.0f, 0.0f, 0.0f};
    // With 3 taps of {0, 0, 1} the output is the input from two samples earlier.
    const float d2[3] = {0.0f, 0.0f, 1.0f};
    IppsFIRState_32f* s = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_32f(&s, d0, 3, nullptr), ippStsNoErr);
    const float x[6] = {1, 2, 3, 4, 5, 6};
    float y[6] = {};
    ASSERT_EQ(ippsFIR_32f(x, y, 3, s), ippStsNoErr);
    ASSERT_EQ(ippsFIRSetTaps_32f(d2, s), ippStsNoErr);
    ASSERT_EQ(ippsFIR_32f(x + 3, y + 3, 3, s), ippStsNoErr);
    // After the switch y[n] = x[n - 2], drawing on inputs from before it: y[3] = x[1] = 2, y[4] =
    // x[2] = 3, y[5] = x[3] = 4.
    const float expect[6] = {1, 2, 3, 2, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(y[i], expect[i]) << i;
    float dly[3] = {};
    ASSERT_EQ(ippsFIRGetDlyLine_32f(s, dly), ippStsNoErr);
    // After six inputs the 3-entry delay line holds the last three, newest first: 6, 5, 4.
    EXPECT_EQ(dly[0], 6.0f);
    EXPECT_EQ(dly[1], 5.0f);
    EXPECT_EQ(dly[2], 4.0f);
    EXPECT_EQ(ippsFIRFree_32f(s), ippStsNoErr);
}

TEST(IppFir, InvalidArgumentsAreRefused)
{
    const Ipp32fc taps[8] = {};
    const float rtaps[8] = {};
    // Each row sets one parameter out of range; phases must lie in [0, factor), e.g. up = 2 with
    // upPhase 2 or down = 3 with downPhase 3 fails, while the last row, 3, 2, 5, 4, has every
    // phase in range.
    struct {
        int len, up, upPhase, down, downPhase;
        IppStatus expect;
    } table[] = {
        {0, 1, 0, 2, 0, ippStsFIRLenErr},       {-3, 1, 0, 2, 0, ippStsFIRLenErr},
        {8, 0, 0, 2, 0, ippStsFIRMRFactorErr},  {8, 1, 0, 0, 0, ippStsFIRMRFactorErr},
        {8, -1, 0, 2, 0, ippStsFIRMRFactorErr}, {8, 2, 2, 1, 0, ippStsFIRMRPhaseErr},
        {8, 2, -1, 1, 0, ippStsFIRMRPhaseErr},  {8, 1, 0, 3, 3, ippStsFIRMRPhaseErr},
        {8, 1, 0, 3, -1, ippStsFIRMRPhaseErr},  {8, 3, 2, 5, 4, ippStsNoErr},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << t.len << " " << t.up << " " << t.upPhase << " " << t.down << " "
                                        << t.downPhase);
        // The state pointer starts as the non-null sentinel 0x1 so a failed init is seen to reset
        // it to null.
        IppsFIRState_32fc* s = reinterpret_cast<IppsFIRState_32fc*>(0x1);
        EXPECT_EQ(ippsFIRMRInitAlloc_32fc(&s, taps, t.len, t.up, t.upPhase, t.down, t.downPhase, nullptr), t.expect);
        if (t.expect == ippStsNoErr)
            EXPECT_EQ(ippsFIRFree_32fc(s), ippStsNoErr);
        else
            EXPECT_EQ(s, nullptr);
        // The real variant starts null and is freed only if set, so it checks the status but not
        // the reset-to-null rule.
        IppsFIRState_32f* r = nullptr;
        EXPECT_EQ(ippsFIRMRInitAlloc_32f(&r, rtaps, t.len, t.up, t.upPhase, t.down, t.downPhase, nullptr), t.expect);
        if (r) {
            EXPECT_EQ(ippsFIRFree_32f(r), ippStsNoErr);
        }
    }
    IppsFIRState_32fc* s = nullptr;
    EXPECT_EQ(ippsFIRInitAlloc_32fc(&s, nullptr, 8, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRInitAlloc_32fc(nullptr, taps, 8, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRInitAlloc_32fc(&s, taps, 0, nullptr), ippStsFIRLenErr);
    int size = 0;
    EXPECT_EQ(ippsFIRGetStateSize_32fc(0, &size), ippStsFIRLenErr);
    EXPECT_EQ(ippsFIRMRGetStateSize_32fc(8, 0, 1, &size), ippStsFIRMRFactorErr);
    // Init into caller memory refuses a null buffer.
    EXPECT_EQ(ippsFIRMRInit_32fc(&s, taps, 8, 1, 0, 2, 0, nullptr, nullptr), ippStsNullPtrErr);

    // A valid decimate-by-2 complex state for the call checks below.
    ASSERT_EQ(ippsFIRMRInitAlloc_32fc(&s, taps, 8, 1, 0, 2, 0, nullptr), ippStsNoErr);
    Ipp32fc v[8] = {};
    Ipp32fc one{};
    // Zero or negative iteration counts are size errors, not no-ops.
    EXPECT_EQ(ippsFIR_32fc(v, v, 0, s), ippStsSizeErr);
    EXPECT_EQ(ippsFIR_32fc(v, v, -1, s), ippStsSizeErr);
    EXPECT_EQ(ippsFIR_32fc(nullptr, v, 1, s), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIR_32fc(v, nullptr, 1, s), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIR_32fc(v, v, 1, nullptr), ippStsNullPtrErr);
    // One-sample filtering needs a single-rate state.
    EXPECT_EQ(ippsFIROne_32fc(one, &one, s), ippStsContextMatchErr);
    // A complex state handed to the real functions.
    float f[8] = {};
    EXPECT_EQ(ippsFIR_32f(f, f, 1, reinterpret_cast<IppsFIRState_32f*>(s)), ippStsContextMatchErr);
    // Free also checks the state kind and refuses the mismatch, so the state is still freed by the
    // next line.
    EXPECT_EQ(ippsFIRFree_32f(reinterpret_cast<IppsFIRState_32f*>(s)), ippStsContextMatchErr);
    EXPECT_EQ(ippsFIRFree_32fc(s), ippStsNoErr);
    // Freeing null is reported as an error rather than ignored.
    EXPECT_EQ(ippsFIRFree_32fc(nullptr), ippStsNullPtrErr);
}
