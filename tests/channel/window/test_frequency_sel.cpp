// The frequency read-out: digit arithmetic, typed frequencies and the keypad
// text as pure logic, then the widget driven through Dear ImGui's input.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/settings/AppSettings.h"
#include "ui/ImGuiHeadless.h"
#include "channel/window/AppGuiFrequencySel.h"
#include "channel/window/FrequencyDigits.h"

namespace {

// Builds digits from a nine-character string of '0' to '9', index 0 leftmost and most significant;
// no length check is made, so the string must hold at least nine digits.
FrequencyDigits Digits(const char* nine)
{
    FrequencyDigits d;
    for (int k = 0; k < 9; ++k)
        d.d[k] = nine[k] - '0';
    return d;
}

// Inverse of Digits: renders the nine digits as text so each expectation compares as one string.
std::string Text(const FrequencyDigits& d)
{
    std::string s;
    for (int k = 0; k < 9; ++k)
        s.push_back(static_cast<char>('0' + d.d[k]));
    return s;
}

// Adding or taking one at a digit, with carry and borrow.
struct StepCase {
    const char* before;
    // Index of the digit stepped, 0 the leftmost and 8 the units.
    int digit;
    bool add;
    const char* after;
};
// Traces: "000000009" +1 at 8 carries to "000000010"; "999999999" +1 wraps to all zeros;
// "100000000" -1 at 5 borrows across digits 1 to 5 to give "099999000"; taking one from zero
// leaves it unchanged.
const StepCase kStepCases[] = {
    {"000000009", 8, true, "000000010"},
    {"000001000", 8, false, "000000999"},
    {"000000000", 8, false, "000000000"},
    {"000000000", 0, false, "000000000"},
    {"000000000", 4, false, "000000000"},
    {"999999999", 8, true, "000000000"},
    {"145500000", 3, true, "145600000"},
    {"145500000", 2, false, "144500000"},
    {"100000000", 5, false, "099999000"},
    {"000500000", 2, false, "000500000"},  // nothing left of digit 2 can lend
    {"000500000", 3, false, "000400000"},
};

TEST(FrequencyDigits, AddAndTakeOneWithCarryAndBorrow)
{
    for (const StepCase& c : kStepCases) {
        FrequencyDigits d = Digits(c.before);
        if (c.add)
            d.Inc(c.digit);
        else
            d.Dec(c.digit);
        // The message names the failing case as before, operation and digit.
        EXPECT_EQ(Text(d), c.after) << c.before << (c.add ? " +1 at " : " -1 at ") << c.digit;
    }
}

// Values are kept modulo 10^9, so 1234567890123 keeps "567890123"; a negative value is stored by
// its magnitude. FirstSignificant is the index of the first non-zero digit.
TEST(FrequencyDigits, ValueConversionsKeepTheLastNineDigits)
{
    FrequencyDigits d;
    d.SetHz(145500000);
    EXPECT_EQ(Text(d), "145500000");
    EXPECT_EQ(d.FirstSignificant(), 0);
    d.SetHz(7100000);
    EXPECT_EQ(Text(d), "007100000");
    EXPECT_EQ(d.FirstSignificant(), 2);  // the two leading zeros are dim
    d.SetHz(-1234);
    EXPECT_EQ(d.Hz(), 1234);
    d.SetHz(1234567890123LL);
    EXPECT_EQ(Text(d), "567890123");

    // As the results show, the unit argument 1 scales by 1000 and 2 by 10^6, and rounding turns
    // 7.0999995 into 7100000; a value too large for the result, or NaN, returns false.
    int64_t hz = 0;
    EXPECT_TRUE(FrequencyToHz(145500.0, 1, hz));
    EXPECT_EQ(hz, 145500000);
    EXPECT_TRUE(FrequencyToHz(7.0999995, 2, hz));
    EXPECT_EQ(hz, 7100000);
    EXPECT_FALSE(FrequencyToHz(1e300, 1, hz));
    EXPECT_FALSE(FrequencyToHz(std::nan(""), 1, hz));
}

// Enter with unit 1 reads the text in kHz, so "7.1" gives 7100 Hz. With ',' as the point, '.' is
// not taken, so "7.1" becomes "71", or 71000 Hz. "1000000" kHz is 10^9 Hz, one more than nine
// digits hold, so Enter refuses it.
TEST(FrequencyTyping, DigitsPointsAndEnter)
{
    struct Case {
        const char* keys;
        char point;
        bool ok;
        int64_t hz;
    } cases[] = {
        {"145500", '.', true, 145500000},
        {"7.1", '.', true, 7100},
        {"1..5", '.', true, 1500},   // a second point is dropped
        {"7,1", ',', true, 7100},    // the locale's decimal point
        {"7.1", ',', true, 71000},   // '.' is not this locale's point: not typed
        {"1000000", '.', false, 0},  // 1 GHz does not fit nine digits: refused
        {"999999.999", '.', true, 999999999},
    };
    for (const Case& c : cases) {
        FrequencyTyping t;
        for (const char* p = c.keys; *p != 0; ++p)
            t.Type(static_cast<unsigned char>(*p), c.point);
        EXPECT_TRUE(t.active);
        int64_t hz = -1;
        // hz starts at -1 so the check on hz shows whether Enter wrote it.
        EXPECT_EQ(t.Enter(1, c.point, hz), c.ok) << c.keys;
        if (c.ok) {
            EXPECT_EQ(hz, c.hz) << c.keys;
        }
        // Whether Enter succeeds or fails, it ends typing and empties the text.
        EXPECT_FALSE(t.active);
        EXPECT_TRUE(t.text.empty());
    }
    FrequencyTyping t;
    // A hundred keys test the cap: the text stops growing at kFrequencyTextMax.
    for (int i = 0; i < 100; ++i)
        t.Type('1', '.');
    EXPECT_EQ(t.text.size(), kFrequencyTextMax);
    t.Backspace();
    EXPECT_EQ(t.text.size(), kFrequencyTextMax - 1);
    // After Clear, one typed key gives a one-character text, so the two Backspaces below first
    // empty it, then end typing.
    t.Clear();
    t.Type('5', '.');
    t.Backspace();
    EXPECT_TRUE(t.active);  // an emptied text keeps typing on ...
    t.Backspace();
    EXPECT_FALSE(t.active);  // ... until Backspace on the empty text
}

TEST(FrequencyKeypad, PrefillReplaceAndEditing)
{
    const FrequencyDigits f = Digits("007100000");
    FrequencyKeypad k;
    // Prefill writes the value in kHz with three decimals and no leading zeros: "007100000" Hz
    // gives "7100,000" with ',' as the point.
    k.Prefill(f, ',');
    EXPECT_EQ(k.text, "7100,000");
    k.Digit('2');
    EXPECT_EQ(k.text, "2");  // the first key replaces the prefilled text
    EXPECT_FALSE(k.decimalEntered);

    k.Prefill(f, '.');
    // Back on the prefilled text drops its last character and keeps the rest for editing, unlike a
    // digit key, which replaces it.
    k.Back('.');
    EXPECT_EQ(k.text, "7100.00");  // "«" first edits it
    EXPECT_EQ(k.decimals, 2);
    k.Digit('5');
    EXPECT_EQ(k.text, "7100.005");

    FrequencyKeypad e;
    // With replace cleared, digits append to the empty text rather than replacing it.
    e.replace = false;
    for (char c : std::string("1.123"))
        c == '.' ? e.Point('.') : e.Digit(c);
    EXPECT_EQ(e.decimals, 3);
    e.Digit('4');
    // Decimals stop at three: a fourth replaces the last one.
    EXPECT_EQ(e.text, "1.124");  // a fourth decimal replaces the third
    e.Back('.');
    e.Back('.');
    e.Back('.');
    e.Back('.');
    // Four Backs remove "4", "2", "1" and then the point, which also clears decimalEntered.
    EXPECT_EQ(e.text, "1");
    EXPECT_FALSE(e.decimalEntered);
    e.Back('.');
    EXPECT_TRUE(e.text.empty());

    FrequencyKeypad a;
    // With nothing typed, Apply returns the current value in Hz: 14200 kHz gives 14200000.
    EXPECT_EQ(a.Apply(14200.0, 1, '.'), 14200000);  // empty text: the current value
    a.replace = false;
    for (char c : std::string("7099.5"))
        c == '.' ? a.Point('.') : a.Digit(c);
    EXPECT_EQ(a.Apply(14200.0, 1, '.'), 7099500);
    EXPECT_TRUE(a.text.empty());
    a.replace = false;
    for (char c : std::string("2000000"))
        a.Digit(c);
    // 2000000 kHz is 2 GHz, beyond nine digits, so Apply falls back to the current value.
    EXPECT_EQ(a.Apply(14200.0, 1, '.'), 14200000);  // 2 GHz refused
}

// The widget in a headless Dear ImGui frame, keys mapped as the GLFW back
// end maps them.
class FrequencySelWidget : public ::testing::Test {
protected:
    // Maps six keys to KeysDown slots from 300 up, so Key can press them through io.KeyMap; the
    // wheel is not inverted unless a test sets it.
    FrequencySelWidget()
    {
        ImGuiIO& io = gui.IO();
        const ImGuiKey keys[] = {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Backspace, ImGuiKey_Delete,
                                 ImGuiKey_UpArrow, ImGuiKey_DownArrow};
        int index = 300;
        for (ImGuiKey k : keys)
            io.KeyMap[k] = index++;
        appGuiSettings.bInvertMouseWheel = false;
    }

