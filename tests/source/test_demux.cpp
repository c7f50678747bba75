// Demultiplexing table, packet splitting, user registration and the user
// callback of the data source.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "demux_fakes.h"
#include "source/AcquisitionBlock.h"
#include "source/DataSourceOrvane.h"

using namespace demuxtest;

namespace {

// The exact line __DemuxUser prints for each row it skips. BadRowsAreSkipped expects it exactly
// once per case.
const char* const kSizeError = "ERROR: in DataSourceOrvane __DemuxUser() unexpected size argument\n";

// One table row as the reference script prints it: logical channel, word offset in a time step,
// words per sample, words per time step, samples per packet, and index of the output buffer.
struct RefRow {
    int32_t logch, offset, wps, stride, samples, buffer;
};

// One reference case: the six enable bytes, the rate index, and whether setup must print a
// warning. It also holds the packet's words per time step and the DDCs the packet carries, in
// order.
struct RefCase {
    std::array<uint8_t, 6> en{};
    int32_t rate = 0;
    bool normalised = false;
    int32_t stride = 0;
    std::vector<int> ddcs;
    std::vector<RefRow> rows;
};

// Runs the reference script and parses its cases.
std::vector<RefCase> LoadReference()
{
    // If the script fails, the function returns no cases, and the caller's size check then fails
    // with its message.
    const test_aids::CommandResult r = test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/demux_reference.py");
    if (!r.Ok())
        return {};
    const std::string& text = r.out;

    std::vector<RefCase> cases;
    std::istringstream in(text);
    std::string word;
    // Reads whitespace-separated tokens. "case" starts a case with six enables, a rate, a
    // normalised flag, a row count, a stride and a comma list of DDCs. "row" adds a row to the
    // last case. Any other token, or a row before the first case, discards everything.
    while (in >> word) {
        if (word == "case") {
            RefCase c;
            for (auto& e : c.en) {
                int v;
                in >> v;
                e = static_cast<uint8_t>(v);
            }
            int normalised, nrows;
            std::string ddcText;
            in >> c.rate >> normalised >> nrows >> c.stride >> ddcText;
            c.normalised = normalised != 0;
            // A '-' marks a case that streams no DDC, and ddcs stays empty.
            if (ddcText != "-") {
                std::istringstream ds(ddcText);
                std::string d;
                while (std::getline(ds, d, ','))
                    c.ddcs.push_back(std::stoi(d));
            }
            cases.push_back(c);
        } else if (word == "row" && !cases.empty()) {
            RefRow r;
            in >> r.logch >> r.offset >> r.wps >> r.stride >> r.samples >> r.buffer;
            cases.back().rows.push_back(r);
        } else {
            return {};
        }
    }
    return cases;
}

void SetEnables(GuiStatus& gs, const std::array<uint8_t, 6>& en)
{
    gs.hf1Enable = en[0];
    gs.hf2Enable = en[1];
    gs.hf12Enable = en[2];
    gs.vhf1Enable = en[3];
    gs.vhf2Enable = en[4];
    gs.vhf12Enable = en[5];
}

// The down-converters a logical channel carries.
std::vector<int> DdcsOf(int32_t logch)
{
    // Every value not listed, VHF12 included, maps to DDCs 2 and 3.
    switch (logch) {
    case LOGCH_HF1: return {0};
    case LOGCH_HF2: return {1};
    case LOGCH_HF12: return {0, 1};
    case LOGCH_VHF1: return {2};
    case LOGCH_VHF2: return {3};
    default: return {2, 3};
    }
}

// A data source with its own status record, demultiplexing buffers and six
// recording users (one per logical channel).
class DemuxTest : public ::testing::Test {
protected:
    // A fresh data source over a local status record with every enable off. _AllocDemuxBuffers
    // creates the acquisition block that Block() dereferences. The six users share one event log
    // and are not registered yet.
    void SetUp() override
    {
        status = GuiStatusDefaults();
        SetEnables(status, {0, 0, 0, 0, 0, 0});
        ds = std::make_unique<CDataSourceOrvane>(&status);
        ASSERT_EQ(ds->_AllocDemuxBuffers(), 0);
        ds->_pUserCB = UserCallback;
        for (int ch = 0; ch < LOGCH_COUNT; ++ch)
            users.push_back(std::make_unique<RecordingChannel>(ch, "u" + std::to_string(ch), &events));
    }

