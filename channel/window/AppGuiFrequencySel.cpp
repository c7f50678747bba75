/*
 * Draws a nine-digit frequency read-out. The user edits it by clicking the upper or lower half of
 * a digit, with the wheel or arrow keys on a hovered digit, by typing a number committed with
 * Enter, or through a keypad window opened by right-click. Each frame, Draw loads the caller's
 * frequency into _digits as Hz, applies that frame's edits, and writes the frequency back only
 * when the digits differ from what was loaded. The hit rectangles in _rects are laid out with the
 * same x formula as the drawing and are recomputed only when the read-out moves. The decimal point
 * and group separator come from the user locale, read once in the constructor.
 */
#include "channel/window/AppGuiFrequencySel.h"

#include <algorithm>
#include <cstdio>
#include <locale>

#include <imgui_internal.h>

#include "app/style/AppGuiFonts.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "base/AppUserLocale.h"
#include "ui/ImGuiCompat.h"

namespace {

// Separators follow digits 2 and 5: the group separator, then the decimal
// point, so the nine digits read as kHz with three decimals.
int SeparatorsBefore(int k)
{
    // For example, digit 3 is shifted by one separator width and digit 6 by two.
    return k > 5 ? 2 : k > 2 ? 1 : 0;
}

ImU32 WithAlpha(ImVec4 c, float alpha)
{
    // Scales the alpha of a copy, so the style colour passed in is left unchanged.
    c.w *= alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

void PushFontOrDefault(ImFont* font)
{
    // Falls back to the current font when a named font is not loaded, so every PushFont still has
    // its PopFont.
    ImGui::PushFont(font != nullptr ? font : ImGui::GetFont());
}

}  // namespace

CAppGuiFrequencySel::CAppGuiFrequencySel(const char* windowName)
{
    _title = std::string("Set Frequency - ") + (windowName != nullptr ? windowName : "");
    // The keypad window title is capped at 255 characters.
    if (_title.size() > 255)
        _title.resize(255);
    const std::locale loc = AppGuiUserLocale();
    const auto& punct = std::use_facet<std::numpunct<char>>(loc);
    _decimalPoint = punct.decimal_point();
    _groupSep = punct.thousands_sep();
}

void CAppGuiFrequencySel::CalcDigitRects()
{
    // Halves are cut at whole pixels. For example, a text height of 24.6 gives an upper half of
    // rows 0–12 and a lower half of 12–24. The upper half increments the digit and the lower half
    // decrements it.
    const float half = static_cast<float>(static_cast<int>(_textH) / 2);
    const float full = static_cast<float>(static_cast<int>(_textH));
    for (int k = 0; k < FrequencyDigits::kCount; ++k) {
        const float x = _rectOrigin.x + k * _digitW + _sepW * SeparatorsBefore(k);
        DigitRect& r = _rects[k];
        r.upperMin = ImVec2(x, _rectOrigin.y);
        r.upperMax = ImVec2(x + _digitW, _rectOrigin.y + half);
        r.lowerMin = ImVec2(x, _rectOrigin.y + half);
        r.lowerMax = ImVec2(x + _digitW, _rectOrigin.y + full);
    }
}

void CAppGuiFrequencySel::HandleDigitInput(int j, bool keys)
{
    ImGuiIO& io = ImGui::GetIO();
    if (keys) {
        if (ImGuiCompat::IsKeyPressed(ImGuiKey_Delete, true) || ImGuiCompat::IsKeyPressed(ImGuiKey_Enter, true) ||
            ImGuiCompat::IsKeyPressed(ImGuiKey_KeyPadEnter, true))
            _digits.ClearFrom(j);
        if (ImGuiCompat::IsKeyPressed(ImGuiKey_UpArrow, true))
            IncDigit(j);
        if (ImGuiCompat::IsKeyPressed(ImGuiKey_DownArrow, true))
            DecDigit(j);
        for (int k = 0; k < io.InputQueueCharacters.Size; ++k) {
            const ImWchar c = io.InputQueueCharacters[k];
            // Typed characters fill digits from the hovered one rightwards. For example, "45" over
            // digit 3 sets d[3]=4 and d[4]=5. Characters past the last digit and non-digits are
            // ignored.
            if (c >= '0' && c <= '9' && j + k < FrequencyDigits::kCount)
                _digits.d[j + k] = static_cast<int32_t>(c - '0');
        }
    }
    // Signed wheel notches: each positive notch increments the hovered digit and each negative one
    // decrements it.
    const int n = static_cast<int>(ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel));
    for (int i = 0; i < n; ++i)
        IncDigit(j);
    for (int i = 0; i < -n; ++i)
        DecDigit(j);
}

