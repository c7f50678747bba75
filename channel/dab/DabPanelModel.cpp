/*
 * Turns DAB decoder values into what the DAB panels show, without drawing anything. Label bytes go
 * through kDabCharTable into UTF-8, and fixed name tables give the programme types and code rates.
 * The carrier levels of the statistics page become a 64-bin cumulative histogram, and the
 * remaining functions format the TII rows, the channel line and the numbers of the information
 * area. Each function works only from its arguments and constant tables, so they can be called in
 * any order and every frame.
 */
#include "channel/dab/DabPanelModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/AppLocaleFormat.h"
#include "channel/window/TuningTables.h"

// EN 300 401 annex C (ETSI TS 101 756 table 1): codes 0x20-0x7E are ASCII
// but for the national letters below; 0x00, 0x0A, 0x0B, 0x1F end a label.
const uint16_t kDabCharTable[256] = {
    // 0x00
    0x0000, 0x0118, 0x012E, 0x0172, 0x0102, 0x0116, 0x010E, 0x0218,
    0x021A, 0x010A, 0x0000, 0x0000, 0x0120, 0x0139, 0x017B, 0x0143,
    // 0x10
    0x0105, 0x0119, 0x012F, 0x0173, 0x0103, 0x0117, 0x010F, 0x0219,
    0x021B, 0x010B, 0x0147, 0x011A, 0x0121, 0x013A, 0x017C, 0x0000,
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0142, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    // 0x50
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x016E, 0x005D, 0x0141, 0x005F,
    // 0x60
    0x0104, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    // 0x70
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x00AB, 0x016F, 0x00BB, 0x013D, 0x0126,
    // 0x80
    0x00E1, 0x00E0, 0x00E9, 0x00E8, 0x00ED, 0x00EC, 0x00F3, 0x00F2,
    0x00FA, 0x00F9, 0x00D1, 0x00C7, 0x015E, 0x00DF, 0x00A1, 0x0178,
    // 0x90
    0x00E2, 0x00E4, 0x00EA, 0x00EB, 0x00EE, 0x00EF, 0x00F4, 0x00F6,
    0x00FB, 0x00FC, 0x00F1, 0x00E7, 0x015F, 0x011F, 0x0131, 0x00FF,
    // 0xA0
    0x0136, 0x0145, 0x00A9, 0x0122, 0x011E, 0x011B, 0x0148, 0x0151,
    0x0150, 0x20AC, 0x00A3, 0x0024, 0x0100, 0x0112, 0x012A, 0x016A,
    // 0xB0
    0x0137, 0x0146, 0x013B, 0x0123, 0x013C, 0x0130, 0x0144, 0x0171,
    0x0170, 0x00BF, 0x013E, 0x00B0, 0x0101, 0x0113, 0x012B, 0x016B,
    // 0xC0
    0x00C1, 0x00C0, 0x00C9, 0x00C8, 0x00CD, 0x00CC, 0x00D3, 0x00D2,
    0x00DA, 0x00D9, 0x0158, 0x010C, 0x0160, 0x017D, 0x00D0, 0x013F,
    // 0xD0
    0x00C2, 0x00C4, 0x00CA, 0x00CB, 0x00CE, 0x00CF, 0x00D4, 0x00D6,
    0x00DB, 0x00DC, 0x0159, 0x010D, 0x0161, 0x017E, 0x0111, 0x0140,
    // 0xE0
    0x00C3, 0x00C5, 0x00C6, 0x0152, 0x0177, 0x00DD, 0x00D5, 0x00D8,
    0x00DE, 0x014A, 0x0154, 0x0106, 0x015A, 0x0179, 0x0164, 0x00F0,
    // 0xF0
    0x00E3, 0x00E5, 0x00E6, 0x0153, 0x0175, 0x00FD, 0x00F5, 0x00F8,
    0x00FE, 0x014B, 0x0155, 0x0107, 0x015B, 0x017A, 0x0165, 0x0127,
};

