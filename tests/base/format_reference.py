"""Reference cases for the formatting helpers, computed independently with
Python's timedelta, string formatting and numpy float32 arithmetic.

Prints one case per line, fields separated by tabs:
  M <milliseconds> <text>                       duration text
  G <value> <one decimal 0/1> <text>            grouped plot number with ','
                                                as decimal and '.' as group
                                                separator
  L <lon> <lat> <lonDeg> <lonMin> <lonSec> <lonHem> <latDeg> <latMin> <latSec> <latHem>
Floats are written with repr() (float32 values exactly). Fixed seed.
"""
import math
import random
from datetime import timedelta

import numpy as np

rng = random.Random(31415)
out = []

# Durations.
ms_values = [0, 999, 1000, 61001, 3600000, 86400000, 90061001, 2**32, 2**64 - 1]
for _ in range(150):
    ms_values.append(rng.randrange(0, 10 ** rng.randrange(1, 14)))
for ms in ms_values:
    td = timedelta(milliseconds=ms) if ms < 10**15 else None
    if td is not None:
        days, secs, rest = td.days, td.seconds, td.microseconds // 1000
    else:
        days, r = divmod(ms, 86400000)
        secs, rest = divmod(r, 1000)
    h, r = divmod(secs, 3600)
    m, s = divmod(r, 60)
    if days:
        text = "%dd %dh %dm %ds %dms" % (days, h, m, s, rest)
    elif h:
        text = "%dh %dm %ds %dms" % (h, m, s, rest)
    elif m:
        text = "%dm %ds %dms" % (m, s, rest)
    else:
        text = "%ds %dms" % (s, rest)
    out.append("M\t%d\t%s" % (ms, text))


# Grouped plot numbers: Python's own "," grouping of the integer digits.
def grouped(v, one):
    text = ("%.1f" if one else "%.0f") % v
    neg = text.startswith("-")
    body = text[1:] if neg else text
    int_part, _, frac = body.partition(".")
    if int_part.isdigit():
        int_part = int_part[:31]
        int_part = "{:,}".format(int(int_part)).replace(",", ".")
    res = ("-" if neg else "") + int_part + ("," + frac if "." in body else "")
    return res[:31]


g_values = [0.0, -0.0, 999.0, 1000.0, -1234.56, 1234567.0, 0.05, 0.25, -0.04, 1e300, -1e300,
            1.7976931348623157e308, float("inf"), float("-inf")]
for _ in range(150):
    v = rng.uniform(1, 10) * 10 ** rng.uniform(-3, 40)
    g_values.append(-v if rng.random() < 0.4 else v)
for v in g_values:
    for one in (0, 1):
        out.append("G\t%r\t%d\t%s" % (v, one, grouped(v, one)))


# Positions, in float32 arithmetic throughout.
def dms(v):
    v = np.float32(v)
    d = int(v)  # truncation towards zero
    m = np.float32(np.float32(v - np.float32(d)) * np.float32(60))
    mi = int(m)
    sec = np.float32(abs(np.float32(np.float32(m - np.float32(mi)) * np.float32(60))))
    return abs(d), abs(mi), float(sec)


def lonlat(lon, lat):
    lon = np.float32(lon)
    lat = np.float32(lat)
    if math.trunc(float(lon)) < -180:
        lon = np.float32(lon + np.float32(360))
    if math.trunc(float(lon)) > 180:
        lon = np.float32(lon - np.float32(360))
    if math.trunc(float(lat)) < -90:
        lat = np.float32(lat + np.float32(180))
    if math.trunc(float(lat)) > 90:
        lat = np.float32(lat - np.float32(180))
    lo = dms(lon)
    la = dms(lat)
    return lo + ("W" if lon < 0 else "E",) + la + ("S" if lat < 0 else "N",)


pairs = [(10.25, -45.5), (-0.5, -0.25), (-180.5, 0.0), (-181.0, 91.0), (181.5, -90.5), (359.9, -179.0),
         (-361.0, -361.0), (12.3456, 45.6789), (-73.985, 40.758), (0.0, 0.0)]
for _ in range(200):
    pairs.append((rng.uniform(-200, 200), rng.uniform(-100, 100)))
for lon, lat in pairs:
    lon32 = float(np.float32(lon))
    lat32 = float(np.float32(lat))
    r = lonlat(lon32, lat32)
    out.append("L\t%r\t%r\t%d\t%d\t%r\t%s\t%d\t%d\t%r\t%s" % ((lon32, lat32) + r))

print("\n".join(out))
