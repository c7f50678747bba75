/*
 * Holds the dialog's state apart from its drawing: the listing of the folder shown, filtered views
 * over it, the typed text and the selection, plus free helpers for paths, type lists and column
 * layout. ReadFolder replaces the listing and then rebuilds the shown lists and clears the
 * suggestions, since both hold pointers into it; changes of listing go through ReadFolder or
 * Close. Confirm turns a typed name into a path and a verdict, checking the disk or the listing by
 * mode. The dialog acts on that verdict and reads selectedName and selectedPath once it closes.
 */
#include "app/dialogs/AppFileBrowserModel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

// ASCII only: other bytes, including those of UTF-8 names, are left as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        c = Lower(c);
    return s;
}

// Strips only spaces and tabs, at both ends.
std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

std::string WithSlash(std::string p)
{
    // An empty path becomes "/".
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

// The full path of the working folder, with a trailing '/'.
std::string WorkingFolder()
{
    char buf[PATH_MAX];
    // If getcwd fails, for instance because the path is longer than the buffer, the root folder is
    // used.
    if (::getcwd(buf, sizeof buf) == nullptr)
        return "/";
    return WithSlash(buf);
}

}  // namespace

std::vector<std::string> FileBrowserTypeList(const std::string& validTypes, int32_t mode)
{
    std::vector<std::string> out;
    bool all = false;
    const std::string lower = LowerAscii(validTypes);
    std::size_t start = 0;
    // Walks the comma-separated parts, trimmed and lowercased; empty parts are skipped and the
    // all-files entry is held back so it goes last. E.g. " .WAV, .mp3 ," in open mode gives
    // ".wav", ".mp3", then the all-valid entry.
    while (start <= lower.size()) {
        const std::size_t comma = lower.find(',', start);
        const std::string part =
            Trim(lower.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (part == kFileBrowserAllFiles)
            all = true;
        else if (!part.empty())
            out.push_back(part);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The all-valid choice is offered only when opening with two or more types.
    if (mode == FILEBROWSER_OPEN && out.size() >= 2)
        out.push_back(kFileBrowserAllValid);
    if (all)
        out.push_back(kFileBrowserAllFiles);
    return out;
}

std::string FileBrowserExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // Taken from the last dot, dot included and lowercased: "Mix.Final.WAV" gives ".wav", and a
    // name with no dot gives an empty string.
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot));
}

bool FileBrowserContains(const std::string& text, const std::string& needle)
{
    // An empty needle matches any text.
    if (needle.empty())
        return true;
    const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return Lower(a) == Lower(b); });
    return it != text.end();
}

bool FileBrowserTypePasses(const std::string& name, const std::vector<std::string>& types, int32_t typeIndex)
{
    // An index outside the list filters nothing.
    if (typeIndex < 0 || typeIndex >= static_cast<int32_t>(types.size()))
        return true;
    const std::string& type = types[static_cast<std::size_t>(typeIndex)];
    if (type == kFileBrowserAllFiles)
        return true;
    // All-valid passes a file whose extension equals one of the listed concrete types.
    if (type == kFileBrowserAllValid) {
        const std::string ext = FileBrowserExtension(name);
        for (const std::string& t : types)
            if (t != kFileBrowserAllValid && t != kFileBrowserAllFiles && t == ext)
                return true;
        return false;
    }
    // Any other type is matched as a case-insensitive substring anywhere in the name, so ".wav"
    // passes "take.wav.bak".
    return FileBrowserContains(name, type);
}

std::string FileBrowserParentPath(const std::string& path)
{
    std::string p = path;
    // A trailing slash is dropped first, so "/a/b/" gives "/a/" and "/a/" gives "/"; a path with
    // no slash left also gives "/".
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return "/";
    return p.substr(0, slash + 1);
}

std::vector<std::string> FileBrowserNavList(const std::string& path)
{
    // Entry 0 stands for the root; the rest are the non-empty segments, so "/home/user/" gives the
    // root entry, "home" and "user".
    std::vector<std::string> nav{kFileBrowserComputer};
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            nav.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return nav;
}

std::string FileBrowserNavPath(const std::vector<std::string>& nav, std::size_t i)
{
    // Joins entries 1..i under "/": i = 0 gives "/", and i = 2 with the list above gives
    // "/home/user/".
    std::string p = "/";
    for (std::size_t k = 1; k <= i && k < nav.size(); ++k)
        p += nav[k] + "/";
    return p;
}