// Each label byte indexes kDabCharTable, and the code point is written as one, two or three UTF-8
// bytes. The table holds 16-bit values, so three bytes always suffice. A null label gives an empty
// string.
char* DabLabelToUtf8(const char* label, char* dest, size_t destSize)
{
    // With no room even for the terminator, dest is returned unwritten.
    if (dest == nullptr || destSize == 0)
        return dest;
    size_t o = 0;
    // A null label skips the loop entirely, so the terminator alone is written at dest[0].
    for (int i = 0; i < DAB_LABEL_LEN && label != nullptr; ++i) {
        const uint16_t cp = kDabCharTable[static_cast<uint8_t>(label[i])];
        // A code mapped to 0 ends the label before its 16th byte.
        if (cp == 0)
            break;
        char buf[3];
        size_t len;
        if (cp < 0x80) {
            buf[0] = static_cast<char>(cp);
            len = 1;
        } else if (cp < 0x800) {
            // Example: code point 0x00E9 gives 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
            buf[0] = static_cast<char>(0xC0 | (cp >> 6));
            buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
            len = 2;
        } else {
            // Example: code point 0x20AC gives 0xE2, 0x82, 0xAC.
            buf[0] = static_cast<char>(0xE0 | (cp >> 12));
            buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
            len = 3;
        }
        // One byte is always kept for the terminator, and a character is never split. With
        // destSize 4 and three bytes written, a following two-byte character is dropped because
        // 3+2+1 > 4.
        if (o + len + 1 > destSize)
            break;
        std::memcpy(dest + o, buf, len);
        o += len;
    }
    dest[o] = 0;
    return dest;
}

std::string DabLabelToUtf8(const char* label)
{
    // Sixteen characters of at most three bytes need 49 bytes with the terminator, so this buffer
    // never truncates.
    char buf[255];
    return DabLabelToUtf8(label, buf, sizeof buf);
}

const char* DabProgrammeTypeName(int index)
{
    // Index 31 is the empty name, like any index outside the table; indices 13 and 14 share one
    // name.
    static const char* const kNames[32] = {
        "    ",    "News",     "Affairs", "Info",     "Sport",    "Educate",  "Drama",   "Culture",
        "Science", "Varied",   "Pop",     "Rock",     "Easy",     "Classic",  "Classic", "Music",
        "Weather", "Finance",  "Children", "Factual", "Religion", "Phone In", "Travel",  "Leisure",
        "Jazz",    "Country",  "National", "Oldies",  "Folk",     "Document", "Sci-Fi",  ""};
    return index >= 0 && index < 32 ? kNames[index] : "";
}

const char* DabCodeRateName(int index)
{
    static const char* const kNames[8] = {"1/4", "3/8", "1/2", "3/4", "4/9", "4/7", "2/3", "4/5"};
    return index >= 0 && index < 8 ? kNames[index] : "";
}

DabSnrStats DabComputeSnrStats(const float* values, int n)
{
    DabSnrStats s;
    // A negative count is stored as 0.
    s.n = std::max(n, 0);
    if (values == nullptr || n <= 0)
        return s;
    double sum = 0.0;
    // The greatest value starts at 0, so when all values are negative top becomes -1 and then 10.
    float g = 0.0f;
    for (int i = 0; i < n; ++i) {
        sum += values[i];
        g = std::max(g, values[i]);
    }
    // The mean is taken before the first value is replaced by xMax.
    s.mean = static_cast<float>(sum / n);
    // Example: a greatest value of 23.6 gives int(24.1) - 1 = 23.
    s.top = static_cast<int>(g + 0.5f) - 1;
    if (s.top < 0)
        s.top = 10;
    // This is the next multiple of ten strictly above top: 23 gives (33/10)*10 = 30, 19 gives 20,
    // and 20 gives 30.
    s.xMax = static_cast<float>(static_cast<int>((s.top + 10) / 10) * 10);
    s.values.assign(values, values + n);
    std::vector<float>& v = s.values;
    // Overwriting the first value makes hi at least xMax, so the histogram always reaches the axis
    // end.
    v[0] = s.xMax;
    s.lo = *std::min_element(v.begin(), v.end());
    s.hi = *std::max_element(v.begin(), v.end());
    constexpr int kBins = 64;
    // When all values are equal the width is 0, and every value is counted in bin 0.
    s.binWidth = (s.hi - s.lo) / kBins;
    s.binLeft.resize(kBins);
    s.cumulative.assign(kBins, 0.0f);
    std::vector<int> counts(kBins, 0);
    for (float x : v) {
        int b = s.binWidth > 0.0f ? static_cast<int>((x - s.lo) / s.binWidth) : 0;
        b = std::clamp(b, 0, kBins - 1); // the greatest value falls in the last bin
        ++counts[static_cast<size_t>(b)];
    }
    float run = 0.0f;
    // The cumulative count of the last bin always equals n.
    for (int b = 0; b < kBins; ++b) {
        s.binLeft[static_cast<size_t>(b)] = s.lo + b * s.binWidth;
        run += static_cast<float>(counts[static_cast<size_t>(b)]);
        s.cumulative[static_cast<size_t>(b)] = run;
    }
    return s;
}

