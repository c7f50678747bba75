"""Independent model of a channel window's settings slot: writes a varied
per-window settings block (1928 bytes, offsets of the file format) and the
block expected after every window has read its slot and written it back.

Usage: window_settings_model.py <input.bin> <expected.bin> [--valid-rows]

--owners: also the rules of the memories object and the geo plot, which
the running program's windows own (the settings slot alone keeps their
fields as stored).
--valid-rows: the remembered IF-bandwidth rows hold rows 0-6 (as a file the
program wrote does) instead of random bytes.
"""
import math
import random
import struct
import sys

SIZE = 1928
U8, I32, F32 = "B", "<i", "<f"

# (offset, kind) of the per-slot arrays: byte arrays at offset + slot,
# four-byte arrays at offset + 4 * slot.
BOOLS = [0x008, 0x00E, 0x014, 0x092, 0x524, 0x52A, 0x530, 0x54E, 0x554, 0x55A, 0x67A, 0x710, 0x75E, 0x764,
         0x782] + [0x638 + 6 * h for h in range(6)] + [0x65C + 6 * h for h in range(5)]
FLOATS = [0x04A, 0x062, 0x0C8, 0x0E0, 0x0F8, 0x314, 0x32C, 0x716, 0x72E, 0x746] + [0x578 + 24 * i for i in range(6)]
INTS = [0x2E4, 0x344, 0x35C, 0x374, 0x38C, 0x3A4, 0x4DC, 0x4F4, 0x50C, 0x608, 0x620, 0x76A]

STEPS = {0: [1, 5, 10, 25, 50, 100, 250, 500],
         1: [1, 2, 3, 4.5, 5, 7.5, 8.3, 9, 10, 12.5, 25, 50, 100, 125, 150, 200, 250, 500],
         2: [1, 2, 5, 10]}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def get(b, off, fmt):
    return struct.unpack_from(fmt, b, off)[0]


def put(b, off, fmt, v):
    struct.pack_into(fmt, b, off, v)


def make_input(rng, valid_rows=False):
    b = bytearray(rng.getrandbits(8) for _ in range(SIZE))
    if valid_rows:
        for i in range(6 * 11):
            put(b, 0x3D4 + 4 * i, I32, rng.randint(0, 6))
    put(b, 0, I32, SIZE)
    put(b, 4, I32, 3)
    for s in range(6):
        for off in BOOLS:
            b[off + s] = rng.choice([0, 1, 1, 2, 255])
        for off in FLOATS:
            put(b, off + 4 * s, F32, rng.uniform(-100, 100))
        for off in INTS:
            put(b, off + 4 * s, I32, rng.randint(-3, 40))
        put(b, 0x01A + 4 * s, I32, [0, 1, 2, 1, 7, 1][s])                 # step unit (7: the Hz table)
        put(b, 0x07A + 4 * s, F32, [25, 7, 5, 8.3, 250, 12.5][s])          # 7 kHz is in no table
        put(b, 0x032 + 4 * s, I32, [0, 9, 3, -1, 2, 1][s])                 # level unit 9 and -1 refused
        wf = [(-150, -160), (-160, 20), (-170, 0), (-100, 25), (-120, -40), (-80, -80)][s]
        put(b, 0x098 + 4 * s, F32, wf[0])
        put(b, 0x0B0 + 4 * s, F32, wf[1])
        put(b, 0x2FC + 4 * s, F32, [-80, 3, -20, 0, -50, -49.5][s])        # audio volume
        put(b, 0x3BC + 4 * s, F32, 100)                                   # snap-mode value
        put(b, 0x536 + 4 * s, F32, [5, 7, 60, 1, 0, 30][s])                # WSJT-X time-out
        put(b, 0x560 + 4 * s, F32, [5, 180, 4, 15, 30, 60][s])             # browse step
        nan = float("nan")
        put(b, 0x04A + 4 * s, F32, [57, -200, -30, 20, nan, -160][s])           # reference level
        put(b, 0x062 + 4 * s, F32, [0, 5, 15, 3, 20, 1][s])                    # dB per division
        put(b, 0x0E0 + 4 * s, F32, [0, 0.55, 1.0, 1.7, 0.1, nan][s])           # height fraction
        put(b, 0x0C8 + 4 * s, F32, [0, 1, -3, nan, 0, 0.5][s])                 # scroll
        put(b, 0x716 + 4 * s, F32, [0, 7.9, 25, nan, 1, 20][s])                # waterfall averaging
        put(b, 0x746 + 4 * s, F32, [10, 0, 2, 7, 15, 20][s])                   # sub dB per division
        # Bank ids: 0-based rows, 1-based rows, and ids that are no bank's
        # (negative, or the largest 32-bit id raised by the 0-based rule).
        banks = [[0, 1, 2, 3, 4, 5], [1, 2, 3, 4, 5, 6], [7, 0, 9, -5, 11, 2147483647], [3, 3, 3, 3, 3, 3],
                 [1, 2, 3, 4, 5, 0], [11, 12, -1, 14, 15, 2147483647]][s]
        for i, v in enumerate(banks):
            put(b, 0x680 + 24 * s + 4 * i, I32, v)
    return b


