// The nine-digit frequency read-out of a channel window: digits changed by
// click, wheel, arrow keys or typed digits over them; a whole frequency typed
// while the pointer is elsewhere; and a keypad window opened by right click.
#pragma once

#include <cstdint>
#include <string>

#include <imgui.h>

#include "channel/window/FrequencyDigits.h"

class CAppGuiFrequencySel {
public:
    explicit CAppGuiFrequencySel(const char* windowName);

    // Draws the read-out as one item at the cursor and handles its input.
    // `frequency` is in `unit` (0 Hz, 1 kHz, 2 MHz) on entry; on a change the
    // function returns true and writes the new value there in kHz. A whole
    // frequency is typed only while `focused`, not `blockTyping` and no text
    // field of any window is being edited; otherwise what was typed so far
    // is dropped. `hovered` tells whether the pointer is over the read-out.
    bool Draw(ImVec2 size, double& frequency, int32_t unit, double step, bool focused, bool blockTyping,
              bool& hovered);

    // The keypad window; true when Apply gave a value other than `hz`.
    bool ShowKeypad(bool* open, int64_t hz, int64_t& result, double value, int32_t unit, bool& justOpened);

    // Recomputes the digits' hit rectangles for the current widget position.
    void CalcDigitRects();
    void IncDigit(int index) { _digits.Inc(index); }
    void DecDigit(int index) { _digits.Dec(index); }

    // State the tests and the state dump read.
    struct DigitRect {
        ImVec2 lowerMin, lowerMax, upperMin, upperMax;
    };
    const DigitRect& Rect(int k) const { return _rects[k]; }
    const FrequencyDigits& Digits() const { return _digits; }
    bool KeypadOpen() const { return _keypadOpen; }
    bool Typing() const { return _typing.active; }
    const std::string& TypedText() const { return _typing.text; }
    const std::string& KeypadText() const { return _keypad.text; }
    const char* KeypadTitle() const { return _title.c_str(); }
    char DecimalPoint() const { return _decimalPoint; }
    char GroupSeparator() const { return _groupSep; }

private:
    // Input over digit j: the wheel, and unless keys is false the arrow,
    // Delete and Enter keys and typed digits.
    void HandleDigitInput(int j, bool keys);
    // The named key (Enter, keypad Enter, Backspace, Delete) that went down
    // this frame, 0 when none; tracked every frame, so that a key already
    // down while typing was not allowed does not act when it is allowed.
    int NamedKeyWentDown();
    void HandleTyping(int32_t unit, int keyDown);
    void DropTyping();

    FrequencyDigits _digits;
    std::string _title;  // "Set Frequency - <window name>"
    uint32_t _colBackground = 0, _colUpper = 0, _colLower = 0;
    DigitRect _rects[FrequencyDigits::kCount] = {};
    ImVec2 _rectOrigin{-1.0f, -1.0f};
    ImVec2 _pos{0.0f, 0.0f};
    char _decimalPoint = '.';
    char _groupSep = ',';
    bool _keypadOpen = false;
    bool _keypadJustOpened = false;
    FrequencyKeypad _keypad;
    FrequencyTyping _typing;
    int _lastKey = 0;
    float _digitW = 0.0f, _sepW = 0.0f, _textH = 0.0f;
};