std::string FileBrowserTypedFolder(const std::string& text, const std::string& current)
{
    if (text.empty())
        return {};
    // Relative text is taken against the folder shown; realpath then resolves ".", ".." and links,
    // and anything that does not resolve to a folder gives an empty result.
    const std::string joined = text[0] == '/' ? text : current + text;
    char real[PATH_MAX];
    if (::realpath(joined.c_str(), real) == nullptr || !AppIsFolder(real))
        return {};
    return WithSlash(real);
}

std::string FileBrowserSaveName(const std::string& name, const std::string& ext)
{
    // With no concrete extension to add (empty, all-files or all-valid), the name is left alone.
    if (ext.empty() || ext == kFileBrowserAllFiles || ext == kFileBrowserAllValid)
        return name;
    const std::size_t dot = name.rfind('.');
    // The check from the last dot is case-sensitive: "take.wav" stays, while "take" and "take.WAV"
    // get ".wav" added.
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ext) == 0)
        return name;
    return name + ext;
}

std::string FileBrowserReplaceExtension(const std::string& text, const std::string& type)
{
    const std::size_t dot = text.rfind('.');
    // "take.mp3" with ".wav" gives "take.wav"; "take" gives "take.wav".
    if (dot == std::string::npos)
        return text + type;
    return text.substr(0, dot) + type;
}

FileBrowserColumns FileBrowserLayout(int32_t items, float usableHeight, float rowHeight)
{
    FileBrowserColumns c;
    // Rows that fit the height, at least 1; without a usable height the struct's default stays.
    if (rowHeight > 0.0f && usableHeight > 0.0f)
        c.itemsPerColumn = std::max(1, static_cast<int32_t>(usableHeight / rowHeight));
    auto count = [&] { return std::max(1, (items + c.itemsPerColumn - 1) / c.itemsPerColumn); };
    c.columns = count();
    // Past 64 columns, each column grows in proportion to the excess. E.g. 2000 items at 20 per
    // column give 100 columns; 20 * 36 / 64 = 11.25 rounds up to 12, so 32 per column and 63
    // columns.
    if (c.columns > 64) {
        c.itemsPerColumn += static_cast<int32_t>(
            std::ceil(static_cast<double>(c.itemsPerColumn) * (c.columns - 64) / 64.0));
        c.columns = count();
    }
    return c;
}

// ------------------------------------------------------------------ model

FileBrowserModel::FileBrowserModel() = default;

// Always false, so failure paths can return its result directly.
bool FileBrowserModel::_SetError(const char* title, const char* message)
{
    errorTitle = title;
    errorMessage = message;
    return false;
}

bool FileBrowserModel::Begin(int32_t dialogMode, const std::string& typesText, bool firstFrame)
{
    mode = dialogMode;
    // A Begin call starts without a confirmed selection.
    selectedName.clear();
    selectedPath.clear();
    // The type list is rebuilt from the text on every Begin; an earlier typeIndex survives if it
    // is still in range.
    if (mode != FILEBROWSER_FOLDER) {
        validTypes = typesText;
        types = FileBrowserTypeList(typesText, mode);
        if (typeIndex < 0 || typeIndex >= static_cast<int32_t>(types.size()))
            typeIndex = 0;
        allValidTypes = !types.empty() && types[static_cast<std::size_t>(typeIndex)] == kFileBrowserAllValid;
    } else {
        types.clear();
        typeIndex = 0;
        allValidTypes = false;
    }
    // Reads the folder shown last; with firstFrame set, a vanished folder falls back to the
    // working folder.
    return ReadFolder(currentPath, firstFrame);
}

bool FileBrowserModel::ReadFolder(const std::string& path, bool firstFrame)
{
    // "./" or empty means the working folder; any other path gets a trailing '/'.
    std::string p = path == "./" || path.empty() ? WorkingFolder() : WithSlash(path);
    FolderListing fresh;
    int err = AppReadFolder(p, mode == FILEBROWSER_FOLDER, &fresh);
    if (err != 0 && firstFrame) {
        // A folder gone since the last dialog: start again in the working
        // folder.
        p = WorkingFolder();
        err = AppReadFolder(p, mode == FILEBROWSER_FOLDER, &fresh);
    }
    // On failure the old listing, path and selection are left as they were.
    if (err != 0)
        return _SetError("Error!", "Error opening directory! Make sure the directory exists and you have the proper "
                                   "rights to access the directory.");
    // From here the shown lists and suggestions must be rebuilt, because they point into the
    // listing just replaced.
    listing = std::move(fresh);
    currentPath = p;
    navList = FileBrowserNavList(p);
    shownFolders.clear();
    shownFiles.clear();
    suggestions.clear();
    // The old index would refer to the previous folder's entries.
    selectedIndex = -1;
    selectedIsFolder = false;
    filterDirty = true;
    Refilter();
    return true;
}

