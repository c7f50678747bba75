"""Tone measurement for the channel-graph tests.

For every case k the input holds "x<k>" (samples of one audio channel) and
"rate<k>" (its sample rate). The dominant tone is found on a Hann-windowed,
zero-padded spectrum, refined by fitting cos/sin/DC at frequencies around
the peak (scipy's bounded scalar minimiser), and reported as "f<k>"
(frequency, Hz), "a<k>" (amplitude), "p<k>" (phase of the cos term,
radians) and "r<k>" (rms of what the fit leaves, relative to the amplitude).
"""
import sys

import numpy as np
from scipy.optimize import minimize_scalar

from kalvex_refio import read_arrays, write_arrays


def fit(x, fs, f):
    t = np.arange(x.size) / fs
    m = np.column_stack([np.cos(2 * np.pi * f * t), np.sin(2 * np.pi * f * t), np.ones_like(t)])
    coef, *_ = np.linalg.lstsq(m, x, rcond=None)
    resid = x - m @ coef
    return coef, float(np.sum(resid ** 2))


def measure(x, fs):
    x = np.asarray(x, dtype=np.float64)
    n = x.size
    pad = 8 * (1 << int(np.ceil(np.log2(n))))
    spec = np.abs(np.fft.rfft((x - x.mean()) * np.hanning(n), pad))
    k = int(np.argmax(spec[1:])) + 1
    f0 = k * fs / pad
    step = fs / pad
    res = minimize_scalar(lambda f: fit(x, fs, f)[1], bounds=(f0 - 2 * step, f0 + 2 * step), method="bounded",
                          options={"xatol": 1e-4})
    f = float(res.x)
    coef, ss = fit(x, fs, f)
    a = float(np.hypot(coef[0], coef[1]))
    p = float(np.arctan2(-coef[1], coef[0]))
    r = float(np.sqrt(ss / n) / a) if a > 0 else float("inf")
    return f, a, p, r


def main():
    arrays = read_arrays(sys.argv[1])
    out = {}
    k = 0
    while f"x{k}" in arrays:
        f, a, p, r = measure(arrays[f"x{k}"], float(arrays[f"rate{k}"][0]))
        out[f"f{k}"] = [f]
        out[f"a{k}"] = [a]
        out[f"p{k}"] = [p]
        out[f"r{k}"] = [r]
        k += 1
    write_arrays(sys.argv[2], out)


if __name__ == "__main__":
    main()
