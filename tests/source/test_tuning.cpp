// Tuning and front end: frequency rules, band choice, NCO register bytes,
// DDC control word, front-end block and preselector logic, channel scales.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "board_fixture.h"

namespace {

using boardtest::BoardTest;
using Block = std::array<uint8_t, 6>;

// Copies the six bytes of the global FrontEndBlock into an array, so a whole block is compared
// with one EXPECT_EQ and printed in full when it differs. It reads the global, so it shows
// whatever the last call under test left there.
Block block() { return {FrontEndBlock[0], FrontEndBlock[1], FrontEndBlock[2], FrontEndBlock[3], FrontEndBlock[4], FrontEndBlock[5]}; }

// Each LOGCH_ value is used directly as an index into en, so the table's order (hf1, hf2, hf12,
// vhf1, vhf2, vhf12) must match those constants. The tests reuse one GuiStatus, so clearing all
// six flags first keeps an earlier case's channels out of the next one.
void onlyEnable(GuiStatus& s, std::initializer_list<int> logchs, int rate)
{
    s.hf1Enable = s.hf2Enable = s.hf12Enable = s.vhf1Enable = s.vhf2Enable = s.vhf12Enable = 0;
    uint8_t* en[6] = {&s.hf1Enable, &s.hf2Enable, &s.hf12Enable, &s.vhf1Enable, &s.vhf2Enable, &s.vhf12Enable};
    for (int l : logchs)
        *en[l] = 1;
    s.srchanidx = rate;
}

// The table pins exact words, including rounding through single precision and the wrap at half the
// clock. Both 124999999 and 125000000 Hz land on INT32_MIN, so any change in arithmetic precision
// shows up here.
TEST(NcoWord, TestVectorsAreBitExact)
{
    struct Case {
        double f, clk;
        int32_t word;
    } cases[] = {
        {14150000.0, 250e6, -243095152},   // -243095148.95 rounded through single precision
        {200000000.0, 250e6, 858993472},   // (250 - 200) / 250 x 2^32 = 858993459.2
        {0.0, 250e6, 0},
        {124999999.0, 250e6, INT32_MIN},   // just below half the clock: -2^31 after rounding
        {125000000.0, 250e6, INT32_MIN},   // half the clock: +2^31 wraps like the accumulator
        {240000000.0, 200e6, -858993472},  // above the clock: the alias is tuned
    };
    for (const Case& c : cases) {
        // Seeded with 1 so that the zero-frequency case proves the word was actually written.
        int32_t w = 1;
        ASSERT_TRUE(NcoWord(c.f, c.clk, &w)) << c.f;
        EXPECT_EQ(w, c.word) << c.f;
    }
    // 77 is a sentinel: every rejected input must leave the output untouched.
    int32_t w = 77;
    // 600 MHz against a 250 MHz clock is rejected, while 240 MHz against 200 MHz in the table
    // above is accepted. So the upper limit is not the clock itself.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0,
                       600e6}) {
        EXPECT_FALSE(NcoWord(bad, 250e6, &w)) << bad;
        EXPECT_EQ(w, 77);
    }
    EXPECT_FALSE(NcoWord(1e6, 0.0, &w));
}

TEST(DdcControlWord, TestVectors)
{
    GuiStatus s = GuiStatusDefaults();
    struct Case {
        std::initializer_list<int> logchs;
        int rate;
        uint32_t word;
    } cases[] = {
        {{LOGCH_HF1}, 0, 0x17},
        {{LOGCH_HF12}, 3, 0x130},
        {{LOGCH_HF2, LOGCH_VHF1, LOGCH_VHF2}, 2, 0xF1},
        {{LOGCH_VHF12}, 1, 0x2C3},
        {{LOGCH_HF12, LOGCH_VHF12}, 3, 0x3F0},
        {{LOGCH_HF12, LOGCH_VHF1}, 0, 0x1F7},  // three in use: all four stream
        {{LOGCH_HF1, LOGCH_VHF2}, 1, 0x93},
        {{}, 3, 0x0},
    };
    // onlyEnable resets all six flags each time, so every case's word depends only on its own
    // channels and rate index.
    for (const Case& c : cases) {
        onlyEnable(s, c.logchs, c.rate);
        EXPECT_EQ(DdcControlWord(s), c.word);
    }
    s.srchanidx = 4;
    EXPECT_EQ(DdcControlWord(s), 0u);
    s.srchanidx = -1;
    EXPECT_EQ(DdcControlWord(s), 0u);
}

