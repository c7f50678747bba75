"""Measurements of a WAV file recorded by the program's audio aid, for the
sub-channel panel tests. Left (or only) channel, after <skip> seconds (a
negative <skip>: the last -<skip> seconds; "<from>:<to>": the stretch from
<from> to <to> seconds of the file). The spectra of "line" and "band" are
averaged over the sounding runs between gaps of silence (see wav_runs.py),
each of at least one Welch segment.

  sub_audio.py line <file.wav> <skip> <hz>
      "<line dB above floor> <peak Hz> <seconds of the runs>": Welch PSD (scipy, 8192-point Hann
      segments); the strongest bin within +-10 Hz of <hz> against the
      median of the PSD from 300 Hz to 1300 Hz without +-50 Hz around <hz>
      (the noise floor inside the narrowest sideband filter).
  sub_audio.py band <file.wav> <skip>
      "<-6 dB bandwidth Hz> <low Hz> <high Hz>": Welch PSD of the noise,
      smoothed over 100 Hz; the outermost frequencies around the maximum
      where the PSD is still within 6 dB of the passband level (the median
      of the bins within 3 dB of the maximum).
  sub_audio.py rms <file.wav> <skip>
      "<RMS dBFS> <seconds>" of the whole stretch, gaps included.
"""
import sys

import numpy as np
from scipy import signal
from scipy.io import wavfile

from wav_runs import sounding_runs


def load(path, skip):
    rate, data = wavfile.read(path)
    if data.ndim > 1:
        data = data[:, 0]
    x = data.astype(np.float64)
    if data.dtype == np.int16:
        x /= 32768.0
    elif data.dtype == np.int32:
        x /= 2147483648.0
    if isinstance(skip, tuple):
        return rate, x[int(skip[0] * rate):int(skip[1] * rate)]
    return rate, x[int(skip * rate):] if skip >= 0 else x[len(x) + int(skip * rate):]


def parse_skip(text):
    if ":" in text:
        a, b = text.split(":", 1)
        return (float(a), float(b))
    return float(text)


def main():
    mode, path, skip = sys.argv[1], sys.argv[2], parse_skip(sys.argv[3])
    rate, x = load(path, skip)
    if len(x) < rate // 4:
        print("nan nan nan")
        return
    if mode == "rms":
        rms = np.sqrt(np.mean(x * x))
        print("%.2f %.3f" % (20 * np.log10(rms + 1e-30), len(x) / rate))
        return
    # Welch over each run, the runs weighted by their segment counts.
    nperseg = min(8192, len(x))
    runs = sounding_runs(x, rate, nperseg)
    if not runs:
        print("nan nan nan")
        return
    p = 0
    for s, e in runs:
        f, q = signal.welch(x[s:e], fs=rate, window="hann", nperseg=nperseg)
        p = p + q * (e - s)
    p = p / sum(e - s for s, e in runs)
    if mode == "line":
        hz = float(sys.argv[4])
        near = (f > hz - 10) & (f < hz + 10)
        floor_band = (f > 300) & (f < 1300) & ~((f > hz - 50) & (f < hz + 50))
        peak = np.argmax(np.where(near, p, 0))
        floor = np.median(p[floor_band])
        print("%.2f %.2f %.3f" % (10 * np.log10(p[peak] / floor), f[peak], sum(e - s for s, e in runs) / rate))
        return
    if mode == "band":
        df = f[1] - f[0]
        k = max(1, int(round(100.0 / df)))
        s = np.convolve(p, np.ones(k) / k, mode="same")
        top = np.max(s)
        level = np.median(s[s > top / 2])
        inside = s >= level / 4
        i = int(np.argmax(s))
        lo = i
        while lo > 0 and inside[lo - 1]:
            lo -= 1
        hi = i
        while hi < len(s) - 1 and inside[hi + 1]:
            hi += 1
        print("%.1f %.1f %.1f" % (f[hi] - f[lo], f[lo], f[hi]))
        return
    raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
