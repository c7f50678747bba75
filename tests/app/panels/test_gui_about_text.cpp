// The texts of the About and Help windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/panels/AppGuiAboutText.h"

namespace {

// Counts the occurrences of one character; used here for line feeds.
int Count(const std::string& s, char c) { return static_cast<int>(std::count(s.begin(), s.end(), c)); }

TEST(AboutInfo, FiveLinesWithoutTrailingLineFeed)
{
    // The labels are padded so all values start in the same column. "Sw Version" is the fixed
    // "1.4", whatever the arguments.
    const std::string text = AppAboutInfoText(12, "SN0042", "1.3.0", "KX4 rev B");
    EXPECT_EQ(text,
              "Sw Version:       1.4\nDatabase Version: 12\nSerial Number:    SN0042\nFw Version:       1.3.0\n"
              "Hw Version:       KX4 rev B");
    EXPECT_EQ(Count(text, '\n'), 4);
    EXPECT_NE(text.back(), '\n');
}

TEST(AboutInfo, WithoutReceiverTheValuesAreEmpty)
{
    // A null firmware version prints the same as an empty one. Each label still keeps its trailing
    // spaces.
    const std::string text = AppAboutInfoText(0, "", nullptr, "");
    EXPECT_EQ(text,
              "Sw Version:       1.4\nDatabase Version: 0\nSerial Number:    \nFw Version:       \nHw Version:       ");
}

TEST(AboutInfo, LongValuesAreCutToTheBuffer)
{
    const std::string longText(2000, 'h');
    const std::string text = AppAboutInfoText(1, "s", "f", longText.c_str());
    // 2000 characters are cut to one less than the buffer size, leaving room for the terminator.
    EXPECT_EQ(text.size(), kAppAboutInfoBuffer - 1);
}

TEST(AboutLicences, NamesTheLibrariesWithTheirLicences)
{
    const auto lines = AppAboutLicenceLines();
    // Only the first two lines are checked by position. The others are matched as prefixes
    // anywhere in the list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_STREQ(lines[0], "Dear ImGui MIT License");
    EXPECT_STREQ(lines[1], "SQLlite Public Domain");
    auto has = [&](const char* prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const char* l) { return std::string(l).rfind(prefix, 0) == 0; });
    };
    for (const char* lib : {"RapidXml", "GLFW", "stb", "FFTW", "RtAudio", "libsamplerate", "libusb", "libglvnd"})
        EXPECT_TRUE(has(lib)) << lib;
    // The libraries linked directly for DAB+ audio, downloads, off-screen
    // drawing and the forecast files, with the licence their Debian
    // copyright files give for the library itself.
    auto line = [&](const char* prefix) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const char* l) { return std::string(l).rfind(prefix, 0) == 0; });
        return it != lines.end() ? std::string(*it) : std::string();
    };
    EXPECT_EQ(line("FAAD2 "), "FAAD2 GNU General Public License, version 2 or later");
    EXPECT_EQ(line("libcurl "), "libcurl curl License (MIT-style)");
    EXPECT_EQ(line("Cairo "),
              "Cairo GNU Lesser General Public License, version 2.1 or Mozilla Public License, version 1.1");
    EXPECT_EQ(line("netCDF "), "netCDF BSD 3-Clause License");
    // Our own plotting module and locator code carry no line of their own.
    EXPECT_FALSE(has("ImPlot"));
    EXPECT_FALSE(has("maidenhead"));
    EXPECT_STREQ(kAppAboutUpdatesLine, "Updates and source code: see README.md in the orvane repository.");
    EXPECT_STREQ(kAppAboutCopyrightLine,
                 "Copyright the orvane developers. Free software under the GNU General Public License, version 3 or "
                 "later.");
}

TEST(HelpTips, FourGroupsWithTheirLevels)
{
    const auto lines = AppHelpLines();
    int groups = 0;
    int separators = 0;
    int subItems = 0;
    // A null text marks a separator and carries no level to check.
    for (const AppHelpLine& l : lines) {
        if (l.text == nullptr) {
            ++separators;
            continue;
        }
        EXPECT_GE(l.level, 0);
        EXPECT_LE(l.level, 2);
        groups += l.level == 0;
        subItems += l.level == 2;
    }
    // Of the 40 lines, 3 are separators, 4 are groups and 9 are at level 2. That leaves 24 at
    // level 1.
    EXPECT_EQ(groups, 4);
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(subItems, 9);
    EXPECT_STREQ(lines.front().text, "User interface tips and tricks.");
    EXPECT_STREQ(lines.back().text, "Use SHIFT and left-click to highlight the area to zoom in.");
    EXPECT_EQ(lines.size(), 40u);
}

}  // namespace
