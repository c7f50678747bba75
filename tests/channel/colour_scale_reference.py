"""Independent float32 model of the waterfall colour table and level lookup.

Entry i interpolates the key colours at t = i * (1/255) * (keys - 1), every
operation rounded to float32 in that order; channels are truncated and packed
red in the low byte. A level clamps to the range and indexes
trunc((v - min) * 255 / (max - min)); NaN has no entry.
Prints "table <name> <i> <hex>" and "index <max> <min> <level> <k>" lines.
"""
import numpy as np

f32 = np.float32
PALETTES = {
    "bluetored": [(0, 0, 0, 255), (0, 0, 255, 255), (0, 128, 0, 255), (255, 255, 0, 255), (255, 0, 0, 255),
                  (255, 255, 255, 255)],
    "blue": [(0, 0, 100, 255), (0, 0, 150, 255), (0, 0, 200, 255), (0, 0, 255, 255), (255, 255, 255, 255)],
    "yellow": [(0, 0, 0, 255), (128, 128, 0, 255), (255, 255, 0, 255), (255, 255, 255, 255)],
    "grey": [(0, 0, 0, 255), (255, 255, 255, 255)],
}


def table(keys):
    keys = np.array(keys, dtype=np.float32)
    n = len(keys)
    c = f32(1.0) / f32(255.0)
    out = []
    for i in range(256):
        t = f32(f32(i) * c) * f32(n - 1)
        k = int(t)
        f = f32(t - f32(k))
        if k >= n - 1:
            k, f = n - 1, f32(0.0)
        a = keys[k]
        b = keys[min(k + 1, n - 1)]
        v = f32(f32(1.0) - f) * a + f * b  # float32 arrays
        ch = [int(np.trunc(x)) & 0xFF for x in v.astype(np.float32)]
        out.append(ch[0] | ch[1] << 8 | ch[2] << 16 | ch[3] << 24)
    return out


def index(mx, mn, level):
    mx, mn, v = f32(mx), f32(mn), f32(level)
    scale = f32(255.0) / f32(mx - mn)
    if np.isnan(v):
        return -1
    v = min(max(v, mn), mx)
    p = f32(f32(v - mn) * scale)
    if not (p >= 0 and p < 256):
        return -1
    return int(p)


for name, keys in PALETTES.items():
    for i, e in enumerate(table(keys)):
        print("table %s %d %08x" % (name, i, e))

rng = np.random.default_rng(7)
cases = [(20, -160, 20), (20, -160, 25), (20, -160, -160), (20, -160, -300), (-153, -160, -153),
         (-153, -160, -153.5), (0, -100, -50), (20, -160, float("inf")), (20, -160, float("-inf"))]
for mx, mn in [(20, -160), (-153, -160), (0, -100), (-20, -140)]:
    for lv in rng.uniform(mn - 10, mx + 10, 200).astype(np.float32):
        cases.append((mx, mn, float(lv)))
for mx, mn, lv in cases:
    print("index %r %r %r %d" % (float(f32(mx)), float(f32(mn)), float(f32(lv)), index(mx, mn, lv)))
