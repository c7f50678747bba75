// DAB+ audio of the frame decoder: superframes of the logical frames made
// by dabplus.py (an independent implementation of TS 102 563 framing: Fire
// code, AU CRC, RS(120,110) over the virtual interleaver) from committed
// AAC fixtures, decoded to PCM; the PCM taken by the audio output is checked
// with numpy (dabplus_check.py): tone frequencies, channels, gaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DabPlusUtil.h"
#include "DabRunDir.h"

namespace {

using dabtest::KeyValues;

struct PlusRun {
    std::unique_ptr<CDABFrameDecoder> dec;
    dabtest::PcmCapture pcm;
    KeyValues sent{""};
    bool ok = false;
};

// Generates the stream and runs every logical frame through a decoder.
void Decode(PlusRun& r, int rate, const std::string& options, const dabtest::ScratchDir& dir)
{
    const std::string frames = dir.file("frames.bin");
    r.sent = dabtest::MakePlusFrames("--rate " + std::to_string(rate) + " " + options, frames);
    ASSERT_EQ(r.sent.integer("rate"), rate) << "dabplus.py failed: " << options;
    const std::vector<uint8_t> data = dabtest::ReadFile(frames);
    const size_t fb = static_cast<size_t>(3 * rate);
    ASSERT_EQ(data.size() % fb, 0u);
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    r.dec = dabtest::MakePlusDecoder(rate);
    ASSERT_TRUE(r.dec);
    r.pcm.Attach(*r.dec);
    for (size_t off = 0; off < data.size(); off += fb)
        r.dec->DecodeLogicalFrame(data.data() + off, static_cast<int>(fb));
    r.ok = true;
}

// The stereo 16-bit values of frames [from, to) of one format.
std::vector<int16_t> Slice(const dabtest::PcmCapture& c, size_t from, size_t to)
{
    std::vector<int16_t> out;
    size_t frame = 0;
    for (const auto& run : c.runs) {
        size_t off = 0;
        for (size_t f = run.firstFrame; f < c.frames.size() && off < run.pcm.size(); ++f) {
            const size_t len = static_cast<size_t>(c.frames[f].n * c.frames[f].channels);
            if (f >= from && f < to)
                out.insert(out.end(), run.pcm.begin() + off, run.pcm.begin() + off + len);
            off += len;
            frame = f;
        }
    }
    (void)frame;
    return out;
}

TEST(DabPlus, Mono48kTonePlaysSixFramesPerSuperframeWithoutGapsForSixtySeconds)
{
    dabtest::ScratchDir dir;
    PlusRun r;
    Decode(r, 64, "--stream mono48 --superframes 500", dir);
    ASSERT_TRUE(r.ok);
    const DABPlusStats& st = r.dec->plusStats;
    EXPECT_EQ(st.syncs, 1u);
    EXPECT_EQ(st.superframes, 500u);
    ASSERT_EQ(r.pcm.frames.size(), 6u * 500u);
    EXPECT_EQ(st.ausCrcError, 0u);
    EXPECT_EQ(st.aacErrors, 0u);
    // The first AU primes the decoder and gives no samples.
    EXPECT_GE(st.ausGood, 6u * 500u - 1u);
    for (size_t i = 0; i < r.pcm.frames.size(); ++i) {
        const dabtest::PcmFrame& f = r.pcm.frames[i];
        ASSERT_EQ(f.rate, 48000u) << i;
        ASSERT_EQ(f.channels, 2) << i;
        ASSERT_EQ(f.n, 960) << i;
        if (i > 0) {
            ASSERT_FALSE(f.silent) << "frame " << i;
        }
    }
    EXPECT_EQ(r.dec->audio.superframeSynced, 1);
    EXPECT_EQ(r.dec->audio.dacRate, 1);
    EXPECT_EQ(r.dec->audio.nAuDecoded, 6);
    ASSERT_EQ(r.pcm.runs.size(), 1u);
    const std::string wav = dir.file("mono48.wav");
    ASSERT_TRUE(dabtest::WriteWav(wav, r.pcm.runs[0].pcm, 48000, 2));
    const KeyValues k = dabtest::CheckWav(wav);
    EXPECT_NEAR(k.num("seconds"), 60.0, 1e-6);
    EXPECT_NEAR(k.num("ch0_peak_hz"), 1000.0, 1.0);
    EXPECT_NEAR(k.num("ch1_peak_hz"), 1000.0, 1.0);
    EXPECT_GT(k.num("ch0_tone_share"), 0.9);
    EXPECT_GT(k.num("ch1_tone_share"), 0.9);
    EXPECT_LT(k.num("longest_silence_ms"), 1.0);
}

struct FormatCase {
    const char* fixture;
    int rate;             // sub-channel kbit/s
    uint32_t outRate;     // PCM rate
    int framesPerSf, n;   // AUs per superframe, samples per AU and channel
    double left, right;   // tones as played
};

class DabPlusFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DabPlusFormat, DecodesTheFixtureAtItsRateAndChannels)
{
    const FormatCase& c = GetParam();
    dabtest::ScratchDir dir;
    PlusRun r;
    constexpr int kSf = 50;
    Decode(r, c.rate, std::string("--stream ") + c.fixture + " --superframes " + std::to_string(kSf), dir);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pcm.frames.size(), static_cast<size_t>(c.framesPerSf * kSf));
    for (const dabtest::PcmFrame& f : r.pcm.frames) {
        ASSERT_EQ(f.rate, c.outRate);
        ASSERT_EQ(f.n, c.n);
        ASSERT_EQ(f.channels, 2);
    }
    // 120 ms of samples per superframe.
    EXPECT_EQ(static_cast<uint32_t>(c.framesPerSf * c.n), c.outRate * 120 / 1000);
    EXPECT_EQ(r.dec->plusStats.ausCrcError, 0u);
    EXPECT_EQ(r.dec->plusStats.aacErrors, 0u);
    const std::string wav = dir.file("out.wav");
    ASSERT_TRUE(dabtest::WriteWav(wav, r.pcm.runs[0].pcm, c.outRate, 2));
    const KeyValues k = dabtest::CheckWav(wav);
    EXPECT_NEAR(k.num("ch0_peak_hz"), c.left, 1.5);
    EXPECT_NEAR(k.num("ch1_peak_hz"), c.right, 1.5);
    EXPECT_GT(k.num("ch0_tone_share"), 0.8);
    EXPECT_GT(k.num("ch1_tone_share"), 0.8);
    EXPECT_LT(k.num("longest_silence_ms"), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DabPlusFormat,
                         ::testing::Values(FormatCase{"mono32", 64, 32000, 4, 960, 1000.0, 1000.0},
                                           FormatCase{"stereo48", 112, 48000, 6, 960, 600.0, 1500.0},
                                           FormatCase{"mono24sbr", 48, 48000, 3, 1920, 500.0, 500.0}),
                         [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.fixture); });

