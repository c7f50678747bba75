// Scripted input (test aid ORVANE_SCRIPT, README "Test aids of the
// program"): one action per line, "<frame> <command> [args]", applied to the
// GUI library's input record before the frame's NewFrame, as the GLFW back
// end delivers real input. Frames count from 1. Blank lines and lines
// starting with '#' are skipped; arguments with blanks are written in double
// quotes.
//
//   <pos> is "x y" in main-window pixels, or "@name" / @"name with blanks":
//   the centre of an item rectangle recorded in the last drawn frame (the
//   "items" of the state dump).
//
//   move <pos>                     pointer to pos
//   press [button]                 button down (left, right, middle; left)
//   release [button]               button up
//   click <pos> [button]           move and press; release on the next frame
//   doubleclick <pos> [button]     two clicks on four frames in a row
//   drag <pos> <pos> [button]      press at the first, move half-way on the
//                                  next frame, to the second on the one after,
//                                  release on the frame after that
//   wheel <dy> [dx]                wheel notches (positive: away from the user)
//   key [ctrl+][shift+][alt+]<name> pressed for one frame (names below)
//   keydown <name>                 a key, or Shift, Ctrl or Alt, goes down
//                                  and stays down (a drag with Shift held)
//   keyup <name>                   and goes up again
//   wait @name [frames]            the script stands still until the item
//                                  is drawn (at most frames, 3000 unless
//                                  given; then it goes on, the line counted
//                                  as skipped): the frame numbers of later
//                                  lines and of ORVANE_EXIT_AFTER_FRAMES
//                                  count the frames of the script, waits
//                                  left out
//   wait state <path> <value> [frames]
//                                  as wait @name, until the program's state
//                                  as the dump would show it holds the value
//                                  at path (json_read::Value::Select, e.g.
//                                  "memories[name=HF 1].importerRunning");
//                                  the value is JSON (true, 0, null,
//                                  "\"text\""), or else a text as written
//   text <string>                  typed characters (UTF-8)
//   dump <file>                    the state dump, written after this frame
//   resize <width> <height>        the main window is given that size, as a
//                                  window manager would when the user drags
//                                  its border or maximises it (the frame is
//                                  laid out for the size it had)
//   wait <seconds>                 holds the frame count from the next frame
//                                  on until the clock (SetClock) has advanced
//                                  <seconds> since this frame: later lines
//                                  (and, through HeldFrames, the exit count)
//                                  move back by the frames held. Steps of a
//                                  click or drag already begun go on.
//
// Key names: Tab Left Right Up Down PageUp PageDown Home End Insert Delete
// Backspace Space Enter Escape KeyPadEnter A C V X Y Z.
//
// A line that cannot act is skipped with a message on stderr and kept in
// Skipped(): a bad line, an action on an item not drawn the frame before, a
// wait that gave up, a line whose frame had passed before the script ran.
// The state dump lists them, so that a test sees every step its script
// meant to take was taken.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/AppJsonRead.h"

class AppScript {
public:
    // Finds an item's rectangle by name.
    using ItemLookup = std::function<bool(const std::string& name, ImVec2* min, ImVec2* max)>;
    // Finds the value at a path of the program's state (AppStateFindValue).
    using StateLookup = std::function<bool(const std::string& path, json_read::Value* value)>;

    // A line that could not act.
    struct SkippedStep {
        int line = 0;
        int frame = 0;  // the program's frame; 0 for a line refused when read
        std::string text;
        std::string reason;
    };

    // Parses the text; each bad line adds "line N: reason\n" to errors and
    // is skipped. True when every line was good.
    bool Parse(const std::string& text, std::string* errors);
    // Reads and parses a file; false when it cannot be read or a line is bad.
    bool Load(const std::string& path, std::string* errors);

    // Applies what is due at frame (in frame order, each frame once) to io.
    // Named items are looked up with lookup; an item that is not there is
    // reported on stderr and its action skipped. Dump requests of the frame
    // are appended to dumps.
    void Apply(int frame, ImGuiIO& io, const ItemLookup& lookup, std::vector<std::string>* dumps);