// Returns a key code only on the first frame it is seen down, and 0 while it is held or when none
// is down. When several are held, the earliest in the list wins. Releasing all keys resets
// _lastKey to 0, so the same key can fire again.
int CAppGuiFrequencySel::NamedKeyWentDown()
{
    const ImGuiKey keys[] = {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Backspace, ImGuiKey_Delete};
    int down = 0;
    for (ImGuiKey k : keys)
        if (ImGuiCompat::IsKeyDown(k)) {
            down = static_cast<int>(k);
            break;
        }
    if (down == 0 || down == _lastKey) {
        _lastKey = down;
        return 0;
    }
    _lastKey = down;
    return down;
}

void CAppGuiFrequencySel::DropTyping()
{
    _typing.Clear();
}

void CAppGuiFrequencySel::HandleTyping(int32_t unit, int down)
{
    // Named keys act once when they go down.
    if (down != 0) {
        // Enter commits the typed text only if it is non-empty and parses in the given unit.
        // Backspace removes one character, and Delete drops the whole entry.
        if (down == ImGuiKey_Enter || down == ImGuiKey_KeyPadEnter) {
            if (!_typing.text.empty()) {
                int64_t hz = 0;
                if (_typing.Enter(unit, _decimalPoint, hz))
                    _digits.SetHz(hz);
            }
        } else if (down == ImGuiKey_Backspace) {
            _typing.Backspace();
        } else {
            _typing.Clear();
        }
    }
    const ImGuiIO& io = ImGui::GetIO();
    // Each accepted typed character closes the keypad, so the two entry paths are not used at
    // once.
    for (int k = 0; k < io.InputQueueCharacters.Size; ++k)
        if (_typing.Type(io.InputQueueCharacters[k], _decimalPoint))
            _keypadOpen = false;
}