TEST(DabPlusReedSolomon, FiveErrorsInEveryRowLeaveEveryAuGood)
{
    dabtest::ScratchDir dir;
    PlusRun r;
    constexpr int kSf = 30;
    std::string opt = "--stream mono48 --superframes " + std::to_string(kSf) + " --seed 3";
    for (int s = 0; s < kSf; ++s)
        opt += " --rs-errors " + std::to_string(s) + ":5";
    Decode(r, 64, opt, dir);
    ASSERT_TRUE(r.ok);
    const DABPlusStats& st = r.dec->plusStats;
    // The first sync needs a superframe whose first logical frame arrives
    // with a correct Fire code before any correction; superframes before it
    // are skipped. From then on every AU is good.
    const int decoded = static_cast<int>(st.superframes);
    ASSERT_GE(decoded, kSf - 3);
    EXPECT_EQ(st.syncs, 1u);
    EXPECT_EQ(st.rsCorrectedBytes, static_cast<uint64_t>(decoded * 8 * 5));
    EXPECT_EQ(st.rsFailedRows, 0u);
    EXPECT_EQ(st.ausCrcError, 0u);
    EXPECT_EQ(st.fireErrors, 0u);
    EXPECT_EQ(st.ausGood, static_cast<uint64_t>(6 * decoded - 1));
}

