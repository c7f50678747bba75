#!/usr/bin/env python3
"""Independent reader of ".kx4" recording headers.

Usage: kx4_reader.py FILE [--slice FIRST END OUT]
Prints one JSON object: the magic, start time, status length, padding,
payload offset and size, the stored status fields (only those lying wholly
inside the stored length), the packet size the status implies and the
number of whole packets in the payload. Exit status 2 for a file that is not
a recording. With --slice, the payload's packets FIRST (included) to END
(excluded) are also written, as they stand, into OUT.
"""
import json
import os
import struct
import sys

# (name, offset, struct format) of the 90-byte receiver status record.
STATUS_FIELDS = [
    ("reserved", 0, "<h"), ("bDevicePresent", 2, "<B"),
    ("nHf1AttIdx", 3, "<i"), ("nHf2AttIdx", 7, "<i"), ("nVhf1AttIdx", 11, "<i"), ("nVhf2AttIdx", 15, "<i"),
    ("hf1PreselOn", 19, "<B"), ("hf2PreselOn", 20, "<B"), ("vhf1PreampOn", 21, "<B"), ("vhf2PreampOn", 22, "<B"),
    ("vhfFilterSplit", 23, "<B"), ("nVHFBandIdx", 24, "<i"),
    ("hf1Enable", 28, "<B"), ("hf2Enable", 29, "<B"), ("hf12Enable", 30, "<B"),
    ("vhf1Enable", 31, "<B"), ("vhf2Enable", 32, "<B"), ("vhf12Enable", 33, "<B"),
    ("srchanidx", 34, "<i"), ("dDDCFreq", 38, "<4d"), ("nFileSource", 70, "<i"),
    ("fCalCleared", 74, "<f"), ("dFreqCalFactor", 78, "<d"), ("biasOn", 86, "<4B"),
]


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read(256)
    size = os.path.getsize(path)
    if len(data) < 20:
        print(json.dumps({"error": "short"}))
        return 2
    magic = data[:8].decode("latin-1")
    if magic not in ("KX4REC01", "KX4REC00"):
        print(json.dumps({"error": "magic"}))
        return 2
    start_time, length = struct.unpack_from("<qi", data, 8)
    if length < 0 or length > 90:
        print(json.dumps({"error": "length"}))
        return 2
    pad = 18 if magic == "KX4REC01" else 0
    status = data[20:20 + length]
    fields = {}
    for name, off, fmt in STATUS_FIELDS:
        if off + struct.calcsize(fmt) <= length:
            v = struct.unpack_from(fmt, status, off)
            fields[name] = list(v) if len(v) > 1 else v[0]
    padding = list(data[20 + length:20 + length + pad])
    offset = 20 + length + pad
    out = {"magic": magic, "start_time": start_time, "status_len": length, "padding": padding,
           "payload_offset": offset, "payload_bytes": size - offset, "status": fields}
    need = ("hf1Enable", "hf2Enable", "hf12Enable", "vhf1Enable", "vhf2Enable", "vhf12Enable", "srchanidx")
    if all(k in fields for k in need):
        h = fields["hf1Enable"] + fields["hf2Enable"] + 2 * fields["hf12Enable"]
        v = fields["vhf1Enable"] + fields["vhf2Enable"] + 2 * fields["vhf12Enable"]
        s = 4 if h + v == 3 else h + v
        packet = (s << fields["srchanidx"]) << 14
        out["packet_bytes"] = packet
        out["packets"] = (size - offset) // packet if packet else 0
    if len(sys.argv) == 6 and sys.argv[2] == "--slice":
        first, end = int(sys.argv[3]), int(sys.argv[4])
        packet = out.get("packet_bytes", 0)
        if packet <= 0 or first < 0 or end < first:
            print(json.dumps({"error": "slice"}))
            return 2
        with open(path, "rb") as f, open(sys.argv[5], "wb") as o:
            f.seek(offset + first * packet)
            o.write(f.read((end - first) * packet))
        out["slice_bytes"] = (end - first) * packet
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
