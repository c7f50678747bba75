// The recording schedules as the station database holds them (table
// tbl_RecSchedule): the scheduler's schedule source over the database
// helpers.
#pragma once

#include <vector>

#include "source/RecSchedEnv.h"

class CRecSchedDbStore : public IRecScheduleStore {
public:
    // Reads every row in ID order (the vector is emptied first). 0 on
    // success; 1 while the database version is not known (nothing read);
    // -1 when the database cannot be opened; else SQLite's result code.
    int LoadSchedules(std::vector<RecScheduleRecord>* out) override;
};
