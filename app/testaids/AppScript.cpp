/*
 * Turns a line-based input script into actions sorted by frame. Called once per program frame, it
 * writes what is due into the GUI library's input record: pointer position and buttons, keys and
 * modifiers, wheel and typed text, plus requests for a dump or a new window size. Parse (or Load,
 * which reads the file first) fills _actions and records each bad line in _skipped; Apply then
 * walks _actions with the cursor _next, while _pending carries the later steps of clicks, drags
 * and key taps. Waits raise _held, and the script's frame is the program's frame less _held, so
 * every later line moves back with them. Item rectangles come from the lookup passed to each
 * Apply, and program state comes from SetStateLookup.
 */
#include "app/testaids/AppScript.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/AppJsonWriter.h"
#include "platform/RegularFile.h"

namespace {

// A script longer than this is read only this far.
constexpr std::size_t kScriptMaxBytes = std::size_t{1} << 24;

// Splits a line into blank-separated tokens; double quotes group blanks into
// a token (a backslash escapes a quote or a backslash inside them). False on
// an unterminated quote.
bool Tokenize(const std::string& line, std::vector<std::string>* tokens)
{
    std::string cur;
    bool inToken = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                cur += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
            // Setting inToken here lets "" stand as an empty token.
            inToken = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (inToken) {
                tokens->push_back(cur);
                cur.clear();
                inToken = false;
            }
        } else {
            cur += c;
            inToken = true;
        }
    }
    if (quoted)
        return false;
    if (inToken)
        tokens->push_back(cur);
    return true;
}

