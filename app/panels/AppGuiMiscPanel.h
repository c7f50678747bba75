// The "Miscellaneous" panel of the "General Settings" column: the style
// choice, the style editor for the user styles, style saves, and the check
// boxes that open the Settings, About and Help windows.
#pragma once

// The panel's own state.
struct AppGuiMiscPanelState {
    bool editorOpen = false;        // the style editor window is shown
    bool editorFirstFrame = true;   // the editor takes fresh reference copies when it opens
    bool editorChanged = false;     // set by the editor: the styles differ from its copies
    bool editorToFront = false;     // a right-click asked to bring the editor to the front
    bool saveAs = false;            // "Save as..." of a built-in style
    bool confirmSaveOwn = false;    // "Save %s Style" asks its question
    bool confirmSaveAs[3] = {};     // "Save as UserN Style" ask theirs
};
extern AppGuiMiscPanelState appGuiMiscPanel;

// Draws the panel (a collapsing header whose open state is kept in the
// options record), then the windows it opened. Called every frame inside the
// "General Settings" column.
void AppGuiMiscPanel();
