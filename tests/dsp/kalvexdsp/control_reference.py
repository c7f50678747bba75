"""Measurements of the channel-control tests.

For every case k the input holds "i<k>" and "q<k>" (left and right audio
channels, taken as one complex signal I + jQ) and "rate<k>". The output
"bw<k>" is the width in Hz of the band where the two-sided Welch power
spectral density (smoothed over 9 bins) is at least a quarter (-6 dB) of the
pass-band level (the median of the bins within 10 dB of the peak), "c<k>"
the power-weighted centre of that band.
"""
import sys

import numpy as np
from scipy.ndimage import median_filter
from scipy.signal import welch

from kalvex_refio import read_arrays, write_arrays


def band(i, q, fs):
    z = np.asarray(i, dtype=np.float64) + 1j * np.asarray(q, dtype=np.float64)
    f, p = welch(z, fs=fs, nperseg=2048, return_onesided=False, detrend=False)
    f = np.fft.fftshift(f)
    p = np.fft.fftshift(p)
    smooth = median_filter(p, size=9)
    # Pass-band level: the median over the bins within 10 dB of the peak.
    ref = np.median(smooth[smooth >= np.max(smooth) / 10])
    inside = smooth >= ref / 4
    df = f[1] - f[0]
    width = float(np.count_nonzero(inside) * df)
    centre = float(np.sum(f[inside] * p[inside]) / np.sum(p[inside]))
    return width, centre


def main():
    a = read_arrays(sys.argv[1])
    out = {}
    k = 0
    while f"i{k}" in a:
        w, c = band(a[f"i{k}"], a[f"q{k}"], float(a[f"rate{k}"][0]))
        out[f"bw{k}"] = [w]
        out[f"c{k}"] = [c]
        k += 1
    write_arrays(sys.argv[2], out)


if __name__ == "__main__":
    main()
