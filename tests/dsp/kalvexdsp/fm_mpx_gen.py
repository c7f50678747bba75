"""FM broadcast test signals: stereo multiplex with RDS, FM-modulated to
complex base-band.

Multiplex (ITU-R BS.450), in Hz of deviation:
  audio_dev * [(L + R) / 2 + (L - R) / 2 * sin(2 wp t)]
  + pilot_dev * sin(wp t)
  + rds_dev * s(t) * sin(3 wp t + rds_phase)
  + tone_dev * sin(2 pi tone_freq t)
with wp = 2 pi pilot_freq and L, R = sin(2 pi audio_freq t) or 0 by
--audio (mono: L = R; left: R = 0; right: L = 0; none).

RDS (IEC 62106): groups built from PI, PS and radiotext (0A, 0B, 2A, 2B),
blocks of 16 information bits and a 10-bit checkword (generator
x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1, computed by polynomial division)
plus the offset word, sent MSB first at 1187.5 bit/s, differentially
encoded (e[n] = e[n-1] xor d[n]), bi-phase coded (e = 1: +impulse, then
-impulse half a bit later) and shaped by H(f) = cos(pi f td / 4) up to
f = 2 / td. s(t) is normalised to a peak of 1.

--flip-bit N inverts data bit N (counted over the sent blocks, before the
differential coding), which makes exactly one received bit wrong.

The complex base-band exp(j 2 pi int(mpx) dt) (plus an optional carrier
offset) gets white complex Gaussian noise at --snr dB: carrier power over
the noise power in the whole sampled band (the sample rate).

Usage: fm_mpx_gen.py OUT [options]   writes OUT as float32 I, Q pairs.
"""
import argparse
import sys
from fractions import Fraction

import numpy as np

RDS_RATE = 1187.5
GEN = 0x5B9
OFFSETS = {"A": 0x0FC, "B": 0x198, "C": 0x168, "Cp": 0x350, "D": 0x1B4}


def checkword(info):
    r = info << 10
    for i in range(25, 9, -1):
        if (r >> i) & 1:
            r ^= GEN << (i - 10)
    return r & 0x3FF


def block(info, offset):
    return ((info & 0xFFFF) << 10) | (checkword(info & 0xFFFF) ^ OFFSETS[offset])


