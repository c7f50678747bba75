#include "app/dialogs/AppFolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Closes the folder stream on every path.
struct DirCloser {
    DIR* d;
    ~DirCloser()
    {
        if (d != nullptr)
            ::closedir(d);
    }
};

}  // namespace

bool AppFileNameLess(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;  // equal but for case: a fixed order
}

void AppSortFileEntries(std::vector<FileBrowserEntry>& entries)
{
    // The folded names are made once, so that the comparisons of the sort
    // are plain byte comparisons (the same order as AppFileNameLess).
    struct Keyed {
        std::string folded;
        FileBrowserEntry* entry;
    };
    std::vector<Keyed> keys;
    keys.reserve(entries.size());
    for (FileBrowserEntry& e : entries) {
        std::string f = e.name;
        for (char& c : f)
            c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
        keys.push_back({std::move(f), &e});
    }
    std::sort(keys.begin(), keys.end(), [](const Keyed& x, const Keyed& y) {
        const int c = x.folded.compare(y.folded);  // char_traits<char> compares as unsigned char
        return c != 0 ? c < 0 : x.entry->name < y.entry->name;
    });
    std::vector<FileBrowserEntry> sorted;
    sorted.reserve(entries.size());
    for (Keyed& k : keys)
        sorted.push_back(std::move(*k.entry));
    entries = std::move(sorted);
}

int AppReadFolder(const std::string& path, bool foldersOnly, FolderListing* out)
{
    if (out == nullptr)
        return EINVAL;
    out->folders.clear();
    out->files.clear();
    DIR* d = ::opendir(path.empty() ? "." : path.c_str());
    if (d == nullptr)
        return errno != 0 ? errno : EIO;
    DirCloser closer{d};
    std::string full = path;
    if (!full.empty() && full.back() != '/')
        full += '/';
    const std::size_t base = full.size();
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (e == nullptr)
            break;
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0)
            continue;
        if (std::strcmp(name, "..") == 0) {
            out->folders.push_back({"..", false});
            continue;
        }
        // The kind from the directory entry itself when the file system
        // gives it; links (followed) and unknown kinds are asked for.
        bool folder = e->d_type == DT_DIR;
        bool file = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            full.resize(base);
            full += name;
            struct stat st;
            if (::stat(full.c_str(), &st) != 0)
                continue;  // a broken link or an entry gone meanwhile
            folder = S_ISDIR(st.st_mode);
            file = S_ISREG(st.st_mode);
        }
        const bool hidden = name[0] == '.';
        if (folder)
            out->folders.push_back({name, hidden});
        else if (file && !foldersOnly)
            out->files.push_back({name, hidden});
    }
    AppSortFileEntries(out->folders);
    AppSortFileEntries(out->files);
    return 0;
}

bool AppIsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
