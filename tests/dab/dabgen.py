"""DAB transmission mode I test signals (ETSI EN 300 401), complex base-band.

What is sent, frame by frame (96 ms, 196608 samples at 2.048 MS/s, clause 14):
  - null symbol (2656 samples), empty or carrying the TII comb of each
    transmitter in the frames of even index (clause 14.8);
  - phase reference symbol (clause 14.3.2) and 75 D-QPSK data symbols of
    2552 samples (504 guard + 2048 useful), 1536 carriers, frequency
    interleaved (clause 14.6);
  - FIC: 12 FIBs per frame with CRC (clause 5.2), in 4 FIB groups, each
    energy-dispersed (clause 10) and convolutionally coded with the FIC
    puncturing (clause 11.2): FIG 0/0 (CIF count running) in the first FIB of
    every frame, then a carousel of FIG 0/1 long form, 0/2, 0/17, 1/0 and 1/1;
  - MSC: 4 CIFs; each sub-channel carries one logical frame per CIF (a
    counter pattern, see --payload, or random bytes),
    energy-dispersed, EEP-coded (clause 11.3.2) and time-interleaved
    (clause 12); capacity units without a sub-channel carry random bits.

Channel: each transmitter (TII main, sub, delay, level) sends the same frames
with its own TII comb, delayed by whole samples at 2.048 MS/s and scaled;
further paths (delay, gain) are added to the sum; then a carrier offset, white
Gaussian noise at an SNR measured over 1.536 MHz (signal power during the data
symbols over the noise power in 1.536 MHz), and gaps (zeroed or dropped
samples).

Outputs: --f32: complex float32 (I, Q interleaved) at 2.048 MS/s;
--i32: int32 I, Q at 2.000 MS/s (resample_poly(125, 128), x 2^30);
--json: sidecar describing what was sent.

  dabgen.py --seconds 3 --f32 dab.cf32 --i32 dab.iq32 --json dab.json
  dabgen.py --seconds 5 --snr 8 --freq-offset 1234 --path 60:-6 --tii 39:5 --tii 12:7:40:-3 ...
"""
import argparse
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dab_conv_ref as cc  # noqa: E402
import dabplus  # noqa: E402

# Clause 14.1, transmission mode I.
FS = 2048000
T_NULL = 2656
T_U = 2048
T_GUARD = 504
T_S = T_U + T_GUARD
L_SYMBOLS = 76
K_CARRIERS = 1536
T_FRAME = T_NULL + L_SYMBOLS * T_S  # 196608
CU_PER_CIF = 864
CIF_BITS = CU_PER_CIF * 64
FIC_GROUP_CODED = 2304
BITS_PER_SYMBOL = 2 * K_CARRIERS

# Clause 14.3.2, mode I: carrier blocks of 32 (k' = first carrier), index i of
# the time-frequency-phase parameter h and the phase step n.
PRS_BLOCKS = (
    [(-768 + 32 * j, [0, 1, 2, 3][j % 4], n) for j, n in enumerate(
        [1, 2, 0, 1, 3, 2, 2, 3, 2, 1, 2, 3, 1, 2, 3, 3, 2, 2, 2, 1, 1, 3, 1, 2])]
    + [(1 + 32 * j, [0, 3, 2, 1][j % 4], n) for j, n in enumerate(
        [3, 1, 1, 1, 2, 2, 1, 0, 2, 2, 3, 3, 0, 2, 1, 3, 3, 3, 3, 0, 3, 0, 1, 1])]
)
PRS_H = [
    "0200001120002211" * 2,
    "0323013021232330" * 2,
    "0002021322022013" * 2,
    "0121033223212132" * 2,
]


def prs_phase_quarters():
    """{k: phi_k / (pi / 2)} for the 1536 carriers of the phase reference symbol."""
    q = {}
    for k0, i, n in PRS_BLOCKS:
        for j in range(32):
            q[k0 + j] = (int(PRS_H[i][j]) + n) % 4
    return q