    // Registers every user and then clears the log, so a test sees only the Start and Stop events
    // that follow.
    void RegisterAll()
    {
        for (int ch = 0; ch < LOGCH_COUNT; ++ch)
            ASSERT_TRUE(ds->_DemuxSetUser(ch, users[ch].get()));
        events.clear();
    }

    AcquisitionBlock& Block() { return *ds->_pAcqBlock; }

    // Bypasses the USB path: the packet goes straight through the block's current table, row count
    // and callback.
    void Deliver(const std::vector<uint8_t>& packet)
    {
        __DemuxUser(packet.data(), static_cast<uint32_t>(packet.size()), Block().demuxTable, Block().nDemuxRows,
                    Block().pUserCB);
    }

    GuiStatus status{};
    std::unique_ptr<CDataSourceOrvane> ds;
    std::vector<std::string> events;
    std::vector<std::unique_ptr<RecordingChannel>> users;
};

// Checks one received block against the tagged packet: sample k of the
// channel holds I and Q of each of its down-converters at time step k.
void ExpectBlockContent(const ReceivedBlock& b, int32_t logch, int32_t samples, uint32_t counterBase = 0)
{
    const std::vector<int> ddcs = DdcsOf(logch);
    ASSERT_EQ(b.samples, static_cast<uint32_t>(samples));
    ASSERT_EQ(b.inputs, ddcs.size());
    ASSERT_EQ(b.data.size(), static_cast<size_t>(samples) * 2 * ddcs.size());
    size_t i = 0;
    int bad = 0;
    for (int32_t k = 0; k < samples; ++k)
        for (int d : ddcs)
            for (int q = 0; q < 2; ++q)
                bad += b.data[i++] != Tag(d, q, counterBase + static_cast<uint32_t>(k)) ? 1 : 0;
    // Counts the bad words instead of failing on each one. On failure it prints the decoded first
    // word, which shows which DDC or time step the block actually started with.
    EXPECT_EQ(bad, 0) << "logch " << logch << " first word ddc " << TagDdc(b.data[0]) << " q " << TagQ(b.data[0])
                      << " counter " << TagCounter(b.data[0]);
}

} // namespace

// Every combination of the six enables (those that break the pair rule too)
// at every rate: the table equals the reference, and a tagged packet reaches
// exactly the registered users of the rows, whole and in the right order,
// each call made under the user's lock.
TEST_F(DemuxTest, EveryCombinationMatchesReferenceAndDelivers)
{
    const std::vector<RefCase> cases = LoadReference();
    // 64 enable combinations, two to the sixth, at each of the four rates.
    ASSERT_EQ(cases.size(), 64u * 4u) << "reference script failed";
    RegisterAll();

    for (const RefCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "enables " << int(c.en[0]) << int(c.en[1]) << int(c.en[2])
                                          << int(c.en[3]) << int(c.en[4]) << int(c.en[5]) << " rate " << c.rate);
        SetEnables(status, c.en);
        status.srchanidx = c.rate;
        ::testing::internal::CaptureStdout();
        // The output is captured so that WARNING can be required in exactly the cases the
        // reference marks as normalised.
        const int32_t rows = ds->_DemuxSetup();
        fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("WARNING") != std::string::npos, c.normalised) << out;

        ASSERT_EQ(rows, static_cast<int32_t>(c.rows.size()));
        ASSERT_EQ(Block().nDemuxRows, rows);
        for (int32_t r = 0; r < rows; ++r) {
            const DemuxEntry& e = Block().demuxTable[r];
            const RefRow& ref = c.rows[r];
            EXPECT_EQ(e.logch, ref.logch);
            EXPECT_EQ(e.user.load(), users[ref.logch].get());
            EXPECT_EQ(e.wordOffset, ref.offset);
            EXPECT_EQ(e.wordsPerSample, ref.wps);
            EXPECT_EQ(e.wordsPerStep, ref.stride);
            EXPECT_EQ(e.samplesPerPacket, ref.samples);
            EXPECT_EQ(e.outBuffer, Block().pDemuxBuffer[ref.buffer]);
            EXPECT_EQ(e.outBufferWords, DEMUX_BUFFER_WORDS[ref.buffer]);
        }
        // Rows past the count must be blank, with logch -1 and no user, so that stale rows from
        // the previous case are ruled out.
        for (int32_t r = rows; r < DEMUX_MAX_ROWS; ++r) {
            EXPECT_EQ(Block().demuxTable[r].logch, -1);
            EXPECT_EQ(Block().demuxTable[r].user.load(), nullptr);
        }
        // With nothing enabled there is no packet layout to deliver.
        if (rows == 0)
            continue;
        EXPECT_EQ(Block().pUserCB, &UserCallback);

        for (auto& u : users)
            u->blocks.clear();
        // Samples per packet double with each rate index: 2048, 4096, 8192 and 16384.
        const int32_t samples = 2048 << c.rate;
        // Words just past each block must stay untouched.
        const int32_t kSentinel = 0x5A5A5A5A;
        // Fills every buffer from word samples*2 to its end. A paired row writes 4 words per
        // sample, so the check below looks at word samples*wps.
        for (int b = 0; b < DEMUX_MAX_ROWS; ++b)
            for (int32_t w = samples * 2; w < DEMUX_BUFFER_WORDS[b]; ++w)
                Block().pDemuxBuffer[b][w] = kSentinel;
        // The packet size must be stride words of 4 bytes per time step. Two DDCs at rate 0, for
        // example, give 4 * 2048 * 4 = 32768 bytes.
        const std::vector<uint8_t> packet = BuildPacket(c.ddcs, samples);
        ASSERT_EQ(packet.size(), static_cast<size_t>(c.stride) * samples * 4);
        Deliver(packet);

        // Users without a row must get nothing, and each user with a row exactly one block, taken
        // while its lock was held.
        std::array<bool, LOGCH_COUNT> inTable{};
        for (const RefRow& r : c.rows)
            inTable[r.logch] = true;
        for (int ch = 0; ch < LOGCH_COUNT; ++ch) {
            if (!inTable[ch]) {
                EXPECT_TRUE(users[ch]->blocks.empty()) << "logch " << ch;
                continue;
            }
            ASSERT_EQ(users[ch]->blocks.size(), 1u) << "logch " << ch;
            EXPECT_TRUE(users[ch]->blocks[0].lockHeld) << "logch " << ch;
            ExpectBlockContent(users[ch]->blocks[0], ch, samples);
        }
        for (const RefRow& r : c.rows) {
            // The word right after the block must still hold the sentinel; it is checked only when
            // the buffer extends that far.
            const int32_t end = samples * r.wps;
            if (end < DEMUX_BUFFER_WORDS[r.buffer]) {
                EXPECT_EQ(Block().pDemuxBuffer[r.buffer][end], kSentinel) << "logch " << r.logch;
            }
        }
    }
}

