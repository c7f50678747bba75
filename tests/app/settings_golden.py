#!/usr/bin/env python3
"""Reference images of the three settings files, built field by field with
struct at the documented offsets (independently of the C++ records).

Usage: settings_golden.py OUTDIR
Writes OUTDIR/default/{orvanesettings,orvane,orvanedemod}.gst with the
built-in values and OUTDIR/changed/... with the set of changed values that
tests/app/settings/test_settings_files.cpp applies to the live records.
"""
import os
import struct
import sys


def put(buf, offset, fmt, value):
    struct.pack_into("<" + fmt, buf, offset, value)


def put_text(buf, offset, size, text):
    raw = text.encode("latin-1")
    assert len(raw) < size
    buf[offset:offset + size] = raw + b"\0" * (size - len(raw))


# ---------------------------------------------------------------- orvanesettings.gst

WSJTX_OFFSETS = [449, 475, 675, 701]
WSJTX_PORTS = [2237, 2238, 2239, 2241]


def put_wsjtx(buf, ch, port, listen, forward, fport, addr):
    o = WSJTX_OFFSETS[ch]
    put(buf, o + 0, "i", port)
    put(buf, o + 4, "B", listen)
    put(buf, o + 5, "B", forward)
    put(buf, o + 6, "i", fport)
    put_text(buf, o + 10, 16, addr)


def put_dms(buf, o, lon, lat):
    # longitude degrees, minutes, seconds, hemisphere, then latitude likewise
    struct.pack_into("<iifciifc", buf, o, lon[0], lon[1], lon[2], lon[3].encode(),
                     lat[0], lat[1], lat[2], lat[3].encode())


def settings_default():
    s = bytearray(1397)
    put(s, 0, "i", 1397)
    for slot in range(6):
        put_text(s, 4 + 64 * slot, 64, "")
    put(s, 388, "B", 0)
    put(s, 389, "B", 1)
    put(s, 390, "i", 440)
    put(s, 394, "i", 1700)
    put(s, 398, "i", 1360)
    put(s, 402, "i", 820)
    put(s, 406, "i", -1)
    put(s, 410, "i", -1)
    put(s, 414, "B", 1)
    put(s, 415, "i", 100)
    put(s, 419, "i", 100)
    put_dms(s, 423, (13, 14, 4.0, "E"), (46, 4, 15.0, "N"))
    for ch in range(4):
        put_wsjtx(s, ch, WSJTX_PORTS[ch], 0, 0, WSJTX_PORTS[ch], "0.0.0.0")
    put_text(s, 501, 16, ".")
    put_text(s, 517, 32, "-")
    put_text(s, 549, 32, "-")
    put(s, 581, "B", 0)
    for ch in range(4):
        put(s, 582 + 4 * ch, "i", -1)
    for o in range(598, 605):
        put(s, o, "B", 0)
    put(s, 605, "i", 50)
    put_text(s, 609, 32, "-")
    put_text(s, 641, 32, "-")
    put(s, 673, "B", 0)
    put(s, 674, "B", 1)
    put(s, 727, "B", 1)
    put(s, 728, "B", 0)
    put(s, 729, "B", 1)
    put(s, 730, "B", 1)
    put(s, 731, "B", 0)
    put(s, 732, "i", -1)
    put(s, 736, "i", -1)
    put_text(s, 740, 512, "Recordings/")
    put(s, 1252, "i", 60)
    put(s, 1256, "B", 1)
    put(s, 1257, "B", 1)
    put_text(s, 1258, 128, "")
    put(s, 1386, "B", 1)
    put(s, 1387, "H", 0)
    put(s, 1389, "h", 0)
    put(s, 1391, "B", 1)
    put(s, 1392, "B", 1)
    put(s, 1393, "i", 50)
    return s


