// The Memories Manager's form rules without a window: frequency in the
// user's number format, position fields read without the locale, the mode
// choice, search conditions, buttons, the warning line and filling the form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/AppLocaleFormat.h"
#include "memories/MemManagerForm.h"

namespace {

// Switches the number format for one test and back.
class LocaleScope {
public:
    // Saves the current number format before switching. Ok is false when the named locale cannot
    // be set, and tests that need it assert on that.
    explicit LocaleScope(const char* name) : _saved(AppGetNumberFormat())
    {
        _ok = AppSetNumberLocale(name);
    }
    // Restores the saved format even when an ASSERT has left the test early, since leaving the
    // scope still runs the destructor.
    ~LocaleScope() { AppSetNumberFormat(_saved); }
    bool Ok() const { return _ok; }

private:
    AppNumberFormat _saved;
    bool _ok = false;
};

// The size N comes from the array type, so snprintf cuts the text to N-1 bytes and always
// terminates it.
template <size_t N>
void Set(char (&dst)[N], const char* text)
{
    std::snprintf(dst, N, "%s", text);
}

// Only the six coordinate texts and the two hemisphere letters are set; every other field keeps
// the MemManagerForm default.
MemManagerForm Position(const char* latDeg, const char* latMin, const char* latSec, char latH, const char* lonDeg,
                        const char* lonMin, const char* lonSec, char lonH)
{
    MemManagerForm f;
    Set(f.latDeg, latDeg);
    Set(f.latMin, latMin);
    Set(f.latSec, latSec);
    Set(f.lonDeg, lonDeg);
    Set(f.lonMin, lonMin);
    Set(f.lonSec, lonSec);
    f.latHemisphere = latH;
    f.lonHemisphere = lonH;
    return f;
}

TEST(MemManagerForm, FrequencyReadsInTheUsersNumberFormat)
{
    {
        LocaleScope de("de_DE.UTF-8");
        ASSERT_TRUE(de.Ok()) << "de_DE.UTF-8 not installed (scripts/setup-deps.sh)";
        double kHz = -1.0;
        // In this format the dot groups thousands and the comma is the decimal mark, so "9.420,5"
        // reads as 9420.5 kHz.
        ASSERT_TRUE(MemFormReadFrequencyKHz("9.420,5", &kHz));
        EXPECT_DOUBLE_EQ(kHz, 9420.5);
        // A second comma makes the text invalid, and the failure writes 0.0 into the output
        // instead of leaving the earlier value.
        EXPECT_FALSE(MemFormReadFrequencyKHz("9,420,5", &kHz));
        EXPECT_EQ(kHz, 0.0);
    }
    // The inner scope has already restored the previous format; this scope fixes the C format so
    // that "2050.2" uses a decimal point.
    LocaleScope c("C");
    const struct {
        const char* text;
        bool ok;
        double kHz;
    } cases[] = {
        {"9420", true, 9420.0}, {"2050.2", true, 2050.2}, {"", false, 0.0},
        {"abc", false, 0.0},    {"12 kHz", false, 0.0},   {"nan", false, 0.0},
    };
    for (const auto& k : cases) {
        // Starting at -1 shows that a failed read overwrites the output with 0.
        double v = -1.0;
        EXPECT_EQ(MemFormReadFrequencyKHz(k.text, &v), k.ok) << k.text;
        EXPECT_DOUBLE_EQ(v, k.kHz) << k.text;
    }
}

// The value is degrees + minutes/60 + seconds/3600, negated for S or W. For example, 45°30'36"
// gives 45 + 0.5 + 0.01 = 45.51. The cases show the rules: only the whole part of degrees and
// minutes counts, minutes or seconds of 60 or below 0 are dropped, latitude is held to ±90 and
// longitude to ±180, and negative degrees become 0. A leading number is read, so " 12abc" with 6
// minutes gives 12.1.
TEST(MemManagerForm, PositionFieldsFollowTheClampingRules)
{
    const struct {
        MemManagerForm form;
        float lat, lon;
        const char* what;
    } cases[] = {
        {Position("", "", "", 'N', "", "", "", 'E'), MEMORY_NO_POSITION, MEMORY_NO_POSITION, "empty"},
        {Position("", "", "", 'S', "", "", "", 'W'), MEMORY_NO_POSITION, MEMORY_NO_POSITION, "empty, S/W"},
        // A coordinate without degrees is no value; the other one stays.
        {Position("45", "30", "0", 'N', "", "", "", 'E'), 45.5f, MEMORY_NO_POSITION, "lone latitude"},
        {Position("", "30", "0", 'S', "7", "15", "0", 'W'), MEMORY_NO_POSITION, -7.25f, "lone longitude"},
        {Position("abc", "", "", 'N', "10", "", "", 'E'), MEMORY_NO_POSITION, 10.0f, "letters"},
        {Position("95", "10", "10", 'N', "10", "", "", 'E'), 90.0f, 10.0f, "latitude above 90"},
        {Position("90", "30", "30", 'S', "180", "59", "59", 'W'), -90.0f, -180.0f, "poles and date line"},
        {Position("45", "30", "36", 'N', "7", "15", "0", 'E'), 45.51f, 7.25f, "plain"},
        {Position("45", "30", "36", 'S', "7", "15", "0", 'W'), -45.51f, -7.25f, "south and west"},
        {Position("45.9", "30.7", "36", 'N', "7", "", "", 'E'), 45.51f, 7.0f, "whole degrees and minutes"},
        {Position("45", "60", "60", 'N', "7", "-1", "-0.5", 'E'), 45.0f, 7.0f, "minutes/seconds out of range"},
        {Position("45", "x", "", 'N', "7", "", "y", 'E'), 45.0f, 7.0f, "non-numeric minutes/seconds"},
        {Position("-12", "0", "0", 'N', "200", "1", "1", 'E'), 0.0f, 180.0f, "degrees held"},
        {Position(" 12abc", "6", "", 'N', "+3", "", "", 'E'), 12.1f, 3.0f, "leading number"},
        {Position("1e1", "", "", 'N', "0", "0", "59.5", 'E'), 10.0f, 59.5f / 3600.0f, "exponent, seconds"},
    };
    for (const auto& k : cases) {
        // Each coordinate is read on its own, so a missing one leaves the other intact.
        const MemFormPosition p = MemFormReadPosition(k.form);
        EXPECT_NEAR(p.latitude, k.lat, 1e-5) << k.what;
        EXPECT_NEAR(p.longitude, k.lon, 1e-5) << k.what;
    }
}

// The position fields use decimal points whatever the number format is. In "30,5" the comma ends
// the number, so the seconds are 30 and the longitude is 7 + 30/3600.
TEST(MemManagerForm, PositionIgnoresTheLocale)
{
    LocaleScope de("de_DE.UTF-8");
    ASSERT_TRUE(de.Ok());
    // The fields take decimal points only; a comma ends the number.
    const MemFormPosition p = MemFormReadPosition(Position("45", "0", "30.5", 'N', "7", "0", "30,5", 'E'));
    EXPECT_NEAR(p.latitude, 45.0 + 30.5 / 3600.0, 1e-5);
    EXPECT_NEAR(p.longitude, 7.0 + 30.0 / 3600.0, 1e-5);
}

TEST(MemManagerForm, ModeChoice)
{
    // Choice 0 is "-"; choice i from 1 to the count picks modes[i-1], so choice 3 gives 5 and
    // choice 5 gives 11. Choices outside that range give 1 in Edit mode and 0 in Search mode. Code
    // 11 at choice 5 also gives 0 in Search mode.
    const int32_t modes[] = {1, 2, 5, 6, 11};
    // "-" is 1 in Edit mode and "any" in Search mode; DAB+ is searched by text.
    EXPECT_EQ(MemFormModeTarget(false, 0, modes, 5), 1);
    EXPECT_EQ(MemFormModeTarget(true, 0, modes, 5), 0);
    EXPECT_EQ(MemFormModeTarget(false, 3, modes, 5), 5);
    EXPECT_EQ(MemFormModeTarget(true, 3, modes, 5), 5);
    EXPECT_EQ(MemFormModeTarget(false, 5, modes, 5), 11);
    EXPECT_EQ(MemFormModeTarget(true, 5, modes, 5), 0);
    EXPECT_EQ(MemFormModeTarget(false, 6, modes, 5), 1);
    EXPECT_EQ(MemFormModeTarget(true, -1, modes, 5), 0);
    // The reverse lookup gives the choice number: code 6 is modes[3], so its choice is 4 because
    // "-" comes first. A code not in the list, such as 9, falls back to 0.
    EXPECT_EQ(MemFormModeIndex(6, modes, 5), 4);
    EXPECT_EQ(MemFormModeIndex(9, modes, 5), 0);
}

// True means a condition really changed. The frequency text is read as kHz and cut to whole Hz:
// 2050.2 gives 2050200 and 9420.0005 gives 9420000. "-5" sets 0 and counts as a change from
// 9420000, while "1e12" leaves the 0 in place and reports no change.
TEST(MemManagerForm, SearchConditionsChangeOnlyWithTheForm)
{
    LocaleScope c("C");
    MemSearchConditions cond;
    MemManagerForm f;
    EXPECT_FALSE(MemFormUpdateSearch(&cond, 0, f)) << "an empty form is no change";
    Set(f.name, "d'I");
    EXPECT_TRUE(MemFormUpdateSearch(&cond, 0, f));
    EXPECT_STREQ(cond.name, "d'I");
    EXPECT_FALSE(MemFormUpdateSearch(&cond, 0, f));
    Set(f.freqText, "2050.2");
    EXPECT_TRUE(MemFormUpdateSearch(&cond, 0, f));
    EXPECT_EQ(cond.freqHz, 2050200);
    Set(f.freqText, "9420.0005");
    EXPECT_TRUE(MemFormUpdateSearch(&cond, 0, f));
    EXPECT_EQ(cond.freqHz, 9420000) << "cut to whole Hz";
    Set(f.freqText, "-5");
    EXPECT_TRUE(MemFormUpdateSearch(&cond, 0, f));
    EXPECT_EQ(cond.freqHz, 0);
    Set(f.freqText, "1e12");
    EXPECT_FALSE(MemFormUpdateSearch(&cond, 0, f));
    EXPECT_EQ(cond.freqHz, 0);
    EXPECT_TRUE(MemFormUpdateSearch(&cond, 6, f));
    EXPECT_EQ(cond.mode, 6);
    Set(f.channelText, "12C");
    EXPECT_TRUE(MemFormUpdateSearch(&cond, 6, f));
    EXPECT_STREQ(cond.channelText, "12C");
    EXPECT_FALSE(MemFormUpdateSearch(&cond, 6, f));
}

// The arguments are Search mode, the bank's row count, the selected row (-1 for none) and a flag
// that highlights Import. Add stays enabled at 49999 rows but not at 50000, where bankFull is set.
// Search mode enables Clear, highlights Search, and turns off Add, Save and Delete.
TEST(MemManagerForm, ButtonsFollowModeSelectionBankSizeAndImporter)
{
    using B = MemManagerButtonStates;
    const B edit = MemManagerButtons(false, 10, -1, false);
    EXPECT_TRUE(edit.enabled[kMemBtnSearch]);
    EXPECT_FALSE(edit.enabled[kMemBtnClear]);
    EXPECT_TRUE(edit.enabled[kMemBtnAdd]);
    EXPECT_FALSE(edit.enabled[kMemBtnSave]);
    EXPECT_FALSE(edit.enabled[kMemBtnDelete]);
    EXPECT_TRUE(edit.enabled[kMemBtnImport]);
    EXPECT_FALSE(edit.highlighted[kMemBtnSearch]);
    EXPECT_FALSE(edit.highlighted[kMemBtnImport]);
    EXPECT_FALSE(edit.bankFull);

    const B selected = MemManagerButtons(false, 10, 3, true);
    EXPECT_TRUE(selected.enabled[kMemBtnSave]);
    EXPECT_TRUE(selected.enabled[kMemBtnDelete]);
    EXPECT_TRUE(selected.highlighted[kMemBtnImport]);

    const B search = MemManagerButtons(true, 10, 3, false);
    EXPECT_TRUE(search.enabled[kMemBtnClear]);
    EXPECT_FALSE(search.enabled[kMemBtnAdd]);
    EXPECT_FALSE(search.enabled[kMemBtnSave]);
    EXPECT_FALSE(search.enabled[kMemBtnDelete]);
    EXPECT_TRUE(search.highlighted[kMemBtnSearch]);
    EXPECT_FALSE(search.bankFull);

    EXPECT_TRUE(MemManagerButtons(false, 49999, -1, false).enabled[kMemBtnAdd]);
    const B full = MemManagerButtons(false, 50000, -1, false);
    EXPECT_FALSE(full.enabled[kMemBtnAdd]);
    EXPECT_TRUE(full.bankFull);

    EXPECT_STREQ(MemManagerButtonLabel(kMemBtnImport), "Import");
    EXPECT_STREQ(MemManagerButtonTooltip(kMemBtnImport), "Launch the Memories Trevask.");
    // A button number with no label gives an empty text.
    EXPECT_STREQ(MemManagerButtonLabel(99), "");
}

// Only a word with exactly one warning bit gives a text; 0 or two bits together give an empty
// line.
TEST(MemManagerForm, WarningLineShowsOnlyASingleBit)
{
    EXPECT_EQ(MemManagerWarningText(0), "");
    EXPECT_EQ(MemManagerWarningText(kMemWarnBackupFailed), "Warning! Bakup DB failed. Delete memory not executed.");
    EXPECT_EQ(MemManagerWarningText(kMemWarnNoMode), "Warning! Parameter not valid.");
    EXPECT_EQ(MemManagerWarningText(kMemWarnNoTrevask), "Warning! Trevask not found on /trevask");
    EXPECT_EQ(MemManagerWarningText(kMemWarnBankFull),
              "Warning! Maximum bank size reached. Add functionality not allowed.");
    EXPECT_EQ(MemManagerWarningText(kMemWarnNoMode | kMemWarnBankFull), "");
}

TEST(MemManagerForm, FillFromRecordAndBackGivesTheSamePosition)
{
    LocaleScope de("de_DE.UTF-8");
    ASSERT_TRUE(de.Ok());
    AppMemoryRecord r{};
    r.FreqHz = 9420500;
    Set(r.Name, "Côte d'Ivoire");
    Set(r.ChDescDab, "12C");
    // The form shows whole seconds after rounding: 0.9249° is 55.494', which is 55' and 29.64",
    // shown as 30. The longitude works the same way, giving 12' and 24.84", shown as 25. Reading
    // the form back is therefore within one arc-second.
    r.latitude = -33.9249f;    // 33°55'29.6"S
    r.longitude = 151.2069f;   // 151°12'24.8"E
    MemManagerForm f;
    // This field holds text that the fill must overwrite.
    Set(f.lonDeg, "stale");
    MemFormFillFromRecord(&f, &r);
    // The frequency is written in the current number format with three decimals of kHz.
    EXPECT_STREQ(f.freqText, "9.420,500");
    EXPECT_STREQ(f.name, "Côte d'Ivoire");
    EXPECT_STREQ(f.channelText, "12C");
    EXPECT_STREQ(f.latDeg, "33");
    EXPECT_STREQ(f.latMin, "55");
    EXPECT_STREQ(f.latSec, "30");
    EXPECT_EQ(f.latHemisphere, 'S');
    EXPECT_STREQ(f.lonDeg, "151");
    EXPECT_STREQ(f.lonMin, "12");
    EXPECT_STREQ(f.lonSec, "25");
    EXPECT_EQ(f.lonHemisphere, 'E');
    const MemFormPosition p = MemFormReadPosition(f);
    EXPECT_NEAR(p.latitude, r.latitude, 1.0 / 3600.0);
    EXPECT_NEAR(p.longitude, r.longitude, 1.0 / 3600.0);
    double kHz = 0.0;
    ASSERT_TRUE(MemFormReadFrequencyKHz(f.freqText, &kHz));
    EXPECT_DOUBLE_EQ(kHz, 9420.5);

    // A lone coordinate fills only its own fields and reads back as it
    // was; no position leaves the fields empty; a null record empties the
    // form.
    r.latitude = MEMORY_NO_POSITION;
    // When the latitude is missing, its fields are emptied and its hemisphere goes back to N,
    // while the longitude fields keep their values.
    MemFormFillFromRecord(&f, &r);
    EXPECT_STREQ(f.latDeg, "");
    EXPECT_STREQ(f.latMin, "");
    EXPECT_EQ(f.latHemisphere, 'N');
    EXPECT_STREQ(f.lonDeg, "151");
    EXPECT_EQ(f.lonHemisphere, 'E');
    const MemFormPosition lone = MemFormReadPosition(f);
    EXPECT_EQ(lone.latitude, MEMORY_NO_POSITION);
    EXPECT_NEAR(lone.longitude, r.longitude, 1.0 / 3600.0);
    r.longitude = MEMORY_NO_POSITION;
    MemFormFillFromRecord(&f, &r);
    EXPECT_STREQ(f.latDeg, "");
    EXPECT_STREQ(f.lonDeg, "");
    EXPECT_EQ(f.lonHemisphere, 'E');
    // A null record empties every field of the form.
    MemFormFillFromRecord(&f, nullptr);
    EXPECT_STREQ(f.freqText, "");
    EXPECT_STREQ(f.name, "");
}

// Only trailing spaces are cut, leading spaces stay, and the return value is the new length.
TEST(MemManagerForm, TrimDabLabel)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"BBC Radio 4     ", "BBC Radio 4"},
        {"                ", ""},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"  lead  ", "  lead"},
        {"", ""},
    };
    for (const auto& k : cases) {
        // The 17-byte zeroed buffer keeps any 16-byte input terminated.
        char label[17] = {};
        std::memcpy(label, k.in, std::strlen(k.in));
        EXPECT_EQ(TrimDabLabel(label), static_cast<int32_t>(std::strlen(k.out))) << k.in;
        EXPECT_STREQ(label, k.out);
    }
    // A 16-byte label without terminator is read to 16 bytes only.
    char raw[17];
    // The 17th byte is left as 'x'. A length of 16 therefore shows that the read stops at 16
    // bytes, and the two dots mean no trailing space is cut.
    std::memset(raw, 'x', sizeof raw);
    std::memcpy(raw, "Radio 1       ..", 16);
    EXPECT_EQ(TrimDabLabel(raw), 16);
}

}  // namespace