TEST(Preselector, IdTables)
{
    struct HfCase {
        double f;
        bool on;
        int id;
    } hf[] = {
        {0, true, 1},      {1.699999e6, true, 1}, {1.7e6, true, 2},  {2.1e6, true, 3},  {3.0e6, true, 4},
        {4.2e6, true, 5},  {6.0e6, true, 6},      {7.1e6, true, 6},  {8.4e6, true, 7},  {12e6, true, 8},
        {14e6, true, 8},   {17e6, true, 9},       {24e6, true, 10},  {30e6, true, 10},  {32e6, true, 11},
        {70e6, true, 11},  {7.1e6, false, 12},
    };
    for (const HfCase& c : hf)
        EXPECT_EQ(HfPreselectorId(c.f, c.on), c.id) << c.f;
    // The split flag moves 155 MHz from filter 2 to filter 3, while 140 MHz stays filter 2 either
    // way. Ids 0 to 3 have codes, and VhfFilterCode gives -1 for any other id.
    struct VhfCase {
        double f;
        bool split;
        int id, code;
    } vhf[] = {
        {100e6, false, 0, 4}, {112e6, false, 1, 14}, {135.9e6, false, 1, 14}, {140e6, false, 2, 11},
        {140e6, true, 2, 11}, {155e6, false, 2, 11}, {155e6, true, 3, 1},     {150e6, true, 3, 1},
        {174e6, false, 3, 1}, {200e6, true, 3, 1},
    };
    for (const VhfCase& c : vhf) {
        EXPECT_EQ(VhfFilterId(c.f, c.split), c.id) << c.f;
        EXPECT_EQ(VhfFilterCode(c.id), c.code);
    }
    EXPECT_EQ(VhfFilterCode(4), -1);
    // The attenuator index maps to codes 3, 1, 2, 0, not straight binary, and index 4 has no code.
    EXPECT_EQ(AttenuatorCode(0), 3);
    EXPECT_EQ(AttenuatorCode(1), 1);
    EXPECT_EQ(AttenuatorCode(2), 2);
    EXPECT_EQ(AttenuatorCode(3), 0);
    EXPECT_EQ(AttenuatorCode(4), -1);
}

// The cases show the layout. Channel 0's ids 1 to 6 sit in byte 5 bits 2 to 7 and ids 7 to 12 in
// byte 4 bits 0 to 5. Channel 1's ids 1 to 8 sit in byte 3 and ids 9 to 12 in byte 2 bits 0 to 3.
// Exactly one bit is set per call.
TEST(Preselector, BitsOfEachIdAndArgumentChecks)
{
    struct Case {
        int ch, id, byte, bit;
    } cases[] = {
        {0, 1, 5, 2}, {0, 6, 5, 7}, {0, 7, 4, 0}, {0, 12, 4, 5},
        {1, 1, 3, 0}, {1, 8, 3, 7}, {1, 9, 2, 0}, {1, 10, 2, 1}, {1, 12, 2, 3},
    };
    for (const Case& c : cases) {
        std::memset(FrontEndBlock, 0, 6);
        // Byte 5 bits 0 and 1 belong to another field, so they are pre-set to check that the call
        // keeps them.
        FrontEndBlock[5] = 0x03;  // attenuator bits stay
        ASSERT_EQ(SetHfPreselectorBits(c.ch, c.id), 1);
        for (int b = 0; b < 6; ++b) {
            uint8_t want = b == c.byte ? static_cast<uint8_t>(1u << c.bit) : 0;
            if (b == 5)
                want |= 0x03;
            EXPECT_EQ(FrontEndBlock[b], want) << "ch " << c.ch << " id " << c.id << " byte " << b;
        }
    }
    // With every byte at 0xFF, id 0 clears channel 0's span and sets nothing. Byte 5 keeps only
    // bits 0 and 1 (0x03), and byte 4 keeps only bits 6 and 7 (0xC0).
    std::memset(FrontEndBlock, 0xFF, 6);
    EXPECT_EQ(SetHfPreselectorBits(0, 0), 1);
    EXPECT_EQ(FrontEndBlock[5], 0x03);
    EXPECT_EQ(FrontEndBlock[4], 0xC0);
    EXPECT_EQ(SetHfPreselectorBits(0, 13), -1);
    EXPECT_EQ(SetHfPreselectorBits(0, -1), -1);
    EXPECT_EQ(SetHfPreselectorBits(2, 1), -2);
    // The second argument is a filter id, written as its code into a nibble of byte 1: channel 2
    // takes the low nibble and channel 3 the high one. Id 1 gives code 14, so 0xFF becomes 0xFE.
    // Then id 2 gives code 11, so 0xFE becomes 0xBE.
    EXPECT_EQ(SetVhfFilterBits(2, 1), 1);
    EXPECT_EQ(FrontEndBlock[1], 0xFE);
    EXPECT_EQ(SetVhfFilterBits(3, 2), 1);
    EXPECT_EQ(FrontEndBlock[1], 0xBE);
    EXPECT_EQ(SetVhfFilterBits(3, 4), -1);
    EXPECT_EQ(SetVhfFilterBits(1, 0), -2);
}

