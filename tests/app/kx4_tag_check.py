"""Continuity check of a ".kx4" recording made from the emulated board's
tagged stream: every sample word carries its DDC number (bits 29-30), I or Q
(bit 28) and a sample counter (bits 0-27, wrapping) since the stream
started. Reads the header on its own (magic, status length, padding), then
counts, per DDC, the I words whose counter is not the previous one + 1.

Usage: kx4_tag_check.py FILE [SAMPLES_PER_PACKET]
Output: one JSON object {"payload_bytes", "ddcs", "samples", "gaps",
"first", "last", "first_packet", "last_packet", "missing", "missing_runs"}:
first and last hold, per DDC of "ddcs", the counter of its first and last
sample. The packet numbers (counted from the stream's start, the counter
divided by the samples per packet, 2048 unless given) are those of the
first DDC: its first and last packet in the file, the packets missing
between them and their runs as [first missing packet, count].
"""
import json
import struct
import sys

import numpy as np


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    magic = data[:8]
    length = struct.unpack_from("<i", data, 16)[0]
    offset = 20 + length + (18 if magic == b"KX4REC01" else 0)
    words = np.frombuffer(data[offset:len(data) - (len(data) - offset) % 4], dtype="<u4")
    ddc = (words >> 29) & 3
    q = (words >> 28) & 1
    counter = words & 0x0FFFFFFF
    spp = int(sys.argv[2]) if len(sys.argv) > 2 else 2048
    out = {"payload_bytes": len(data) - offset, "ddcs": [], "samples": 0, "gaps": 0, "first": [], "last": [],
           "first_packet": None, "last_packet": None, "missing": 0, "missing_runs": []}
    for d in range(4):
        c = counter[(ddc == d) & (q == 0)].astype(np.int64)
        if c.size == 0:
            continue
        out["ddcs"].append(d)
        out["first"].append(int(c[0]))
        out["last"].append(int(c[-1]))
        out["samples"] += int(c.size)
        out["gaps"] += int(np.count_nonzero((np.diff(c) % (1 << 28)) != 1))
        if out["first_packet"] is None:
            # The counter unwrapped from the first sample on (the stream is
            # taken to be younger than 2^28 samples at that sample).
            steps = np.diff(c) % (1 << 28)
            full = np.concatenate(([c[0]], c[0] + np.cumsum(steps)))
            packets = full[::spp] // spp
            out["first_packet"] = int(packets[0])
            out["last_packet"] = int(packets[-1])
            jumps = np.diff(packets)
            for k in np.nonzero(jumps != 1)[0]:
                out["missing_runs"].append([int(packets[k]) + 1, int(jumps[k]) - 1])
                out["missing"] += int(jumps[k]) - 1
    print(json.dumps(out))


main()
