// Choosing and saving styles for the Miscellaneous panel, apart from its
// drawing.
//
// The frame pushes layout variables (padding, spacing) and colours around
// everything it draws, so while the panel runs the library's live style is
// not the style the user chose. Saves take the style as chosen: the live
// style with every push of the current frame taken back. A built-in style
// saved under a user name is therefore byte-equal to its own file.
#pragma once

#include <cstdint>
#include <filesystem>

#include "app/style/AppGuiStyleFiles.h"

// The GUI library's style without the variables and colours pushed so far in
// this frame (the live style when nothing is pushed). The live style and the
// push stacks are left exactly as they were. Needs a current GUI context.
ImGuiStyle AppGuiStyleAsChosen();

// Makes `chosen` the style the user chose while pushes of the current frame
// are in force: every pushed variable and colour keeps its pushed value
// until it is popped, and popping then brings back the value of `chosen`
// (not the value the style had when it was pushed). Needs a current GUI
// context.
void AppGuiStyleSetChosen(const ImGuiStyle& chosen);

// Loads style `index` from folder into the records and stores the index in
// force in *current (3 when the file could not be taken). Returns *current.
int32_t AppGuiChooseStyle(int32_t index, const std::filesystem::path& folder, const AppGuiStyleRefs& live,
                          int32_t* current);

// Writes the records into the file of style `target` in folder. On success,
// and when makeCurrent is set, *current becomes target. On failure nothing
// changes (file, records, *current) and a line on stderr says why. Returns
// whether the file was written.
bool AppGuiSaveStyleTo(int32_t target, bool makeCurrent, const std::filesystem::path& folder,
                       const AppGuiStyleRefs& records, int32_t* current);

// Loads style `index` from its file in the working directory into the live
// records and returns the index now in force (3, with the default style,
// when the file could not be taken). The GUI style comes in as chosen
// (AppGuiStyleSetChosen): what the current frame pushed stays in force until
// it is popped. The one load of the start-up and of the style chooser.
// Needs a current GUI context.
int AppGuiLoadStyle(int index);

// Writes the style as chosen (AppGuiStyleAsChosen with the live extension
// and plot records) into the file of style `index` in the working
// directory; false when nothing was written. Needs a current GUI context.
bool AppGuiSaveStyle(int index);

// AppGuiSaveStyleTo's bookkeeping (message, current style) around
// AppGuiSaveStyle (target). Needs a current GUI context.
bool AppGuiSaveLiveStyleTo(int32_t target, bool makeCurrent, int32_t* current);
