#!/usr/bin/python3
"""Checks that the source folders include only downward.

Every `#include "..."` and `#include <...>` of the program's source folders
is resolved to the file it names and that file's folder to a layer of the
table below; an include from a lower layer into a higher one fails the
check, unless the pair of folders is listed under ALLOWED_UPWARD with its
reason. Within a layer whose sub-folders are ordered (SUBLAYERS), a file
includes only its own sub-layer and the ones below it. A root that holds no
source file fails the check: a check of nothing proves nothing.

A source folder is a top-level folder of the root that holds a source file
(.h, .hpp, .cpp, .c, .inl) at any depth, but for those named in NOT_SOURCE
and the build folders (build*) and hidden folders. Every source folder is a
folder of the table, or the check fails: a new folder, or a layer's folder
under a new name, has to be given its place first. So does a folder of the
table that holds no source file (a layer moved away and the table left
behind).

Usage: layers_test.py <source root> [--graph]
  --graph prints the include counts between folders and exits 0.
"""

import fnmatch
import os
import re
import sys

# Layers, lowest first. A folder may include its own layer and the layers
# below it, never one above. A file belongs to the longest folder prefix of
# the table that holds it.
LAYERS = [
    # Replacements of outside interfaces (threads, USB, FFT kernels, audio
    # devices, sockets, off-screen drawing): they know nothing of the program.
    ("platform", 0),
    # Small helpers every layer uses: date and time, number and locale
    # texts, JSON, UTF-8, positions, the receiver's status record, the
    # demodulation codes and settings record.
    ("base", 1),
    # The plain database layer: SQLite helpers, schema upgrades, backups and
    # the tables' records, without any GUI; used by the data source, the
    # windows and the importer.
    ("db", 2),
    # Signal processing: threading base, kernels, nodes, demodulators and
    # channel graphs. It reads the data source only through the link its
    # owner hands down at start-up (KalvexChannelSource.h).
    ("dsp", 3),
    # The DAB decoder: one more channel graph, fed like the others.
    ("dab", 4),
    # The receiver data source (board, files, recorder and scheduler): it
    # feeds the channel graphs and stores schedules through db.
    ("source", 5),
    # The schedule importer program: over the database layer only.
    ("trevask", 5),
    # The GUI's own base (ui/): Dear ImGui through the program's
    # compatibility header, and the plotting module with its colour scales.
    ("ui", 6),
    # The GUI application's settings, style, panels and dialogs.
    ("app", 7),
    # Station memories of a channel window and the Memories Manager window.
    ("memories", 8),
    # The geo services and the Geo Plotter a channel window hosts.
    ("geo", 9),
    # The channel windows: they host the memories, the geo plot and the DAB
    # decoder's displays.
    ("channel", 10),
    # The application shell: start-up, frame loop and shutdown; it builds
    # every window.
    ("shell", 11),
    # Helper programs, above every library.
    ("tools", 12),
]

# Layers whose parts are ordered in turn, lowest first: each entry is a list
# of shell patterns matched against the first path component below the
# layer's folder (a sub-folder, or a file directly in the layer's folder).
# A file of such a layer that matches no entry fails the check, so that a
# new sub-folder has to be given its place.
SUBLAYERS = {
    "dsp": [
        ["kalvexdsp/threading"],
        ["kalvexdsp/kernels"],
        ["kalvexdsp/nodes"],
        ["kalvexdsp/audio"],
        ["kalvexdsp/demod"],
        ["kalvexdsp/channel"],
    ],
    "geo": [
        # The workers' common base and the services' addresses.
        ["GeoWorker.*", "GeoServices.*"],
        ["udp", "forecast"],
        ["map"],
        ["downloads"],
        ["plot"],
        # The shell's geo duties: start-up, per-frame step, shutdown, dump.
        ["GeoShell.*"],
    ],
}

# Upward includes left in place: (including file, included file) as shell
# patterns, and the reason each is still there. None is left today.
ALLOWED_UPWARD = []

