"""Stereo separation of a decoder's output, for the wide-band FM tests.

For every case k the input holds "l<k>" and "r<k>" (the two channels of the
decoded audio), "rate<k>" (their sample rate) and "freq<k>" (the frequency
of the tone sent in one channel only). Each channel is fitted by least
squares with cos, sin and DC at that frequency; the output holds "al<k>"
and "ar<k>" (the tone's amplitude in each channel) and "sep<k>", the
separation 20 log10(max / min) in dB of the louder over the quieter one.
"""
import sys

import numpy as np

from kalvex_refio import read_arrays, write_arrays


def amplitude(x, fs, f):
    x = np.asarray(x, dtype=np.float64)
    t = np.arange(x.size) / fs
    m = np.column_stack([np.cos(2 * np.pi * f * t), np.sin(2 * np.pi * f * t), np.ones_like(t)])
    coef, *_ = np.linalg.lstsq(m, x, rcond=None)
    return float(np.hypot(coef[0], coef[1]))


def main():
    arrays = read_arrays(sys.argv[1])
    out = {}
    k = 0
    while f"l{k}" in arrays:
        fs = float(arrays[f"rate{k}"][0])
        f = float(arrays[f"freq{k}"][0])
        al = amplitude(arrays[f"l{k}"], fs, f)
        ar = amplitude(arrays[f"r{k}"], fs, f)
        lo = max(min(al, ar), 1e-30)
        out[f"al{k}"] = [al]
        out[f"ar{k}"] = [ar]
        out[f"sep{k}"] = [20.0 * np.log10(max(al, ar) / lo)]
        k += 1
    write_arrays(sys.argv[2], out)


if __name__ == "__main__":
    main()
