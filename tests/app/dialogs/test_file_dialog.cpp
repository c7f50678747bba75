// The file dialog drawn in a headless GUI: each mode opens as a modal popup
// in the working folder (shown as a full path), lists it, and stays open
// with nothing decided while the user does nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings_test_util.h"

#include "app/dialogs/AppFileBrowserDialog.h"
#include "ui/ImGuiHeadless.h"

namespace {

namespace fs = std::filesystem;

TEST(FileDialogFrames, EachModeOpensInTheWorkingFolderAndWaits)
{
    settings_test::TempDir dir;
    const fs::path old = fs::current_path();
    fs::create_directories(dir.path() / "Recordings");
    std::ofstream(dir.path() / "rec1.kx4") << "x";
    std::ofstream(dir.path() / "notes.log") << "x";
    fs::current_path(dir.path());
    const std::string cwd = fs::canonical(dir.path()).string() + "/";
    fileBrowserDialog.model.currentPath = "./";

    ImGuiHeadless gui(ImVec2(1000, 700));
    for (const bool save : {true, false}) {
        bool open = true;
        const char* result = nullptr;
        gui.Frames(4, [&] { result = AppGuiFileDialog(&open, ".kx4", save); });
        EXPECT_TRUE(open);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(fileBrowserDialog.model.currentPath, cwd);
        ASSERT_EQ(fileBrowserDialog.model.shownFiles.size(), 1u);
        EXPECT_EQ(fileBrowserDialog.model.shownFiles[0]->name, "rec1.kx4");
        EXPECT_EQ(fileBrowserDialog.model.navList.front(), "Computer");
        // Cancelled: the wrapper reports the end, the next dialog starts
        // afresh where this one was left.
        fileBrowserDialog.RequestCancel();
        gui.Frame([&] { result = AppGuiFileDialog(&open, ".kx4", save); });
        EXPECT_FALSE(open);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(fileBrowserDialog.model.currentPath, cwd);
        gui.Frame([] {});
    }
    bAppGuiFolderDialogOpen = true;
    const char* folder = nullptr;
    gui.Frames(3, [&] { folder = AppGuiFolderDialog("Recordings/"); });
    EXPECT_EQ(folder, nullptr);
    EXPECT_TRUE(bAppGuiFolderDialogOpen);
    EXPECT_TRUE(fileBrowserDialog.model.listing.files.empty()) << "folder mode lists folders only";
    fs::current_path(old);
}

}  // namespace
