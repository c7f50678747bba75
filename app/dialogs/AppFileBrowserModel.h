// The file browser dialog without its drawing: the folder shown, the
// navigation list, the listing with its search and type filters, the type
// list, suggestions for the name input, the check of a confirmed name and the
// selection. FileBrowserDialog (AppFileBrowserDialog.h) draws it.
//
// Paths are full paths with '/' separators and a trailing '/'. "Computer",
// the first entry of the navigation list, stands for the root folder "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/dialogs/AppFolderListing.h"

enum FileBrowserMode : int32_t {
    FILEBROWSER_FOLDER = 0,
    FILEBROWSER_OPEN = 1,
    FILEBROWSER_SAVE = 2,
};

// Longest path the program's path buffers (512 characters) hold.
inline constexpr std::size_t kFileBrowserPathMax = 511;
// Longest text the name input takes; the input holds one character more, so
// that a longer text is refused instead of being cut unnoticed.
inline constexpr std::size_t kFileBrowserNameMax = 255;

inline constexpr const char* kFileBrowserAllValid = "All valid files";
inline constexpr const char* kFileBrowserAllFiles = "*.*";
inline constexpr const char* kFileBrowserComputer = "Computer";

// --- helpers without state

// The type list from the caller's valid types: lower case, split at ',',
// empty parts dropped, "*.*" noted and dropped; in open mode with at least
// two entries "All valid files" follows them; a noted "*.*" comes last.
std::vector<std::string> FileBrowserTypeList(const std::string& validTypes, int32_t mode);

// From the name's last '.' on, in lower case ("" without a '.').
std::string FileBrowserExtension(const std::string& name);

// Case-insensitive (ASCII) search of needle in text; an empty needle is
// found.
bool FileBrowserContains(const std::string& text, const std::string& needle);

// Whether a file passes the type in use: "All valid files": its extension is
// one of the type list's entries; "*.*": always; another type: the type text
// occurs in the name ignoring case.
bool FileBrowserTypePasses(const std::string& name, const std::vector<std::string>& types, int32_t typeIndex);

// The path without its last folder ("/a/b/" gives "/a/"; "/" stays "/").
std::string FileBrowserParentPath(const std::string& path);

// "Computer" followed by the non-empty segments of the path.
std::vector<std::string> FileBrowserNavList(const std::string& path);

// The path of navigation entry i: "/" for 0, else "/" and segments 1 to i,
// each followed by '/'.
std::string FileBrowserNavPath(const std::vector<std::string>& nav, std::size_t i);

// A folder typed into the name input: absolute, or relative to the current
// path; resolved to its real path with a trailing '/'. Empty when it names
// no existing folder.
std::string FileBrowserTypedFolder(const std::string& text, const std::string& current);

// In save mode: the name with the extension appended unless the text from
// its last '.' on already equals it (ext "" or "*.*": the name unchanged).
std::string FileBrowserSaveName(const std::string& name, const std::string& ext);

// In save mode, choosing a type in the type box: the input text from its
// last '.' on becomes the type, or the type is appended without a '.'.
std::string FileBrowserReplaceExtension(const std::string& text, const std::string& type);

// Items per column and columns of the list region: the usable height holds
// floor(height / rowHeight) items per column (at least 1); beyond 64 columns
// the columns grow taller so that about 64 remain.
struct FileBrowserColumns {
    int32_t itemsPerColumn = 1;
    int32_t columns = 1;
};
FileBrowserColumns FileBrowserLayout(int32_t items, float usableHeight, float rowHeight);

// --- the dialog's state

enum class FileBrowserVerdict {
    Accept,         // the selection is taken
    AskReplace,     // save mode, the file exists: ask before replacing it
    InvalidFile,    // open mode: missing or of another type
    InvalidFolder,  // folder mode: no such folder listed
    TooLong,        // the typed text or the resulting path is too long
};

class FileBrowserModel {
public:
    FileBrowserModel();

    // --- state (read by the drawing, written through the operations below)
    int32_t mode = FILEBROWSER_OPEN;
    std::string currentPath = "./";         // "./" until the first read
    std::vector<std::string> navList;
    FolderListing listing;
    std::vector<const FileBrowserEntry*> shownFolders, shownFiles;
    std::vector<const std::string*> suggestions;
    std::vector<std::string> types;
    int32_t typeIndex = 0;
    bool allValidTypes = false;
    std::string validTypes;
    ImGuiTextFilter search;
    bool showHidden = false;
    bool filterDirty = true;
    int32_t selectedIndex = -1;             // into shownFolders, then shownFiles
    bool selectedIsFolder = false;
    std::string selectedName, selectedPath;
    std::string previousName, previousPath;
    char inputText[kFileBrowserNameMax + 2] = {};
    std::string errorTitle, errorMessage;   // set when a read or check fails

    // The first frame of a dialog: clears the selection, takes the valid
    // types (file modes) and reads the current folder. False when the
    // folder cannot be read (the error texts are set).
    bool Begin(int32_t dialogMode, const std::string& types, bool firstFrame);

    // Reads a folder (full path with '/'); on success it becomes the current
    // path. With firstFrame a folder that cannot be read falls back to the
    // working folder. False (error texts set) when nothing could be read.
    bool ReadFolder(const std::string& path, bool firstFrame = false);

    // The navigation bar: entry i ("Computer" is the root folder).
    bool NavigateTo(std::size_t i);
    // A listed folder opened (double-click or "Open"): ".." goes up.
    bool OpenFolder(const std::string& name);
    // A folder typed into the name input and confirmed with Enter: true when
    // it named a folder, which is now shown (never for a text longer than
    // kFileBrowserNameMax).
    bool EnterTypedFolder(const std::string& text);

    // Rebuilds the shown lists from the listing, the search text and the
    // type in use; hidden entries stay listed (the drawing leaves them out
    // unless showHidden is set).
    void Refilter();
    // The suggestions for the name input: every file (folder in folder mode)
    // whose name contains the text, ignoring case.
    void RebuildSuggestions(const std::string& text);
    // Choosing a type in the type box.
    void ChooseType(int32_t index);

    // Checks a confirmed name. In save mode with a file type in use the
    // name first gets the type's extension, so that the existence check
    // sees the file that would be written. A name starting with '/' is a
    // full path taken as it is; another one, sub-folders included ("fx/rec1"),
    // lies below the current folder. A text longer than kFileBrowserNameMax
    // or a path longer than kFileBrowserPathMax is refused (TooLong, error
    // texts set). Save mode asks before replacing whatever the final path
    // names on disk at this moment, listed or not; open and folder modes
    // find a plain name in the listing and a name with '/' on disk. Accept
    // and AskReplace leave the final name in selectedName; Accept also
    // fills selectedPath (folder mode: with a trailing '/').
    FileBrowserVerdict Confirm(const std::string& name);
    // "Yes" to the replace question: the selection is taken.
    void AcceptReplace();
    // Clears the selection (a refused or declined name).
    void ClearSelection();

    // After an accepted selection or a cancel: types, filter, selection and
    // input are reset; the current path stays for the next dialog.
    void Close();

    // The entry of the shown lists at index (folders first), null outside.
    const FileBrowserEntry* ShownEntry(int32_t index) const;

private:
    bool _SetError(const char* title, const char* message);
    void _Select(const std::string& name);

    std::string _confirmedPath;   // the path a "Yes" to the replace question takes
};
