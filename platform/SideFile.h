// Side files: a file written beside its target and renamed over it once
// complete. Each carries a marker only this program gives a name,
// "<target><marker>XXXXXX" (six letters or digits chosen at random), so that
// the sweep that removes the side files a killed writer left behind never
// takes a file of the user's, whatever the user named it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Creates "<target><marker>XXXXXX" exclusively (never an existing file),
// with the mode bits `mode` less the process's umask from the start, and
// opens it for writing (close-on-exec). Returns the descriptor and stores the
// name in `name`; -1 with errno set on failure. `marker` must be a
// non-empty text without '/'.
int SideFileCreate(const std::string& target, std::string_view marker, unsigned mode, std::string* name);

// True when `name` (a file name without folder) is a side file of some
// target: at least one character, the marker, six letters or digits, then
// nothing or exactly one of `tails` (e.g. "-journal" for the journal SQLite
// keeps beside a database file).
bool SideFileNameMatches(std::string_view name, std::string_view marker,
                         std::initializer_list<std::string_view> tails = {});

// Removes the regular files of `folder` whose names match (as above) and that
// were not modified for minAgeSeconds. Nothing else is touched: no folder,
// no link, no file of another name. Returns the number removed.
int SideFileRemoveStale(const char* folder, std::string_view marker, std::initializer_list<std::string_view> tails,
                        int64_t minAgeSeconds);