bool CAppGuiFrequencySel::Draw(ImVec2 size, double& frequency, int32_t unit, double /*step*/, bool focused,
                               bool blockTyping, bool& hovered)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A window that skips items gets no drawing and no input handling this frame.
    if (window->SkipItems)
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    _pos = window->DC.CursorPos;
    const ImRect bb(_pos, ImVec2(_pos.x + size.x, _pos.y + size.y));
    ImGui::ItemSize(bb);
    // The item has an identifier only so that it can hold the mouse wheel
    // while hovered (the wheel steps a digit instead of scrolling the
    // window); its input is tested on the rectangle.
    const ImGuiID id = window->GetID("##digits");
    // ItemAdd fails when the read-out is clipped.
    if (!ImGui::ItemAdd(bb, id)) {
        // Scrolled out of view: the digits' rectangles still follow the
        // read-out, out of view with it.
        if (_pos.x != _rectOrigin.x || _pos.y != _rectOrigin.y) {
            _rectOrigin = _pos;
            CalcDigitRects();
        }
        return false;
    }
    if (ImGui::ItemHoverable(bb, id))
        ImGuiCompat::ClaimMouseWheel();
    // Typed characters and keys belong to a text field being edited in any
    // window, and to no one else while the Memories Manager is open.
    const bool textField = ImGuiCompat::TextInputActive();
    const bool typingAllowed = focused && !blockTyping && !textField;
    // Called every frame, even when typing is not allowed, so _lastKey tracks the keys' real
    // state.
    const int keyDown = NamedKeyWentDown();

    _colBackground = WithAlpha(style.Colors[ImGuiCol_WindowBg], style.Alpha);
    ImVec4 hi = style.Colors[ImGuiCol_ButtonHovered];
    hi.w = 1.0f;
    _colUpper = _colLower = ImGui::ColorConvertFloat4ToU32(hi);
    ImDrawList* dl = window->DrawList;
    dl->AddRectFilled(bb.Min, bb.Max, _colBackground, style.FrameRounding);

    int64_t startHz = 0;
    // An unconvertible frequency shows all zeros. startHz is also the reference for reporting a
    // change.
    if (!FrequencyToHz(frequency, unit, startHz))
        startHz = 0;
    _digits.SetHz(startHz);

    PushFontOrDefault(AppGuiFonts.fontConsola24);
    // Widths are rounded up to whole pixels, for example 13.2 to 14, so digit positions stay on
    // the pixel grid.
    _digitW = static_cast<float>(static_cast<int>(ImGui::CalcTextSize("0").x + 0.99999f));
    _sepW = static_cast<float>(static_cast<int>(ImGui::CalcTextSize(".").x + 0.99999f));
    _textH = ImGui::CalcTextSize("0").y;
    ImVec4 text = style.Colors[ImGuiCol_Text];
    const ImU32 dim = WithAlpha(text, 0.3f * style.Alpha);
    const ImU32 normal = WithAlpha(text, style.Alpha);

    // The rectangles are rebuilt only when the read-out moves.
    if (_pos.x != _rectOrigin.x || _pos.y != _rectOrigin.y) {
        _rectOrigin = _pos;
        CalcDigitRects();
    }

    if (_typing.active) {
        const std::string& t = _typing.text;
        const std::size_t n = std::min<std::size_t>(t.size(), FrequencyDigits::kCount);
        for (std::size_t i = 0; i < n; ++i) {
            // Typed text is drawn dimmed and right-aligned, one character per slot from the right.
            // Only the last nine characters fit.
            const char c[2] = {t[t.size() - 1 - i], 0};
            dl->AddText(ImVec2(bb.Max.x - _digitW * static_cast<float>(i + 1), _pos.y), dim, c);
        }
    } else {
        const int first = _digits.FirstSignificant();
        for (int k = 0; k < FrequencyDigits::kCount; ++k) {
            // Leading zeros before the first significant digit are drawn dimmed.
            const ImU32 col = k < first ? dim : normal;
            const float x = _pos.x + k * _digitW + _sepW * SeparatorsBefore(k);
            char buf[4];
            std::snprintf(buf, sizeof buf, "%d", _digits.d[k]);
            dl->AddText(ImVec2(x, _pos.y), col, buf);
            // Separators follow digits 2 and 5, matching SeparatorsBefore, with the group
            // separator first.
            if (k == 2 || k == 5) {
                const char sep[2] = {k == 2 ? _groupSep : _decimalPoint, 0};
                dl->AddText(ImVec2(x + _digitW, _pos.y), col, sep);
            }
        }
        hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
        if (hovered) {
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                _keypad.Prefill(_digits, _decimalPoint);
                _keypadOpen = true;
                // justOpened makes the keypad take the focus on its first frame.
                _keypadJustOpened = true;
            }
            for (int j = 0; j < FrequencyDigits::kCount; ++j) {
                const DigitRect& r = _rects[j];
                const bool upper = ImGui::IsMouseHoveringRect(r.upperMin, r.upperMax);
                // The upper half is tested first, so the lower half is hit only when the upper one
                // is not.
                const bool lower = !upper && ImGui::IsMouseHoveringRect(r.lowerMin, r.lowerMax);
                if (!upper && !lower)
                    continue;
                if (upper) {
                    dl->AddRectFilled(r.upperMin, r.upperMax, _colUpper);
                    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                        IncDigit(j);
                } else {
                    dl->AddRectFilled(r.lowerMin, r.lowerMax, _colLower);
                    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                        DecDigit(j);
                }
                // Wheel input always reaches the hovered digit. Keys and characters reach it only
                // when no text field is active.
                HandleDigitInput(j, !textField);
                break;
            }
        }
    }
    if (!_typing.active)
        hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
    else
        hovered = false;
    ImGui::PopFont();

    // While the mouse is over the read-out, keys belong to the hovered digit instead of the typed
    // entry.
    if (!typingAllowed)
        DropTyping();  // digits typed before the focus moved are not kept for a later Enter
    else if (!ImGui::IsMouseHoveringRect(bb.Min, bb.Max))
        HandleTyping(unit, keyDown);

    int64_t result = 0;
    // A keypad Apply replaces the digits and closes the keypad.
    if (ShowKeypad(&_keypadOpen, _digits.Hz(), result, frequency, unit, _keypadJustOpened)) {
        _digits.SetHz(result);
        _keypadOpen = false;
    }
    const int64_t value = _digits.Hz();
    if (value != startHz) {
        // The caller's frequency is written only on a change, as the Hz value times 0.001.
        frequency = static_cast<double>(value) * 0.001;
        return true;
    }
    return false;
}

