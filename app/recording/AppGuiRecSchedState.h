// The "recSched" section of the state dump: the scheduler's state, the
// "Recordings Scheduler" window's editor, flags and warning line, and the
// schedules as the window lists them.
#pragma once

// Registers the section (run once at start-up).
void AppGuiRecSchedRegisterState();
