// The data source's initial callback: prints the block's arguments for the
// first blocks only and touches nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "source/DataSourceOrvane.h"

TEST(DummyCB, PrintsPointersForTheFirstBlocksOnly)
{
    int32_t data[4] = {1, 2, 3, 4};
    CDspChannel* const user = reinterpret_cast<CDspChannel*>(0x12345678);

    std::string expected;
    for (uint32_t i = 0; i < DUMMYCB_PRINT_BLOCKS; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "DummyCB pUsr=%p pData=%p nSamplesPerCh=%d nChannels=%d\n",
                      static_cast<void*>(user), static_cast<void*>(data), 2048 << (i % 4), 1 + (i % 2));
        expected += line;
    }
    ::testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 3 * DUMMYCB_PRINT_BLOCKS; ++i)
        DummyCB(user, data, 2048u << (i % 4), 1 + (i % 2));
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, expected);
    // The full pointer value is printed, not a truncated 16-bit field.
    EXPECT_NE(out.find("12345678"), std::string::npos);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[3], 4);
}
