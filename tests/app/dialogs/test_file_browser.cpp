// The file browser dialog without a window: folder listing against an
// independent Python reading of the same folder (hidden files, a fifo, links,
// a name that is not UTF-8, a thousand files), navigation, the type list and
// its filters, the search filter, suggestions, the check of confirmed names in
// the three modes, and the column layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/ReferenceScript.h"
#include "app/settings_test_util.h"

#include "app/dialogs/AppFileBrowserModel.h"
#include "app/dialogs/AppFolderListing.h"

namespace {

namespace fs = std::filesystem;
using settings_test::TempDir;

void Touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

std::string Hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// fs::canonical resolves links and ".." parts and throws if the path does not exist. Only the root
// "/" already ends in a slash, so every other result gains one. The model's paths are compared in
// this trailing-slash form.
std::string Real(const fs::path& p)
{
    std::string s = fs::canonical(p).string();
    return s.back() == '/' ? s : s + "/";
}

// A folder with every kind of entry the listing must handle.
class ListingFixture : public ::testing::Test {
protected:
    // The folder "elsewhere" lies beside root, not inside it, so linkdir points out of the listed
    // folder. broken.kx4 points at a "missing" entry that is never made.
    void SetUp() override
    {
        root = _dir.path() / "list";
        fs::create_directories(root / "Sub");
        fs::create_directories(root / "alpha");
        fs::create_directories(root / ".hiddenDir");
        fs::create_directories(_dir.path() / "elsewhere");
        Touch(root / ".hidden.kx4");
        Touch(root / "B.kx4");
        Touch(root / "a.KX4");
        Touch(root / "a.kx4.bak");
        Touch(root / "notes.log");
        Touch(root / "Readme");
        Touch(root / std::string("caf\xe9.kx4"));  // not UTF-8
        Touch(root / "back\\slash.kx4");            // '\' is a plain character
        // A failed ASSERT here ends SetUp and fails the test before any listing is read.
        ASSERT_EQ(::mkfifo((root / "pipe.kx4").c_str(), 0600), 0);
        fs::create_directory_symlink(_dir.path() / "elsewhere", root / "linkdir");
        fs::create_symlink(root / "B.kx4", root / "linkfile.kx4");
        fs::create_symlink(root / "missing", root / "broken.kx4");
        // The fixed seed gives the same names on every run. Only the leading 'f' is a letter, so
        // each name starts with 'f' or 'F' at random. Every third index gets ".kx4": i = 0, 3, …,
        // 999 gives 334 such files, and the other 666 get ".dat".
        std::mt19937 rng(3);
        for (int i = 0; i < 1000; ++i) {
            std::string name = "f" + std::to_string(i);
            for (char& c : name)
                if (rng() % 2 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
            Touch(root / (name + (i % 3 == 0 ? ".kx4" : ".dat")));
        }
    }

    TempDir _dir;
    fs::path root;
};

// Entries are compared by index, so the order must match the reference as well as the content.
// Each reference line of a kind is expected as the hex name, a space, and 1 or 0 for hidden.
TEST_F(ListingFixture, OrderAndKindsMatchAnIndependentReading)
{
    FolderListing l;
    ASSERT_EQ(AppReadFolder(Real(root), false, &l), 0);
    const auto ref = RunReferenceScript("folder_listing_reference.py", {root.string()});
    const auto refFolders = LinesOfKind(ref, "FOLDER");
    const auto refFiles = LinesOfKind(ref, "FILE");
    ASSERT_EQ(l.folders.size(), refFolders.size());
    ASSERT_EQ(l.files.size(), refFiles.size());
    // Hex turns "caf\xe9.kx4" into plain text, so a failure message stays readable.
    for (std::size_t i = 0; i < l.folders.size(); ++i)
        EXPECT_EQ(Hex(l.folders[i].name) + " " + (l.folders[i].hidden ? "1" : "0"), refFolders[i]) << i;
    for (std::size_t i = 0; i < l.files.size(); ++i)
        EXPECT_EQ(Hex(l.files[i].name) + " " + (l.files[i].hidden ? "1" : "0"), refFiles[i]) << i;
    // The fixture's kinds, to be sure the reference saw them too.
    auto has = [](const std::vector<FileBrowserEntry>& v, const std::string& n) {
        for (const auto& e : v)
            if (e.name == n)
                return true;
        return false;
    };
    EXPECT_TRUE(has(l.folders, "linkdir"));
    // ".." is listed as a folder but "." is not. The fifo and the broken link are left out of the
    // files, while both links whose targets exist are kept.
    EXPECT_TRUE(has(l.folders, ".."));
    EXPECT_TRUE(has(l.files, "linkfile.kx4"));
    EXPECT_TRUE(has(l.files, std::string("caf\xe9.kx4")));
    EXPECT_FALSE(has(l.files, "pipe.kx4"));
    EXPECT_FALSE(has(l.files, "broken.kx4"));
    EXPECT_FALSE(has(l.folders, "."));

    // With true as the second argument only folders are read. The folder list must come out the
    // same as in the full reading.
    FolderListing onlyFolders;
    ASSERT_EQ(AppReadFolder(Real(root), true, &onlyFolders), 0);
    EXPECT_EQ(onlyFolders.files.size(), 0u);
    EXPECT_EQ(onlyFolders.folders.size(), l.folders.size());
}

TEST(FileNameOrder, AsciiCaseFoldedBytes)
{
    // Each adjacent pair is checked both ways, so the order is strict. "A" before "a" shows that
    // names equal after folding fall back to byte order. "_x" before "A" shows that letters fold
    // to lowercase, since '_' lies below 'a'. The two-byte é sequence sorts after all ASCII.
    const std::vector<std::string> sorted = {"..", "_x", "A", "a", "ab", "B", "b0", "Zeta", "\xc3\xa9t\xc3\xa9"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(AppFileNameLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
        EXPECT_FALSE(AppFileNameLess(sorted[i + 1], sorted[i])) << sorted[i + 1];
    }
}

TEST(FolderListingErrors, MissingFolderReportsErrno)
{
    FolderListing l;
    // The stale entry must be gone after the failed read, so a failure leaves an empty listing,
    // not the old one.
    l.files.push_back({"old", false});
    EXPECT_EQ(AppReadFolder("/nonexistent-orvane-folder/", false, &l), ENOENT);
    EXPECT_TRUE(l.files.empty());
}

// ---------------------------------------------------------------- paths

TEST(FileBrowserPaths, ParentNavigationAndTypedFolders)
{
    // The root is its own parent, so going up from "/" stays there.
    EXPECT_EQ(FileBrowserParentPath("/a/b/"), "/a/");
    EXPECT_EQ(FileBrowserParentPath("/a/"), "/");
    EXPECT_EQ(FileBrowserParentPath("/"), "/");
    // "Computer" stands for the root. FileBrowserNavPath(nav, i) rebuilds the path from the first
    // i+1 entries with a trailing slash; for example, index 1 gives "/home/".
    const auto nav = FileBrowserNavList("/home/user/rec/");
    EXPECT_EQ(nav, (std::vector<std::string>{"Computer", "home", "user", "rec"}));
    EXPECT_EQ(FileBrowserNavPath(nav, 0), "/");
    EXPECT_EQ(FileBrowserNavPath(nav, 1), "/home/");
    EXPECT_EQ(FileBrowserNavPath(nav, 3), "/home/user/rec/");
    EXPECT_EQ(FileBrowserNavList("/"), (std::vector<std::string>{"Computer"}));

    TempDir dir;
    fs::create_directories(dir.path() / "x" / "y");
    const std::string base = Real(dir.path());
    // Relative text is resolved against base and ".." is collapsed. An absolute path ignores base.
    // A missing path or a file yields "".
    EXPECT_EQ(FileBrowserTypedFolder("x/y", base), base + "x/y/");
    EXPECT_EQ(FileBrowserTypedFolder("x/y/..", base), base + "x/");
    EXPECT_EQ(FileBrowserTypedFolder(base + "x", "/"), base + "x/");
    EXPECT_EQ(FileBrowserTypedFolder("nothing", base), "");
    Touch(dir.path() / "file");
    EXPECT_EQ(FileBrowserTypedFolder("file", base), "") << "a file is no folder";
}

TEST(FileBrowserNames, ExtensionsAndSaveNames)
{
    // Only the last dot counts, and the result is lowercased.
    EXPECT_EQ(FileBrowserExtension("A.KX4"), ".kx4");
    EXPECT_EQ(FileBrowserExtension("a.kx4.bak"), ".bak");
    EXPECT_EQ(FileBrowserExtension("noext"), "");
    // The extension is appended unless the name already ends with it, so "rec1.old" gains ".kx4".
    // "*.*" adds nothing.
    EXPECT_EQ(FileBrowserSaveName("rec1", ".kx4"), "rec1.kx4");
    EXPECT_EQ(FileBrowserSaveName("rec1.kx4", ".kx4"), "rec1.kx4");
    EXPECT_EQ(FileBrowserSaveName("rec1.old", ".kx4"), "rec1.old.kx4");
    EXPECT_EQ(FileBrowserSaveName("rec1", "*.*"), "rec1");
    EXPECT_EQ(FileBrowserReplaceExtension("rec1.log", ".kx4"), "rec1.kx4");
    EXPECT_EQ(FileBrowserReplaceExtension("rec1", ".kx4"), "rec1.kx4");
}

TEST(FileBrowserTypes, TypeListAndFilters)
{
    // Types are lowercased, trimmed and stripped of empty items, and "*.*" moves to the end. "All
    // valid files" is added only when opening with more than one real type. Saving never adds it.
    EXPECT_EQ(FileBrowserTypeList(".KX4,.log", FILEBROWSER_OPEN),
              (std::vector<std::string>{".kx4", ".log", "All valid files"}));
    EXPECT_EQ(FileBrowserTypeList(".kx4", FILEBROWSER_OPEN), (std::vector<std::string>{".kx4"}));
    EXPECT_EQ(FileBrowserTypeList(".kx4,,*.*,.log", FILEBROWSER_SAVE),
              (std::vector<std::string>{".kx4", ".log", "*.*"}));
    EXPECT_EQ(FileBrowserTypeList("*.*, .kx4 ,.log", FILEBROWSER_OPEN),
              (std::vector<std::string>{".kx4", ".log", "All valid files", "*.*"}));

    // Here types is {".kx4", ".log", "All valid files", "*.*"}. Index 0 passes any name containing
    // ".kx4" in any case, so "a.kx4.bak" passes. Index 2 looks only at the last extension, so
    // "a.kx4.bak" fails. Index 3 passes everything.
    const std::vector<std::string> types = FileBrowserTypeList(".kx4,.log,*.*", FILEBROWSER_OPEN);
    struct Case {
        const char* name;
        int32_t type;
        bool passes;
    } cases[] = {
        {"a.kx4", 0, true},   {"a.KX4", 0, true},  {"a.kx4.bak", 0, true},  {"a.log", 0, false},
        {"a.log", 1, true},   {"a.kx4", 2, true},  {"a.kx4.bak", 2, false}, {"a.LOG", 2, true},
        {"readme", 2, false}, {"readme", 3, true}, {"a.kx4.bak", 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileBrowserTypePasses(c.name, types, c.type), c.passes) << c.name << " type " << c.type;
}

TEST(FileBrowserLayoutRule, ColumnsGrowTallerBeyondSixtyFour)
{
    struct Case {
        int32_t items;
        float height, row;
        int32_t perColumn, columns;
    } cases[] = {
        {0, 200, 17, 11, 1},     {11, 200, 17, 11, 1},  {12, 200, 17, 11, 2},
        {30, 5, 17, 1, 30},      {704, 200, 17, 11, 64}, {715, 200, 17, 12, 60},
        {2000, 34, 17, 32, 63},
    };
    for (const Case& c : cases) {
        const FileBrowserColumns l = FileBrowserLayout(c.items, c.height, c.row);
        EXPECT_EQ(l.itemsPerColumn, c.perColumn) << c.items;
        EXPECT_EQ(l.columns, c.columns) << c.items;
        EXPECT_LE(l.columns, 65);
    }
}

// ---------------------------------------------------------------- model

std::vector<std::string> Names(const std::vector<const FileBrowserEntry*>& v)
{
    // The shown lists hold pointers into the listing, so names are copied out for comparison.
    std::vector<std::string> out;
    for (const FileBrowserEntry* e : v)
        out.push_back(e->name);
    return out;
}

TEST_F(ListingFixture, ModelNavigatesAndFilters)
{
    FileBrowserModel m;
    m.currentPath = Real(root);
    ASSERT_TRUE(m.Begin(FILEBROWSER_OPEN, ".kx4,.log", true));
    EXPECT_EQ(m.types, (std::vector<std::string>{".kx4", ".log", "All valid files"}));
    EXPECT_EQ(m.navList, FileBrowserNavList(Real(root)));
    // Type .kx4: names containing it, whatever the case.
    std::vector<std::string> files = Names(m.shownFiles);
    EXPECT_NE(std::find(files.begin(), files.end(), "a.kx4.bak"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "a.KX4"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), "notes.log"), files.end());
    // All valid files: the extension must be in the list.
    m.ChooseType(2);
    files = Names(m.shownFiles);
    EXPECT_EQ(std::find(files.begin(), files.end(), "a.kx4.bak"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "notes.log"), files.end());
    // Search: include and exclude terms.
    // The GUI library's filter takes the terms in order: the exclusion first.
    std::snprintf(m.search.InputBuf, sizeof m.search.InputBuf, "-f10,f1");
    m.search.Build();
    // The filter is set by writing the input buffer and calling Build. Refilter then applies it to
    // the shown lists.
    m.Refilter();
    for (const std::string& n : Names(m.shownFiles)) {
        EXPECT_TRUE(FileBrowserContains(n, "f1")) << n;
        EXPECT_FALSE(FileBrowserContains(n, "f10")) << n;
    }
    EXPECT_FALSE(m.shownFiles.empty());
    for (const std::string& n : Names(m.shownFolders))
        EXPECT_TRUE(FileBrowserContains(n, "f1")) << n;

    // ".." and back down.
    m.search.Clear();
    ASSERT_TRUE(m.OpenFolder(".."));
    EXPECT_EQ(m.currentPath, Real(_dir.path()));
    ASSERT_TRUE(m.OpenFolder("list"));
    EXPECT_EQ(m.currentPath, Real(root));
    // The last nav entry is the current folder, so size()-2 is its parent.
    ASSERT_TRUE(m.NavigateTo(m.navList.size() - 2));
    EXPECT_EQ(m.currentPath, Real(_dir.path()));
    // A typed relative folder.
    ASSERT_TRUE(m.EnterTypedFolder("list/Sub"));
    EXPECT_EQ(m.currentPath, Real(root / "Sub"));
    // A folder that cannot be read keeps the listing and says why.
    const std::string before = m.currentPath;
    EXPECT_FALSE(m.OpenFolder("nothere"));
    EXPECT_EQ(m.errorTitle, "Error!");
    EXPECT_EQ(m.currentPath, before);
    EXPECT_FALSE(m.EnterTypedFolder("nothere"));
    // Computer: the root folder.
    ASSERT_TRUE(m.NavigateTo(0));
    EXPECT_EQ(m.currentPath, "/");
    EXPECT_EQ(m.navList, (std::vector<std::string>{"Computer"}));
}

TEST_F(ListingFixture, ConfirmedNamesInTheThreeModes)
{
    FileBrowserModel m;
    m.currentPath = Real(root);
    const std::string base = Real(root);

    ASSERT_TRUE(m.Begin(FILEBROWSER_SAVE, ".kx4", true));
    // The extension is added before the check: "B" finds B.kx4.
    EXPECT_EQ(m.Confirm("B"), FileBrowserVerdict::AskReplace);
    EXPECT_EQ(m.selectedName, "B.kx4");
    m.AcceptReplace();
    EXPECT_EQ(m.selectedPath, base + "B.kx4");
    EXPECT_EQ(m.Confirm("new"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, base + "new.kx4");
    // The backslash is an ordinary byte, so the existing file is found and replacing it is asked.
    EXPECT_EQ(m.Confirm("back\\slash.kx4"), FileBrowserVerdict::AskReplace);
    EXPECT_EQ(m.Confirm(std::string(600, 'n')), FileBrowserVerdict::TooLong);
    EXPECT_TRUE(m.selectedPath.empty());
    m.Close();

    ASSERT_TRUE(m.Begin(FILEBROWSER_OPEN, ".kx4", true));
    EXPECT_EQ(m.Confirm("a.KX4"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, base + "a.KX4");
    // This name was shown under type ".kx4", yet Confirm refuses it and clears selectedName.
    EXPECT_EQ(m.Confirm("a.kx4.bak"), FileBrowserVerdict::InvalidFile);
    EXPECT_TRUE(m.selectedName.empty());
    EXPECT_EQ(m.Confirm("missing.kx4"), FileBrowserVerdict::InvalidFile);
    EXPECT_EQ(m.Confirm("pipe.kx4"), FileBrowserVerdict::InvalidFile) << "a fifo is not listed";
    m.Close();
    ASSERT_TRUE(m.Begin(FILEBROWSER_OPEN, "*.*", true));
    EXPECT_EQ(m.Confirm("Readme"), FileBrowserVerdict::Accept);
    m.Close();

    // Folder mode lists no files. A confirmed folder comes back with a trailing slash.
    ASSERT_TRUE(m.Begin(FILEBROWSER_FOLDER, ".", true));
    EXPECT_TRUE(m.listing.files.empty());
    EXPECT_EQ(m.Confirm("Sub"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, base + "Sub/");
    EXPECT_EQ(m.Confirm("B.kx4"), FileBrowserVerdict::InvalidFolder);
    EXPECT_EQ(m.errorTitle, "Warning, invalid Directory!");
    // Of the fixture's folders only "alpha" contains "al". Suggestions point at names, hence the
    // dereference.
    m.RebuildSuggestions("al");
    ASSERT_EQ(m.suggestions.size(), 1u);
    EXPECT_EQ(*m.suggestions[0], "alpha");
    m.Close();
    // Close keeps currentPath for the next Begin.
    EXPECT_EQ(m.currentPath, base) << "the next dialog opens here";
}

// What a typed name finally names decides, not the listing of the current
// folder: a sub-folder's file, a file made after the listing and an
// absolute path are found on disk; an absolute path is taken as it is; a
// text longer than the input's 255 characters is refused, not cut.
TEST_F(ListingFixture, TypedPathsAreCheckedWhereTheyPoint)
{
    FileBrowserModel m;
    m.currentPath = Real(root);
    const std::string base = Real(root);
    const std::string elsewhere = Real(_dir.path() / "elsewhere");
    Touch(root / "Sub" / "rec1.kx4");
    Touch(_dir.path() / "elsewhere" / "abs.kx4");

    ASSERT_TRUE(m.Begin(FILEBROWSER_SAVE, ".kx4", true));
    // selectedName keeps the typed sub-folder part, and the extension is added to it.
    EXPECT_EQ(m.Confirm("Sub/rec1"), FileBrowserVerdict::AskReplace);
    EXPECT_EQ(m.selectedName, "Sub/rec1.kx4");
    m.AcceptReplace();
    EXPECT_EQ(m.selectedPath, base + "Sub/rec1.kx4");
    EXPECT_EQ(m.Confirm("Sub/rec2"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, base + "Sub/rec2.kx4");
    Touch(root / "late.kx4");   // made after the folder was listed
    // late.kx4 is absent from the listing yet is found, so saving checks the disk.
    EXPECT_EQ(m.Confirm("late"), FileBrowserVerdict::AskReplace);
    EXPECT_EQ(m.Confirm(elsewhere + "abs"), FileBrowserVerdict::AskReplace);
    m.AcceptReplace();
    EXPECT_EQ(m.selectedPath, elsewhere + "abs.kx4");
    EXPECT_EQ(m.Confirm(elsewhere + "new"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, elsewhere + "new.kx4");
    // In save mode any existing entry, even a fifo, asks for replacement. Opening refuses it
    // below.
    EXPECT_EQ(m.Confirm("pipe"), FileBrowserVerdict::AskReplace) << "a fifo is there even though not listed";
    m.Close();

    ASSERT_TRUE(m.Begin(FILEBROWSER_OPEN, ".kx4", true));
    EXPECT_EQ(m.Confirm(elsewhere + "abs.kx4"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, elsewhere + "abs.kx4");
    EXPECT_EQ(m.Confirm("Sub/rec1.kx4"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, base + "Sub/rec1.kx4");
    EXPECT_EQ(m.Confirm(elsewhere + "missing.kx4"), FileBrowserVerdict::InvalidFile);
    EXPECT_EQ(m.Confirm(base + "pipe.kx4"), FileBrowserVerdict::InvalidFile) << "a fifo is no file to open";
    EXPECT_EQ(m.Confirm(base + "Sub"), FileBrowserVerdict::InvalidFile) << "a folder is no file";
    m.Close();

    ASSERT_TRUE(m.Begin(FILEBROWSER_FOLDER, ".", true));
    EXPECT_EQ(m.Confirm(elsewhere), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, elsewhere);
    EXPECT_EQ(m.Confirm("alpha/../Sub"), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.Confirm(base + "B.kx4"), FileBrowserVerdict::InvalidFolder);
    m.Close();

    // 255 characters are taken; 256 (the input holds one more) are refused
    // with the error popup's texts, for a name and for a typed folder.
    ASSERT_TRUE(m.Begin(FILEBROWSER_SAVE, ".kx4", true));
    // The input holds one more character than the limit, plus the terminator, so an over-long name
    // reaches Confirm whole instead of being cut.
    EXPECT_EQ(sizeof m.inputText, kFileBrowserNameMax + 2);
    const std::string longest = "/" + std::string(254, 'n');
    // 255 typed characters pass. The added ".kx4" makes the path 259 characters, so the limit
    // applies to the typed text only.
    EXPECT_EQ(m.Confirm(longest), FileBrowserVerdict::Accept);
    EXPECT_EQ(m.selectedPath, longest + ".kx4");
    m.errorTitle.clear();
    EXPECT_EQ(m.Confirm(longest + "n"), FileBrowserVerdict::TooLong);
    EXPECT_TRUE(m.selectedPath.empty());
    EXPECT_EQ(m.errorTitle, "Error!");
    EXPECT_EQ(m.errorMessage, "The typed name is longer than 255 characters.");
    // Each "Sub/../" adds 7 characters but resolves back to base. The text is still refused, which
    // shows the length is checked before the path is resolved.
    std::string deep = base;
    while (deep.size() <= kFileBrowserNameMax)
        deep += "Sub/../";
    EXPECT_FALSE(m.EnterTypedFolder(deep));
    EXPECT_EQ(m.currentPath, base);
    m.Close();
}

TEST(FileBrowserModelStart, FirstDialogOpensInTheWorkingFolder)
{
    FileBrowserModel m;
    // The model starts with whatever currentPath it is built with, and Begin lands in the working
    // folder.
    ASSERT_TRUE(m.Begin(FILEBROWSER_OPEN, ".kx4", true));
    EXPECT_EQ(m.currentPath, Real(fs::current_path()));
    // A folder gone since the last dialog: the next one starts over there.
    m.currentPath = "/nonexistent-orvane-folder/";
    ASSERT_TRUE(m.Begin(FILEBROWSER_OPEN, ".kx4", true));
    EXPECT_EQ(m.currentPath, Real(fs::current_path()));
}

}  // namespace