def settings_changed():
    s = settings_default()
    put_text(s, 4 + 64 * 0, 64, "Main HF")
    put_text(s, 4 + 64 * 5, 64, "VHF pair")
    put(s, 388, "B", 1)
    put(s, 389, "B", 0)
    put(s, 390, "i", -700)
    put(s, 394, "i", 2125)
    put(s, 398, "i", 1920)
    put(s, 402, "i", 1080)
    put(s, 414, "B", 0)
    put_dms(s, 423, (9, 11, 30.5, "W"), (45, 28, 1.25, "S"))
    put_wsjtx(s, 0, 2300, 1, 1, 2400, "192.168.1.20")
    put_wsjtx(s, 3, 65535, 0, 1, 1, "10.0.0.255")
    put_text(s, 501, 16, "IK3ABC")
    put_text(s, 517, 32, "qrzuser")
    put_text(s, 549, 32, "s3cr3t-qrz")
    put(s, 581, "B", 1)
    for ch, dev in enumerate([0, -1, 3, 63]):
        put(s, 582 + 4 * ch, "i", dev)
    put(s, 599, "B", 1)
    put(s, 603, "B", 1)
    put(s, 605, "i", 75)
    put_text(s, 609, 32, "wrthuser")
    put_text(s, 641, 32, "wrth-pass!")
    put(s, 673, "B", 1)
    put(s, 674, "B", 0)
    put(s, 727, "B", 0)
    put(s, 728, "B", 1)
    put(s, 729, "B", 0)
    put(s, 730, "B", 0)
    put(s, 731, "B", 1)
    put(s, 732, "i", 100)
    put(s, 736, "i", 50)
    put_text(s, 740, 512, "/data/rec/")
    put(s, 1252, "i", 45)
    put(s, 1256, "B", 0)
    put(s, 1257, "B", 0)
    put_text(s, 1258, 128, "night_run-2")
    put(s, 1386, "B", 0)
    put(s, 1387, "H", 1)
    put(s, 1389, "h", 3)
    put(s, 1391, "B", 0)
    put(s, 1392, "B", 0)
    put(s, 1393, "i", 0)
    return s


def settings_file(record):
    assert len(record) == 1397
    return b"KX4SET01" + struct.pack("<i", 1397) + bytes(record)


# ---------------------------------------------------------------- orvane.gst

def status_record(values):
    v = values
    return struct.pack("<hBiiiiBBBBBiBBBBBBi4difd4B",
                       v["reserved"], v["present"], *v["att"], *v["presel"], *v["preamp"],
                       v["split"], v["band"], *v["enables"], v["srchanidx"], *v["freq"],
                       v["filesource"], v["calcleared"], v["calfactor"], *v["bias"])


STATUS_DEFAULT = {
    "reserved": 1, "present": 1, "att": [0, 0, 0, 0], "presel": [1, 1], "preamp": [0, 0],
    "split": 0, "band": 0, "enables": [1, 0, 0, 0, 0, 0], "srchanidx": 3,
    "freq": [14150000.0, 14150000.0, 98200000.0, 105000000.0], "filesource": 0,
    "calcleared": 1.0, "calfactor": 1.0, "bias": [0, 0, 0, 0],
}

STATUS_CHANGED = {
    "reserved": 1, "present": 0, "att": [1, 2, 3, 0], "presel": [0, 1], "preamp": [1, 1],
    "split": 1, "band": 1, "enables": [0, 0, 1, 1, 0, 0], "srchanidx": 2,
    "freq": [7100000.0, 7200000.5, 145500000.0, 160000000.0], "filesource": 1,
    "calcleared": 0.0, "calfactor": 1.0000025, "bias": [0, 0, 1, 1],
}

IF_ROW_DEFAULTS = [2, 2, 3, 4, 4, 4, 2, 0, 0, 0, 0]


def arr_put(buf, offset, fmt, slot, value):
    put(buf, offset + struct.calcsize("<" + fmt) * slot, fmt, value)


