"""Reference power spectra in dB for the spectrum node (numpy/scipy).

Arguments: <in> <out> N n type
Input arrays: "frames" - consecutive frames of n complex samples (interleaved).
Output arrays:
  "window"  - the symmetric N-point window (scipy.signal.get_window, fftbins=False)
  "a0"      - its constant term (the coherent gain the level correction uses)
  "db"      - per frame, N values: 10 log10(|FFT_N(weights * x) / N|^2 + 1e-20)
              + 20 log10(1 / a0) (no correction for type 0), 0 Hz at index N/2
  "avgdb"   - the same from the mean power of all frames
Weights: the first n window values, times N / n for a short input (n < N);
type 0 is unweighted.
"""
import sys

import numpy as np
from scipy.signal import get_window

from kalvex_refio import cplx, read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
N, n, wtype = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])

names = {1: ("hann", 0.5), 2: ("hamming", 0.54), 3: ("blackman", 0.42),
         4: ("blackmanharris", 0.35875), 5: ("nuttall", 0.3635819)}
if wtype == 0:
    window = np.ones(N)
    a0 = 1.0
    weights = np.ones(n)
    corr = 0.0
else:
    name, a0 = names.get(wtype, names[4])
    window = get_window(name, N, fftbins=False)
    weights = window[:n] * (N / n if n < N else 1.0)
    corr = 20.0 * np.log10(1.0 / a0)

frames = cplx(inp.get("frames", np.zeros(0)))
nframes = frames.size // n if n > 0 else 0
db = []
powers = []
for f in range(nframes):
    x = np.zeros(N, dtype=np.complex128)
    x[:n] = frames[f * n:(f + 1) * n] * weights
    p = np.abs(np.fft.fftshift(np.fft.fft(x) / N)) ** 2 + 1e-20
    powers.append(p)
    db.append(10.0 * np.log10(p) + corr)
out = {"window": window, "a0": [a0]}
if nframes:
    out["db"] = np.concatenate(db)
    out["avgdb"] = 10.0 * np.log10(np.mean(powers, axis=0)) + corr
write_arrays(sys.argv[2], out)
