// The "Recordings Scheduler" window: information on the folder and the
// limits, the table of schedules with their enable and daily switches, the
// editor of one schedule and the Clear, Add, Save, Delete, Delete All and
// Run buttons. Drawing only: the editor rules and the table writes are in
// AppRecSchedEditor.h, the engine is the recording scheduler.
#pragma once

#include "app/recording/AppRecSchedEditor.h"

// Draws the window for one frame while *open is set; a request in *toFront
// (the panel's right-click) brings it to the front once and is cleared.
void AppGuiRecSchedWindow(CAppRecorderScheduler& sched, bool* open, bool* toFront, bool manualRecording);

// The window's editor.
extern RecSchedEditor appRecSchedEditor;
