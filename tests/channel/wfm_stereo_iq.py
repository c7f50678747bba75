"""Pre-emphasised FM stereo test signal as the emulated board's raw I/Q file.

Usage: wfm_stereo_iq.py OUT [--tau 50e-6] [--seconds 0.1]

Left: a 1 kHz sine, right: a 3 kHz sine at half the level; each passes a
first-order pre-emphasis 1 + j w tau (applied exactly to the sines: gain
sqrt(1 + (w tau)^2), phase atan(w tau)). Multiplex (ITU-R BS.450):
  dev * [(L + R) / 2 + (L - R) / 2 * sin(2 wp t)] + pilot_dev * sin(wp t)
with wp = 2 pi 19 kHz, FM-modulated to complex base-band at 2 MS/s and
written as little-endian int32 I, Q pairs at half of 2^30 full scale.
Every tone has a whole number of periods in the file and the multiplex has
zero mean, so the file loops without a phase step.
"""
import argparse

import numpy as np

RATE = 2000000.0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--tau", type=float, default=50e-6)
    p.add_argument("--seconds", type=float, default=0.1)
    p.add_argument("--dev", type=float, default=40000.0)
    p.add_argument("--pilot-dev", type=float, default=6750.0)
    a = p.parse_args()

    n = int(round(a.seconds * RATE))
    t = np.arange(n) / RATE

    def emphasised(freq, level):
        w = 2 * np.pi * freq
        return level * np.sqrt(1 + (w * a.tau) ** 2) * np.sin(w * t + np.arctan(w * a.tau))

    left = emphasised(1000.0, 1.0)
    right = emphasised(3000.0, 0.5)
    wp = 2 * np.pi * 19000.0
    mpx = a.dev * ((left + right) / 2 + (left - right) / 2 * np.sin(2 * wp * t)) + a.pilot_dev * np.sin(wp * t)
    phase = 2 * np.pi * np.cumsum(mpx) / RATE
    iq = np.exp(1j * phase) * (0.5 * 2.0 ** 30)
    out = np.empty(2 * n, dtype="<i4")
    out[0::2] = np.round(iq.real).astype(np.int64)
    out[1::2] = np.round(iq.imag).astype(np.int64)
    out.tofile(a.out)


if __name__ == "__main__":
    main()