TEST(DabPlusReedSolomon, SixErrorsInOneRowSilenceOnlyTheAusHoldingThem)
{
    dabtest::ScratchDir dir;
    PlusRun r;
    constexpr int kSf = 20, kBad = 10, kRow = 3;
    Decode(r, 64,
           "--stream mono48 --superframes " + std::to_string(kSf) + " --seed 4 --rs-errors " + std::to_string(kBad) +
               ":" + std::to_string(kRow) + ":6",
           dir);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.sent.integer("sf_10_header_hit"), 0) << "the seed must leave the header alone";
    const std::string badText = r.sent.str("sf_10_bad_aus");
    ASSERT_FALSE(badText.empty());
    std::vector<bool> bad(6, false);
    for (size_t p = 0; p < badText.size(); p += 2)
        bad[static_cast<size_t>(badText[p] - '0')] = true;
    EXPECT_EQ(r.dec->plusStats.rsFailedRows, 1u);
    ASSERT_EQ(r.pcm.frames.size(), 6u * kSf);
    int silent = 0;
    for (size_t i = 1; i < r.pcm.frames.size(); ++i) {
        const bool inBad = i / 6 == kBad && bad[i % 6];
        EXPECT_EQ(r.pcm.frames[i].silent, inBad) << "frame " << i;
        silent += r.pcm.frames[i].silent;
    }
    int nBad = 0;
    for (bool b : bad)
        nBad += b;
    EXPECT_EQ(silent, nBad);
    EXPECT_EQ(r.dec->plusStats.ausCrcError, static_cast<uint64_t>(nBad));
}

TEST(DabPlusHeader, FourBadHeadersKeepSyncTheFifthDropsIt)
{
    dabtest::ScratchDir dir;
    PlusRun r;
    constexpr int kSf = 40;
    std::string opt = "--stream mono48 --superframes " + std::to_string(kSf);
    for (int s : {10, 11, 12, 13, 20, 21, 22, 23, 24})
        opt += " --bad-header " + std::to_string(s);
    Decode(r, 64, opt, dir);
    ASSERT_TRUE(r.ok);
    const DABPlusStats& st = r.dec->plusStats;
    EXPECT_EQ(st.fireErrors, 9u);
    EXPECT_EQ(st.syncLosses, 1u);
    EXPECT_EQ(st.syncs, 2u);
    EXPECT_EQ(st.headersDetected, 2u);
    // Superframe 24 is lost (no frames); the four tolerated ones before it
    // decode every AU with a correct CRC.
    EXPECT_EQ(st.superframes, static_cast<uint64_t>(kSf - 1));
    ASSERT_EQ(r.pcm.frames.size(), 6u * (kSf - 1));
    EXPECT_EQ(st.ausCrcError, 0u);
    for (size_t i = 1; i < 6u * 24u; ++i)
        EXPECT_FALSE(r.pcm.frames[i].silent) << "frame " << i;
}

TEST(DabPlusFormatSwitch, AudioResumesAtTheNewFormatWithinTwoSuperframes)
{
    dabtest::ScratchDir dir;
    PlusRun r;
    Decode(r, 112, "--stream mono48:50 --stream stereo48:50 --stream mono32:50 --superframes 150", dir);
    ASSERT_TRUE(r.ok);
    const DABPlusStats& st = r.dec->plusStats;
    EXPECT_EQ(st.syncs, 1u);
    EXPECT_EQ(st.reconfigurations, 2u);
    EXPECT_EQ(st.superframes, 150u);
    // Frames: 50 x 6 (mono 48 kHz), 50 x 6 (stereo 48 kHz), 50 x 4 (32 kHz).
    ASSERT_EQ(r.pcm.frames.size(), 300u + 300u + 200u);
    struct Seg {
        size_t first, end;
        uint32_t rate;
        int perSf;
        double left, right;
    };
    const Seg segs[] = {{0, 300, 48000, 6, 1000, 1000}, {300, 600, 48000, 6, 600, 1500}, {600, 800, 32000, 4, 1000, 1000}};
    for (const Seg& s : segs) {
        size_t firstAudio = s.end;
        for (size_t i = s.first; i < s.end; ++i) {
            ASSERT_EQ(r.pcm.frames[i].rate, s.rate) << i;
            if (!r.pcm.frames[i].silent && firstAudio == s.end)
                firstAudio = i;
        }
        EXPECT_LE(firstAudio - s.first, static_cast<size_t>(2 * s.perSf)) << "segment at " << s.first;
        for (size_t i = firstAudio; i < s.end; ++i)
            EXPECT_FALSE(r.pcm.frames[i].silent) << i;
        const std::vector<int16_t> pcm = Slice(r.pcm, s.first + 2 * s.perSf, s.end);
        const std::string wav = dir.file("seg" + std::to_string(s.first) + ".wav");
        ASSERT_TRUE(dabtest::WriteWav(wav, pcm, s.rate, 2));
        const KeyValues k = dabtest::CheckWav(wav, "--skip-ms 0");
        EXPECT_NEAR(k.num("ch0_peak_hz"), s.left, 2.0) << s.first;
        EXPECT_NEAR(k.num("ch1_peak_hz"), s.right, 2.0) << s.first;
    }
    EXPECT_EQ(r.dec->audio.dacRate, 0);
    EXPECT_EQ(r.dec->Audio().Rate(), 32000u);
}

