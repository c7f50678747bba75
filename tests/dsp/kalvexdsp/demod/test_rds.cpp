// RDS decoder: block syndromes, group decoding into the station record, the
// windowed-sinc resampler, the matched filter against the RDS pulse shape,
// the carrier loop, the kernel's interfaces, and decoding of FM signals
// from fm_mpx_gen.py through the stereo container.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/demod/KalvexIppRdsDecoder.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmRdsPLL.h"
#include "dsp/kalvexdsp/demod/KalvexRdsGroups.h"
#include "dsp/kalvexdsp/channel/KalvexWFmStationCopy.h"
#include "dsp/kalvexdsp/demod/KalvexWSincResampler.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"

namespace {

uint32_t Blk(uint16_t info, uint32_t offset) { return RdsEncodeBlock(info, offset); }

// Group blocks for PI, a block-B word and C, D information words.
struct Group {
    uint32_t a, b, c, d;
};

Group MakeGroup(uint16_t pi, uint16_t infoB, uint16_t infoC, uint16_t infoD)
{
    const bool versionB = (infoB >> 11) & 1;
    return {Blk(pi, RDS_OFFSET_A), Blk(infoB, RDS_OFFSET_B), Blk(infoC, versionB ? RDS_OFFSET_CP : RDS_OFFSET_C),
            Blk(infoD, RDS_OFFSET_D)};
}

uint16_t Chars(char hi, char lo) { return (uint16_t)(((uint8_t)hi << 8) | (uint8_t)lo); }

bool Decode(RdsStationRecord& st, uint8_t& ab, const Group& g)
{
    EXPECT_TRUE(RdsIsGroup(g.a, g.b, g.c, g.d));
    return RdsDecodeGroup(st, ab, g.a, g.b, g.c, g.d);
}

} // namespace

// ------------------------------------------------------------------ blocks

TEST(RdsBlocks, SyndromesOfTheOffsetWords)
{
    struct Case {
        uint32_t offset, syndrome;
    } const cases[] = {{RDS_OFFSET_A, 984}, {RDS_OFFSET_B, 980}, {RDS_OFFSET_C, 604},
                       {RDS_OFFSET_CP, 972}, {RDS_OFFSET_D, 600}};
    // Every information word encoded with the generator polynomial gives the
    // offset's syndrome through the parity-check matrix (two independent
    // descriptions of the same code).
    for (const auto& c : cases)
        for (uint32_t info = 0; info < 65536; ++info)
            ASSERT_EQ(RdsSyndrome(RdsEncodeBlock((uint16_t)info, c.offset)), c.syndrome) << info;
    // A single wrong bit anywhere always changes the syndrome.
    std::mt19937 rng(5);
    for (int k = 0; k < 2000; ++k) {
        const uint32_t w = RdsEncodeBlock((uint16_t)rng(), RDS_OFFSET_B);
        for (int bit = 0; bit < 26; ++bit)
            ASSERT_NE(RdsSyndrome(w ^ (1u << bit)), 980u);
    }
    EXPECT_EQ(RdsCheckword(0), 0u);
}

