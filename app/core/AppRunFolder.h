// Whether the program can keep anything in the folder it runs in: its
// settings files, the station database and the recordings made there all
// live in that folder.
#pragma once

#include <filesystem>

// True when a file can be made in `folder`. Tried rather than read from the
// permission bits, which say nothing for root, a read-only file system or an
// immutable folder: a side file of its own name is created and removed at
// once.
bool AppFolderWritable(const std::filesystem::path& folder);
