#!/usr/bin/env python3
"""Writes the hostile forecast files of this folder (kept as they are; run
again only to change them). Each is a classic-format or HDF5 header that is
cut short, declares counts or sizes far beyond its bytes, or uses a type the
format lacks. Without the header check the netCDF library (4.9.0) crashes or
hangs on the first five when opening them.
usage: make_hostile.py <folder>"""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def u32(n):
    return struct.pack(">I", n)


def name(s):
    b = s.encode()
    return u32(len(b)) + b + b"\0" * ((4 - len(b) % 4) % 4)


DIM, VAR, ATT = u32(10), u32(11), u32(12)
ABSENT = u32(0) + u32(0)
files = {
    # 17 bytes: a dimension list of 2^31-1 entries, one byte of them.
    "cut17.nc": b"CDF\x01" + u32(0) + DIM + u32(0x7FFFFFFF) + b"a",
    # The same without the byte.
    "cut16.nc": b"CDF\x01" + u32(0) + DIM + u32(0x7FFFFFFF),
    # 2^31-1 dimensions, one name.
    "dims_beyond.nc": b"CDF\x01" + u32(0) + DIM + u32(0x7FFFFFFF) + name("a"),
    # A variable of type 12 (string), which the classic format lacks.
    "string_type.nc": b"CDF\x01" + u32(0) + DIM + u32(1) + name("x") + u32(3) + ABSENT + VAR + u32(1) +
                      name("v") + u32(1) + u32(0) + ABSENT + u32(12) + u32(4) + u32(100) + b"\0" * 64,
    # A global attribute of 2^31-16 shorts in 40 bytes (64-bit offsets).
    "attr_beyond.nc": b"CDF\x02" + u32(0) + ABSENT + ATT + u32(1) + name("a") + u32(3) + u32(0x7FFFFFF0),
    # One record of a variable of 2^31-1 floats per record, in 160 bytes.
    "record_beyond.nc": b"CDF\x01" + u32(1) + DIM + u32(2) + name("r") + u32(0) + name("x") + u32(0x7FFFFFFF) +
                        ABSENT + VAR + u32(1) + name("v") + u32(2) + u32(0) + u32(1) + ABSENT + u32(5) + u32(4) +
                        u32(100) + b"\0" * 64,
    # An HDF5 superblock (version 2) whose end of file lies far beyond its
    # 48 bytes.
    "hdf5_cut.nc": b"\x89HDF\r\n\x1a\n" + bytes([2, 8, 8, 0]) + struct.pack("<QQQQ", 0, 2**64 - 1, 2**40, 48) +
                   b"\0" * 4,
}
for file_name, data in files.items():
    with open(os.path.join(out, file_name), "wb") as fh:
        fh.write(data)
