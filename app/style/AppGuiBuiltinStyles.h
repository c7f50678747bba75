// The six built-in styles (indexes 0..5). Their files are written into the
// run folder at build time; the program itself only loads them.
#pragma once

#include "app/style/AppGuiStyleFiles.h"

// The built-in default style: sets the GUI sizes, colours 0..77 and the plot
// style's minor grid alpha and colours; every other field stays as it was.
void AppGuiSetDefaultStyle(ImGuiStyle* gui, AppGuiStyleExt* ext, ImPlotStyle* plot);

// Fills the records with built-in style `index` (0..5): each starts from the
// libraries' own defaults, then takes its palette and sizes. False for any
// other index (records untouched).
bool AppGuiBuiltinStyle(int index, const AppGuiStyleRefs& to);
