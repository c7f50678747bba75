#!/usr/bin/env python3
"""Level of a tone band in a stretch of a WAV file recorded by the program's
audio aid.

Usage: wav_band_level.py <file.wav> <from>:<to> <centre Hz> <half width Hz>
<from> and <to> are seconds of the file. Prints "<level dB> <seconds
analysed>": the power of the left (or only) channel between centre - half
width and centre + half width (scipy Welch, Hann, 4 Hz resolution), in dB
of full scale. The band power does not depend on where the tone falls
between two FFT bins. The whole stretch counts, silence included: an
output with no line at the centre is quiet enough to be mostly zeros in 16
bits, so gaps of silence cannot be told from it here."""
import sys

import numpy as np
from scipy.io import wavfile
from scipy.signal import welch



def main():
    rate, data = wavfile.read(sys.argv[1])
    a, b = (float(v) for v in sys.argv[2].split(":", 1))
    centre, half = float(sys.argv[3]), float(sys.argv[4])
    if data.ndim > 1:
        data = data[:, 0]
    x = data.astype(np.float64)
    if data.dtype == np.int16:
        x /= 32768.0
    x = x[int(a * rate):int(b * rate)]
    seconds = len(x) / rate
    if seconds < 1.0:
        print("-999 %.3f" % seconds)
        return
    f, p = welch(x, fs=rate, window="hann", nperseg=rate // 4, scaling="density")
    band = (f >= centre - half) & (f <= centre + half)
    power = np.sum(p[band]) * (f[1] - f[0])
    print("%.3f %.3f" % (10.0 * np.log10(power + 1e-30), seconds))


if __name__ == "__main__":
    main()