TEST(RdsGroups, StationRecordCases)
{
    RdsStationRecord st{};
    uint8_t ab = 0;
    // PS from 0A: segment s writes characters 2s, 2s+1 and publishes.
    const char* ps = "RADIO 1 ";
    for (uint16_t s = 0; s < 4; ++s)
        EXPECT_EQ(Decode(st, ab, MakeGroup(0xD3C2, (uint16_t)(0x0000 | s), 0xE0CD, Chars(ps[2 * s], ps[2 * s + 1]))),
                  s == 0);
    EXPECT_EQ(std::string(st.ps, 8), "RADIO 1 ");
    EXPECT_EQ(st.pi, 0xD3C2);
    // 0B works the same (C' carries PI).
    Decode(st, ab, MakeGroup(0xD3C2, 0x0800 | 1, 0xD3C2, Chars('X', 'Y')));
    EXPECT_EQ(std::string(st.ps, 8), "RAXYO 1 ");

    struct RtCase {
        uint16_t infoB;
        uint16_t c, d;
        int first, count;
        const char* text;
    } const rt[] = {
        {0x2000 | 15, Chars('w', 'x'), Chars('y', 'z'), 60, 4, "wxyz"}, // 2A segment 15: 60..63
        {0x2000 | 0, Chars('a', 'b'), Chars('c', 'd'), 0, 4, "abcd"},
        {0x2800 | 15, 0xD3C2, Chars('P', 'Q'), 30, 2, "PQ"}, // 2B segment 15: 30, 31
    };
    for (const auto& c : rt) {
        Decode(st, ab, MakeGroup(0xD3C2, c.infoB, c.c, c.d));
        EXPECT_EQ(std::string(st.rt + c.first, c.count), c.text) << c.infoB;
    }
    // A change of the A/B flag clears the whole radiotext first.
    Decode(st, ab, MakeGroup(0xD3C2, 0x2000 | 0x10 | 1, Chars('e', 'f'), Chars('g', 'h')));
    EXPECT_EQ(ab, 1);
    for (int i = 0; i < 64; ++i)
        if (i < 4 || i > 7) {
            ASSERT_EQ(st.rt[i], 0) << i;
        }
    EXPECT_EQ(std::string(st.rt + 4, 4), "efgh");
    // Characters the RDS table does not print: control codes and 0xFF are
    // kept as spaces; a carriage return ends the radiotext.
    Decode(st, ab, MakeGroup(0xD3C2, 0x0000 | 3, 0xE0CD, Chars('\x07', '\xFF')));
    EXPECT_EQ(std::string(st.ps + 6, 2), "  ");
    Decode(st, ab, MakeGroup(0xD3C2, 0x2000 | 0x10 | 2, Chars('o', 'k'), Chars('\r', ' ')));
    EXPECT_EQ(std::string(st.rt + 8, 2), "ok");
    EXPECT_EQ(st.rt[10], 0);
    Decode(st, ab, MakeGroup(0xD3C2, 0x0000 | 0, 0xE0CD, Chars('\x24', '\x7F')));
    EXPECT_EQ(std::string(st.ps, 2), "$\x7F");
    // A new PI clears PS, RT and the A/B flag before the group is stored.
    EXPECT_TRUE(Decode(st, ab, MakeGroup(0x1234, 0x2000 | 1, Chars('n', 'e'), Chars('w', '!'))));
    EXPECT_EQ(st.pi, 0x1234);
    EXPECT_EQ(ab, 0);
    EXPECT_EQ(std::string(st.ps, 8), std::string(8, '\0'));
    EXPECT_EQ(std::string(st.rt + 4, 4), "new!");
    EXPECT_EQ(st.rt[0], 0);
    // Other group types change nothing but PI.
    const RdsStationRecord before = st;
    Decode(st, ab, MakeGroup(0x1234, 0x4000 | 3, 0xFFFF, 0xFFFF));
    EXPECT_EQ(std::memcmp(&before, &st, sizeof st), 0);
}

TEST(RdsGroups, RandomWordsStayInsideTheRecord)
{
    // Any block contents: only printable characters or 0 land in the texts
    // (the record is checked field by field; the address sanitizer checks
    // the bounds).
    std::mt19937 rng(11);
    RdsStationRecord st{};
    uint8_t ab = 0;
    for (int k = 0; k < 200000; ++k) {
        const uint32_t a = (0xABCDu << 10), b = (rng() & 0xFFFFu) << 10, c = (rng() & 0xFFFFu) << 10,
                       d = (rng() & 0xFFFFu) << 10;
        RdsDecodeGroup(st, ab, a, b, c, d);
        for (char ch : st.ps)
            ASSERT_TRUE(((uint8_t)ch >= 0x20 && (uint8_t)ch != 0xFF) || ch == 0);
        for (char ch : st.rt)
            ASSERT_TRUE(((uint8_t)ch >= 0x20 && (uint8_t)ch != 0xFF) || ch == 0);
    }
}

// --------------------------------------------------------------- resampler

