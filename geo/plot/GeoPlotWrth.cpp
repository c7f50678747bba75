// Broadcast list of the geo plot: which stations are on air, the filtered
// and sorted rows the table shows, the passband highlight and the selection
// of a row.
#include <algorithm>
#include <cstring>

#include "base/AppTextUtf8.h"
#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/plot/GeoTableSort.h"

bool AppGuiGEOplot::WrthOnAir(const WrthRecord& r, const AppDateTime& now)
{
    if (r.startHour <= r.endHour) {
        const int t = now.nHour * 3600 + now.nMinute * 60 + now.nSecond;
        const int s = r.startHour * 3600 + r.startMinute * 60 + r.startSecond;
        const int e = r.endHour * 3600 + r.endMinute * 60 + r.endSecond;
        return s <= t && t < e;
    }
    // Across midnight: hours and minutes only, the end minute included.
    const int t = now.nHour * 60 + now.nMinute;
    return t >= r.startHour * 60 + r.startMinute || t <= r.endHour * 60 + r.endMinute;
}

void AppGuiGEOplot::FilterWrthTable(double viewLow, double viewHigh, double passLow, double passHigh)
{
    wrthPassbandIds.clear();
    const bool highlight = appGuiSettings.bHighlightMemories;
    if (wrthRefilter == 0 && !highlight)
        return;
    nowClock->dt = NowUtc();
    const AppDateTime& now = nowClock->dt;
    const int weekday = std::clamp<int>(now.nWeekday, 0, 6);
    const std::vector<WrthRecord>* records = wrthList != nullptr ? &wrthList->records : nullptr;
    if (highlight && records != nullptr)
        for (const WrthRecord& r : *records)
            if (passLow <= r.frequency && r.frequency <= passHigh)
                wrthPassbandIds.push_back(r.id);
    // What the shown rows depend on: with nothing of it changed (the common
    // case while the highlight option rebuilds every frame) the rows stand.
    const WrthFilterKey key{records != nullptr ? records->data() : nullptr,
                            records != nullptr ? records->size() : 0,
                            viewLow,
                            viewHigh,
                            wrthTimeFilter,
                            wrthFreqFilter,
                            now.nHour * 3600 + now.nMinute * 60 + now.nSecond,
                            weekday,
                            wrthSortColumn,
                            wrthSortDirection};
    if (wrthRefilter == 0 && key == _wrthKey)
        return;
    _wrthKey = key;
    wrthShown.clear();
    if (records != nullptr) {
        for (const WrthRecord& r : *records) {
            const bool timeOk = wrthTimeFilter == 0 || (WrthOnAir(r, now) && r.dayFlags[weekday] != 0);
            const bool freqOk = wrthFreqFilter == 0 || (viewLow <= r.frequency && r.frequency <= viewHigh);
            if (timeOk && freqOk)
                wrthShown.push_back(r);
        }
    }
    GeoSortRowsBy(wrthShown, wrthSortColumn, wrthSortDirection, CompareWrthRecords);
    wrthRefilter = 0;
}

void AppGuiGEOplot::SelectWrthRow(int row)
{
    if (row < 0 || row >= static_cast<int>(wrthShown.size()))
        return;
    const WrthRecord& r = wrthShown[static_cast<std::size_t>(row)];
    selectedWrthRow = row;
    selectedWrthId = r.id;
    wrthTuneRequest = r.frequency * 1000.0f;
    selectedWrthFreq = r.frequency * 1000.0f;
    markCaller.ClearKeepId();
    AppCopyTextCut(markCaller.name, sizeof markCaller.name, r.program.c_str());
    markCaller.longitude = r.longitude;
    markCaller.latitude = r.latitude;
    markCalled.ClearKeepId();
    redrawRequest = 1;
}
