// The "About" and "Help" windows that the Miscellaneous panel opens.
#pragma once

// Shown flags (their close boxes clear them) and the requests to take the
// focus once (set by the Miscellaneous panel, cleared by the windows).
extern bool bAppGuiAboutOpen;
extern bool bAppGuiAboutFocus;
extern bool bAppGuiHelpOpen;
extern bool bAppGuiHelpFocus;

// "Copy Info" was pressed in this run (the state dump reads the clipboard
// only then).
extern bool bAppGuiAboutInfoCopied;

// Draw the windows for one frame; call while their flags are set.
void AppGuiShowAbout();
void AppGuiShowHelp();
