#!/usr/bin/env python3
"""Reference vectors for the primitive-layer tests, computed with numpy and
scipy.signal.

Usage: make_refs.py <output directory>

Writes one raw little-endian float64 file per array (<name>.f64) and a
manifest "cases.txt" with one line per case:
    <kind> <case name> <key>=<value> ...
The C++ tests read the manifest, load the arrays named in it and compare
their results with the references. Everything is seeded, so the files are
the same on every run.
"""
import os
import sys

import numpy as np
from scipy import signal

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rng = np.random.default_rng(20240611)
lines = []


def save(name, arr):
    arr = np.asarray(arr)
    if np.iscomplexobj(arr):
        flat = np.empty(arr.size * 2, dtype='<f8')
        flat[0::2] = arr.real.ravel()
        flat[1::2] = arr.imag.ravel()
    else:
        flat = arr.astype('<f8').ravel()
    flat.tofile(os.path.join(OUT, name + '.f64'))
    return name


def case(kind, name, **kv):
    lines.append(' '.join([kind, name] + ['%s=%s' % (k, v) for k, v in kv.items()]))


def f32(a):
    """Rounds to float32 (what the C++ side feeds), keeps float64 type."""
    if np.iscomplexobj(a):
        return a.real.astype(np.float32).astype(np.float64) + 1j * a.imag.astype(np.float32).astype(np.float64)
    return np.asarray(a).astype(np.float32).astype(np.float64)


def crandn(n):
    return f32(rng.standard_normal(n) + 1j * rng.standard_normal(n))


# ---- real FFT: numpy.fft.rfft of float32-rounded inputs, N = 1 .. 4096
for order in range(0, 13):
    n = 1 << order
    x = f32(rng.standard_normal(n))
    nm = 'rfft%d' % order
    save(nm + '_x', x)
    save(nm + '_X', np.fft.rfft(x))
    case('rfft', nm, order=order, x=nm + '_x', X=nm + '_X')

# ---- IIR: scipy.signal.lfilter with zi (transposed direct form II state)
def iir_case(name, b, a, n, cplx=False):
    b = f32(np.asarray(b, dtype=complex if cplx else float))
    a = f32(np.asarray(a, dtype=complex if cplx else float))
    order = max(len(a), len(b)) - 1
    x = crandn(n) if cplx else f32(rng.standard_normal(n))
    zi = crandn(order) * 0.5 if cplx else f32(rng.standard_normal(order) * 0.5)
    y, zf = signal.lfilter(b, a, x, zi=zi)
    save(name + '_b', b)
    save(name + '_a', a)
    save(name + '_x', x)
    save(name + '_zi', zi)
    save(name + '_y', y)
    save(name + '_zf', zf)
    case('iir', name, order=order, cplx=int(cplx), n=n, b=name + '_b', a=name + '_a', x=name + '_x',
         zi=name + '_zi', y=name + '_y', zf=name + '_zf')


iir_case('iir_o1', [0.3, 0.2], [1.0, -0.7], 400)
iir_case('iir_o1_dcrem', [1.0, -1.0], [1.0, -0.999], 400)
b2, a2 = signal.butter(2, 0.2)
iir_case('iir_o2', b2, a2, 600)
b6, a6 = signal.cheby1(6, 1.0, 0.3)
iir_case('iir_o6', b6, a6, 800)
iir_case('iir_a0', [2.0, 1.0, 0.5], [2.0, -1.0, 0.25], 300)
iir_case('iir_o2_cplx', [0.2 + 0.1j, 0.1 - 0.3j, 0.05j], [1.0, -0.5 + 0.6j, 0.3 - 0.1j], 500, cplx=True)
r, w0 = 0.98, 2 * np.pi * 0.05
iir_case('iir_res_cplx', [(1 - r) * np.sqrt(1 + r * r - 2 * r * np.cos(2 * w0)), 0, 0],
         [1.0, -2 * r * (2 * r / (1 + r * r)) * np.cos(w0), r * r], 700, cplx=True)

# Biquad cascade: scipy.signal.sosfilt with zi
sos = f32(signal.butter(6, 0.25, output='sos'))
x = f32(rng.standard_normal(900))
zi = f32(rng.standard_normal((sos.shape[0], 2)) * 0.3)
y, zf = signal.sosfilt(sos, x, zi=zi)
save('bq_sos', sos)
save('bq_x', x)
save('bq_zi', zi)
save('bq_y', y)
save('bq_zf', zf)
case('biquad', 'bq', nbq=sos.shape[0], n=900, sos='bq_sos', x='bq_x', zi='bq_zi', y='bq_y', zf='bq_zf')


# ---- FIR, single- and multi-rate.
# Reference: x preceded by its history is up-sampled (sample i at i*U + p),
# convolved with h, and every D-th value from q on is kept. Checked against
# scipy.signal.upfirdn where phases are 0 and the history is empty.
def fir_ref(h, x, hist, U, p, D, q):
    H = len(hist)
    xfull = np.concatenate([hist, x])
    u = np.zeros(len(xfull) * U, dtype=np.result_type(h, xfull))
    u[p::U] = xfull
    v = signal.fftconvolve(h, u) if len(u) * len(h) > 1e6 else np.convolve(h, u)
    iters = len(x) // D
    idx = np.arange(iters * U) * D + q + H * U
    return v[idx]