PRS_Q = prs_phase_quarters()
CARRIERS = np.array([k for k in range(-768, 769) if k != 0])


def prs_vector():
    """z_{1,k} = exp(j phi_k) over CARRIERS."""
    return np.exp(1j * np.pi / 2 * np.array([PRS_Q[k] for k in CARRIERS]))


def frequency_interleaving():
    """Clause 14.6.1, mode I: F(n) = carrier index k of the n-th QPSK symbol."""
    pi = [0]
    for _ in range(2047):
        pi.append((13 * pi[-1] + 511) % 2048)
    d = [p for p in pi if 256 <= p <= 1792 and p != 1024]
    assert len(d) == K_CARRIERS
    return np.array(d) - 1024


FREQ_F = frequency_interleaving()


def tii_patterns():
    """Clause 14.8, mode I: main identifier p -> the 4 of 8 comb groups b,
    rows of the table in ascending order, b = 0 as the leftmost column."""
    rows = [v for v in range(256) if bin(v).count("1") == 4]
    return [[b for b in range(8) if (v >> (7 - b)) & 1] for v in rows], rows


TII_GROUPS, TII_PATTERN_BYTES = tii_patterns()


def tii_carriers(main, sub):
    """Carriers k of A_{c,p}(k) = 1 (the first of each pair; k + 1 also sends)."""
    ks = []
    for b in TII_GROUPS[main]:
        for quarter in range(4):
            k = -768 + 384 * quarter + 2 * sub + 48 * b
            if quarter >= 2:
                k += 1
            ks.append(k)
    return sorted(ks)


def carrier_bins(ks):
    return np.asarray(ks) % T_U


def ofdm_symbol(values, ks):
    """Useful part of one symbol: sum of values_k exp(j 2 pi k t / T_U)."""
    spec = np.zeros(T_U, complex)
    spec[carrier_bins(ks)] = values
    return np.fft.ifft(spec) * T_U / np.sqrt(K_CARRIERS)


# ---------------------------------------------------------------- FIC / FIGs

def fig(ftype, data):
    if len(data) > 29:
        raise ValueError("FIG longer than a FIB")
    return bytes([(ftype << 5) | len(data)]) + bytes(data)


def fig0(ext, body, pd=0, cn=0, oe=0):
    return fig(0, bytes([(cn << 7) | (oe << 6) | (pd << 5) | ext]) + body)