TEST(WSincResampler, RatesBlocksAndAccuracy)
{
    try {
        CKalvexWSincResamplerCplx bad(48000.0, 47500.0);
        ADD_FAILURE() << "48000 Hz accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CKalvexWSincResampler::CheckSampleRate() ERROR samplerate must be 62500 or 31250\n");
    }
    EXPECT_THROW(CKalvexWSincResamplerCplx(62500.0, 0.0), std::exception);
    CKalvexWSincResamplerCplx rs(62500.0, 47500.0);
    EXPECT_TRUE(rs.CheckSize(2000));
    EXPECT_FALSE(rs.CheckSize(2001));
    EXPECT_STREQ(rs.GetMessage(), "CKalvexWSincResampler::CheckSize() ERROR inlen  must be <= 2000\n");
    // A tone at 700 Hz: every 2000-sample block gives 1520 samples, which
    // are the tone at times (4 - 7 + k x 62500 / 47500) input samples.
    const double f = 700.0, fin = 62500.0;
    std::vector<Ipp32fc> in(2000), out(2100);
    double maxErr = 0.0;
    size_t k = 0;
    for (int blk = 0; blk < 40; ++blk) {
        for (int i = 0; i < 2000; ++i) {
            const double ph = 2 * M_PI * f * (blk * 2000 + i) / fin;
            in[i] = Ipp32fc{(float)std::cos(ph), (float)std::sin(ph)};
        }
        const int32_t n = rs.Process(in.data(), 2000, out.data(), (int32_t)out.size());
        ASSERT_EQ(n, 1520) << blk;
        for (int32_t j = 0; j < n; ++j, ++k) {
            const double t = (-3.0 + (double)k * 62500.0 / 47500.0) / fin;
            if (blk == 0 && j < 8)
                continue; // the zero history before the first block
            const std::complex<double> ref(std::cos(2 * M_PI * f * t), std::sin(2 * M_PI * f * t));
            maxErr = std::max(maxErr, std::abs(ref - std::complex<double>(out[j].re, out[j].im)));
        }
    }
    EXPECT_LT(maxErr, 2e-3);
    // From 31250 Hz a block gives about 3040 samples at 47500 Hz: the
    // first position (4.0) gives 3039 in the first block, 3040 after it.
    CKalvexWSincResamplerCplx up(31250.0, 47500.0);
    std::vector<Ipp32fc> big(up.MaxOutput(2000));
    EXPECT_GE((int32_t)big.size(), 3040);
    for (int blk = 0; blk < 5; ++blk)
        EXPECT_EQ(up.Process(in.data(), 2000, big.data(), (int32_t)big.size()), blk == 0 ? 3039 : 3040);
}

// ----------------------------------------------------------- matched filter

TEST(RdsMatchedFilter, FollowsTheRdsPulseShape)
{
    // The taps against the receiver's half of the RDS data shaping
    // (IEC 62106 1.4) for the bi-phase symbol, computed independently.
    std::vector<double> taps(CKalvexIppRdsDecoder::kMatchedFilter, CKalvexIppRdsDecoder::kMatchedFilter + 128);
    const auto ref = RunReference("rds_reference.py", {{"taps", taps}}, "pulse");
    ASSERT_EQ(ref.at("resid").size(), 128u);
    EXPECT_GT(ref.at("corr")[0], 0.9999);
    // Antisymmetric about tap 61 up to tap 122 (tap 17 = -tap 105).
    for (int k = 1; k <= 61; ++k)
        EXPECT_FLOAT_EQ(taps[61 - k], -taps[61 + k]) << k;
    // Tap 17 sits on the pulse like its neighbours. A single mistyped tap
    // such as -0.108399 lies 0.04 off the pulse, twenty times its
    // neighbours' residue: the shape check catches it, and the tap must not
    // carry that value.
    const double scale = ref.at("scale")[0];
    EXPECT_LT(std::fabs(ref.at("resid")[17]), 0.005);
    EXPECT_GT(std::fabs(-0.108399 - scale * ref.at("pulse")[17]), 0.03);
}

// ---------------------------------------------------------- carrier loop