bool ParseInt(const std::string& s, long long lo, long long hi, long long* out)
{
    if (s.empty())
        return false;
    // errno is cleared so that a leftover ERANGE from an earlier call cannot reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // end must reach the terminator, so "12x" fails; a value outside [lo, hi] fails as well, for
    // example frame 0.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Numbers of the script are written with a point whatever the locale.
bool ParseFloat(const std::string& s, float* out)
{
    // There are no exponents, and the length is capped. "-2.25" reads the sign, then 2, then 0.2
    // and 0.05, giving -2.25; ".5" and "5." are accepted because one digit is enough.
    if (s.empty() || s.size() > 40)
        return false;
    double sign = 1.0;
    std::size_t i = 0;
    if (s[i] == '-' || s[i] == '+') {
        sign = s[i] == '-' ? -1.0 : 1.0;
        ++i;
    }
    double v = 0.0;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10.0 + (s[i] - '0');
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            v += (s[i] - '0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    // Trailing text such as "1.5px" leaves i short of the end and fails, and so does a magnitude
    // over ten million.
    if (!digits || i != s.size() || v > 1e7)
        return false;
    *out = static_cast<float>(sign * v);
    return true;
}

// The result indexes _buttons and io.MouseDown; -1 marks an unknown name and makes the line bad.
int ButtonOf(const std::string& s)
{
    if (s == "left")
        return 0;
    if (s == "right")
        return 1;
    if (s == "middle")
        return 2;
    return -1;
}

// The search is linear and matches the exact case: "tab" is not found and gives -1.
int KeyOf(const std::string& s)
{
    static const struct {
        const char* name;
        int key;
    } keys[] = {
        {"Tab", ImGuiKey_Tab},         {"Left", ImGuiKey_LeftArrow},   {"Right", ImGuiKey_RightArrow},
        {"Up", ImGuiKey_UpArrow},      {"Down", ImGuiKey_DownArrow},   {"PageUp", ImGuiKey_PageUp},
        {"PageDown", ImGuiKey_PageDown}, {"Home", ImGuiKey_Home},      {"End", ImGuiKey_End},
        {"Insert", ImGuiKey_Insert},   {"Delete", ImGuiKey_Delete},    {"Backspace", ImGuiKey_Backspace},
        {"Space", ImGuiKey_Space},     {"Enter", ImGuiKey_Enter},      {"Escape", ImGuiKey_Escape},
        {"KeyPadEnter", ImGuiKey_KeyPadEnter}, {"A", ImGuiKey_A},      {"C", ImGuiKey_C},
        {"V", ImGuiKey_V},             {"X", ImGuiKey_X},              {"Y", ImGuiKey_Y},
        {"Z", ImGuiKey_Z},
    };
    for (const auto& k : keys)
        if (s == k.name)
            return k.key;
    return -1;
}

// A value of the state as a skipped wait names it: scalars as JSON writes
// them, arrays and objects by their size.
std::string DescribeValue(const json_read::Value& v)
{
    switch (v.kind) {
    case json_read::Value::Kind::Null: return "null";
    case json_read::Value::Kind::Bool: return v.b ? "true" : "false";
    case json_read::Value::Kind::Number: {
        char buf[32];
        // %.15g writes 0.5 as "0.5" and 3 as "3", with no trailing zeros.
        std::snprintf(buf, sizeof buf, "%.15g", v.n);
        return buf;
    }
    case json_read::Value::Kind::String: return AppJsonWriter::Quote(v.s.data(), v.s.size());
    case json_read::Value::Kind::Array: return "an array of " + std::to_string(v.items.size()) + " items";
    case json_read::Value::Kind::Object: return "an object of " + std::to_string(v.members.size()) + " members";
    }
    return "?";
}

void SetKey(ImGuiIO& io, int key, bool down)
{
    // The back end maps each ImGuiKey_ to its own key index (GLFW key codes
    // for the program); the library reads io.KeysDown at that index.
    const int index = io.KeyMap[key];
    // A key with no mapping (KeyMap entry -1), or an index past KeysDown, leaves the record
    // untouched.
    if (index >= 0 && index < IM_ARRAYSIZE(io.KeysDown))
        io.KeysDown[index] = down;
}

}  // namespace

bool AppScript::Parse(const std::string& text, std::string* errors)
{
    bool good = true;
    int lineNo = 0;
    std::size_t start = 0;
    std::string line;
    // Every bad line is added to _skipped with frame 0 as well as to errors, so the state dump
    // lists it even when errors is null.
    auto bad = [&](const std::string& why) {
        good = false;
        if (errors != nullptr)
            *errors += "line " + std::to_string(lineNo) + ": " + why + "\n";
        // Kept quietly: the caller reports the errors.
        _skipped.push_back({lineNo, 0, line, "bad line: " + why});
    };
    // "<=" reads a last line that has no newline; text that ends in '\n' yields one more, empty
    // line, which has no tokens and is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        ++lineNo;
        std::vector<std::string> t;
        if (!Tokenize(line, &t)) {
            bad("unterminated quote");
            continue;
        }
        // Only a first token starting with '#' makes a comment: "10 move 5 5 # x" fails with extra
        // arguments.
        if (t.empty() || t[0][0] == '#')
            continue;
        Action a;
        a.line = lineNo;
        a.source = line;
        long long frame = 0;
        if (!ParseInt(t[0], 1, 100000000, &frame)) {
            bad("frame number expected");
            continue;
        }
        a.frame = static_cast<int>(frame);
        if (t.size() < 2) {
            bad("command expected");
            continue;
        }
        const std::string& cmd = t[1];
        std::size_t i = 2;
        // A position: "@name" or two numbers.
        auto pos = [&](Pos* p) -> bool {
            if (i < t.size() && !t[i].empty() && t[i][0] == '@') {
                p->named = true;
                p->name = t[i].substr(1);
                ++i;
                return !p->name.empty();
            }
            if (i + 1 < t.size() && ParseFloat(t[i], &p->x) && ParseFloat(t[i + 1], &p->y)) {
                i += 2;
                return true;
            }
            return false;
        };
        // With no token left the button is left (0); a token that is not a button name makes the
        // line bad.
        auto button = [&]() -> bool {
            a.button = 0;
            if (i < t.size()) {
                a.button = ButtonOf(t[i++]);
                return a.button >= 0;
            }
            return true;
        };
        bool ok = true;
        if (cmd == "move") {
            a.op = Op::Move;
            ok = pos(&a.a);
        } else if (cmd == "press" || cmd == "release") {
            a.op = cmd == "press" ? Op::Press : Op::Release;
            ok = button();
        } else if (cmd == "click" || cmd == "doubleclick") {
            a.op = cmd == "click" ? Op::Click : Op::DoubleClick;
            ok = pos(&a.a) && button();
        } else if (cmd == "drag") {
            a.op = Op::Drag;
            ok = pos(&a.a) && pos(&a.b) && button();
        } else if (cmd == "wheel") {
            a.op = Op::Wheel;
            // The first number is the vertical notches and the optional second the horizontal
            // ones.
            ok = i < t.size() && ParseFloat(t[i++], &a.wheelY);
            if (ok && i < t.size())
                ok = ParseFloat(t[i++], &a.wheelX);
        } else if (cmd == "key") {
            a.op = Op::Key;
            ok = i < t.size();
            if (ok) {
                std::string k = t[i++];
                for (;;) {
                    // Prefixes come in any order: "shift+ctrl+Z" sets shift, then ctrl, and leaves
                    // Z for KeyOf.
                    if (k.rfind("ctrl+", 0) == 0) {
                        a.ctrl = true;
                        k.erase(0, 5);
                    } else if (k.rfind("shift+", 0) == 0) {
                        a.shift = true;
                        k.erase(0, 6);
                    } else if (k.rfind("alt+", 0) == 0) {
                        a.alt = true;
                        k.erase(0, 4);
                    } else {
                        break;
                    }
                }
                a.key = KeyOf(k);
                ok = a.key >= 0;
            }
        } else if (cmd == "keydown" || cmd == "keyup") {
            a.op = cmd == "keydown" ? Op::KeyDown : Op::KeyUp;
            ok = i < t.size();
            if (ok) {
                const std::string& k = t[i++];
                // The kMod values are below -1, so only an unknown name, which KeyOf gives as -1,
                // fails.
                a.key = k == "Ctrl" ? kModCtrl : k == "Shift" ? kModShift : k == "Alt" ? kModAlt : KeyOf(k);
                ok = a.key != -1;
            }
        } else if (cmd == "wait" && i < t.size() && !t[i].empty() && t[i][0] == '@') {
            // wait @item [frames]: until the item is drawn.
            a.op = Op::Wait;
            a.waitFrames = kDefaultWaitFrames;
            ok = pos(&a.a) && a.a.named;
            long long n = 0;
            if (ok && i < t.size()) {
                ok = ParseInt(t[i++], 1, 1000000, &n);
                a.waitFrames = static_cast<int>(n);
            }
        } else if (cmd == "wait" && i < t.size() && t[i] == "state") {
            // wait state <path> <value> [frames]: until the program's state
            // holds the value. A value that does not read as JSON is a text.
            a.op = Op::WaitState;
            a.waitFrames = kDefaultWaitFrames;
            ++i;
            // Both the path and the value must follow "state"; a frame limit after them is
            // optional.
            ok = i + 1 < t.size() && !t[i].empty();
            if (ok) {
                a.path = t[i++];
                // "true" reads as a boolean and "idle" fails as JSON and so becomes the text idle;
                // the token "idle" with quotes reads as the same text.
                if (!json_read::Parse(t[i], &a.expected)) {
                    a.expected = json_read::Value{};
                    a.expected.kind = json_read::Value::Kind::String;
                    a.expected.s = t[i];
                }
                ++i;
            }
            long long n = 0;
            if (ok && i < t.size()) {
                ok = ParseInt(t[i++], 1, 1000000, &n);
                a.waitFrames = static_cast<int>(n);
            }
        } else if (cmd == "text") {
            a.op = Op::Text;
            ok = i < t.size();
            if (ok)
                a.text = t[i++];
        } else if (cmd == "wait") {
            // wait <seconds> of the clock, up to ten minutes, so that a wait
            // always ends.
            a.op = Op::Wait;
            // The seconds are kept in wheelY and must lie in (0, 600].
            ok = i < t.size() && ParseFloat(t[i++], &a.wheelY) && a.wheelY > 0.0f && a.wheelY <= 600.0f;
        } else if (cmd == "dump") {
            a.op = Op::Dump;
            ok = i < t.size() && !t[i].empty();
            if (ok)
                a.text = t[i++];
        } else if (cmd == "resize") {
            a.op = Op::Resize;
            long long w = 0, h = 0;
            ok = i + 1 < t.size() && ParseInt(t[i], 1, 16384, &w) && ParseInt(t[i + 1], 1, 16384, &h);
            if (ok) {
                a.width = static_cast<int>(w);
                a.height = static_cast<int>(h);
                i += 2;
            }
        } else {
            bad("unknown command \"" + cmd + "\"");
            continue;
        }
        if (!ok) {
            bad("bad arguments of \"" + cmd + "\"");
            continue;
        }
        // Any token the command did not use makes the whole line bad rather than being ignored.
        if (i != t.size()) {
            bad("extra arguments");
            continue;
        }
        _actions.push_back(std::move(a));
    }
    // A stable sort keeps lines of the same frame in file order, which matters where one depends
    // on another, for example keydown Shift before a drag.
    std::stable_sort(_actions.begin(), _actions.end(),
                     [](const Action& x, const Action& y) { return x.frame < y.frame; });
    return good;
}

