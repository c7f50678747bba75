// The memory table's queries on a 50,000-row bank as the channel window's
// worker runs them (count, then list into the row buffer), the same SQL
// through the sqlite3 tool for comparison, and the hand-over of a result to
// the GUI thread as a share of a 60 Hz frame.
//
//   bench_memories --benchmark_time_unit=ms
//
// BM_CountAndList/span:S/changed:C: S 1 lists the 14-16 MHz span (about
// 3,300 rows), 0 the whole bank; C 1 has another connection change the bank
// before each request, so the worker runs count and list both (the first
// request after any change), C 0 repeats the request unchanged (a retune:
// the worker reuses its count while the file's data version holds).
//
// Counters: rows (rows listed), best_ms (the worker's best run), cli_ms (the
// sqlite3 tool's best "real" time for the same two statements, output to
// /dev/null), ratio (best_ms / cli_ms); cpu_ms, cli_cpu_ms and cpu_ratio the
// same in processor time (steadier on a busy machine); frame_share
// (hand-over time / 16.7 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "db/DbConnection.h"
#include "memories/AppGuiDatabase.h"
#include "memories/MemoryQueries.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 50000;
constexpr double kFrameMs = 1000.0 / 60.0;

int Shell(const std::string& cmd)
{
    return std::system(cmd.c_str());
}