struct LayoutCase {
    const char* name;
    std::array<uint8_t, 6> en;
    int32_t rate;
    std::vector<RefRow> rows; // logch, offset, wps, stride, samples, buffer
};

// The known layouts of the board, written out by hand.
TEST_F(DemuxTest, KnownLayouts)
{
    // Take "HF2, VHF1, VHF2" at rate 2: all four DDCs are streamed, so a step has 8 words. HF2
    // sits at offset 2 behind DDC 0 although HF1 is off, and each packet has 2048 << 2 = 8192
    // samples.
    const std::vector<LayoutCase> cases = {
        {"HF2 alone, rate 0", {0, 1, 0, 0, 0, 0}, 0, {{LOGCH_HF2, 0, 2, 2, 2048, 1}}},
        {"HF1 and VHF2", {1, 0, 0, 0, 1, 0}, 1, {{LOGCH_HF1, 0, 2, 4, 4096, 0}, {LOGCH_VHF2, 2, 2, 4, 4096, 3}}},
        {"HF2, VHF1, VHF2 stream four",
         {0, 1, 0, 1, 1, 0},
         2,
         {{LOGCH_HF2, 2, 2, 8, 8192, 1}, {LOGCH_VHF1, 4, 2, 8, 8192, 2}, {LOGCH_VHF2, 6, 2, 8, 8192, 3}}},
        {"HF pair and VHF1", {0, 0, 1, 1, 0, 0}, 3, {{LOGCH_HF12, 0, 4, 8, 16384, 0}, {LOGCH_VHF1, 4, 2, 8, 16384, 2}}},
        {"both pairs",
         {0, 0, 1, 0, 0, 1},
         3,
         {{LOGCH_HF12, 0, 4, 8, 16384, 0}, {LOGCH_VHF12, 4, 4, 8, 16384, 2}}},
        {"VHF2 alone", {0, 0, 0, 0, 1, 0}, 0, {{LOGCH_VHF2, 0, 2, 2, 2048, 3}}},
        {"VHF1 alone", {0, 0, 0, 1, 0, 0}, 0, {{LOGCH_VHF1, 0, 2, 2, 2048, 2}}},
        {"nothing", {0, 0, 0, 0, 0, 0}, 3, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnables(status, c.en);
        status.srchanidx = c.rate;
        ASSERT_EQ(ds->_DemuxSetup(), static_cast<int32_t>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r) {
            const DemuxEntry& e = Block().demuxTable[r];
            EXPECT_EQ(e.logch, c.rows[r].logch);
            EXPECT_EQ(e.wordOffset, c.rows[r].offset);
            EXPECT_EQ(e.wordsPerSample, c.rows[r].wps);
            EXPECT_EQ(e.wordsPerStep, c.rows[r].stride);
            EXPECT_EQ(e.samplesPerPacket, c.rows[r].samples);
            EXPECT_EQ(e.outBuffer, Block().pDemuxBuffer[c.rows[r].buffer]);
        }
    }
}

TEST_F(DemuxTest, SetupWithoutBlockOrWithBadRateBuildsNothing)
{
    SetEnables(status, {1, 0, 0, 1, 0, 0});
    // Rate indices below 0 or above 3 give no rows, including values such as 31 and 1 << 30 that
    // could overflow a shift.
    for (int32_t bad : {-1, 4, 31, 1 << 30}) {
        status.srchanidx = bad;
        EXPECT_EQ(ds->_DemuxSetup(), 0) << bad;
        EXPECT_EQ(Block().nDemuxRows, 0);
        EXPECT_EQ(Block().demuxTable[0].logch, -1);
    }
    status.srchanidx = 0;
    // _AllocDemuxBuffers is never called for noBlock, so it has no acquisition block and setup
    // returns 0 rows.
    CDataSourceOrvane noBlock(&status);
    EXPECT_EQ(noBlock._DemuxSetup(), 0);
}

// Enable bytes other than 0 and 1 count as enabled, not as a channel count.
TEST_F(DemuxTest, EnableByteAboveOneCountsAsOne)
{
    // Enables of 2 and 0xFF act like 1 for HF1 and VHF2: two rows, 4 words per step, and VHF2 at
    // offset 2.
    status.srchanidx = 0;
    SetEnables(status, {2, 0, 0, 0, 0xFF, 0});
    ASSERT_EQ(ds->_DemuxSetup(), 2);
    EXPECT_EQ(Block().demuxTable[0].wordsPerStep, 4);
    EXPECT_EQ(Block().demuxTable[1].wordOffset, 2);
}

// A row without a user stays in the table but gets no block; the others do.
TEST_F(DemuxTest, EnabledChannelWithoutUserIsSkipped)
{
    // Only VHF1 is registered, so the HF1 row built below has a null user.
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF1, users[LOGCH_VHF1].get()));
    SetEnables(status, {1, 0, 0, 1, 0, 0});
    status.srchanidx = 0;
    ASSERT_EQ(ds->_DemuxSetup(), 2);
    EXPECT_EQ(Block().demuxTable[0].logch, LOGCH_HF1);
    EXPECT_EQ(Block().demuxTable[0].user.load(), nullptr);
    // A packet of DDCs 0 and 2 has 4 words per step: HF1 at offset 0 and VHF1 at offset 2.
    Deliver(BuildPacket({0, 2}, 2048));
    EXPECT_TRUE(users[LOGCH_HF1]->blocks.empty());
    ASSERT_EQ(users[LOGCH_VHF1]->blocks.size(), 1u);
    ExpectBlockContent(users[LOGCH_VHF1]->blocks[0], LOGCH_VHF1, 2048);
}