bool CAppGuiFrequencySel::ShowKeypad(bool* open, int64_t hz, int64_t& result, double value, int32_t unit,
                                     bool& justOpened)
{
    // A closed keypad draws nothing and reports no change.
    if (open == nullptr || !*open)
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowSize(ImVec2(220, 210), ImGuiCond_Always);
    ImGuiWindowClass cls;
    // The keypad window cannot split or join dock nodes, and NoDocking below keeps it floating.
    cls.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoDockingSplitMe | ImGuiDockNodeFlags_NoDockingSplitOther |
                                   ImGuiDockNodeFlags_NoDockingOverMe | ImGuiDockNodeFlags_NoDockingOverOther;
    ImGui::SetNextWindowClass(&cls);
    bool changed = false;
    if (ImGui::Begin(_title.c_str(), open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoDocking)) {
        if (justOpened) {
            ImGui::SetWindowFocus();
            justOpened = false;
        }
        char display[64] = "";
        if (!_keypad.text.empty()) {
            double v = 0;
            // Empty or unreadable keypad text leaves the display blank. Decimals are shown once a
            // point has been entered.
            if (ReadLocaleNumber(_keypad.text.substr(0, 63), _decimalPoint, v)) {
                if (_keypad.decimalEntered || _keypad.decimals > 0)
                    FormatFloatWithLocalSetting(display, sizeof display, v, _keypad.decimals, true);
                else
                    std::snprintf(display, sizeof display, "%.0f", v);
            }
        }
        // Left margin, truncated to whole pixels. For example, ItemSpacing.x of 8 gives (52 - 48)
        // / 2 = 2.
        const float u = static_cast<float>(static_cast<int>((52.0f - 6.0f * style.ItemSpacing.x) * 0.5f));
        ImGui::SetCursorPosX(u);
        PushFontOrDefault(AppGuiFonts.fontConsola20);
        ImGui::SetNextItemWidth(140.0f - style.ItemSpacing.x);
        ImGui::InputText("##kHz", display, sizeof display, ImGuiInputTextFlags_ReadOnly);
        ImGui::PopFont();
        ImGui::SameLine();
        PushFontOrDefault(AppGuiFonts.fontConsola16);
        const float labelW = ImGui::CalcTextSize("kHz").x;
        // Right-aligns the label with the same margin as the left side.
        ImGui::SetCursorPosX(ImGui::GetWindowWidth() - u - 2.0f * style.ItemSpacing.x - labelW);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetTextLineHeight() * 0.25f);
        ImGui::TextUnformatted("kHz");
        ImGui::PopFont();

        PushFontOrDefault(AppGuiFonts.fontConsola20);
        // The null slot shows the locale's decimal point. The last key of the bottom row is the
        // only other non-digit and acts as Back.
        const char* rows[4][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {nullptr, "0", "\xC2\xAB"}};
        const char point[2] = {_decimalPoint, 0};
        for (auto& row : rows) {
            ImGui::SetCursorPosX(u);
            for (int i = 0; i < 3; ++i) {
                if (i > 0)
                    ImGui::SameLine();
                const char* label = row[i] != nullptr ? row[i] : point;
                if (!ImGui::Button(label, ImVec2(56, 22)))
                    continue;
                if (row[i] == nullptr)
                    _keypad.Point(_decimalPoint);
                else if (label[0] >= '0' && label[0] <= '9')
                    _keypad.Digit(label[0]);
                else
                    _keypad.Back(_decimalPoint);
            }
        }
        ImGui::PopFont();

        PushFontOrDefault(AppGuiFonts.fontConsola14);
        // Two wide buttons plus one gap measure 168 + 2 × spacing, the same width as a keypad row
        // of three 56-pixel buttons.
        const ImVec2 wide(style.ItemSpacing.x * 0.5f + 84.0f, 22.0f);
        ImGui::SetCursorPosX(u);
        if (ImGui::Button("Cancel", wide))
            _keypad.Cancel();
        ImGui::SameLine();
        if (ImGui::Button("Apply", wide)) {
            result = _keypad.Apply(value, unit, _decimalPoint);
            *open = false;
            // Apply reports a change only when the result differs from the digits' value. Cancel
            // and the close button never report one.
            changed = result != hz;
        }
        ImGui::PopFont();
        ImGui::DockSpace(ImGui::GetID("dockSpaceEdit"), ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    }
    // End is required whether or not Begin returned true.
    ImGui::End();
    return changed;
}