def rt_text(rt, version_b):
    n = 32 if version_b else 64
    t = rt.encode("latin-1")[:n]
    if len(t) < n:
        t = t + b"\r"
    return t.ljust(((len(t) + 3) // 4) * 4 if not version_b else ((len(t) + 1) // 2) * 2, b" ")


def groups(pi, ps, rt, pattern, count, pty=10, ab=0):
    """Blocks of count groups, cycling through the pattern; PS and RT segments
    cycle independently."""
    ps = ps.encode("latin-1").ljust(8, b" ")[:8]
    rta = rt_text(rt, False)
    rtb = rt_text(rt, True)
    ps_seg = 0
    rt_seg = {"A": 0, "B": 0}
    out = []
    for g in range(count):
        kind = pattern[g % len(pattern)]
        gtype, ver = int(kind[0]), kind[1]
        vb = 1 if ver == "B" else 0
        b = (gtype << 12) | (vb << 11) | (0 << 10) | ((pty & 31) << 5)
        if gtype == 0:
            s = ps_seg
            ps_seg = (ps_seg + 1) % 4
            b |= s
            c_info = pi if vb else 0xE0CD
            d_info = (ps[2 * s] << 8) | ps[2 * s + 1]
        elif gtype == 2:
            text = rtb if vb else rta
            nseg = len(text) // (2 if vb else 4)
            s = rt_seg[ver] % nseg
            rt_seg[ver] += 1
            b |= ((ab & 1) << 4) | s
            if vb:
                c_info = pi
                d_info = (text[2 * s] << 8) | text[2 * s + 1]
            else:
                c_info = (text[4 * s] << 8) | text[4 * s + 1]
                d_info = (text[4 * s + 2] << 8) | text[4 * s + 3]
        else:
            raise ValueError("group " + kind)
        out += [block(pi, "A"), block(b, "B"), block(c_info, "Cp" if vb else "C"), block(d_info, "D")]
    return out


def bits_of(blocks):
    bits = []
    for w in blocks:
        bits += [(w >> (25 - i)) & 1 for i in range(26)]
    return np.array(bits, dtype=np.int8)


def shaping_pulse(fi, span_bits=8):
    """h(t) = IFT of cos(pi f td / 4), |f| <= 2 / td, sampled at fi."""
    td = 1.0 / RDS_RATE
    t = np.arange(-span_bits * td, span_bits * td, 1.0 / fi)
    a = np.pi * td / 4.0
    b = 2.0 * np.pi * t
    bf = b * 2.0 / td
    den = a * a - b * b
    with np.errstate(divide="ignore", invalid="ignore"):
        h = np.cos(bf) * 2.0 * a / den
    # At b = +-a (t = +-td / 8) the limit is F (the band edge 2 / td).
    sing = np.abs(den) < 1e-9 * a * a
    h[sing] = 2.0 / td
    return h * np.hanning(len(h) + 2)[1:-1]


def rds_baseband(bits, fs, n):
    """Differential and bi-phase coding and shaping; n samples at fs."""
    e = np.bitwise_xor.accumulate(np.concatenate(([0], bits)))[1:]
    sym = 2.0 * e - 1.0
    spb = 64
    fi = RDS_RATE * spb  # 76000 Hz: 64 samples per bit
    x = np.zeros(len(sym) * spb)
    x[0::spb] = sym
    x[spb // 2::spb] = -sym
    s = np.convolve(x, shaping_pulse(fi), mode="same")
    from scipy.signal import resample_poly  # imported only when RDS is made (slow import)

    ratio = Fraction(fs / fi).limit_denominator(1000)
    y = resample_poly(s, ratio.numerator, ratio.denominator)
    if len(y) < n:
        y = np.concatenate((y, np.zeros(n - len(y))))
    y = y[:n]
    peak = np.max(np.abs(y))
    return y / peak if peak > 0 else y


def make(args):
    fs = args.rate
    n = int(round(args.seconds * fs))
    t = np.arange(n) / fs
    wp = 2 * np.pi * args.pilot_freq
    a = np.sin(2 * np.pi * args.audio_freq * t)
    z = np.zeros(n)
    left, right = {"mono": (a, a), "left": (a, z), "right": (z, a), "none": (z, z)}[args.audio]
    mpx = args.audio_dev * ((left + right) / 2 + (left - right) / 2 * np.sin(2 * wp * t))
    mpx += args.pilot_dev * np.sin(wp * t)
    if args.tone_dev:
        mpx += args.tone_dev * np.sin(2 * np.pi * args.tone_freq * t)
    if args.rds_dev:
        pattern = args.groups.split(",")
        ngroups = int(np.ceil(args.seconds * RDS_RATE / 104.0)) + 2
        blocks = groups(int(args.pi, 16), args.ps, args.rt, pattern, ngroups, ab=args.ab)
        bits = bits_of(blocks)
        for b in args.flip_bit:
            bits[b] ^= 1
        s = rds_baseband(bits, fs, n)
        mpx += args.rds_dev * s * np.sin(3 * wp * t + np.deg2rad(args.rds_phase))
    phase = 2 * np.pi * np.cumsum(mpx) / fs + 2 * np.pi * args.carrier_offset * t
    iq = np.exp(1j * phase)
    if args.snr is not None:
        rng = np.random.default_rng(args.seed)
        sigma = np.sqrt(10 ** (-args.snr / 10) / 2)
        iq = iq + sigma * (rng.standard_normal(n) + 1j * rng.standard_normal(n))
    out = np.empty(2 * n, dtype=np.float32)
    out[0::2] = iq.real
    out[1::2] = iq.imag
    return out


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--rate", type=float, default=250000.0)
    p.add_argument("--seconds", type=float, default=1.0)
    p.add_argument("--audio", default="none", choices=["none", "mono", "left", "right"])
    p.add_argument("--audio-freq", type=float, default=1000.0)
    p.add_argument("--audio-dev", type=float, default=60000.0)
    p.add_argument("--pilot-dev", type=float, default=6750.0)
    p.add_argument("--pilot-freq", type=float, default=19000.0)
    p.add_argument("--rds-dev", type=float, default=0.0)
    p.add_argument("--rds-phase", type=float, default=0.0)
    p.add_argument("--pi", default="D3C2")
    p.add_argument("--ps", default="ORVANE  ")
    p.add_argument("--rt", default="")
    p.add_argument("--ps-hex", default=None, help="PS as hexadecimal RDS character codes (overrides --ps)")
    p.add_argument("--rt-hex", default=None, help="radiotext as hexadecimal RDS character codes (overrides --rt)")
    p.add_argument("--groups", default="0A,2A")
    p.add_argument("--ab", type=int, default=0)
    p.add_argument("--flip-bit", type=int, action="append", default=[])
    p.add_argument("--tone-freq", type=float, default=0.0)
    p.add_argument("--tone-dev", type=float, default=0.0)
    p.add_argument("--carrier-offset", type=float, default=0.0)
    p.add_argument("--snr", type=float, default=None)
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args(argv)
    # Character codes outside ASCII pass through latin-1 one to one.
    if args.ps_hex is not None:
        args.ps = bytes.fromhex(args.ps_hex).decode("latin-1")
    if args.rt_hex is not None:
        args.rt = bytes.fromhex(args.rt_hex).decode("latin-1")
    make(args).tofile(args.out)


if __name__ == "__main__":
    main(sys.argv[1:])
