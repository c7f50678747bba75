// The General Settings column's logic without a window: warning texts for
// every code and bit, the message box's answers and ownership in a headless
// GUI (the failed-stream box after the start-up box), the channel check
// boxes' rules, the rate confirmation, the focus list, and the LED test
// against a Python computation of its table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/ImGuiHeadless.h"

#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/panels/AppGuiLedTest.h"
#include "shell/AppGuiMainFrame.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/settings/AppSettings.h"
#include "shell/AppGuiManageFrame.h"
#include "RunCommand.h"
#include "app/core/AppGuiPopup.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/core/AppGuiWarnings.h"
#include "app/testaids/AppStateDump.h"

namespace {

// ------------------------------------------------------------ warning texts

TEST(AppGuiWarnings, ReceiverTextForEachOpenResult)
{
    // Each row pairs the file-mode option and the receiver's open result with the expected text.
    // With the option set, the code does not matter: 0 and -15 both give only the file-mode line.
    // Without it, -10, -15 and -19 give the receiver text, -20, -25 and -29 the configuration-file
    // text, and -5, -9, -30 and -10002 the general error text.
    const struct {
        bool fileOption;
        int32_t code;
        const char* text;
    } cases[] = {
        {true, 0, "\nSource Selection set to File mode.\n"},
        {true, -15, "\nSource Selection set to File mode.\n"},
        {false, -10, "\nOrvane receiver not found (code -10).\nSource Selection set to File mode.\n"},
        {false, -15, "\nOrvane receiver not found (code -15).\nSource Selection set to File mode.\n"},
        {false, -19, "\nOrvane receiver not found (code -19).\nSource Selection set to File mode.\n"},
        {false, -20, "\nOrvane configuration file not found (code -20).\nSource Selection set to File mode.\n"},
        {false, -25, "\nOrvane configuration file not found (code -25).\nSource Selection set to File mode.\n"},
        {false, -29, "\nOrvane configuration file not found (code -29).\nSource Selection set to File mode.\n"},
        {false, -5, "\nOrvane error (code -5).\nSource Selection set to File mode.\n"},
        {false, -9, "\nOrvane error (code -9).\nSource Selection set to File mode.\n"},
        {false, -30, "\nOrvane error (code -30).\nSource Selection set to File mode.\n"},
        {false, -10002, "\nOrvane error (code -10002).\nSource Selection set to File mode.\n"},
    };
    // Each case gets a fresh AppStartupState with devicePresent left at its default. With no
    // feature line after it, the message ends with one more newline, so the expected text gets an
    // extra "\n".
    for (const auto& c : cases) {
        AppStartupState s;
        s.fileModeOption = c.fileOption;
        s.deviceOpenResult = c.code;
        EXPECT_EQ(AppGuiStartupMessage(s), std::string(c.text) + "\n") << c.code;
    }
}

// The geo bits are listed in the order the message prints them, not in numeric order: 0x1, 0x4,
// 0x20, 0x100, 0x200, then 0x2, 0x8, 0x40. The database bits follow, so the combined check below
// proves that order.
TEST(AppGuiWarnings, EveryBitInItsOrder)
{
    // Each bit alone, in the order the message lists them.
    const struct {
        int16_t geo;
        uint32_t db;
        const char* text;
    } bits[] = {
        {0x1, 0, "\nGeo map file not found.\nRestore file GeoFiles\\mappe.csv to fix the error.\n\n"},
        {0x4, 0, "\nGeo read web file error.\nSystem write error.\n\n"},
        {0x20, 0, "\nGeo WRTH list file not found.\nVerify WRTH credentials.\n\n"},
        {0x100, 0, "\nNo internet connection.\n\n"},
        {0x200, 0, "\nData not valid.\n\n"},
        {0x2, 0, "\nGeo wrong URL.\n\n"},
        {0x8, 0, "\nGeo bad buffer alloc.\nNot enough memory.\n\n"},
        {0x40, 0, "\nGeo argument pointer null.\n\n"},
        {0, 0x1, "\nScript folder not found. Restore folder db\\script to fix the error.\n"},
        {0, 0x2, "\nExecute script error. Restore folder db\\script to fix the error.\n"},
        {0, 0x4, "\nSoftware files access error. Restore software if error persists.\n"},
        {0, 0x8, "\nDatabase backup error. DB restore point not available.\n"},
        {0, 0x10, "\nDefault Database not found. Restore folder db\\default to fix the error.\n"},
        {0, 0x4000, "\nDatabase version error. Software must be restored to fix the error.\n"},
        {0, 0x8000, "\nDatabase not found (check for file: db\\dborvane.db).\n"},
    };
    // The state for all bits at once. devicePresent keeps the receiver text out, and the font flag
    // and both feature options add the first and last blocks around the bit texts.
    AppStartupState all;
    all.devicePresent = true;
    all.fontErrorFlags = kAppFontErrorConsolaMissing;
    all.debugFeatures = true;
    all.testingFeatures = true;
    // The font text opens the combined message, ahead of every geo and database text.
    std::string expected = "\nFont files not found.\nRestore the font folder to fix the error.\n";
    for (const auto& b : bits) {
        AppStartupState one;
        one.devicePresent = true;
        one.geoErrorFlags = b.geo;
        one.dbErrorFlags = b.db;
        EXPECT_EQ(AppGuiStartupMessage(one), std::string(b.text) + "\n");
        // The cast is needed because OR-ing two int16_t values yields an int.
        all.geoErrorFlags = static_cast<int16_t>(all.geoErrorFlags | b.geo);
        all.dbErrorFlags |= b.db;
        expected += b.text;
    }
    // Once the feature lines close the message, no extra newline follows them; this differs from
    // the single-bit cases.
    expected += "Debug features activated.\n\nTesting features activated.\n\n";
    EXPECT_EQ(AppGuiStartupMessage(all), expected);
    // Bits without a text add nothing.
    AppStartupState none;
    // Geo bit 0x10 and database bits 0x20 and 0x100 have no text. The result is a truly empty
    // string, without even the closing newline, so "nothing to say" can be tested as empty.
    none.devicePresent = true;
    none.geoErrorFlags = 0x10;
    none.dbErrorFlags = 0x20 | 0x100;
    EXPECT_EQ(AppGuiStartupMessage(none), "");
}

TEST(AppGuiWarnings, ReceiverPresentAndNothingWrongSaysNothing)
{
    // The receiver is present and every flag is at its default, so AppGuiStartupMessage returns an
    // empty string.
    AppStartupState s;
    s.devicePresent = true;
    EXPECT_EQ(AppGuiStartupMessage(s), "");
}

TEST(AppGuiWarnings, ReadOnlyRunFolderComesFirst)
{
    // This notice always comes first, ahead of the receiver, database and feature texts.
    const std::string readOnly =
        "\nThe run folder cannot be written.\nSettings, the station database and recordings made there will not be "
        "kept.\n";
    AppStartupState s;
    s.devicePresent = true;
    s.runFolderReadOnly = true;
    EXPECT_EQ(AppGuiStartupMessage(s), readOnly + "\n");
    // Before the receiver and database texts it explains.
    s.devicePresent = false;
    s.fileModeOption = true;
    s.dbErrorFlags = 0x8000;
    EXPECT_EQ(AppGuiStartupMessage(s), readOnly + "\nSource Selection set to File mode.\n" +
                                           "\nDatabase not found (check for file: db\\dborvane.db).\n\n");
}

TEST(AppGuiWarnings, LaterGeoMessageKnowsOnlyFiveBits)
{
    // AppGuiGeoMessage builds the text for geo errors after start-up. Bits 0x2, 0x8 and 0x40
    // produce nothing there. The others keep the start-up order (0x1 before 0x200), and no extra
    // closing newline is added.
    EXPECT_EQ(AppGuiGeoMessage(0x2 | 0x8 | 0x40), "");
    EXPECT_EQ(AppGuiGeoMessage(0x200 | 0x1),
              "\nGeo map file not found.\nRestore file GeoFiles\\mappe.csv to fix the error.\n\n"
              "\nData not valid.\n\n");
}

TEST(AppGuiWarnings, OverlongMessageIsCutAtTheBuffer)
{
    // One hundred copies of a text over fifty characters long overflow the buffer. Text() stops
    // one byte short of kAppWarningMessageSize, leaving room for the terminator.
    AppWarningMessage m;
    for (int i = 0; i < 100; ++i)
        m.Append("\nDatabase backup error. DB restore point not available.\n");
    EXPECT_EQ(m.Text().size(), kAppWarningMessageSize - 1);
    // strlen equal to the size shows that there is no early terminator and that the last byte is
    // the end.
    EXPECT_EQ(std::strlen(m.Text().c_str()), kAppWarningMessageSize - 1) << "terminated";
    // Every bit at once plus both feature lines stays within the buffer.
    AppStartupState s;
    // 0x3FF sets the ten low geo bits, including 0x10, which has no text. 0xFFFF sets every
    // database bit.
    s.geoErrorFlags = static_cast<int16_t>(0x3FF);
    s.dbErrorFlags = 0xFFFF;
    s.fontErrorFlags = 2;
    s.debugFeatures = s.testingFeatures = true;
    s.runFolderReadOnly = true;
    EXPECT_LE(AppGuiStartupMessage(s).size(), kAppWarningMessageSize - 1);
}

// ------------------------------------------------------------ message box

// A headless GUI with the popup's end-of-frame step and item recording.
class PopupGui {
public:
    // Item recording must be on so that AppStateFindItem can locate buttons by their
    // "Title/Button" name. The destructor switches it off and clears it, so the next PopupGui
    // starts without stale items.
    PopupGui() : _gui(ImVec2(800, 600)) { AppStateEnableItems(true); }
    ~PopupGui()
    {
        AppStateEnableItems(false);
        AppStateClearItems();
    }

