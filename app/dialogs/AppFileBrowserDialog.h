// The program's own file and folder dialog, drawn as a modal popup: one
// global FileBrowserDialog serves every dialog and remembers the folder shown
// last. AppGuiFileDialog and AppGuiFolderDialog are what the rest of the
// program calls. The listing, filters and checks are FileBrowserModel's.
#pragma once

#include <cstdint>
#include <string>

#include <imgui.h>

#include "app/dialogs/AppFileBrowserModel.h"

class FileBrowserDialog {
public:
    // Draws the dialog for one frame (the caller has opened the popup named
    // label). False when the popup is not open or the user cancelled; true
    // while it stays open, and in the frame in which a selection was
    // confirmed (selected name and path then both set).
    bool Show(const std::string& label, int32_t mode, ImVec2 size, const std::string& validTypes);

    // Cancels the dialog at its next frame, as its "Cancel" button does.
    void RequestCancel() { _cancelRequested = true; }

    FileBrowserModel model;
    bool selectionChanged = false;
    bool closed = false;

private:
    void _NavBar();
    void _List(float bottomReserve);
    void _InputRow();
    void _BottomRow();
    void _Popups();
    void _Confirm(const std::string& name);
    void _CloseDialog();
    void _Error() { _showError = true; }

    bool _appearing = true;
    bool _cancelRequested = false;
    bool _validate = false;
    bool _showError = false;
    bool _openInvalidFile = false;
    bool _openExisting = false;
    bool _showSuggestions = false;
    std::string _pendingName;
};

extern FileBrowserDialog fileBrowserDialog;

// Open ("Open File", mode 1) or save ("Save File", mode 2) one file type;
// the path of a confirmed new selection (saving: with the extension), valid
// until the next call of either wrapper; null otherwise. *open becomes false
// when the dialog ends either way.
const char* AppGuiFileDialog(bool* open, const char* extension, bool save);

// Pick a folder ("Open Folder"); the folder's full path ending with '/'.
// bAppGuiFolderDialogOpen is cleared when the dialog ends.
extern bool bAppGuiFolderDialogOpen;
const char* AppGuiFolderDialog(const char* startFolder);
