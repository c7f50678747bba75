"""The packed colour a waterfall level gets, from the float32 model in
colour_scale_reference.py: entry index(max, min, level) of the palette's
table, opaque black (0xff000000) when the level has no entry.

Usage: colour_entry.py <palette 0-2> <min> <max> <level>
Prints the packed colour as an unsigned decimal number.
"""
import contextlib
import importlib.util
import io
import os
import sys

spec = importlib.util.spec_from_file_location(
    "colour_scale_reference", os.path.join(os.path.dirname(__file__), "colour_scale_reference.py"))
ref = importlib.util.module_from_spec(spec)
with contextlib.redirect_stdout(io.StringIO()):
    spec.loader.exec_module(ref)

palette = ["bluetored", "blue", "yellow"][int(sys.argv[1])]
mn, mx, level = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
k = ref.index(mx, mn, level)
print(0xFF000000 if k < 0 else ref.table(ref.PALETTES[palette])[k])