    // One frame running body; the pointer clicks the named item when asked
    // (press in one frame, release in the next).
    void Frame(const std::function<void()>& body)
    {
        // The items are cleared before each frame, so Visible and Click see only what the latest
        // frame drew. AppGuiPopupEndFrame runs after the body, inside the same frame.
        AppStateClearItems();
        _gui.Frame([&] {
            body();
            AppGuiPopupEndFrame();
        });
    }
    void Frames(int n, const std::function<void()>& body)
    {
        for (int i = 0; i < n; ++i)
            Frame(body);
    }
    // Clicks the item as it was drawn in the last frame.
    bool Click(const char* item, const std::function<void()>& body)
    {
        // Returns false without any frame if the item was not drawn in the last frame.
        ImVec2 mn, mx;
        if (!AppStateFindItem(item, &mn, &mx))
            return false;
        // The pointer goes to the centre of the recorded rectangle. The button registers on
        // release, so pressing and releasing take one frame each, and the body runs in both.
        _gui.MoveMouse(ImVec2((mn.x + mx.x) / 2, (mn.y + mx.y) / 2));
        _gui.PressMouse(ImGuiMouseButton_Left);
        Frame(body);
        _gui.ReleaseMouse(ImGuiMouseButton_Left);
        Frame(body);
        return true;
    }
    // Visible means only "recorded in the last frame", not on screen or focused.
    bool Visible(const char* item) const { return AppStateFindItem(item, nullptr, nullptr); }