def load_save(b, owners=False):
    out = bytearray(b)
    for s in range(6):
        for off in BOOLS:
            out[off + s] = 1 if b[off + s] else 0
        unit = get(b, 0x01A + 4 * s, I32)
        table = STEPS.get(unit, STEPS[0])
        put(out, 0x01A + 4 * s, I32, unit if unit in STEPS else 0)
        stored = get(b, 0x07A + 4 * s, F32)
        match = [v for v in table if f32(v) == stored]
        put(out, 0x07A + 4 * s, F32, match[0] if match else table[0])
        lu = get(b, 0x032 + 4 * s, I32)
        put(out, 0x032 + 4 * s, I32, lu if 0 <= lu <= 3 else 0)
        wmin, wmax = get(b, 0x098 + 4 * s, F32), get(b, 0x0B0 + 4 * s, F32)
        if not (wmin >= -160 and wmax <= 20 and wmax > wmin):
            wmin, wmax = -160.0, 20.0
        put(out, 0x098 + 4 * s, F32, wmin)
        put(out, 0x0B0 + 4 * s, F32, wmax)
        vol = get(b, 0x2FC + 4 * s, F32)
        put(out, 0x2FC + 4 * s, F32, min(0.0, max(-50.0, vol)))
        put(out, 0x3BC + 4 * s, F32, 0.0)
        # Values within what their controls allow.
        for off in (0x04A, 0x72E):                                        # reference levels
            v = get(b, off + 4 * s, F32)
            put(out, off + 4 * s, F32, -10.0 if math.isnan(v) else min(20.0, max(-160.0, v)))
        for off in (0x062, 0x746):                                        # dB per division
            v = get(b, off + 4 * s, F32)
            put(out, off + 4 * s, F32, v if v in (1, 2, 5, 10, 15, 20) else 1.0)
        h = get(b, 0x0E0 + 4 * s, F32)
        if 0 < h <= 1:
            tenths = min(10, max(1, math.floor(f32(h * 10) + 0.5)))
            h = f32(tenths * f32(0.1))
        else:
            h = 0.5
        put(out, 0x0E0 + 4 * s, F32, h)
        v = get(b, 0x0C8 + 4 * s, F32)
        put(out, 0x0C8 + 4 * s, F32, 0.0 if v == 0 or math.isnan(v) else 1.0)
        v = get(b, 0x0F8 + 4 * s, F32)
        put(out, 0x0F8 + 4 * s, F32, -50.0 if math.isnan(v) else min(0.0, max(-50.0, v)))
        for off in (0x314, 0x32C, 0x716):                                 # averaging
            v = get(b, off + 4 * s, F32)
            put(out, off + 4 * s, F32, 1.0 if math.isnan(v) else min(20.0, max(1.0, float(math.trunc(v)))))
        v = get(b, 0x4DC + 4 * s, I32)
        put(out, 0x4DC + 4 * s, I32, min(40, max(8, v)))
        v = get(b, 0x344 + 4 * s, I32)
        put(out, 0x344 + 4 * s, I32, v if 0 <= v <= 3 else 2)
        for off in (0x35C, 0x374):                                        # AGC gain and threshold
            put(out, off + 4 * s, I32, min(100, max(0, get(b, off + 4 * s, I32))))
        v = get(b, 0x38C + 4 * s, I32)
        put(out, 0x38C + 4 * s, I32, v if 0 <= v <= 2 else 0)
        v = get(b, 0x3A4 + 4 * s, I32)
        put(out, 0x3A4 + 4 * s, I32, v if 0 <= v <= 1 else 0)
        if owners:
            # With the memories object and the geo plot of the running program:
            mf = get(b, 0x2E4 + 4 * s, I32)                                   # memory filter: 4 modes
            put(out, 0x2E4 + 4 * s, I32, mf if 0 <= mf < 4 else 1)
            # Geo plot options: map quantity 0-2, projection 0/1, table tab 0-2,
            # palette 0/1, background 0/255 (others take the first choice).
            for off, ok in ((0x4F4, range(3)), (0x50C, (0, 1)), (0x620, range(3)), (0x608, (0, 1)), (0x76A, (0, 255))):
                v = get(b, off + 4 * s, I32)
                put(out, off + 4 * s, I32, v if v in ok else 0)
            # Browse step: a stored value outside the list takes the first entry.
            if f32(get(b, 0x560 + 4 * s, F32)) not in [f32(v) for v in (5, 15, 30, 60, 180)]:
                put(out, 0x560 + 4 * s, F32, 5.0)
            # Level bounds (TEC, foF2, hmF2 min and max) within their ranges.
            for i, (lo, hi, dflt) in enumerate(((0, 100, 0), (0, 100, 100), (0, 28, 0), (0, 28, 28), (0, 1000, 0),
                                                (0, 1000, 1000))):
                v = get(b, 0x578 + 24 * i + 4 * s, F32)
                put(out, 0x578 + 24 * i + 4 * s, F32, v if lo <= v <= hi else dflt)
        banks = [get(b, 0x680 + 24 * s + 4 * i, I32) for i in range(6)]
        inc = 1 if 0 in banks else 0
        for i, v in enumerate(banks):
            v += inc
            put(out, 0x680 + 24 * s + 4 * i, I32, v if 1 <= v <= 2**31 - 1 else i + 1)
    return out


if __name__ == "__main__":
    rng = random.Random(20261213)
    src = make_input(rng, "--valid-rows" in sys.argv[3:])
    open(sys.argv[1], "wb").write(src)
    open(sys.argv[2], "wb").write(load_save(src, "--owners" in sys.argv[3:]))