namespace {

// What RecordCall stores in place of a real channel: user pointer, output buffer, sample count and
// input count.
struct CallRecord {
    CDspChannel* user;
    int32_t* data;
    uint32_t samples, inputs;
};
std::vector<CallRecord> g_calls;
void RecordCall(CDspChannel* u, int32_t* d, uint32_t n, uint32_t c) { g_calls.push_back({u, d, n, c}); }

// One malformed row 0: geometry, buffer capacity in words, whether the buffer is null, and the
// packet length in bytes.
struct BadRow {
    const char* name;
    int32_t offset, wps, stride, samples, capacity;
    bool nullBuffer;
    uint32_t packetBytes; // 0: exactly stride * samples * 4
};

} // namespace

// Rows whose geometry would read past the packet or write past the output
// buffer are skipped with the console message and leave the buffer alone;
// a good row after them is still served.
TEST(DemuxUser, BadRowsAreSkipped)
{
    const std::vector<BadRow> cases = {
        {"3 words per sample", 0, 3, 4, 16, 64, false, 0},
        {"0 words per sample", 0, 0, 4, 16, 64, false, 0},
        {"6 words per sample", 0, 6, 8, 16, 128, false, 0},
        {"negative offset", -2, 2, 4, 16, 64, false, 0},
        {"offset past the time step", 4, 2, 4, 16, 64, false, 0},
        {"pair over the time step end", 2, 4, 4, 16, 64, false, 0},
        {"stride below the sample", 0, 4, 2, 16, 64, false, 0},
        {"packet shorter than the row", 0, 2, 4, 16, 64, false, 4 * 4 * 15},
        {"output buffer too small", 0, 2, 4, 16, 31, false, 0},
        {"no output buffer", 0, 2, 4, 16, 64, true, 0},
        {"no samples", 0, 2, 4, 0, 64, false, 4},
        {"negative samples", 0, 2, 4, -8, 64, false, 4},
    };
    // RecordCall only stores this pointer, so it is never dereferenced.
    CDspChannel* const fakeUser = reinterpret_cast<CDspChannel*>(0x1000);
    for (const BadRow& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad row's buffer is filled with 0x77 so that any write to it shows; the good row
        // writes into a separate buffer.
        std::vector<int32_t> bad(128, 0x77), good(64, 0);
        const int32_t goodSamples = 16;
        auto table = std::make_unique<DemuxEntry[]>(DEMUX_MAX_ROWS);
        table[0].logch = LOGCH_HF1;
        table[0].user = fakeUser;
        table[0].outBuffer = c.nullBuffer ? nullptr : bad.data();
        table[0].outBufferWords = c.capacity;
        table[0].wordOffset = c.offset;
        table[0].wordsPerSample = c.wps;
        table[0].wordsPerStep = c.stride;
        table[0].samplesPerPacket = c.samples;
        table[1].logch = LOGCH_VHF1;
        table[1].user = fakeUser;
        table[1].outBuffer = good.data();
        table[1].outBufferWords = 64;
        table[1].wordOffset = 0;
        table[1].wordsPerSample = 2;
        table[1].wordsPerStep = 2;
        table[1].samplesPerPacket = goodSamples;

        // A non-positive sample count counts as 0. For "output buffer too small" the packet is 4 *
        // 16 * 4 = 256 bytes, while the row needs 16 * 2 = 32 words and the buffer holds only 31.
        const int32_t rowSamples = c.samples > 0 ? c.samples : 0;
        const uint32_t bytes = c.packetBytes != 0 ? c.packetBytes
                                                  : static_cast<uint32_t>(std::max(c.stride, 2) * rowSamples * 4);
        // The packet is exactly as long as passed, so that ASan sees any read
        // past it; it is never shorter than the good row needs.
        const uint32_t passed = std::max<uint32_t>(bytes, goodSamples * 2 * 4);
        std::vector<uint8_t> packet(passed, 0x11);
        g_calls.clear();
        ::testing::internal::CaptureStdout();
        __DemuxUser(packet.data(), passed, table.get(), 2, RecordCall);
        fflush(stdout);
        // Exactly one message appears because only row 0 is malformed.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), kSizeError);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].data, good.data());
        EXPECT_EQ(g_calls[0].samples, 16u);
        EXPECT_EQ(g_calls[0].inputs, 1u);
        for (int32_t w : bad)
            ASSERT_EQ(w, 0x77);
    }
}