void DabSpectrumRange(float shownPoints, int* first, int* count)
{
    // Example: 1536 shown points give g = int(1536 * 0.8) = 1228 and first = int((1536 - 1228) *
    // 0.5) = 154, so the middle 80 % is taken.
    const int g = static_cast<int>(static_cast<int>(shownPoints + 0.5f) * 0.8f);
    *count = std::max(g, 0);
    *first = std::max(static_cast<int>((shownPoints - static_cast<float>(g)) * 0.5f), 0);
}

DabTiiRowText DabTiiRow(const DABTiiEntry& e)
{
    DabTiiRowText t{};
    // The main field is two digits followed by '*' for a reduced entry or a space otherwise, e.g.
    // "07*".
    std::snprintf(t.main, sizeof t.main, "%02d%c", e.mainId, e.reduced ? '*' : ' ');
    std::snprintf(t.sub, sizeof t.sub, "%02d", e.subId);
    // The pattern is shown as uppercase hexadecimal, at least two digits.
    std::snprintf(t.pattern, sizeof t.pattern, "%02hX", static_cast<unsigned short>(e.pattern));
    std::snprintf(t.snr, sizeof t.snr, "%4.1f dB", static_cast<double>(e.level));
    std::snprintf(t.delay, sizeof t.delay, "%4d", static_cast<int>(e.delay));
    t.note = e.reduced ? "Multiple Main detected" : "";
    return t;
}

std::string DabPopupLabel(const std::string& label)
{
    size_t a = 0, b = label.size();
    while (a < b && std::isspace(static_cast<unsigned char>(label[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(label[b - 1])))
        --b;
    std::string s = label.substr(a, b - a);
    // Trimming happens before the cut, so white space just before "##" stays: " A ##x" gives "A ".
    const size_t cut = s.find("##");
    return cut == std::string::npos ? s : s.substr(0, cut);
}

std::string DabAudioModeText(uint8_t sbr, uint8_t dacRate, uint8_t channelMode)
{
    char buf[64];
    // Any SBR value but 1 reads heAACv1, and any channel mode but 2 leaves the last field empty
    // with a trailing space. Example: 1, 1, 2 gives "48kHz heAACv2 + PS".
    std::snprintf(buf, sizeof buf, sbr == 1 ? "%s heAACv2 %s" : "%s heAACv1 %s", dacRate == 1 ? "48kHz" : "32kHz",
                  channelMode == 2 ? "+ PS" : "");
    return buf;
}

std::string DabSnrText(float snrDb) { return LocalFloatText(snrDb, 1, false) + " dB"; }

std::string DabChannelFreqText(double hz) { return "(" + LocalFloatText(hz / 1000.0, 3, false) + " kHz)"; }

DabChannelLineText DabChannelLine(int index, double tunedHz)
{
    // An index outside the table shows the placeholder and the tuned frequency.
    if (index < 0 || index >= kDabChannelCount)
        return {"CH:- - - ", DabChannelFreqText(tunedHz)};
    const DabChannel& ch = kDabChannelTable[index];
    // The frequency shown is the table's channel frequency, not the tuned one.
    return {std::string("CH:") + ch.label + " ", DabChannelFreqText(ch.hz)};
}

std::string DabVolumeText(float volumeDb) { return "Volume " + LocalFloatText(volumeDb, 2, false) + "dBFs"; }

std::string DabFreqErrorText(float hz)
{
    char buf[48];
    // The error is rounded to whole hertz and padded to five characters: -12.6 gives "  -13 Hz".
    std::snprintf(buf, sizeof buf, "%5.0f Hz", static_cast<double>(hz));
    return buf;
}

std::string DabFibText(int fibCount)
{
    char buf[24];
    // Example: 7 gives " 7/12".
    std::snprintf(buf, sizeof buf, "%2d/12", fibCount);
    return buf;
}

DabCirAxis DabCirAxisFor(const float* values, int count)
{
    DabCirAxis a;
    // With count 0 or no finite value the peak stays far below 0, so the default top of 0 dB and 9
    // ticks remain.
    float peak = -1e30f;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(values[i]))
            peak = std::max(peak, values[i]);
    // At most 40 dB above 0: a larger value is no level of this display.
    if (peak > 0.0f)
        a.top = 5.0 * std::ceil(std::min(peak, 40.0f) / 5.0f);
    // Example: a strongest point of 2.3 dB gives top 5 and (5+40)/5 + 1 = 10 ticks. A peak of 100
    // dB is cut to 40, giving top 40 and 17 ticks.
    a.ticks = static_cast<int>((a.top - a.bottom) / 5.0 + 0.5) + 1;
    return a;
}