// CRC-16 of the AUs written out bit by bit (x^16 + x^12 + x^5 + 1, preset to
// ones, sent inverted), and the Fire code of the header (TS 102 563 5.2) by
// polynomial division.
uint16_t Crc16(const uint8_t* d, int n)
{
    uint16_t c = 0xFFFF;
    for (int i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            const bool fb = ((c >> 15) ^ (d[i] >> b)) & 1;
            c = static_cast<uint16_t>(c << 1);
            if (fb)
                c ^= 0x1021;
        }
    return static_cast<uint16_t>(~c);
}

uint16_t Fire(const uint8_t* b2_10)
{
    uint32_t r = 0;
    const uint32_t g = 0x1782F; // x^16 + x^14 + x^13 + x^12 + x^11 + x^5 + x^3 + x^2 + x + 1
    for (int i = 0; i < 9 + 2; ++i)
        for (int b = 7; b >= 0; --b) {
            const uint32_t bit = i < 9 ? (b2_10[i] >> b) & 1 : 0;
            r = (r << 1) | bit;
            if (r & 0x10000)
                r ^= g;
        }
    return static_cast<uint16_t>(r);
}

TEST(DabPlusFuzz, RandomFramesWithValidFireCodesAndRandomAuTables)
{
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    constexpr int rate = 64, fb = 3 * rate;
    auto dec = dabtest::MakePlusDecoder(rate);
    ASSERT_TRUE(dec);
    std::mt19937 rng(99);
    std::vector<uint8_t> sf(5 * fb);
    for (int s = 0; s < 600; ++s) {
        for (auto& b : sf)
            b = static_cast<uint8_t>(rng());
        sf[2] &= 0x7F;
        // Random AUs with correct CRCs at random places.
        for (int a = 0; a < 4; ++a) {
            const int start = 11 + static_cast<int>(rng() % 800), len = 3 + static_cast<int>(rng() % 120);
            if (start + len > 880)
                continue;
            if (rng() % 3 == 0)
                sf[start] = static_cast<uint8_t>(0x80 | (sf[start] & 0x1F)); // data stream element
            const uint16_t c = Crc16(&sf[start], len - 2);
            sf[start + len - 2] = static_cast<uint8_t>(c >> 8);
            sf[start + len - 1] = static_cast<uint8_t>(c & 0xFF);
        }
        const uint16_t f = Fire(&sf[2]);
        sf[0] = static_cast<uint8_t>(f >> 8);
        sf[1] = static_cast<uint8_t>(f & 0xFF);
        ASSERT_TRUE(CDABFrameDecoder::CheckFireCode(sf.data()));
        for (int k = 0; k < 5; ++k)
            dec->DecodeLogicalFrame(sf.data() + k * fb, fb);
        // Frames of the wrong length are ignored.
        dec->DecodeLogicalFrame(sf.data(), fb - 1 - static_cast<int>(rng() % 20));
    }
    const DABPlusStats& st = dec->plusStats;
    EXPECT_GT(st.superframes, 500u);
    EXPECT_GT(st.ausSkipped + st.ausCrcError, 0u);
    RecordProperty("aus_good", static_cast<int>(st.ausGood));
    RecordProperty("aac_errors", static_cast<int>(st.aacErrors));
}

TEST(DabPlusHeader, FireCodeMatchesThePolynomialDivision)
{
    std::mt19937 rng(1);
    uint8_t h[11];
    for (int t = 0; t < 1000; ++t) {
        for (auto& b : h)
            b = static_cast<uint8_t>(rng());
        const uint16_t f = Fire(h + 2);
        h[0] = static_cast<uint8_t>(f >> 8);
        h[1] = static_cast<uint8_t>(f & 0xFF);
        ASSERT_TRUE(CDABFrameDecoder::CheckFireCode(h));
        h[1 + rng() % 10] ^= static_cast<uint8_t>(1u << (rng() % 8));
        ASSERT_FALSE(CDABFrameDecoder::CheckFireCode(h));
    }
}

} // namespace
