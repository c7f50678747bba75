/*
 * Each memory-table request is built as a list of SQL statements, and each statement's values are
 * listed in the order of its placeholders. Texts pass through FieldText and frequencies through
 * FreqHzFromDouble. The bank commands return an empty list for a bank id of 0 or less, and the
 * caller runs whatever list it gets.
 */
#include "memories/MemoryCommands.h"

#include <string>

namespace {

// A null text counts as empty. The cut keeps size - 1 bytes, which leaves room for the field's
// terminator.
std::string FieldText(const char* s, size_t size)
{
    return Utf8Truncate(s != nullptr ? s : "", size - 1);
}

} // namespace

AppDbCommand MemoryAddCommand(int32_t bank, double freqHz, const char* name, const char* chDesc, int32_t mode,
                              int32_t dabService, float longitude, float latitude)
{
    // A new row always gets idxMemoria 0. The bank is bound first, matching the first placeholder.
    return {{"INSERT INTO tbl_Memorie (idBanco, idxMemoria, FreqHz, Name, ChDescDab, idModo, IdStazioneDab, "
             "longitude, latitude) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?);",
             {int64_t{bank}, int64_t{FreqHzFromDouble(freqHz)}, FieldText(name, kMemoryNameSize),
              FieldText(chDesc, kMemoryNameSize), int64_t{mode}, int64_t{dabService}, double{longitude},
              double{latitude}}}};
}

AppDbCommand MemoryUpdateCommand(int64_t id, double freqHz, const char* name, const char* chDesc, int32_t mode,
                                 int32_t bank, int32_t dabService, float longitude, float latitude)
{
    // The ID is bound last because the WHERE placeholder comes after the eight SET placeholders.
    return {{"UPDATE tbl_Memorie SET FreqHz = ?, Name = ?, ChDescDab = ?, idModo = ?, idBanco = ?, "
             "IdStazioneDab = ?, longitude = ?, latitude = ? WHERE ID = ?;",
             {int64_t{FreqHzFromDouble(freqHz)}, FieldText(name, kMemoryNameSize), FieldText(chDesc, kMemoryNameSize),
              int64_t{mode}, int64_t{bank}, int64_t{dabService}, double{longitude}, double{latitude}, id}}};
}

AppDbCommand MemoryModeCommand(int64_t id, int32_t mode)
{
    return {{"UPDATE tbl_Memorie SET idModo = ? WHERE ID = ?;", {int64_t{mode}, id}}};
}

AppDbCommand BankRenameCommand(int32_t bank, const char* text)
{
    if (bank <= 0)
        return {};
    // This passes kBankDescSize - 1, and FieldText cuts one byte more, so the label keeps at most
    // kBankDescSize - 2 bytes.
    return {{"UPDATE tbl_DescBanchi SET Desc = ? WHERE idBanco = ?;",
             {FieldText(text, kBankDescSize - 1), int64_t{bank}}}};
}

AppDbCommand BankDeleteCommand(int32_t bank, int32_t kind)
{
    if (bank <= 0)
        return {};
    if (kind == 1)
        return {{"DELETE FROM tbl_DescBanchi WHERE idBanco = ?;", {int64_t{bank}}},
                {"DELETE FROM tbl_Memorie WHERE idBanco = ?;", {int64_t{bank}}}};
    if (kind == 2)
        return {{"DELETE FROM tbl_Memorie WHERE idBanco = ?;", {int64_t{bank}}}};
    return {};
}

AppDbCommand MemoryDeleteCommand(int64_t id)
{
    // The row is kept, so the list query (Enabled = 'true') drops it while the bank count still
    // includes it.
    return {{"UPDATE tbl_Memorie SET Enabled = 'false', idxMemoria = -1 WHERE ID = ?;", {id}}};
}
