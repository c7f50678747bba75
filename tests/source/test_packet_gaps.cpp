// The count of packets missing from a numbered stream: the first packet,
// packets in a row, jumps, the number wrapping past 2^32, a stream that
// counts from zero again, and a whole stream that reports nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "source/PacketGapCounter.h"

namespace {

struct Case {
    const char* what;
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> missing;  // per packet
    uint64_t lost;
};

TEST(PacketGapCounter, MissingPacketsPerArrivalAndInAll)
{
    const Case cases[] = {
        {"a whole stream", {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 0},
        {"a first packet far from zero loses nothing", {5000, 5001}, {0, 0}, 0},
        {"one packet missing", {0, 1, 3, 4}, {0, 0, 1, 0}, 1},
        {"a stall of 61 packets, then one of 2", {10, 11, 73, 74, 77}, {0, 0, 61, 0, 2}, 63},
        {"wrapping past 2^32 in a row", {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}, {0, 0, 0, 0}, 0},
        {"a jump across the wrap", {0xFFFFFFFDu, 2}, {0, 4}, 4},
        {"counting from zero again is no loss", {100, 101, 0, 1, 3}, {0, 0, 0, 0, 1}, 1},
        {"the same number twice is no loss", {7, 7, 8}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        CPacketGapCounter g;
        for (size_t i = 0; i < c.numbers.size(); ++i)
            EXPECT_EQ(g.Take(c.numbers[i]), c.missing[i]) << c.what << ", packet " << i;
        EXPECT_EQ(g.Lost(), c.lost) << c.what;
    }
}

TEST(PacketGapCounter, ResetMakesTheNextPacketAFirstOne)
{
    CPacketGapCounter g;
    g.Take(0);
    EXPECT_EQ(g.Take(10), 9u);
    g.Reset();
    EXPECT_EQ(g.Lost(), 0u);
    // A recording that starts later in the stream: what came before it is
    // not its loss.
    EXPECT_EQ(g.Take(500), 0u);
    EXPECT_EQ(g.Take(501), 0u);
    EXPECT_EQ(g.Take(503), 1u);
    EXPECT_EQ(g.Lost(), 1u);
}

}  // namespace
