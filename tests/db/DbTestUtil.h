// Shared pieces of the station database tests: a fixture that points the
// database paths at a fresh temporary folder, and the sqlite3 command-line
// tool as the independent reader and writer of test databases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

#include "RunCommand.h"
#include "db/DbBackup.h"
#include "db/DbConnection.h"

namespace dbtest {

namespace fs = std::filesystem;

inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline void WriteFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// The side files of database copies in a folder (any name carrying the
// copies' marker).
inline std::vector<std::string> SideFilesIn(const fs::path& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find(kDbCopyMarker) != std::string::npos)
            found.push_back(e.path().filename().string());
    return found;
}

inline std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CliResult {
    int status = -1;
    std::string out;     // standard output and error
};

// Runs SQL through the sqlite3 tool on `db` (list mode, '|' between columns,
// one line per row, stops at the first error).
inline CliResult Cli(const fs::path& db, const std::string& sql)
{
    const fs::path sqlFile = fs::path(db).concat(".cli.sql");
    WriteFile(sqlFile, sql + "\n");
    test_aids::CommandOptions options;
    options.mergeErr = true;
    options.stdinFile = sqlFile.string();
    const test_aids::CommandResult run =
        test_aids::RunCommand({"sqlite3", "-batch", "-bail", "-noheader", "-list", db.string()}, options);
    CliResult r;
    r.status = run.status;
    r.out = run.out;
    fs::remove(sqlFile);
    return r;
}

// Output of a query with the trailing line end removed; fails the test when
// the tool reports an error.
inline std::string Query(const fs::path& db, const std::string& sql)
{
    CliResult r = Cli(db, sql);
    EXPECT_EQ(r.status, 0) << sql << "\n" << r.out;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r.out;
}

// True for "<prefix>_dddd_dd_dd-dd_dd_dd.db".
inline bool IsBackupName(const std::string& name, const std::string& prefix)
{
    const std::string shape = prefix + "_9999_99_99-99_99_99.db";
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (i >= prefix.size() + 1 && shape[i] == '9' ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}

inline fs::path SchemaFile()
{
    return fs::path(ORVANE_SOURCE_DIR) / "db/default/dborvane.sql";
}

// The sqlite3 tool's commands that bring a database made from the shipped
// schema to the newest schema, as the start-up upgrade does: every shipped
// script "<N>.sql" in number order, each followed by its version.
inline std::string ShippedUpgradeSql()
{
    std::vector<std::pair<long, fs::path>> scripts;
    for (const auto& e : fs::directory_iterator(fs::path(ORVANE_SOURCE_DIR) / "db/script")) {
        const std::string stem = e.path().stem().string();
        if (e.path().extension() == ".sql" && !stem.empty() &&
            stem.find_first_not_of("0123456789") == std::string::npos)
            scripts.emplace_back(std::stol(stem), e.path());
    }
    std::sort(scripts.begin(), scripts.end());
    std::string sql;
    for (const auto& [n, file] : scripts)
        sql += ".read " + ShellQuote(file.string()) + "\nUPDATE tbl_Configurazioni SET valore = " + std::to_string(n) +
               " WHERE Proprieta = 'VersioneDB';\n";
    return sql;
}

// Creates a database from the shipped schema text, then applies `extra`.
inline void MakeSchemaDb(const fs::path& db, const std::string& extra = "")
{
    fs::create_directories(db.parent_path());
    const CliResult r = Cli(db, ".read " + ShellQuote(SchemaFile().string()) + "\n" + extra);
    ASSERT_EQ(r.status, 0) << r.out;
}

// A fresh temporary folder used as the base of the database paths.
class DbFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/orvane-db-XXXXXX";
        const char* made = mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        base = made;
        DbSetBaseDir(base);
    }

    void TearDown() override
    {
        DbSetBaseDir({});
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    fs::path StationDb() const { return base / "db/dborvane.db"; }
    fs::path DefaultDb() const { return base / "db/default/.dborvane.db"; }
    fs::path ScriptDir() const { return base / "db/script"; }
    fs::path BackupDir() const { return base / "db/backup"; }

    fs::path base;
};

} // namespace dbtest
