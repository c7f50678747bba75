// Opening a user's or a test's file for reading (or appending) without ever
// blocking.
//
// A plain open() of a named pipe waits until some process opens its other
// end, and a device may wait for a carrier or a medium: a file name that
// points at such a thing would hold the reading thread for ever. Every
// reader of a file whose name comes from the user, a setting or a test goes
// through here: the path is opened with O_NONBLOCK (which never waits), the
// descriptor is checked with fstat() and anything but a regular file is
// refused with "<path>: not a regular file" before a byte is read. For a
// regular file O_NONBLOCK changes nothing; it is cleared all the same, so
// the descriptor behaves exactly as one from a plain open().
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens `path` read-only (close-on-exec). Returns the descriptor, or -1 with
// `error` (when given) set to "<path>: <reason>": "not a regular file" for a
// pipe, folder, device or socket, else the system's text for errno (which is
// left set: ENOENT for a missing file, EACCES, ...; EINVAL for a file that
// is not regular).
int OpenRegularFile(const char* path, std::string* error = nullptr);

// For a file handed on as another process's standard input, which this
// program never reads itself: a regular file or a named pipe (a test feeds a
// child its keys through one), opened as above without waiting for the
// pipe's writer; a child that reads a pipe nobody writes meets its end at
// once. Anything else is refused in the same way.
int OpenChildInput(const char* path, std::string* error = nullptr);

// The same as a stdio stream with fopen()'s reading `mode` ("r" or "rb");
// null with `error` set when refused.
std::FILE* FopenRegularFile(const char* path, const char* mode = "rb", std::string* error = nullptr);

// Opens `path` for appending as fopen(path, "a") does (created when missing),
// refusing anything but a regular file in the same way: a pipe with no
// reader fails at once instead of waiting for one.
std::FILE* AppendRegularFile(const char* path, std::string* error = nullptr);

// For a library that opens the file by name itself (netCDF, SQLite): true when
// `path` opens as above, the descriptor closed again; else false with `error`
// set. A missing file is refused here too: callers that may create the file
// check whether it exists first.
bool CheckRegularFile(const char* path, std::string* error = nullptr);

// For SQLite, which holds POSIX locks on its database files: the same test
// without opening the file (closing any descriptor of a file drops every
// lock the process holds on it). True when `path` is a regular file or
// nothing at all; false with `error` set to "<path>: not a regular file" when
// something else is there.
bool NothingOrRegularFileAt(const char* path, std::string* error = nullptr);

// Reads the whole file, or its first `limit` bytes, into `out` (replaced).
// False with `error` set when the file is refused or a read fails.
bool ReadRegularFile(const char* path, std::string* out, std::string* error = nullptr,
                     size_t limit = static_cast<size_t>(-1));
