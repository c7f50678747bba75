"""Strongest tone of a WAV file recorded by the program's audio aid.

Usage: wav_tone.py <file.wav> <skip seconds>
Prints "<frequency Hz> <level dBFS> <seconds analysed>" for the left (or
only) channel after the first <skip> seconds (a negative <skip>: the last
-<skip> seconds; "<from>:<to>": the stretch from <from> to <to> seconds of
the file): Hann-windowed FFT, zero-padded to four times its length, the peak
bin refined by a parabola through the log magnitudes of its neighbours.
Gaps of silence (see wav_runs.py) are left out: each sounding run of at
least 0.25 s is measured on its own, and the frequency and amplitude are
the means over the runs weighted by their lengths; the seconds analysed are
those of the runs. Prints "0 -999 <seconds>" when fewer than 0.5 s remain.
"""
import sys

import numpy as np
from scipy.io import wavfile

from wav_runs import sounding_runs


def tone(x, rate):
    """(frequency Hz, amplitude) of the strongest tone of x."""
    w = np.hanning(len(x))
    n = 1 << int(np.ceil(np.log2(4 * len(x))))
    spec = np.abs(np.fft.rfft(x * w, n))
    k = int(np.argmax(spec[1:-1])) + 1
    a, b, c = np.log(spec[k - 1:k + 2] + 1e-30)
    d = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    return (k + d) * rate / n, 2 * spec[k] / np.sum(w)


def main():
    rate, data = wavfile.read(sys.argv[1])
    skip = sys.argv[2]
    if data.ndim > 1:
        data = data[:, 0]
    x = data.astype(np.float64)
    if data.dtype == np.int16:
        x /= 32768.0
    elif data.dtype == np.int32:
        x /= 2147483648.0
    if ":" in skip:
        a, b = skip.split(":", 1)
        x = x[int(float(a) * rate):int(float(b) * rate)]
    else:
        x = x[int(float(skip) * rate):]
    runs = sounding_runs(x, rate, int(0.25 * rate))
    lengths = np.array([e - s for s, e in runs], dtype=np.float64)
    seconds = np.sum(lengths) / rate
    if seconds < 0.5:
        print("0 -999 %.3f" % seconds)
        return
    tones = np.array([tone(x[s:e], rate) for s, e in runs])
    f = np.sum(tones[:, 0] * lengths) / np.sum(lengths)
    amplitude = np.sum(tones[:, 1] * lengths) / np.sum(lengths)
    level = 20 * np.log10(amplitude + 1e-30)
    print("%.4f %.2f %.3f" % (f, level, seconds))


if __name__ == "__main__":
    main()
