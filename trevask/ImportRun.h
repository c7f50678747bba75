// The import run every file type goes through: file and database checks,
// the station database's version, the bank, the record loop of the type with
// its counts, and the replacement of the bank's memories in one transaction
// after a backup.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/DemodCode.h"
#include "ImportTypes.h"
#include "TrevaskDb.h"

struct sqlite3;

// One row of tbl_Memorie as an importer builds it. Texts are stored as they
// stand (statements bind them); -361 marks a position that is not known.
struct MemoryRow {
    int64_t idBanco = 0;
    int32_t FreqHz = 0;
    std::string TimeUTC;
    std::string Name;
    int idModo = EDEMOD_AM;
    double latitude = -361.0;
    double longitude = -361.0;
    std::string Days, ITU, ITUdsc, LANG, LANGdsc, TARGET, TARGETdsc, StartDate, StopDate, LastHeard, Note;
};

// What an importer's record loop works with.
class ImportContext {
public:
    ImportContext(const ImportFileType& type, int64_t idBanco, std::string path, sqlite3* codesDb)
        : type(type), idBanco(idBanco), path(std::move(path)), codesDb(codesDb)
    {
    }

    // A row of this run's bank with every other column at its default.
    MemoryRow NewRow() const
    {
        MemoryRow r;
        r.idBanco = idBanco;
        return r;
    }

    // The record guard: the conversion either hands back its row, which is
    // kept and counted as inserted, or raises an error, which counts the
    // record as skipped and keeps nothing of it.
    template <class Convert>
    void Record(Convert&& convert)
    {
        try {
            rows.push_back(convert());
            ++inserted;
        } catch (const std::exception&) {
            ++skipped;
        }
    }

    const ImportFileType& type;
    const int64_t idBanco;
    const std::string path;
    sqlite3* const codesDb;
    CodeTables codes;
    std::vector<MemoryRow> rows;
    int processed = 0;
    int inserted = 0;
    int skipped = 0;
};

using ImportLoop = std::function<void(ImportContext&)>;

// The record loop of a line-based schedule: every line read counts as
// processed; the lines up to a line that starts with `header` (and every
// later repetition of that line) and empty lines are passed over; each other
// line goes through `convert` under the record guard. With `echo` each line
// is also written to the debugger output. A file that cannot be opened is a
// run error.
void Import_LinesAfterHeader(ImportContext& ctx, const std::string& header, bool echo,
                             const std::function<MemoryRow(const std::string&)>& convert);

// The checks that open every run: station database present, chosen file
// readable (silently false), code-table database present.
bool Import_CheckFiles(const std::string& path);

// One whole run for the type with its record loop.
void Import_Run(const ImportFileType& type, int64_t idBanco, const std::string& bankName, const std::string& path,
                bool& quit, const ImportLoop& loop);

// Rounds a coordinate to the six decimals the memories have always been
// written with.
double Import_SixDecimals(double value);

// Times of the last run, for the benchmark: from the start of the record
// loop (file open) to the commit of the bank's rows. Zero when the run did
// not commit.
struct ImportRunTimes {
    std::chrono::steady_clock::duration openToCommit {};
    bool committed = false;
};
const ImportRunTimes& Import_LastRunTimes();