def fir_case(name, L, U, p, D, q, n_in, cplx_data, cplx_taps, with_hist):
    h = crandn(L) if cplx_taps else f32(rng.standard_normal(L) / np.sqrt(L))
    if cplx_taps:
        h = h / np.sqrt(L)
        h = f32(h)
    x = crandn(n_in) if cplx_data else f32(rng.standard_normal(n_in))
    dly_len = L if (U == 1 and D == 1) else (L + U - 1) // U
    if with_hist:
        hist = crandn(dly_len) if cplx_data else f32(rng.standard_normal(dly_len))
    else:
        hist = np.zeros(dly_len, dtype=x.dtype)
    y = fir_ref(h, x, hist, U, p, D, q)
    if not with_hist and p == 0 and q == 0:
        ref2 = signal.upfirdn(h, x, U, D)[:len(y)]
        assert np.allclose(ref2, y, rtol=1e-12, atol=1e-12), name
    dly = hist[::-1]  # most recent first
    # History after the whole input, most recent first.
    xfull = np.concatenate([hist, x[:(n_in // D) * D]])
    dly_after = xfull[::-1][:dly_len]
    save(name + '_h', h)
    save(name + '_x', x)
    save(name + '_dly', dly)
    save(name + '_dlyout', dly_after)
    save(name + '_y', y)
    case('fir', name, L=L, up=U, up_phase=p, down=D, down_phase=q, n=n_in, cplx_data=int(cplx_data),
         cplx_taps=int(cplx_taps), hist=int(with_hist), h=name + '_h', x=name + '_x', dly=name + '_dly',
         dlyout=name + '_dlyout', y=name + '_y')


fir_case('fir_sr_r1', 1, 1, 0, 1, 0, 300, False, False, True)
fir_case('fir_sr_r7', 7, 1, 0, 1, 0, 500, False, False, True)
fir_case('fir_sr_r64', 64, 1, 0, 1, 0, 5000, False, False, True)
fir_case('fir_sr_r255', 255, 1, 0, 1, 0, 3000, False, False, False)
fir_case('fir_sr_c64', 64, 1, 0, 1, 0, 4100, True, True, True)
fir_case('fir_sr_c33_rt', 33, 1, 0, 1, 0, 2500, True, False, True)
fir_case('fir_sr_c512', 512, 1, 0, 1, 0, 3000, True, True, False)
fir_case('fir_mr_d2_hb', 79, 1, 0, 2, 0, 4096, True, False, False)
fir_case('fir_mr_d2_q1', 23, 1, 0, 2, 1, 3000, True, False, True)
fir_case('fir_mr_d4', 4, 1, 0, 4, 3, 2000, True, False, True)
fir_case('fir_mr_u3', 30, 3, 0, 1, 0, 1000, True, True, False)
fir_case('fir_mr_u3_p2', 31, 3, 2, 1, 0, 1000, False, False, True)
fir_case('fir_mr_u2d3', 40, 2, 1, 3, 2, 3000, True, True, True)
fir_case('fir_mr_u5d7', 50, 5, 4, 7, 6, 2800, False, False, True)
fir_case('fir_mr_u4d4', 17, 4, 1, 4, 2, 1200, True, False, True)
fir_case('fir_mr_dab', 3000, 128, 0, 125, 0, 8000, True, False, False)

# ---- up- and down-sampling: upfirdn with h = [1] and plain slicing
for (U, ph, n) in [(1, 0, 10), (2, 1, 33), (4, 3, 50), (7, 0, 20)]:
    x = crandn(n)
    y = np.zeros(n * U, dtype=complex)
    y[ph::U] = x
    if ph == 0:
        assert np.allclose(signal.upfirdn([1.0], x, U, 1), y[:len(signal.upfirdn([1.0], x, U, 1))])
    nm = 'up_%d_%d' % (U, ph)
    save(nm + '_x', x)
    save(nm + '_y', y)
    case('sampleup', nm, factor=U, phase=ph, n=n, x=nm + '_x', y=nm + '_y')

for (D, ph, n) in [(1, 0, 10), (2, 1, 33), (4, 3, 50), (5, 0, 101), (3, 2, 2)]:
    x = f32(rng.standard_normal(n))
    y = x[ph::D]
    if ph == 0:
        assert np.allclose(signal.upfirdn([1.0], x, 1, D), y)
    nm = 'down_%d_%d' % (D, ph)
    save(nm + '_x', x)
    save(nm + '_y', y)
    case('sampledown', nm, factor=D, phase=ph, n=n, x=nm + '_x', y=nm + '_y')

# ---- tones: magn * exp(j (2 pi f n + phase)), generated in several calls
for i, (magn, f, ph, n) in enumerate([(1.0, 0.984, 0.0, 6000), (0.5, 0.016, 1.0, 5000), (2.0, 0.3, 6.2, 3000),
                                      (1.0, 0.0, 3.0, 100), (1.0, 0.5, 0.0, 77), (3.0, 0.123456, 0.5, 20000)]):
    k = np.arange(n)
    y = magn * np.exp(1j * (2 * np.pi * np.float64(np.float32(f)) * k + np.float64(np.float32(ph))))
    nm = 'tone%d' % i
    save(nm + '_y', y)
    case('tone', nm, magn=magn, freq=f, phase=ph, n=n, y=nm + '_y')

with open(os.path.join(OUT, 'cases.txt'), 'w') as fh:
    fh.write('\n'.join(lines) + '\n')
