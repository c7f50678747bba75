// Reading a folder for the file browser dialog, without any drawing: the
// entries of one folder split into sub-folders and files, each sorted by name
// ignoring ASCII letter case.
//
// Names are the file system's bytes, kept as they are (shown as UTF-8, used
// raw in paths). An entry is hidden when its name begins with '.'; ".." is
// kept and never hidden; "." is left out. Symbolic links are followed (a
// broken one is left out); sockets, fifos and devices are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileBrowserEntry {
    std::string name;
    bool hidden = false;
};

struct FolderListing {
    std::vector<FileBrowserEntry> folders;  // by name ("..", when present, among them)
    std::vector<FileBrowserEntry> files;    // empty in folder mode
};

// ASCII case-insensitive order of two names, bytes compared as unsigned; two
// names equal but for letter case keep a fixed order (their raw bytes).
bool AppFileNameLess(const std::string& a, const std::string& b);

// Sorts a list by AppFileNameLess.
void AppSortFileEntries(std::vector<FileBrowserEntry>& entries);

// Reads the folder `path` (a full path ending with '/'). With foldersOnly the
// files are not listed. Returns 0, or the errno of the failure to open the
// folder (the listing is then left empty).
int AppReadFolder(const std::string& path, bool foldersOnly, FolderListing* out);

// True when path names an existing folder (links followed).
bool AppIsFolder(const std::string& path);