// Lengths that are not a whole number of unrolled groups are copied whole.
TEST(DemuxUser, CopiesLengthsOutsideTheUnrollGroups)
{
    // Every count here is odd, so none is a multiple of a group size of two or more.
    for (int32_t samples : {1, 3, 7, 9, 13, 17}) {
        for (int32_t wps : {2, 4}) {
            SCOPED_TRACE(::testing::Message() << samples << " samples, " << wps << " words");
            const std::vector<int> ddcs = {0, 1, 2, 3};
            const std::vector<uint8_t> packet = BuildPacket(ddcs, samples);
            // One extra word holding -1 sits past the exact capacity of samples*wps and must
            // survive the copy.
            std::vector<int32_t> out(static_cast<size_t>(samples) * wps + 1, -1);
            auto table = std::make_unique<DemuxEntry[]>(1);
            table[0].logch = wps == 4 ? LOGCH_VHF12 : LOGCH_VHF2;
            table[0].user = reinterpret_cast<CDspChannel*>(0x1000);
            table[0].outBuffer = out.data();
            table[0].outBufferWords = samples * wps;
            // The packet of DDCs 0 to 3 has 8 words per step. Offset 4 with 4 words takes DDCs 2
            // and 3, and offset 6 with 2 words takes DDC 3 alone.
            table[0].wordOffset = wps == 4 ? 4 : 6;
            table[0].wordsPerSample = wps;
            table[0].wordsPerStep = 8;
            table[0].samplesPerPacket = samples;
            g_calls.clear();
            __DemuxUser(packet.data(), static_cast<uint32_t>(packet.size()), table.get(), 1, RecordCall);
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].inputs, static_cast<uint32_t>(wps / 2));
            ReceivedBlock b;
            b.data.assign(out.begin(), out.end() - 1);
            b.samples = static_cast<uint32_t>(samples);
            b.inputs = static_cast<uint32_t>(wps / 2);
            ExpectBlockContent(b, table[0].logch, samples);
            EXPECT_EQ(out.back(), -1);
        }
    }
}

