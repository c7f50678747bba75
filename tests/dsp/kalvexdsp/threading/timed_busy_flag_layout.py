#!/usr/bin/env python3
"""Reference layout of the packed timed busy flag record: byte busy, int32
poll interval, int32 timer-started, int64 counter frequency, int64 start
count, int64 current count, double counts per millisecond; no padding
(little-endian, packed).

Output: "size <n>" then one "<field> <offset>" line per field, in order.
"""

import struct

FIELDS = (
    ("busy", "B"),
    ("pollMs", "i"),
    ("waitStarted", "i"),
    ("counterFrequency", "q"),
    ("waitStart", "q"),
    ("waitNow", "q"),
    ("countsPerMs", "d"),
)

fmt = "<"
offsets = []
for name, code in FIELDS:
    offsets.append((name, struct.calcsize(fmt)))
    fmt += code

print("size", struct.calcsize(fmt))
for name, off in offsets:
    print(name, off)
