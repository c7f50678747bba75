/*
 * Reads the station-list file into records, orders them for the table and runs the station-list
 * worker. The GUI thread posts the switch and credentials through SetParams and collects results
 * with GetTable. On the worker, OnIdle takes a request by copying the posted values and building
 * the service URL. It enters the running state only when the switch is 1. OnRunning downloads,
 * parses and deletes the file, then publishes the rows and result code under _resultLock before
 * raising `ready`. Those rows, that code and `ready` are the state the two threads share.
 */
#include "geo/downloads/AppGuiWRTH.h"

#include <imgui.h>

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/AppTextUtf8.h"
#include "app/panels/AppSortCompare.h"
#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/GeoServices.h"
#include "platform/RegularFile.h"

// The one list that GetTable fills for the shell and that the plots read.
WrthList g_wrthList;

namespace {

// atof/atol: the leading number of the text, 0 when there is none;
// independent of the C locale.
double LeadingNumber(const std::string& s)
{
    // Skips blanks and one '+' because from_chars accepts neither. For example, " +7400.5" gives
    // 7400.5, "7400 kHz" gives 7400, and "abc" or "" gives 0.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    double v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

// A number of the list that must be finite and within lo..hi: `none`
// otherwise (the table shows power and position as whole numbers).
float BoundedNumber(const std::string& s, double lo, double hi, float none)
{
    const double v = LeadingNumber(s);
    // from_chars reads "nan" and "inf", and those fail isfinite and give `none`. A text with no
    // number reads as 0 and so passes whenever 0 lies in lo..hi.
    return std::isfinite(v) && v >= lo && v <= hi ? static_cast<float>(v) : none;
}

long LeadingInteger(const std::string& s)
{
    long v = 0;
    // Unlike LeadingNumber, this skips no blanks and no '+', so " 5" and "+5" both give 0.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0;
}

std::vector<std::string> SplitFields(const std::string& line)
{
    // Yields one more field than the line has ';'. For example, "a;;b" gives "a", "", "b", and a
    // trailing ';' adds a final empty field.
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        const size_t semi = line.find(';', start);
        f.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    return f;
}

// NaN after every number, in either direction.
int CompareFloat(float a, float b, bool ascending)
{
    // Two NaNs compare equal and a NaN is greater than any number in either direction, which keeps
    // the order total.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    if (a == b)
        return 0;
    // Worked example: a=2, b=1 gives 1 when ascending and -1 when descending.
    return (a > b) == ascending ? 1 : -1;
}

int CompareText(const std::string& a, const std::string& b, bool ascending)
{
    // Compares bytes up to each string's first NUL, so UTF-8 texts sort by byte value, not by any
    // locale rule.
    const int c = std::strcmp(a.c_str(), b.c_str());
    if (c == 0)
        return 0;
    return (c > 0) == ascending ? 1 : -1;
}

int CompareInt(int64_t a, int64_t b, bool ascending)
{
    if (a == b)
        return 0;
    return (a > b) == ascending ? 1 : -1;
}

} // namespace

int32_t ReadWrthList(const char* path, std::vector<WrthRecord>& rows)
{
    std::string text, refusal;
    // A refusal sets errno to EINVAL and prints its reason. Any other failure prints the open
    // message. Both return 0x20 and leave `rows` untouched.
    if (!ReadRegularFile(path, &text, &refusal)) {
        if (errno == EINVAL)
            std::printf("CAppGuiWRTH::ReadWrthCSVfile %s\n", refusal.c_str());
        else
            std::printf("CAppGuiWRTH::ReadWrthCSVfile Impossibile aprire il file csv\n");
        return WRTH_FILE_MISSING;
    }
    std::istringstream in(std::move(text));
    std::vector<WrthRecord> read;
    std::string line;
    // Counts every physical line from 0, blank and short ones included, so a row's id is its line
    // number in the file.
    int32_t number = -1;
    int dataLines = 0;
    while (std::getline(in, line)) {
        ++number;
        // The first line is skipped whatever it holds.
        if (number == 0)
            continue;   // header
        // Drops the '\r' of CRLF line ends before the emptiness test and the split.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Counts lines meant as rows, so a file whose data lines are all too short can be told
        // apart from a file with none.
        ++dataLines;
        const std::vector<std::string> f = SplitFields(line);
        if (f.size() < 10)
            continue;   // not a row of the list
        WrthRecord r;
        r.id = number;
        r.frequency = static_cast<float>(LeadingNumber(f[0]));
        // "HHMM-HHMM" (ITU-style UTC time span).
        const std::string& span = f[1];
        // Reads only positions 0-1, 2-3, 5-6 and 7-8 and never checks the separator. So
        // "0600-0830" gives 6:00 to 8:30, while a shorter span leaves all four at 0.
        if (span.size() >= 9) {
            r.startHour = static_cast<int32_t>(LeadingInteger(span.substr(0, 2)));
            r.startMinute = static_cast<int32_t>(LeadingInteger(span.substr(2, 2)));
            r.endHour = static_cast<int32_t>(LeadingInteger(span.substr(5, 2)));
            r.endMinute = static_cast<int32_t>(LeadingInteger(span.substr(7, 2)));
        }
        r.program = f[3];
        r.language = f[4];
        r.location = f[6];
        // For example, "250" gives 250, while "-5" or "1e9" gives 0.
        r.power = BoundedNumber(f[7], 0.0, kWrthMaxPowerKw, 0.0f);
        r.days = f[9];
        // A 7-character text sets each day whose character is not '.', so ".2.4.6." gives
        // 0,1,0,1,0,1,0. Any other text leaves all seven days 0.
        if (r.days == "daily") {
            std::memset(r.dayFlags, 1, sizeof r.dayFlags);
        } else if (r.days.size() == 7) {
            for (int k = 0; k < 7; ++k)
                r.dayFlags[k] = r.days[static_cast<size_t>(k)] == '.' ? 0 : 1;
        }
        // Only rows of 17 or more fields carry position columns. A missing, empty or out-of-range
        // one gives -361.
        const bool hasPosition = f.size() >= 17;
        r.latitude = hasPosition && !f[15].empty() ? BoundedNumber(f[15], -90.0, 90.0, -361.0f) : -361.0f;
        r.longitude = hasPosition && !f[16].empty() ? BoundedNumber(f[16], -180.0, 180.0, -361.0f) : -361.0f;
        read.push_back(std::move(r));
    }
    // Data lines with no usable row return 0x200 and keep the old rows. A file with only a header,
    // or an empty file, returns 0 and empties `rows`.
    if (dataLines > 0 && read.empty())
        return WRTH_DATA_NOT_VALID;
    rows = std::move(read);
    return 0;
}

int CompareWrthRecords(const void* pa, const void* pb)
{
    const auto& a = *static_cast<const WrthRecord*>(pa);
    const auto& b = *static_cast<const WrthRecord*>(pb);
    // Reads the table's global sort specs. With none set, only the id tie-break below applies.
    const ImGuiTableSortSpecs* specs = AppGuiSortSpecs;
    for (int n = 0; specs != nullptr && n < specs->SpecsCount; ++n) {
        const ImGuiTableColumnSortSpecs& s = specs->Specs[n];
        const bool asc = s.SortDirection == ImGuiSortDirection_Ascending;
        int c = 0;
        switch (s.ColumnIndex) {
        case 0: c = CompareFloat(a.frequency, b.frequency, asc); break;
        // Compares start hours only, so rows that differ only in start minute fall through to the
        // next spec or to id.
        case 1: c = CompareInt(a.startHour, b.startHour, asc); break;
        case 2: c = CompareText(a.program, b.program, asc); break;
        case 3: c = CompareText(a.language, b.language, asc); break;
        case 4: c = CompareText(a.location, b.location, asc); break;
        case 5: c = CompareFloat(a.power, b.power, asc); break;
        case 6: c = CompareFloat(a.latitude, b.latitude, asc); break;
        case 7: c = CompareFloat(a.longitude, b.longitude, asc); break;
        case 8: c = CompareInt(a.id, b.id, asc); break;
        default: break;
        }
        if (c != 0)
            return c;
    }
    // Ids are distinct line numbers, so this final ascending tie-break makes the order strict.
    return CompareInt(a.id, b.id, true);
}

CAppGuiWRTH::CAppGuiWRTH() : CGeoWorker(100) {}

// Stops the thread here, in the derived destructor, which runs before the members the thread uses
// are destroyed.
CAppGuiWRTH::~CAppGuiWRTH() { StopThread(); }

void CAppGuiWRTH::OnStart()
{
    if (_verbose)
        std::printf("CAppGuiWRTH start\n");
}

void CAppGuiWRTH::SetParams(bool& settingsChanged, uint8_t enableSwitch, const char* userIn,
                            const char* passwordIn)
{
    // Does nothing until the shell raises its apply flag.
    if (!settingsChanged)
        return;
    // Local 32-byte copies of the texts, compared whole by memcmp with the posted arrays.
    char u[32], p[32];
    AppCopyTextCut(u, sizeof u, userIn);
    AppCopyTextCut(p, sizeof p, passwordIn);
    // Unchanged settings clear the flag without posting anything.
    if (enable == enableSwitch && std::memcmp(user, u, 32) == 0 && std::memcmp(password, p, 32) == 0) {
        settingsChanged = false;
        return;
    }
    if (_verbose)
        std::printf("CAppGuiWRTH::SetParams() \n");
    // The posted values are written only inside PostBlock's block. When the post is not accepted,
    // the flag stays set and the shell tries again next frame.
    const bool accepted = PostBlock([&] {
        std::memcpy(user, u, 32);
        std::memcpy(password, p, 32);
        enable = enableSwitch;
    });
    if (accepted)
        settingsChanged = false;
    // Zeroes the local copies of the password and user once they have been posted or compared.
    std::memset(u, 0, sizeof u);
    std::memset(p, 0, sizeof p);
}

uint8_t CAppGuiWRTH::GetTable(WrthList* list, int16_t* geoErrorFlags)
{
    // Outside the idle state nothing is collected and `ready` is left as it is, so rows from a
    // finished run wait for an idle frame.
    if (GetState() != EACTIVE_IDLE)
        return 0;
    const uint8_t wasReady = ready.load();
    if (wasReady == 1) {
        // Same lock OnRunning holds while it publishes, so records and resultCode are copied as
        // one pair.
        std::lock_guard<std::mutex> g(_resultLock);
        if (list != nullptr) {
            list->records = records;
            list->resultCode = resultCode;
        }
        if (geoErrorFlags != nullptr)
            *geoErrorFlags = static_cast<int16_t>(*geoErrorFlags | resultCode);
    }
    // Cleared after the copy even when it was already 0, so each run's rows are handed over once.
    ready = 0;
    return wasReady;
}

void CAppGuiWRTH::OnIdle()
{
    if (request.load()) {
        pending = 0;
        if (_verbose)
            std::printf("CAppGuiWRTH::OnIdle() Attivato!\n");
        // Work copies of the posted values, so a post made during a run does not change the values
        // that run uses.
        std::memcpy(workUser, user, 32);
        std::memcpy(workPassword, password, 32);
        workEnable = enable;
        const GeoServiceConfig cfg = GeoServicesGet();
        url.clear();
        // The URL is base + WRTH_REQUEST_PATH + token. With no base configured it stays empty, and
        // OnRunning reports 256.
        if (!cfg.stationListUrl.empty())
            url = cfg.stationListUrl + WRTH_REQUEST_PATH + cfg.stationListToken;
        // With the switch off, the request is consumed and no download runs.
        if (workEnable == 1)
            _state = EACTIVE_RUNNING;
        request = 0;
        return;
    }
    if (pending.load()) {
        // A pending post becomes a request, taken on the next OnIdle call.
        request = 1;
        if (_verbose)
            std::printf("CAppGuiWRTH::OnIdle() terminato, con ancora parametri\n");
    }
}

void CAppGuiWRTH::OnRunning()
{
    // Without a configured service there is nowhere to connect to.
    int32_t r = url.empty() ? URL_DL_NO_INTERNET : 0;
    if (url.empty())
        std::printf("CAppGuiWRTH: no station-list service configured\n");
    else {
        UrlDownloadExtra extra;
        // Mode 0600: only the owner may read or write the stored list.
        extra.fileMode = 0600;
        r = CAppGuiUrlDownload::DownloadFromUrl(url.c_str(), WRTH_FILE, workUser, workPassword,
                                                UrlDownloadKind::StationList, &extra);
    }
    // Parses only after a good download, and the parse bits are ORed into the code: 0 | 0x200
    // gives 0x200.
    if (r == 0)
        r |= ReadWrthCSVfile();
    // Removes the file on every path. When the download failed and left no file, remove fails and
    // the message is printed.
    if (std::remove(WRTH_FILE) != 0)
        std::printf("CAppGuiWRTH::OnRunning() error delete file!!!!!\n");
    runResult = static_cast<int16_t>(r);
    {
        std::lock_guard<std::mutex> g(_resultLock);
        // parsedRecords keeps the rows of the last good parse, so a failed run publishes the
        // earlier rows with the new result code.
        records = parsedRecords;
        resultCode = runResult;
    }
    // Raised only after rows and code are written, so GetTable never sees `ready` with the
    // previous run's data.
    ready = 1;
    _state = EACTIVE_IDLE;
}