bool AppScript::Load(const std::string& path, std::string* errors)
{
    std::string text, refusal;
    if (!ReadRegularFile(path.c_str(), &text, &refusal, kScriptMaxBytes)) {
        if (errors != nullptr)
            *errors += (errno == EINVAL ? refusal : "cannot open " + path) + "\n";
        return false;
    }
    return Parse(text, errors);
}

// Counted in script frames with no waits. The extras match the steps Apply queues: the release of
// a click or key one frame on, and the last step of a double click or drag three frames on; a
// click at frame 10 gives 11.
int AppScript::LastFrame() const
{
    int last = 0;
    for (const Action& a : _actions) {
        int extra = 0;
        if (a.op == Op::Click || a.op == Op::Key)
            extra = 1;
        else if (a.op == Op::DoubleClick || a.op == Op::Drag)
            extra = 3;
        last = std::max(last, a.frame + extra);
    }
    return last;
}

bool AppScript::TakeWindowSize(int* width, int* height)
{
    if (_windowWidth <= 0 || _windowHeight <= 0)
        return false;
    *width = _windowWidth;
    *height = _windowHeight;
    // Clearing the size makes each request come out once.
    _windowWidth = _windowHeight = 0;
    return true;
}

void AppScript::Skip(int line, int programFrame, const std::string& text, const std::string& reason)
{
    std::fprintf(stderr, "Script line %d: %s\n", line, reason.c_str());
    _skipped.push_back({line, programFrame, text, reason});
}

