// What the settings panel and the status line decide, apart from drawing:
// typed times and dates, time steps, level bounds, table changes, the Data
// Time commit, the live follow and the status-line texts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/AppTextUtf8.h"
#include "base/AppFormat.h"
#include "base/AppLocaleFormat.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/downloads/NoaaFileExchange.h"

namespace {

// Two or four decimal digits at text[at ...]; false when any is missing.
bool ReadDigits(const char* text, int at, int count, int* out)
{
    // The length is checked first, so the loop never reads past the terminator; for "12:30" the
    // hour is read at 0 and the minute at 3, and the separator between them is not checked.
    if (std::strlen(text) < static_cast<std::size_t>(at + count))
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

AppDateTime ShiftMinutes(AppDateTime t, int minutes)
{
    // Adding to the minute can leave it out of range, for example 23:50 plus 15; carrying it into
    // the other fields is left to CAppDateTime::Normalize.
    t.nMinute += minutes;
    return CAppDateTime::Normalize(t);
}

}  // namespace

bool AppGuiGEOplot::EnterTimeText(const char* text)
{
    int hour = 0, minute = 0;
    if (text == nullptr || !ReadDigits(text, 0, 2, &hour) || !ReadDigits(text, 3, 2, &minute))
        return false;
    AppDateTime& t = plotTime->dt;
    // An unchanged time returns false in the same way as an out-of-range time; negative values
    // cannot occur because only digits are accepted.
    if ((hour == t.nHour && minute == t.nMinute) || hour > 23 || minute > 59)
        return false;
    t.nHour = hour;
    t.nMinute = minute;
    // Seconds are zeroed, so a typed time always lands on a whole minute.
    t.nSecond = 0;
    return true;
}

bool AppGuiGEOplot::EnterDateText(const char* text)
{
    int day = 0, month = 0, year = 0;
    // The expected form is dd/mm/yyyy, with the year read as four digits starting at offset 6.
    if (text == nullptr || !ReadDigits(text, 0, 2, &day) || !ReadDigits(text, 3, 2, &month) ||
        !ReadDigits(text, 6, 4, &year))
        return false;
    AppDateTime& t = plotTime->dt;
    if (day == t.nDay && month == t.nMonth && year == t.nYear)
        return false;
    // The real month length: 29 February is taken in leap years.
    if (month < 1 || month > 12 || day < 1 || day > AppDaysInMonth(year, month))
        return false;
    t.nDay = day;
    t.nMonth = month;
    t.nYear = year;
    return true;
}

void AppGuiGEOplot::StepPlotTime(int minutes) { plotTime->dt = ShiftMinutes(plotTime->dt, minutes); }

bool AppGuiGEOplot::ApplyLevels(const double c[6])
{
    double* stored[6] = {&tecMin, &tecMax, &fof2Min, &fof2Max, &hmf2Min, &hmf2Max};
    static const double kHigh[6] = {100, 100, 28, 28, 1000, 1000};
    bool differs = false;
    // Nothing is written when all six values already match the stored levels.
    for (int i = 0; i < 6; ++i)
        differs = differs || c[i] != *stored[i];
    if (!differs)
        return false;
    // The ! form also rejects NaN; a single bad value rejects the whole set, so the stored levels
    // are never partly updated.
    for (int i = 0; i < 6; ++i)
        if (!(c[i] >= 0.0 && c[i] <= kHigh[i]))
            return false;
    for (int i = 0; i < 6; ++i)
        *stored[i] = c[i];
    return true;
}

void AppGuiGEOplot::OnTableModeChanged()
{
    // Both marks are cleared on every table change, and the branch below can then set the caller
    // mark again from the new table's selection.
    markCaller.Reset();
    markCalled.Reset();
    if (tableMode == 0) {
        callerScrollRow = -1;
        // The record is copied between WaitWithTimeout and WsjtxReleaseTable, and SelectCaller
        // gets that copy only after the release; a row index past the end selects nothing.
        if (callerTable != nullptr && selectedCallerRow >= 0 && WaitWithTimeout(callerTable) == 0) {
            WsjtxCallerRecord copy{};
            const bool inside = selectedCallerRow < static_cast<int>(callerTable->callers.size());
            if (inside)
                copy = callerTable->callers[static_cast<std::size_t>(selectedCallerRow)];
            WsjtxReleaseTable(callerTable);
            if (inside)
                SelectCaller(copy, selectedCallerRow);
        }
    } else if (tableMode == 1) {
        wrthScrollRow = -1;
        if (selectedWrthRow >= 0 && selectedWrthRow < static_cast<int>(wrthShown.size())) {
            const WrthRecord& r = wrthShown[static_cast<std::size_t>(selectedWrthRow)];
            // The WRTH program name is cut to fit the mark's name field, and the locator is
            // emptied because the mark uses the row's longitude and latitude.
            AppCopyTextCut(markCaller.name, sizeof markCaller.name, r.program.c_str());
            markCaller.locator[0] = '\0';
            markCaller.longitude = r.longitude;
            markCaller.latitude = r.latitude;
        }
    }
    wrthRefilter = 1;
    redrawRequest = 1;
}

void AppGuiGEOplot::CommitDataTime(uint8_t live, uint8_t keepAll, uint8_t utc)
{
    if (utc == 0 && live == 1) {
        // A live request in local time is moved back by localToUtcMinutes, so 14:00 local with an
        // offset of 120 asks for 12:00.
        noaaExchange->requestTime = ShiftMinutes(plotTime->dt, -localToUtcMinutes);
    } else {
        noaaExchange->requestTime = plotTime->dt;
        if (live == 0)
            utc = 1;   // browsing always runs in UTC
    }
    noaaExchange->live = live;
    utcTime = utc;
    noaaExchange->keepAllFiles = keepAll;
    wrthRefilter = 1;
}

void AppGuiGEOplot::LiveFollow()
{
    if (noaaExchange == nullptr || noaaExchange->live == 0)
        return;
    const AppDateTime& f = noaaExchange->fileTime;
    AppDateTime& p = plotTime->dt;
    // When the file time equals the plot time in all six fields, there is nothing to follow.
    if (f.nHour == p.nHour && f.nMinute == p.nMinute && f.nSecond == p.nSecond && f.nYear == p.nYear &&
        f.nMonth == p.nMonth && f.nDay == p.nDay)
        return;
    const AppDateTime before = p;
    // The time and the date are taken separately, and each only when it is in range, so a valid
    // time can be taken with a date that is not.
    if (f.nHour >= 0 && f.nHour <= 23 && f.nMinute >= 0 && f.nMinute <= 59) {
        p.nHour = f.nHour;
        p.nMinute = f.nMinute;
        p.nSecond = 0;
    }
    if (f.nMonth >= 1 && f.nMonth <= 12 && f.nDay >= 1 && f.nDay <= AppDaysInMonth(f.nYear, f.nMonth)) {
        p.nYear = f.nYear;
        p.nMonth = f.nMonth;
        p.nDay = f.nDay;
    }
    // A file time that cannot be taken (none yet) changes nothing.
    if (std::memcmp(&before, &p, sizeof(p)) != 0)
        wrthRefilter = 1;
}

std::string AppGuiGEOplot::PlotTimeText() const
{
    // In local mode the shown time is the plot time moved back by localToUtcMinutes.
    const AppDateTime t = utcTime != 0 ? plotTime->dt : ShiftMinutes(plotTime->dt, -localToUtcMinutes);
    char text[CAppDateTime::TEXT_SIZE];
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d %02d:%02d", t.nDay, t.nMonth, t.nYear, t.nHour, t.nMinute);
    // The same text is also kept in plotTime->szText, cut to its TEXT_SIZE.
    std::snprintf(plotTime->szText, CAppDateTime::TEXT_SIZE, "%s", text);
    return text;
}

std::string AppGuiGEOplot::StatusValueText(bool downloadEnabled) const
{
    if (!downloadEnabled)
        return "Download NOAA file not enabled!";
    // A coordinate of -361 or less means the cursor is not over the map.
    if (cursorLon <= -361.0f || cursorLat <= -361.0f)
        return "-";
    const float x = cursorPixel.x, y = cursorPixel.y;
    const double s = viewLatSpan * 364.0 / 180.0;
    // The cursor pixel becomes a grid row from the view's latitude window and a longitude from its
    // longitude window; with a view centred on 0 that spans 360, x at the left edge gives v = 0
    // and column 180, and v = 200 gives column 20.
    double row = std::fabs(-90.0 - (viewLatCenter - viewLatSpan / 2.0)) / 180.0 * 364.0 + s * (1.0 - y / textureHeight);
    const double v = std::fabs(-180.0 - (viewLonCenter - viewLonSpan / 2.0)) + x / textureWidth * viewLonSpan;
    double column = v > 180.0 ? v - 180.0 : v + 180.0;
    if (!(row >= 0.0))
        row = 0.0;
    if (!(column >= 0.0))
        column = 0.0;
    // Rows are 360 cells wide; an index outside the grid falls back to cell 0, so a bad position
    // reads the first cell instead of going out of bounds.
    long index = static_cast<long>(row) * 360 + static_cast<long>(column);
    if (index >= static_cast<long>(FORECAST_GRID_SIZE) || index < 0)
        index = 0;
    char number[64] = "";
    char text[128];
    // shownField 1 converts nmf2 to foF2 in MHz, 2 shows HmF2, and any other value shows TEC.
    if (shownField == 1) {
        FormatFloatWithLocalSetting(number, sizeof(number), Nmf2ToFof2(nmf2Field[static_cast<std::size_t>(index)]), 2,
                                    false);
        std::snprintf(text, sizeof(text), "%s MHz", number);
    } else {
        const bool tec = shownField != 2;
        const float value = (tec ? tecField : hmf2Field)[static_cast<std::size_t>(index)];
        char units[33] = {};
        // 32 bytes go into a zeroed 33-byte buffer, so the text always ends even when the units
        // field has no terminator.
        std::memcpy(units, tec ? tecUnits : hmf2Units, 32);
        FormatFloatWithLocalSetting(number, sizeof(number), value, 2, false);
        std::snprintf(text, sizeof(text), "%s %s", number, units);
    }
    return text;
}

std::string AppGuiGEOplot::StatusPositionText() const
{
    if (cursorLon <= -361.0f || cursorLat <= -361.0f)
        return "-";
    const DmsPosition p = LonLatToDms(cursorLon, cursorLat);
    char text[64];
    // Only degrees and minutes are shown, latitude first.
    std::snprintf(text, sizeof(text), "%3d\xC2\xB0%2d'%c %3d\xC2\xB0%2d'%c", p.nLatDegrees, p.nLatMinutes,
                  p.cLatHemisphere, p.nLonDegrees, p.nLonMinutes, p.cLonHemisphere);
    return text;
}