// Expected values are written as one over a level constant times an attenuation factor. An
// attenuator index with no entry (7) or a channel outside 0 to 3 yields 0.
TEST(ChannelScale, LevelsAndGains)
{
    GuiStatus s = GuiStatusDefaults();
    s.nHf1AttIdx = 2;
    EXPECT_NEAR(ChannelScaleOf(s, KX4CH_HF1), 1.0 / (0.46238 * 10), 1e-5);
    s.nHf2AttIdx = 3;
    EXPECT_NEAR(ChannelScaleOf(s, KX4CH_HF2), 1.0 / (0.46238 * 31.623), 1e-5);
    s.nVhf1AttIdx = 1;
    s.vhf1PreampOn = 1;
    EXPECT_NEAR(ChannelScaleOf(s, KX4CH_VHF1), 1.0 / (0.070795 * 1.9952), 1e-3);
    s.vhf2PreampOn = 0;
    s.nVhf2AttIdx = 0;
    EXPECT_NEAR(ChannelScaleOf(s, KX4CH_VHF2), 1.0 / 0.46238, 1e-5);
    s.nVhf2AttIdx = 7;
    EXPECT_EQ(ChannelScaleOf(s, KX4CH_VHF2), 0.0f);
    EXPECT_EQ(ChannelScaleOf(s, 4), 0.0f);
}

TEST_F(BoardTest, CheckFrequencyRules)
{
    EXPECT_TRUE(ds->CheckFrequency(0, 70e6));
    EXPECT_FALSE(ds->CheckFrequency(0, 70.000001e6));
    EXPECT_FALSE(ds->CheckFrequency(1, -1));
    EXPECT_FALSE(ds->CheckFrequency(0, std::nan("")));
    EXPECT_FALSE(ds->CheckFrequency(4, 10e6));
    gs.vhf1Enable = 1;
    gs.vhf2Enable = 0;
    EXPECT_TRUE(ds->CheckFrequency(2, 240e6));
    // Once VHF2 is enabled, channel 2's accepted range follows channel 3's frequency. With channel
    // 3 at 105 MHz, 200 MHz passes but 240 and 140 MHz fail. With it at 150 MHz, 112 to 162 MHz
    // pass inclusive, and 111.9 and 162.1 MHz fail.
    gs.vhf2Enable = 1;
    gs.dDDCFreq[3] = 105e6;
    EXPECT_FALSE(ds->CheckFrequency(2, 240e6));
    EXPECT_TRUE(ds->CheckFrequency(2, 200e6));
    EXPECT_FALSE(ds->CheckFrequency(2, 140e6));
    gs.dDDCFreq[3] = 150e6;
    EXPECT_TRUE(ds->CheckFrequency(2, 112e6));
    EXPECT_TRUE(ds->CheckFrequency(2, 162e6));
    EXPECT_FALSE(ds->CheckFrequency(2, 111.9e6));
    EXPECT_FALSE(ds->CheckFrequency(2, 162.1e6));
}

