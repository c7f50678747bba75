/*
 * Converts between a memory record and the Memories Manager's text form, and derives the manager's
 * search conditions, button states and message texts. Typed position fields are read with a
 * sign-aware number reader that clamps out-of-range parts instead of failing. Mode lists use
 * 1-based indices where 0 means no entry. None of the functions keeps state beyond its arguments.
 */
#include "memories/MemManagerForm.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/DemodCode.h"
#include "base/AppFormat.h"
#include "base/AppLocaleFormat.h"
#include "db/TrevaskLauncher.h"
#include "memories/AppDbRequest.h"

namespace {

// Truncates to N-1 characters and always terminates; a null source gives an empty string.
template <size_t N>
void SetText(char (&dst)[N], const char* src)
{
    std::snprintf(dst, N, "%s", src != nullptr ? src : "");
}

// A number at the start of the text, read the way "%f" reads it but always
// with '.' as decimal point: leading blanks, an optional sign, then as much
// as forms a number. False when no number starts there.
bool ReadLeadingNumber(const char* text, double* value)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    // from_chars accepts no '+', so the sign is taken here and applied by hand, and a second sign
    // is refused. For example, "  -12.5abc" reads as -12.5, while "+-3" and "abc" fail.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '+' || *p == '-')
        return false;
    double v = 0.0;
    const char* end = p + std::strlen(p);
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    // Overflowing values and words such as "inf" are refused.
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    *value = negative ? -v : v;
    return true;
}

// One coordinate from its three fields; false when the degree field does not
// read. maxDegrees is 90 or 180.
bool ReadCoordinate(const char* degText, const char* minText, const char* secText, int32_t hemisphere,
                    char negativeLetter, double maxDegrees, float* out)
{
    // Missing minutes or seconds count as 0. Degrees and minutes are truncated, while seconds keep
    // their fraction. For example, "45", "30", "36" with hemisphere 'S' gives -(45 + 0.5 + 0.01) =
    // -45.51.
    double d = 0.0, m = 0.0, s = 0.0;
    if (!ReadLeadingNumber(degText, &d))
        return false;
    if (!ReadLeadingNumber(minText, &m))
        m = 0.0;
    if (!ReadLeadingNumber(secText, &s))
        s = 0.0;
    d = std::trunc(d);
    m = std::trunc(m);
    if (d < 0.0)
        d = 0.0;
    // Degrees at or above the limit pin the value to it with minutes and seconds dropped, e.g.
    // longitude "200" gives 180. Negative degrees become 0, because the sign comes only from the
    // hemisphere.
    if (d >= maxDegrees) {
        d = maxDegrees;
        m = 0.0;
        s = 0.0;
    }
    // Out-of-range parts are zeroed rather than carried, e.g. 75 minutes count as 0.
    if (m < 0.0 || m > 59.0)
        m = 0.0;
    if (s < 0.0 || s >= 60.0)
        s = 0.0;
    double v = d + m / 60.0 + s / 3600.0;
    if (hemisphere == negativeLetter)
        v = -v;
    *out = static_cast<float>(v);
    return true;
}

}  // namespace

void MemManagerForm::Clear()
{
    *this = MemManagerForm{};
}

// Unreadable or non-finite text gives 0 and false.
bool MemFormReadFrequencyKHz(const char* text, double* kHz)
{
    double v = 0.0;
    const bool ok = text != nullptr && ParseFloatWithLocalSetting(text, v) && std::isfinite(v);
    *kHz = ok ? v : 0.0;
    return ok;
}

MemFormPosition MemFormReadPosition(const MemManagerForm& form)
{
    // Each coordinate stands on its own: an empty degree field leaves only
    // its own coordinate without a value.
    MemFormPosition p;
    if (!ReadCoordinate(form.latDeg, form.latMin, form.latSec, form.latHemisphere, 'S', 90.0, &p.latitude))
        p.latitude = MEMORY_NO_POSITION;
    if (!ReadCoordinate(form.lonDeg, form.lonMin, form.lonSec, form.lonHemisphere, 'W', 180.0, &p.longitude))
        p.longitude = MEMORY_NO_POSITION;
    return p;
}

// modeIndex is 1-based into modes. An index outside 1..count gives 0 in search mode and 1
// otherwise, and a DAB code also gives 0 in search mode. With modes {A, B}, index 2 returns B.
int32_t MemFormModeTarget(bool searchMode, int32_t modeIndex, const int32_t* modes, int32_t count)
{
    if (modes == nullptr || modeIndex < 1 || modeIndex > count)
        return searchMode ? 0 : 1;
    const int32_t code = modes[modeIndex - 1];
    if (searchMode && code == EDEMOD_DAB)
        return 0;
    return code;
}

// The reverse lookup: the 1-based position of the first matching code, or 0 when the code is
// absent.
int32_t MemFormModeIndex(int32_t code, const int32_t* modes, int32_t count)
{
    for (int32_t i = 0; modes != nullptr && i < count; ++i)
        if (modes[i] == code)
            return i + 1;
    return 0;
}

// Compares before storing, so the result tells whether any condition changed. An unreadable
// frequency stores 0.
bool MemFormUpdateSearch(MemSearchConditions* c, int32_t modeValue, const MemManagerForm& form)
{
    double kHz = 0.0;
    MemFormReadFrequencyKHz(form.freqText, &kHz);
    // Whole Hz (a value within 1e-6 Hz of an integer is that integer);
    // values no frequency can have read as none.
    const double exact = kHz * 1000.0;
    // Only values from 1 Hz up to below 2^31 fit the int32 field; e.g. "7100.5" kHz gives 7100500.
    const int32_t freq = (exact >= 1.0 && exact < 2147483648.0) ? FreqHzFromDouble(exact) : 0;
    const bool changed = c->mode != modeValue || c->freqHz != freq || std::strcmp(c->name, form.name) != 0 ||
                         std::strcmp(c->channelText, form.channelText) != 0;
    c->mode = modeValue;
    c->freqHz = freq;
    SetText(c->name, form.name);
    SetText(c->channelText, form.channelText);
    return changed;
}

