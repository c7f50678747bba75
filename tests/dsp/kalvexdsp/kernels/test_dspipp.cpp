// Kernel base: one-time library initialisation and the error convention.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

namespace {

// Leaves the process-wide flag cleared (a destructor clears it).
void ClearIppFlag()
{
    {
        // Constructing the probe may itself set the flag; only its destruction at the end of this
        // inner scope matters, and the assertion confirms that the flag is left cleared for the
        // test that follows.
        CDspIpp probe;
    }
    ASSERT_FALSE(CDspIpp::IsIppInitialized());
}

// A kernel in the style of the library: builds an FFT descriptor and
// reports failures by the convention.
class CTestFftKernel : public CDspIppObj {
public:
    explicit CTestFftKernel(int order) : _order(order) {}
    ~CTestFftKernel() override { Free(); }

    bool CheckSize(int size) override
    {
        // Zero and negatives are refused first, because 0 & -1 is 0 and would pass the bit test;
        // for positives, 8 & 7 is 0 (accepted) while 3000 & 2999 is nonzero (refused).
        if (size <= 0 || (size & (size - 1)) != 0) {
            SetMessage("CTestFftKernel::CheckSize() ERROR: fft size must be power of two");
            return false;
        }
        return true;
    }
    void Initialize() override
    {
        // Per the tests below, an error status here sets the message
        // "CTestFftKernel()->ippsFFTInitAlloc_C_32fc()  ERROR: <status text>" and throws a
        // CDspIppException; an order of -1 yields ippStsFftOrderErr.
        CheckIpp(ippsFFTInitAlloc_C_32fc(&_spec, _order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), "CTestFftKernel()",
                 "ippsFFTInitAlloc_C_32fc");
    }
    void Free() override
    {
        // The null guard and the reset together let Free run from both Initialize failure paths
        // and the destructor without releasing the descriptor twice.
        if (_spec)
            ippsFFTFree_C_32fc(_spec);
        _spec = nullptr;
    }
    void RequireArgument(bool ok)
    {
        if (!ok) {
            SetMessage("CTestFftKernel::RequireArgument() ERROR: %s", "argument refused");
            // The message is set before throwing, so callers catching std::invalid_argument can
            // still read it through GetMessage.
            ThrowInvalidArgument();
        }
    }
    IppStatus Divide()
    {
        // Dividing this array by itself computes 0/0 and 1/1, so ippsDiv_32f reports
        // ippStsDivByZero, a warning that CheckIpp returns without throwing or touching the
        // message.
        const float den[2] = {0.0f, 1.0f};
        float out[2];
        return CheckIpp(ippsDiv_32f(den, den, out, 2), "CTestFftKernel::Divide()", "ippsDiv_32f");
    }
    // Passing the text through "%s" keeps any percent signs in it from being read as format
    // directives.
    void LongMessage(const std::string& s) { SetMessage("%s", s.c_str()); }
    bool HasSpec() const { return _spec != nullptr; }

private:
    int _order;
    IppsFFTSpec_C_32fc* _spec = nullptr;
};

} // namespace

TEST(DspIpp, TwoKernelsInitialiseOnceAndANewOneAfterADestructionAgain)
{
    // The flag must start cleared so that the first construction below prints the initialisation
    // line.
    ClearIppFlag();
    testing::internal::CaptureStdout();
    auto a = std::make_unique<CTestFftKernel>(4);
    auto b = std::make_unique<CTestFftKernel>(5);
    EXPECT_TRUE(CDspIpp::IsIppInitialized());
    std::string out = testing::internal::GetCapturedStdout();
    // Two kernels were built but only one line appears, so initialisation runs only while the flag
    // is clear.
    EXPECT_EQ(out, "\tIPP OK\n");

    testing::internal::CaptureStdout();
    b.reset(); // every destructor clears the flag
    EXPECT_FALSE(CDspIpp::IsIppInitialized());
    // Kernel a is still alive, yet the flag was cleared by b's destructor, so c initialises and
    // prints again.
    auto c = std::make_unique<CTestFftKernel>(6);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\tIPP OK\n");
    EXPECT_TRUE(CDspIpp::IsIppInitialized());
}

