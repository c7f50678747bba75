// RDS reception against noise: block error rate and time to the first
// complete programme service name at 30, 20 and 15 dB carrier-to-noise ratio
// (noise over the whole 250 kHz sampled band), RDS at 2 kHz deviation in a
// stereo multiplex with audio and pilot.
//
// Block error rate: the decoded bit stream is cut into 26-bit blocks from the
// first complete group on; a block counts as received only when its syndrome
// is that of the offset word expected at its place (A, B, C or C', D). After
// eight misses in a row the alignment is searched again (a symbol slip), and
// the blocks passed over count as lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/demod/KalvexRdsGroups.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& bits, size_t p)
{
    uint32_t w = 0;
    for (size_t i = 0; i < 26; ++i)
        w = (w << 1) | bits[p + i];
    return w;
}

bool GroupAt(const std::vector<uint8_t>& bits, size_t p)
{
    return p + 104 <= bits.size() && RdsIsGroup(Word(bits, p), Word(bits, p + 26), Word(bits, p + 52), Word(bits, p + 78));
}

struct BlockStats {
    size_t firstGroupBit = 0;
    size_t blocks = 0;
    size_t received = 0;
    size_t resyncs = 0;
};

BlockStats CountBlocks(const std::vector<uint8_t>& bits)
{
    BlockStats s;
    size_t pos = 0;
    while (pos < bits.size() && !GroupAt(bits, pos))
        ++pos;
    s.firstGroupBit = pos;
    int slot = 0, misses = 0;
    while (pos + 26 <= bits.size()) {
        const uint32_t syn = RdsSyndrome(Word(bits, pos));
        const bool ok = (slot == 0 && syn == RDS_SYNDROME_A) || (slot == 1 && syn == RDS_SYNDROME_B) ||
                        (slot == 2 && (syn == RDS_SYNDROME_C || syn == RDS_SYNDROME_CP)) ||
                        (slot == 3 && syn == RDS_SYNDROME_D);
        ++s.blocks;
        s.received += ok ? 1 : 0;
        misses = ok ? 0 : misses + 1;
        pos += 26;
        slot = (slot + 1) % 4;
        if (misses >= 8) {
            size_t q = pos;
            while (q + 104 <= bits.size() && !GroupAt(bits, q))
                ++q;
            if (q + 104 > bits.size())
                break;
            s.blocks += (q - pos) / 26;
            pos = q;
            slot = 0;
            misses = 0;
            ++s.resyncs;
        }
    }
    return s;
}

struct Reception {
    BlockStats stats;
    double firstPs = -1.0, firstAll = -1.0;
    uint64_t groups = 0;
};

Reception Receive(double snr, double seconds)
{
    const std::string ps = "ORVANE 1";
    const std::string rt = "Block error rate measurement with radiotext in groups 2A......";
    char opts[512];
    std::snprintf(opts, sizeof opts,
                  "--rate 250000 --seconds %.1f --audio left --audio-dev 60000 --pilot-dev 6750 --rds-dev 2000 "
                  "--groups 0A,2A,2A --pi D3C2 --ps \"%s\" --rt \"%s\" --snr %.1f --seed 21",
                  seconds, ps.c_str(), rt.c_str(), snr);
    const auto iq = GenerateFm(opts);
    WFmRdsChain chain(250000.0f);
    std::vector<uint8_t> bits;
    chain.rds->GetKernel().SetBitObserver(
        [](void* user, uint8_t bit) { static_cast<std::vector<uint8_t>*>(user)->push_back(bit); }, &bits);
    Reception r;
    chain.Feed(iq.data(), iq.size() / 2, nullptr, [&](size_t fed) {
        const double t = (double)fed / 250000.0;
        if (r.firstPs < 0 && chain.Pi() == 0xD3C2 && chain.Ps() == ps)
            r.firstPs = t;
        if (r.firstAll < 0 && chain.Pi() == 0xD3C2 && chain.Ps() == ps && chain.Rt() == rt)
            r.firstAll = t;
    });
    r.stats = CountBlocks(bits);
    r.groups = chain.rds->GetKernel().GetGroupCount();
    const double bler = r.stats.blocks ? 1.0 - (double)r.stats.received / (double)r.stats.blocks : 1.0;
    std::printf("CNR %4.1f dB: block error rate %.4f (%zu of %zu blocks, %zu re-syncs), first group after %.2f s, "
                "groups decoded %llu, first PS after %.2f s, PI+PS+RT after %.2f s\n",
                snr, bler, r.stats.blocks - r.stats.received, r.stats.blocks, r.stats.resyncs,
                (double)r.stats.firstGroupBit / 1187.5, (unsigned long long)r.groups, r.firstPs, r.firstAll);
    ::testing::Test::RecordProperty("bler_" + std::to_string((int)snr), std::to_string(bler));
    return r;
}

double Bler(const BlockStats& s) { return s.blocks ? 1.0 - (double)s.received / (double)s.blocks : 1.0; }

} // namespace

TEST(RdsBlockErrorRate, At30dB)
{
    const auto r = Receive(30.0, 8.0);
    EXPECT_GT(r.stats.blocks, 300u);
    EXPECT_LT(Bler(r.stats), 0.01);
    EXPECT_GT(r.firstPs, 0.0);
    EXPECT_LE(r.firstPs, 3.0);
    EXPECT_LE(r.firstAll, 3.0);
}

TEST(RdsBlockErrorRate, At20dB)
{
    const auto r = Receive(20.0, 8.0);
    EXPECT_LT(Bler(r.stats), 0.05);
    EXPECT_GT(r.firstPs, 0.0);
    EXPECT_LE(r.firstPs, 3.0);
}

TEST(RdsBlockErrorRate, At15dB)
{
    // Near the FM threshold most blocks fail; groups still get through.
    // ORVANE_RDS_15DB_SECONDS sets a longer run to measure the time to the
    // first complete PS.
    const char* env = std::getenv("ORVANE_RDS_15DB_SECONDS");
    const double seconds = env ? std::atof(env) : 8.0;
    const auto r = Receive(15.0, seconds);
    EXPECT_LT(Bler(r.stats), 0.6);
    EXPECT_GT(r.groups, 0u);
}
