"""Reference orders for the three sortable tables, computed with Python's
stable list sort: rows are sorted by ID first, then once per sort column from
the last spec to the first (reverse=True for a descending column), which gives
the lexicographic order of the specs with ascending IDs for full ties.

Output, one block per case (fields separated by tabs):
  CASE <table> <column>:<direction> ...     direction 1 ascending, 2 descending
  ROW <fields of one row>
  EXPECT <row IDs in sorted order>
Tables and row fields:
  memories   ID FreqHz Name ModeDesc latitude longitude
  callers    id type dialFrequency firstH firstM firstS lastH lastM lastS caller
             locator called deltaFrequency power snr count latitude longitude
  schedules  ID year month day hour minute second TimeType durationMinutes NameRec
Floats are float32 values written with repr(). Fixed seed.
"""
import random

import numpy as np

rng = random.Random(4242)
ALPHABET = ["a", "b", "Z", "A", "z", "0", "9", "-", " ", "\u00e9", "\u00fc"]
out = []


def text(maxlen):
    return "".join(rng.choice(ALPHABET[:rng.choice([3, 6, 11])]) for _ in range(rng.randrange(0, maxlen)))


def f32(lo, hi, choices=None):
    if choices and rng.random() < 0.5:
        return float(np.float32(rng.choice(choices)))
    return float(np.float32(round(rng.uniform(lo, hi), rng.choice([0, 1, 3]))))


def tkey(h, m, s):
    return h * 3600 + m * 60 + s


def ids(n):
    pool = rng.sample(range(-50, 2000), n)
    return pool


def memories(n):
    rows = []
    for i in ids(n):
        rows.append({"ID": i, "FreqHz": rng.choice([7100000, 9400000, 9400000, rng.randrange(0, 30000000)]),
                     "Name": text(8), "ModeDesc": rng.choice(["AM", "USB", "LSB", "DAB+", "", "CW"]),
                     "latitude": f32(-90, 90, [45.8, 45.3, -361.0]),
                     "longitude": f32(-180, 180, [12.5, -361.0])})
    return rows


MEM_FIELDS = ["ID", "FreqHz", "Name", "ModeDesc", "latitude", "longitude"]
MEM_KEYS = {0: lambda r: r["FreqHz"], 1: lambda r: r["Name"].encode(), 3: lambda r: r["ModeDesc"].encode(),
            4: lambda r: r["latitude"], 5: lambda r: r["longitude"]}
MEM_COLUMNS = list(range(13))


def callers(n):
    rows = []
    for i in ids(n):
        rows.append({"id": i, "type": rng.choice([2, 10]),
                     "dialFrequency": rng.choice([14074000, 7074000, 3000000000, 4294967295, 0]),
                     "first": (rng.randrange(24), rng.randrange(60), rng.randrange(60)) if rng.random() < 0.7
                     else (12, 0, 0),
                     "last": (rng.randrange(24), rng.randrange(60), rng.randrange(60)),
                     "caller": text(6), "locator": rng.choice(["JN45", "JN45", "FN31", "IO91", ""]),
                     "called": rng.choice(["CQ", "", text(5)]),
                     "deltaFrequency": rng.choice([rng.randrange(-3000, 3000), 1500]),
                     "power": rng.choice([37, 30, -2147483648, 2147483647]),
                     "snr": rng.randrange(-25, 10), "count": rng.randrange(1, 4),
                     "latitude": f32(-90, 90, [44.5, 44.5000001, -361.0]),
                     "longitude": f32(-180, 180, [11.0, -361.0])})
    return rows


def caller_fields(r):
    return [r["id"], r["type"], r["dialFrequency"], *r["first"], *r["last"], r["caller"], r["locator"],
            r["called"], r["deltaFrequency"], r["power"], r["snr"], r["count"], r["latitude"], r["longitude"]]


CALLER_KEYS = {0: lambda r: r["id"], 1: lambda r: r["type"], 2: lambda r: r["dialFrequency"],
               3: lambda r: tkey(*r["first"]), 4: lambda r: tkey(*r["last"]),
               5: lambda r: r["caller"].encode(), 6: lambda r: r["locator"].encode(),
               7: lambda r: r["called"].encode(), 8: lambda r: r["deltaFrequency"], 9: lambda r: r["power"],
               10: lambda r: r["snr"], 11: lambda r: r["count"], 12: lambda r: r["latitude"],
               13: lambda r: r["longitude"]}
CALLER_COLUMNS = list(range(14))


def schedules(n):
    rows = []
    for i in ids(n):
        y = rng.choice([2024, 2025])
        m = rng.choice([1, 2, 3, 12])
        d = rng.choice([1, 31, 15]) if m != 2 else rng.choice([1, 15, 29])
        rows.append({"ID": i, "date": (y, m, d), "time": rng.choice([(10, 0, 0), (23, 59, 59),
                                                                     (rng.randrange(24), rng.randrange(60), 0)]),
                     "TimeType": rng.choice([0, 1]), "durationMinutes": rng.choice([5, 30, rng.randrange(0, 61)]),
                     "NameRec": text(6)})
    return rows


def schedule_fields(r):
    return [r["ID"], *r["date"], *r["time"], r["TimeType"], r["durationMinutes"], r["NameRec"]]


SCHED_KEYS = {2: lambda r: r["date"][0] * 365 + r["date"][1] * 30 + r["date"][2], 3: lambda r: tkey(*r["time"]),
              4: lambda r: r["TimeType"], 5: lambda r: r["durationMinutes"], 6: lambda r: r["NameRec"].encode(),
              7: lambda r: r["ID"]}
SCHED_COLUMNS = list(range(8))


def emit(table, rows, fields, keys, columns, idname):
    nspecs = rng.randrange(0, 4)
    specs = [(rng.choice(columns), rng.choice([1, 2])) for _ in range(nspecs)]
    ordered = sorted(rows, key=lambda r: r[idname])
    for col, direction in reversed(specs):
        if col in keys:
            ordered.sort(key=keys[col], reverse=(direction == 2))
    out.append("CASE\t%s\t%s" % (table, " ".join("%d:%d" % s for s in specs)))
    for r in rows:
        out.append("ROW\t" + "\t".join(repr(v) if isinstance(v, float) else str(v) for v in fields(r)))
    out.append("EXPECT\t" + " ".join(str(r[idname]) for r in ordered))


for _ in range(60):
    emit("memories", memories(rng.randrange(2, 40)), lambda r: [r[k] for k in MEM_FIELDS], MEM_KEYS,
         MEM_COLUMNS, "ID")
    emit("callers", callers(rng.randrange(2, 40)), caller_fields, CALLER_KEYS, CALLER_COLUMNS, "id")
    emit("schedules", schedules(rng.randrange(2, 40)), schedule_fields, SCHED_KEYS, SCHED_COLUMNS, "ID")

print("\n".join(out))
