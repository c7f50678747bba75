// The commands of a channel window's memory-table requests, each a list of
// statements with bound values: add, update, mode change, bank rename, bank
// delete or clear, memory delete. Texts are cut to their fields (Name and
// ChDescDab 63 bytes, bank labels 10) between UTF-8 characters; the
// frequency in Hz keeps whole hertz (FreqHzFromDouble).
#pragma once

#include <cstdint>
#include <vector>

#include "memories/AppDbRequest.h"

using AppDbCommand = std::vector<AppDbStatement>;

AppDbCommand MemoryAddCommand(int32_t bank, double freqHz, const char* name, const char* chDesc, int32_t mode,
                              int32_t dabService, float longitude, float latitude);
AppDbCommand MemoryUpdateCommand(int64_t id, double freqHz, const char* name, const char* chDesc, int32_t mode,
                                 int32_t bank, int32_t dabService, float longitude, float latitude);
AppDbCommand MemoryModeCommand(int64_t id, int32_t mode);
// Empty for bank 0 or less (the request then only reloads).
AppDbCommand BankRenameCommand(int32_t bank, const char* text);
// kind 1: the bank and its memories (two statements, one transaction);
// kind 2: its memories only; empty for bank 0 or less or another kind.
AppDbCommand BankDeleteCommand(int32_t bank, int32_t kind);
// Soft delete: Enabled 'false', idxMemoria -1.
AppDbCommand MemoryDeleteCommand(int64_t id);