TEST_F(BoardTest, NcoRegisterBytesOnTheWire)
{
    OpenBoard();
    gs.dDDCFreq[KX4CH_HF1] = 14150000.0;
    ASSERT_EQ(ds->_SetNCOFreg(KX4CH_HF1), 0);
    gs.dDDCFreq[KX4CH_VHF1] = 200000000.0;
    ASSERT_EQ(ds->_SetNCOFreg(KX4CH_VHF1), 0);
    const auto regs = Requests(0xC4);
    ASSERT_EQ(regs.size(), 2u);
    // After the leading byte (0x03 for HF1, 0x05 for VHF1) come NcoWord's test-vector words, most
    // significant byte first. -243095152 is 0xF182A990 and 858993472 is 0x33333340. Request type
    // 0x40 is a USB vendor request from host to device.
    EXPECT_EQ(regs[0].data, (std::vector<uint8_t>{0x03, 0xF1, 0x82, 0xA9, 0x90}));
    EXPECT_EQ(regs[1].data, (std::vector<uint8_t>{0x05, 0x33, 0x33, 0x33, 0x40}));
    EXPECT_EQ(regs[0].requestType, 0x40);
    EXPECT_EQ(regs[0].value, 0);
    EXPECT_EQ(regs[0].index, 0);
}

TEST_F(BoardTest, BadStatusValuesMakeNoNcoWord)
{
    OpenBoard();
    struct Case {
        int band;
        double factor, f;
    } cases[] = {
        {2, 1.0, 14e6}, {-1, 1.0, 14e6}, {0, std::nan(""), 14e6}, {0, 1.5, 14e6},
        {0, 1.0, std::nan("")}, {0, 1.0, -5.0}, {0, 1.0, 1e12},
    };
    for (const Case& c : cases) {
        gs.nVHFBandIdx = c.band;
        gs.dFreqCalFactor = c.factor;
        gs.dDDCFreq[0] = c.f;
        EXPECT_EQ(ds->_SetNCOFreg(0), -1);
    }
    EXPECT_TRUE(Requests(0xC4).empty());
    EXPECT_EQ(ds->_SetNCOFreg(7), -1);
}

TEST_F(BoardTest, SetChannelFrequencyPicksBandSendsBlockAndHonoursFileMode)
{
    OpenBoard();
    struct Case {
        double f;
        int band;
    } cases[] = {{162e6, 1}, {162.000001e6, 0}, {112e6, 1}, {111.999999e6, 0}, {145e6, 1}, {98.2e6, 0}};
    for (const Case& c : cases) {
        gs.dDDCFreq[KX4CH_VHF1] = c.f;
        EXPECT_EQ(ds->SetChannelFrequency(KX4CH_VHF1), 6);
        EXPECT_EQ(gs.nVHFBandIdx, c.band) << c.f;
    }
    board().ClearTrace();
    gs.nFileSource = 1;
    gs.dDDCFreq[KX4CH_VHF1] = 145e6;
    EXPECT_EQ(ds->SetChannelFrequency(KX4CH_VHF1), 0);
    EXPECT_EQ(gs.nVHFBandIdx, 0) << "file mode touches nothing";
    EXPECT_TRUE(board().Trace().empty());
    gs.nFileSource = 0;
    EXPECT_EQ(ds->SetChannelFrequency(9), -1);
}

TEST_F(BoardTest, SetChannelFrequencyReportsAFailedBlock)
{
    EmuBoardConfig cfg;
    // Because the open sends the first block, the stall lands on this test's first
    // SetChannelFrequency. It returns -1, and the retry's 6 shows the fault does not persist.
    cfg.faults = {{0xC8, 0, 1, EmuFaultKind::Stall, 0}};  // the open sends the first block
    OpenBoard(cfg);
    gs.dDDCFreq[KX4CH_HF1] = 7.1e6;
    EXPECT_EQ(ds->SetChannelFrequency(KX4CH_HF1), -1);
    EXPECT_EQ(ds->SetChannelFrequency(KX4CH_HF1), 6);
}

