// The program's model state as one JSON document (test aid
// ORVANE_STATE_JSON, README "Test aids of the program"):
//
//   {
//     "frame": 120, "final": false,
//     "windows": [{"name", "title", "pos", "size", "scroll", "focused",
//                  "collapsed", "popup"}, ...],
//     "tooltips": [{"name", "pos", "size"}, ...],
//     "items": {"General Settings/HF 1": [x0, y0, x1, y1], ...},
//     "<section>": ...   one entry per registered section
//   }
//
// Each subsystem adds its own section once at start-up:
//
//   AppStateAddSection("guiStatus", [](AppJsonWriter& j) {
//       j.BeginObject();  // the section's value, written without a key
//       j.Int("srchanidx", guiStatus.srchanidx);
//       j.EndObject();
//   });
//
// and names the items a script may hit, right after drawing them:
//
//   ImGui::Checkbox("HF 1", &b);
//   AppStateItem("General Settings/HF 1");
//
// Sections are written on the GUI thread after a frame, so they read GUI
// state without locks; a section that reads a worker's or a DSP channel's
// state takes that object's lock as its own GUI code does. Item names are
// recorded only while a test aid needs them (AppStateEnableItems), so the
// calls cost nothing in normal runs.
#pragma once

#include <functional>
#include <string>

#include <imgui.h>

#include "base/AppJsonWriter.h"

namespace json_read {
struct Value;
}

using AppStateSectionWriter = std::function<void(AppJsonWriter&)>;

// Adds the section under name, or replaces the writer of a section of that
// name. Sections appear in the order they were first added. The names
// "frame", "final", "windows", "tooltips" and "items" are the dump's own and
// refused.
bool AppStateAddSection(const std::string& name, AppStateSectionWriter writer);
void AppStateRemoveSection(const std::string& name);
bool AppStateHasSection(const std::string& name);

// Item rectangles (screen coordinates of the main viewport).
void AppStateEnableItems(bool enable);
bool AppStateItemsEnabled();
// Forgets the rectangles of the last frame; run before each frame is drawn.
void AppStateClearItems();
// The rectangle of the item just submitted (ImGui::GetItemRectMin/Max);
// nothing while its window is hidden (a window's first frame, when it is
// laid out but not shown, so a popup's items appear from its second frame).
// Rectangles are where the items are drawn, scrolled with their window; an
// item wholly outside the current clipping rectangle (scrolled out of its
// window or child) gets none. One partly in view keeps its whole rectangle.
void AppStateItem(const char* name);
void AppStateItemRect(const char* name, const ImVec2& min, const ImVec2& max);
// The item just submitted, named "<window>/<what>" (the name is only made
// while items are recorded).
void AppStateItemIn(const char* window, const char* what);
// A rectangle recorded since the last clear; false when the item was not
// drawn. "<window title>/#close" is the close button of that window's title
// bar (no window draws it as an item of its own); a window named
// "<shown title>###<identity>" answers to either.
bool AppStateFindItem(const std::string& name, ImVec2* min, ImVec2* max);

// A rectangle as a section writes it: key: [min x, min y, max x, max y] (the
// ImVec4 form holds min in x, y and max in z, w).
void AppStateWriteRect(AppJsonWriter& j, const char* key, ImVec2 min, ImVec2 max);
void AppStateWriteRect(AppJsonWriter& j, const char* key, const ImVec4& rect);

// The whole document after frame (final: written at exit). Needs a current
// GUI context for the window list (without one the list is empty).
std::string AppStateBuildDump(int frame, bool final);

// The value a dump written now would hold at path (json_read::Value::Select:
// "memories[name=HF 1].importerRunning"), read from the same writers as
// the dump; only the top-level member the path begins with is written.
// False when the dump has no such value.
bool AppStateFindValue(int frame, const std::string& path, json_read::Value* out);

// Writes the document into path through a temporary file in the same folder
// and a rename, so a reader never sees a half-written file. False (with a
// message on stderr) when it could not be written.
bool AppStateWriteDump(const std::string& path, int frame, bool final);