bool FileBrowserModel::NavigateTo(std::size_t i)
{
    // An out-of-range index gives false with no error text set.
    if (i >= navList.size())
        return false;
    return ReadFolder(FileBrowserNavPath(navList, i));
}

bool FileBrowserModel::OpenFolder(const std::string& name)
{
    inputText[0] = '\0';
    // ".." means the parent of the folder shown; any other name is a child, so "/home/user/" and
    // "music" give "/home/user/music/".
    const std::string p = name == ".." ? FileBrowserParentPath(currentPath) : currentPath + name + "/";
    return ReadFolder(p);
}

bool FileBrowserModel::EnterTypedFolder(const std::string& text)
{
    // False means the text is not a folder to enter, and the caller goes on to treat it as a name
    // to confirm.
    if (text.size() > kFileBrowserNameMax)
        return false;
    const std::string p = FileBrowserTypedFolder(text, currentPath);
    if (p.empty())
        return false;
    if (!ReadFolder(p))
        return false;
    // The input is cleared only once the folder was entered, so a failed attempt keeps the text
    // for confirming.
    inputText[0] = '\0';
    return true;
}

void FileBrowserModel::Refilter()
{
    // Folders pass on the search text alone; files must also pass the chosen type.
    shownFolders.clear();
    shownFiles.clear();
    for (const FileBrowserEntry& e : listing.folders)
        if (search.PassFilter(e.name.c_str()))
            shownFolders.push_back(&e);
    for (const FileBrowserEntry& e : listing.files)
        if (search.PassFilter(e.name.c_str()) && FileBrowserTypePasses(e.name, types, typeIndex))
            shownFiles.push_back(&e);
    filterDirty = false;
}

void FileBrowserModel::RebuildSuggestions(const std::string& text)
{
    suggestions.clear();
    // No hidden-entry or type filtering here: each name of the right kind containing the text is
    // suggested, as a pointer into the listing.
    const std::vector<FileBrowserEntry>& names = mode == FILEBROWSER_FOLDER ? listing.folders : listing.files;
    for (const FileBrowserEntry& e : names)
        if (FileBrowserContains(e.name, text))
            suggestions.push_back(&e.name);
}

void FileBrowserModel::ChooseType(int32_t index)
{
    // An out-of-range index changes nothing.
    if (index < 0 || index >= static_cast<int32_t>(types.size()))
        return;
    typeIndex = index;
    const std::string& type = types[static_cast<std::size_t>(index)];
    allValidTypes = type == kFileBrowserAllValid;
    // When saving, choosing a concrete type swaps the typed name's extension; the swap is skipped
    // if the result would not fit inputText with its terminator.
    if (mode == FILEBROWSER_SAVE && type != kFileBrowserAllFiles && type != kFileBrowserAllValid) {
        const std::string text = FileBrowserReplaceExtension(inputText, type);
        if (text.size() < sizeof inputText) {
            std::memcpy(inputText, text.c_str(), text.size() + 1);
        }
    }
    Refilter();
}

const FileBrowserEntry* FileBrowserModel::ShownEntry(int32_t index) const
{
    // One index across both shown lists, folders first: with 3 folders, index 5 is shownFiles[2];
    // a negative index or one past both lists gives null.
    if (index < 0)
        return nullptr;
    const std::size_t i = static_cast<std::size_t>(index);
    if (i < shownFolders.size())
        return shownFolders[i];
    if (i - shownFolders.size() < shownFiles.size())
        return shownFiles[i - shownFolders.size()];
    return nullptr;
}

void FileBrowserModel::_Select(const std::string& name)
{
    // The prior selection is kept for Show's selectionChanged test.
    previousName = selectedName;
    previousPath = selectedPath;
    selectedName = name;
}