// Row counts beyond the table and missing arguments never reach memory that
// is not there.
TEST(DemuxUser, OutOfRangeArgumentsDeliverNothingExtra)
{
    const std::vector<uint8_t> packet = BuildPacket({0}, 8);
    std::vector<int32_t> out(16);
    auto table = std::make_unique<DemuxEntry[]>(DEMUX_MAX_ROWS);
    for (int r = 0; r < DEMUX_MAX_ROWS; ++r) {
        table[r].logch = LOGCH_HF1;
        table[r].user = reinterpret_cast<CDspChannel*>(0x1000);
        table[r].outBuffer = out.data();
        table[r].outBufferWords = 16;
        table[r].wordsPerSample = 2;
        table[r].wordsPerStep = 2;
        table[r].samplesPerPacket = 8;
    }
    const uint32_t bytes = static_cast<uint32_t>(packet.size());
    g_calls.clear();
    // A row count of 9 is cut to the table's size: four calls, one for each row of the table.
    __DemuxUser(packet.data(), bytes, table.get(), 9, RecordCall);
    EXPECT_EQ(g_calls.size(), 4u);
    g_calls.clear();
    // A negative count, a null packet, a null table and a null callback must each deliver nothing.
    __DemuxUser(packet.data(), bytes, table.get(), -3, RecordCall);
    __DemuxUser(nullptr, bytes, table.get(), 4, RecordCall);
    __DemuxUser(packet.data(), bytes, nullptr, 4, RecordCall);
    __DemuxUser(packet.data(), bytes, table.get(), 4, nullptr);
    EXPECT_TRUE(g_calls.empty());
}

// Before any acquisition block exists the new user is started and stored and
// the previous one is not stopped.
TEST(DemuxSetUser, BeforeAnyBlockStartsWithoutStopping)
{
    GuiStatus gs = GuiStatusDefaults();
    CDataSourceOrvane ds(&gs);
    std::vector<std::string> events;
    RecordingChannel a(1, "a", &events), b(1, "b", &events);
    EXPECT_TRUE(ds._DemuxSetUser(LOGCH_HF2, &a));
    EXPECT_TRUE(ds._DemuxSetUser(LOGCH_HF2, &b));
    // Without an acquisition block, each registration only starts the new user; a is never
    // stopped.
    EXPECT_EQ(events, (std::vector<std::string>{"Start a", "Start b"}));
    EXPECT_EQ(ds._pUsers[LOGCH_HF2].load(), &b);
    EXPECT_TRUE(a.startStopLockHeld);
    EXPECT_TRUE(b.startStopLockHeld);
}

// Replacing a streamed channel's user: Start on the new one before Stop on
// the old one, the row changes, the message names row and channel, and the
// next packet goes to the new user.
TEST_F(DemuxTest, ReplacingUserStartsNewBeforeStoppingOld)
{
    SetEnables(status, {1, 0, 0, 0, 1, 0});
    status.srchanidx = 0;
    RecordingChannel a(3, "a", &events), b(3, "b", &events);
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF2, &a));
    ASSERT_EQ(ds->_DemuxSetup(), 2);
    EXPECT_EQ(Block().demuxTable[1].user.load(), &a);
    events.clear();

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF2, &b));
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // "Channel 1" is the table row and logch 4 is VHF2, the second row when HF1 and VHF2 are
    // enabled.
    EXPECT_EQ(out, "CDataSourceOrvane::_DemuxSetUser. logch=4\nChannel 1 user updated (logch =4)\n");
    EXPECT_EQ(events, (std::vector<std::string>{"Start b", "Stop a"}));
    EXPECT_EQ(Block().demuxTable[1].user.load(), &b);
    EXPECT_EQ(ds->_pUsers[LOGCH_VHF2].load(), &b);
    EXPECT_TRUE(a.startStopLockHeld);
    EXPECT_TRUE(b.startStopLockHeld);

    Deliver(BuildPacket({0, 3}, 2048));
    EXPECT_TRUE(a.blocks.empty());
    ASSERT_EQ(b.blocks.size(), 1u);
    ExpectBlockContent(b.blocks[0], LOGCH_VHF2, 2048);
}