TEST(RdsPll, LocksToPhaseAndFrequencyOffsets)
{
    struct Case {
        double phase, freqHz;
    } const cases[] = {{0.7, 0.0}, {-2.0, 0.0}, {1.0, 0.5}, {0.3, -0.8}};
    for (const auto& c : cases) {
        CKalvexIppWFmRdsPLL pll;
        std::mt19937 rng(3);
        double maxIm = 0.0;
        for (int n = 0; n < 6000; ++n) {
            const double sym = (rng() & 1) ? 1.0 : -1.0;
            const double ph = c.phase + 2 * M_PI * c.freqHz * n / 1187.5;
            const Ipp32fc y = pll.ProcessOne(Ipp32fc{(float)(sym * std::cos(ph)), (float)(sym * std::sin(ph))});
            if (n > 3000)
                maxIm = std::max(maxIm, (double)std::fabs(y.im / std::hypot(y.re, y.im)));
        }
        EXPECT_LT(maxIm, 0.05) << c.phase << " " << c.freqHz;
    }
}

// ------------------------------------------------------------------ kernel

TEST(RdsKernel, Interfaces)
{
    CKalvexIppRdsDecoder k(62500.0f, 0.0f, 47500.0f);
    EXPECT_EQ(k.GetSymbolsPerBlock(), 38);
    EXPECT_EQ(k.GetSamplesPerSymbol(), 40);
    EXPECT_TRUE(k.CheckSize(2000));
    EXPECT_FALSE(k.CheckSize(4000));
    EXPECT_STREQ(k.GetMessage(),
                 "CKalvexIppRdsDecoder::CheckSize() ERROR CKalvexWSincResampler::CheckSize() ERROR inlen  must be "
                 "<= 2000\n\n");
    try {
        CKalvexIppRdsDecoder bad(48000.0f, 0.0f, 47500.0f);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CKalvexIppRdsDecoder::CheckSampleRate() ERROR CKalvexWSincResampler::"
                               "CheckSampleRate() ERROR samplerate must be 62500 or 31250\n\n");
    }
    std::vector<Ipp32fc> pts(150);
    int32_t cap = 100;
    EXPECT_EQ(k.GetConstellation(nullptr, cap), -1);
    EXPECT_EQ(k.GetConstellation(pts.data(), cap), 0);
    EXPECT_EQ(cap, 150);
    EXPECT_EQ(k.GetConstellation(pts.data(), cap), 1);
    uint16_t pi = 1;
    char ps[9], rt[65];
    EXPECT_FALSE(k.GetStationInfo(pi, ps, 8, rt, 65));
    EXPECT_FALSE(k.GetStationInfo(pi, ps, 9, rt, 64));
    EXPECT_TRUE(k.GetStationInfo(pi, ps, 9, rt, 65));
    EXPECT_EQ(pi, 0);
    EXPECT_EQ(ps[8], 0);
    EXPECT_EQ(rt[64], 0);
    // One block of noise: 1520 resampled samples, 38 symbol periods (one
    // period more or less when the timing moves across a period end),
    // nothing found.
    std::mt19937 rng(1);
    std::normal_distribution<float> g;
    std::vector<Ipp32fc> in(2000);
    for (auto& x : in)
        x = Ipp32fc{g(rng), g(rng)};
    EXPECT_EQ(k.Process(in.data(), 2000), 1520);
    EXPECT_GE(k.GetBitCount(), 37u);
    EXPECT_LE(k.GetBitCount(), 39u);
    EXPECT_FALSE(k.HasStation());
    // Non-finite input leaves the loop and the timing usable.
    in[5] = Ipp32fc{NAN, NAN};
    k.Process(in.data(), 2000);
    EXPECT_TRUE(std::isfinite(k.GetPll().GetTheta()));
    // At 31250 Hz in: 76 symbols of 40 samples per block, 3039 resampled
    // samples in the first block and 3040 after it (the work buffers hold
    // them; the sample missing from the first block's last period waits for
    // the next block instead of being read stale).
    CKalvexIppRdsDecoder k31(31250.0f, 0.0f, 47500.0f);
    EXPECT_EQ(k31.GetSymbolsPerBlock(), 76);
    EXPECT_EQ(k31.GetSamplesPerSymbol(), 40);
    in[5] = Ipp32fc{0.5f, 0.5f};
    for (int blk = 0; blk < 4; ++blk)
        EXPECT_EQ(k31.Process(in.data(), 2000), blk == 0 ? 3039 : 3040);
    EXPECT_GE(k31.GetBitCount(), 4u * 76u - 5u);
    EXPECT_LE(k31.GetBitCount(), 4u * 76u + 4u);
}

