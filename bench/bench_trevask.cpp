// Import of a 12,000-line EiBi schedule into a station database that holds
// 50,000 other memories, replacing a bank of 12,000 rows: the time from the
// file's opening to the commit of the new rows (backup included, VACUUM and
// console waits excluded), against two peers on the same data: Python's
// sqlite3 executemany of the same converted rows in one transaction, and the
// sqlite3 tool's .import of the raw file into a scratch table. Run on the
// shipped default schema (version 8), at version 10 (the memory table's
// indexes) and at the newest version (with the triggers that keep the
// per-bank memory counts), so the cost of each schema step shows.
//
// usage: bench_trevask [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "trevask/ImportRun.h"
#include "trevask/Importers.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool Run(const std::string& cmd)
{
    const int rc = std::system(cmd.c_str());
    if (rc != 0)
        std::fprintf(stderr, "failed (%d): %s\n", rc, cmd.c_str());
    return rc == 0;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Figures {
    double ours = 0, python = 0, cli = 0;
    long rows = 0;
    bool ok = false;
};

// The shipped upgrade scripts "<N>.sql" up to `upTo` in number order, as
// sqlite3 tool commands, each followed by the version it sets; *reached is
// the last version set.
std::string UpgradeSql(const std::string& src, int upTo, int* reached)
{
    std::vector<std::pair<int, fs::path>> scripts;
    for (const auto& e : fs::directory_iterator(fs::path(src) / "db/script")) {
        const std::string stem = e.path().stem().string();
        if (e.path().extension() == ".sql" && !stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos)
            scripts.emplace_back(std::stoi(stem), e.path());
    }
    std::sort(scripts.begin(), scripts.end());
    std::string sql;
    for (const auto& [n, file] : scripts) {
        if (n > upTo)
            break;
        sql += ".read " + Quote(file.string()) + "\nUPDATE tbl_Configurazioni SET valore = " + std::to_string(n) +
               " WHERE Proprieta = 'VersioneDB';\n";
        *reached = n;
    }
    return sql;
}

// The imports and both peers on a station database brought to schema
// version `upTo` (the shipped default is version 8).
Figures RunAt(int upTo, int runs, int* reached)
{
    Figures fig;
    char tmpl[] = "/tmp/bench-trevask-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return fig;
    const fs::path base = tmpl;
    const std::string src = ORVANE_SOURCE_DIR;
    fs::create_directories(base / "db");
    fs::create_directories(base / "ImportFiles/EiBi");
    fs::copy_file(fs::path(ORVANE_RUN_DIR) / "ImportFiles/trevask.db", base / "ImportFiles/trevask.db");
    const fs::path station = base / "db/dborvane.db";
    const fs::path sked = base / "ImportFiles/EiBi/sked-bench.csv";
    *reached = 8;
    const fs::path make = base / "make.sql";
    {
        const std::string sql = ".read " + Quote(src + "/db/default/dborvane.sql") + "\n" + UpgradeSql(src, upTo, reached);
        std::FILE* f = std::fopen(make.c_str(), "wb");
        std::fputs(sql.c_str(), f);
        std::fclose(f);
    }
    if (!Run("sqlite3 -bail " + Quote(station.string()) + " < " + Quote(make.string()) + " > /dev/null") ||
        !Run("sqlite3 " + Quote(station.string()) +
             " \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
             "INSERT INTO tbl_Memorie(idBanco, FreqHz, Name, TimeUTC, Days, ITU, ITUdsc) "
             "SELECT 1 + i % 6, 100000 + i * 10, 'Memory ' || i, '00:00-24:00', 'Mo,Tu', 'D', 'Germany' FROM n;\"") ||
        !Run("/usr/bin/python3 " + Quote(src + "/bench/gen_eibi.py") + " " + Quote(sked.string()) + " 12000 20241213"))
        return fig;

    // The dialogue's closing prompt reads 'c' from the standard input; the
    // console output goes to /dev/null while the imports run.
    const fs::path keys = base / "keys.txt";
    {
        std::FILE* f = std::fopen(keys.c_str(), "wb");
        for (int i = 0; i < runs + 1; ++i)
            std::fputc('c', f);
        std::fclose(f);
    }
    const int savedIn = dup(0);
    const int savedOut = dup(1);
    const int keyFd = open(keys.c_str(), O_RDONLY);
    const int nullFd = open("/dev/null", O_WRONLY);
    const fs::path oldCwd = fs::current_path();
    fs::current_path(base);
    dup2(keyFd, 0);
    std::fflush(stdout);
    dup2(nullFd, 1);

    std::vector<double> times;
    bool ok = true;
    // The first import fills the bank; each later one replaces its 12,000 rows.
    for (int i = 0; i <= runs && ok; ++i) {
        bool quit = false;
        Import_EiBi(115, "EiBi", "./ImportFiles/EiBi/sked-bench.csv", quit);
        ok = Import_LastRunTimes().committed;
        if (ok && i > 0)
            times.push_back(Ms(Import_LastRunTimes().openToCommit));
        // Backups of earlier runs are not needed here.
        for (const auto& e : fs::directory_iterator(base / "db/backup"))
            fs::remove(e.path());
    }
    std::fflush(stdout);
    dup2(savedOut, 1);
    dup2(savedIn, 0);
    fs::current_path(oldCwd);
    if (!ok) {
        std::fprintf(stderr, "an import did not commit\n");
        return fig;
    }

    // Peer 1: the same converted rows, replaced by Python in one transaction.
    const fs::path peerDb = base / "peer.db";
    fs::copy_file(station, peerDb);
    const std::string py =
        "import sqlite3, sys, time\n"
        "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "cols = 'idBanco, FreqHz, TimeUTC, Name, idModo, latitude, longitude, Days, ITU, ITUdsc, LANG, LANGdsc, "
        "TARGET, TARGETdsc, StartDate, StopDate, LastHeard, Note'\n"
        "rows = db.execute('SELECT ' + cols + ' FROM tbl_Memorie WHERE idBanco = 115').fetchall()\n"
        "best = []\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    t = time.perf_counter()\n"
        "    db.execute('BEGIN IMMEDIATE')\n"
        "    db.execute('DELETE FROM tbl_Memorie WHERE idBanco = 115')\n"
        "    db.executemany('INSERT INTO tbl_Memorie(' + cols + ') VALUES (' + ','.join('?' * 18) + ')', rows)\n"
        "    db.execute('COMMIT')\n"
        "    best.append((time.perf_counter() - t) * 1000)\n"
        "best.sort()\n"
        "print(len(rows), best[len(best) // 2])\n";
    const fs::path pyFile = base / "peer.py";
    {
        std::FILE* f = std::fopen(pyFile.c_str(), "wb");
        std::fputs(py.c_str(), f);
        std::fclose(f);
    }
    double pyMs = 0;
    long rowCount = 0;
    {
        FILE* p = popen(("/usr/bin/python3 " + Quote(pyFile.string()) + " " + Quote(peerDb.string()) + " " +
                         std::to_string(runs))
                            .c_str(),
                        "r");
        if (p == nullptr || std::fscanf(p, "%ld %lf", &rowCount, &pyMs) != 2)
            return fig;
        pclose(p);
    }

    // Peer 2: the raw file into a scratch table with the sqlite3 tool.
    std::vector<double> cliTimes;
    for (int i = 0; i < runs; ++i) {
        const fs::path scratch = base / "scratch.db";
        fs::remove(scratch);
        fs::copy_file(station, scratch);
        const auto t0 = Clock::now();
        Run("sqlite3 " + Quote(scratch.string()) + " '.mode csv' '.separator ;' " +
            Quote(".import " + sked.string() + " scratch_eibi") + " 2>/dev/null");
        cliTimes.push_back(Ms(Clock::now() - t0));
    }

    fig.ours = Median(times);
    fig.cli = Median(cliTimes);
    fig.python = pyMs;
    fig.rows = rowCount;
    fig.ok = true;
    std::error_code ec;
    fs::remove_all(base, ec);
    return fig;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("EiBi import, 12000 lines replacing a 12000-row bank beside 50000 other rows (medians of %d)\n", runs);
    std::printf("  schema   trevask, file open to COMMIT   Python executemany, one tx   sqlite3 .import of the file\n");
    // Schema 8: the shipped default as it stands; 10: with the indexes of the
    // memory table; the newest adds the triggers that keep the bank counts.
    for (int upTo : {8, 10, 1 << 30}) {
        int reached = 8;
        const Figures f = RunAt(upTo, runs, &reached);
        if (!f.ok)
            return 1;
        std::printf("  %6d   %8.1f ms (target < 500: %s)   %8.1f ms (%ld rows), ratio %.2f   %8.1f ms, ratio %.2f\n",
                    reached, f.ours, f.ours < 500.0 ? "met" : "missed", f.python, f.rows, f.ours / f.python, f.cli,
                    f.ours / f.cli);
    }
    return 0;
}