    ImGuiHeadless _gui;
};

TEST(AppGuiPopup, ReturnsThePressedButton)
{
    // Each row gives the button mask, the button to press and the value AppGuiPopup must return
    // for it.
    const struct {
        int buttons;
        const char* press;
        int result;
    } cases[] = {
        {kAppPopupOk, "Ok", kAppPopupOk},
        {kAppPopupOk | kAppPopupCancel, "Ok", kAppPopupOk},
        {kAppPopupOk | kAppPopupCancel, "Cancel", kAppPopupCancel},
        {kAppPopupYes | kAppPopupNo, "Yes", kAppPopupYes},
        {kAppPopupYes | kAppPopupNo, "No", kAppPopupNo},
    };
    for (const auto& c : cases) {
        // A fresh headless GUI and item record for each case.
        PopupGui g;
        bool open = true;
        int result = 0;
        // AppGuiPopup returns 0 while the box is unanswered, so only the nonzero answer is kept.
        auto body = [&] {
            const int r = AppGuiPopup("Question", "Proceed?", &open, c.buttons);
            if (r != 0)
                result = r;
        };
        // Three frames give the box time to open and be laid out before its buttons are looked up.
        g.Frames(3, body);
        EXPECT_TRUE(bPopupOpened);
        EXPECT_EQ(AppGuiPopupLastShown().title, "Question");
        EXPECT_EQ(AppGuiPopupLastShown().buttons, c.buttons);
        // Only the asked buttons are drawn.
        for (const char* b : {"Ok", "Cancel", "Yes", "No"})
            EXPECT_EQ(g.Visible((std::string("Question/") + b).c_str()),
                      std::string(b) == "Ok"       ? (c.buttons & kAppPopupOk) != 0
                      : std::string(b) == "Cancel" ? (c.buttons & kAppPopupCancel) != 0
                      : std::string(b) == "Yes"    ? (c.buttons & kAppPopupYes) != 0
                                                   : (c.buttons & kAppPopupNo) != 0);
        // After the click, the popup has cleared the caller's flag and the global bPopupOpened.
        // One frame later, AppGuiPopupLastShown no longer reports a shown box.
        ASSERT_TRUE(g.Click((std::string("Question/") + c.press).c_str(), body));
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(open);
        EXPECT_FALSE(bPopupOpened);
        g.Frame(body);
        EXPECT_FALSE(AppGuiPopupLastShown().shown);
    }
}

TEST(AppGuiPopup, ClosedFlagReturnsZeroAndShowsNothing)
{
    PopupGui g;
    // The flag starts false: the call returns 0, sets no global and draws no button.
    bool open = false;
    int r = -1;
    g.Frames(2, [&] { r = AppGuiPopup("Question", "x", &open, kAppPopupOk); });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(bPopupOpened);
    EXPECT_FALSE(g.Visible("Question/Ok"));
}

TEST(AppGuiPopup, CallerThatStopsCallingDoesNotBlockTheNext)
{
    PopupGui g;
    bool first = true, second = false;
    bool firstCalls = true;
    // Both callers share one box. While "First" keeps calling with its flag set, "Second" (whose
    // flag is still false here) gets nothing.
    auto body = [&] {
        if (firstCalls)
            AppGuiPopup("First", "one", &first, kAppPopupOk);
        AppGuiPopup("Second", "two", &second, kAppPopupOk);
    };
    g.Frames(3, body);
    EXPECT_EQ(AppGuiPopupLastShown().title, "First");
    // The first caller goes away with its flag still set; the second wants
    // its box.
    firstCalls = false;
    second = true;
    g.Frames(3, body);
    EXPECT_EQ(AppGuiPopupLastShown().title, "Second");
    EXPECT_TRUE(g.Visible("Second/Ok"));
    EXPECT_TRUE(bPopupOpened);
    int r = 0;
    // The answer reaches the caller whose call is running in the click frames.
    ASSERT_TRUE(g.Click("Second/Ok", [&] { r = AppGuiPopup("Second", "two", &second, kAppPopupOk); }));
    EXPECT_EQ(r, kAppPopupOk);
    EXPECT_FALSE(bPopupOpened);
}

TEST(AppGuiPopup, CallerThatClearsItsFlagReleasesTheBox)
{
    PopupGui g;
    bool first = true, second = true;
    // With both flags set, the caller that runs first in the frame owns the box and the other
    // waits.
    auto body = [&] {
        AppGuiPopup("First", "one", &first, kAppPopupOk);
        AppGuiPopup("Second", "two", &second, kAppPopupOk);
    };
    g.Frames(3, body);
    EXPECT_EQ(AppGuiPopupLastShown().title, "First") << "the second waits";
    // Clearing the owner's flag frees the box; three frames later the waiting caller's box is
    // drawn.
    first = false;
    g.Frames(3, body);
    EXPECT_EQ(AppGuiPopupLastShown().title, "Second");
    EXPECT_TRUE(g.Visible("Second/Ok"));
}

TEST(AppGuiPopup, SameTitleCallersShowOneAfterTheOther)
{
    PopupGui g;
    bool a = true, b = true;
    int ra = 0, rb = 0;
    // Both callers use the title "Warning!", so their buttons share the item names "Warning!/Ok"
    // and "Warning!/No". Only the box shown answers.
    auto body = [&] {
        if (int r = AppGuiPopup("Warning!", "from a", &a, kAppPopupOk))
            ra = r;
        if (int r = AppGuiPopup("Warning!", "from b", &b, kAppPopupYes | kAppPopupNo))
            rb = r;
    };
    g.Frames(3, body);
    EXPECT_EQ(AppGuiPopupLastShown().message, "from a");
    ASSERT_TRUE(g.Click("Warning!/Ok", body));
    EXPECT_EQ(ra, kAppPopupOk);
    EXPECT_FALSE(a);
    // Two frames are enough for b's Yes/No box to replace a's under the same title. a's flag stays
    // false, so its box does not return.
    g.Frames(2, body);
    EXPECT_EQ(AppGuiPopupLastShown().message, "from b");
    EXPECT_EQ(AppGuiPopupLastShown().title, "Warning!");
    ASSERT_TRUE(g.Click("Warning!/No", body));
    EXPECT_EQ(rb, kAppPopupNo);
    EXPECT_FALSE(b);
    EXPECT_EQ(ra, kAppPopupOk) << "a's box answered once";
}

// ------------------------------------------------------------ channel rules

TEST(AppGuiChannelPanel, PairAndSinglesExcludeEachOther)
{
    // Check boxes drawn in the order HF 1, HF 2, HF 1 & 2; the user ticks the
    // pair while both singles are on: both go off in the same frame.
    GuiStatus s = GuiStatusDefaults();
    // Exclusion is checked per check box, in drawing order: slots 0 and 1 are the HF singles and
    // slot 4 is the pair. The singles' calls change nothing while the pair is off.
    s.hf1Enable = s.hf2Enable = 1;
    s.hf12Enable = 0;
    AppGuiChannelExclusion(s, 0);
    AppGuiChannelExclusion(s, 1);
    s.hf12Enable = 1;  // ticked
    // Ticking the pair clears both singles in the same frame as the tick.
    AppGuiChannelExclusion(s, 4);
    EXPECT_EQ(+s.hf1Enable, 0);
    EXPECT_EQ(+s.hf2Enable, 0);
    EXPECT_EQ(+s.hf12Enable, 1);
    // Ticking a single clears the pair.
    s.vhf12Enable = 1;
    s.vhf2Enable = 1;
    // Slot 3 is a single (vhf2Enable here). Its call clears the pair and keeps the single itself.
    AppGuiChannelExclusion(s, 3);
    EXPECT_EQ(+s.vhf12Enable, 0);
    EXPECT_EQ(+s.vhf2Enable, 1);
}

TEST(AppGuiChannelPanel, SourceSwitchLocksOrUnlocksTheChannels)
{
    GuiStatus s = GuiStatusDefaults();
    s.hf1Enable = s.vhf2Enable = 1;
    // All slots are set selectable first, so switching to file source must visibly lock each one.
    for (bool& b : AppGuiChannelSelectable)
        b = true;
    // Source 1 (file) sets nFileSource, marks every slot unselectable and zeroes each enable that
    // AppGuiChannelEnable points to.
    AppGuiSourceChosen(s, 1, nullptr);
    EXPECT_EQ(+s.nFileSource, 1);
    for (int slot = 0; slot < kAppChannelSlots; ++slot) {
        EXPECT_FALSE(AppGuiChannelSelectable[slot]);
        EXPECT_EQ(+*AppGuiChannelEnable(s, slot), 0);
    }
    // Back to source 0, every slot is selectable again.
    AppGuiSourceChosen(s, 0, nullptr);
    EXPECT_EQ(+s.nFileSource, 0);
    for (bool b : AppGuiChannelSelectable)
        EXPECT_TRUE(b);
}

TEST(AppGuiChannelPanel, DisabledStates)
{
    GuiStatus s = GuiStatusDefaults();
    s.bDevicePresent = 1;
    // The second argument disables the panel (recording). Without a receiver the panel is disabled
    // unless the third argument (playback) is set.
    EXPECT_FALSE(AppGuiChannelPanelDisabled(s, false, false));
    EXPECT_TRUE(AppGuiChannelPanelDisabled(s, true, false)) << "recording";
    s.bDevicePresent = 0;
    EXPECT_TRUE(AppGuiChannelPanelDisabled(s, false, false)) << "no receiver, no playback";
    EXPECT_FALSE(AppGuiChannelPanelDisabled(s, false, true)) << "playback";
    s.nFileSource = 0;
    // The rate buttons are disabled in file source, or when the mask argument has bit 0x4, which
    // the message calls a DAB+ channel.
    EXPECT_FALSE(AppGuiRateButtonsDisabled(s, 0));
    EXPECT_TRUE(AppGuiRateButtonsDisabled(s, 0x4)) << "a channel runs DAB+";
    s.nFileSource = 1;
    EXPECT_TRUE(AppGuiRateButtonsDisabled(s, 0));
}

TEST(AppGuiChannelPanel, RateWaitsForYes)
{
    GuiStatus s = GuiStatusDefaults();
    s.srchanidx = 0;
    AppGuiRateChoice c;
    // Choosing the index already in srchanidx opens no confirmation.
    AppGuiRateChosen(c, s, 0);
    EXPECT_FALSE(c.popupOpen) << "the current rate asks nothing";
    AppGuiRateChosen(c, s, 3);
    EXPECT_TRUE(c.popupOpen);
    // Answer 0 means the box is still unanswered, so nothing changes. No keeps the old rate, and
    // only Yes writes the chosen index 3.
    AppGuiRateAnswered(c, s, 0);
    EXPECT_EQ(+s.srchanidx, 0) << "not answered yet";
    AppGuiRateAnswered(c, s, kAppPopupNo);
    EXPECT_EQ(+s.srchanidx, 0);
    AppGuiRateAnswered(c, s, kAppPopupYes);
    EXPECT_EQ(+s.srchanidx, 3);
}

// ------------------------------------------------------------ focus list

TEST(AppGuiFocusList, DisabledFocusedWindowHandsTheFocusOn)
{
    // AppGuiFocusList is global, so each test resets it first. New ids are appended in focus
    // order, and focusing the same id twice neither appends nor sets changed.
    AppGuiFocusList = {};
    AppGuiSetFocusedChannel(2);
    EXPECT_TRUE(AppGuiFocusList.changed);
    AppGuiSetFocusedChannel(0);
    AppGuiSetFocusedChannel(5);
    AppGuiSetFocusedChannel(5);
    EXPECT_FALSE(AppGuiFocusList.changed) << "same id again";
    EXPECT_EQ(AppGuiFocusList.ids, (std::vector<int32_t>{2, 0, 5}));
    // Removing the current id (5) moves both requested and current to the first remaining id, 2.
    AppGuiRemoveFocusChannel(5);
    EXPECT_EQ(AppGuiFocusList.requested, 2) << "first remaining";
    EXPECT_EQ(AppGuiFocusList.current, 2);
    // Removing an id that is neither current nor requested leaves requested alone.
    AppGuiRemoveFocusChannel(0);
    EXPECT_EQ(AppGuiFocusList.requested, 2) << "the requested id is still there";
    // With the list empty, requested and current fall to -1.
    AppGuiRemoveFocusChannel(2);
    EXPECT_TRUE(AppGuiFocusList.ids.empty());
    EXPECT_EQ(AppGuiFocusList.requested, -1);
    EXPECT_EQ(AppGuiFocusList.current, -1);
}

TEST(AppGuiFocusList, NoneFocusedRemovesTheCurrentId)
{
    AppGuiFocusList = {};
    AppGuiSetFocusedChannel(1);
    AppGuiSetFocusedChannel(3);
    // -1 stands for "nothing focused". It removes the current id 3, is appended itself, and sets
    // current and requested to -1, leaving {1, -1}.
    AppGuiSetFocusedChannel(-1);
    EXPECT_EQ(AppGuiFocusList.ids, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(AppGuiFocusList.current, -1);
    EXPECT_EQ(AppGuiFocusList.requested, -1);
}

TEST(AppGuiManageFrame, DisabledWindowsLeaveTheFocusList)
{
    AppGuiFocusList = {};
    GuiStatus s = GuiStatusDefaults();
    // hf1Enable backs focus id 0 and vhf12Enable backs id 5 in this test.
    s.hf1Enable = 1;
    s.vhf12Enable = 1;
    AppGuiSetFocusedChannel(0);
    AppGuiSetFocusedChannel(5);
    AppGuiManageFrame(s);
    EXPECT_EQ(AppGuiFocusList.ids.size(), 2u);
    s.vhf12Enable = 0;
    // Once vhf12 is disabled, AppGuiManageFrame drops id 5 and hands the request to the remaining
    // id 0.
    AppGuiManageFrame(s);
    EXPECT_EQ(AppGuiFocusList.ids, (std::vector<int32_t>{0}));
    EXPECT_EQ(AppGuiFocusList.requested, 0);
}

// ------------------------------------------------------------ LED test

std::vector<std::string> PythonLedBlocks(const uint8_t* block, bool stopBetween)
{
    // The block is passed to the reference script as twelve lowercase hex digits, two per byte.
    // Each output line is the block as it should look after one send.
    std::string hex;
    char b[3];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(b, sizeof b, "%02x", block[i]);
        hex += b;
    }
    std::vector<std::string> args = {hex};
    if (stopBetween)
        args.push_back("--stop-between");
    const test_aids::CommandResult r =
        test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/led_reference.py", args);
    EXPECT_TRUE(r.Ok()) << r.err;
    return r.Lines(true);
}

// The same formatting as the script's argument, so sent blocks compare as plain strings.
std::string Hex(const uint8_t* block)
{
    std::string s;
    char b[3];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(b, sizeof b, "%02x", block[i]);
        s += b;
    }
    return s;
}

