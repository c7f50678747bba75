#include "source/RecSchedEnv.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/WinDisk.h"
#include "source/DataSourceOrvane.h"

int CDataSourceRecSchedRecorder::StartRecFile(const char* path) { return _ds->StartRecFile(path); }

void CDataSourceRecSchedRecorder::StopRecFile() { _ds->StopRecFile(); }

int CDataSourceRecSchedRecorder::PollWriteError() { return _ds->RecPoll(); }

int CDataSourceRecSchedRecorder::PollStreamFailure() { return _ds->_bRecording ? 0 : _ds->RecStreamError(); }

bool CRecSchedDisk::FreeBytes(const char* folder, uint64_t* freeBytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = (folder != nullptr && folder[0] != '\0') ? fs::path(folder) : fs::path(".");
    p = fs::absolute(p, ec).lexically_normal();
    if (ec) {
        SetLastError(static_cast<DWORD>(ec.value() != 0 ? ec.value() : ENOENT));
        return false;
    }
    // The nearest folder that exists.
    while (!fs::is_directory(p, ec)) {
        const fs::path parent = p.parent_path();
        if (parent == p || parent.empty()) {
            SetLastError(static_cast<DWORD>(ec.value() != 0 ? ec.value() : ENOENT));
            return false;
        }
        p = parent;
    }
    return GetDiskFreeSpaceExA(p.c_str(), freeBytes, nullptr, nullptr) != FALSE;
}
