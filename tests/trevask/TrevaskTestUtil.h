// Shared pieces of the importer tests: a temporary run folder with a
// station database and the built code-table database, the importer run as
// its own process with keys piped into its standard input, and the Python
// fixture writer and reference reader.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "RunCommand.h"
#include "db/DbTestUtil.h"

namespace trevasktest {

namespace fs = std::filesystem;
using dbtest::Cli;
using dbtest::Query;
using dbtest::ReadFile;
using dbtest::ShellQuote;
using dbtest::WriteFile;

inline const char* kTypes[] = {"EiBi", "KALVEX", "HFCC", "ILG", "TALWYN", "SWSKEDS"};

struct RunResult {
    int status = -1;     // exit code, or -signal
    std::string out;     // standard output
    std::string err;     // standard error
};

// Starts the importer in `folder` with `input` as its standard input;
// returns the process id. Output goes to out.txt and err.txt there.
inline pid_t StartTrevask(const fs::path& folder, const std::string& input,
                          const std::map<std::string, std::string>& env = {})
{
    WriteFile(folder / "input.txt", input);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int in = open("input.txt", O_RDONLY);
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        execl(TREVASK_EXE, "trevask", "--Orvane", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

inline RunResult WaitTrevask(const fs::path& folder, pid_t pid)
{
    RunResult r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : (WIFSIGNALED(st) ? -WTERMSIG(st) : -1);
    r.out = ReadFile(folder / "out.txt");
    r.err = ReadFile(folder / "err.txt");
    return r;
}

inline RunResult RunTrevask(const fs::path& folder, const std::string& input,
                            const std::map<std::string, std::string>& env = {})
{
    return WaitTrevask(folder, StartTrevask(folder, input, env));
}

// Runs a command line through the shell (the callers' command lines use
// its redirections); standard output of the command.
inline std::string Shell(const std::string& cmd, int* status = nullptr)
{
    const test_aids::CommandResult r = test_aids::RunShell(cmd);
    if (status != nullptr)
        *status = r.status;
    return r.out;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

inline size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

inline fs::path DataDir()
{
    return fs::path(ORVANE_SOURCE_DIR) / "trevask/data";
}

inline const char* IsoJson()
{
    return "/usr/share/iso-codes/json/iso_639-3.json";
}

// The bank's rows as the sqlite3 tool prints them in quote mode, sorted.
inline std::vector<std::string> BankRows(const fs::path& db, int64_t bank)
{
    const std::string out = Query(
        db, ".mode quote\nSELECT idBanco, FreqHz, TimeUTC, Name, idModo, printf('%.6f', latitude), "
            "printf('%.6f', longitude), Days, ITU, ITUdsc, LANG, LANGdsc, TARGET, TARGETdsc, StartDate, "
            "StopDate, LastHeard, Note FROM tbl_Memorie WHERE idBanco = " +
                std::to_string(bank) + ";");
    std::vector<std::string> rows = Lines(out);
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct Expected {
    int processed = -1, inserted = -1, skipped = -1;
    std::vector<std::string> rows;   // sorted
};

// The reference reader's counts and rows for a file.
inline Expected ReferenceRead(const std::string& type, const fs::path& file, int64_t bank,
                              const fs::path& siteFile = {})
{
    const std::string cmd = std::string(ORVANE_PYTHON) + " " +
                            ShellQuote(std::string(ORVANE_TEST_SOURCE_DIR) + "/reference_reader.py") + " " + type +
                            " " + ShellQuote(file.string()) + " " + std::to_string(bank) + " " +
                            ShellQuote(DataDir().string()) + " " + IsoJson() +
                            (siteFile.empty() ? std::string() : " " + ShellQuote(siteFile.string()));
    int status = -1;
    const std::vector<std::string> lines = Lines(Shell(cmd, &status));
    Expected e;
    EXPECT_EQ(status, 0) << cmd;
    if (lines.empty())
        return e;
    EXPECT_EQ(std::sscanf(lines[0].c_str(), "counts %d %d %d", &e.processed, &e.inserted, &e.skipped), 3);
    e.rows.assign(lines.begin() + 1, lines.end());
    std::sort(e.rows.begin(), e.rows.end());
    return e;
}

// The counts the importer printed, -1 when missing.
inline void PrintedCounts(const std::string& out, int& processed, int& inserted, int& skipped)
{
    processed = inserted = skipped = -1;
    auto read = [&](const char* label, int& v) {
        const size_t at = out.rfind(label);
        if (at != std::string::npos)
            v = std::atoi(out.c_str() + at + std::strlen(label));
    };
    read("File rows processed: ", processed);
    read("File rows inserted:  ", inserted);
    read("File rows skipped:   ", skipped);
}

// A fresh run folder: the station database from the shipped schema, the
// code-table database of the build and the six empty import folders.
class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/trevask-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        base = made;
        dbtest::MakeSchemaDb(StationDb());
        fs::create_directories(base / "ImportFiles");
        fs::copy_file(fs::path(TREVASK_RUN_DIR) / "ImportFiles/trevask.db", CodesDb());
        for (const char* t : kTypes)
            fs::create_directories(base / "ImportFiles" / t);
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Writes the fixtures of every type into the import folders.
    void MakeFixtures()
    {
        int status = -1;
        Shell(std::string(ORVANE_PYTHON) + " " +
                  ShellQuote(std::string(ORVANE_TEST_SOURCE_DIR) + "/make_fixtures.py") + " " +
                  ShellQuote(base.string()),
              &status);
        ASSERT_EQ(status, 0);
    }

    fs::path StationDb() const { return base / "db/dborvane.db"; }
    fs::path CodesDb() const { return base / "ImportFiles/trevask.db"; }
    fs::path Folder(const std::string& type) const { return base / "ImportFiles" / type; }

    fs::path base;
};

} // namespace trevasktest
