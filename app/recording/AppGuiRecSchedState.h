// The "recSched" section of the state dump: the scheduler's state, the
// "Recordings Scheduler" window's editor, flags and warning line, the
// schedules as the window lists them, and when the engine started and
// stopped the last scheduled recording.
#pragma once

#include "base/AppJsonWriter.h"
#include "source/AppRecorderScheduler.h"

// Registers the section (run once at start-up).
void AppGuiRecSchedRegisterState();
// The free-space measures around a stop for low disk space: the measure
// that found the space below the limit, the one before it, the engine's
// call in the frame before that measure and the measuring period.
void AppGuiWriteLowDiskReadings(AppJsonWriter& j, const char* key, const RecSchedDiskReading& reading,
                                const RecSchedDiskReading& before, int64_t frameBeforeTickMs);