    // Draws the widget at (20, 30), 300 by 25, on khz, and returns what Draw reports changed in
    // that frame; focused and block pass straight through.
    bool Frame(bool focused = true, bool block = false)
    {
        bool changed = false;
        gui.Frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 30));
            changed = sel.Draw(ImVec2(300, 25), khz, 1, 1.0, focused, block, hovered);
        });
        return changed;
    }

    // A click takes three frames: the pointer moves, the button goes down, then up. The change
    // recorded is that of the press frame.
    void Click(ImVec2 p, ImGuiMouseButton b = ImGuiMouseButton_Left)
    {
        gui.MoveMouse(p);
        Frame();
        gui.PressMouse(b);
        changedOnClick = Frame();
        gui.ReleaseMouse(b);
        Frame();
    }

    // Holds the key for one frame, records that frame's change, then releases it in the next.
    void Key(ImGuiKey k)
    {
        ImGuiIO& io = gui.IO();
        io.KeysDown[io.KeyMap[k]] = true;
        changedOnKey = Frame();
        io.KeysDown[io.KeyMap[k]] = false;
        Frame();
    }

    // One frame per character, so each character arrives alone.
    void Type(const char* s)
    {
        for (; *s != 0; ++s) {
            gui.IO().AddInputCharacter(static_cast<unsigned char>(*s));
            Frame();
        }
    }

    static ImVec2 Centre(ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }

    ImGuiHeadless gui{ImVec2(800, 600)};
    CAppGuiFrequencySel sel{"HF 1"};
    // 0.009 kHz is 9 Hz, which draws as "000000009".
    double khz = 0.009;
    bool hovered = false;
    bool changedOnClick = false;
    bool changedOnKey = false;
};