// In search mode only Search, Clear and Import are enabled. Outside it, Add needs fewer than
// kMemBankRowsMax rows, and Save and Delete need a selected row.
MemManagerButtonStates MemManagerButtons(bool searchMode, int32_t total, int32_t selectedRow, bool importerRunning)
{
    MemManagerButtonStates b;
    b.enabled[kMemBtnSearch] = true;
    b.highlighted[kMemBtnSearch] = searchMode;
    b.enabled[kMemBtnClear] = searchMode;
    b.bankFull = !searchMode && total >= kMemBankRowsMax;
    b.enabled[kMemBtnAdd] = !searchMode && !b.bankFull;
    b.enabled[kMemBtnSave] = !searchMode && selectedRow >= 0;
    b.enabled[kMemBtnDelete] = !searchMode && selectedRow >= 0;
    b.enabled[kMemBtnImport] = true;
    b.highlighted[kMemBtnImport] = importerRunning;
    return b;
}

const char* MemManagerButtonLabel(int32_t button)
{
    // An index outside 0..kMemBtnCount-1 returns an empty string.
    static const char* const labels[kMemBtnCount] = {"Search mode", "Clear", "Add", "Save", "Delete", "Import"};
    return button >= 0 && button < kMemBtnCount ? labels[button] : "";
}

const char* MemManagerButtonTooltip(int32_t button)
{
    static const char* const tips[kMemBtnCount] = {
        "Toggle between Edit mode and Search mode.",   "Clears all the fields in Search Mode.",
        "Adds a new memory with data filled in.",      "Saves data filled in to the selected memory.",
        "Deletes the selected memory.",                "Launch the Memories Trevask.",
    };
    return button >= 0 && button < kMemBtnCount ? tips[button] : "";
}

std::string MemManagerWarningText(int32_t bits)
{
    // Only a value equal to one of the four constants yields text; any other value gives an empty
    // string.
    switch (bits) {
    case kMemWarnBackupFailed:
        return "Warning! Bakup DB failed. Delete memory not executed.";
    case kMemWarnNoMode:
        return "Warning! Parameter not valid.";
    case kMemWarnNoTrevask: {
        char line[128];
        std::snprintf(line, sizeof line, "Warning! Trevask not found on /%s", kTrevaskExeName);
        return line;
    }
    case kMemWarnBankFull:
        return "Warning! Maximum bank size reached. Add functionality not allowed.";
    default:
        return std::string();
    }
}

std::string MemManagerWriteErrorText(const std::string& sqliteMessage)
{
    return "Warning! Memory not saved: " + sqliteMessage + ".";
}

// Shows Hz as kHz with three decimals, e.g. 14230000 becomes 14230.000.
void MemFormSetFrequency(MemManagerForm* form, double hz)
{
    form->freqText[0] = '\0';
    FormatFloatWithLocalSetting(form->freqText, sizeof form->freqText, hz / 1000.0, 3, false);
}

void MemFormFillFromRecord(MemManagerForm* form, const AppMemoryRecord* r)
{
    // Clearing first means a null record leaves an empty form, and a coordinate without a value
    // keeps empty fields.
    form->Clear();
    if (r == nullptr)
        return;
    MemFormSetFrequency(form, static_cast<double>(r->FreqHz));
    // The record's texts are terminated within their fields.
    SetText(form->name, r->Name);
    SetText(form->channelText, r->ChDescDab);
    // Each coordinate that has a value fills its fields, so that a Save
    // keeps a lone coordinate.
    const bool hasLat = r->latitude > MEMORY_NO_POSITION, hasLon = r->longitude > MEMORY_NO_POSITION;
    const DmsPosition p = LonLatToDms(hasLon ? r->longitude : 0.0f, hasLat ? r->latitude : 0.0f);
    if (hasLat) {
        const int32_t latDeg = p.nLatDegrees, latMin = p.nLatMinutes;
        const float latSec = p.fLatSeconds;
        std::snprintf(form->latDeg, sizeof form->latDeg, "%d", latDeg);
        std::snprintf(form->latMin, sizeof form->latMin, "%d", latMin);
        std::snprintf(form->latSec, sizeof form->latSec, "%0.0f", static_cast<double>(latSec));
        form->latHemisphere = p.cLatHemisphere;
    }
    if (hasLon) {
        const int32_t lonDeg = p.nLonDegrees, lonMin = p.nLonMinutes;
        const float lonSec = p.fLonSeconds;
        std::snprintf(form->lonDeg, sizeof form->lonDeg, "%d", lonDeg);
        std::snprintf(form->lonMin, sizeof form->lonMin, "%d", lonMin);
        std::snprintf(form->lonSec, sizeof form->lonSec, "%0.0f", static_cast<double>(lonSec));
        form->lonHemisphere = p.cLonHemisphere;
    }
}

// Looks at most 16 characters, strips trailing spaces, terminates the label there and returns the
// new length. For example, "News" followed by 12 spaces becomes "News" with length 4. Sixteen
// non-space characters get their terminator written at index 16.
int32_t TrimDabLabel(char* label)
{
    if (label == nullptr)
        return 0;
    int32_t n = 0;
    while (n < 16 && label[n] != '\0')
        ++n;
    while (n > 0 && label[n - 1] == ' ')
        --n;
    label[n] = '\0';
    return n;
}
