// Broadcast station list worker: downloads the station list (';'-separated
// text, one broadcast a line after a header line) with the user's account,
// reads it into rows and publishes them; the shell copies them each frame
// into the one shared WrthList that every geo plot filters and shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geo/GeoWorker.h"

struct WrthRecord {
    int32_t id = 0;             // line number in the file (header = 0)
    float frequency = 0;        // kHz
    int32_t startHour = 0, startMinute = 0, startSecond = 0;
    int32_t endHour = 0, endMinute = 0, endSecond = 0;
    std::string program;
    std::string language;
    std::string location;
    float power = 0;            // kW
    std::string days;           // as received ("daily", ".2.4.6." ...)
    uint8_t dayFlags[7] = {};   // Monday first
    float longitude = 0;        // degrees east; -361 none
    float latitude = 0;         // degrees north; -361 none
};

struct WrthList {
    int16_t resultCode = 0;
    std::vector<WrthRecord> records;
};

extern WrthList g_wrthList;

constexpr const char* WRTH_FILE = "GeoFiles/wrthswlist.csv";
constexpr const char* WRTH_REQUEST_PATH = "/talwyn/getdata.php?token=";

// Result bits of a run (besides the download codes).
constexpr int16_t WRTH_FILE_MISSING = 0x20;
constexpr int16_t WRTH_DATA_NOT_VALID = 0x200;

// Above any broadcast transmitter: a larger power in the list is taken as
// none (0).
constexpr double kWrthMaxPowerKw = 100000.0;

// Reads a list file into rows: 0, 0x20 (cannot be opened) or 0x200 (data
// lines came but none had the columns of a row: the rows are left as they
// were). Rows with fewer than 10 columns are skipped; a time span shorter
// than "HHMM-HHMM" gives 0 for all four time fields. A power that is not a
// finite number in 0..kWrthMaxPowerKw is read as 0, a latitude or longitude
// that is not a finite number in its range as -361 (none).
int32_t ReadWrthList(const char* path, std::vector<WrthRecord>& rows);

// Sort callback of the list view: walks the table's sort order
// (AppGuiSortSpecs, column index and direction pairs); columns 0 frequency,
// 1 start hour, 2 program, 3 language, 4 location, 5 power, 6 latitude,
// 7 longitude, 8 id. NaN values come last in either direction; rows equal
// in every column are ordered by id ascending. A total order, for std::sort
// with `CompareWrthRecords(&a, &b) < 0` (rows hold strings: not for qsort).
int CompareWrthRecords(const void* a, const void* b);

class CAppGuiWRTH : public CGeoWorker {
public:
    CAppGuiWRTH();
    ~CAppGuiWRTH() override;

    // Post step of the shell: while `settingsChanged` is set, posts the switch,
    // user and password when they differ from the posted ones. The flag is
    // cleared once they match or a post was accepted; a post dropped because
    // a request still waits leaves it set for the next frame.
    void SetParams(bool& settingsChanged, uint8_t enableSwitch, const char* user, const char* password);
    // Collect step: in state 2 copies the rows into the list when ready;
    // ORs the run's result into *geoErrorFlags. Returns the ready byte.
    uint8_t GetTable(WrthList* list, int16_t* geoErrorFlags = nullptr);
    int32_t ReadWrthCSVfile() { return ReadWrthList(WRTH_FILE, parsedRecords); }

    void OnStart() override;
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override;
    void Initialize() override {}
    void Flush() override {}

    char user[32] = {};
    char password[32] = {};
    uint8_t enable = 0;
    std::vector<WrthRecord> records;   // published
    int16_t resultCode = 0;
    std::vector<WrthRecord> parsedRecords;
    char workUser[32] = {};
    char workPassword[32] = {};
    uint8_t workEnable = 0;
    std::string url;
    int16_t runResult = 0;
};
