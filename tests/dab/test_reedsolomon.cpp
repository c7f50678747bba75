// Reed-Solomon RS(120,110) of the DAB+ superframes against libfec, an
// independent implementation of the same code (init_rs_char(8, 0x11d, 0, 1,
// 10, 135): GF(2^8) with 285, first root alpha^0, 10 roots, shortened by
// 135): parity, and decoding of codewords with 0 ... 6 byte errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dab/DabReedSolomon.h"

extern "C" {
#include <fec.h>
}

namespace {

class LibFec {
public:
    LibFec() : _rs(init_rs_char(8, 0x11d, 0, 1, 10, 135)) {}
    ~LibFec()
    {
        if (_rs)
            free_rs_char(_rs);
    }
    bool ok() const { return _rs != nullptr; }
    void Encode(uint8_t* data, uint8_t* parity) { encode_rs_char(_rs, data, parity); }
    int Decode(uint8_t* cw) { return decode_rs_char(_rs, cw, nullptr, 0); }

private:
    void* _rs;
};

std::vector<uint8_t> RandomCodeword(std::mt19937& rng, LibFec& fec)
{
    std::vector<uint8_t> cw(120);
    for (int i = 0; i < 110; ++i)
        cw[i] = static_cast<uint8_t>(rng() & 0xFF);
    fec.Encode(cw.data(), cw.data() + 110);
    return cw;
}

void AddErrors(std::vector<uint8_t>& cw, int k, std::mt19937& rng)
{
    std::vector<int> pos(120);
    for (int i = 0; i < 120; ++i)
        pos[i] = i;
    std::shuffle(pos.begin(), pos.end(), rng);
    for (int e = 0; e < k; ++e)
        cw[pos[e]] ^= static_cast<uint8_t>(1 + rng() % 255);
}

TEST(DabReedSolomon, ParityEqualsLibfec)
{
    LibFec fec;
    ASSERT_TRUE(fec.ok());
    CDABReedSolomon rs;
    std::mt19937 rng(11);
    for (int t = 0; t < 200; ++t) {
        std::vector<uint8_t> cw = RandomCodeword(rng, fec);
        uint8_t par[10];
        rs.Encode(cw.data(), par);
        ASSERT_EQ(0, std::memcmp(par, cw.data() + 110, 10)) << t;
        EXPECT_FALSE(rs.Syndromes(cw.data()));
    }
}

class DabReedSolomonErrors : public ::testing::TestWithParam<int> {};

TEST_P(DabReedSolomonErrors, DecodesAsLibfecDoes)
{
    const int k = GetParam();
    LibFec fec;
    ASSERT_TRUE(fec.ok());
    CDABReedSolomon rs;
    std::mt19937 rng(1000 + static_cast<unsigned>(k));
    int leftAsReceived = 0, miscorrected = 0;
    constexpr int kTrials = 2000;
    for (int t = 0; t < kTrials; ++t) {
        const std::vector<uint8_t> sent = RandomCodeword(rng, fec);
        std::vector<uint8_t> received = sent;
        AddErrors(received, k, rng);
        std::vector<uint8_t> ours = received, theirs = received;
        const int r = rs.Decode(ours.data());
        const int f = fec.Decode(theirs.data());
        ASSERT_EQ(ours, theirs) << "k=" << k << " trial " << t << " ours " << r << " libfec " << f;
        // libfec reports a failure as some negative number; ours is -1.
        ASSERT_EQ(r < 0 ? -1 : r, f < 0 ? -1 : f) << "k=" << k << " trial " << t;
        if (k <= 5) {
            ASSERT_EQ(ours, sent) << "k=" << k << " trial " << t;
            ASSERT_EQ(r, k);
        } else {
            leftAsReceived += ours == received;
            miscorrected += ours != received;
        }
    }
    if (k > 5) {
        RecordProperty("left_as_received", leftAsReceived);
        RecordProperty("miscorrected", miscorrected);
        EXPECT_GT(leftAsReceived, kTrials * 9 / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, DabReedSolomonErrors, ::testing::Range(0, 7));

TEST(DabReedSolomon, StepsReportTheErrorCount)
{
    LibFec fec;
    ASSERT_TRUE(fec.ok());
    CDABReedSolomon rs;
    std::mt19937 rng(5);
    for (int k = 1; k <= 5; ++k) {
        std::vector<uint8_t> cw = RandomCodeword(rng, fec);
        const std::vector<uint8_t> sent = cw;
        AddErrors(cw, k, rng);
        ASSERT_TRUE(rs.Syndromes(cw.data()));
        const int L = rs.BerlekampMassey();
        EXPECT_EQ(L, k);
        const int roots = rs.ChienSearch(L);
        ASSERT_EQ(roots, k);
        rs.Forney(cw.data(), roots);
        EXPECT_EQ(cw, sent);
    }
}

} // namespace