bool AppScript::Resolve(const Action& a, const Pos& p, const ItemLookup& lookup, int programFrame, ImVec2* out)
{
    if (!p.named) {
        *out = ImVec2(p.x, p.y);
        return true;
    }
    ImVec2 mn, mx;
    // An empty lookup counts as the item not being drawn.
    if (!lookup || !lookup(p.name, &mn, &mx)) {
        Skip(a.line, programFrame, a.source, "item \"" + p.name + "\" not drawn");
        return false;
    }
    *out = ImVec2(std::floor((mn.x + mx.x) * 0.5f), std::floor((mn.y + mx.y) * 0.5f));
    return true;
}

bool AppScript::WaitMet(const Action& a, const ItemLookup& lookup, std::string* why) const
{
    // Apply passes only named waits here, so a.a.name is set.
    if (a.op == Op::Wait) {
        ImVec2 mn, mx;
        if (lookup && lookup(a.a.name, &mn, &mx))
            return true;
        *why = "item \"" + a.a.name + "\" not drawn";
        return false;
    }
    json_read::Value now;
    // Without _stateLookup the value counts as absent from the dump.
    if (!_stateLookup || !_stateLookup(a.path, &now)) {
        *why = "state \"" + a.path + "\" not in the dump";
        return false;
    }
    if (json_read::Equal(now, a.expected))
        return true;
    *why = "state \"" + a.path + "\" is " + DescribeValue(now) + ", not " + DescribeValue(a.expected);
    return false;
}