# Top-level folders with sources that are not the program's layers: the
# tests and benchmarks include whatever they exercise, across every layer
# (each test program is built above the libraries it links); the others hold
# no program source. The build folders (build*) and hidden folders are left
# out as well.
NOT_SOURCE = ["tests", "bench", "docs", "scripts", "cmake"]
EXTS = (".h", ".hpp", ".cpp", ".c", ".inl")
# Quoted and angle-bracket includes alike: the libraries publish the source
# root as an include folder, so `#include <channel/...>` reaches the same
# file as its quoted form.
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)


def layer_of(rel):
    best = None
    for prefix, rank in LAYERS:
        if rel == prefix or rel.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, rank)
    return best


def sublayer_of(rel, layer):
    """The rank of `rel` among its layer's ordered parts, or None when the
    layer is not ordered; -1 when the file matches none of them."""
    order = SUBLAYERS.get(layer[0])
    if order is None:
        return None
    below = rel[len(layer[0]) + 1:]
    for rank, patterns in enumerate(order):
        for pattern in patterns:
            depth = pattern.count("/") + 1
            head = "/".join(below.split("/")[:depth])
            if fnmatch.fnmatch(head, pattern):
                return rank
    return -1


def has_sources(folder):
    for _, _, files in os.walk(folder):
        if any(f.endswith(EXTS) for f in files):
            return True
    return False


def source_folders(root):
    """The top-level folders of the root that hold a source file, but for
    the tests, benchmarks, build, hidden and other folders without program
    source."""
    if not os.path.isdir(root):
        return []
    found = []
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top.startswith("build") or top in NOT_SOURCE:
            continue
        if os.path.isdir(os.path.join(root, top)) and has_sources(os.path.join(root, top)):
            found.append(top)
    return found


def table_folders():
    """The top-level folders the layer table names."""
    return sorted({prefix.split("/")[0] for prefix, _ in LAYERS})


def source_files(root):
    for top in source_folders(root):
        for d, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if f.endswith(EXTS):
                    yield os.path.relpath(os.path.join(d, f), root)


def folder_errors(root):
    """A source folder the table does not know, and a folder of the table
    that holds no source file."""
    errors = []
    known = table_folders()
    for top in source_folders(root):
        if top not in known:
            errors.append(f"{top}/: a source folder the layer table does not know")
    for prefix, _ in LAYERS:
        if not has_sources(os.path.join(root, prefix)):
            errors.append(f"{prefix}/: a folder of the layer table that holds no source file")
    return errors


def check(root):
    files = sorted(source_files(root))
    # Bare names: every folder of the source tree is an include folder of
    # some library, so a name not found beside the including file or under
    # the root is looked up in all of them.
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)
    errors = []
    edges = {}
    used = set()
    upward_left = []
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        own = layer_of(f)
        if own is None:
            errors.append(f"{f}: its folder is in no layer of the table")
            continue
        own_sub = sublayer_of(f, own)
        if own_sub == -1:
            errors.append(f"{f}: it lies in no ordered part of {own[0]}")
            continue
        for quoted, angled in INCLUDE_RE.findall(text):
            inc = quoted or angled
            beside = os.path.normpath(os.path.join(os.path.dirname(f), inc))
            if quoted and os.path.isfile(os.path.join(root, beside)):
                target = beside
            elif os.path.isfile(os.path.join(root, inc)):
                target = os.path.normpath(inc)
            elif angled:
                continue  # a system or package header
            else:
                cands = [c for c in by_name.get(os.path.basename(inc), []) if c.endswith("/" + inc) or c == inc]
                if not cands:
                    continue  # a system or package header
                if len(cands) > 1:
                    errors.append(f"{f}: \"{inc}\" names more than one file: {', '.join(cands)}")
                    continue
                target = cands[0]
            tl = layer_of(target)
            if tl is None:
                errors.append(f"{f}: includes {target}, whose folder is in no layer of the table")
                continue
            key = (own[0], tl[0])
            if own[0] != tl[0]:
                edges.setdefault(key, []).append(f"{f} -> {target}")
            if tl[1] > own[1]:
                allowed = [a for a in ALLOWED_UPWARD if fnmatch.fnmatch(f, a[0]) and fnmatch.fnmatch(target, a[1])]
                if allowed:
                    used.add(allowed[0][:2])
                    upward_left.append(f"{f} -> {target}")
                else:
                    errors.append(f"{f}: includes {target} ({tl[0]} is above {own[0]})")
            elif tl[0] == own[0] and own_sub is not None:
                target_sub = sublayer_of(target, tl)
                if target_sub > own_sub:
                    errors.append(f"{f}: includes {target} (a higher part of {own[0]})")
    return files, errors, edges, upward_left, used


