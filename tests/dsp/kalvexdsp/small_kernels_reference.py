"""References for the small kernels (numpy / scipy.signal.lfilter).

Arguments: <in> <out> mode [parameters]
  iir     b0,b1,... a0,a1,...  : lfilter(b, a, x, zi) for "x" (real) and/or
                                 "xc" (complex, interleaved); zi from "zi" /
                                 "zic" (interleaved) when given, else zeros
  lowpass tau rate             : first-order low-pass c = exp(-1/(tau rate)),
                                 y = lfilter([1 - c], [1, -c], x)
  cwres   qidx pitch rate      : two-pole resonator taps from their formulas,
                                 lfilter over "xc"; also "taps" (b0, a1, a2)
                                 and "gain" = |H| at f0
  nco     freq rate            : "exact" = x exp(-j 2 pi freq n / rate),
                                 "f32" = x exp(j 2 pi F n) with the float32
                                 normalised tone frequency F
  nb      k threshold          : impulse blanker loop in float32 over "xc"
Outputs: "y" (real) and/or "yc" (complex, interleaved) and the extras above.
"""
import sys

import numpy as np
from scipy.signal import lfilter

from kalvex_refio import cplx, interleave, read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
mode = sys.argv[3]
args = sys.argv[4:]
out = {}


def floats(s):
    return [float(v) for v in s.split(",")]


if mode == "iir":
    b, a = floats(args[0]), floats(args[1])
    order = max(len(a), len(b)) - 1
    if "x" in inp:
        zi = inp["zi"] if "zi" in inp else np.zeros(order)
        out["y"], _ = lfilter(b, a, inp["x"], zi=zi)
    if "xc" in inp:
        zi = cplx(inp["zic"]) if "zic" in inp else np.zeros(order, dtype=complex)
        yc, _ = lfilter(np.array(b, dtype=complex), np.array(a, dtype=complex), cplx(inp["xc"]), zi=zi)
        out["yc"] = interleave(yc)
elif mode == "lowpass":
    tau, rate = float(args[0]), float(args[1])
    c = np.exp(-1.0 / (tau * rate))
    out["c"] = [c]
    if "x" in inp:
        out["y"] = lfilter([1 - c], [1, -c], inp["x"])
    if "xc" in inp:
        out["yc"] = interleave(lfilter([1 - c], [1, -c], cplx(inp["xc"])))
elif mode == "cwres":
    q, pitch, rate = int(args[0]), float(args[1]), float(args[2])
    r = float(np.float32(0.98) + np.float32(0.00019) * np.float32(q))
    f0 = float(np.float32(pitch) / np.float32(rate))
    w = 2.0 * float(np.float32(f0 * np.pi))
    b0 = (1 - r) * np.sqrt(1 + r * r - 2 * r * np.cos(2 * w))
    a1 = -2 * r * (2 * r / (1 + r * r)) * np.cos(w)
    a2 = r * r
    out["taps"] = [b0, a1, a2]
    z = np.exp(-1j * 2 * np.pi * f0)
    out["gain"] = [abs(b0 / (1 + a1 * z + a2 * z * z))]
    if "xc" in inp:
        out["yc"] = interleave(lfilter([b0 + 0j], [1 + 0j, a1, a2], cplx(inp["xc"])))
elif mode == "nco":
    freq, rate = float(args[0]), float(args[1])
    x = cplx(inp["xc"])
    n = np.arange(x.size)
    out["exact"] = interleave(x * np.exp(-1j * 2 * np.pi * freq * n / rate))
    e = np.float32(np.float32(freq) / np.float32(rate))
    F = np.float32(1) - e if e > 0 else (-e if e < 0 else np.float32(0))
    out["F"] = [float(F)]
    out["f32"] = interleave(x * np.exp(1j * 2 * np.pi * float(F) * n))
elif mode == "nb":
    k, thr = np.float32(args[0]), np.float32(args[1])
    x = cplx(inp["xc"]).astype(np.complex64)
    y = x.copy()
    avg = np.float32(0)
    prev = np.float32(0)
    one = np.float32(1)
    for i in range(x.size):
        avg = np.float32((one - k) * avg + k * prev)
        re, im = np.float32(x[i].real), np.float32(x[i].imag)
        p = np.float32(re * re + im * im)
        prev = p
        if p > np.float32(avg * thr):
            y[i] = 0
    out["yc"] = interleave(y)
    out["blanked"] = (y == 0) & (x != 0)
write_arrays(sys.argv[2], out)