double AppScript::Now() const
{
    if (_clock)
        return _clock();
    // Only differences of this value are used, so the epoch of the steady clock does not matter.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AppScript::SetModifiers(ImGuiIO& io, bool ctrl, bool shift, bool alt) const
{
    // The held modifiers are ORed in, so the release step of a key tap, which passes all false,
    // keeps a modifier that keydown holds.
    io.KeyCtrl = ctrl || _heldCtrl;
    io.KeyShift = shift || _heldShift;
    io.KeyAlt = alt || _heldAlt;
}

void AppScript::Apply(int programFrame, ImGuiIO& io, const ItemLookup& lookup, std::vector<std::string>* dumps)
{
    // The script's own frame: the program's, less the frames its waits held.
    const int frame = programFrame - _held;
    // Steps of earlier actions first, then the actions of this frame.
    for (auto it = _pending.begin(); it != _pending.end();) {
        // Steps match the script frame worked out before this call adds to _held, and only when it
        // is exactly equal.
        if (it->frame != frame) {
            ++it;
            continue;
        }
        if (it->setPos)
            _pointer = it->pos;
        if (it->button >= 0)
            _buttons[it->button] = it->down;
        if (it->keyUp >= 0)
            SetKey(io, it->keyUp, false);
        if (it->modsUp)
            SetModifiers(io, false, false, false);
        it = _pending.erase(it);
    }
    // A timed wait holds the count: this frame runs no line.
    if (_waiting) {
        // Each frame the clock has not reached the wait's end adds one to _held, so due stays the
        // same. A one-second wait at 60 frames a second moves a line of script frame 6 to about
        // program frame 66.
        if (Now() - _waitStart < _waitSeconds)
            ++_held;
        else
            _waiting = false;
    }
    const bool held = _waiting;
    const int due = programFrame - _held;
    // Lines of frames that were never applied (the loop started late).
    for (; !held && _next < _actions.size() && _actions[_next].frame < due; ++_next)
        Skip(_actions[_next].line, programFrame, _actions[_next].source, "its frame had passed");
    // Once a wait has started (held), no line runs until it ends, even lines of the same frame.
    for (; !held && _next < _actions.size() && _actions[_next].frame == due; ++_next) {
        const Action& a = _actions[_next];
        ImVec2 p, q;
        if ((a.op == Op::Wait && a.a.named) || a.op == Op::WaitState) {
            std::string why;
            // A met wait moves on at once, and later lines of the same frame still run this frame.
            if (WaitMet(a, lookup, &why)) {
                _waitedHere = 0;
                continue;
            }
            if (_waitedHere < a.waitFrames) {
                // Stand still: this frame is done again next time.
                ++_waitedHere;
                ++_held;
                // break leaves _next on the wait, and next frame due is the same because _held has
                // grown, so the same wait is tried again.
                break;
            }
            // After waitFrames frames the wait gives up: it is recorded as skipped and the
            // following lines run.
            Skip(a.line, programFrame, a.source, why + " after " + std::to_string(a.waitFrames) + " frames");
            _waitedHere = 0;
            continue;
        }
        switch (a.op) {
        case Op::Move:
            // If the item cannot be found, Resolve has already recorded the skip and the pointer
            // stays where it was.
            if (Resolve(a, a.a, lookup, programFrame, &p)) {
                _pointer = p;
                _ownsPointer = true;
            }
            break;
        case Op::Press:
        case Op::Release:
            // The press or release happens at the pointer's current position; _ownsPointer makes
            // the script's pointer and buttons replace the back end's from now on.
            _buttons[a.button] = a.op == Op::Press;
            _ownsPointer = true;
            break;
        case Op::Click:
        case Op::DoubleClick:
            if (!Resolve(a, a.a, lookup, programFrame, &p))
                break;
            _ownsPointer = true;
            _pointer = p;
            _buttons[a.button] = true;
            // The fields are frame, setPos, pos, button, down, keyUp and modsUp: the button comes
            // up next frame, and for a double click it goes down again at +2 and up at +3.
            _pending.push_back({frame + 1, false, {}, a.button, false, -1, false});
            if (a.op == Op::DoubleClick) {
                _pending.push_back({frame + 2, false, {}, a.button, true, -1, false});
                _pending.push_back({frame + 3, false, {}, a.button, false, -1, false});
            }
            break;
        case Op::Drag:
            if (!Resolve(a, a.a, lookup, programFrame, &p) || !Resolve(a, a.b, lookup, programFrame, &q))
                break;
            _ownsPointer = true;
            _pointer = p;
            _buttons[a.button] = true;
            // The middle point comes first: from (0,0) to (100,40) the pointer is at (50,20) at
            // +1, at (100,40) at +2, and the button comes up at +3.
            _pending.push_back({frame + 1, true, ImVec2((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f), -1, false, -1, false});
            _pending.push_back({frame + 2, true, q, -1, false, -1, false});
            _pending.push_back({frame + 3, false, {}, a.button, false, -1, false});
            break;
        case Op::Wheel:
            // The notches are added, so several wheel lines in one frame, and any wheel input from
            // the back end, add up.
            io.MouseWheel += a.wheelY;
            io.MouseWheelH += a.wheelX;
            break;
        case Op::Key:
            SetModifiers(io, a.ctrl, a.shift, a.alt);
            SetKey(io, a.key, true);
            // The key comes up next frame; modsUp is set only when a modifier was used, and then
            // the release keeps any modifier held by keydown.
            _pending.push_back({frame + 1, false, {}, -1, false, a.key, a.ctrl || a.shift || a.alt});
            break;
        case Op::KeyDown:
        case Op::KeyUp: {
            const bool down = a.op == Op::KeyDown;
            if (a.key == kModCtrl)
                _heldCtrl = down;
            else if (a.key == kModShift)
                _heldShift = down;
            else if (a.key == kModAlt)
                _heldAlt = down;
            else
                SetKey(io, a.key, down);
            // The modifiers are worked out again at once, so a held Ctrl takes effect this frame.
            SetModifiers(io, false, false, false);
            break;
        }
        case Op::Text:
            io.AddInputCharactersUTF8(a.text.c_str());
            break;
        case Op::Dump:
            if (dumps != nullptr)
                dumps->push_back(a.text);
            break;
        case Op::Resize:
            _windowWidth = a.width;
            _windowHeight = a.height;
            break;
        case Op::WaitState:  // handled above
            break;
        case Op::Wait:
            // The lines after it in this frame still run.
            _waiting = true;
            _waitStart = Now();
            _waitSeconds = a.wheelY;
            break;
        }
    }
    // Until the first pointer action the back end's mouse state passes through unchanged; after
    // it, the script's pointer and buttons overwrite it every frame.
    if (_ownsPointer) {
        io.MousePos = _pointer;
        for (int b = 0; b < 3; ++b)
            io.MouseDown[b] = _buttons[b];
    }
}