TEST(AppGuiLedTest, SendsTheTableFrameByFrame)
{
    // The block is arbitrary; the script computes its expected sequence from these same bytes.
    uint8_t block[6] = {0x0F, 0x5A, 0xC3, 0x81, 0x7E, 0x24};
    const std::vector<std::string> expected = PythonLedBlocks(block, false);
    ASSERT_EQ(expected.size(), 30u);

    GuiStatus s = GuiStatusDefaults();
    s.hf1Enable = s.vhf1Enable = 1;
    AppLedTest t;
    std::vector<std::string> sent;
    std::vector<int> sentFrame;
    int frame = 0;
    auto send = [&] {
        sent.push_back(Hex(block));
        sentFrame.push_back(frame);
    };
    t.enabled = true;
    // Switching the test on clears the channel enables, here hf1 and vhf1.
    AppLedTestToggled(t, s);
    EXPECT_EQ(+s.hf1Enable, 0);
    EXPECT_EQ(+s.vhf1Enable, 0);
    // 700 frames is only an upper bound. The loop stops once the test clears its own enabled flag.
    for (frame = 0; frame < 700 && t.enabled; ++frame)
        AppLedTestFrame(t, s, block, send);
    EXPECT_FALSE(t.enabled) << "the check box clears itself at the end";
    EXPECT_EQ(t.phase, 0);
    EXPECT_EQ(sent, expected);
    ASSERT_EQ(sentFrame.size(), 30u);
    // Lead-in in the first frame, the first step after 75 frames, then each
    // step after the previous one's duration.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(sentFrame[i], 0);
    EXPECT_EQ(sentFrame[14], 75);
    int at = 75;
    for (int i = 0; i < kAppLedStepCount; ++i) {
        EXPECT_EQ(sentFrame[14 + i], at) << "step " << i + 1;
        at += kAppLedSteps[i].frames;
    }
    // If the last step is sent at frame S and lasts D frames, the call in frame S+D-1 clears
    // enabled. The loop's increment then leaves frame at S+D, the running sum.
    EXPECT_EQ(frame, at);
}

