#!/usr/bin/env python3
"""Reference vectors for the FIR, decimator and zoom tests.

Every command writes raw little-endian files into an output folder:
  *.c64  complex64 (I, Q float32 pairs)
  *.f32  float32
  *.f64  float64
The filters are rebuilt here from their textbook definitions (numpy / scipy)
and run by direct convolution (scipy.signal.lfilter, scipy.signal.upfirdn),
so the C++ side is compared with an independent computation.

Commands
  windows OUT                 Kaiser (beta 13) and Blackman-Nuttall windows
  fir OUT [options]           band-pass FIR (complex or real) by direct form
  kaiserfir OUT [options]     Kaiser low-/band-pass FIR by direct form
  interp OUT [options]        zero-insertion interpolator by direct form
  antialias OUT [options]     real low-pass followed by down-sampling
  firmr OUT [options]         real-tap decimating FIR over a delay line
  decim OUT TAPSDIR FACTORS   staged half-band cascade (upfirdn per stage),
                              one expected file per factor of the list
  decimresp OUT TAPSDIR FACTOR FREQS
                              cascade gain at normalised input frequencies
                              and the pass-/stopband figures of the cascade
"""
import argparse
import os
import sys

import numpy as np
from scipy import signal, special

KAISER_BETA = 13.0
KAISER_LENGTHS = (64, 128, 256, 512, 1024, 2048)


def write(path, arr, dtype):
    np.asarray(arr, dtype=dtype).tofile(path)


def kaiser(n):
    return signal.windows.kaiser(n, KAISER_BETA, sym=True)


def kaiser_by_i0(n):
    i = np.arange(n)
    r = 2.0 * i / (n - 1) - 1.0
    return special.i0(KAISER_BETA * np.sqrt(1.0 - r * r)) / special.i0(KAISER_BETA)


def blackman_nuttall(n):
    # scipy's Nuttall window has exactly the Blackman-Nuttall coefficients
    # 0.3635819, 0.4891775, 0.1365995, 0.0106411.
    return signal.windows.nuttall(n, sym=True)


def fir_window(n):
    return kaiser(n) if n in KAISER_LENGTHS else blackman_nuttall(n)


def sinc_taps(n, bw):
    c = n // 2
    j = np.arange(n)
    return bw * np.sinc(bw * (j - c))


def noise(rng, count, cplx):
    if cplx:
        return (rng.uniform(-1, 1, count) + 1j * rng.uniform(-1, 1, count)).astype(np.complex64)
    return rng.uniform(-1, 1, count).astype(np.float32)


def cmd_windows(a):
    os.makedirs(a.out, exist_ok=True)
    for n in KAISER_LENGTHS:
        w = kaiser(n)
        w2 = kaiser_by_i0(n)
        if np.max(np.abs(w - w2)) > 1e-12:
            sys.exit("kaiser window disagrees with its I0 formula for N=%d" % n)
        write(os.path.join(a.out, "kaiser_%d.f64" % n), w, np.float64)
    for n in (65, 100, 333, 2000):
        write(os.path.join(a.out, "bnuttall_%d.f64" % n), blackman_nuttall(n), np.float64)
    write(os.path.join(a.out, "i0.f64"), special.i0(np.array([0.0, 1.0, 5.0, 13.0, 20.0])), np.float64)


def cmd_fir(a):
    os.makedirs(a.out, exist_ok=True)
    rng = np.random.default_rng(a.seed)
    n = a.firlen
    w = fir_window(n)
    h = sinc_taps(n, a.bw) * w
    j = np.arange(n)
    if a.kind == "cplx":
        h = h * np.exp(2j * np.pi * a.offset * j)
    else:
        h = h * np.cos(2 * np.pi * a.offset * j)
    x = noise(rng, a.block * a.nblocks, a.kind == "cplx")
    y = signal.lfilter(h, [1.0], x.astype(np.complex128 if a.kind == "cplx" else np.float64))
    dt = np.complex64 if a.kind == "cplx" else np.float32
    write(os.path.join(a.out, "input"), x, dt)
    write(os.path.join(a.out, "expected"), y, dt)
    write(os.path.join(a.out, "taps"), h, np.complex128 if a.kind == "cplx" else np.float64)


def kaiser_fd_taps(firlen, offset, bw):
    t = sinc_taps(firlen, bw) * kaiser(firlen)
    if offset > 0:
        return t * np.exp(2j * np.pi * offset * np.arange(firlen))
    return t.astype(np.complex128)


def cmd_kaiserfir(a):
    os.makedirs(a.out, exist_ok=True)
    rng = np.random.default_rng(a.seed)
    h = kaiser_fd_taps(a.firlen, a.offset, a.bw)
    x = noise(rng, a.block * a.nblocks, True)
    y = signal.lfilter(h, [1.0], x.astype(np.complex128))
    write(os.path.join(a.out, "input"), x, np.complex64)
    write(os.path.join(a.out, "expected"), y, np.complex64)


def cmd_interp(a):
    os.makedirs(a.out, exist_ok=True)
    rng = np.random.default_rng(a.seed)
    h = kaiser_fd_taps(a.firlen, 0.0, a.bw)
    x = noise(rng, a.block * a.nblocks, True)
    # zero insertion, sample k at position k * L, then the low-pass; the
    # factor L restores the level that the inserted zeros take away.
    y = a.factor * signal.upfirdn(h, x.astype(np.complex128), up=a.factor, down=1)
    y = y[: len(x) * a.factor]
    write(os.path.join(a.out, "input"), x, np.complex64)
    write(os.path.join(a.out, "expected"), y, np.complex64)


