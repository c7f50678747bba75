// The receiver status record: its byte layout against an independent struct
// packing, the load rule for stored copies and the validation of bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "base/GuiStatus.h"

namespace {

// Checks the receiver status record against a Python reference script whose output holds two kinds
// of whitespace-separated lines: "record <name> <hex>" lines with raw record bytes, and lines with
// any other first word of the form "<kind> <name> <field> <value>" with one expected field value.
// LoadReference parses that output once per suite into a Reference. ExpectFields checks each
// expected value through the matching getter from Fields. The fixture tests compare
// GuiStatusDefaults and GuiStatusLoadStored byte for byte with those records. The remaining tests
// drive GuiStatusValidate and GuiStatusSampleRate without the script.
struct Reference {
    // Raw record bytes keyed by the name on the record line, such as "default", "full" or "old34".
    std::map<std::string, std::vector<uint8_t>> records;
    // Expected values keyed first by record name, then by the field names used in Fields.
    std::map<std::string, std::map<std::string, double>> expects;
};

// If the script fails, this returns an empty Reference rather than a partial parse, so each
// fixture test's count check reports "reference script failed" instead of throwing from at().
Reference LoadReference()
{
    Reference ref;
    const test_aids::CommandResult r =
        test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/guistatus_reference.py");
    if (!r.Ok())
        return {};
    const std::string& text = r.out;
    std::istringstream in(text);
    std::string kind, name;
    // Each pass reads the kind and name tokens; the loop ends at the first line where either
    // cannot be extracted.
    while (in >> kind >> name) {
        if (kind == "record") {
            std::string hex;
            in >> hex;
            std::vector<uint8_t> bytes;
            // Reads two hex digits per byte; an odd trailing digit is dropped because i + 1 must
            // stay below the size, so "0a1" gives the single byte 0x0a.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            // A repeated record name replaces the earlier bytes.
            ref.records[name] = bytes;
        } else {
            // Any kind other than "record" is read as an expectation carrying a field name and a
            // value token.
            std::string field, value;
            in >> field >> value;
            // strtod gives 0.0 for a token it cannot parse, and that 0.0 becomes the expected
            // value.
            ref.expects[name][field] = std::strtod(value.c_str(), nullptr);
        }
    }
    return ref;
}

using Getter = std::function<double(const GuiStatus&)>;

// Each getter widens its field to double, so one comparison covers integer flags, the float and
// the doubles. Array elements get their index appended to the name: "dDDCFreq2" reads dDDCFreq[2].
const std::map<std::string, Getter>& Fields()
{
    // A function-local static, built on the first call and shared by every test.
    static const std::map<std::string, Getter> fields = {
        {"reserved", [](const GuiStatus& s) { return double(s.reserved); }},
        {"bDevicePresent", [](const GuiStatus& s) { return double(s.bDevicePresent); }},
        {"nHf1AttIdx", [](const GuiStatus& s) { return double(s.nHf1AttIdx); }},
        {"nHf2AttIdx", [](const GuiStatus& s) { return double(s.nHf2AttIdx); }},
        {"nVhf1AttIdx", [](const GuiStatus& s) { return double(s.nVhf1AttIdx); }},
        {"nVhf2AttIdx", [](const GuiStatus& s) { return double(s.nVhf2AttIdx); }},
        {"hf1PreselOn", [](const GuiStatus& s) { return double(s.hf1PreselOn); }},
        {"hf2PreselOn", [](const GuiStatus& s) { return double(s.hf2PreselOn); }},
        {"vhf1PreampOn", [](const GuiStatus& s) { return double(s.vhf1PreampOn); }},
        {"vhf2PreampOn", [](const GuiStatus& s) { return double(s.vhf2PreampOn); }},
        {"vhfFilterSplit", [](const GuiStatus& s) { return double(s.vhfFilterSplit); }},
        {"nVHFBandIdx", [](const GuiStatus& s) { return double(s.nVHFBandIdx); }},
        {"hf1Enable", [](const GuiStatus& s) { return double(s.hf1Enable); }},
        {"hf2Enable", [](const GuiStatus& s) { return double(s.hf2Enable); }},
        {"hf12Enable", [](const GuiStatus& s) { return double(s.hf12Enable); }},
        {"vhf1Enable", [](const GuiStatus& s) { return double(s.vhf1Enable); }},
        {"vhf2Enable", [](const GuiStatus& s) { return double(s.vhf2Enable); }},
        {"vhf12Enable", [](const GuiStatus& s) { return double(s.vhf12Enable); }},
        {"srchanidx", [](const GuiStatus& s) { return double(s.srchanidx); }},
        {"dDDCFreq0", [](const GuiStatus& s) { return s.dDDCFreq[0]; }},
        {"dDDCFreq1", [](const GuiStatus& s) { return s.dDDCFreq[1]; }},
        {"dDDCFreq2", [](const GuiStatus& s) { return s.dDDCFreq[2]; }},
        {"dDDCFreq3", [](const GuiStatus& s) { return s.dDDCFreq[3]; }},
        {"nFileSource", [](const GuiStatus& s) { return double(s.nFileSource); }},
        {"fCalCleared", [](const GuiStatus& s) { return double(s.fCalCleared); }},
        {"dFreqCalFactor", [](const GuiStatus& s) { return s.dFreqCalFactor; }},
        {"biasOn0", [](const GuiStatus& s) { return double(s.biasOn[0]); }},
        {"biasOn1", [](const GuiStatus& s) { return double(s.biasOn[1]); }},
        {"biasOn2", [](const GuiStatus& s) { return double(s.biasOn[2]); }},
        {"biasOn3", [](const GuiStatus& s) { return double(s.biasOn[3]); }},
    };
    return fields;
}

class GuiStatusReference : public ::testing::Test {
protected:
    // Runs before the first test of the suite, so the script runs once and all three fixture tests
    // share its result.
    static void SetUpTestSuite() { ref = new Reference(LoadReference()); }
    static void TearDownTestSuite()
    {
        delete ref;
        ref = nullptr;
    }

