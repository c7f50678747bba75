"""Reference transforms for the FFT kernels (numpy.fft).

Input arrays: "x" (complex, interleaved) and/or "r" (real).
Output: "fwd" = unscaled forward DFT of x, "inv" = inverse DFT of x divided by
N, "fwd_n" = forward DFT / N (spectrum FFT), "rpack" = real forward DFT of r
in the packed layout R0, R1, I1, ..., R(N/2-1), I(N/2-1), R(N/2), "rinv" =
real inverse (divided by N) of the packed spectrum given as "p".
"""
import sys

import numpy as np

from kalvex_refio import cplx, interleave, read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
out = {}
if "x" in inp:
    x = cplx(inp["x"])
    n = x.size
    out["fwd"] = interleave(np.fft.fft(x))
    out["fwd_n"] = interleave(np.fft.fft(x) / n)
    out["inv"] = interleave(np.fft.ifft(x))
if "r" in inp:
    r = inp["r"]
    n = r.size
    X = np.fft.rfft(r)
    if n == 1:
        pack = np.array([X[0].real])
    else:
        pack = [X[0].real]
        for k in range(1, n // 2):
            pack += [X[k].real, X[k].imag]
        pack.append(X[n // 2].real)
        pack = np.array(pack)
    out["rpack"] = pack
if "p" in inp:
    p = inp["p"]
    n = p.size
    if n == 1:
        out["rinv"] = p.copy()
    else:
        X = np.zeros(n // 2 + 1, dtype=np.complex128)
        X[0] = p[0]
        for k in range(1, n // 2):
            X[k] = p[2 * k - 1] + 1j * p[2 * k]
        X[n // 2] = p[n - 1]
        out["rinv"] = np.fft.irfft(X, n)
write_arrays(sys.argv[2], out)