def cmd_antialias(a):
    os.makedirs(a.out, exist_ok=True)
    rng = np.random.default_rng(a.seed)
    n = a.firlen
    h = sinc_taps(n, a.bw) * fir_window(n) * np.cos(2 * np.pi * a.offset * np.arange(n))
    x = noise(rng, a.block * a.nblocks, False)
    y = signal.lfilter(h, [1.0], x.astype(np.float64))[:: a.factor]
    write(os.path.join(a.out, "input"), x, np.float32)
    write(os.path.join(a.out, "expected"), y, np.float32)


def cmd_firmr(a):
    """y[j] = sum_k h[k] x[j*D + q - k], with the history x[-1-i] = dly[i]."""
    h = np.fromfile(os.path.join(a.out, "taps.f32"), dtype=np.float32).astype(np.float64)
    x = np.fromfile(os.path.join(a.out, "input.c64"), dtype=np.complex64).astype(np.complex128)
    dly_path = os.path.join(a.out, "dly.c64")
    hist = np.zeros(len(h), dtype=np.complex128)
    if os.path.exists(dly_path):
        hist = np.fromfile(dly_path, dtype=np.complex64).astype(np.complex128)[::-1]
    xe = np.concatenate([hist, x])
    v = np.convolve(h, xe)[len(hist):len(hist) + len(x)]
    n_out = len(x) // a.down
    y = v[a.phase + a.down * np.arange(n_out)]
    write(os.path.join(a.out, "expected.c64"), y, np.complex64)


def stage_filters(tapsdir, factor):
    """Stage taps in running order for a decimation by factor = 2^b: the
    first stage (highest rate) uses filter b-1, the last one filter 0."""
    b = int(round(np.log2(factor)))
    if 2 ** b != factor:
        sys.exit("factor must be a power of two")
    return [np.fromfile(os.path.join(tapsdir, "filter%d.f32" % k), dtype=np.float32).astype(np.float64)
            for k in range(b - 1, -1, -1)]


def cmd_decim(a):
    os.makedirs(a.out, exist_ok=True)
    rng = np.random.default_rng(a.seed)
    x = noise(rng, a.block * a.nblocks, True)
    write(os.path.join(a.out, "input"), x, np.complex64)
    for factor in (int(v) for v in a.factors.split(",")):
        y = x.astype(np.complex128)
        for h in stage_filters(a.tapsdir, factor):
            # one decimate-by-two stage: filter, keep samples 0, 2, 4, ...;
            # a streaming stage has produced exactly half its input so far.
            y = signal.upfirdn(h, y, up=1, down=2)[: len(y) // 2]
        write(os.path.join(a.out, "expected_%d" % factor), y, np.complex64)


def cascade_gain(stages, f):
    """|H(f)| of the cascade for normalised input frequencies f (cycles per
    input sample): stage k runs at 1/2^k of the input rate."""
    g = np.ones_like(f, dtype=np.float64)
    for k, h in enumerate(stages):
        _, r = signal.freqz(h, worN=2 * np.pi * f * (2 ** k))
        g *= np.abs(r)
    return g


def cmd_decimresp(a):
    os.makedirs(a.out, exist_ok=True)
    stages = stage_filters(a.tapsdir, a.factor)
    freqs = np.array([float(v) for v in a.freqs.split(",")]) if a.freqs else np.zeros(0)
    write(os.path.join(a.out, "gain.f64"), cascade_gain(stages, freqs), np.float64)
    # figures on a dense grid: pass band |f| <= 0.4 fs_out, stop band = every
    # input frequency that aliases into the pass band, |f| >= 0.6 fs_out.
    fout = 1.0 / a.factor
    grid = np.linspace(-0.5, 0.5, 200001)
    g = cascade_gain(stages, grid)
    gdb = 20 * np.log10(np.maximum(g, 1e-15))
    passband = np.abs(grid) <= 0.4 * fout
    stopband = np.abs(grid) >= 0.6 * fout
    figures = [gdb[passband].min(), gdb[passband].max(),
               gdb[stopband].max() if stopband.any() else -300.0]
    write(os.path.join(a.out, "figures.f64"), figures, np.float64)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("windows")
    s.add_argument("out")
    for name in ("fir", "kaiserfir", "interp", "antialias"):
        s = sub.add_parser(name)
        s.add_argument("out")
        s.add_argument("--kind", default="cplx")
        s.add_argument("--firlen", type=int, default=64)
        s.add_argument("--block", type=int, default=1984)
        s.add_argument("--nblocks", type=int, default=4)
        s.add_argument("--offset", type=float, default=0.0)
        s.add_argument("--bw", type=float, default=0.5)
        s.add_argument("--factor", type=int, default=1)
        s.add_argument("--seed", type=int, default=1)
    s = sub.add_parser("firmr")
    s.add_argument("out")
    s.add_argument("--down", type=int, default=2)
    s.add_argument("--phase", type=int, default=0)
    s = sub.add_parser("decim")
    s.add_argument("out")
    s.add_argument("tapsdir")
    s.add_argument("factors")
    s.add_argument("--block", type=int, default=2048)
    s.add_argument("--nblocks", type=int, default=4)
    s.add_argument("--seed", type=int, default=1)
    s = sub.add_parser("decimresp")
    s.add_argument("out")
    s.add_argument("tapsdir")
    s.add_argument("factor", type=int)
    s.add_argument("freqs", nargs="?", default="")
    a = p.parse_args()
    {"windows": cmd_windows, "fir": cmd_fir, "kaiserfir": cmd_kaiserfir, "interp": cmd_interp,
     "antialias": cmd_antialias, "firmr": cmd_firmr, "decim": cmd_decim, "decimresp": cmd_decimresp}[a.cmd](a)


if __name__ == "__main__":
    main()
