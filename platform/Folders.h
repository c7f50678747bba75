// Folders the program makes for its files. Every missing folder of a path
// is made with the mode bits its caller names, which the process's umask
// can only narrow (as mkdir does): never 0777 as std::filesystem's
// create_directories makes them, so that a umask of 0 leaves no folder of
// keys or user data that another account could write into (and replace a
// file there). Folders already there are left as they are.
#pragma once

#include <string>
#include <system_error>

// Only the owner: the session key and the replies that carry it.
constexpr unsigned kFolderPrivate = 0700;
// Everyone may read, only the owner write: downloads, recordings and
// database copies, whose files are readable like the database itself.
constexpr unsigned kFolderShared = 0755;

// Makes `path` and every missing parent with `mode`. True when `path` is a
// folder afterwards; false otherwise, with the reason in *error when given
// (a part of the path that is a file gives not_a_directory).
bool MakeFolders(const std::string& path, unsigned mode, std::error_code* error = nullptr);
