// What a channel window posts to its database worker and what it gets back.
//
// Every value that comes from outside the program (typed names, bank labels,
// DAB labels received over the air, imported station names, search terms,
// coordinates) travels as a bound parameter of a statement with '?'
// placeholders; it never becomes part of the SQL text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/AppGuiSQLite.h"     // DbValue
#include "db/AppMemoryRecord.h"

// Capacity of the row buffers: at most kMemoryRowsMax rows are delivered;
// one more all-zero row always follows the last delivered row.
inline constexpr int32_t kMemoryRowsMax = 50000;
inline constexpr int32_t kMemoryRowsBuffer = kMemoryRowsMax + 1;
inline constexpr int32_t kBankRowsMax = 500;

// Field sizes of the texts (bytes, terminator included).
inline constexpr size_t kMemoryNameSize = sizeof(AppMemoryRecord::Name);   // 64
inline constexpr size_t kBankDescSize = 12;

// One SQL statement with its parameters (?1, ?2, ... in order).
struct AppDbStatement {
    std::string sql;
    std::vector<DbValue> params;

    bool empty() const { return sql.empty(); }
    bool operator==(const AppDbStatement&) const = default;
};

// Operation codes of a request.
enum AppDbOp : int16_t {
    APPDB_OP_REFRESH = 0,        // no command: count and list only
    APPDB_OP_INSERT = 1,         // the command inserts one row; the new row id is read back
    APPDB_OP_EXECUTE = 2,        // run the command
    APPDB_OP_EXECUTE_BANKS = 3,  // run the command (may be empty), then reload the bank list
};

struct AppDbRequest {
    // Optional command: its statements run in order inside one transaction
    // (all or nothing). Empty: no command.
    std::vector<AppDbStatement> command;
    AppDbStatement list;         // the list query (columns as the list reader expects)
    AppDbStatement count;        // the count query (one integer)
    int16_t op = APPDB_OP_REFRESH;
    int32_t tuned = 0;           // tuned frequency, Hz
    int32_t low = 0, high = 0;   // passband edges, Hz (both 0: none)
    // For APPDB_OP_INSERT: the bank the row goes to. The insert is refused
    // (APPDB_ERR_BANK_FULL) when that bank already holds kMemoryRowsMax
    // enabled memories. 0 or less: no check.
    int32_t insertBank = 0;

    bool operator==(const AppDbRequest&) const = default;
};

// One bank of tbl_DescBanchi.
struct AppBankRecord {
    int32_t idBanco;
    char Desc[kBankDescSize];    // empty labels read as "Bank%d"
    char Type[kBankDescSize];
};

// Error bits of the worker. The first three accumulate over the worker's
// life; APPDB_ERR_BANK_FULL belongs to the one result of the refused insert.
enum AppDbWorkerErrors : int16_t {
    APPDB_ERR_OPEN = 0x100,      // the database did not open
    APPDB_ERR_COMMAND = 0x200,   // a command failed, an insert gave no row id, or a bank load gave no banks
    APPDB_ERR_PREPARE = 0x400,   // the list query or the row-id read did not prepare
    APPDB_ERR_BANK_FULL = 0x800, // an insert was refused: the bank is full
};

// Everything of one result but the row and bank buffers.
struct AppDbResultInfo {
    int32_t rowsRead = 0;            // rows delivered (at most kMemoryRowsMax)
    int32_t total = 0;               // value of the count query (-1: failed)
    int64_t selectedRow = -1;        // row to select (see CAppGuiDatabase)
    std::vector<int64_t> passbandIds;// ids of the rows inside the passband
    int32_t bankCount = 0;           // banks delivered with this result (0: none)
    int16_t errors = 0;              // AppDbWorkerErrors
    int64_t lastInsertId = 0;        // row id of this result's insert, 0 when none
    uint64_t listSeq = 0;            // sequence number of the request whose list was run
    // The commands of this result that failed: the sequence number of the
    // request that carried each, with SQLite's message.
    std::vector<std::pair<uint64_t, std::string>> commandErrors;
    double runMs = 0.0;              // time the worker spent on this result
    double runCpuMs = 0.0;           // processor time of the worker's thread for it
};

// The longest prefix of `text` of at most maxBytes bytes that ends at a
// UTF-8 character boundary.
std::string Utf8Truncate(const std::string& text, size_t maxBytes);

// Hz from a frequency given as a double: a value within 1e-6 Hz of an
// integer is that integer, other values are truncated toward zero; values
// outside the int32 range are clamped.
int32_t FreqHzFromDouble(double hz);
