/*
 * Holds the input logic of the nine-digit frequency read-out. FrequencyDigits keeps the value as
 * digits for stepping with carry and borrow. FrequencyTyping collects characters typed while the
 * read-out is not hovered. FrequencyKeypad edits a text that Prefill seeds from the digits. Both
 * text holders read their text with ReadLocaleNumber and FrequencyToHz, and only accept results in
 * 0 ... kMaxHz.
 */
#include "channel/window/FrequencyDigits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

void FrequencyDigits::SetHz(int64_t hz)
{
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN does not overflow. Filling from
    // the right keeps only the last nine digits: 1234567890 gives 2,3,4,5,6,7,8,9,0.
    uint64_t v = hz < 0 ? 0 - static_cast<uint64_t>(hz) : static_cast<uint64_t>(hz);
    for (int k = kCount - 1; k >= 0; --k) {
        d[k] = static_cast<int32_t>(v % 10);
        v /= 10;
    }
}

int64_t FrequencyDigits::Hz() const
{
    int64_t v = 0;
    for (int k = 0; k < kCount; ++k)
        v = v * 10 + d[k];
    return v;
}

void FrequencyDigits::Inc(int j)
{
    if (j < 0 || j >= kCount)
        return;
    // Example: 099999999 with Inc(8) rolls 8 nines to 0 and stops at d[0], giving 100000000.
    for (int a = j; a >= 0; --a) {
        if (d[a] < 9) {
            ++d[a];
            return;
        }
        d[a] = 0;
    }
}

void FrequencyDigits::Dec(int j)
{
    if (j < 0 || j >= kCount)
        return;
    // The lender is the nearest nonzero digit at or left of j. For 000000100 with Dec(8), d[6]
    // becomes 0 and d[7], d[8] become 9, giving 99.
    int lender = j;
    while (lender >= 0 && d[lender] == 0)
        --lender;
    if (lender < 0)
        return;  // zero from here leftwards: stays as it is
    --d[lender];
    for (int a = lender + 1; a <= j; ++a)
        d[a] = 9;
}

void FrequencyDigits::ClearFrom(int j)
{
    // A negative j clears all nine digits.
    for (int k = j < 0 ? 0 : j; k < kCount; ++k)
        d[k] = 0;
}

int FrequencyDigits::FirstSignificant() const
{
    int k = 0;
    while (k < kCount && d[k] == 0)
        ++k;
    return k;
}

bool FrequencyToHz(double value, int32_t unit, int64_t& hz)
{
    const double mult = unit == 2 ? 1e6 : unit == 1 ? 1e3 : 1.0;
    // Adding 0.5 then truncating rounds halves up for positive values. With unit 1, 12.3456 gives
    // 12346 Hz. A negative such as -1.4 becomes 0.
    const double v = std::trunc(value * mult + 0.5);
    // The 9.2e18 bound stays below the int64_t maximum, so the cast cannot overflow.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return false;
    hz = static_cast<int64_t>(v);
    return true;
}

bool ReadLocaleNumber(const std::string& text, char decimalPoint, double& value)
{
    std::string s = text;
    // Only the first decimal point becomes '.'. With ',' the text "1,234" reads 1.234. sscanf
    // stops at the first unreadable character.
    const std::size_t p = s.find(decimalPoint);
    if (p != std::string::npos)
        s[p] = '.';
    double v = 0;
    if (std::sscanf(s.c_str(), "%lf", &v) != 1)
        return false;
    value = v;
    return true;
}

bool FrequencyTyping::Type(unsigned int c, char decimalPoint)
{
    const bool digit = c >= '0' && c <= '9';
    const bool point = c == static_cast<unsigned char>(decimalPoint);
    if (!digit && !point)
        return false;
    active = true;
    // A dropped second point or an over-long text still returns true, so the key counts as
    // consumed and typing mode stays on.
    if (point && decimalSeen)
        return true;  // a second decimal point is not kept
    if (text.size() >= kFrequencyTextMax)
        return true;
    if (point)
        decimalSeen = true;
    else if (decimalSeen)
        ++decimals;
    text.push_back(static_cast<char>(c));
    return true;
}

void FrequencyTyping::Backspace()
{
    if (text.empty()) {
        Clear();
        return;
    }
    text.pop_back();
}

void FrequencyTyping::Clear()
{
    text.clear();
    decimalSeen = false;
    decimals = 0;
    active = false;
}

bool FrequencyTyping::Enter(int32_t unit, char decimalPoint, int64_t& hz)
{
    double v = 0;
    int64_t h = 0;
    const bool ok = ReadLocaleNumber(text, decimalPoint, v) && FrequencyToHz(v, unit, h) && h >= 0 &&
                    h <= FrequencyDigits::kMaxHz;
    // Typing ends before hz is written, and hz is left untouched on failure.
    Clear();
    if (ok)
        hz = h;
    return ok;
}

void FrequencyKeypad::Prefill(const FrequencyDigits& digits, char decimalPoint)
{
    text.clear();
    for (int k = digits.FirstSignificant(); k < FrequencyDigits::kCount; ++k) {
        // Index 6 is the first of the last three digits. For 145500000 the text is "145500.000",
        // and for 500 it is ".500".
        if (k == 6)
            text.push_back(decimalPoint);
        text.push_back(static_cast<char>('0' + digits.d[k]));
    }
    decimalEntered = true;
    decimals = 3;
    replace = true;
}

void FrequencyKeypad::StartEdit()
{
    if (!replace)
        return;
    text.clear();
    decimalEntered = false;
    decimals = 0;
    replace = false;
}

void FrequencyKeypad::Digit(char c)
{
    StartEdit();
    // Example: "12.345" followed by '6' gives "12.346".
    if (decimalEntered && decimals >= 3 && !text.empty()) {
        text.pop_back();  // a fourth decimal replaces the third
        --decimals;
    }
    if (text.size() >= kFrequencyTextMax)
        return;
    text.push_back(c);
    if (decimalEntered)
        ++decimals;
}

void FrequencyKeypad::Point(char decimalPoint)
{
    StartEdit();
    if (decimalEntered || text.size() >= kFrequencyTextMax)
        return;
    text.push_back(decimalPoint);
    decimalEntered = true;
    decimals = 0;
}

void FrequencyKeypad::Back(char decimalPoint)
{
    // Any backspace cancels replace mode, so a prefilled text is edited rather than cleared by the
    // next key.
    replace = false;
    if (text.empty())
        return;
    if (text.back() == decimalPoint) {
        decimalEntered = false;
        decimals = 0;
    } else if (decimals > 0) {
        --decimals;
    }
    text.pop_back();
    if (text.empty()) {
        decimalEntered = false;
        decimals = 0;
    }
}

void FrequencyKeypad::Cancel()
{
    text.clear();
    decimalEntered = false;
    decimals = 0;
}

int64_t FrequencyKeypad::Apply(double current, int32_t unit, char decimalPoint)
{
    int64_t hz = 0;
    int64_t currentHz = 0;
    // An unconvertible current value falls back to 0 Hz.
    if (!FrequencyToHz(current, unit, currentHz))
        currentHz = 0;
    double v = current;
    if (!text.empty() && ReadLocaleNumber(text, decimalPoint, v) && FrequencyToHz(v, unit, hz) && hz >= 0 &&
        hz <= FrequencyDigits::kMaxHz) {
        // taken
    } else {
        hz = currentHz;
    }
    Cancel();
    return hz;
}