// In the vectors, byte 0 has bits 0 to 3 for the channels in use, bit 6 for VHF1's preamp and bit
// 7 for VHF2's. Disabled channels' attenuator bits stay 0: in the first case, HF2's index 0 would
// give code 3 in byte 4 bits 6 and 7, yet byte 4 is 0x00.
TEST_F(BoardTest, FrontEndBlocksOfTheTestVectors)
{
    OpenBoard();
    struct Case {
        std::initializer_list<int> logchs;
        double f[4];
        uint8_t presel1, presel2, split, att[4], preamp1, preamp2;
        Block want;
    } cases[] = {
        // HF 1 at 7.1 MHz: id 6, byte 5 bit 7; attenuator index 0 -> code 3.
        {{LOGCH_HF1}, {7.1e6, 14e6, 100e6, 105e6}, 1, 1, 0, {0, 0, 0, 0}, 0, 0, {0x01, 0x11, 0x00, 0x00, 0x00, 0x83}},
        // Exactly 8.4 MHz: id 7, byte 4 bit 0.
        {{LOGCH_HF1}, {8.4e6, 14e6, 100e6, 105e6}, 1, 1, 0, {0, 0, 0, 0}, 0, 0, {0x01, 0x11, 0x00, 0x00, 0x01, 0x03}},
        // Preselector off: id 12, byte 4 bit 5; attenuator index 2 -> code 2.
        {{LOGCH_HF1}, {7.1e6, 14e6, 100e6, 105e6}, 0, 1, 0, {2, 0, 0, 0}, 0, 0, {0x01, 0x11, 0x00, 0x00, 0x20, 0x02}},
        // HF 2 at 14 MHz: id 8, byte 3 bit 7; attenuator index 1 -> code 1 in byte 4 bits 6-7.
        {{LOGCH_HF2}, {7.1e6, 14e6, 100e6, 105e6}, 1, 1, 0, {0, 1, 0, 0}, 0, 0, {0x02, 0x11, 0x00, 0x80, 0x40, 0x00}},
        // HF 2 at 30 MHz: id 10, byte 2 bit 1.
        {{LOGCH_HF2}, {7.1e6, 30e6, 100e6, 105e6}, 1, 1, 0, {0, 3, 0, 0}, 0, 0, {0x02, 0x11, 0x02, 0x00, 0x00, 0x00}},
        // VHF 1 at 100 MHz: filter 0, code 4; preamp on; VHF 2 off keeps filter 3.
        {{LOGCH_VHF1}, {7.1e6, 14e6, 100e6, 105e6}, 1, 1, 0, {0, 0, 0, 0}, 1, 0, {0x44, 0x14, 0x30, 0x00, 0x00, 0x00}},
        // VHF 1 at 140 MHz without split: code 11; with split at 155 MHz: code 1.
        {{LOGCH_VHF1}, {7.1e6, 14e6, 140e6, 105e6}, 1, 1, 0, {0, 0, 1, 0}, 0, 0, {0x04, 0x1B, 0x10, 0x00, 0x00, 0x00}},
        {{LOGCH_VHF1, LOGCH_VHF2}, {7.1e6, 14e6, 155e6, 100e6}, 1, 1, 1, {0, 0, 0, 2}, 0, 1, {0x8C, 0x41, 0xB0, 0x00, 0x00, 0x00}},
        // HF pair: both HF channels take HF 1's id (6), VHF pair: VHF 2 follows VHF 1 (code 14).
        {{LOGCH_HF12, LOGCH_VHF12}, {7.1e6, 30e6, 120e6, 200e6}, 1, 1, 0, {0, 0, 3, 3}, 0, 0, {0x0F, 0xEE, 0x00, 0x20, 0xC0, 0x83}},
    };
    for (const Case& c : cases) {
        onlyEnable(gs, c.logchs, 3);
        for (int i = 0; i < 4; ++i)
            gs.dDDCFreq[i] = c.f[i];
        gs.hf1PreselOn = c.presel1;
        gs.hf2PreselOn = c.presel2;
        gs.vhfFilterSplit = c.split;
        gs.nHf1AttIdx = c.att[0];
        gs.nHf2AttIdx = c.att[1];
        gs.nVhf1AttIdx = c.att[2];
        gs.nVhf2AttIdx = c.att[3];
        gs.vhf1PreampOn = c.preamp1;
        gs.vhf2PreampOn = c.preamp2;
        board().ClearTrace();
        ASSERT_EQ(ds->_FrontEndInit(true), 6);
        EXPECT_EQ(block(), c.want) << "case " << (&c - cases);
        const auto sent = Requests(0xC8);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].data, std::vector<uint8_t>(c.want.begin(), c.want.end()));
        EXPECT_EQ(board().FrontEnd(), c.want);
    }
    // These reflect the last case. Both HF entries hold HF1's id 6, and both VHF entries hold
    // filter 1 for VHF1 at 120 MHz, which VHF2 follows.
    EXPECT_EQ(ds->_nPreselId[0], 6);
    EXPECT_EQ(ds->_nPreselId[1], 6);
    EXPECT_EQ(ds->_nPreselId[2], 1);
    EXPECT_EQ(ds->_nPreselId[3], 1);
    // Without write nothing goes out.
    board().ClearTrace();
    EXPECT_EQ(ds->_FrontEndInit(false), 0);
    EXPECT_TRUE(board().Trace().empty());
}

