"""Reference model and measurements for the leaky LMS nodes.

Arguments: <in> <out>
Model cases "lms.<c>.x" (real, or interleaved I/Q when complex) with
  "lms.<c>.p" = complex, taps n, delay D, leak, step, output error:
  weights w (n) from zero, D zero samples of history in front of x; per
  sample i: the reference x[i] enters the delay line (most recent first),
  y = w . line, d = x[i + D], e = d - y, output e or y,
  w = leak w + step e conj(line).
  Output "lms.<c>.y".
Parameter table "params.p1", "params.p2": A = trunc(p1 + 0.5),
  B = trunc(p2 + 0.5); outputs "params.leak" = 1 - 10^(-(30A + 1000)/1000),
  "params.nr_step" = 10^(-(20B + 1000)/1000),
  "params.an_step" = 10^(-(3000 - 10B)/1000).
Measurements "meas.<c>.in", "meas.<c>.out", "meas.<c>.p" = rate, tone Hz,
  complex, first sample, last sample: Welch spectra of both over
  [first, last); outputs (dB) "meas.<c>.tone_in", "tone_out" (power within
  +-3 bins of the tone), "floor_in", "floor_out" (median density of the bins
  away from the tone and from DC), "power_in", "power_out" (mean square).
"""
import sys

import numpy as np
from scipy.signal import welch

from kalvex_refio import cplx, interleave, read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
out = {}


def lms(name, x, p):
    is_c, n, D, leak, step, out_err = p
    n, D = int(n), int(D)
    z = cplx(x) if int(is_c) else np.asarray(x, dtype=np.float64)
    full = np.concatenate([np.zeros(D, dtype=z.dtype), z])
    w = np.zeros(n, dtype=np.complex128 if int(is_c) else np.float64)
    line = np.zeros_like(w)
    y = np.empty_like(z)
    for i in range(z.size):
        line[1:] = line[:-1]
        line[0] = full[i]
        pred = np.dot(w, line)
        e = full[i + D] - pred
        y[i] = e if int(out_err) else pred
        w = leak * w + step * e * np.conj(line)
    out["lms.%s.y" % name] = interleave(y) if int(is_c) else y


def db(v):
    return 10.0 * np.log10(max(float(v), 1e-30))


def measure(name, xin, xout, p):
    rate, tone, is_c, first, last = p
    first, last = int(first), int(last)
    res = {}
    for tag, v in (("in", xin), ("out", xout)):
        z = cplx(v) if int(is_c) else np.asarray(v)
        z = z[first:last]
        f, pxx = welch(z, fs=rate, nperseg=1024, return_onesided=not int(is_c), detrend=False)
        df = f[1] - f[0] if f[1] > f[0] else rate / 1024
        dist_tone = np.abs(f - tone)
        near = dist_tone <= 3 * df
        far = (dist_tone > 12 * df) & (np.abs(f) > 4 * df) & (np.abs(f) < rate / 2 - 4 * df)
        res["tone_" + tag] = db(np.sum(pxx[near]) * df)
        res["floor_" + tag] = db(np.median(pxx[far]))
        res["power_" + tag] = db(np.mean(np.abs(z) ** 2))
    for k, v in res.items():
        out["meas.%s.%s" % (name, k)] = [v]


for key in sorted(inp):
    parts = key.split(".")
    if parts[0] == "lms" and parts[2] == "x":
        lms(parts[1], inp[key], inp["lms.%s.p" % parts[1]].tolist())
    elif parts[0] == "meas" and parts[2] == "in":
        c = parts[1]
        measure(c, inp[key], inp["meas.%s.out" % c], inp["meas.%s.p" % c].tolist())

if "params.p1" in inp:
    a = np.trunc(inp["params.p1"] + 0.5)
    b = np.trunc(inp["params.p2"] + 0.5)
    out["params.leak"] = 1.0 - 10.0 ** (-(30.0 * a + 1000.0) / 1000.0)
    out["params.nr_step"] = 10.0 ** (-(20.0 * b + 1000.0) / 1000.0)
    out["params.an_step"] = 10.0 ** (-(3000.0 - 10.0 * b) / 1000.0)

write_arrays(sys.argv[2], out)
