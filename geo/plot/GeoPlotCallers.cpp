// WSJT-X caller selection, clearing and the per-frame upkeep of the caller
// table: expiry, locator links, background callsign lookups and what their
// results change in the callers and links.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/AppTextUtf8.h"
#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/udp/Maidenhead.h"

namespace {

// Half a day in seconds. It is the age threshold that tells a midnight crossing apart from a
// sender clock running slightly ahead.
constexpr int kHalfDay = 12 * 3600;

// Returns seconds since midnight, 0 to 86399 for valid fields. The date is ignored, so every
// comparison built on this value wraps at midnight.
int SecondsOfDay(const std::tm& t) { return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec; }
int SecondsOfDay(const WsjtxCallTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// Copies an AppDateTime into std::tm field by field, making the month 0-based and the year
// relative to 1900. The weekday is remapped by (nWeekday + 1) % 7, so 6 becomes 0. All other tm
// fields stay zero.
std::tm ToTm(const AppDateTime& d)
{
    std::tm t{};
    t.tm_sec = d.nSecond;
    t.tm_min = d.nMinute;
    t.tm_hour = d.nHour;
    t.tm_mday = d.nDay;
    t.tm_mon = d.nMonth - 1;
    t.tm_year = d.nYear - 1900;
    t.tm_wday = (d.nWeekday + 1) % 7;
    return t;
}

// a <= b, compared by year, month, day, hour, minute, second.
bool NotLater(const AppDateTime& a, const AppDateTime& b)
{
    // Fields are compared raw, most significant first, so both values must be normalized. Equal
    // times return true.
    const int32_t ka[6] = {a.nYear, a.nMonth, a.nDay, a.nHour, a.nMinute, a.nSecond};
    const int32_t kb[6] = {b.nYear, b.nMonth, b.nDay, b.nHour, b.nMinute, b.nSecond};
    for (int i = 0; i < 6; ++i)
        if (ka[i] != kb[i])
            return ka[i] < kb[i];
    return true;
}

}  // namespace

// Selects a caller for the table and the map. It starts a foreground lookup when lookups are
// enabled, records the selected id and row, and sets markCaller from the record. markCalled is set
// from the link of the called station when one exists. It then forces a locator-link rescan and
// requests a redraw. Always returns 0.
int AppGuiGEOplot::SelectCaller(const WsjtxCallerRecord& record, int row)
{
    char called[16] = {};
    // An invalid called callsign becomes all zeros, so markCalled gets an empty name.
    if (ValidateCallsign(record.called, called) != 0)
        std::memset(called, 0, sizeof(called));
    if (appGuiSettings.bQrzLookup) {
        lookupSelection->SetAccount(appGuiSettings.szQrzUser, appGuiSettings.szQrzPassword);
        // The caller result goes to slot 2 and the called result to slot 3 of lookupSelection.
        // UpdateCallerTable copies them into lookupResults[2] and [3], which LookupForms shows for
        // the selection.
        lookupSelection->SetParams(2, record.caller, record.locator, 3, called);
        lookupWindowOpen = 1;
        lookupWindowToFront = 1;
    }
    selectedCallerId = record.id;
    bool found = false;
    WsjtxLocatorLink link{};
    if (callerTable != nullptr) {
        // The table view calls this while it holds the busy flag.
        const bool take = !tableHeld;
        if (!take || WaitWithTimeout(callerTable) == 0) {
            for (const WsjtxLocatorLink& l : callerTable->links)
                if (std::memcmp(l.callsign, called, 16) == 0) {
                    link = l;
                    found = true;
                    break;
                }
            if (take)
                WsjtxReleaseTable(callerTable);
        }
    }
    markCaller.ClearKeepId();
    std::memcpy(markCaller.name, record.caller, 16);
    // At most 15 characters of the caller fit in name.
    markCaller.name[15] = '\0';
    AppCopyTextCut(markCaller.locator, sizeof markCaller.locator, record.locator);
    markCaller.longitude = record.longitude;
    markCaller.latitude = record.latitude;
    markCalled.ClearKeepId();
    std::memcpy(markCalled.name, called, 16);
    if (found) {
        AppCopyTextCut(markCalled.locator, sizeof markCalled.locator, link.locator);
        markCalled.longitude = link.longitude;
        markCalled.latitude = link.latitude;
    }
    // A zeroed tm has 0 seconds of day, so UpdateCallerTable's more-than-5-seconds test passes on
    // its next run, except within 5 s of midnight, and rescans links for the new locator.
    lastLinkScan = std::tm{};
    selectedCallerRow = row;
    redrawRequest = 1;
    return 0;
}

// Clears the selection marks even when there is no table. The caller and link lists are cleared
// only under the busy flag.
void AppGuiGEOplot::ResetWSJTXTable()
{
    selectedCallerId = -1;
    markCaller.ClearKeepId();
    markCalled.ClearKeepId();
    if (callerTable == nullptr)
        return;
    // On this timeout the lists keep their contents.
    if (WaitWithTimeout(callerTable) == 121) {
        std::printf("AppGuiGEOplot::ResetWSJTXTable %d. Wait Semaphoro timeout error.\n",
                    static_cast<int>(channelIndex));
        return;
    }
    callerTable->callers.clear();
    callerTable->links.clear();
    WsjtxReleaseTable(callerTable);
}

// Runs at most once per change of more than 5 s in the time of day since lastExpiryCheck.
// Precondition: callerTable is not null.
bool AppGuiGEOplot::DeleteExpiredCallers()
{
    const std::tm now = ToTm(NowUtc());
    const int nowSec = SecondsOfDay(now);
    if (std::abs(nowSec - SecondsOfDay(lastExpiryCheck)) <= 5)
        return false;
    if (deleteTimeoutIndex < 0 || deleteTimeoutIndex >= kGeoTimeoutCount) {
        lastExpiryCheck = now;   // no time-out chosen: nothing expires
        return false;
    }
    // kGeoTimeoutMinutes holds minutes; timeout is in seconds.
    const int timeout = 60 * kGeoTimeoutMinutes[deleteTimeoutIndex];
    auto& callers = callerTable->callers;
    for (const WsjtxCallerRecord& c : callers) {
        // The stamps are times of day: an age below -12 h is one that
        // crossed midnight; a smaller negative age is a sender whose clock
        // runs a little ahead of ours, heard just now.
        int age = nowSec - SecondsOfDay(c.lastCall);
        // If now is 00:00:30 (30 s) and the last call was 23:59:50 (86390 s), the age is -86360
        // and becomes 40 s. If now is 100 s and the last call was 102 s, the age is -2 and is
        // clamped to 0.
        if (age < -kHalfDay)
            age += 86400;
        else if (age < 0)
            age = 0;
        // A caller expires only when its age exceeds the timeout; an age equal to the timeout is
        // kept.
        if (timeout - age >= 0)
            continue;
        if (c.id < 0)
            break;
        const int32_t id = c.id;
        // Removes every record and link with that id. The immediate return is needed because the
        // erase invalidates the loop's iterators. lastExpiryCheck stays unchanged, so the next
        // frame scans again at once, and one expired caller is deleted per frame.
        std::erase_if(callers, [id](const WsjtxCallerRecord& r) { return r.id == id; });
        std::erase_if(callerTable->links, [id](const WsjtxLocatorLink& l) { return l.id == id; });
        return true;
    }
    // Stamped only after a full scan that deleted nothing.
    lastExpiryCheck = now;
    return false;
}

// Rebuilds list with every caller (source 1) and every called-station link (source 0) whose
// locator matches all 16 bytes of locator, leaving out entries whose id is selectedId. A null or
// empty locator, or a missing table, gives an empty list.
void AppGuiGEOplot::FindLocatorLinks(std::vector<GeoMapMark>& list, const char* locator, int32_t selectedId)
{
    list.clear();
    if (locator == nullptr || locator[0] == '\0' || callerTable == nullptr)
        return;
    for (const WsjtxCallerRecord& c : callerTable->callers) {
        if (std::memcmp(c.locator, locator, 16) != 0 || c.id == selectedId)
            continue;
        GeoMapMark m;
        m.Reset();
        AppCopyTextCut(m.name, sizeof m.name, c.caller);
        m.id = c.id;
        m.source = 1;
        list.push_back(m);
    }
    for (const WsjtxLocatorLink& l : callerTable->links) {
        if (std::memcmp(l.locator, locator, 16) != 0 || l.id == selectedId)
            continue;
        GeoMapMark m;
        m.Reset();
        AppCopyTextCut(m.name, sizeof m.name, l.callsign);
        m.id = l.id;
        m.source = 0;
        list.push_back(m);
    }
}

// Plans at most one background lookup: the first caller never looked up, or whose last lookup is
// at least 1440 minutes old. When that caller's called callsign is valid and has no link yet, a
// second lookup of the called station is added. UpdateCallerTable calls this only when nothing is
// pending.
void AppGuiGEOplot::ScheduleLookups()
{
    if (!appGuiSettings.bQrzLookup || callerTable == nullptr)
        return;
    nowClock->dt = NowUtc();
    WsjtxCallerRecord* due = nullptr;
    for (WsjtxCallerRecord& c : callerTable->callers) {
        // A zero year marks a caller that was never looked up.
        if (c.lastLookup.nYear == 0) {
            due = &c;
            break;
        }
        AppDateTime next = c.lastLookup;
        // Adds a day as minutes and lets Normalize carry it, so a lookup at 10:00 on one day is
        // due again from 10:00 on the next.
        next.nMinute += 1440;
        if (NotLater(CAppDateTime::Normalize(next), nowClock->dt)) {
            due = &c;
            break;
        }
    }
    if (due == nullptr)
        return;
    int32_t second = -1;
    char called[16] = {};
    if (ValidateCallsign(due->called, called) == 0) {
        bool known = false;
        for (const WsjtxLocatorLink& l : callerTable->links)
            known = known || std::memcmp(l.callsign, called, 16) == 0;
        if (!known) {
            // A placeholder link with no position is added at once, so the same called station is
            // not planned again. It carries the caller's id, so expiry drops it together with that
            // caller.
            WsjtxLocatorLink link{};
            std::memcpy(link.callsign, called, 16);
            link.longitude = link.latitude = kGeoNoPosition;
            link.id = due->id;
            callerTable->links.push_back(link);
            std::memcpy(pendingCalled, called, 16);
            // A second value of 1 asks for the called station in slot 1; -1 asks for no second
            // lookup.
            second = 1;
        }
    } else {
        std::memset(called, 0, sizeof(called));
    }
    lookupBackground->SetAccount(appGuiSettings.szQrzUser, appGuiSettings.szQrzPassword);
    // Every plan is a new lookup, also of the callsigns asked last time: only
    // the answer under its own number is taken.
    const uint32_t sequence = lookupBackground->SetParams(0, due->caller, due->locator, second, called, true);
    if (sequence == 0) {
        // Dropped (an earlier request still waits): plan again next frame.
        if (second == 1)
            callerTable->links.pop_back();
        std::memset(pendingCalled, 0, sizeof(pendingCalled));
        return;
    }
    char posted[16];
    AppCopyTextCut(posted, sizeof posted, due->caller);
    nowClock->dt = NowUtc();
    // Stamped only once the request is accepted, so a dropped request leaves the caller due.
    due->lastLookup = nowClock->dt;
    // UpdateCallerTable checks a slot-0 answer against pendingCaller and pendingSequence. While
    // pendingCaller is set, no new lookup is planned.
    std::memcpy(pendingCaller, posted, 16);
    pendingSequence = sequence;
}

// Applies a caller lookup to every record whose caller equals the result's call or xref. Returns
// true only when some record's locator was replaced by the result's grid.
bool AppGuiGEOplot::ApplyLookupToCallers(const QrzLookupResult& r)
{
    bool replaced = false;
    const bool notFound = (r.flags & QRZ_NOT_FOUND) != 0;
    // A lookup that failed (download, service or file error) says nothing
    // about the callsign.
    if (!notFound && (r.flags & QRZ_DATA_READ) == 0)
        return false;
    for (WsjtxCallerRecord& c : callerTable->callers) {
        if (std::memcmp(c.caller, r.call, 16) != 0 && std::memcmp(c.caller, r.xref, 16) != 0)
            continue;
        // A mismatch compares only the first four characters. Caller JO22 with result grid JO22ab
        // is no mismatch and is replaced by JO22ab. Result grid FN31pr is a mismatch and leaves
        // "JO22 !" in place.
        const bool mismatch = !notFound && r.grid[0] != '\0' && std::strncmp(c.locator, r.grid, 4) != 0;
        if (std::memcmp(c.locator, r.grid, 16) == 0)
            continue;
        // Limits the text to 14 characters so the 20-byte buffer holds it plus a two-character
        // suffix. AppCopyTextCut then cuts the result to the field size.
        c.locator[14] = c.locator[15] = '\0';
        char marked[20];
        // For a four-character locator the suffix lands at index 5, so JO22 becomes "JO22 ?". The
        // index-5 test, here and for '!', keeps the suffix from being appended twice.
        if (notFound && c.locator[5] != '?') {
            std::snprintf(marked, sizeof(marked), "%s ?", c.locator);
            AppCopyTextCut(c.locator, sizeof c.locator, marked);
            continue;
        }
        if (mismatch && c.locator[5] != '!' && c.locator[0] != '\0') {
            std::snprintf(marked, sizeof(marked), "%s !", c.locator);
            AppCopyTextCut(c.locator, sizeof c.locator, marked);
        } else if (c.locator[0] == '\0') {
            AppCopyTextCut(c.locator, sizeof c.locator, r.grid);
            c.longitude = static_cast<float>(LocatorToLongitude(c.locator));
            c.latitude = static_cast<float>(LocatorToLatitude(c.locator));
        }
        // A found, matching, nonempty grid overwrites the locator, even one just filled above. The
        // position comes from the result when it has one, otherwise from the grid.
        if (!notFound && !mismatch && r.grid[0] != '\0') {
            std::memcpy(c.locator, r.grid, 16);
            if (r.longitude != kGeoNoPosition) {
                c.longitude = r.longitude;
                c.latitude = r.latitude;
            } else {
                c.longitude = static_cast<float>(LocatorToLongitude(r.grid));
                c.latitude = static_cast<float>(LocatorToLatitude(r.grid));
            }
            replaced = true;
        }
    }
    return replaced;
}

// Applies a called-station lookup to the links with the same callsign; xref is not compared. When
// any link changed, it refreshes markCaller and markCalled of the selected caller so the map marks
// use the new position. Returns whether a link changed.
bool AppGuiGEOplot::ApplyLookupToLinks(const QrzLookupResult& r)
{
    bool updated = false;
    if ((r.flags & QRZ_NOT_FOUND) == 0 && (r.flags & QRZ_DATA_READ) != 0) {
        for (WsjtxLocatorLink& l : callerTable->links) {
            if (std::memcmp(l.callsign, r.call, 16) != 0)
                continue;
            std::memcpy(l.locator, r.grid, 16);
            // When the grid is empty or the result has its own position, the result's coordinates
            // are copied as they are, possibly kGeoNoPosition. Otherwise the position is computed
            // from the grid.
            if (r.grid[0] == '\0' || r.longitude != kGeoNoPosition) {
                l.longitude = r.longitude;
                l.latitude = r.latitude;
            } else {
                l.longitude = static_cast<float>(LocatorToLongitude(r.grid));
                l.latitude = static_cast<float>(LocatorToLatitude(r.grid));
            }
            updated = true;
        }
    }
    if (!updated)
        return false;
    for (const WsjtxCallerRecord& c : callerTable->callers) {
        if (c.id != selectedCallerId)
            continue;
        markCaller.longitude = c.longitude;
        markCaller.latitude = c.latitude;
        std::memcpy(markCaller.name, c.caller, 16);
        markCaller.name[15] = '\0';
        AppCopyTextCut(markCaller.locator, sizeof markCaller.locator, c.locator);
        std::memset(markCalled.name, 0, sizeof(markCalled.name));
        std::memcpy(markCalled.name, c.called, 16);
        markCalled.name[15] = '\0';
        // markCalled first loses its old locator and position, and gets new ones only from a link
        // with the called callsign.
        markCalled.locator[0] = '\0';
        markCalled.longitude = markCalled.latitude = kGeoNoPosition;
        for (const WsjtxLocatorLink& l : callerTable->links)
            if (std::memcmp(l.callsign, c.called, 16) == 0) {
                AppCopyTextCut(markCalled.locator, sizeof markCalled.locator, l.locator);
                markCalled.longitude = l.longitude;
                markCalled.latitude = l.latitude;
                break;
            }
        break;
    }
    return true;
}

// Per-frame upkeep, run by GeoLocatorTable under the table lock with callerTable set. It handles
// expiry, link rescans every more than 5 s while a row is selected, copying of foreground lookup
// results, and planning and accepting of background lookups. Returns the caller count.
int AppGuiGEOplot::UpdateCallerTable()
{
    bool changed = deleteMsg != 0 ? DeleteExpiredCallers() : false;
    const std::tm now = ToTm(NowUtc());
    if (selectedCallerRow >= 0 && std::abs(SecondsOfDay(now) - SecondsOfDay(lastLinkScan)) > 5) {
        FindLocatorLinks(locatorLinks, markCaller.locator, selectedCallerId);
        lastLinkScan = now;
    }
    if (appGuiSettings.bQrzLookup) {
        // The call with a null target only tests whether the slot-2 result is ready; both slots
        // are then copied together.
        if (lookupSelection->GetResult(2, nullptr) == 1) {
            lookupSelection->GetResult(2, &lookupResults[2]);
            lookupSelection->GetResult(3, &lookupResults[3]);
        }
        if (pendingCaller[0] == '\0' && pendingCalled[0] == '\0')
            ScheduleLookups();
        QrzLookupResult r{};
        // A slot-0 answer is taken only when its sequence and callsign match the request last
        // planned, so answers to older or dropped requests are ignored. Accepting one clears
        // pendingCaller.
        if (lookupBackground->GetResult(0, &r) == 1 && pendingCaller[0] != '\0' && r.sequence == pendingSequence &&
            std::memcmp(r.callsign, pendingCaller, 16) == 0) {
            ApplyLookupToCallers(r);
            lookupResults[0] = r;
            std::memset(pendingCaller, 0, sizeof(pendingCaller));
            changed = true;
        }
        r = QrzLookupResult{};
        // Slot-1 answers are checked against the same sequence, since both lookups go out in one
        // request.
        if (lookupBackground->GetResult(1, &r) == 1 && pendingCalled[0] != '\0' && r.sequence == pendingSequence &&
            std::memcmp(r.callsign, pendingCalled, 16) == 0) {
            ApplyLookupToLinks(r);
            lookupResults[1] = r;
            std::memset(pendingCalled, 0, sizeof(pendingCalled));
            changed = true;
        }
    }
    const int n = static_cast<int>(callerTable->callers.size());
    // lastCallerCount still holds the previous frame's count here; GeoLocatorTable updates it
    // after sorting.
    if (n != lastCallerCount || changed) {
        callersChanged = 1;
        redrawRequest = 1;
    }
    return n;
}
