// Board start-up against the emulated board: every error code of Open from
// fault injection, the exact trace of control transfers of a good start-up,
// firmware download, EEPROM and version texts, ADC read-back, FPGA loading.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "board_fixture.h"

namespace {

using boardtest::BoardTest;

// One expected control transfer: request type, request, value, index and length as the emulated
// board traces them. The data is compared only when it is not empty.
struct Expected {
    uint8_t type, request;
    uint16_t value, index;
    uint32_t length;
    std::vector<uint8_t> data;  // checked when not empty
};

// Formats the fields of one transfer in hex, with the length in decimal, for the failure message
// of expectTrace.
std::string describe(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint32_t length)
{
    std::ostringstream s;
    s << std::hex << "{type 0x" << int(type) << " req 0x" << int(request) << " value 0x" << value << " index 0x"
      << index << std::dec << " len " << length << "}";
    return s.str();
}

// The transfers of _FpgaLoad for a clock: reset, synthesizer, ADC, bitstream, REG07.
void appendFpgaLoad(std::vector<Expected>& t, int clockMHz, uint32_t bitstreamBytes, uint32_t ctl)
{
    static const uint8_t t250[19] = {0,    0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x32, 0x42, 0x20, 0x13,
                                     0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
    static const uint8_t t200[19] = {0,    0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x30, 0x42, 0x00, 0x14,
                                     0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
    static const uint8_t adc[31][2] = {
        {0x01, 0x3C}, {0x25, 0x08}, {0x2B, 0x08}, {0x31, 0x08}, {0x37, 0x08}, {0x3D, 0x20}, {0x3F, 0x00},
        {0x40, 0x00}, {0x42, 0x08}, {0x45, 0x10}, {0x4A, 0x01}, {0x62, 0x01}, {0x7A, 0x01}, {0x92, 0x01},
        {0xA9, 0x02}, {0xAC, 0x31}, {0xC3, 0xE6}, {0xC4, 0x80}, {0xCF, 0x08}, {0xD6, 0x80}, {0xD7, 0x0C},
        {0xF1, 0x03}, {0x58, 0x20}, {0x59, 0x80}, {0x70, 0x20}, {0x71, 0x80}, {0x88, 0x20}, {0x89, 0x80},
        {0xA0, 0x20}, {0xA1, 0x80}, {0xFE, 0x00}};
    // A clock of 200 picks t200, and any other value picks t250. Element 0 of either table is
    // never sent: the loop below sends entries 1 to 18, each with the entry as value and its
    // position as index.
    const uint8_t* synth = clockMHz == 200 ? t200 : t250;
    t.push_back({0xC0, 0xC1, 0, 0, 1, {}});
    t.push_back({0xC0, 0xC6, 0, 0x13, 1, {}});
    for (uint16_t r = 1; r <= 18; ++r)
        t.push_back({0x40, 0xC6, synth[r], r, 0, {}});
    t.push_back({0x40, 0xC7, 2, 0, 0, {}});
    // Each ADC pair gives four transfers: a write with the value as value and the register as
    // index, a write of 1, a one-byte read at the same index whose data must equal the written
    // value, and a write of 0.
    for (const auto& w : adc) {
        t.push_back({0x40, 0xC7, w[1], w[0], 0, {}});
        t.push_back({0x40, 0xC7, 1, 0, 0, {}});
        t.push_back({0xC0, 0xC7, 0, w[0], 1, {w[1]}});
        t.push_back({0x40, 0xC7, 0, 0, 0, {}});
    }
    t.push_back({0xC0, 0xC1, 0, 0, 1, {1}});
    t.push_back({0xC0, 0xC3, 0, 0, 1, {0}});
    // The bitstream goes out in chunks of 512 bytes with a shorter last chunk; 1300 bytes, for
    // example, would give 512, 512 and 276.
    for (uint32_t sent = 0; sent < bitstreamBytes; sent += 512)
        t.push_back({0x40, 0xC2, 0, 0, std::min<uint32_t>(512, bitstreamBytes - sent), {}});
    t.push_back({0xC0, 0xC3, 0, 0, 1, {0}});
    // The final five-byte write is 0x07 followed by ctl, most significant byte first; a ctl of
    // 0x10 gives 07 00 00 00 10.
    t.push_back({0x40, 0xC4, 0, 0, 5,
                 {0x07, uint8_t(ctl >> 24), uint8_t(ctl >> 16), uint8_t(ctl >> 8), uint8_t(ctl)}});
}

// Compares the board's trace with the expectation entry by entry, up to the shorter of the two. A
// failed transfer counts as a mismatch even when its fields agree. The size check at the end
// catches a missing or extra tail.
void expectTrace(const std::vector<Expected>& want)
{
    const auto got = CEmuBoard::Instance().Trace();
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        const EmuControlRecord& g = got[i];
        const Expected& w = want[i];
        const bool same = g.requestType == w.type && g.request == w.request && g.value == w.value &&
                          g.index == w.index && g.length == w.length && g.ok &&
                          (w.data.empty() || g.data == w.data);
        if (!same) {
            ADD_FAILURE() << "transfer " << i << ": got " << describe(g.requestType, g.request, g.value, g.index, g.length)
                          << (g.ok ? "" : " (failed)") << ", want "
                          << describe(w.type, w.request, w.value, w.index, w.length);
            // Reports only the first difference, because every later position would be compared
            // against the wrong entry anyway.
            return;
        }
    }
    EXPECT_EQ(got.size(), want.size());
}

// Puts a file aside for the duration of a case (or replaces its contents).
class FileSwap {
public:
    // Moves the file to name plus ".aside". With this one-argument form the name is then absent,
    // so any load of it fails.
    explicit FileSwap(std::string name) : _name(std::move(name))
    {
        std::filesystem::rename(_name, _name + ".aside");
    }
    // Puts the real file aside first and then writes the given contents under the original name.
    FileSwap(std::string name, const std::vector<uint8_t>& contents) : FileSwap(std::move(name))
    {
        WriteFileBytes(_name, contents);
    }
    // Removes whatever is under the name, ignoring the error when nothing is, and moves the
    // original back, so each later case sees the files unchanged.
    ~FileSwap()
    {
        std::error_code ec;
        std::filesystem::remove(_name, ec);
        std::filesystem::rename(_name + ".aside", _name);
    }

private:
    std::string _name;
};

TEST_F(BoardTest, GoodBoardWithoutFirmwareGivesTheExactTrace)
{
    EmuBoardConfig cfg;
    cfg.firmwareRunning = false;
    board().Reset(cfg);
    // Open is timed because start-up after a firmware download must take at least one second.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(ds->Open(), 0);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(secs, 1.0) << "waits 1 s after the start request";

    // The four nonzero 0xA0 chunks come first, then a zero-length 0xA0 transfer. They are followed
    // by a three-byte version read answering 13,0,0, two 64-byte reads, and a six-byte write
    // before the FPGA load.
    std::vector<Expected> want = {
        {0x40, 0xA0, 0x3000, 0x4000, 4096, {}},
        {0x40, 0xA0, 0x4000, 0x4000, 4096, {}},
        {0x40, 0xA0, 0x5000, 0x4000, 1808, {}},
        {0x40, 0xA0, 0x0000, 0x4001, 256, {}},
        {0x40, 0xA0, 0x3000, 0x4000, 0, {}},
        {0xC0, 0xB0, 0, 0, 3, {13, 0, 0}},
        {0xC0, 0xA2, 0x0040, 0x01A2, 64, {}},
        {0xC0, 0xA2, 0x0080, 0x01A2, 64, {}},
        {0x40, 0xC8, 0, 0, 6, {0x01, 0x11, 0x00, 0x00, 0x02, 0x03}},
    };
    // Band 0 gives the 250 MHz clock and its bitstream, and the closing write carries 0x10.
    appendFpgaLoad(want, 250, TEST_BITSTREAM_250_BYTES, 0x10);
    expectTrace(want);

    EXPECT_TRUE(ds->_bOpened);
    EXPECT_TRUE(ds->_bFwDownloaded);
    EXPECT_FALSE(ds->_bNoEeprom);
    EXPECT_EQ(ds->_usbVendorId, 0x1721);
    EXPECT_EQ(ds->_usbProductId, 0x0822);
    EXPECT_STREQ(ds->_szFwVersion, "13_00_00");
    EXPECT_STREQ(ds->_szSerialNumber, "KX4-EMU-000001");
    EXPECT_STREQ(ds->_szHwVersion, "QD310 emulated board rev 1");
    EXPECT_EQ(ds->_nFpgaAdcClock, 250000000);
    // 10256 is the sum of the nonzero chunk lengths expected above: 4096 + 4096 + 1808 + 256.
    EXPECT_EQ(board().FirmwareBytes(), 10256u);
    EXPECT_TRUE(board().FpgaConfigured());
    ASSERT_NE(ds->_pAcqBlock, nullptr);
    EXPECT_NE(ds->_pAcqBlock->pXferArea, nullptr);
    EXPECT_EQ(ds->_pAcqBlock->nXfers, 61);
    EXPECT_EQ(ds->_pAcqBlock->nPayloadOffset, 110);
}

TEST_F(BoardTest, BoardWithoutEepromLoadsItsOwnImageAndReadsNoTexts)
{
    // A distinct image for boards without EEPROM: one record of 512 bytes.
    FileSwap img("qd310_v12_noeeprom.img", BuildFirmwareImage({{0x40020000u, std::vector<uint8_t>(512, 7)}},
                                                              0x40020000u));
    // No EEPROM and no running firmware, so Open must download the image put in place by the swap
    // above.
    EmuBoardConfig cfg;
    cfg.hasEeprom = false;
    cfg.firmwareRunning = false;
    board().Reset(cfg);
    ASSERT_EQ(ds->Open(), 0);
    // The image's single 512-byte record goes out as one chunk at index 0x4002. The expectation
    // lists 16 bytes of 7 as its traced data, and a zero-length transfer at the same index
    // follows.
    std::vector<Expected> want = {
        {0x40, 0xA0, 0x0000, 0x4002, 512, std::vector<uint8_t>(16, 7)},
        {0x40, 0xA0, 0x0000, 0x4002, 0, {}},
        {0x40, 0xC8, 0, 0, 6, {}},
    };
    gs.nVHFBandIdx = 0;
    appendFpgaLoad(want, 250, TEST_BITSTREAM_250_BYTES, 0x10);
    expectTrace(want);
    EXPECT_TRUE(ds->_bNoEeprom);
    // Without EEPROM the data source ends up with a different vendor and product pair from a full
    // start-up, and all three texts stay empty.
    EXPECT_EQ(ds->_usbVendorId, 0x04B4);
    EXPECT_EQ(ds->_usbProductId, 0x00F1);
    EXPECT_STREQ(ds->_szFwVersion, "");
    EXPECT_STREQ(ds->_szSerialNumber, "");
    EXPECT_STREQ(ds->_szHwVersion, "");
}

TEST_F(BoardTest, RunningBoardOnBand1LoadsThe200MHzImage)
{
    EmuBoardConfig cfg;
    board().Reset(cfg);
    // Band index 1 selects the 200 MHz bitstream and clock.
    gs.nVHFBandIdx = 1;
    ASSERT_EQ(ds->Open(), 0);
    // The firmware is already running, so no download transfers appear and the trace opens with
    // the version read.
    std::vector<Expected> want = {
        {0xC0, 0xB0, 0, 0, 3, {}},
        {0xC0, 0xA2, 0x0040, 0x01A2, 64, {}},
        {0xC0, 0xA2, 0x0080, 0x01A2, 64, {}},
        {0x40, 0xC8, 0, 0, 6, {}},
    };
    appendFpgaLoad(want, 200, TEST_BITSTREAM_200_BYTES, 0x10);
    expectTrace(want);
    EXPECT_EQ(board().AdcClockHz(), 200e6);
    EXPECT_EQ(ds->_nFpgaAdcClock, 200000000);
    EXPECT_FALSE(ds->_bFwDownloaded);
}

TEST_F(BoardTest, ErasedEepromGivesEmptyTextsAndOpens)
{
    EmuBoardConfig cfg;
    cfg.eepromErased = true;
    board().Reset(cfg);
    ASSERT_EQ(ds->Open(), 0);
    EXPECT_STREQ(ds->_szSerialNumber, "");
    EXPECT_STREQ(ds->_szHwVersion, "");
    EXPECT_STREQ(ds->_szFwVersion, "13_00_00");
}

TEST_F(BoardTest, AdcReadBackMismatchIsPrintedAndStartUpGoesOn)
{
    EmuBoardConfig cfg;
    // Register 0x01 reads back 0x3D instead of the 0x3C written to it, which is the first pair of
    // the adc table. Exactly one mismatch line is printed, and Open still returns 0.
    cfg.adcMismatchRegister = 0x01;
    cfg.adcMismatchValue = 0x3D;
    board().Reset(cfg);
    testing::internal::CaptureStdout();
    const int r = ds->Open();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("Errore readout registro 0x01. Scritto 0x3C - Letto 0x3D\n"), std::string::npos);
    EXPECT_NE(out.find("ADS4449 clkdly_ab= 60 ps (0x02)      clkdly_cd= -60 ps (0x31)\n"), std::string::npos);
    // Register 0x25 reads back correctly, so only the injected register gets a message.
    EXPECT_EQ(out.find("Errore readout registro 0x25"), std::string::npos);
}

TEST_F(BoardTest, FpgaLoadTwiceWithTheSameBandDoesNothingTheSecondTime)
{
    OpenBoard();
    // The band is the same as in the load done by OpenBoard, so _FpgaLoad returns 0 without a
    // single transfer.
    EXPECT_EQ(ds->_FpgaLoad(), 0);
    EXPECT_TRUE(board().Trace().empty());
    gs.nVHFBandIdx = 1;
    EXPECT_EQ(ds->_FpgaLoad(), 0);
    // A changed band does reload: two loads in all, now at 200 MHz.
    EXPECT_EQ(board().FpgaLoads(), 2);
    EXPECT_EQ(ds->_nFpgaAdcClock, 200000000);
    gs.nVHFBandIdx = 3;
    // Band 3 is refused with -30, the same code the fault table expects for band 2.
    EXPECT_EQ(ds->_FpgaLoad(), -30);
}

TEST_F(BoardTest, FailedReloadForgetsTheImage)
{
    OpenBoard();
    EmuBoardConfig cfg = board().Config();
    gs.nVHFBandIdx = 1;
    {
        // The 200 MHz bitstream is absent only inside this block. The reload fails with -2 after
        // the FPGA reset has already taken place.
        FileSwap missing("top_qd310_200p.bin");
        EXPECT_EQ(ds->_FpgaLoad(), -2);
    }
    EXPECT_EQ(ds->_nFpgaAdcClock, 0) << "the reset dropped the 250 MHz image";
    gs.nVHFBandIdx = 0;
    // With the file back, band 0 loads again from the start and configures the FPGA.
    EXPECT_EQ(ds->_FpgaLoad(), 0);
    EXPECT_EQ(ds->_nFpgaAdcClock, 250000000);
    EXPECT_TRUE(board().FpgaConfigured());
}

// One row of the Open fault table. It holds the expected return code, a change to the board
// configuration, and an optional file swap kept for the case's duration. It also holds the band
// index and whether the USB device is still held after the failure.
struct OpenCase {
    const char* name;
    int code;
    std::function<void(EmuBoardConfig&)> board;
    std::function<std::unique_ptr<FileSwap>()> files;
    int band = 0;
    bool keepsDevice = false;
};

// Image bytes 'C','Y',0,0 followed by two 32-bit words, least significant byte first: the given
// count and 0x40000000. A count of 0x80001 gives 01 00 08 00 and then 00 00 00 40.
std::vector<uint8_t> imageWithRecordOfWords(uint32_t words)
{
    std::vector<uint8_t> img{'C', 'Y', 0, 0};
    for (uint32_t v : {words, 0x40000000u})
        for (int i = 0; i < 4; ++i)
            img.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return img;
}

// Makes the board need a firmware download, which is the starting point of every download-path
// case.
void boot(EmuBoardConfig& c) { c.firmwareRunning = false; }

const std::vector<OpenCase>& openCases()
{
    // The table is built once. The test parameter indexes it, so its length must stay equal to the
    // Range of the instantiation and to the count in CoversEveryCase.
    static const std::vector<OpenCase> cases = {
        {"no board", -10, [](EmuBoardConfig& c) { c.present = false; }, nullptr},
        {"firmware file missing", -21, boot, [] { return std::make_unique<FileSwap>("qd310_v13_00_00.img"); }},
        {"bad signature", -22, boot,
         [] { return std::make_unique<FileSwap>("qd310_v13_00_00.img", std::vector<uint8_t>{'X', 'Y', 0, 0}); }},
        {"chunk transfer failed", -23, [](EmuBoardConfig& c) { boot(c); c.faults = {{0xA0, 0, 1}}; }, nullptr},
        {"start request failed", -27, [](EmuBoardConfig& c) { boot(c); c.faults = {{0xA0, 0, 4}}; }, nullptr},
        {"record list truncated", -30, boot,
         [] {
             return std::make_unique<FileSwap>("qd310_v13_00_00.img",
                                               BuildFirmwareImage(TestFirmwareRecords(), 0, false));
         }},
        {"record too long", -31, boot,
         [] { return std::make_unique<FileSwap>("qd310_v13_00_00.img", imageWithRecordOfWords(0x80001)); }},
        {"no re-enumeration", -20, [](EmuBoardConfig& c) { boot(c); c.reenumerate = false; }, nullptr},
        {"version read failed", -71, [](EmuBoardConfig& c) { c.faults = {{0xB0}}; }, nullptr, 0, true},
        {"version answer short", -5, [](EmuBoardConfig& c) { c.faults = {{0xB0, 1, 0, EmuFaultKind::Short, 2}}; },
         nullptr, 0, true},
        {"serial block failed", -71, [](EmuBoardConfig& c) { c.faults = {{0xA2, 1, 0}}; }, nullptr, 0, true},
        {"hardware block failed", -71, [](EmuBoardConfig& c) { c.faults = {{0xA2, 1, 1}}; }, nullptr, 0, true},
        {"band index out of range", -30, [](EmuBoardConfig&) {}, nullptr, 2},
        {"synthesizer status failed", -51, [](EmuBoardConfig& c) { c.faults = {{0xC6, 1, 0}}; }, nullptr},
        {"synthesizer write failed", -53, [](EmuBoardConfig& c) { c.faults = {{0xC6, 0, 5}}; }, nullptr},
        {"FPGA reset refused", -1, [](EmuBoardConfig& c) { c.fpgaResetAnswer = 0; }, nullptr},
        {"FPGA status unreadable", -1, [](EmuBoardConfig& c) { c.faults = {{0xC3, 1, 0}}; }, nullptr},
        {"bitstream missing", -2, [](EmuBoardConfig&) {},
         [] { return std::make_unique<FileSwap>("top_qd310_250p.bin"); }},
        {"bitstream empty", -3, [](EmuBoardConfig&) {},
         [] { return std::make_unique<FileSwap>("top_qd310_250p.bin", std::vector<uint8_t>{}); }},
        {"FPGA still configured after reset", -4, [](EmuBoardConfig& c) { c.fpgaStatusAfterReset = 1; }, nullptr},
        {"bitstream chunk failed", -5, [](EmuBoardConfig& c) { c.faults = {{0xC2, 0, 1}}; }, nullptr},
        {"FPGA configuration error", -6, [](EmuBoardConfig& c) { c.fpgaStatusAfterLoad = 1; }, nullptr},
    };
    return cases;
}

class OpenFaults : public BoardTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(OpenFaults, YieldsItsCodeAndStaysClosed)
{
    const OpenCase& c = openCases()[GetParam()];
    SCOPED_TRACE(c.name);
    EmuBoardConfig cfg;
    c.board(cfg);
    board().Reset(cfg);
    // The swap object lives until the test ends, so the replaced or missing file stays that way
    // through Open and Close.
    std::unique_ptr<FileSwap> swap = c.files ? c.files() : nullptr;
    gs.nVHFBandIdx = c.band;
    EXPECT_EQ(ds->Open(), c.code);
    EXPECT_FALSE(ds->_bOpened);
    EXPECT_EQ(ds->_pAcqBlock, nullptr);
    // Only the four rows for a failed or short version read and a failed serial or hardware block
    // read keep the device. Close must release it in every case.
    EXPECT_EQ(ds->_pUsbDevice != nullptr, c.keepsDevice);
    EXPECT_FALSE(ds->Start()) << "nothing streams from a board that did not open";
    ds->Close();
    EXPECT_EQ(ds->_pUsbDevice, nullptr);
}

// The range 0 to 22 must match the table size. Each test name is the case name with every
// character that is not a letter or digit turned into '_', so "no board" becomes no_board.
INSTANTIATE_TEST_SUITE_P(Table, OpenFaults, ::testing::Range<size_t>(0, 22),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             std::string n = openCases()[i.param].name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(OpenFaultTable, CoversEveryCase)
{
    EXPECT_EQ(openCases().size(), 22u);
}

TEST_F(BoardTest, ReopenAfterCloseLoadsTheFpgaAgain)
{
    OpenBoard();
    ds->Close();
    EXPECT_FALSE(ds->_bOpened);
    EXPECT_EQ(ds->_pAcqBlock, nullptr);
    // The reset leaves the FPGA unconfigured, so a reopen must load it again. FpgaLoads reads 1
    // because the reset restarts its count.
    board().Reset();  // the board was power-cycled meanwhile
    ASSERT_EQ(ds->Open(), 0);
    EXPECT_TRUE(board().FpgaConfigured());
    EXPECT_EQ(board().FpgaLoads(), 1);
}

}  // namespace
