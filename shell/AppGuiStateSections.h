// The shell's sections of the state dump (AppStateDump.h): "guiStatus" (the
// live receiver status record), "startup" (command-line flags and start-up
// results), "settings" (the program options the General Settings column
// edits), "receiver" (the data source's streaming and playback state),
// "statusChange" (changes handled, streaming stops and starts issued),
// "popup" (the message box on screen) and "testing" (the board test).
#pragma once

void AppGuiRegisterStateSections();