    static void ExpectFields(const GuiStatus& s, const std::string& name)
    {
        // at() throws for a record name the script did not print, which is why each test asserts
        // the count first.
        const auto& expect = ref->expects.at(name);
        // The script must list exactly as many fields as Fields does, so a field added on only one
        // side fails here. ASSERT returns only from this helper, not from the calling test.
        ASSERT_EQ(expect.size(), Fields().size());
        // Exact equality means the script's printed values must parse back to the very same
        // double.
        for (const auto& [field, value] : expect)
            EXPECT_EQ(Fields().at(field)(s), value) << name << " " << field;
    }

    static Reference* ref;
};
// Stays null until SetUpTestSuite runs, and again after TearDownTestSuite.
Reference* GuiStatusReference::ref = nullptr;

} // namespace

TEST_F(GuiStatusReference, DefaultsMatchTheFileLayout)
{
    ASSERT_EQ(ref->records.count("default"), 1u) << "reference script failed";
    const std::vector<uint8_t>& bytes = ref->records.at("default");
    // The size check comes first so that memcmp never reads past the reference bytes.
    ASSERT_EQ(bytes.size(), sizeof(GuiStatus));
    const GuiStatus d = GuiStatusDefaults();
    EXPECT_EQ(std::memcmp(&d, bytes.data(), bytes.size()), 0);
    ExpectFields(d, "default");
    GuiStatus copy = d;
    // Validates a copy, because validation may rewrite fields; 0 means it changed nothing.
    EXPECT_EQ(GuiStatusValidate(&copy), 0);
}

// Every field read from its offset in a full stored record.
TEST_F(GuiStatusReference, FullStoredRecordLoadsFieldForField)
{
    ASSERT_EQ(ref->records.count("full"), 1u) << "reference script failed";
    const std::vector<uint8_t>& bytes = ref->records.at("full");
    GuiStatus s = GuiStatusDefaults();
    GuiStatusLoadStored(&s, bytes.data(), bytes.size());
    ExpectFields(s, "full");
    EXPECT_EQ(std::memcmp(&s, bytes.data(), sizeof s), 0);

    // Bytes beyond the record's 90 are ignored.
    std::vector<uint8_t> longer = bytes;
    // Pads the record to 200 bytes with 0xEE so that any read past the record would show up in the
    // comparison.
    longer.resize(200, 0xEE);
    GuiStatus t = GuiStatusDefaults();
    GuiStatusLoadStored(&t, longer.data(), longer.size());
    EXPECT_EQ(std::memcmp(&t, bytes.data(), sizeof t), 0);
}