TEST(AppGuiLedTest, FileModeSendsNothingAndOffStops)
{
    uint8_t block[6] = {};
    GuiStatus s = GuiStatusDefaults();
    s.nFileSource = 1;
    s.hf1Enable = 1;
    AppLedTest t;
    int sends = 0;
    t.enabled = true;
    // In file mode the enables are cleared too. The phases still advance (phase 2 after 100
    // frames) but the send callback is never called.
    AppLedTestToggled(t, s);
    EXPECT_EQ(+s.hf1Enable, 0) << "the enables are cleared in file mode too";
    for (int f = 0; f < 100; ++f)
        AppLedTestFrame(t, s, block, [&] { ++sends; });
    EXPECT_EQ(t.phase, 2) << "the phases run";
    EXPECT_EQ(sends, 0);
    t.enabled = false;
    // Switching the test off resets the phase to 0.
    AppLedTestToggled(t, s);
    EXPECT_EQ(t.phase, 0);
}

TEST(AppGuiLedTest, BiasTestSetsAndClearsItsBitOnce)
{
    // Starting from 0x01, setting biasTest[1] sends 0x21 once, and the next frame sends nothing
    // because nothing changed. Adding biasTest[0] gives 0x31, and clearing biasTest[1] gives 0x11:
    // three sends in four frames.
    uint8_t block[6] = {0x01, 0, 0, 0, 0, 0};
    GuiStatus s = GuiStatusDefaults();
    AppLedTest t;
    std::vector<std::string> sent;
    auto send = [&] { sent.push_back(Hex(block)); };
    t.biasTest[1] = true;
    AppLedTestFrame(t, s, block, send);
    AppLedTestFrame(t, s, block, send);
    t.biasTest[0] = true;
    AppLedTestFrame(t, s, block, send);
    t.biasTest[1] = false;
    AppLedTestFrame(t, s, block, send);
    EXPECT_EQ(sent, (std::vector<std::string>{"210000000000", "310000000000", "110000000000"}));
}

}  // namespace

