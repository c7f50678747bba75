// Core: allocation, status texts, initialisation, floating-point control.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ipp/ipps.h"

TEST(IppCore, AllocationsAre64ByteAlignedAndRefuseBadLengths)
{
    // Lengths from 1 element up to 1 << 20, each allocated with every element type and checked for
    // a 64-byte boundary.
    for (int len : {1, 3, 64, 1000, 1 << 20}) {
        SCOPED_TRACE(len);
        void* ptrs[] = {ippsMalloc_8u(len),  ippsMalloc_16s(len), ippsMalloc_32s(len), ippsMalloc_32f(len),
                        ippsMalloc_64f(len), ippsMalloc_32fc(len), ippsMalloc_64fc(len)};
        for (void* p : ptrs) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
            ippsFree(p);
        }
    }
    // Zero and negative lengths return null, and freeing null has to be accepted.
    EXPECT_EQ(ippsMalloc_32f(0), nullptr);
    EXPECT_EQ(ippsMalloc_32fc(-5), nullptr);
    ippsFree(nullptr);
}

TEST(IppCore, EveryStatusHasItsOwnText)
{
    const IppStatus all[] = {ippStsNoErr,          ippStsNoOperation,     ippStsDivByZero,      ippStsDomain,
                             ippStsSingularity,    ippStsNonIntelCpu,     ippStsNotSupportedCpu, ippStsErr,
                             ippStsNoMemErr,       ippStsBadArgErr,       ippStsSizeErr,        ippStsRangeErr,
                             ippStsNullPtrErr,     ippStsMemAllocErr,     ippStsDivByZeroErr,   ippStsOutOfRangeErr,
                             ippStsStepErr,        ippStsFftOrderErr,     ippStsFftFlagErr,     ippStsContextMatchErr,
                             ippStsIIROrderErr,    ippStsFIRLenErr,       ippStsFIRMRFactorErr, ippStsFIRMRPhaseErr,
                             ippStsSampleFactorErr, ippStsSamplePhaseErr, ippStsTonePhaseErr,   ippStsToneFreqErr,
                             ippStsToneMagnErr,    ippStsHugeWinErr,      ippStsLengthErr};
    for (IppStatus s : all) {
        const std::string text = ippGetStatusString(s);
        // rfind starting at position 0 can only match at the start, so this checks for the
        // "ippSts" prefix.
        EXPECT_EQ(text.rfind("ippSts", 0), 0u) << s << ": " << text;
        // Pairwise check across all 31 statuses: no two of them share a text.
        for (IppStatus t : all)
            if (t != s) {
                EXPECT_NE(text, ippGetStatusString(t)) << s << " vs " << t;
            }
    }
    EXPECT_STREQ(ippGetStatusString(static_cast<IppStatus>(-9999)), "Unknown status");
    EXPECT_STREQ(ippGetStatusString(ippStsNullPtrErr), "ippStsNullPtrErr: Null pointer error");
    // Warnings are positive, errors negative.
    EXPECT_GT(ippStsDivByZero, 0);
    EXPECT_LT(ippStsDivByZeroErr, 0);
}

TEST(IppCore, InitAndVersion)
{
    // A second ippInit call succeeds as well.
    EXPECT_EQ(ippInit(), ippStsNoErr);
    EXPECT_EQ(ippInit(), ippStsNoErr);
    const IppLibraryVersion* v = ippsGetLibVersion();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->Name, nullptr);
    ASSERT_NE(v->Version, nullptr);
    EXPECT_GT(std::strlen(v->Version), 0u);
}

TEST(IppCore, FlushToZeroAndDenormalsAreZeroActOnThisThread)
{
    volatile float tiny = 1e-38f; // normal, just above the smallest normal
    // volatile keeps the compiler from folding the products at build time, so they run under the
    // modes set here.
    volatile float scale = 1e-3f;
    // Preset to 99 so the check below shows the call wrote the previous state.
    unsigned int mask = 99;
    const IppStatus st = ippSetFlushToZero(1, &mask);
    if (st == ippStsNoOperation)
        GTEST_SKIP() << "no floating-point control on this processor";
    ASSERT_EQ(st, ippStsNoErr);
    EXPECT_LE(mask, 1u);
    // The product is about 1e-41, below the smallest normal float, so without flushing it would be
    // a denormal.
    EXPECT_EQ(tiny * scale, 0.0f); // the denormal result is flushed
    ASSERT_EQ(ippSetFlushToZero(0, nullptr), ippStsNoErr);
    EXPECT_NE(tiny * scale, 0.0f);

    // Multiplying by 1 and adding 0 forces a real floating-point operation on the denormal
    // operand.
    volatile float denormal = 1e-41f;
    ASSERT_EQ(ippSetDenormAreZeros(1), ippStsNoErr);
    EXPECT_EQ(denormal * 1.0f + 0.0f, 0.0f); // the denormal operand reads as 0
    // Both modes are switched off again before the test ends.
    ASSERT_EQ(ippSetDenormAreZeros(0), ippStsNoErr);
    EXPECT_NE(denormal * 1.0f + 0.0f, 0.0f);
}
