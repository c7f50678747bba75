#!/usr/bin/env python3
"""DAB+ sub-channel streams (ETSI TS 102 563) built from AAC access units.

A superframe is five logical frames (120 ms) of 3 x bit rate bytes:
  - header (clause 5.2): Fire code over bytes 2 ... 10 (bytes 0-1), byte 2
    with rfa, dac_rate, sbr_flag, aac_channel_mode, ps_flag and
    mpeg_surround_config, then 12-bit start addresses of AUs 1 ... n-1;
  - the AUs (2, 3, 4 or 6), each followed by its CRC-16 (x^16 + x^12 + x^5
    + 1, preset to ones, sent inverted);
  - zero padding up to rows x 110 bytes (rows = bit rate / 8);
  - Reed-Solomon parity (clause 6): rows codewords RS(120,110), shortened
    RS(255,245) over GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1 and generator roots
    alpha^0 ... alpha^9, taken over the virtual interleaver: codeword r holds
    the superframe bytes r, r + rows, r + 2 rows ...

AUs come from the fixture files of make_au_fixtures.py (looped). Faults can
be added: k byte errors in RS rows, a corrupted Fire code, an AU CRC broken.

  dabplus.py --rate 64 --stream mono48:50 --stream stereo48:50 --frames out.bin --json out.json
"""
import argparse
import binascii
import json
import os
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")

# ----------------------------------------------------------------- GF(2^8)

GF_EXP = [0] * 512
GF_LOG = [0] * 256
_v = 1
for _i in range(255):
    GF_EXP[_i] = _v
    GF_LOG[_v] = _i
    _v <<= 1
    if _v & 0x100:
        _v ^= 0x11D
for _i in range(255, 512):
    GF_EXP[_i] = GF_EXP[_i - 255]


def gf_mul(a, b):
    if a == 0 or b == 0:
        return 0
    return GF_EXP[GF_LOG[a] + GF_LOG[b]]


def rs_generator():
    """g(x) = (x - alpha^0) ... (x - alpha^9), highest degree first."""
    g = [1]
    for i in range(10):
        root = GF_EXP[i]
        ng = g + [0]
        for j in range(len(g)):
            ng[j + 1] ^= gf_mul(g[j], root)
        g = ng
    return g


RS_GEN = rs_generator()


def rs_parity(data110):
    """10 parity bytes: d(x) x^10 mod g(x) (long division, highest degree first)."""
    msg = list(data110) + [0] * 10
    for i in range(110):
        c = msg[i]
        if c:
            for j in range(1, 11):
                msg[i + j] ^= gf_mul(RS_GEN[j], c)
    return bytes(msg[110:])


# ----------------------------------------------------------------- header

def fire_code(b2_10):
    """Clause 5.2: remainder of m(x) x^16 by
    g(x) = x^16 + x^14 + x^13 + x^12 + x^11 + x^5 + x^3 + x^2 + x + 1."""
    g = (1 << 16) | (1 << 14) | (1 << 13) | (1 << 12) | (1 << 11) | (1 << 5) | (1 << 3) | (1 << 2) | (1 << 1) | 1
    m = int.from_bytes(bytes(b2_10), "big") << 16
    for bit in range(m.bit_length() - 1, 15, -1):
        if (m >> bit) & 1:
            m ^= g << (bit - 16)
    return m & 0xFFFF


def au_crc(au):
    c = binascii.crc_hqx(bytes(au), 0xFFFF) ^ 0xFFFF
    return bytes([c >> 8, c & 0xFF])


def layout(byte2):
    """(number of AUs, start of AU 0) from dac_rate and sbr_flag (clause 5.2)."""
    dac, sbr = (byte2 >> 6) & 1, (byte2 >> 5) & 1
    if sbr:
        return (3, 6) if dac else (2, 5)
    return (6, 11) if dac else (4, 8)


# ----------------------------------------------------------------- fixtures

def read_fixture(name):
    path = name if os.path.sep in name else os.path.join(FIXTURES, name + ".au")
    with open(path, "rb") as f:
        data = f.read()
    if data[:6] != b"DABAU1":
        raise ValueError("not an AU fixture: " + path)
    byte2 = data[6]
    tones = struct.unpack("<ff", data[8:16])
    aus, i = [], 16
    while i < len(data):
        n = struct.unpack(">H", data[i:i + 2])[0]
        aus.append(data[i + 2:i + 2 + n])
        i += 2 + n
    return {"name": os.path.basename(path)[:-3], "byte2": byte2, "tones": tones, "aus": aus}


def min_rate(fixture, step=8):
    """Smallest bit rate (multiple of step kbit/s) whose superframes hold
    every group of AUs of the fixture (looped)."""
    n, start0 = layout(fixture["byte2"])
    aus = fixture["aus"]
    need = 0
    for k in range(0, len(aus)):
        group = [aus[(k + j) % len(aus)] for j in range(n)]
        need = max(need, start0 + sum(len(a) + 2 for a in group))
    rate = step
    while rate // 8 * 110 < need:
        rate += step
    return rate