// ------------------------------------------------------------ warning boxes

namespace {

// The start-up and geo boxes of the main frame in a headless GUI.
class WarningBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // AppGuiWarningPopups reads these globals, so each test starts from the same point:
        // receiver present, no options or error flags, start-up box pending, no geo or stream box
        // open, no stream failure and default settings, under which later geo boxes are shown.
        guiStatus = GuiStatusDefaults();
        guiStatus.bDevicePresent = 1;
        bOptFileMode = bOptDebugFeatures = bOptTestingFeatures = false;
        nFontErrorFlags = 0;
        nDbErrorFlags = 0;
        GeoErrorFlags = 0;
        bStartupPopupPending = true;
        bGeoPopupOpen = false;
        bStreamPopupOpen = false;
        appGuiStreamFailure = AppGuiStreamFailure{};
        appGuiSettings = AppGuiSettingsDefaults();
    }
    void Frames(int n)
    {
        // Each frame runs the warning boxes and then the popup's end-of-frame step.
        g.Frames(n, [] { AppGuiWarningPopups(); });
    }
    PopupGui g;
};

TEST_F(WarningBoxes, NothingToSayClearsThePendingFlagInTheFirstFrame)
{
    // With nothing to report, the pending flag is cleared in the first frame and no box is shown.
    Frames(1);
    EXPECT_FALSE(bStartupPopupPending);
    EXPECT_FALSE(AppGuiPopupLastShown().shown);
}

