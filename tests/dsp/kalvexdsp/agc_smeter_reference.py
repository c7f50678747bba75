"""Reference models of the AGC and the S-meter, written from their
equations (plain Python / numpy, double precision).

Arguments: <in> <out>
Inputs, per AGC case <c>:
  "agc.<c>.x"  samples (real, or interleaved I/Q when complex)
  "agc.<c>.p"  rate, complex, speed, threshold, target, start level, on,
               manual gain value
Outputs: "agc.<c>.y" (same layout as x), "agc.<c>.level" (final estimate),
  "agc.<c>.delay" (delay length in floats), "agc.<c>.decay" (coefficient).
Inputs, per S-meter case <c>:
  "sm.<c>.x"  interleaved I/Q
  "sm.<c>.p"  rate, mode, block length
Outputs: "sm.<c>.rep" (reported power after each block), "sm.<c>.level"
  (10 log10 of it, -200 dB for a power of 1e-20 or less), "sm.<c>.period".
"""
import math
import sys

import numpy as np

from kalvex_refio import read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
out = {}


def decay_time(speed):
    return {3: 0.02, 2: 0.4}.get(int(speed), 0.8)


def agc(name, x, p):
    rate, cplx, speed, thr, target, level, on, manual = p
    cplx = int(cplx) == 1
    # The look-ahead length is computed in single precision, as the kernel's
    # float fields do: (int)roundf(0.01f * rate + 0.5f).
    la = np.float32(np.float32(0.01) * np.float32(rate) + np.float32(0.5))
    dlen = int(math.floor(float(la) + 0.5))
    if cplx:
        dlen *= 2
    c = math.exp(-1.0 / (rate * decay_time(speed)))
    out["agc.%s.delay" % name] = [dlen]
    out["agc.%s.decay" % name] = [c]
    if int(on) != 1:
        g = 10.0 ** ((6.5 * manual - 130.0) / 100.0)
        y = x * g
        if y.min() < -1.0 or y.max() > 1.0:
            y = np.clip(y, -1.0, 1.0)
        out["agc.%s.y" % name] = y
        out["agc.%s.level" % name] = [level]
        return
    line = [1e-13] * dlen
    idx = 0
    step = 2 if cplx else 1
    y = np.empty_like(x)
    xs = x.tolist()
    n = len(xs) // step
    for k in range(n):
        if cplx:
            i, q = xs[2 * k], xs[2 * k + 1]
            line[idx], line[idx + 1] = i, q
            a = math.hypot(i, q)
        else:
            line[idx] = xs[k]
            a = abs(xs[k])
        g = target / max(level, thr)
        level = a if a > level else a + (level - a) * c
        idx += step
        if idx >= dlen:
            idx = 0
        if cplx:
            y[2 * k] = g * line[idx]
            y[2 * k + 1] = g * line[idx + 1]
        else:
            y[k] = g * line[idx]
    out["agc.%s.y" % name] = y
    out["agc.%s.level" % name] = [level]


def smeter(name, x, p):
    rate, mode, block = p
    block = int(block)
    z = x[0::2] ** 2 + x[1::2] ** 2
    # The coefficients are single-precision fields.
    rel = float(np.float32(10.0 ** (-1.0 / rate)))
    att = float(np.float32(10.0 ** (-200.0 / rate)))
    avgc = float(np.float32(10.0 ** (-1.0 / rate)))
    period = max(int(0.133 * rate), 1)
    avg = 0.0
    rep = 0.0
    counter = 0
    reps = []
    for b0 in range(0, z.size, block):
        pb = z[b0:b0 + block]
        if int(mode) == 1:
            # Linear recursion: closed form per block.
            k = avgc
            n = pb.size
            w = (1.0 - k) * k ** np.arange(n - 1, -1, -1)
            avg = k ** n * avg + float(np.dot(w, pb))
        else:
            for v in pb.tolist():
                if avg < v:
                    avg = avg * att + v * (1.0 - att)
                else:
                    avg = avg * rel + v * (1.0 - rel)
        counter += pb.size
        if counter >= period:
            counter %= period
            rep = avg
        reps.append(rep)
    reps = np.array(reps)
    out["sm.%s.rep" % name] = reps
    out["sm.%s.level" % name] = np.where(reps > 1e-20, 10.0 * np.log10(np.maximum(reps, 1e-30)), -200.0)
    out["sm.%s.period" % name] = [period]


for key in sorted(inp):
    parts = key.split(".")
    if len(parts) == 3 and parts[2] == "x":
        kind, name = parts[0], parts[1]
        p = inp["%s.%s.p" % (kind, name)].tolist()
        if kind == "agc":
            agc(name, inp[key], p)
        elif kind == "sm":
            smeter(name, inp[key], p)

write_arrays(sys.argv[2], out)