// A run folder with the station database: shipped schema and upgrade
// scripts, then 50,000 memories in bank 1 between 0 and 30 MHz (one in
// fifty a duplicate, one in a hundred deleted), and a few in bank 2.
class BenchDb {
public:
    BenchDb()
    {
        char tmpl[] = "/tmp/orvane-membench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        fs::create_directories(dir / "db");
        const fs::path sql = dir / "make.sql";
        {
            std::ofstream f(sql);
            f << ".read '" << ORVANE_SOURCE_DIR << "/db/default/dborvane.sql'\n";
            // The upgrade scripts in number order, as the start-up runs them.
            std::vector<std::pair<int, fs::path>> scripts;
            for (const auto& e : fs::directory_iterator(fs::path(ORVANE_SOURCE_DIR) / "db/script"))
                if (e.path().extension() == ".sql")
                    scripts.emplace_back(std::atoi(e.path().stem().c_str()), e.path());
            std::sort(scripts.begin(), scripts.end());
            for (const auto& [n, file] : scripts)
                f << ".read '" << file.string() << "'\n";
            f << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " << kRows
              << ") INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, idModo, TimeUTC, ITU, Enabled) "
                 "SELECT 1, CASE WHEN i % 50 = 0 THEN (i - 1) * 600 ELSE i * 600 END, "
                 "'Station ' || CASE WHEN i % 50 = 0 THEN i - 1 ELSE i END, 1 + i % 11, "
                 "CASE WHEN i % 3 = 0 THEN '' ELSE '06:00-18:00' END, 'ITU', "
                 "CASE WHEN i % 100 = 7 THEN 'false' ELSE 'true' END FROM n;\n"
                 "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (2, 7000000, 'other');\n"
                 "ANALYZE;\n";
        }
        ok = Shell("sqlite3 -bail '" + (dir / DB_STATION_FILE).string() + "' < '" + sql.string() + "' > /dev/null") == 0;
        DbSetBaseDir(dir);
    }
    ~BenchDb()
    {
        DbSetBaseDir({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    bool ok = false;
};

BenchDb& Db()
{
    static BenchDb db;
    return db;
}

// The window's request: bank 1, HF window, no search; span filter over
// 14-16 MHz or no filter.
AppDbRequest Request(bool span)
{
    MemoryQueryInput in;
    in.bank = 1;
    in.filter = span ? MEMFILTER_SPAN : MEMFILTER_NONE;
    in.windowSlot = 0;
    in.spanLow = 14000000;
    in.spanHigh = 16000000;
    AppDbRequest r;
    BuildMemoryQueries(in, &r.list, &r.count);
    r.tuned = 15000000;
    r.low = 14997000;
    r.high = 15003000;
    return r;
}

// The statement with its numbered parameters written in (integers only
// here), for the sqlite3 tool.
std::string Inline(const AppDbStatement& s)
{
    std::string sql = s.sql;
    for (size_t k = s.params.size(); k >= 1; --k) {
        const std::string key = "?" + std::to_string(k);
        const std::string value = std::to_string(std::get<int64_t>(s.params[k - 1]));
        for (size_t p = sql.find(key); p != std::string::npos; p = sql.find(key, p + value.size()))
            sql.replace(p, key.size(), value);
    }
    return sql;
}

// Best "real" and processor ("user" + "sys") times of the tool over a few
// runs of count and list, in ms.
double CliMs(const AppDbRequest& r, double* cpuMs)
{
    const fs::path script = Db().dir / "timed.sql";
    {
        std::ofstream f(script);
        f << ".output /dev/null\n.timer on\n";
        for (int i = 0; i < 5; ++i)
            f << Inline(r.count) << "\n" << Inline(r.list) << "\n";
    }
    const std::string cmd =
        "sqlite3 '" + (Db().dir / DB_STATION_FILE).string() + "' < '" + script.string() + "' 2>&1";
    double best = 1e9;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[256];
        double pending = -1.0, pendingCpu = 0.0;
        int n = 0;
        *cpuMs = 1e9;
        while (std::fgets(line, sizeof line, p) != nullptr) {
            double real = 0.0, user = 0.0, sys = 0.0;
            if (std::sscanf(line, "Run Time: real %lf user %lf sys %lf", &real, &user, &sys) == 3) {
                // count and list in pairs
                if (n++ % 2 == 0) {
                    pending = real;
                    pendingCpu = user + sys;
                } else if (pending >= 0.0) {
                    best = std::min(best, (pending + real) * 1000.0);
                    *cpuMs = std::min(*cpuMs, (pendingCpu + user + sys) * 1000.0);
                }
            }
        }
        pclose(p);
    }
    return best;
}

void BM_CountAndList(benchmark::State& state)
{
    if (!Db().ok) {
        state.SkipWithError("database not built");
        return;
    }
    const bool span = state.range(0) != 0;
    // changed: another connection commits a change to the bank before each
    // request, so the worker cannot reuse its last count and runs both
    // queries, as the sqlite3 tool does; otherwise the retune case.
    const bool changed = state.range(1) != 0;
    const AppDbRequest r = Request(span);
    CAppGuiDatabase w(0, 1);
    w.Start();
    CDbConnection writer;
    if (changed && writer.Open(Db().dir / DB_STATION_FILE) != 0) {
        state.SkipWithError("second connection did not open");
        return;
    }
    // The worker's own time per result (count and list on its connection,
    // rows stored, result published), without its idle wait.
    auto rows = std::make_unique<AppMemoryRecord[]>(kMemoryRowsBuffer);
    auto banks = std::make_unique<AppBankRecord[]>(kBankRowsMax);
    AppDbResultInfo info;
    double workMs = 0.0, bestMs = 1e9, bestCpuMs = 1e9;
    int runs = 0;
    int64_t note = 0;
    for (auto _ : state) {
        if (changed) {
            const std::string touch = "UPDATE tbl_Memorie SET Note = '" + std::to_string(++note) + "' WHERE idBanco = 1 AND ID = 1;";
            sqlite3_exec(writer.Get(), touch.c_str(), nullptr, nullptr, nullptr);
        }
        const uint64_t seq = w.SetParams(true, r);
        while (!w.CollectResults(rows.get(), banks.get(), &info) || info.listSeq != seq)
            std::this_thread::yield();
        state.SetIterationTime(info.runMs / 1000.0);
        workMs += info.runMs;
        bestMs = std::min(bestMs, info.runMs);
        bestCpuMs = std::min(bestCpuMs, info.runCpuMs);
        ++runs;
    }
    double cliCpu = 0.0;
    const double cli = CliMs(r, &cliCpu);
    state.counters["rows"] = info.rowsRead;
    state.counters["total"] = info.total;
    state.counters["best_ms"] = bestMs;
    state.counters["cli_ms"] = cli;
    state.counters["ratio"] = bestMs / cli;
    state.counters["cpu_ms"] = bestCpuMs;
    state.counters["cli_cpu_ms"] = cliCpu;
    state.counters["cpu_ratio"] = bestCpuMs / cliCpu;
    (void)workMs;
    (void)runs;
}
BENCHMARK(BM_CountAndList)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->ArgNames({"span", "changed"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_HandOver(benchmark::State& state)
{
    if (!Db().ok) {
        state.SkipWithError("database not built");
        return;
    }
    const bool span = state.range(0) != 0;
    const AppDbRequest r = Request(span);
    CAppGuiDatabase w(0, 1);
    w.Start();
    auto rows = std::make_unique<AppMemoryRecord[]>(kMemoryRowsBuffer);
    auto banks = std::make_unique<AppBankRecord[]>(kBankRowsMax);
    AppDbResultInfo info;
    double ms = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const uint64_t seq = w.SetParams(true, r);
        // Wait for the result without taking it, then time the copy.
        while (w.Busy() || w.GetState() != EACTIVE_IDLE)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto t0 = std::chrono::steady_clock::now();
        const bool got = w.CollectResults(rows.get(), banks.get(), &info);
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(t / 1000.0);
        ms += t;
        ++runs;
        if (!got || info.listSeq != seq) {
            state.SkipWithError("no result");
            break;
        }
    }
    state.counters["rows"] = info.rowsRead;
    state.counters["frame_share"] = runs > 0 ? (ms / runs) / kFrameMs : 0.0;
}
BENCHMARK(BM_HandOver)->Arg(1)->Arg(0)->ArgNames({"span"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