TEST_F(WarningBoxes, StartupBoxCollectsGeoErrorsUntilAcknowledged)
{
    bOptDebugFeatures = true;
    Frames(3);
    EXPECT_EQ(AppGuiPopupLastShown().message, "Debug features activated.\n\n");
    // A geo error raised while the start-up box is open joins that box's text within one frame,
    // ahead of the feature line.
    GeoErrorFlags = kGeoErrMapFile;  // arrives while the box is open
    Frames(1);
    EXPECT_NE(AppGuiPopupLastShown().message.find("Geo map"), std::string::npos) << "in the same frame";
    Frames(2);  // the box fits its new text
    EXPECT_EQ(AppGuiPopupLastShown().message,
              "\nGeo map file not found.\nRestore file GeoFiles\\mappe.csv to fix the error.\n\n"
              "Debug features activated.\n\n");
    // The Ok of the start-up box acknowledges the geo bits it showed, clearing GeoErrorFlags along
    // with the pending flag.
    ASSERT_TRUE(g.Click("Warning!/Ok", [] { AppGuiWarningPopups(); }));
    EXPECT_FALSE(bStartupPopupPending);
    EXPECT_EQ(GeoErrorFlags, 0) << "acknowledged with the start-up box";
    Frames(2);
    EXPECT_FALSE(AppGuiPopupLastShown().shown);
}