def write_tree(root, tree):
    for rel, text in tree.items():
        os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
        with open(os.path.join(root, rel), "w") as fh:
            fh.write(text)


# Made-up trees and what the check must say of them: each kind of upward
# include (quoted, angle-bracket, by a bare name found in another folder,
# between ordered parts of one layer) fails it, the includes that point down
# or stay within a part pass, and a file outside every ordered part fails.
SELF_CASES = [
    ("resolution and downward includes", {
        "dsp/kalvexdsp/nodes/Node.h": '#include "Helper.h"\n#include "kernels/Fir.h"\n'
                                      '#include <vector>\n#include "absent.h"\n',
        "dsp/kalvexdsp/nodes/Helper.h": '#include "platform/Base.h"\n',
        "dsp/kalvexdsp/kernels/Fir.h": '#include <dsp/kalvexdsp/threading/Lock.h>\n',
        "dsp/kalvexdsp/threading/Lock.h": "",
        "platform/Base.h": "",
        "source/Status.h": '#include "dsp/kalvexdsp/nodes/Node.h"\n',
    }, []),
    ("quoted include of a higher layer", {
        "dsp/kalvexdsp/nodes/Node.h": '#include "source/Status.h"\n',
        "source/Status.h": "",
    }, ["dsp/kalvexdsp/nodes/Node.h: includes source/Status.h (source is above dsp)"]),
    ("angle-bracket include of a higher layer", {
        "db/Table.h": "#include <channel/window/Window.h>\n",
        "channel/window/Window.h": "",
    }, ["db/Table.h: includes channel/window/Window.h (channel is above db)"]),
    ("bare name found only in a higher layer", {
        "base/Text.cpp": '#include "AppGuiThing.h"\n',
        "app/core/AppGuiThing.h": "",
    }, ["base/Text.cpp: includes app/core/AppGuiThing.h (app is above base)"]),
    ("signal-processing parts out of order", {
        "dsp/kalvexdsp/kernels/Fir.cpp": '#include "dsp/kalvexdsp/demod/Am.h"\n',
        "dsp/kalvexdsp/demod/Am.h": "",
    }, ["dsp/kalvexdsp/kernels/Fir.cpp: includes dsp/kalvexdsp/demod/Am.h (a higher part of dsp)"]),
    ("geo parts out of order, and the shell's geo duties from below", {
        "geo/udp/Listener.h": "#include <geo/plot/View.h>\n",
        "geo/forecast/Reader.h": '#include "geo/udp/Listener.h"\n',
        "geo/map/Map.h": '#include "geo/GeoShell.h"\n',
        "geo/plot/View.h": '#include "geo/downloads/Lookup.h"\n#include "geo/GeoWorker.h"\n',
        "geo/downloads/Lookup.h": "",
        "geo/GeoWorker.h": "",
        "geo/GeoShell.h": '#include "geo/plot/View.h"\n',
    }, ["geo/udp/Listener.h: includes geo/plot/View.h (a higher part of geo)",
        "geo/map/Map.h: includes geo/GeoShell.h (a higher part of geo)"]),
    ("a file outside every ordered part", {
        "dsp/kalvexdsp/extra/New.h": "",
    }, ["dsp/kalvexdsp/extra/New.h: it lies in no ordered part of dsp"]),
    ("a new source folder with an upward include", {
        "newlib/Thing.h": '#include "source/Status.h"\n',
        "source/Status.h": "",
    }, ["newlib/: a source folder the layer table does not know",
        "newlib/Thing.h: its folder is in no layer of the table"]),
    ("the signal-processing folder renamed", {
        "signal/kalvexdsp/nodes/Node.h": '#include "source/Status.h"\n',
        "source/Status.h": "",
    }, ["signal/: a source folder the layer table does not know",
        "signal/kalvexdsp/nodes/Node.h: its folder is in no layer of the table"]),
    ("tests, benchmarks, build and hidden folders are no source folders", {
        "tests/base/test_Text.cpp": '#include "source/Status.h"\n',
        "bench/bench_thing.cpp": '#include "source/Status.h"\n',
        "build/release/unity_0.cpp": '#include "source/Status.h"\n',
        ".cache/Thing.h": '#include "source/Status.h"\n',
        "base/Text.h": "",
        "source/Status.h": "",
    }, []),
]