def fig0_0(eid, cif_count, change=0, alarm=0, occurrence=0):
    """Clause 6.4: ensemble information (EId, change flags, AL, CIF count)."""
    body = bytes([eid >> 8, eid & 0xFF, (change << 6) | (alarm << 5) | (cif_count // 250), cif_count % 250])
    if change:
        body += bytes([occurrence])
    return fig0(0, body)


def fig0_1_long(subchannels):
    """Clause 6.2.1: sub-channel organisation, long form entries."""
    body = b""
    for s in subchannels:
        body += bytes([(s["subch"] << 2) | (s["start_cu"] >> 8), s["start_cu"] & 0xFF,
                       0x80 | (s["option"] << 4) | (s["level"] << 2) | (s["cu"] >> 8), s["cu"] & 0xFF])
    return fig0(1, body)


def fig0_2(services):
    """Clause 6.3.1: basic service and service component definition,
    programme services (16-bit SId), one primary MSC stream component each."""
    body = b""
    for s in services:
        body += bytes([s["id"] >> 8, s["id"] & 0xFF, 0x01,  # Rfa 0, CAId 0, one component
                       (0 << 6) | s["ascty"], (s["subch"] << 2) | 0x02 | 0])  # TMId 0, P/S primary, CA 0
    return fig0(2, body)


def fig0_17(services):
    """Clause 8.1.5: programme type, 4-byte entries (no language, no
    complementary code): SId, flags, international code."""
    body = b""
    for s in services:
        body += bytes([s["id"] >> 8, s["id"] & 0xFF, 0x00, s["pty"] & 0x1F])
    return fig0(17, body)


def label_bytes(text):
    raw = text.encode("latin-1")[:16]
    return raw.ljust(16, b" ")


def short_label_flags(text, n=8):
    """Character flag field: the first n non-space characters form the short label."""
    flags, taken = 0, 0
    for i, ch in enumerate(text.ljust(16)[:16]):
        if ch != " " and taken < n:
            flags |= 1 << (15 - i)
            taken += 1
    return flags


def fig1(ext, ident, text, charset=0):
    """Clause 8.1.13: FIG type 1 labels: charset, OE, extension, identifier,
    16 label bytes, character flag field."""
    flags = short_label_flags(text)
    return fig(1, bytes([(charset << 4) | ext]) + ident + label_bytes(text) + bytes([flags >> 8, flags & 0xFF]))


def chunks(items, size):
    return [items[i:i + size] for i in range(0, len(items), size)] or [[]]


def fig_carousel(ens):
    """FIGs repeated in order after FIG 0/0."""
    subs = [s for s in ens["services"]]
    out = [fig0_1_long(c) for c in chunks(subs, 7)]
    out += [fig0_2(c) for c in chunks(subs, 5)]
    out += [fig0_17(c) for c in chunks(subs, 7)]
    out.append(fig1(0, bytes([ens["id"] >> 8, ens["id"] & 0xFF]), ens["label"]))
    for s in subs:
        out.append(fig1(1, bytes([s["id"] >> 8, s["id"] & 0xFF]), s["label"]))
    return out


def close_fib(data):
    """Pad a FIB data field: end marker 0xFF then zeros (clause 5.2.1), CRC."""
    data = bytes(data)
    if len(data) < 30:
        data = data + b"\xff" + bytes(29 - len(data))
    return data + cc.fib_crc(data)


class FicBuilder:
    def __init__(self, ens, cif_start):
        self.ens = ens
        self.carousel = fig_carousel(ens)
        self.pos = 0
        self.cif = cif_start

    def frame_fibs(self):
        """12 FIBs of one transmission frame; FIG 0/0 opens the first FIB
        with the CIF count of the frame's first CIF."""
        fibs = []
        for f in range(12):
            data = b""
            if f == 0:
                data = fig0_0(self.ens["id"], self.cif)
            start = self.pos
            while True:
                g = self.carousel[self.pos]
                if len(data) + len(g) > 30:
                    break
                data += g
                self.pos = (self.pos + 1) % len(self.carousel)
                if self.pos == start:
                    break
            fibs.append(close_fib(data))
        self.cif = (self.cif + 4) % 5000
        return fibs


# ---------------------------------------------------------------- MSC

R_TIME = [0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15]


def counter_payload(n, subch, nbytes):
    """Logical frame n of a sub-channel: byte i = (n + i + subch) mod 256."""
    return (np.arange(nbytes) + n + subch) & 0xFF


class SubchannelEncoder:
    """Logical frames of one sub-channel: payload bytes (counter pattern,
    random, or a DAB+ stream of AAC fixtures, see dabplus.py) -> energy
    dispersal -> EEP code -> time interleaving (bit i delayed by R(i mod 16)
    CIFs)."""

    def __init__(self, svc, rng, payload="counter", plus=None):
        self.blocks, self.info_bits, cu = cc.eep_profile(svc["option"], svc["level"], svc["rate"])
        assert cu == svc["cu"]
        self.size = cu * 64
        self.rng = rng
        self.history = np.zeros((16, self.size), np.uint8)  # coded logical frames, newest first
        self.delay = np.array([R_TIME[i % 16] for i in range(self.size)])
        self.index = np.arange(self.size)
        self.payload = payload
        self.subch = svc["subch"]
        self.n = 0  # logical frame number (one per CIF)
        self.plus = plus

    def next_cif(self):
        if self.plus is not None:
            frame = self.plus.next_frame()
            assert len(frame) * 8 == self.info_bits
            bits = np.unpackbits(np.frombuffer(frame, np.uint8))
        elif self.payload == "counter":
            bits = np.unpackbits(counter_payload(self.n, self.subch, self.info_bits // 8).astype(np.uint8))
        else:
            bits = self.rng.integers(0, 2, self.info_bits, dtype=np.uint8)
        self.n += 1
        coded = cc.puncture(cc.conv_encode(cc.energy_dispersal(bits)), self.blocks)
        self.history = np.roll(self.history, 1, axis=0)
        self.history[0] = coded
        return self.history[self.delay, self.index]


# ---------------------------------------------------------------- frames

def qpsk_symbols(bits):
    """Clause 14.4.2: q_n = ((1 - 2 p_n) + j (1 - 2 p_{n+K})) / sqrt 2."""
    b = np.asarray(bits, float)
    return ((1 - 2 * b[:K_CARRIERS]) + 1j * (1 - 2 * b[K_CARRIERS:])) / np.sqrt(2)


class FrameBuilder:
    def __init__(self, ens, cfg, rng):
        self.ens = ens
        self.fic = FicBuilder(ens, cfg.cif_start)
        plus = getattr(cfg, "dabplus", None) or {}
        self.plus = {sc: dabplus.DabPlusStream(next(s["rate"] for s in ens["services"] if s["subch"] == sc), segs,
                                               seed=sc) for sc, segs in plus.items()}
        self.subs = [(s, SubchannelEncoder(s, rng, cfg.payload, self.plus.get(s["subch"]))) for s in ens["services"]]
        self.rng = rng
        self.prs = prs_vector()
        self.prs_by_k = dict(zip(CARRIERS, self.prs))
        self.frame_index = 0
        self.last_fibs = None

    def frame_bits(self):
        fibs = self.fic.frame_fibs()
        self.last_fibs = fibs
        fic = np.concatenate([cc.encode_fic_group(b"".join(fibs[3 * g:3 * g + 3])) for g in range(4)])
        cifs = []
        for _ in range(4):
            cif = self.rng.integers(0, 2, CIF_BITS, dtype=np.uint8)
            for s, enc in self.subs:
                a = s["start_cu"] * 64
                cif[a:a + enc.size] = enc.next_cif()
            cifs.append(cif)
        return np.concatenate([fic] + cifs)

    def symbols(self):
        """Carrier values z_{l,k} (over CARRIERS) of symbols l = 1 ... 76."""
        bits = self.frame_bits().reshape(75, BITS_PER_SYMBOL)
        pos = np.empty(K_CARRIERS, int)
        pos[np.searchsorted(CARRIERS, FREQ_F)] = np.arange(K_CARRIERS)  # carrier slot -> n
        z = np.empty((L_SYMBOLS, K_CARRIERS), complex)
        z[0] = self.prs
        for l in range(1, L_SYMBOLS):
            q = qpsk_symbols(bits[l - 1])  # q_n
            y = q[pos]  # y_k = q_n with k = F(n), ordered as CARRIERS
            z[l] = z[l - 1] * y
        return z

    def frame(self, tii=None):
        """One frame for one transmitter: null (with its TII comb when given) and 76 symbols."""
        z = self.symbols()
        out = np.zeros(T_FRAME, complex)
        if tii:
            out[:T_NULL] = self.null_with_tii(tii)
        spec = np.zeros((L_SYMBOLS, T_U), complex)
        spec[:, CARRIERS % T_U] = z
        u = np.fft.ifft(spec, axis=1) * T_U / np.sqrt(K_CARRIERS)
        sym = np.concatenate([u[:, -T_GUARD:], u], axis=1)
        out[T_NULL:] = sym.reshape(-1)
        self.frame_index += 1
        return out

    def null_with_tii(self, tii):
        """Clause 14.8: z_{0,k} = A(k) exp(j phi_k) + A(k - 1) exp(j phi_{k-1}),
        over the null symbol with the time origin of the useful part at T_GUARD."""
        main, sub = tii
        spec = np.zeros(T_U, complex)
        for k in tii_carriers(main, sub):
            spec[k % T_U] = self.prs_by_k[k]
            spec[(k + 1) % T_U] = self.prs_by_k[k]
        u = np.fft.ifft(spec) * T_U / np.sqrt(K_CARRIERS)
        t = np.arange(T_NULL) - T_GUARD
        return u[t % T_U]


# ---------------------------------------------------------------- ensemble

DEFAULT_SERVICES = [
    # id, label, pty, subch, rate, option, level, ascty (63 = DAB+)
    (0x5A01, "Orvane Alpha", 10, 1, 64, 0, 2, 63),
    (0x5A02, "Orvane News", 1, 2, 48, 0, 1, 63),
    (0x5A03, "Orvane Classic", 14, 3, 32, 1, 0, 63),
    (0x5A04, "Orvane Talk", 4, 4, 96, 0, 3, 63),
]


def parse_service(text):
    """ID:LABEL:PTY:SUBCH:RATE:OPTION:LEVEL (hex id, option 0 = EEP-A, level 0 ... 3)."""
    f = text.split(":")
    if len(f) != 7:
        raise argparse.ArgumentTypeError("service: ID:LABEL:PTY:SUBCH:RATE:OPTION:LEVEL")
    sid, label, pty, subch, rate, option, level = int(f[0], 16), f[1], int(f[2]), int(f[3]), int(f[4]), int(f[5]), \
        int(f[6])
    if not (0 < sid <= 0xFFFF and 0 <= pty < 32 and 0 <= subch < 64 and 0 <= option <= 1
            and 0 <= level <= 3 and len(label.encode("latin-1")) <= 16):
        raise argparse.ArgumentTypeError("service: id 1 ... FFFF, PTy 0 ... 31, sub-channel 0 ... 63, option 0/1, "
                                         "level 0 ... 3, label up to 16 characters")
    return (sid, label, pty, subch, rate, option, level, 63)


def build_ensemble(eid, label, services):
    out, start = [], 0
    for sid, lab, pty, subch, rate, option, level, ascty in services:
        blocks, info, cu = cc.eep_profile(option, level, rate)
        idx = 4 * option + level
        out.append({"id": sid, "id_hex": "0x%04X" % sid, "label": lab, "pty": pty, "subch": subch,
                    "start_cu": start, "cu": cu, "rate": rate, "option": option, "level": level,
                    "protection": "EEP %d-%s" % (level + 1, "AB"[option]),
                    "code_rate_index": idx, "code_rate": cc.CODE_RATES[idx], "ascty": ascty})
        start += cu
    if start > CU_PER_CIF:
        raise ValueError("sub-channels need %d CU, a CIF has %d" % (start, CU_PER_CIF))
    return {"id": eid, "id_hex": "0x%04X" % eid, "label": label, "services": out}


# ---------------------------------------------------------------- channel

def parse_dabplus(text):
    sc, _, spec = text.partition(":")
    try:
        segs = []
        for part in spec.split(","):
            f = part.split(":")
            segs.append((f[0], int(f[1]) if len(f) > 1 else None))
        return int(sc), segs
    except (ValueError, IndexError):
        raise argparse.ArgumentTypeError("dabplus: SUBCH:FIXTURE[:SUPERFRAMES][,...]")


def parse_tii(text):
    f = text.split(":")
    if not 2 <= len(f) <= 4:
        raise argparse.ArgumentTypeError("tii: MAIN:SUB[:DELAY[:LEVEL_DB]]")
    main, sub = int(f[0]), int(f[1])
    if not (0 <= main < 70 and 0 <= sub < 24):
        raise argparse.ArgumentTypeError("TII main 0 ... 69, sub 0 ... 23")
    return {"main": main, "sub": sub, "delay": int(f[2]) if len(f) > 2 else 0,
            "level_db": float(f[3]) if len(f) > 3 else 0.0}


def parse_path(text):
    f = text.split(":")
    if len(f) != 2:
        raise argparse.ArgumentTypeError("path: DELAY:GAIN_DB")
    return {"delay": int(f[0]), "gain_db": float(f[1])}


def parse_gap(text):
    f = text.split(":")
    if not 2 <= len(f) <= 3 or (len(f) == 3 and f[2] not in ("zero", "drop")):
        raise argparse.ArgumentTypeError("gap: START_S:LENGTH_MS[:zero|drop]")
    return {"start_s": float(f[0]), "length_ms": float(f[1]), "kind": f[2] if len(f) == 3 else "zero"}


class Channel:
    """Transmitters, paths, offset, noise and gaps on a stream of frames."""

    def __init__(self, cfg, rng):
        self.cfg = cfg
        self.rng = rng
        self.tx = cfg.tii or [None]
        self.paths = [{"delay": 0, "gain_db": 0.0}] + (cfg.path or [])
        self.max_delay = max(t["delay"] if t else 0 for t in self.tx) + max(p["delay"] for p in self.paths)
        self.carry = np.zeros(self.max_delay, complex)
        self.n = 0  # samples produced before offset/noise
        self.noise_sigma = None
        self.signal_power = None

    def mix(self, builder):
        """Next frame through every transmitter and path (overlap-add); the
        TII comb of each transmitter is added over its null symbol."""
        tii_frame = builder.frame_index % 2 == 0
        base = builder.frame()  # null symbol empty
        if self.max_delay == 0 and len(self.tx) == 1 and len(self.paths) == 1:
            t = self.tx[0]
            if t and tii_frame:
                base[:T_NULL] = builder.null_with_tii((t["main"], t["sub"]))
            if t and t["level_db"]:
                base *= 10 ** (t["level_db"] / 20)
            return base
        acc = np.zeros(T_FRAME + self.max_delay, complex)
        for t in self.tx:
            null = builder.null_with_tii((t["main"], t["sub"])) if t and tii_frame else None
            g_tx = 10 ** ((t["level_db"] if t else 0.0) / 20)
            d_tx = t["delay"] if t else 0
            for p in self.paths:
                d = d_tx + p["delay"]
                gain = g_tx * 10 ** (p["gain_db"] / 20)
                acc[d:d + T_FRAME] += gain * base
                if null is not None:
                    acc[d:d + T_NULL] += gain * null
        acc[:self.max_delay] += self.carry
        self.carry = acc[T_FRAME:].copy()
        return acc[:T_FRAME]

    def impair(self, x):
        if self.signal_power is None:
            self.signal_power = float(np.mean(np.abs(x[T_NULL + 600:]) ** 2))
            if self.cfg.snr is not None:
                # noise power in 1.536 MHz = signal power / SNR; white over 2.048 MHz
                pn = self.signal_power / 10 ** (self.cfg.snr / 10) * (FS / K_CARRIERS / 1000.0)
                self.noise_sigma = np.sqrt(pn / 2)
            if self.cfg.freq_offset:
                w = 2 * np.pi * self.cfg.freq_offset / FS
                self.phasor = np.exp(1j * w * np.arange(T_FRAME))
        if self.cfg.freq_offset:
            # carrier offset with the phase running on from frame to frame
            x *= self.phasor[:len(x)] * np.exp(1j * ((2 * np.pi * self.cfg.freq_offset * self.n / FS) % (2 * np.pi)))
        if self.noise_sigma:
            x += self.noise_sigma * (self.rng.standard_normal(len(x)) + 1j * self.rng.standard_normal(len(x)))
        self.n += len(x)
        return x


def apply_gaps(x, gaps, start_index):
    """Gaps in stream coordinates (seconds from the first output sample)."""
    keep = np.ones(len(x), bool)
    for g in gaps:
        a = int(round(g["start_s"] * FS)) - start_index
        b = a + int(round(g["length_ms"] * 1e-3 * FS))
        a, b = max(a, 0), min(b, len(x))
        if a < b:
            if g["kind"] == "zero":
                x[a:b] = 0
            else:
                keep[a:b] = False
    return x[keep]


class Resampler2000:
    """2.048 -> 2.000 MS/s in blocks: resample_poly(125, 128) over each block
    with a margin of real samples on both sides, so that the blocks join."""

    MARGIN = 128 * 8

    def __init__(self):
        self.buf = np.zeros(0, complex)
        self.pos = 0  # input index of buf[0]
        self.done = 0  # input samples already turned into output (multiple of 128)
        self.first = True

    def push(self, x, final=False):
        self.buf = np.concatenate([self.buf, x])
        end = self.pos + len(self.buf)
        upto = end if final else end - self.MARGIN
        upto = (upto // 128) * 128 if not final else upto
        if upto <= self.done:
            return np.zeros(0, complex)
        lo = max(self.done - self.MARGIN, self.pos)
        lo = self.pos + ((lo - self.pos) // 128) * 128 if lo > self.pos else self.pos
        hi = min(upto + self.MARGIN, end)
        seg = self.buf[lo - self.pos:hi - self.pos]
        from scipy.signal import resample_poly  # only needed for the 2.000 MS/s output
        y = resample_poly(seg, 125, 128)
        a = (self.done - lo) * 125 // 128
        b = a + ((upto - self.done) * 125 + 127) // 128 if final else a + (upto - self.done) * 125 // 128
        out = y[a:b]
        self.done = upto
        cut = max(0, self.done - self.MARGIN - self.pos)
        cut = (cut // 128) * 128
        self.buf = self.buf[cut:]
        self.pos += cut
        return out


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=2.0, help="length of the output")
    ap.add_argument("--f32", help="complex float32 output at 2.048 MS/s")
    ap.add_argument("--i32", help="int32 I/Q output at 2.000 MS/s")
    ap.add_argument("--json", help="sidecar: what was sent")
    ap.add_argument("--eid", type=lambda s: int(s, 16), default=0x4FA1, help="ensemble id (hex)")
    ap.add_argument("--label", default="Orvane Test Mux", help="ensemble label")
    ap.add_argument("--service", type=parse_service, action="append",
                    help="ID:LABEL:PTY:SUBCH:RATE:OPTION:LEVEL (repeat; default: four DAB+ services)")
    ap.add_argument("--cif-start", type=int, default=4990, help="CIF count of the first frame (0 ... 4999)")
    ap.add_argument("--start-offset", type=int, default=45000,
                    help="samples (2.048 MS/s) of the first frame cut off, so the file starts mid-frame")
    ap.add_argument("--tii", type=parse_tii, action="append", help="transmitter MAIN:SUB[:DELAY[:LEVEL_DB]] (repeat)")
    ap.add_argument("--path", type=parse_path, action="append", help="extra path DELAY:GAIN_DB (repeat)")
    ap.add_argument("--snr", type=float, help="SNR in dB over 1.536 MHz (default: no noise)")
    ap.add_argument("--freq-offset", type=float, default=0.0, help="carrier offset in Hz")
    ap.add_argument("--gap", type=parse_gap, action="append", help="START_S:LENGTH_MS[:zero|drop] (repeat)")
    ap.add_argument("--payload", choices=["counter", "random"], default="counter",
                    help="sub-channel bytes: byte i of logical frame n = (n + i + sub-channel id) mod 256, or random")
    ap.add_argument("--dabplus", type=parse_dabplus, action="append",
                    help="SUBCH:FIXTURE[:SUPERFRAMES][,FIXTURE[:SUPERFRAMES]...]: that sub-channel carries a DAB+ "
                         "stream of AAC fixtures (tests/dab/fixtures, played in order, the last one repeats)")
    ap.add_argument("--rms", type=float, default=0.1, help="rms level of the float output")
    ap.add_argument("--seed", type=int, default=1)
    cfg = ap.parse_args(argv)
    if not 0 <= cfg.cif_start < 5000:
        ap.error("--cif-start 0 ... 4999")
    if not 0 < cfg.eid <= 0xFFFF or len(cfg.label.encode("latin-1")) > 16:
        ap.error("--eid 1 ... FFFF, --label up to 16 characters")
    cfg.dabplus = dict(cfg.dabplus or [])
    services = cfg.service or DEFAULT_SERVICES
    if len({s[0] for s in services}) != len(services) or len({s[3] for s in services}) != len(services):
        ap.error("service ids and sub-channel ids must be unique")
    ens = build_ensemble(cfg.eid, cfg.label, services)
    for sc in cfg.dabplus:
        if sc not in [s["subch"] for s in ens["services"]]:
            ap.error("--dabplus: no service on sub-channel %d" % sc)
    rng = np.random.default_rng(cfg.seed)
    builder = FrameBuilder(ens, cfg, rng)
    chan = Channel(cfg, np.random.default_rng(cfg.seed + 1000))

    total = int(round(cfg.seconds * FS))
    f32 = open(cfg.f32, "wb") if cfg.f32 else None
    i32 = open(cfg.i32, "wb") if cfg.i32 else None
    rs = Resampler2000()
    scale = None
    written = 0
    written_2m = 0
    clipped = 0
    frames = 0
    pos = -cfg.start_offset  # stream index of the next frame's first sample, before drops

    def write_i32(y):
        nonlocal clipped, written_2m
        v = np.empty((len(y), 2))
        v[:, 0] = y.real
        v[:, 1] = y.imag
        v *= 2.0 ** 30
        np.rint(v, out=v)
        limit = 2 ** 31 - 1
        if len(v) and np.abs(v).max() > limit:
            clipped += int(np.sum(np.abs(v) > limit))
            np.clip(v, -limit, limit, out=v)
        v.astype(np.int32).tofile(i32)
        written_2m += len(y)

    while written < total:
        x = chan.impair(chan.mix(builder))
        frames += 1
        if scale is None:
            scale = cfg.rms / np.sqrt(np.mean(np.abs(x) ** 2))
        a = max(0, -pos)
        x = apply_gaps(x[a:], cfg.gap or [], pos + a)
        pos += T_FRAME
        x = x[:total - written] * scale
        written += len(x)
        if f32:
            v = np.empty((len(x), 2), np.float32)
            v[:, 0] = x.real
            v[:, 1] = x.imag
            v.tofile(f32)
        if i32:
            write_i32(rs.push(x))
    if i32:
        write_i32(rs.push(np.zeros(0, complex), final=True))
    for f in (f32, i32):
        if f:
            f.close()

    first_null = (T_FRAME - cfg.start_offset) % T_FRAME
    side = {
        "generator": "dabgen", "mode": 1, "seed": cfg.seed,
        "ensemble": {"id": ens["id"], "id_hex": ens["id_hex"], "label": ens["label"]},
        "services": ens["services"],
        "tii": [dict(t, pattern=TII_PATTERN_BYTES[t["main"]], carriers=tii_carriers(t["main"], t["sub"]))
                for t in (cfg.tii or [])],
        "tii_frames": "even" if cfg.tii else "none",
        "paths": cfg.path or [],
        "snr_db": cfg.snr, "freq_offset_hz": cfg.freq_offset, "gaps": cfg.gap or [],
        "payload": cfg.payload,
        "dabplus": {str(sc): [{"fixture": info["fixture"], "byte2": info["byte2"], "tones": info["tones"]}
                              for info in st.log[:1]] + [{"superframes": len(st.log)}]
                    for sc, st in builder.plus.items()},
        "cif_start": cfg.cif_start, "frames": frames, "fibs_per_frame": 12,
        "start_offset": cfg.start_offset,
        "first_null_2048": first_null,
        "first_null_2000": first_null * 125.0 / 128.0,
        "signal_power": chan.signal_power, "rms": cfg.rms,
        "f32": {"path": cfg.f32, "rate": FS, "samples": written} if cfg.f32 else None,
        "i32": {"path": cfg.i32, "rate": 2000000, "samples": written_2m, "scale": 2 ** 30,
                "clipped": clipped} if cfg.i32 else None,
    }
    if cfg.json:
        with open(cfg.json, "w") as f:
            json.dump(side, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
