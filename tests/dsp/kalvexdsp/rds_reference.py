"""References of the RDS tests.

Arguments: <in> <out> mode
  pulse : "pulse" = the receiver's matched filter for the bi-phase symbol of
          IEC 62106 1.4 at 47500 Hz, 128 taps centred on tap 61: the time-
          reversed transmitted symbol h(t + td/4) - h(t - td/4), with h the
          inverse transform of cos(pi f td / 4) for |f| <= 2 / td (numerical
          integration); "taps" from the input are compared with it:
          "corr" (correlation over taps 0..122), "scale" (least-squares
          factor), "resid" (taps - scale * pulse).
"""
import sys

import numpy as np

from kalvex_refio import read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
mode = sys.argv[3]
out = {}

if mode == "pulse":
    fs = 47500.0
    td = 1.0 / 1187.5
    F = 2.0 / td
    f = np.linspace(-F, F, 40001)
    H = np.cos(np.pi * f * td / 4.0)

    def h(t):
        return np.trapz(H[None, :] * np.cos(2 * np.pi * f[None, :] * t[:, None]), f, axis=1)

    j = np.arange(128)
    t = -(j - 61) / fs
    pulse = h(t + td / 4) - h(t - td / 4)
    out["pulse"] = pulse
    if "taps" in inp:
        taps = inp["taps"]
        m = j <= 122
        out["corr"] = [np.dot(taps[m], pulse[m]) / np.linalg.norm(taps[m]) / np.linalg.norm(pulse[m])]
        scale = np.dot(taps[m], pulse[m]) / np.dot(pulse[m], pulse[m])
        out["scale"] = [scale]
        out["resid"] = taps - scale * pulse
else:
    raise SystemExit("unknown mode " + mode)

write_arrays(sys.argv[2], out)