// A copy stored by an older program (34 bytes): its enables are kept, the
// rate index, frequencies and calibration factor come from the defaults.
TEST_F(GuiStatusReference, ShortStoredCopyKeepsDefaultsForTheRest)
{
    ASSERT_EQ(ref->records.count("old34"), 1u) << "reference script failed";
    const std::vector<uint8_t>& bytes = ref->records.at("old34");
    ASSERT_EQ(bytes.size(), 34u);
    // s starts zeroed, so every default seen afterwards must have been written by
    // GuiStatusLoadStored itself.
    GuiStatus s{};
    GuiStatusLoadStored(&s, bytes.data(), bytes.size());
    ExpectFields(s, "old34");
    // Packed fields are copied out before the comparison takes a reference.
    EXPECT_EQ(int{s.hf2Enable}, 1);
    EXPECT_EQ(int{s.vhf1Enable}, 1);
    EXPECT_EQ(int32_t{s.srchanidx}, 3);
    EXPECT_EQ(double{s.dDDCFreq[KX4CH_VHF1]}, 98200000.0);
    EXPECT_EQ(double{s.dFreqCalFactor}, 1.0);
}

TEST(GuiStatusLoad, NothingStoredGivesDefaults)
{
    const GuiStatus d = GuiStatusDefaults();
    GuiStatus s{};
    // A null pointer with a nonzero length and, below, a zero length with a valid pointer each
    // count as nothing stored and give the full defaults.
    GuiStatusLoadStored(&s, nullptr, 90);
    EXPECT_EQ(std::memcmp(&s, &d, sizeof s), 0);
    uint8_t one = 0;
    GuiStatusLoadStored(&s, &one, 0);
    EXPECT_EQ(std::memcmp(&s, &d, sizeof s), 0);
}

namespace {

// One validation case: name labels the trace and marks pair cases, spoil writes the bad value, and
// repaired checks the field afterwards.
struct BadValue {
    const char* name;
    std::function<void(GuiStatus&)> spoil;
    std::function<bool(const GuiStatus&)> repaired;
};

} // namespace

