// What the recording scheduler needs from the rest of the program, behind
// small interfaces so that the engine can run against a simulated clock,
// recorder, schedule table and disk: the clock (UTC and local time, the
// local-to-UTC offset of a given day, a monotonic millisecond count), the
// recorder (start, stop, failed appends), the schedule table, and the free
// space of the recordings folder. The settings it reads come as a small
// record filled by the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/AppDateTime.h"
#include "db/RecScheduleRecord.h"

class CDataSourceOrvane;

class IRecSchedClock {
public:
    virtual ~IRecSchedClock() = default;
    // The current time in whole seconds, broken down as UTC or as local
    // time (weekday set), and, when ms is given, its millisecond part
    // (0..999) from the same reading.
    virtual AppDateTime Now(bool utc, uint32_t* ms) = 0;
    // Minutes to add to the local wall-clock reading to get UTC at that
    // moment: the offset in force on that day (daylight saving), negative
    // east of Greenwich.
    virtual int32_t LocalToUtcMinutesAt(const AppDateTime& local) = 0;
    // A monotonic count of milliseconds for the check periods.
    virtual int64_t TickMs() = 0;
};

class IRecSchedRecorder {
public:
    virtual ~IRecSchedRecorder() = default;
    // As CDataSourceOrvane::StartRecFile: 0 or -1..-5.
    virtual int StartRecFile(const char* path) = 0;
    virtual void StopRecFile() = 0;
    // 0 while the running recording's appends succeed; otherwise minus the
    // error, and the recording has been stopped.
    virtual int PollWriteError() = 0;
    // 0 while the running recording goes on; otherwise the error (-1, -2,
    // -3) of the receiver's stream whose failure closed it (the file holds
    // every packet received before the failure).
    virtual int PollStreamFailure() = 0;
};

class IRecScheduleStore {
public:
    virtual ~IRecScheduleStore() = default;
    // Replaces the vector's contents with the table's rows in ID order
    // (the vector is emptied first). 0 on success, else an error code.
    virtual int LoadSchedules(std::vector<RecScheduleRecord>* out) = 0;
};

class IRecSchedDisk {
public:
    virtual ~IRecSchedDisk() = default;
    // Bytes available to the user on the file system holding the folder.
    // On failure false, with the system's error code as the last error
    // (GetLastError).
    virtual bool FreeBytes(const char* folder, uint64_t* freeBytes) = 0;
};

// The settings the scheduler reads.
struct RecSchedSettings {
    char szRecordingsFolder[512] = "Recordings/";
    int32_t nMaxRecordingMinutes = 60;
    int32_t nLowDiskLimitGB = 0;  // 0: no check
};

// The data source as the scheduler's recorder.
class CDataSourceRecSchedRecorder : public IRecSchedRecorder {
public:
    explicit CDataSourceRecSchedRecorder(CDataSourceOrvane* ds) : _ds(ds) {}
    int StartRecFile(const char* path) override;
    void StopRecFile() override;
    int PollWriteError() override;
    int PollStreamFailure() override;

private:
    CDataSourceOrvane* _ds;
};

// Free space over the platform's disk query. A folder that does not exist
// yet is measured at its nearest existing parent.
class CRecSchedDisk : public IRecSchedDisk {
public:
    bool FreeBytes(const char* folder, uint64_t* freeBytes) override;
};