# ----------------------------------------------------------------- stream

def with_fill(au, length, seed):
    """The raw AAC data block au lengthened to length bytes with fill
    elements (ISO/IEC 14496-3 clause 4.4.2.7: ID_FIL, a 4-bit count with an
    8-bit escape, count bytes of EXT_FILL payload) in front of its END
    element, then zero bits to the byte boundary. The END element is the
    last three 1 bits of the block (only zeros follow it). A block without
    them gets the pseudo-random bytes behind it instead."""
    au = bytes(au)
    rng = np.random.default_rng(seed)
    spare = length - len(au)
    bits = "".join("{:08b}".format(b) for b in au)
    last_one = bits.rfind("1")
    if spare <= 0 or last_one < 2 or bits[last_one - 2:last_one + 1] != "111":
        return au + rng.integers(0, 256, max(spare, 0), dtype=np.uint8).tobytes()
    end = last_one - 2
    out = [bits[:end]]
    room = 8 * length - end - 3
    while room >= 7:
        if room >= 15 + 8 * 15:
            count = min(269, (room - 15) // 8)
            head = "110" + "1111" + "{:08b}".format(count - 14)
        else:
            count = min(14, (room - 7) // 8)
            head = "110" + "{:04b}".format(count)
        # EXT_FILL (0000) then other bits.
        payload = "".join("{:08b}".format(b) for b in rng.integers(0, 256, count, dtype=np.uint8))
        if count:
            payload = "0000" + payload[4:]
        out.append(head + payload)
        room -= len(head) + 8 * count
    out.append("111")
    stream = "".join(out)
    stream += "0" * (8 * length - len(stream))
    return int(stream, 2).to_bytes(length, "big")


class DabPlusStream:
    """Logical frames of one DAB+ sub-channel.

    segments: [(fixture name, superframes)], played in order (the last one
    repeats); faults: dict with
      rs_errors: {superframe: k} k byte errors in every RS row, or
                 {superframe: [(row, k), ...]} k errors in the given rows;
      bad_header: set of superframes whose Fire code is broken;
      bad_crc: {superframe: [au, ...]} AUs whose CRC is broken.
    """

    def __init__(self, rate, segments, faults=None, seed=1):
        self.rate = rate
        self.rows = rate // 8
        self.frame_bytes = 3 * rate
        self.sf_bytes = 5 * self.frame_bytes
        assert self.sf_bytes == self.rows * 120
        self.segments = [(read_fixture(n), count) for n, count in segments]
        self.faults = faults or {}
        self.rng = np.random.default_rng(seed)
        self.seg = 0
        self.seg_left = self.segments[0][1]
        self.au_pos = 0
        self.sf_index = 0
        self.pending = []
        self.log = []  # per superframe: what was sent

    def _next_segment(self):
        if self.seg_left is not None and self.seg_left <= 0 and self.seg + 1 < len(self.segments):
            self.seg += 1
            self.seg_left = self.segments[self.seg][1]
            self.au_pos = 0

    def superframe(self):
        self._next_segment()
        fx = self.segments[self.seg][0]
        byte2 = fx["byte2"]
        n, start0 = layout(byte2)
        aus = [fx["aus"][(self.au_pos + j) % len(fx["aus"])] for j in range(n)]
        self.au_pos = (self.au_pos + n) % len(fx["aus"])
        if self.seg_left is not None:
            self.seg_left -= 1
        data_len = self.rows * 110
        sf = bytearray(self.sf_bytes)
        starts, pos = [], start0
        for au in aus:
            starts.append(pos)
            pos += len(au) + 2
        if pos > data_len:
            raise ValueError("AUs of %s need %d bytes, the superframe holds %d (rate %d)" %
                             (fx["name"], pos, data_len, self.rate))
        sfi = self.sf_index
        bad_crc = set(self.faults.get("bad_crc", {}).get(sfi, []))
        # The last AU runs to the end of the data part: the spare bytes go
        # inside it as AAC fill elements in front of its END element.
        # Pseudo-random fill: a run of zeros would pass as a superframe
        # header (its Fire code is 0).
        aus[-1] = with_fill(aus[-1], len(aus[-1]) + data_len - pos, 1000 + self.sf_index)
        for i, (s, au) in enumerate(zip(starts, aus)):
            crc = bytearray(au_crc(au))
            if i in bad_crc:
                crc[0] ^= 0x5A
            sf[s:s + len(au) + 2] = bytes(au) + bytes(crc)
        sf[2] = byte2
        bits = 0
        for s in starts[1:]:
            bits = (bits << 12) | s
        nbits = 12 * (n - 1)
        if nbits % 8:
            bits <<= 8 - nbits % 8
            nbits += 8 - nbits % 8
        sf[3:3 + nbits // 8] = bits.to_bytes(nbits // 8, "big")
        fc = fire_code(sf[2:11])
        sf[0], sf[1] = fc >> 8, fc & 0xFF
        bad_header = sfi in self.faults.get("bad_header", set())
        if bad_header:
            # A wrong Fire code under valid RS parity: the header stays wrong
            # after correction.
            sf[0] ^= 0xFF
        # RS parity over the virtual interleaver.
        rows = self.rows
        for r in range(rows):
            par = rs_parity(sf[r:data_len:rows])
            for c in range(10):
                sf[data_len + r + c * rows] = par[c]
        info = {"index": sfi, "fixture": fx["name"], "byte2": byte2, "aus": n, "starts": starts,
                "lengths": [len(a) + 2 for a in aus], "tones": list(fx["tones"]),
                "bad_aus": sorted(bad_crc), "rs_errors": 0, "bad_header": False}
        # Faults after the coding.
        info["bad_header"] = bad_header
        rse = self.faults.get("rs_errors", {}).get(sfi)
        if rse is not None:
            plan = [(r, rse) for r in range(rows)] if isinstance(rse, int) else list(rse)
            hit = set()
            for r, k in plan:
                cols = self.rng.choice(120, size=k, replace=False)
                for c in cols:
                    j = r + int(c) * rows
                    sf[j] ^= int(self.rng.integers(1, 256))
                    if k > 5:
                        hit.add(j)
            info["rs_errors"] = plan if not isinstance(rse, int) else rse
            # AUs holding a byte of an uncorrectable row
            info["bad_aus"] = sorted(set(info["bad_aus"]) | {
                i for i, (s, L) in enumerate(zip(starts, info["lengths"])) if any(s <= j < s + L for j in hit)})
            info["header_hit"] = any(j < 11 for j in hit)
        self.log.append(info)
        self.sf_index += 1
        return bytes(sf)

    def next_frame(self):
        if not self.pending:
            sf = self.superframe()
            self.pending = [sf[k * self.frame_bytes:(k + 1) * self.frame_bytes] for k in range(5)]
        return self.pending.pop(0)


def parse_stream(text):
    f = text.split(":")
    if len(f) not in (1, 2):
        raise argparse.ArgumentTypeError("stream: FIXTURE[:SUPERFRAMES]")
    return (f[0], int(f[1]) if len(f) == 2 else None)


def parse_faults(args):
    faults = {"rs_errors": {}, "bad_header": set(), "bad_crc": {}}
    for t in args.rs_errors or []:
        # SF:K (every row) or SF:ROW:K
        f = [int(x) for x in t.split(":")]
        if len(f) == 2:
            faults["rs_errors"][f[0]] = f[1]
        else:
            faults["rs_errors"].setdefault(f[0], [])
            faults["rs_errors"][f[0]].append((f[1], f[2]))
    for t in args.bad_header or []:
        faults["bad_header"].add(int(t))
    for t in args.bad_crc or []:
        sf, au = (int(x) for x in t.split(":"))
        faults["bad_crc"].setdefault(sf, []).append(au)
    return faults


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rate", type=int, required=True, help="sub-channel bit rate, kbit/s (multiple of 8)")
    ap.add_argument("--stream", type=parse_stream, action="append", required=True,
                    help="FIXTURE[:SUPERFRAMES] (repeat: played in order, the last repeats)")
    ap.add_argument("--superframes", type=int, required=True)
    ap.add_argument("--rs-errors", action="append", help="SF:K (K errors in every row) or SF:ROW:K")
    ap.add_argument("--bad-header", action="append", help="SF: Fire code broken")
    ap.add_argument("--bad-crc", action="append", help="SF:AU: AU CRC broken")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--frames", required=True, help="logical frames out (3 x rate bytes each)")
    ap.add_argument("--superframe-out", help="superframes before faults are added")
    ap.add_argument("--json")
    ap.add_argument("--min-rate", action="store_true", help="print the smallest rate per fixture and exit")
    a = ap.parse_args(argv)
    if a.rate % 8 or a.rate < 8:
        ap.error("--rate: a multiple of 8")
    s = DabPlusStream(a.rate, a.stream, parse_faults(a), a.seed)
    with open(a.frames, "wb") as f:
        for _ in range(5 * a.superframes):
            f.write(s.next_frame())
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"rate": a.rate, "rows": s.rows, "superframes": s.log}, f, indent=1)
    # What was sent, as "key value" lines.
    print("rate %d" % a.rate)
    print("rows %d" % s.rows)
    print("superframes %d" % len(s.log))
    for info in s.log:
        i = info["index"]
        print("sf_%d_fixture %s" % (i, info["fixture"]))
        print("sf_%d_aus %d" % (i, info["aus"]))
        print("sf_%d_bad_aus %s" % (i, ",".join(str(v) for v in info["bad_aus"])))
        print("sf_%d_header_hit %d" % (i, 1 if info.get("header_hit") else 0))
        print("sf_%d_bad_header %d" % (i, 1 if info["bad_header"] else 0))
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--min-rates":
        for n in ("mono48", "stereo48", "mono32", "mono24sbr"):
            print(n, min_rate(read_fixture(n)))
        sys.exit(0)
    sys.exit(main(sys.argv[1:]))