// Each out-of-range or non-finite value goes back to its default, once, and
// nothing else changes; a stored record with it loads repaired.
TEST(GuiStatusValidate, BadValuesGoBackToDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const GuiStatus d = GuiStatusDefaults();
    // Repairs differ by field. Attenuator indexes go to 0, the presence and preselector flags to
    // 1, enables and bias flags to 0, the rate index to 3, and each frequency to its own default.
    // A pair enable clears both single enables of its band.
    const std::vector<BadValue> cases = {
        {"HF 1 attenuator 4", [](GuiStatus& s) { s.nHf1AttIdx = 4; }, [](const GuiStatus& s) { return s.nHf1AttIdx == 0; }},
        {"HF 2 attenuator -1", [](GuiStatus& s) { s.nHf2AttIdx = -1; }, [](const GuiStatus& s) { return s.nHf2AttIdx == 0; }},
        {"VHF 1 attenuator huge", [](GuiStatus& s) { s.nVhf1AttIdx = 1 << 30; }, [](const GuiStatus& s) { return s.nVhf1AttIdx == 0; }},
        {"VHF 2 attenuator 7", [](GuiStatus& s) { s.nVhf2AttIdx = 7; }, [](const GuiStatus& s) { return s.nVhf2AttIdx == 0; }},
        {"device flag 2", [](GuiStatus& s) { s.bDevicePresent = 2; }, [](const GuiStatus& s) { return s.bDevicePresent == 1; }},
        {"preselector flag 0xFF", [](GuiStatus& s) { s.hf2PreselOn = 0xFF; }, [](const GuiStatus& s) { return s.hf2PreselOn == 1; }},
        {"filter split 3", [](GuiStatus& s) { s.vhfFilterSplit = 3; }, [](const GuiStatus& s) { return s.vhfFilterSplit == 0; }},
        {"band 2", [](GuiStatus& s) { s.nVHFBandIdx = 2; }, [](const GuiStatus& s) { return s.nVHFBandIdx == 0; }},
        {"enable 2", [](GuiStatus& s) { s.vhf2Enable = 2; }, [](const GuiStatus& s) { return s.vhf2Enable == 0; }},
        {"rate 4", [](GuiStatus& s) { s.srchanidx = 4; }, [](const GuiStatus& s) { return s.srchanidx == 3; }},
        {"rate -1", [](GuiStatus& s) { s.srchanidx = -1; }, [](const GuiStatus& s) { return s.srchanidx == 3; }},
        {"HF 1 frequency NaN", [nan](GuiStatus& s) { s.dDDCFreq[0] = nan; }, [](const GuiStatus& s) { return s.dDDCFreq[0] == 14150000.0; }},
        {"HF 2 frequency negative", [](GuiStatus& s) { s.dDDCFreq[1] = -1.0; }, [](const GuiStatus& s) { return s.dDDCFreq[1] == 14150000.0; }},
        {"VHF 1 frequency infinite", [inf](GuiStatus& s) { s.dDDCFreq[2] = inf; }, [](const GuiStatus& s) { return s.dDDCFreq[2] == 98200000.0; }},
        {"VHF 2 frequency in HF", [](GuiStatus& s) { s.dDDCFreq[3] = 7e6; }, [](const GuiStatus& s) { return s.dDDCFreq[3] == 105000000.0; }},
        {"file source 2", [](GuiStatus& s) { s.nFileSource = 2; }, [](const GuiStatus& s) { return s.nFileSource == 0; }},
        {"calibration flag NaN", [](GuiStatus& s) { s.fCalCleared = std::nanf(""); }, [](const GuiStatus& s) { return s.fCalCleared == 1.0f; }},
        {"calibration factor NaN", [nan](GuiStatus& s) { s.dFreqCalFactor = nan; }, [](const GuiStatus& s) { return s.dFreqCalFactor == 1.0; }},
        {"calibration factor 0", [](GuiStatus& s) { s.dFreqCalFactor = 0.0; }, [](const GuiStatus& s) { return s.dFreqCalFactor == 1.0; }},
        {"calibration factor 2000 ppm", [](GuiStatus& s) { s.dFreqCalFactor = 1.002; }, [](const GuiStatus& s) { return s.dFreqCalFactor == 1.0; }},
        {"bias flag 9", [](GuiStatus& s) { s.biasOn[2] = 9; }, [](const GuiStatus& s) { return s.biasOn[2] == 0; }},
        {"HF pair with HF 1", [](GuiStatus& s) { s.hf12Enable = 1; }, [](const GuiStatus& s) { return s.hf12Enable == 1 && s.hf1Enable == 0 && s.hf2Enable == 0; }},
        {"VHF pair with VHF 2", [](GuiStatus& s) { s.vhf12Enable = 1; s.vhf2Enable = 1; }, [](const GuiStatus& s) { return s.vhf12Enable == 1 && s.vhf1Enable == 0 && s.vhf2Enable == 0; }},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the defaults, so only the spoiled field differs.
        GuiStatus s = d;
        c.spoil(s);
        // Keeps the spoiled record before validation, to be loaded as stored bytes further down.
        GuiStatus stored = s;
        // Expects 1 even in the pair cases, where more than one field changes.
        EXPECT_EQ(GuiStatusValidate(&s), 1);
        EXPECT_TRUE(c.repaired(s));
        // Validating again changes nothing; a single spoiled value comes back
        // to the defaults exactly (a pair keeps its own enable).
        EXPECT_EQ(GuiStatusValidate(&s), 0);
        // Pair cases are left out of the full comparison, because hf12Enable or vhf12Enable stays
        // at 1 while the defaults differ.
        if (std::string(c.name).find("pair") == std::string::npos) {
            EXPECT_EQ(std::memcmp(&s, &d, sizeof s), 0);
        }

        GuiStatus loaded{};
        // Loading the spoiled bytes must match validation's result, so GuiStatusLoadStored applies
        // the same repairs to what it copies.
        GuiStatusLoadStored(&loaded, &stored, sizeof stored);
        EXPECT_EQ(std::memcmp(&loaded, &s, sizeof s), 0);
    }
}

// The limits themselves are valid.
TEST(GuiStatusValidate, LimitsAreKept)
{
    GuiStatus s = GuiStatusDefaults();
    // Each value sits on an edge that validation must accept: attenuator index 3, rate index 0, HF
    // frequencies at 0 and 70e6, VHF frequencies at 70e6 and 240e6, and calibration factor 1.001.
    s.nHf1AttIdx = 3;
    s.srchanidx = 0;
    s.dDDCFreq[KX4CH_HF1] = 0.0;
    s.dDDCFreq[KX4CH_HF2] = 70e6;
    s.dDDCFreq[KX4CH_VHF1] = 70e6;
    s.dDDCFreq[KX4CH_VHF2] = 240e6;
    s.dFreqCalFactor = 1.001;
    GuiStatus before = s;
    EXPECT_EQ(GuiStatusValidate(&s), 0);
    // Byte-for-byte equality proves that validation rewrote nothing, not even with equal values.
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

TEST(GuiStatusSampleRate, RateIndexes)
{
    const struct {
        int32_t idx, rate;
    } cases[] = {{0, 250000}, {1, 500000}, {2, 1000000}, {3, 2000000}, {-1, 0}, {4, 0}, {1 << 30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GuiStatusSampleRate(c.idx), c.rate) << c.idx;
}
