#!/usr/bin/env python3
"""Checks decoded DAB+ audio in a WAV file (16-bit PCM) with numpy: the
dominant frequency of each channel, the tone's share of the power, and the
longest run of silence. Prints "key value" lines.

  dabplus_check.py FILE.wav [--skip-ms 200]
"""
import argparse
import sys
import wave

import numpy as np


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("wav")
    ap.add_argument("--skip-ms", type=float, default=200.0, help="start of the analysis")
    a = ap.parse_args(argv)
    with wave.open(a.wav, "rb") as w:
        rate, ch, n = w.getframerate(), w.getnchannels(), w.getnframes()
        data = np.frombuffer(w.readframes(n), dtype="<i2").reshape(-1, ch).astype(float)
    print("rate %d" % rate)
    print("channels %d" % ch)
    print("frames %d" % n)
    print("seconds %.4f" % (n / rate))
    x = data[int(a.skip_ms * 1e-3 * rate):]
    for c in range(ch):
        v = x[:, c]
        if len(v) < 1024:
            print("ch%d_peak_hz 0" % c)
            continue
        win = np.hanning(len(v))
        spec = np.abs(np.fft.rfft(v * win)) ** 2
        freqs = np.fft.rfftfreq(len(v), 1.0 / rate)
        k = int(np.argmax(spec[1:])) + 1
        band = (freqs > freqs[k] - 20) & (freqs < freqs[k] + 20)
        share = spec[band].sum() / max(spec[1:].sum(), 1e-30)
        print("ch%d_peak_hz %.2f" % (c, freqs[k]))
        print("ch%d_tone_share %.4f" % (c, share))
        print("ch%d_rms %.1f" % (c, np.sqrt(np.mean(v ** 2))))
    # Longest run of frames where every channel is exactly 0.
    silent = np.all(x == 0, axis=1)
    longest, run = 0, 0
    for s in silent:
        run = run + 1 if s else 0
        longest = max(longest, run)
    print("longest_silence_ms %.3f" % (1e3 * longest / rate))
    if ch == 2:
        l, r = x[:, 0], x[:, 1]
        den = np.sqrt(np.sum(l * l) * np.sum(r * r))
        print("lr_correlation %.4f" % (np.sum(l * r) / den if den > 0 else 0.0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
