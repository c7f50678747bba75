// The worker under load: one thread posts a thousand adds and refreshes
// while another collects results as the window does each frame. Every add
// lands, every result is whole, and the last refresh is the one delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "MemoryTestUtil.h"

using namespace memtest;

namespace {

class WorkerThreadingTest : public MemoryDbTest {};

// A refresh that lists the rows of bank 1 up to a frequency limit; the
// count query returns the same limit, so a result whose rows and count
// belong to different requests shows up.
AppDbRequest LimitRequest(int64_t limit)
{
    AppDbRequest r;
    r.list.sql = std::string(kListColumns) + " AND A.idBanco = 1 AND A.FreqHz <= ? ORDER BY A.FreqHz;";
    r.list.params = {limit};
    r.count.sql = "SELECT ?;";
    r.count.params = {limit};
    return r;
}

TEST_F(WorkerThreadingTest, MixedPostsAndCollects)
{
    CAppGuiDatabase w(0, 1);
    w.Start();
    constexpr int kPosts = 1000;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> lastSeq{0};
    std::atomic<int64_t> lastLimit{0};
    int adds = 0;

    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            AppDbRequest r = LimitRequest(1000 + i);
            if (i % 3 == 0) {
                r.op = APPDB_OP_INSERT;
                r.command = {{"INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (1, ?, ?);",
                              {int64_t{i}, "add" + std::to_string(i)}}};
                ++adds;
            }
            const uint64_t seq = w.SetParams(true, r);
            if (seq != 0) {
                lastSeq = seq;
                lastLimit = 1000 + i;
            }
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });

    Result r;
    int collected = 0;
    bool finalSeen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (w.CollectResults(r.rows.get(), r.banks.get(), &r.info)) {
            ++collected;
            ASSERT_EQ(r.info.errors, 0);
            // Whole result: the count says which limit was listed, and every
            // row obeys it; the row after the last is zero.
            const int64_t limit = r.info.total;
            ASSERT_GE(limit, 1000);
            for (int k = 0; k < r.info.rowsRead; ++k)
                ASSERT_LE(r.rows[k].FreqHz, limit);
            ASSERT_EQ(r.rows[r.info.rowsRead].ID, 0);
            if (done && r.info.listSeq == lastSeq.load()) {
                EXPECT_EQ(limit, lastLimit.load());
                finalSeen = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    poster.join();
    EXPECT_TRUE(finalSeen);
    EXPECT_GT(collected, 0);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie WHERE Name LIKE 'add%';"), std::to_string(adds));
    // Every add listed by the final refresh (all are below its limit).
    EXPECT_EQ(r.info.rowsRead, adds);
}

} // namespace