def full_tree(extra=None, drop=()):
    """A tree with one file in each folder of the table (in the lowest part
    of an ordered layer), less the folders under `drop`, plus `extra`."""
    tree = {}
    for prefix, _ in LAYERS:
        if any(prefix == d or prefix.startswith(d + "/") for d in drop):
            continue
        part = SUBLAYERS.get(prefix, [[""]])[0][0].replace("*", "h")
        name = "/".join(p for p in (prefix, part) if p)
        tree[name if name.endswith(".h") else name + "/Layer.h"] = ""
    tree.update(extra or {})
    return tree


# Whole runs of the check on made-up trees, and their exit status: a source
# folder the table does not know fails, whatever it includes, and so does a
# folder of the table that holds nothing.
RUN_CASES = [
    ("every folder of the table holds a file", full_tree(), 0),
    ("a new source folder with an upward include", full_tree({"newlib/Thing.h": '#include "source/Layer.h"\n'}), 1),
    ("a new source folder including only downward", full_tree({"newlib/Thing.h": '#include "base/Layer.h"\n'}), 1),
    ("the signal-processing folder renamed", full_tree(
        {"signal/kalvexdsp/nodes/Node.h": ""}, drop=("dsp",)), 1),
    ("a folder of the table without source", full_tree(drop=("trevask",)), 1),
]


def self_check():
    import tempfile
    ok = True
    for name, tree, want in SELF_CASES:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, tree)
            files, errors, _, _, _ = check(root)
            errors = [e for e in folder_errors(root) if "holds no source file" not in e] + errors
            checked = [f for f in tree if f.split("/")[0] in source_folders(root)]
            if sorted(files) != sorted(checked) or sorted(errors) != sorted(want):
                print(f"self-check '{name}' failed: errors {errors}, expected {want}", file=sys.stderr)
                ok = False
    for name, tree, want in RUN_CASES:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, tree)
            if run(root, quiet=True) != want:
                print(f"self-check '{name}' failed: the check gave {1 - want}, expected {want}", file=sys.stderr)
                ok = False
    with tempfile.TemporaryDirectory() as root:
        if run(root, quiet=True) == 0 or run(os.path.join(root, "missing"), quiet=True) == 0:
            print("self-check failed: an empty or missing root passed", file=sys.stderr)
            ok = False
    return ok


def run(root, quiet=False):
    """The check of one root; 0 when it passes."""
    files, errors, _, _, used = check(root)
    say = (lambda *a, **k: None) if quiet else print
    if not files:
        say(f"no source file under {root}: nothing was checked", file=sys.stderr)
        return 1
    errors = folder_errors(root) + errors
    for a in ALLOWED_UPWARD:
        if a[:2] not in used:
            say(f"note: no include is left for the allowed pair {a[0]} -> {a[1]}: remove it", file=sys.stderr)
    for e in errors:
        say(e, file=sys.stderr)
    if errors:
        say(f"{len(errors)} include(s) against the layers", file=sys.stderr)
        return 1
    say(f"{len(files)} files: every include points down or sideways within a layer")
    return 0


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    if "--graph" in sys.argv:
        _, errors, edges, upward_left, _ = check(root)
        for (a, b), lst in sorted(edges.items()):
            up = layer_of(b)[1] > layer_of(a)[1]
            print(f"{a:18} -> {b:18} {len(lst):4}{'  UPWARD' if up else ''}")
        for e in upward_left:
            print(f"left upward: {e}")
        for e in errors:
            print(f"error: {e}")
        return 0
    if not self_check():
        return 1
    return run(root)


if __name__ == "__main__":
    sys.exit(main())
