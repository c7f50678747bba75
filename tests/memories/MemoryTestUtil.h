// Shared pieces of the memories tests: a station database built from the
// shipped schema in a temporary folder, requests of simple shapes, and a
// wait for a worker result.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "db/DbTestUtil.h"
#include "memories/AppGuiDatabase.h"

namespace memtest {

using namespace dbtest;

// The list columns the worker reads, in its order.
inline const char* kListColumns =
    "SELECT A.ID, A.idBanco, A.idxMemoria, A.FreqHz, A.Name, A.ChDescDab, B.Desc, A.idModo, A.IdStazioneDab, "
    "A.latitude, A.longitude, A.TimeUTC, A.Days, A.ITU, A.LANG, A.TARGET, A.StartDate, A.StopDate, A.PCODE, "
    "A.REMARKS FROM tbl_Memorie AS A, tbl_Modi AS B WHERE A.idModo = B.idModo AND A.Enabled = 'true'";

// Every enabled memory of a bank in id order, and the bank's row count.
inline AppDbRequest BankRequest(int64_t bank, int16_t op = APPDB_OP_REFRESH)
{
    AppDbRequest r;
    r.list.sql = std::string(kListColumns) + " AND A.idBanco = ? ORDER BY A.ID;";
    r.list.params = {bank};
    r.count.sql = "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = ?;";
    r.count.params = {bank};
    r.op = op;
    return r;
}

struct Result {
    std::unique_ptr<AppMemoryRecord[]> rows = std::make_unique<AppMemoryRecord[]>(kMemoryRowsBuffer);
    std::unique_ptr<AppBankRecord[]> banks = std::make_unique<AppBankRecord[]>(kBankRowsMax);
    AppDbResultInfo info;
};

// Waits up to `limit` for the worker to deliver a result and copies it.
inline bool WaitResult(CAppGuiDatabase& w, Result& r, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (w.CollectResults(r.rows.get(), r.banks.get(), &r.info))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Waits until the worker has taken and answered everything posted, then
// returns the last result.
inline bool WaitIdleResult(CAppGuiDatabase& w, Result& r, uint64_t seq)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (w.CollectResults(r.rows.get(), r.banks.get(), &r.info) && r.info.listSeq >= seq)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A test folder with "db/dborvane.db" made from the shipped schema and
// upgraded by the shipped scripts, as the program finds it after start-up.
class MemoryDbTest : public DbFolderTest {
protected:
    void SetUp() override
    {
        DbFolderTest::SetUp();
        MakeSchemaDb(StationDb(), ShippedUpgradeSql() + Extra());
    }
    virtual std::string Extra() { return ""; }
    std::string Q(const std::string& sql) { return Query(StationDb(), sql); }
};

} // namespace memtest