// With a block but no row for the channel the table is left alone and the
// previous user is still stopped; a user registered again in its own place
// is started but not stopped.
TEST_F(DemuxTest, ReplacingUserOfChannelNotStreamed)
{
    // Only HF1 is enabled, so HF2 has no row in the table.
    SetEnables(status, {1, 0, 0, 0, 0, 0});
    status.srchanidx = 0;
    RecordingChannel a(0, "a", &events), b(0, "b", &events);
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF2, &a));
    ASSERT_EQ(ds->_DemuxSetup(), 1);
    events.clear();

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF2, &b));
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("user updated"), std::string::npos);
    EXPECT_EQ(events, (std::vector<std::string>{"Start b", "Stop a"}));
    // Row 0 still belongs to HF1 and stays without a user, because HF1 was never registered.
    EXPECT_EQ(Block().demuxTable[0].user.load(), nullptr);
    EXPECT_EQ(Block().demuxTable[0].logch, LOGCH_HF1);

    events.clear();
    // Registering b again in its own place starts it once more but does not stop it.
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF2, &b));
    EXPECT_EQ(events, (std::vector<std::string>{"Start b"}));
}

// A registration made while nothing streams takes effect at the next setup.
TEST_F(DemuxTest, RegistrationReachesTheNextTable)
{
    // VHF12 alone at rate 1: one row of 4096 samples per packet.
    SetEnables(status, {0, 0, 0, 0, 0, 1});
    status.srchanidx = 1;
    ASSERT_EQ(ds->_DemuxSetup(), 1);
    EXPECT_EQ(Block().demuxTable[0].user.load(), nullptr);
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF12, users[LOGCH_VHF12].get()));
    // Registration updates the live row at once, and the following setup keeps that user.
    EXPECT_EQ(Block().demuxTable[0].user.load(), users[LOGCH_VHF12].get());
    ASSERT_EQ(ds->_DemuxSetup(), 1);
    EXPECT_EQ(Block().demuxTable[0].user.load(), users[LOGCH_VHF12].get());
    Deliver(BuildPacket({2, 3}, 4096));
    ASSERT_EQ(users[LOGCH_VHF12]->blocks.size(), 1u);
    ExpectBlockContent(users[LOGCH_VHF12]->blocks[0], LOGCH_VHF12, 4096);
}

TEST_F(DemuxTest, NullUserAndBadChannelAreRefused)
{
    RegisterAll();
    // Values outside 0 to LOGCH_COUNT-1 are refused.
    for (int32_t logch : {-1, 6, 100}) {
        EXPECT_FALSE(ds->_DemuxSetUser(logch, users[0].get())) << logch;
    }
    for (int32_t logch = 0; logch < LOGCH_COUNT; ++logch) {
        // A null user is refused, the earlier registration stays, and no Start or Stop event is
        // logged.
        EXPECT_FALSE(ds->_DemuxSetUser(logch, nullptr));
        EXPECT_EQ(ds->_pUsers[logch].load(), users[logch].get());
    }
    EXPECT_TRUE(events.empty());
}

namespace {

class ThrowingChannel : public CDspChannel {
public:
    ThrowingChannel() : CDspChannel(0) {}
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t*, uint32_t, uint32_t) override
    {
        throw std::runtime_error("CJvDABDemodulator: ProcessInputData can process only single channels");
    }
};

} // namespace

TEST(UserCallback, ForwardsUnderTheLock)
{
    RecordingChannel ch(2, "c", nullptr);
    std::vector<int32_t> data = {Tag(2, 0, 0), Tag(2, 1, 0), Tag(3, 0, 0), Tag(3, 1, 0)};
    UserCallback(&ch, data.data(), 1, 2);
    ASSERT_EQ(ch.blocks.size(), 1u);
    EXPECT_TRUE(ch.blocks[0].lockHeld);
    EXPECT_EQ(ch.blocks[0].samples, 1u);
    EXPECT_EQ(ch.blocks[0].inputs, 2u);
    EXPECT_EQ(ch.blocks[0].data, data);
    // The lock is released once the callback returns.
    EXPECT_FALSE(LockHeldByCaller(ch._pCritSec));
    // A null user is ignored.
    UserCallback(nullptr, data.data(), 1, 2); // no user: nothing happens
}

