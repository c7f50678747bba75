#include "DbBackup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <sqlite3.h>
#include <unistd.h>

#include "DbConnection.h"
#include "platform/Folders.h"
#include "platform/SideFile.h"

namespace fs = std::filesystem;

namespace {

// SQLite's rollback journal beside a database file.
constexpr const char* kJournalTail = "-journal";
// A copy's file mode before the umask, as SQLite creates database files.
constexpr unsigned kDbCopyFileMode = 0644;

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

void RemoveQuietly(const fs::path& file)
{
    std::error_code ec;
    fs::remove(file, ec);
    fs::path journal = file;
    journal += kJournalTail;
    fs::remove(journal, ec);
}

bool ValidPrefix(const char* prefix)
{
    if (prefix == nullptr || prefix[0] == '\0')
        return false;
    int n = 0;
    for (const char* p = prefix; *p != '\0'; ++p, ++n) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok || n >= 64)
            return false;
    }
    return true;
}

} // namespace

int DbRemoveStaleCopies(const fs::path& folder)
{
    return SideFileRemoveStale(folder.string().c_str(), kDbCopyMarker, {kJournalTail},
                               std::chrono::duration_cast<std::chrono::seconds>(kDbStaleCopyAge).count());
}

DbCopyResult DbCopyDatabase(const fs::path& source, const fs::path& target, std::string* error)
{
    CDbConnection src;
    if (src.Open(source, true) != SQLITE_OK) {
        SetError(error, src.ErrMsg());
        return DbCopyResult::SourceOpenFailed;
    }

    std::string sideName;
    const int sideFd = SideFileCreate(target.string(), kDbCopyMarker, kDbCopyFileMode, &sideName);
    if (sideFd < 0) {
        SetError(error, std::error_code(errno, std::generic_category()).message());
        return DbCopyResult::TargetFailed;
    }
    close(sideFd);   // SQLite takes the empty file for an empty database
    const fs::path side = sideName;

    DbCopyResult result = DbCopyResult::Ok;
    {
        CDbConnection dst;
        if (dst.OpenOrCreate(side) != SQLITE_OK) {
            SetError(error, dst.ErrMsg());
            result = DbCopyResult::TargetFailed;
        } else {
            sqlite3_backup* bk = sqlite3_backup_init(dst.Get(), "main", src.Get(), "main");
            if (bk == nullptr) {
                SetError(error, dst.ErrMsg());
                result = DbCopyResult::CopyFailed;
            } else {
                // One step copies every page under one read lock; a lock held
                // by a writer is waited for, up to twice the busy time-out.
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * DB_BUSY_TIMEOUT_MS);
                int rc;
                while ((rc = sqlite3_backup_step(bk, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    if (std::chrono::steady_clock::now() >= deadline)
                        break;
                    sqlite3_sleep(5);
                }
                const int finish = sqlite3_backup_finish(bk);
                if (rc != SQLITE_DONE || finish != SQLITE_OK) {
                    SetError(error, rc != SQLITE_DONE ? sqlite3_errstr(rc) : dst.ErrMsg());
                    result = DbCopyResult::CopyFailed;
                }
            }
            dst.Close();
        }
    }

    if (result == DbCopyResult::Ok) {
        std::error_code ec;
        fs::rename(side, target, ec);
        if (ec) {
            SetError(error, ec.message());
            result = DbCopyResult::TargetFailed;
        }
    }
    if (result != DbCopyResult::Ok)
        RemoveQuietly(side);
    return result;
}

std::string BackupFileName(const std::string& prefix, const struct tm& local, int serial)
{
    char name[160];
    if (serial > 0)
        snprintf(name, sizeof name, "%s_%04d_%02d_%02d-%02d_%02d_%02d_%d.db", prefix.c_str(),
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec, serial);
    else
        snprintf(name, sizeof name, "%s_%04d_%02d_%02d-%02d_%02d_%02d.db", prefix.c_str(),
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec);
    return name;
}

bool BackupSingleDB(const char* prefix, std::error_code& fsError)
{
    fsError.clear();
    if (!ValidPrefix(prefix)) {
        printf("BackupSingleDB: invalid prefix.\n");
        return false;
    }

    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);

    const fs::path dir = DbPath(DB_BACKUP_DIR);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        MakeFolders(dir.string(), kFolderShared, &ec);
        if (ec || !fs::is_directory(dir)) {
            fsError = ec ? ec : std::make_error_code(std::errc::not_a_directory);
            printf("BackupSingleDB: can't create folder %s: %s\n", dir.string().c_str(),
                   fsError.message().c_str());
            return false;
        }
    }

    DbRemoveStaleCopies(dir);
    fs::path target;
    for (int serial = 0;; ++serial) {
        target = dir / BackupFileName(prefix, local, serial);
        if (!fs::exists(target, ec) && !ec)
            break;
        if (serial >= 999) {
            printf("BackupSingleDB: no free backup name for %s.\n", target.string().c_str());
            return false;
        }
    }

    std::string error;
    const DbCopyResult r = DbCopyDatabase(DbPath(DB_STATION_FILE), target, &error);
    if (r == DbCopyResult::SourceOpenFailed) {
        printf("BackupSingleDB:Impossibile aprire il file sorgente.\n");
        return false;
    }
    if (r != DbCopyResult::Ok) {
        printf("BackupSingleDB: backup to %s failed: %s\n", target.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

bool BackupSingleDB(const char* prefix)
{
    std::error_code ignored;
    return BackupSingleDB(prefix, ignored);
}
