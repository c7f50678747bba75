// The file browser dialog's listing of a large folder: 10,000 entries
// (9,900 files, of which one in ten is hidden, a third ".kx4", and 100
// sub-folders) read, sorted and filtered as the dialog does on opening and
// on every refresh (the "*.*" type reads the folder again each frame).
//
// BM_FolderReadSortFilter: FileBrowserModel::ReadFolder plus Refilter in
//   open mode with the types ".kx4,.log" (the "All valid files" rule).
// BM_LsSortReference: `ls -f <folder> | sort -f` run by /bin/sh with its
//   output thrown away, the same folder: the reference of the target
//   (ours at most 2x the reference and below 8 ms).
// Counter `entries`: the entries the listing returned (folders + files).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dialogs/AppFileBrowserModel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string& Folder()
{
    static const std::string path = [] {
        const fs::path dir = fs::temp_directory_path() / ("orvane-bench-folder-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (int i = 0; i < 100; ++i)
            fs::create_directories(dir / ("Folder " + std::to_string(i)));
        const char* exts[] = {".kx4", ".log", ".txt"};
        for (int i = 0; i < 9900; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%s_%05d%s", i % 10 == 0 ? "." : "", i % 2 ? "Rec" : "rec",
                          (i * 7919) % 100000, exts[i % 3]);
            const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        return fs::canonical(dir).string() + "/";
    }();
    return path;
}

void RemoveFolder()
{
    std::error_code ec;
    fs::remove_all(Folder(), ec);
}

void BM_FolderReadSortFilter(benchmark::State& state)
{
    const std::string& dir = Folder();
    FileBrowserModel model;
    model.mode = FILEBROWSER_OPEN;
    model.Begin(FILEBROWSER_OPEN, ".kx4,.log", true);
    std::size_t entries = 0;
    for (auto _ : state) {
        if (!model.ReadFolder(dir)) {
            state.SkipWithError("folder not read");
            return;
        }
        model.Refilter();
        entries = model.listing.folders.size() + model.listing.files.size();
        benchmark::DoNotOptimize(model.shownFiles.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["shown_files"] = static_cast<double>(model.shownFiles.size());
}
BENCHMARK(BM_FolderReadSortFilter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LsSortReference(benchmark::State& state)
{
    const std::string cmd = "ls -f '" + Folder() + "' | sort -f > /dev/null";
    for (auto _ : state) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
        if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("/bin/sh not started");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_LsSortReference)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveFolder();
    return 0;
}