    // The state "wait state" reads (none: such a wait gives up at once).
    void SetStateLookup(StateLookup lookup) { _stateLookup = std::move(lookup); }
    // The lines that could not act so far, in the order they were met.
    const std::vector<SkippedStep>& Skipped() const { return _skipped; }

    // The clock of "wait", in seconds (default: the steady clock).
    void SetClock(std::function<double()> clock) { _clock = std::move(clock); }
    // Frames held by waits (timed or for an item) so far: a line of frame f
    // runs in the program's frame f + HeldFrames().
    int HeldFrames() const { return _held; }
    bool Waiting() const { return _waiting; }

    // Frame of the last action (continuations of clicks and drags included).
    int LastFrame() const;
    bool Empty() const { return _actions.empty(); }
    // The size the last applied frame asked for the main window, once:
    // false when it asked for none since the last call.
    bool TakeWindowSize(int* width, int* height);

private:
    struct Pos {
        bool named = false;
        std::string name;
        float x = 0, y = 0;
    };
    enum class Op {
        Move, Press, Release, Click, DoubleClick, Drag, Wheel, Key, KeyDown, KeyUp, Text, Dump, Resize, Wait,
        WaitState
    };
    struct Action {
        int frame = 0;
        int line = 0;
        std::string source;         // the line as written
        Op op = Op::Move;
        Pos a, b;
        int button = 0;
        int width = 0, height = 0;  // resize
        int waitFrames = 0;         // wait @item, wait state: at most so many frames
        std::string path;           // wait state: where, and the value awaited
        json_read::Value expected;
        float wheelY = 0, wheelX = 0;  // wheel notches; wait <seconds>: wheelY seconds
        int key = -1;  // ImGuiKey_, or for KeyDown/KeyUp one of the kMod values
        bool ctrl = false, shift = false, alt = false;
        std::string text;
    };
    // One step of a click or drag, due on a later frame.
    struct Pending {
        int frame = 0;
        bool setPos = false;
        ImVec2 pos;
        int button = -1;
        bool down = false;
        int keyUp = -1;
        bool modsUp = false;
    };

    bool Resolve(const Action& a, const Pos& p, const ItemLookup& lookup, int programFrame, ImVec2* out);
    // Reports the line on stderr and keeps it in Skipped().
    void Skip(int line, int programFrame, const std::string& text, const std::string& reason);
    // Whether what a wait (for an item or a state) waits for is there; why
    // not, when it is not.
    bool WaitMet(const Action& a, const ItemLookup& lookup, std::string* why) const;
    double Now() const;
    // Frames a wait for an item or a state stands still at most, unless its
    // line gives another limit.
    static constexpr int kDefaultWaitFrames = 3000;
    // Modifier keys of keydown/keyup (outside the ImGuiKey_ values).
    static constexpr int kModCtrl = -2, kModShift = -3, kModAlt = -4;
    // The modifiers: held by keydown, or by a key action for its frame.
    void SetModifiers(ImGuiIO& io, bool ctrl, bool shift, bool alt) const;

    std::vector<Action> _actions;  // sorted by frame, stable
    std::vector<Pending> _pending;
    std::size_t _next = 0;
    bool _ownsPointer = false;
    ImVec2 _pointer = ImVec2(-FLT_MAX, -FLT_MAX);
    bool _buttons[3] = {false, false, false};
    int _windowWidth = 0;  // a resize asked for and not taken; 0: none
    int _windowHeight = 0;
    std::function<double()> _clock;
    bool _waiting = false;  // a timed wait is running
    double _waitStart = 0.0;
    double _waitSeconds = 0.0;
    int _held = 0;          // frames the waits held
    int _waitedHere = 0;    // of them, for the wait (item or state) now due
    StateLookup _stateLookup;
    std::vector<SkippedStep> _skipped;
    bool _heldCtrl = false, _heldShift = false, _heldAlt = false;
};