TEST_F(FrequencySelWidget, ClicksOnDigitHalvesAddAndTakeOne)
{
    Frame();
    const auto& r8 = sel.Rect(8);
    // The upper half of digit 8 adds one: 9 Hz becomes 10 Hz, or 0.010 kHz.
    Click(Centre(r8.upperMin, r8.upperMax));
    EXPECT_TRUE(changedOnClick);
    EXPECT_DOUBLE_EQ(khz, 0.010);
    EXPECT_TRUE(hovered);

    khz = 1.0;
    Click(Centre(r8.lowerMin, r8.lowerMax));
    EXPECT_NEAR(khz, 0.999, 1e-12);

    khz = 0.0;
    // Taking one at digit 3 from zero changes nothing, so Draw reports no change.
    Click(Centre(sel.Rect(3).lowerMin, sel.Rect(3).lowerMax));
    EXPECT_FALSE(changedOnClick);
    EXPECT_EQ(khz, 0.0);
    EXPECT_STREQ(sel.KeypadTitle(), "Set Frequency - HF 1");
}

// The read-out's own add and take (every click, arrow key and wheel step
// goes through them) on the digits of the value drawn.
TEST_F(FrequencySelWidget, AddAndTakeOneAtADigitOfTheDrawnValue)
{
    for (const StepCase& c : kStepCases) {
        // The digits are read as Hz and scaled to kHz; the ASSERT makes sure the drawn digits
        // match before stepping.
        khz = static_cast<double>(std::stoll(c.before)) * 0.001;
        Frame();
        ASSERT_EQ(Text(sel.Digits()), c.before);
        if (c.add)
            sel.IncDigit(c.digit);
        else
            sel.DecDigit(c.digit);
        EXPECT_EQ(Text(sel.Digits()), c.after) << c.before << (c.add ? " +1 at " : " -1 at ") << c.digit;
    }
}

