#!/usr/bin/python3
"""Checks the emulated board's scene against the scene it is meant to be.

Usage: emu_scene_reference.py <case file> <samples file>

The case file holds "key value..." lines: clock <Hz>, ctl <control word>,
nco <word0> <word1> <word2> <word3>, frontend <byte0>, noise <amplitude>,
carrier <input> <Hz> <amplitude> (one line each), packets <g|s>... (g: a
packet made, s: one skipped). The samples file holds the int32 words of the
packets made, one after the other, as the board streams them.

The intended scene, built here from the board's rules: the control word's
low four bits give the rate (7, 3, 1, 0: 250 kS/s times 1, 2, 4, 8; 2048
samples per packet times the same), bits 4-7 the down-converters streamed
(in order, I and Q words interleaved), bit 8 (9) makes the second
down-converter of a band run on the first one's NCO word (1 on 0, 3 on 2).
Down-converter d sees input d when bit d of the front-end byte is set: each
carrier of that input as the two components +f and -f (complex exponentials
of the carrier's amplitude, phase 0 at the stream's first sample), shifted
by nco / 2^32 * clock and folded into (-clock/2, clock/2], kept when within
0.45 of the output rate of 0 Hz; plus complex Gaussian noise of that RMS
amplitude. Full scale is 2^30.

Prints per down-converter streamed:
  ddc <d> residual <RMS of samples minus the intended carriers> noise <RMS asked>
  ddc <d> carrier <Hz at baseband> want_db <level> got_db <level> bin_error <bins>
  ddc <d> whiteness <highest bin of the residual's averaged spectrum over its mean, dB>
"""
import sys

import numpy as np
from scipy.signal.windows import flattop

FULL = 2.0 ** 30


def read_case(path):
    case = {"carriers": [], "packets": []}
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            k = w[0]
            if k == "clock":
                case["clock"] = float(w[1])
            elif k == "ctl":
                case["ctl"] = int(w[1], 0)
            elif k == "nco":
                case["nco"] = [int(x) for x in w[1:5]]
            elif k == "frontend":
                case["frontend"] = int(w[1], 0)
            elif k == "noise":
                case["noise"] = float(w[1])
            elif k == "carrier":
                case["carriers"].append((int(w[1]), float(w[2]), float(w[3])))
            elif k == "packets":
                case["packets"] = w[1:]
    return case


def main():
    case = read_case(sys.argv[1])
    words = np.fromfile(sys.argv[2], dtype="<i4").astype(np.float64)
    ri = {7: 0, 3: 1, 1: 2, 0: 3}[case["ctl"] & 0xF]
    rate = 250000.0 * (1 << ri)
    spp = 2048 << ri
    ddcs = [d for d in range(4) if case["ctl"] >> (4 + d) & 1]
    made = [k for k, p in enumerate(case["packets"]) if p == "g"]
    rows = words.reshape(len(made) * spp, len(ddcs) * 2)
    # Sample numbers in the stream of the samples made.
    n = np.concatenate([np.arange(k * spp, (k + 1) * spp) for k in made]).astype(np.float64)
    clock = case["clock"]
    for col, d in enumerate(ddcs):
        x = (rows[:, 2 * col] + 1j * rows[:, 2 * col + 1]) / FULL
        nco = case["nco"][d]
        if d == 1 and case["ctl"] & 0x100:
            nco = case["nco"][0]
        if d == 3 and case["ctl"] & 0x200:
            nco = case["nco"][2]
        shift = nco / 2.0 ** 32 * clock
        comps = []
        if case["frontend"] >> d & 1:
            for inp, f, amp in case["carriers"]:
                if inp != d:
                    continue
                for sign in (1.0, -1.0):
                    fb = np.mod(sign * f + shift + clock / 2, clock) - clock / 2
                    if abs(fb) <= 0.45 * rate:
                        comps.append((fb, amp))
        ref = np.zeros_like(x)
        for fb, amp in comps:
            ref += amp * np.exp(2j * np.pi * np.mod(fb / rate * n, 1.0))
        res = x - ref
        print("ddc %d residual %.6e noise %.6e" % (d, np.sqrt(np.mean(np.abs(res) ** 2)), case["noise"]))
        # Frequency: Hann-windowed spectrum of the first packet made, peak
        # by parabolic interpolation of the log magnitude; level: the same
        # packet with a flat-top window (no scalloping), amplitude of a
        # complex exponential (window gain removed).
        seg = x[:spp]
        hann = np.hanning(spp)
        flat = flattop(spp, sym=False)
        spec = np.fft.fft(seg * hann)
        level = np.abs(np.fft.fft(seg * flat)) / flat.sum()
        freqs = np.fft.fftfreq(spp, 1.0 / rate)
        binw = rate / spp
        for fb, amp in comps:
            near = np.where(np.abs(freqs - fb) <= 3 * binw)[0]
            k = near[np.argmax(np.abs(spec[near]))]
            a, b, c = (np.log(np.abs(spec[(k + o) % spp]) + 1e-300) for o in (-1, 0, 1))
            p = 0.5 * (a - c) / (a - 2 * b + c)
            got = level[near].max()
            print("ddc %d carrier %.3f want_db %.3f got_db %.3f bin_error %.3f"
                  % (d, fb, 20 * np.log10(amp), 20 * np.log10(got), (freqs[k] + p * binw - fb) / binw))
        # Whiteness of the residual: averaged periodogram over 64-point
        # segments.
        m = 64
        segs = res[: len(res) // m * m].reshape(-1, m)
        psd = np.mean(np.abs(np.fft.fft(segs * np.hanning(m), axis=1)) ** 2, axis=0)
        print("ddc %d whiteness %.3f" % (d, 10 * np.log10(psd.max() / psd.mean())))


if __name__ == "__main__":
    main()