def block_default():
    b = bytearray(1928)
    put(b, 0x000, "i", 1928)
    put(b, 0x004, "i", 3)
    six = [
        (0x008, "B", 0), (0x00E, "B", 1), (0x014, "B", 0), (0x01A, "i", 1), (0x032, "i", 0),
        (0x04A, "f", -10.0), (0x062, "f", 10.0), (0x07A, "f", 1.0), (0x092, "B", 0),
        (0x098, "f", -160.0), (0x0B0, "f", 20.0), (0x0C8, "f", 0.0), (0x0E0, "f", 0.5),
        (0x0F8, "f", -50.0), (0x2E4, "i", 1), (0x2FC, "f", -50.0), (0x314, "f", 1.0),
        (0x32C, "f", 1.0), (0x344, "i", 2), (0x35C, "i", 0), (0x374, "i", 0), (0x38C, "i", 0),
        (0x3A4, "i", 0), (0x3BC, "f", 100.0), (0x4DC, "i", 8), (0x4F4, "i", 0), (0x50C, "i", 0),
        (0x524, "B", 1), (0x52A, "B", 0), (0x530, "B", 0), (0x536, "f", 5.0), (0x54E, "B", 0),
        (0x554, "B", 1), (0x55A, "B", 1), (0x560, "f", 5.0),
        (0x578, "f", 0.0), (0x590, "f", 100.0), (0x5A8, "f", 0.0), (0x5C0, "f", 28.0),
        (0x5D8, "f", 0.0), (0x5F0, "f", 1000.0),
        (0x608, "i", 0), (0x620, "i", 0),
        (0x638, "B", 0), (0x63E, "B", 0), (0x644, "B", 0), (0x64A, "B", 0), (0x650, "B", 0),
        (0x656, "B", 0), (0x65C, "B", 0), (0x662, "B", 0), (0x668, "B", 0), (0x66E, "B", 0),
        (0x674, "B", 0), (0x67A, "B", 0), (0x710, "B", 0), (0x716, "f", 1.0),
        (0x72E, "f", -10.0), (0x746, "f", 10.0), (0x75E, "B", 0), (0x764, "B", 0),
        (0x76A, "i", 0), (0x782, "B", 0),
    ]
    for offset, fmt, value in six:
        for slot in range(6):
            arr_put(b, offset, fmt, slot, value)
    for rec in range(3):
        for k in range(39):
            put(b, 0x110 + 156 * rec + 4 * k, "i", 0)
    for ch in range(6):
        for code in range(11):
            put(b, 0x3D4 + 44 * ch + 4 * code, "i", IF_ROW_DEFAULTS[code])
    for slot in range(6):
        for button in range(6):
            put(b, 0x680 + 24 * slot + 4 * button, "i", button + 1)
    return b