TEST(DspIpp, InitStatusTable)
{
    struct {
        IppStatus status;
        const char* text;
        bool flag;
    } table[] = {
        {ippStsNoErr, "\tIPP OK\n", true},
        {ippStsNonIntelCpu, "\tIPP error: Not a genuine Intel CPU\n", true},
        {ippStsNotSupportedCpu, "\tIPP error: CPU not supported\n", false},
        {ippStsErr, "\tIPP error: unexpected error\n", false},
        {ippStsNoOperation, "\tIPP error: unexpected error\n", false},
    };
    // These pin the numeric values so that the SCOPED_TRACE output and the comment below, which
    // refer to status 20, stay meaningful.
    EXPECT_EQ(static_cast<int>(ippStsNonIntelCpu), 20);
    EXPECT_EQ(static_cast<int>(ippStsNotSupportedCpu), 36);
    for (const auto& t : table) {
        SCOPED_TRACE(t.status);
        testing::internal::CaptureStdout();
        EXPECT_EQ(CDspIpp::ReportInitStatus(t.status), t.flag);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), t.text);
        // The flag tracks the return value: the non-Intel status still counts as initialised,
        // while the other errors leave it cleared.
        EXPECT_EQ(CDspIpp::IsIppInitialized(), t.flag);
    }
    // With the flag set (status 20 keeps it), a new kernel prints nothing.
    CDspIpp::ReportInitStatus(ippStsNonIntelCpu);
    testing::internal::CaptureStdout();
    {
        // Because the flag is already set, constructing this kernel skips the initialisation
        // printout entirely.
        CTestFftKernel k(3);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DspIpp, DefaultsOfTheGenericInterface)
{
    CTestFftKernel k(3);
    CDspIppObj& base = k;
    EXPECT_STREQ(base.GetMessage(), "");
    // A plain CDspIppObj accepts any size in CheckSize, treats the other lifecycle calls as no-ops
    // and keeps an empty message.
    CDspIppObj plain;
    EXPECT_TRUE(plain.CheckSize(123));
    plain.UpdateSize(5);
    plain.Initialize();
    plain.Reset();
    plain.Free();
    EXPECT_STREQ(plain.GetMessage(), "");
}

TEST(DspIpp, PrimitiveErrorsBecomeTheConventionalTextAndThrow)
{
    // Order -1 is rejected by the FFT allocator, which drives the throwing branch of CheckIpp.
    CTestFftKernel bad(-1);
    try {
        bad.Initialize();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        const std::string expect = std::string("CTestFftKernel()->ippsFFTInitAlloc_C_32fc()  ERROR: ") +
                                   ippGetStatusString(ippStsFftOrderErr);
        EXPECT_EQ(e.what(), expect);
        EXPECT_EQ(bad.GetMessage(), expect);
        EXPECT_NE(dynamic_cast<const CDspIppException*>(&e), nullptr);
    }
    // The failed allocation leaves the descriptor null, so the destructor's Free does nothing.
    EXPECT_FALSE(bad.HasSpec());

    CTestFftKernel good(8);
    EXPECT_NO_THROW(good.Initialize());
    EXPECT_TRUE(good.HasSpec());
    EXPECT_STREQ(good.GetMessage(), "");
}

TEST(DspIpp, WarningsDoNotThrowNorTouchTheMessage)
{
    CTestFftKernel k(3);
    // CheckSize reports failure by return value and message only; 3000 is not a power of two.
    EXPECT_FALSE(k.CheckSize(3000));
    const std::string before = k.GetMessage();
    EXPECT_EQ(before, "CTestFftKernel::CheckSize() ERROR: fft size must be power of two");
    IppStatus st = ippStsNoErr;
    EXPECT_NO_THROW(st = k.Divide());
    EXPECT_EQ(st, ippStsDivByZero);
    EXPECT_EQ(before, k.GetMessage());
}

TEST(DspIpp, ArgumentChecksThrowInvalidArgument)
{
    CTestFftKernel k(3);
    EXPECT_NO_THROW(k.RequireArgument(true));
    EXPECT_THROW(k.RequireArgument(false), std::invalid_argument);
    EXPECT_STREQ(k.GetMessage(), "CTestFftKernel::RequireArgument() ERROR: argument refused");
}

TEST(DspIpp, MessagesAreCutTo259Characters)
{
    CTestFftKernel k(3);
    k.LongMessage(std::string(1000, 'x'));
    // The message buffer holds DSPIPP_MESSAGE_LEN characters including the terminator, so 1000
    // characters are cut to DSPIPP_MESSAGE_LEN - 1.
    EXPECT_EQ(std::strlen(k.GetMessage()), static_cast<std::size_t>(DSPIPP_MESSAGE_LEN - 1));
    char own[DSPIPP_MESSAGE_LEN];
    // A 400-character context alone overflows the buffer, and DspIppFormatError truncates to the
    // same limit.
    DspIppFormatError(own, std::string(400, 'w').c_str(), "ippsFIR_32fc", ippStsSizeErr);
    EXPECT_EQ(std::strlen(own), static_cast<std::size_t>(DSPIPP_MESSAGE_LEN - 1));
    // The format is context, "->", primitive, "()", two spaces, "ERROR: " and the library's status
    // text.
    DspIppFormatError(own, "InitHBs()", "ippsFIRMRInitAlloc_32fc", ippStsFIRMRFactorErr);
    EXPECT_EQ(std::string(own), std::string("InitHBs()->ippsFIRMRInitAlloc_32fc()  ERROR: ") +
                                    ippGetStatusString(ippStsFIRMRFactorErr));
}