// _SetPreselector rewrites bits only when the computed id differs from the stored one. At 7.2 MHz
// the id stays 6, so the foreign bit survives. At 9 MHz the id becomes 7, and channel 0's whole
// span is cleared before byte 4 bit 0 is set.
TEST_F(BoardTest, PreselectorChangesOnlyWhenTheIdChanges)
{
    OpenBoard();
    onlyEnable(gs, {LOGCH_HF1}, 3);
    gs.dDDCFreq[0] = 7.1e6;
    ds->_FrontEndInit(false);
    EXPECT_EQ(ds->_nPreselId[0], 6);
    // Another hand set the bits meanwhile: an unchanged id leaves them alone.
    FrontEndBlock[4] |= 0x01;
    gs.dDDCFreq[0] = 7.2e6;
    ds->_SetPreselector(0);
    EXPECT_EQ(FrontEndBlock[4] & 0x01, 0x01);
    gs.dDDCFreq[0] = 9e6;
    ds->_SetPreselector(0);
    EXPECT_EQ(ds->_nPreselId[0], 7);
    EXPECT_EQ(FrontEndBlock[4] & 0x3F, 0x01);
    EXPECT_EQ(FrontEndBlock[5] & 0xFC, 0x00);
    EXPECT_FALSE(ds->_SetPreselector(4));
    EXPECT_FALSE(ds->_SetAttenuator(-1));
}

TEST_F(BoardTest, DdcInitWritesTheControlWordAndStoresItOnFailureToo)
{
    EmuBoardConfig cfg;
    OpenBoard(cfg);
    onlyEnable(gs, {LOGCH_HF2, LOGCH_VHF1, LOGCH_VHF2}, 2);
    EXPECT_EQ(ds->_DDCInit(), 5);
    // 0xF1 equals DdcControlWord's vector for the same channels at rate 2, and the success return
    // here is 5.
    EXPECT_EQ(ds->uCtlReg, 0xF1u);
    EXPECT_EQ(board().FpgaRegister(7), 0xF1u);

    cfg.faults = {{0xC4, 0, -1, EmuFaultKind::Stall, 0}};
    board().Reset(cfg);
    // A fresh data source is opened against the board reset with the 0xC4 stall.
    ds = std::make_unique<CDataSourceOrvane>(&gs);
    ASSERT_EQ(ds->Open(), 0) << "REG07 during the open is not examined";
    onlyEnable(gs, {LOGCH_HF12}, 3);
    EXPECT_EQ(ds->_DDCInit(), -1);
    // The word is stored even though the write failed: 0x130 is HF12 at rate 3.
    EXPECT_EQ(ds->uCtlReg, 0x130u);
}

TEST_F(BoardTest, ChannelScalesAreStoredAndBadIndexesKeepTheLastOne)
{
    OpenBoard();
    gs.nHf1AttIdx = 2;
    EXPECT_NEAR(ds->GetChannelScale(0), 1.0 / (0.46238 * 10), 1e-5);
    EXPECT_FLOAT_EQ(ds->_fChannelScale[0].load(), ds->GetChannelScale(0));
    const float before = ds->_fChannelScale[0].load();
    // Index 9 has no entry. Unlike ChannelScaleOf, which returns 0 there, GetChannelScale returns
    // the value stored before, while an unknown channel still gives 0.
    gs.nHf1AttIdx = 9;
    EXPECT_EQ(ds->GetChannelScale(0), before);
    EXPECT_EQ(ds->GetChannelScale(5), 0.0f);
}

}  // namespace