def block_changed():
    b = block_default()
    put(b, 0x004, "i", 6)
    arr_put(b, 0x008, "B", 2, 1)          # Center
    arr_put(b, 0x00E, "B", 0, 0)          # Tracking
    arr_put(b, 0x01A, "i", 1, 2)          # step unit
    arr_put(b, 0x032, "i", 3, 3)          # level unit
    arr_put(b, 0x04A, "f", 0, -30.5)      # reference level
    arr_put(b, 0x062, "f", 5, 5.0)        # dB per division
    arr_put(b, 0x07A, "f", 1, 0.5)        # step value
    arr_put(b, 0x092, "B", 4, 1)          # Y axis
    arr_put(b, 0x098, "f", 2, -140.0)     # waterfall minimum
    arr_put(b, 0x0B0, "f", 2, -20.0)      # waterfall maximum
    arr_put(b, 0x0C8, "f", 3, 1.0)        # scroll
    arr_put(b, 0x0E0, "f", 0, 0.25)       # height fraction
    arr_put(b, 0x0F8, "f", 2, -12.0)      # DAB volume
    put(b, 0x110 + 4 * 5, "i", 0x1234)    # DAB service, VHF1 record, entry 5
    put(b, 0x248 + 4 * 38, "i", -7)       # DAB service, VHF1&2 record, entry 38
    arr_put(b, 0x2E4, "i", 4, 3)          # MemFilterMode
    arr_put(b, 0x2FC, "f", 1, -3.0)       # audio volume
    arr_put(b, 0x314, "f", 0, 4.0)        # sub-spectrum averaging
    arr_put(b, 0x32C, "f", 0, 20.0)       # channel spectrum averaging
    arr_put(b, 0x344, "i", 2, 0)          # AGC mode
    arr_put(b, 0x35C, "i", 2, 35)         # AGC manual gain
    arr_put(b, 0x374, "i", 3, -10)        # AGC threshold
    arr_put(b, 0x38C, "i", 1, 2)          # audio side
    arr_put(b, 0x3A4, "i", 0, 1)          # S-meter mode
    for slot in range(6):
        arr_put(b, 0x3BC, "f", slot, 0.0)  # snap-mode value as written at exit
    put(b, 0x3D4 + 44 * 0 + 4 * 4, "i", 6)   # IF row, channel 0, code 5
    put(b, 0x3D4 + 44 * 3 + 4 * 10, "i", 1)  # IF row, channel 3, code 11
    arr_put(b, 0x4DC, "i", 1, 40)         # noise-blanker level
    arr_put(b, 0x4F4, "i", 0, 2)          # geo quantity
    arr_put(b, 0x50C, "i", 0, 1)          # geo projection
    arr_put(b, 0x524, "B", 1, 0)          # View all Msg
    arr_put(b, 0x52A, "B", 1, 1)          # Update Freq
    arr_put(b, 0x530, "B", 1, 1)          # Delete Msg
    arr_put(b, 0x536, "f", 1, 60.0)       # WSJT-X time-out
    arr_put(b, 0x54E, "B", 2, 1)          # keep all files
    arr_put(b, 0x554, "B", 2, 0)          # geo time type
    arr_put(b, 0x55A, "B", 2, 0)          # live
    arr_put(b, 0x560, "f", 2, 180.0)      # browse step
    arr_put(b, 0x590, "f", 0, 150.0)      # TEC maximum
    arr_put(b, 0x5D8, "f", 3, 100.0)      # peak height minimum
    arr_put(b, 0x608, "i", 0, 2)          # geo palette
    arr_put(b, 0x620, "i", 0, 2)          # geo table tab
    arr_put(b, 0x638, "B", 0, 1)          # "Front End" header
    arr_put(b, 0x656, "B", 2, 1)          # "DAB+ Graphs" header
    arr_put(b, 0x674, "B", 1, 1)          # geo form "Graphics"
    arr_put(b, 0x67A, "B", 0, 1)          # Clear Msg on Freq
    for button in range(6):
        put(b, 0x680 + 24 * 3 + 4 * button, "i", 11 + button)
    arr_put(b, 0x710, "B", 5, 1)          # seventh header
    arr_put(b, 0x716, "f", 0, 10.0)       # waterfall averaging
    arr_put(b, 0x72E, "f", 1, -50.0)      # sub-spectrum reference level
    arr_put(b, 0x746, "f", 1, 20.0)       # sub-spectrum dB per division
    arr_put(b, 0x75E, "B", 2, 1)          # sub-spectrum Y axis
    arr_put(b, 0x764, "B", 0, 1)          # Auto Center
    arr_put(b, 0x76A, "i", 1, 1)          # geo background
    arr_put(b, 0x782, "B", 3, 1)          # Undock QRZ Lookup
    return b


def status_file(status, block):
    # The source is always saved as the receiver (nFileSource 0).
    st = dict(status)
    st["filesource"] = 0
    rec = status_record(st)
    assert len(rec) == 90 and len(block) == 1928
    return b"KX4GST10" + struct.pack("<i", 90) + rec + bytes(block)