// An exception from a channel is printed and stops there; the lock is free
// again afterwards.
TEST(UserCallback, ChannelExceptionIsContained)
{
    ThrowingChannel ch;
    int32_t data[4] = {};
    ::testing::internal::CaptureStdout();
    // The exception is caught inside the callback and printed with the "UserCallback exception: "
    // prefix.
    EXPECT_NO_THROW(UserCallback(&ch, data, 2, 2));
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "UserCallback exception: CJvDABDemodulator: ProcessInputData can process only single channels\n");
    EXPECT_FALSE(LockHeldByCaller(ch._pCritSec));
}

TEST(DataSource, ConstructionState)
{
    // The global instance is bound to the global guiStatus.
    EXPECT_EQ(dataSourceOrvane._pGuiStatus, &guiStatus);
    GuiStatus gs = GuiStatusDefaults();
    gs.nVHFBandIdx = 1;
    CDataSourceOrvane ds(&gs);
    EXPECT_EQ(ds._pGuiStatus, &gs);
    EXPECT_EQ(ds._pUserCB, &DummyCB);
    EXPECT_EQ(ds._pAcqBlock, nullptr);
    EXPECT_EQ(ds._pUsbDevice, nullptr);
    EXPECT_FALSE(ds._bOpened || ds._bFwDownloaded || ds._bNoEeprom || ds._bStreaming);
    EXPECT_FALSE(ds._bRecording || ds._bPlayback);
    EXPECT_TRUE(ds.bNewFile);
    EXPECT_EQ(ds._nFpgaVhfBandIdx, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ds._nPreselId[i], -1);
    for (int i = 0; i < LOGCH_COUNT; ++i)
        EXPECT_EQ(ds._pUsers[i].load(), nullptr);
    EXPECT_STREQ(ds._szSerialNumber, "");
    EXPECT_STREQ(ds._szFwVersion, "");
    EXPECT_STREQ(ds._szHwVersion, "");
}

TEST(DataSource, DemuxBuffersAllocatedOnceAndSized)
{
    GuiStatus gs = GuiStatusDefaults();
    CDataSourceOrvane ds(&gs);
    ASSERT_EQ(ds._AllocDemuxBuffers(), 0);
    AcquisitionBlock* block = ds._pAcqBlock;
    ASSERT_NE(block, nullptr);
    // The same 61 and 110 that test_board_open expects after a successful Open.
    EXPECT_EQ(block->nXfers, 61);
    EXPECT_EQ(block->nPayloadOffset, 110);
    EXPECT_EQ(block->pGuiStatus, &gs);
    EXPECT_EQ(block->pFile.load(), nullptr);
    int32_t* bufs[DEMUX_MAX_ROWS];
    for (int i = 0; i < DEMUX_MAX_ROWS; ++i) {
        bufs[i] = block->pDemuxBuffer[i];
        ASSERT_NE(bufs[i], nullptr);
        // Touch the last word: ASan reports a buffer smaller than its size.
        bufs[i][DEMUX_BUFFER_WORDS[i] - 1] = 1;
    }
    // At rate 3 a paired row needs 16384 * 4 = 65536 words, which is 256 KiB, in buffers 0 and 2.
    // A single row needs 16384 * 2 words, which is 128 KiB, in buffers 1 and 3.
    EXPECT_EQ(DEMUX_BUFFER_WORDS[0] * 4, 256 * 1024);
    EXPECT_EQ(DEMUX_BUFFER_WORDS[1] * 4, 128 * 1024);
    EXPECT_EQ(DEMUX_BUFFER_WORDS[2] * 4, 256 * 1024);
    EXPECT_EQ(DEMUX_BUFFER_WORDS[3] * 4, 128 * 1024);
    // A second allocation keeps the same block and buffers.
    ASSERT_EQ(ds._AllocDemuxBuffers(), 0);
    EXPECT_EQ(ds._pAcqBlock, block);
    for (int i = 0; i < DEMUX_MAX_ROWS; ++i)
        EXPECT_EQ(block->pDemuxBuffer[i], bufs[i]);
    // Freeing sets the block pointer back to null.
    ds._FreeDemuxBuffers();
    EXPECT_EQ(ds._pAcqBlock, nullptr);
}