// ------------------------------------------------------- decoding FM signals

namespace {

struct DecodeResult {
    double firstAllSeconds = -1.0; // PI, PS and RT all right
    double firstPsSeconds = -1.0;
    uint64_t groups = 0;
    std::string ps, rt;
    uint16_t pi = 0;
};

DecodeResult DecodeFm(float rate, const std::string& opts, uint16_t pi, const std::string& ps, const std::string& rt)
{
    WFmRdsChain chain(rate, rate >= 500000.0f ? 300000.0f : 150000.0f);
    const auto iq = GenerateFm(opts);
    DecodeResult r;
    chain.Feed(iq.data(), iq.size() / 2, nullptr, [&](size_t fed) {
        const double t = (double)fed / rate;
        if (r.firstPsSeconds < 0 && chain.Ps() == ps && chain.Pi() == pi)
            r.firstPsSeconds = t;
        if (r.firstAllSeconds < 0 && chain.Ps() == ps && chain.Pi() == pi && chain.Rt() == rt)
            r.firstAllSeconds = t;
    });
    r.groups = chain.rds->GetKernel().GetGroupCount();
    r.ps = chain.Ps();
    r.rt = chain.Rt();
    r.pi = chain.Pi();
    return r;
}

} // namespace

TEST(RdsDecode, StationDataWithinThreeSecondsAt30dB)
{
    const std::string rtA = "Orvane test radiotext, group 2A, four characters per group";
    const std::string rtB = "Version B: two per group";
    struct Case {
        float rate;
        const char* extra;
        uint16_t pi;
        const char* ps;
        std::string rt;
    } const cases[] = {
        // 250 kHz, stereo with pilot: RDS mixed with the pilot's 57 kHz.
        {250000.0f, "--groups 0A,2A,2A --audio left --rds-phase 0", 0xD3C2, "ORVANE 1", rtA},
        // 500 kHz, versions B, RDS in quadrature to the pilot's harmonic.
        {500000.0f, "--groups 0B,2B,2B --audio mono --rds-phase 90", 0x1A2B, "KALVEX B", rtB},
        // No pilot: the free 57 kHz oscillator, 1.5 kHz carrier offset.
        {250000.0f, "--groups 0A,2A,2A --audio mono --pilot-dev 0 --carrier-offset 1500", 0xC0DE, "NO PILOT", rtA},
    };
    for (const auto& c : cases) {
        char opts[512];
        std::snprintf(opts, sizeof opts,
                      "--rate %.0f --seconds 3.0 --rds-dev 2000 --pi %04X --ps \"%s\" --rt \"%s\" --snr 30 --seed 7 %s",
                      c.rate, c.pi, c.ps, c.rt.c_str(), c.extra);
        const auto r = DecodeFm(c.rate, opts, c.pi, c.ps, c.rt);
        std::printf("%.0f Hz %s: PS after %.2f s, PI+PS+RT after %.2f s, %llu groups; PI %04X PS '%s' RT '%s'\n",
                    c.rate, c.extra, r.firstPsSeconds, r.firstAllSeconds, (unsigned long long)r.groups, r.pi,
                    r.ps.c_str(), r.rt.c_str());
        EXPECT_EQ(r.pi, c.pi);
        EXPECT_EQ(r.ps, c.ps);
        EXPECT_EQ(r.rt, c.rt);
        EXPECT_GT(r.firstAllSeconds, 0.0);
        EXPECT_LE(r.firstAllSeconds, 3.0);
    }
}

TEST(RdsDecode, OneBitErrorLosesExactlyThatGroup)
{
    // Same signal twice, the second with one data bit inverted in group 10:
    // that group is not decoded, the next clean group is.
    const std::string base = "--rate 250000 --seconds 2.0 --rds-dev 2000 --groups 0A,2A --rt \"abcdefgh\" "
                             "--audio none --snr 35 --seed 9";
    const auto clean = DecodeFm(250000.0f, base, 0xD3C2, "ORVANE  ", "abcdefgh");
    const auto hit = DecodeFm(250000.0f, base + " --flip-bit " + std::to_string(10 * 104 + 30), 0xD3C2, "ORVANE  ",
                              "abcdefgh");
    std::printf("groups decoded: clean %llu, with one bit error %llu\n", (unsigned long long)clean.groups,
                (unsigned long long)hit.groups);
    EXPECT_GT(clean.groups, 15u);
    EXPECT_EQ(hit.groups + 1, clean.groups);
    EXPECT_EQ(hit.ps, "ORVANE  ");
}

