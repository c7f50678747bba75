// The state dump's sections of the Miscellaneous panel and the windows it
// opens: "styles" (current style and panel flags), "settingsWindow" (the
// options the Settings window edits; passwords only as set or not) and
// "about" (the About window's information text and the clipboard).
#pragma once

void AppGuiMiscRegisterState();
