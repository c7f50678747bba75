// The recording scheduler's ties to the application shell: the clock it
// reads (the program's date and time object) and the settings it takes
// from the options record.
#pragma once

#include "base/AppDateTime.h"
#include "app/settings/AppSettings.h"
#include "source/RecSchedEnv.h"

class CAppRecSchedClock : public IRecSchedClock {
public:
    CAppRecSchedClock();

    AppDateTime Now(bool utc, uint32_t* ms) override;
    // The offset of the day of the reading: the wall-clock time is resolved
    // in the local zone (daylight saving decided by the zone's rules) and
    // the offset in force at that moment is returned.
    int32_t LocalToUtcMinutesAt(const AppDateTime& local) override;
    int64_t TickMs() override;

private:
    CAppDateTime _clock;
};

// Recordings folder, maximum recording time and low-disk limit of the
// options record.
RecSchedSettings AppRecSchedSettings(const AppGuiSettings& settings);