// -------------------------------------------------- copy-out under the lock

namespace {

class TestChannel : public CDspChannel {
public:
    TestChannel() : CDspChannel(0) {}
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t*, uint32_t, uint32_t) override {}
};

} // namespace

TEST(WFmStationCopy, StatusStationAndConstellation)
{
    TestChannel ch;
    WFmRdsChain chain(250000.0f);
    uint16_t pi = 7;
    char ps[16], rt[80];
    int32_t psCap = 8, rtCap = 65;
    // Too small buffers: the required capacities, PI 0, nothing else.
    EXPECT_EQ(KalvexWFmCopyRdsStation(ch, EDEMOD_WFM, chain.wfm, chain.rds, &pi, ps, &psCap, rt, &rtCap),
              -1);
    EXPECT_EQ(pi, 0);
    EXPECT_EQ(psCap, 9);
    EXPECT_EQ(rtCap, 65);
    EXPECT_EQ(KalvexWFmCopyStereoStatus(ch, EDEMOD_FM, chain.wfm), -1);
    EXPECT_EQ(KalvexWFmCopyStereoStatus(ch, EDEMOD_WFM, nullptr), -1);

    const auto iq = GenerateFm("--rate 250000 --seconds 1.2 --audio left --rds-dev 2000 --groups 0A,2A "
                               "--pi 4B1D --ps \"COPY OUT\" --rt \"ab\" --snr 35");
    chain.Feed(iq.data(), iq.size() / 2, nullptr);
    EXPECT_EQ(KalvexWFmCopyStereoStatus(ch, EDEMOD_WFM, chain.wfm), 1);
    // The caller may already hold the lock (re-entrant).
    ch.Lock();
    EXPECT_EQ(KalvexWFmCopyRdsStation(ch, EDEMOD_WFM, chain.wfm, chain.rds, &pi, ps, &psCap, rt, &rtCap),
              2);
    ch.Unlock();
    EXPECT_EQ(pi, 0x4B1D);
    EXPECT_STREQ(ps, "COPY OUT");
    EXPECT_STREQ(rt, "ab");
    // Another mode: zeros.
    EXPECT_EQ(KalvexWFmCopyRdsStation(ch, EDEMOD_AM, chain.wfm, chain.rds, &pi, ps, &psCap, rt, &rtCap),
              0);
    EXPECT_EQ(pi, 0);
    EXPECT_STREQ(ps, "");
    // Constellation: BPSK points on the real axis after lock.
    float ci[150], cq[150];
    int32_t n = 100;
    EXPECT_EQ(KalvexWFmCopyRdsConstellation(ch, EDEMOD_WFM, chain.wfm, chain.rds, ci, cq, &n), 0);
    EXPECT_EQ(n, 150);
    EXPECT_EQ(KalvexWFmCopyRdsConstellation(ch, EDEMOD_WFM, chain.wfm, chain.rds, ci, cq, &n), 1);
    double maxMag = 0.0, sumIm = 0.0;
    for (int k = 0; k < 150; ++k) {
        maxMag = std::max(maxMag, std::hypot((double)ci[k], (double)cq[k]));
        sumIm += std::fabs(cq[k]) / std::max(1e-9, std::hypot((double)ci[k], (double)cq[k]));
    }
    EXPECT_NEAR(maxMag, 1.0, 1e-5);
    EXPECT_LT(sumIm / 150.0, 0.2);
    // Forced mono: indicator 0; the RDS branch is still fed.
    chain.wfm->SetForceMono(1);
    chain.Feed(iq.data(), 20 * 1984, nullptr);
    EXPECT_EQ(KalvexWFmCopyStereoStatus(ch, EDEMOD_WFM, chain.wfm), 0);
}
