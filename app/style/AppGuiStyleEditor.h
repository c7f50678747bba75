// The style editor: the content of the window "%s Style" that the
// Miscellaneous panel opens for the user styles. Edits act on the live
// styles at once; "Revert Changes" and the per-colour "Revert" buttons go
// back to the copies taken when the editor opened.
#pragma once

#include "app/style/AppGuiStyleEditorModel.h"

// Draws the editor for the given styles. When *firstFrame is set the
// reference copies are taken and the flag cleared; *changed says whether the
// styles differ from the references (as they stood at the start of the
// frame).
void AppGuiShowStyleEditor(ImGuiStyle* gui, AppGuiStyleExt* ext, ImPlotStyle* plot, bool* firstFrame, bool* changed);