FileBrowserVerdict FileBrowserModel::Confirm(const std::string& typed)
{
    // Over-long text fails before any path is built.
    if (typed.size() > kFileBrowserNameMax) {
        ClearSelection();
        _SetError("Error!", "The typed name is longer than 255 characters.");
        return FileBrowserVerdict::TooLong;
    }
    std::string name = typed;
    // When saving, the chosen type's extension is added to the typed name, so "take" with ".wav"
    // chosen becomes "take.wav".
    if (mode == FILEBROWSER_SAVE && typeIndex >= 0 && typeIndex < static_cast<int32_t>(types.size()))
        name = FileBrowserSaveName(name, types[static_cast<std::size_t>(typeIndex)]);
    _Select(name);
    const bool absolute = !name.empty() && name[0] == '/';
    // A name starting with '/' is taken as a full path; any other name is joined to the folder
    // shown.
    std::string path = absolute ? name : currentPath + name;
    if (mode == FILEBROWSER_FOLDER)
        path = WithSlash(path);
    // An empty name is also refused here, under the too-long message.
    if (name.empty() || path.size() > kFileBrowserPathMax) {
        ClearSelection();
        _SetError("Error!", "The path of the selected name is longer than 511 characters.");
        return FileBrowserVerdict::TooLong;
    }

    bool found = false;
    if (mode == FILEBROWSER_SAVE) {
        // The listing may be stale and never shows sub-folders: ask the
        // disk about the very path that would be written.
        std::error_code ec;
        // Links are not followed, so a dangling link counts as an existing entry.
        found = std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
                !ec;
    } else if (absolute || name.find('/') != std::string::npos) {
        std::error_code ec;
        const std::filesystem::file_status st = std::filesystem::status(path, ec);
        found = !ec && (mode == FILEBROWSER_FOLDER ? std::filesystem::is_directory(st)
                                                   : std::filesystem::is_regular_file(st));
    } else {
        // A plain name counts as found if it is the entry selected in the list with the right
        // kind, or if any entry of that kind in the full listing, hidden ones included, has
        // exactly that name.
        const FileBrowserEntry* sel = ShownEntry(selectedIndex);
        if (sel != nullptr && sel->name == name && selectedIsFolder == (mode == FILEBROWSER_FOLDER))
            found = true;
        const std::vector<FileBrowserEntry>& list = mode == FILEBROWSER_FOLDER ? listing.folders : listing.files;
        for (std::size_t i = 0; !found && i < list.size(); ++i)
            found = list[i].name == name;
    }

    if (!found) {
        // Saving to a name that is not there yet is accepted at once.
        if (mode == FILEBROWSER_SAVE) {
            selectedPath = path;
            return FileBrowserVerdict::Accept;
        }
        ClearSelection();
        if (mode == FILEBROWSER_FOLDER) {
            _SetError("Warning, invalid Directory!",
                      "Invalid directory selected, please make sure the directory exists.\n\n");
            return FileBrowserVerdict::InvalidFolder;
        }
        return FileBrowserVerdict::InvalidFile;
    }
    // When saving over an existing entry, the path is held until the user answers the replace
    // question.
    if (mode == FILEBROWSER_SAVE) {
        _confirmedPath = path;
        return FileBrowserVerdict::AskReplace;
    }
    // Opening also needs the extension to equal a listed type unless the all-files entry is
    // present: with ".wav" as the only type, "notes.txt" is refused as InvalidFile.
    if (mode == FILEBROWSER_OPEN) {
        bool ok = std::find(types.begin(), types.end(), kFileBrowserAllFiles) != types.end();
        const std::string ext = FileBrowserExtension(name);
        for (const std::string& t : types)
            ok = ok || (t != kFileBrowserAllValid && t == ext);
        if (!ok) {
            ClearSelection();
            return FileBrowserVerdict::InvalidFile;
        }
    }
    selectedPath = path;
    return FileBrowserVerdict::Accept;
}

void FileBrowserModel::AcceptReplace()
{
    // Takes the path kept by Confirm for AskReplace.
    selectedPath = _confirmedPath;
}

void FileBrowserModel::ClearSelection()
{
    // previousName and previousPath are left alone.
    selectedName.clear();
    selectedPath.clear();
}

void FileBrowserModel::Close()
{
    // Resets what one dialog session set up; currentPath, mode and the selected name and path are
    // kept, so the caller can still read the result and the next dialog opens in the same folder.
    validTypes.clear();
    types.clear();
    typeIndex = 0;
    allValidTypes = false;
    search.Clear();
    selectedIndex = -1;
    selectedIsFolder = false;
    inputText[0] = '\0';
    showHidden = false;
    filterDirty = true;
    listing.folders.clear();
    listing.files.clear();
    shownFolders.clear();
    shownFiles.clear();
    suggestions.clear();
}