TEST_F(FrequencySelWidget, KeysAndWheelActOnTheDigitUnderThePointer)
{
    khz = 145500.0;
    Frame();
    const auto& r3 = sel.Rect(3);
    gui.MoveMouse(Centre(r3.upperMin, r3.upperMax));
    Frame();
    // With the pointer over digit 3, Enter clears digits 3 to 8: 145500000 Hz becomes 145000000,
    // or 145000 kHz.
    Key(ImGuiKey_Enter);
    EXPECT_TRUE(changedOnKey);
    EXPECT_DOUBLE_EQ(khz, 145000.0);  // digits 3 ... 8 cleared
    Key(ImGuiKey_UpArrow);
    EXPECT_DOUBLE_EQ(khz, 145100.0);
    // Each wheel notch steps digit 3, worth 100 kHz: -3 notches take 300 kHz, and once inverted,
    // -1 notch adds 100.
    gui.Wheel(-3.0f);
    Frame();
    EXPECT_DOUBLE_EQ(khz, 144800.0);
    appGuiSettings.bInvertMouseWheel = true;
    gui.Wheel(-1.0f);
    Frame();
    EXPECT_DOUBLE_EQ(khz, 144900.0);
    Type("7");  // a typed digit over digit 3 sets it
    EXPECT_DOUBLE_EQ(khz, 144700.0);
    // Two characters in one frame set digits 3 and 4.
    gui.IO().AddInputCharacter('2');
    gui.IO().AddInputCharacter('5');
    Frame();
    // Digit 3 becomes 2 and the next digit, 4, becomes 5: 144700 becomes 144250 kHz.
    EXPECT_DOUBLE_EQ(khz, 144250.0);
}

TEST_F(FrequencySelWidget, TypingOffTheWidgetTunesOnEnter)
{
    khz = 14200.0;
    // With the pointer off the widget, digits collect as typed text and only Enter tunes, in kHz.
    gui.MoveMouse(ImVec2(600, 400));
    Frame();
    Type("145500");
    EXPECT_TRUE(sel.Typing());
    EXPECT_EQ(sel.TypedText(), "145500");
    EXPECT_DOUBLE_EQ(khz, 14200.0);  // nothing changes while typing
    Key(ImGuiKey_Enter);
    EXPECT_TRUE(changedOnKey);
    EXPECT_DOUBLE_EQ(khz, 145500.0);
    EXPECT_FALSE(sel.Typing());

    // 1014200 kHz needs ten digits in Hz, so Enter reports no change.
    Type("1014200");  // 1.0142 GHz: refused
    Key(ImGuiKey_Enter);
    EXPECT_FALSE(changedOnKey);
    EXPECT_DOUBLE_EQ(khz, 145500.0);

    Type("7");
    // Delete drops the typed text and ends typing without tuning.
    Key(ImGuiKey_Delete);
    EXPECT_FALSE(sel.Typing());
}

TEST_F(FrequencySelWidget, BlockedOrUnfocusedTypingIsIgnoredOffTheWidget)
{
    khz = 14200.0;
    gui.MoveMouse(ImVec2(600, 400));
    gui.IO().AddInputCharacter('5');
    // Once blocked, once unfocused: in neither case does a character start typing.
    Frame(true, true);
    EXPECT_FALSE(sel.Typing());
    gui.IO().AddInputCharacter('5');
    Frame(false, false);
    EXPECT_FALSE(sel.Typing());
}

TEST_F(FrequencySelWidget, RightClickOpensThePrefilledKeypad)
{
    khz = 7100.0;
    Frame();
    // A right click opens the keypad prefilled from the drawn value, whichever digit it lands on.
    Click(Centre(sel.Rect(5).upperMin, sel.Rect(5).upperMax), ImGuiMouseButton_Right);
    EXPECT_TRUE(sel.KeypadOpen());
    // The keypad uses the widget's own decimal point, so the expected text follows it.
    std::string expect = std::string("7100") + sel.DecimalPoint() + "000";
    EXPECT_EQ(sel.KeypadText(), expect);
    // Typing in the window closes it.
    gui.MoveMouse(ImVec2(700, 580));
    Frame();
    // A character typed with the pointer elsewhere in the window closes the keypad.
    Type("1");
    EXPECT_FALSE(sel.KeypadOpen());
}

}  // namespace
