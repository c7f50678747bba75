"""References for the composite analog demodulator tests (numpy / scipy).

Arguments: <in> <out>. Every request is a set of arrays that share a case
prefix "<k>_"; one run answers all of them (so a test starts Python once):

  <k>_tone = [rate, skip]        with <k>_left (and <k>_right): the strongest
        tone after the first `skip` samples - frequency (FFT peak refined by
        least squares), amplitude, DC and THD+N: the rms of what is left after
        removing DC and the fitted tone, in the measurement band from 20 Hz
        up (as audio analysers measure it), over the tone's rms.
        -> <k>_<ch>_freq, <k>_<ch>_amp, <k>_<ch>_dc, <k>_<ch>_thdn
  <k>_fit = [rate, skip, f1, f2, ...]  with <k>_left (and <k>_right):
        least-squares amplitudes of the given tones -> <k>_<ch>_amp; with both
        channels also of exp(+j 2 pi f t) and exp(-j 2 pi f t) in
        z = left + j right -> <k>_z_pos, <k>_z_neg.
  <k>_ifresp = [rate, bw, offset, f1, f2, ...]: magnitude in dB of the
        64-tap band-pass h[j] = B sinc(B (j - 32)) w[j] exp(j 2 pi F j)
        (Kaiser window, beta 13; B = bw / rate, F = offset / rate) at the
        frequencies (scipy.signal.freqz) -> <k>_db.
  <k>_aaresp = [rate, bw, f]: gain of the 64-tap real low-pass
        B sinc(B (j - 32)) w[j] at f -> <k>_gain.
  <k>_deemph = [tau, rate, f]: gain of y = (1 - c) x + c y[n-1],
        c = exp(-1 / (tau rate)), at f -> <k>_gain.
"""
import sys

import numpy as np
from scipy.optimize import minimize_scalar
from scipy.signal import freqz
from scipy.signal.windows import kaiser

from kalvex_refio import read_arrays, write_arrays

inp = read_arrays(sys.argv[1])
out = {}


def design_matrix(t, freqs):
    cols = [np.ones_like(t)]
    for f in freqs:
        cols.append(np.cos(2 * np.pi * f * t))
        cols.append(np.sin(2 * np.pi * f * t))
    return np.stack(cols, axis=1)


def lsq(x, t, freqs):
    a = design_matrix(t, freqs)
    coef, *_ = np.linalg.lstsq(a, x, rcond=None)
    return coef, x - a @ coef


def strongest_tone(x, rate):
    n = x.size
    t = np.arange(n) / rate
    spectrum = np.abs(np.fft.rfft((x - x.mean()) * np.hanning(n)))
    k = int(np.argmax(spectrum[1:])) + 1
    d = 0.0
    if 1 <= k < spectrum.size - 1:
        a, b, c = (np.log(spectrum[i] + 1e-30) for i in (k - 1, k, k + 1))
        if a - 2 * b + c != 0:
            d = 0.5 * (a - c) / (a - 2 * b + c)
    f0 = (k + d) * rate / n
    w = rate / n
    res = minimize_scalar(lambda f: np.sum(lsq(x, t, [f])[1] ** 2), bounds=(f0 - w, f0 + w), method="bounded",
                          options={"xatol": 1e-6})
    coef, resid = lsq(x, t, [res.x])
    spectrum = np.fft.rfft(resid)
    spectrum[np.fft.rfftfreq(n, 1.0 / rate) < 20.0] = 0.0
    resid = np.fft.irfft(spectrum, n)
    amp = np.hypot(coef[1], coef[2])
    thdn = np.sqrt(np.mean(resid ** 2)) / (amp / np.sqrt(2)) if amp > 0 else np.inf
    return res.x, amp, coef[0], thdn


def taps(n, b, f, real):
    j = np.arange(n)
    h = b * np.sinc(b * (j - n // 2)) * kaiser(n, 13.0, sym=True)
    return h if real else h * np.exp(2j * np.pi * f * j)


for key, val in inp.items():
    if key.endswith("_tone"):
        k = key[:-5]
        rate, skip = float(val[0]), int(val[1])
        for ch in ("left", "right"):
            if k + "_" + ch in inp:
                f, amp, dc, thdn = strongest_tone(inp[k + "_" + ch][skip:], rate)
                for name, v in (("freq", f), ("amp", amp), ("dc", dc), ("thdn", thdn)):
                    out["%s_%s_%s" % (k, ch, name)] = [v]
    elif key.endswith("_fit"):
        k = key[:-4]
        rate, skip, freqs = float(val[0]), int(val[1]), [float(v) for v in val[2:]]
        for ch in ("left", "right"):
            if k + "_" + ch in inp:
                x = inp[k + "_" + ch][skip:]
                coef, _ = lsq(x, np.arange(x.size) / rate, freqs)
                out["%s_%s_amp" % (k, ch)] = [np.hypot(coef[1 + 2 * i], coef[2 + 2 * i]) for i in range(len(freqs))]
        if k + "_left" in inp and k + "_right" in inp:
            z = inp[k + "_left"][skip:] + 1j * inp[k + "_right"][skip:]
            t = np.arange(z.size) / rate
            pos, neg = [], []
            for f in freqs:
                a = np.stack([np.exp(2j * np.pi * f * t), np.exp(-2j * np.pi * f * t), np.ones_like(t)], axis=1)
                coef, *_ = np.linalg.lstsq(a, z, rcond=None)
                pos.append(abs(coef[0]))
                neg.append(abs(coef[1]))
            out[k + "_z_pos"] = pos
            out[k + "_z_neg"] = neg
    elif key.endswith("_ifresp"):
        k = key[:-7]
        rate, bw, off = val[0], val[1], val[2]
        freqs = np.asarray(val[3:])
        _, resp = freqz(taps(64, bw / rate, off / rate, False), worN=2 * np.pi * freqs / rate)
        out[k + "_db"] = 20 * np.log10(np.abs(resp))
    elif key.endswith("_aaresp"):
        k = key[:-7]
        rate, bw, f = val
        _, resp = freqz(taps(64, bw / rate, 0.0, True), worN=[2 * np.pi * f / rate])
        out[k + "_gain"] = [abs(resp[0])]
    elif key.endswith("_deemph"):
        k = key[:-7]
        tau, rate, f = val
        c = np.exp(-1.0 / (tau * rate))
        _, resp = freqz([1 - c], [1, -c], worN=[2 * np.pi * f / rate])
        out[k + "_gain"] = [abs(resp[0])]

write_arrays(sys.argv[2], out)
