// The program's one modal message box, and the record of what it shows for
// the state dump.
//
// The caller owns an open flag: it sets the flag to show the box and calls
// AppGuiPopup every frame while the flag is set; a pressed button closes the
// box, clears the flag and is returned. One box is on screen at a time: a
// second caller waits until the first box is gone. The box belongs to the
// caller that opened it: when that caller's flag is false at its call, or
// it does not call in a frame (AppGuiPopupEndFrame), the box is closed and
// the next caller's box can open. Callers are told apart by their open
// flags, so two callers with the same title show one after the other.
#pragma once

#include <string>

// Button bits; also the return values.
enum : int {
    kAppPopupOk = 1,
    kAppPopupCancel = 2,
    kAppPopupYes = 4,
    kAppPopupNo = 8,
};

inline constexpr float kAppPopupButtonWidth = 75.0f;

// Set while a box is open on screen (read by the channel windows, which
// keep the wheel and keys away from their plots meanwhile).
extern bool bPopupOpened;

// Shows the box while *open is true. Returns 0 while nothing was pressed
// (or when *open is false, or another caller's box is showing), else the
// bit of the pressed button. With showExtra the extra text follows the
// message in the "Notify Text" colour.
int AppGuiPopup(const char* title, const char* message, bool* open, int buttons, bool showExtra = false,
                const char* extraText = nullptr);

// Run once per frame after every caller had its turn (the main frame does
// this at its end): releases a box whose caller did not call in this frame.
void AppGuiPopupEndFrame();

// What the box showed in the last frame (for the state dump).
struct AppGuiPopupShown {
    bool shown = false;
    std::string title;
    std::string message;
    std::string extra;  // empty without the extra text
    int buttons = 0;
};
const AppGuiPopupShown& AppGuiPopupLastShown();

// Registers the state dump's "popup" section.
void AppGuiPopupRegisterState();