# ---------------------------------------------------------------- orvanedemod.gst

def demod_record(block_len, zoom, rate, subch, offset, active, code, row):
    return struct.pack("<iiiidBii", block_len, zoom, rate, subch, offset, active, code, row)


DEMOD_DEFAULT_RECORD = (2048, 1, 250000, 0, 0.0, 1, 1, 0)

# tables: index 0 = default (code 1 and others), index k - 1 = code k (2..11)
DEFAULT_BW = [25000, 9000, 9000, 5000, 2500, 1500, 500]
LSB_BW = [2400, 2400, 2400, 2400, 1400, 700, 350]
LSB_OFS = [-1200, -1200, -1200, -1200, -700, -350, -175]


def builtin_entry(table, rate, row):
    code = table + 1
    if table == 0 or code == 2:
        return DEFAULT_BW[row], 0.0
    if code == 3:
        return [2000, 1000, 500, 200, 0, 0, 0][row], 0.0
    if code == 4:
        return [9000, 9000, 4000, 2000, 1000, 0, 0][row], 0.0
    if code == 5:
        return LSB_BW[row], LSB_OFS[row]
    if code == 6:
        return LSB_BW[row], -LSB_OFS[row]
    if code == 7:
        return [40000, 15000, 12000, 6000, 3000, 1400, 700][row], 0.0
    if code == 8:
        if rate == 0:
            return [150000, 80000, 40000, 0, 0, 0, 0][row], 0.0
        return [300000, 150000, 80000, 40000, 0, 0, 0][row], 0.0
    if code in (9, 10):
        return [4800, 4800, 4800, 4800, 2400, 1400, 700][row], 0.0
    if code == 11:
        return (1500000 if (rate == 3 and row == 0) else 0), 0.0
    raise ValueError(table)


def demod_file(records, entries):
    out = b"DEMODGST03" + struct.pack("<i", 2728)
    for r in records:
        out += demod_record(*r)
    # for rate index 0..3, for preset row 0..6: default table, then codes 2..11
    for rate in range(4):
        for row in range(7):
            for table in range(11):
                bw, ofs = entries[(table, rate, row)]
                out += struct.pack("<ff", bw, ofs)
    assert len(out) == 2742
    return out


def demod_default():
    records = [DEMOD_DEFAULT_RECORD] * 8
    entries = {(t, r, w): builtin_entry(t, r, w)
               for t in range(11) for r in range(4) for w in range(7)}
    return records, entries


def demod_changed():
    records, entries = demod_default()
    records = list(records)
    records[0] = (2048, 8, 2000000, 0, -1250.5, 1, 5, 3)
    records[2] = (2048, 512, 1000000, 0, 250000.25, 0, 11, 0)
    records[7] = (2048, 2, 500000, 0, 10.0, 1, 9, 6)
    entries[(4, 1, 2)] = (3000.0, -1500.0)     # LSB, rate 1, row 2
    entries[(0, 3, 6)] = (800.0, 0.0)          # default table, rate 3, row 6
    entries[(10, 0, 0)] = (1536000.0, 0.0)     # DAB+, rate 0, row 0
    entries[(7, 2, 3)] = (50000.0, 0.0)        # WFM, rate 2, row 3
    return records, entries


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    d = os.path.join(out, "default")
    write(d, "orvanesettings.gst", settings_file(settings_default()))
    write(d, "orvane.gst", status_file(STATUS_DEFAULT, block_default()))
    write(d, "orvanedemod.gst", demod_file(*demod_default()))
    c = os.path.join(out, "changed")
    write(c, "orvanesettings.gst", settings_file(settings_changed()))
    write(c, "orvane.gst", status_file(STATUS_CHANGED, block_changed()))
    write(c, "orvanedemod.gst", demod_file(*demod_changed()))


if __name__ == "__main__":
    main()