TEST_F(WarningBoxes, LaterGeoErrorsPopUpOnlyWithWarningsOn)
{
    Frames(1);
    ASSERT_FALSE(bStartupPopupPending);
    // After start-up, a geo bit with a later text gets its own "Warning!" box, and its Ok clears
    // the flags.
    GeoErrorFlags = kGeoErrNoInternet;
    Frames(3);
    EXPECT_EQ(AppGuiPopupLastShown().message, "\nNo internet connection.\n\n");
    ASSERT_TRUE(g.Click("Warning!/Ok", [] { AppGuiWarningPopups(); }));
    EXPECT_EQ(GeoErrorFlags, 0);

    // Bits without a later text are dropped without a box.
    GeoErrorFlags = kGeoErrUrl;
    // A bit with no later text (kGeoErrUrl) is cleared within one frame without any box.
    Frames(1);
    EXPECT_EQ(GeoErrorFlags, 0);
    EXPECT_FALSE(AppGuiPopupLastShown().shown);

    // Warnings off: dropped too.
    appGuiSettings.bShowWarningPopups = false;
    // With bShowWarningPopups off, even a bit with text is cleared silently.
    GeoErrorFlags = kGeoErrMapFile;
    Frames(1);
    EXPECT_EQ(GeoErrorFlags, 0);
    EXPECT_FALSE(AppGuiPopupLastShown().shown);
}

// A stream that failed while the start-up box is showing: its box follows
// once the first is acknowledged, with warnings off too, and only once.
TEST_F(WarningBoxes, StreamFailureBoxFollowsTheStartupBoxOnce)
{
    bOptDebugFeatures = true;
    // Warnings are off, yet the stream failure is still reported, after the start-up box.
    // reportPending is cleared once its box is shown, so it appears only once.
    appGuiSettings.bShowWarningPopups = false;
    appGuiStreamFailure.count = 1;
    appGuiStreamFailure.lastError = -2;
    appGuiStreamFailure.reportPending = true;
    Frames(3);
    EXPECT_EQ(AppGuiPopupLastShown().message, "Debug features activated.\n\n");
    ASSERT_TRUE(g.Click("Warning!/Ok", [] { AppGuiWarningPopups(); }));
    Frames(3);
    EXPECT_EQ(AppGuiPopupLastShown().message, "\nOrvane receiver stopped streaming (code -2).\n"
                                              "Source Selection set to File mode.\nSelect KX4 to start it again.\n\n");
    EXPECT_FALSE(appGuiStreamFailure.reportPending);
    ASSERT_TRUE(g.Click("Warning!/Ok", [] { AppGuiWarningPopups(); }));
    Frames(2);
    EXPECT_FALSE(AppGuiPopupLastShown().shown);
    EXPECT_FALSE(bStreamPopupOpen);

    // The start that followed failed too: its own box, with the start's code.
    appGuiStreamFailure.lastError = -10;
    appGuiStreamFailure.lastAtStart = true;
    appGuiStreamFailure.reportPending = true;
    Frames(2);
    EXPECT_EQ(AppGuiPopupLastShown().message, "\nOrvane receiver could not start streaming (code -10).\n"
                                              "Source Selection set to File mode.\nSelect KX4 to start it again.\n\n");
    ASSERT_TRUE(g.Click("Warning!/Ok", [] { AppGuiWarningPopups(); }));
    Frames(2);
    EXPECT_FALSE(bStreamPopupOpen);
}

}  // namespace
