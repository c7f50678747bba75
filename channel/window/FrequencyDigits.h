// The logic of the nine-digit frequency read-out, apart from its drawing:
// the digits with carry and borrow, the text typed over the window and the
// keypad's text. Everything here is plain data, run on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

// The read-out's frequency as nine decimal digits, 100 MHz first, 1 Hz last.
struct FrequencyDigits {
    static constexpr int kCount = 9;
    static constexpr int64_t kMaxHz = 999999999;
    int32_t d[kCount] = {};

    // The digits of the last nine decimal digits of |hz|.
    void SetHz(int64_t hz);
    int64_t Hz() const;

    // Add one at digit j, carrying to the left (all nines wrap to zeros).
    void Inc(int j);
    // Take one at digit j, borrowing from the left; nothing changes when no
    // digit left of j can lend (the value never goes below zero).
    void Dec(int j);
    // Digits j ... 8 := 0.
    void ClearFrom(int j);
    // Index of the first digit that is not a leading zero (9 for zero).
    int FirstSignificant() const;
};

// Hz of a value in a display unit (0 Hz, 1 kHz, 2 MHz), rounded half up and
// truncated toward zero; false for a value that is not finite or would not
// fit in 64 bits.
bool FrequencyToHz(double value, int32_t unit, int64_t& hz);

// Reads a frequency written with the locale's decimal point (its first
// occurrence stands for '.'), as "%lf" would; false when it does not read.
bool ReadLocaleNumber(const std::string& text, char decimalPoint, double& value);

// Longest text kept while typing or in the keypad.
constexpr std::size_t kFrequencyTextMax = 32;

// The frequency typed while the pointer is off the read-out.
struct FrequencyTyping {
    std::string text;
    bool decimalSeen = false;
    int32_t decimals = 0;
    bool active = false;  // typing mode: the read-out shows the text

    // One typed character: digits and the first decimal point are kept.
    // Returns true when the character was taken.
    bool Type(unsigned int c, char decimalPoint);
    // Backspace: the last character, or the end of typing on an empty text.
    void Backspace();
    // Enter with a text: the value in Hz, or false when the text does not
    // read or gives more than nine digits of Hz (the current value stays).
    // Typing ends either way.
    bool Enter(int32_t unit, char decimalPoint, int64_t& hz);
    void Clear();
};

// The text of the keypad window.
struct FrequencyKeypad {
    std::string text;
    bool decimalEntered = false;
    int32_t decimals = 0;  // digits after the decimal point, at most 3
    bool replace = true;   // the next key first clears the text

    // Prefill from the read-out: the digits without leading zeros and the
    // decimal point before the last three.
    void Prefill(const FrequencyDigits& digits, char decimalPoint);
    void Digit(char c);
    void Point(char decimalPoint);
    void Back(char decimalPoint);
    void Cancel();
    // Apply: the value in Hz of the text (or of `current` in the unit when
    // the text is empty or does not read, or gives more than nine digits of
    // Hz); the text is cleared.
    int64_t Apply(double current, int32_t unit, char decimalPoint);

private:
    void StartEdit();
};
