"""References for the demodulation kernels (numpy / scipy).

Arguments: <in> <out>
Per case the inputs are "<kind>.<c>.x" (complex IF, interleaved I/Q),
"<kind>.<c>.p" (parameters) and, for measurements, "<kind>.<c>.out" (the
kernel's output). Measurements fit a + sum_k (b_k cos + c_k sin)(2 pi f_k t)
by least squares over the samples from "first" on and report the constant
and the amplitudes.

am   p = rate, fm, first       -> y = |x|; dc, amp, depth of out
fm   p = bw, fraction, rate, fm, first
                               -> k, fullscale, y = clip(K arg(x[n] conj x[n-1]))
                                  with x[-1] = 0, below -1 -> -1, above 1 ->
                                  0.9999; amp (at fm) of out
sam  p = rate, block, quad, fm, first
                               -> gains (b, alpha, beta), y (2 I', or
                                  interleaved (I'+Q', I'-Q') when quad),
                                  lock (counter after each block); dc, amp,
                                  depth of out (the left channel when quad)
ssb  p = rate, lo, hi, f1, f2, first
                               -> y = Re x; ideal sideband filter of x by FFT
                                  mask (lo <= f <= hi), real part: ref_a1,
                                  ref_a2 amplitudes at |f1|, |f2|; a1, a2 of out
"""
import math
import sys

import numpy as np

from kalvex_refio import cplx, interleave, read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
out = {}


def fit(y, rate, freqs, first):
    y = np.asarray(y, dtype=np.float64)[int(first):]
    t = np.arange(y.size) / rate
    cols = [np.ones_like(t)]
    for f in freqs:
        cols += [np.cos(2 * np.pi * f * t), np.sin(2 * np.pi * f * t)]
    coef, *_ = np.linalg.lstsq(np.stack(cols, axis=1), y, rcond=None)
    amps = [math.hypot(coef[1 + 2 * k], coef[2 + 2 * k]) for k in range(len(freqs))]
    return coef[0], amps


def am(c, x, p):
    rate, fm, first = p
    out["am.%s.y" % c] = np.abs(x)
    if "am.%s.out" % c in inp:
        dc, (a,) = fit(inp["am.%s.out" % c], rate, [fm], first)
        out["am.%s.dc" % c] = [dc]
        out["am.%s.amp" % c] = [a]
        out["am.%s.depth" % c] = [a / dc]


def fm(c, x, p):
    bw, frac, rate, fmod, first = p
    m = max(bw, frac * rate / 5.0)
    k = frac * rate / (math.pi * m)
    prev = np.concatenate([[0j], x[:-1]])
    d = np.angle(x * np.conj(prev)) * k
    d = np.where(d < -1.0, -1.0, np.where(d > 1.0, 0.9999, d))
    out["fm.%s.k" % c] = [k]
    out["fm.%s.fullscale" % c] = [m / (2 * frac)]
    out["fm.%s.y" % c] = d
    if "fm.%s.out" % c in inp:
        _, (a,) = fit(inp["fm.%s.out" % c], rate, [fmod], first)
        out["fm.%s.amp" % c] = [a]


def sam(c, x, p):
    rate, block, quad, fmod, first = p
    block = int(block)
    b = math.tan(0.1 * math.pi / (0.001 * rate))
    alpha = 4 * 1.414 * b
    beta = 4 * b * b
    out["sam.%s.gains" % c] = [b, alpha, beta]
    theta = e1 = s1 = integ = avg_i = avg_q = 0.0
    lock = 0
    locks = []
    two_pi = 2 * math.pi
    xs_i = x.real.tolist()
    xs_q = x.imag.tolist()
    y = np.empty(x.size, dtype=np.complex128 if int(quad) else np.float64)
    for n in range(x.size):
        i, q = xs_i[n], xs_q[n]
        cth, sth = math.cos(theta), math.sin(-theta)
        i1 = cth * i + sth * q
        q1 = sth * i - cth * q
        y[n] = complex(i1 + q1, i1 - q1) if int(quad) else 2.0 * i1
        avg_i = 0.999 * avg_i + i1
        avg_q = 0.999 * avg_q + q1
        if abs(avg_q) < avg_i:
            lock = min(lock + 1, 4192)
        else:
            lock = max(lock - 1, 0)
        s = q1 + e1
        integ += beta * (s + s1)
        theta = math.fmod(theta + alpha * s + integ, two_pi)
        if theta < 0:
            theta += two_pi
        e1, s1 = q1, s
        if (n + 1) % block == 0 or n + 1 == x.size:
            locks.append(lock)
    out["sam.%s.y" % c] = interleave(y) if int(quad) else y
    out["sam.%s.lock" % c] = locks
    if "sam.%s.out" % c in inp:
        dc, (a,) = fit(inp["sam.%s.out" % c], rate, [fmod], first)
        out["sam.%s.dc" % c] = [dc]
        out["sam.%s.amp" % c] = [a]
        out["sam.%s.depth" % c] = [a / dc]


def ssb(c, x, p):
    rate, lo, hi, f1, f2, first = p
    out["ssb.%s.y" % c] = x.real
    spectrum = np.fft.fft(x)
    f = np.fft.fftfreq(x.size, 1.0 / rate)
    ideal = np.fft.ifft(np.where((f >= lo) & (f <= hi), spectrum, 0)).real
    _, (r1, r2) = fit(ideal, rate, [abs(f1), abs(f2)], first)
    out["ssb.%s.ref_a1" % c] = [r1]
    out["ssb.%s.ref_a2" % c] = [r2]
    if "ssb.%s.out" % c in inp:
        _, (a1, a2) = fit(inp["ssb.%s.out" % c], rate, [abs(f1), abs(f2)], first)
        out["ssb.%s.a1" % c] = [a1]
        out["ssb.%s.a2" % c] = [a2]


kinds = {"am": am, "fm": fm, "sam": sam, "ssb": ssb}
for key in sorted(inp):
    parts = key.split(".")
    if len(parts) == 3 and parts[2] == "x" and parts[0] in kinds:
        kinds[parts[0]](parts[1], cplx(inp[key]), inp["%s.%s.p" % (parts[0], parts[1])].tolist())

write_arrays(sys.argv[2], out)
