// Copies of the station database taken with SQLite's online backup, so that a
// copy is a consistent snapshot even while another connection writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

enum class DbCopyResult {
    Ok,
    SourceOpenFailed,   // the source is missing or cannot be opened
    TargetFailed,       // the target cannot be created or renamed into place
    CopyFailed,         // the backup itself failed (source not a database, I/O, lock time-out)
};

// Copies the database `source` into the file `target` (replaced when it
// exists). The copy is written to a side file next to the target and renamed
// into place only when complete, so a failed copy never leaves a partial
// file under the target's name. The source is opened read-only.
DbCopyResult DbCopyDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                            std::string* error = nullptr);

// A copy is written to a side file beside its target, named
// "<target>.orvane-copy-XXXXXX" (six random letters or digits; SQLite keeps
// its journal beside it with "-journal" appended), a name the program gives
// no other file. A side file that a killed copy left behind counts as stale
// once it has not changed for this long; a copy that runs writes its side
// file within seconds.
inline constexpr std::chrono::minutes kDbStaleCopyAge{10};
inline constexpr const char* kDbCopyMarker = ".orvane-copy-";

// Removes the stale side files of copies in `folder` (the names above,
// unchanged for kDbStaleCopyAge or longer); every other file stays, whatever
// its name. Returns how many files were removed.
int DbRemoveStaleCopies(const std::filesystem::path& folder);

// Time-stamped backup of "db/dborvane.db" into "db/backup/" named
// <prefix>_yyyy_mm_dd-hh_mm_ss.db in local time ("bks" before upgrade
// scripts, "bkd" before a bank is deleted or cleared). A name already taken
// (two backups in one second) gets "_1", "_2", ... before ".db" instead of
// overwriting the earlier backup. Stale side files of killed copies in the
// folder are removed first (DbRemoveStaleCopies). The prefix may hold only
// letters, digits, '-' and '_'. Returns true when the backup was written.
bool BackupSingleDB(const char* prefix);

// As BackupSingleDB; when the backup folder cannot be created, `fsError`
// receives the file-system error (the start-up upgrade reports that apart
// from a failed copy).
bool BackupSingleDB(const char* prefix, std::error_code& fsError);

// The backup file name for a prefix and a local time, without the folder:
// "%s_%04d_%02d_%02d-%02d_%02d_%02d.db" (plus "_%d" for a taken name, when
// `serial` is above 0).
std::string BackupFileName(const std::string& prefix, const struct tm& local, int serial);
