#!/usr/bin/python3
"""Checks that the source folders include only downward.

Every `#include "..."` of the program's source folders is resolved to the
file it names and that file's folder to a layer of the table below; an
include from a lower layer into a higher one fails the check, unless the
pair of folders is listed under ALLOWED_UPWARD with its reason.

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
    # The GUI's own base: Dear ImGui through the program's compatibility
    # header, and the plotting module with its colour scales.
    ("gui", 6),
    ("gui/plot", 6),
    # The GUI application's settings, style, panels and dialogs.
    ("app", 7),
    # Station memories of a channel window and the Memories Manager window.
    ("gui/memories", 8),
    # The geo services and the Geo Plotter a channel window hosts.
    ("geo", 9),
    # The channel windows: they host the memories, the geo plot and the DAB
    # decoder's displays.
    ("gui/channel", 10),
    # The application shell: start-up, frame loop and shutdown; it builds
    # every window.
    ("shell", 11),
    ("app/shell", 11),
    # Helper programs, above every library.
    ("tools", 12),
]

# Upward includes left in place: (including file, included file) as shell
# patterns, and the reason each is still there. None is left today.
ALLOWED_UPWARD = []

SOURCE_FOLDERS = ["platform", "base", "dsp", "source", "db", "dab", "trevask", "app", "gui", "geo", "shell", "tools"]
EXTS = (".h", ".hpp", ".cpp", ".c", ".inl")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(rel):
    best = None
    for prefix, rank in LAYERS:
        if rel == prefix or rel.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, rank)
    return best


def source_files(root):
    for top in SOURCE_FOLDERS:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for d, _, files in os.walk(base):
            for f in sorted(files):
                if f.endswith(EXTS):
                    yield os.path.relpath(os.path.join(d, f), root)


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
        for inc in INCLUDE_RE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(f), inc))
            if os.path.isfile(os.path.join(root, beside)):
                target = beside
            elif os.path.isfile(os.path.join(root, inc)):
                target = os.path.normpath(inc)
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
    return files, errors, edges, upward_left, used


def self_check():
    """The resolution rules on a made-up tree: a bare name beside the file,
    a bare name found only in another folder, a path from the root."""
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        tree = {
            "dsp/k/Node.h": '#include "Helper.h"\n#include "Status.h"\n',
            "dsp/k/Helper.h": '#include "platform/Base.h"\n',
            "platform/Base.h": "",
            "source/Status.h": '#include "dsp/k/Node.h"\n#include <vector>\n#include "absent.h"\n',
        }
        for rel, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as fh:
                fh.write(text)
        _, errors, edges, _, _ = check(root)
        want_edges = {("dsp", "source"): ["dsp/k/Node.h -> source/Status.h"],
                      ("dsp", "platform"): ["dsp/k/Helper.h -> platform/Base.h"],
                      ("source", "dsp"): ["source/Status.h -> dsp/k/Node.h"]}
        if edges != want_edges or len(errors) != 1 or "dsp/k/Node.h: includes source/Status.h" not in errors[0]:
            print(f"self-check failed: edges {edges}, errors {errors}", file=sys.stderr)
            return False
    return True


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    graph = "--graph" in sys.argv
    files, errors, edges, upward_left, used = check(root)
    if graph:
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
    for a in ALLOWED_UPWARD:
        if a[:2] not in used:
            print(f"note: no include is left for the allowed pair {a[0]} -> {a[1]}: remove it", file=sys.stderr)
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f"{len(errors)} include(s) against the layers", file=sys.stderr)
        return 1
    print(f"{len(files)} files: every include points down or sideways within a layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
