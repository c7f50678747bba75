#!/usr/bin/python3
"""Independent reader of the six schedule and memory-list formats.

It shares no code with the importer, so the tests check the importer against
a second reading of every format: given a file, its type, the bank id and
the code tables, it prints the processed, inserted and skipped counts and
the bank rows the import must leave, one row a line in the form of the
sqlite3 tool's "quote" mode for

  SELECT idBanco, FreqHz, TimeUTC, Name, idModo, printf('%.6f', latitude),
         printf('%.6f', longitude), Days, ITU, ITUdsc, LANG, LANGdsc, TARGET,
         TARGETdsc, StartDate, StopDate, LastHeard, Note

Everything works on bytes, as the files and the database hold them.

usage: reference_reader.py TYPE FILE BANK_ID DATA_DIR ISO639_JSON [SITE_FILE]
"""
import csv
import json
import math
import re
import struct
import sys

WS = b" \t\n\v\f\r"          # the C library's white space (trim set)


class Skip(Exception):
    """The record is counted as skipped."""


def trim(b):
    return b.strip(WS)


def cut(b, pos, length=None):
    """b[pos:pos+length]; a start beyond the end is an error."""
    if pos > len(b):
        raise Skip("out of range")
    return b[pos:] if length is None else b[pos:pos + length]


# ---------------------------------------------------------------- code tables
def load_csv(path):
    table = {}
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    for code, dsc in rows[1:]:
        # SQLite's TRIM removes blanks only; the first row of a code wins.
        table.setdefault(code.encode().strip(b" "), dsc.encode())
    return table


def load_iso(path):
    table = {}
    for entry in json.load(open(path, encoding="utf-8"))["639-3"]:
        table.setdefault(entry["alpha_3"].encode().strip(b" "), entry["name"].encode())
    return table


class Codes:
    def __init__(self, data_dir, iso_json):
        self.country = load_csv(data_dir + "/country_codes.csv")
        self.language = load_csv(data_dir + "/language_codes.csv")
        self.target = load_csv(data_dir + "/target_area_codes.csv")
        self.iso = load_iso(iso_json)

    @staticmethod
    def find(table, code):
        return table.get(code.strip(b" "), b"")


# ----------------------------------------------------------- shared conversions
NUMBER = re.compile(rb"^[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")
INTEGER = re.compile(rb"^[ \t\n\v\f\r]*([+-]?\d+)")

MODES = {b"AM": 1, b"DRM": 1, b"SYNC AM": 1, b"ECSS": 1, b"SAM": 2,
         b"-CW": 3, b"CW": 3, b"CW SH+": 3, b"CW SH-": 3, b"CW NW": 3,
         b"-TY": 4, b"RTTY": 4, b"RTY": 4, b"LSB": 5, b"USB": 6, b"FM": 7,
         b"WFM": 8, b"WB FM": 8, b"DSB": 9, b"IQ": 10, b"DAB+": 11}
DAYS_MO = [b"Mo", b"Tu", b"We", b"Th", b"Fr", b"Sa", b"Su"]
DAYS_SU = [b"Su", b"Mo", b"Tu", b"We", b"Th", b"Fr", b"Sa"]


def freq_hz(text, kind):
    """kHz to Hz for every type, rounded to the nearest Hz; 0 when unreadable
    or outside 0..2147483647."""
    if kind == "KALVEX":
        text = text.replace(b",", b"")
    m = NUMBER.match(text)
    if not m:
        return 0
    v = float(m.group(1)) * 1000.0
    if not math.isfinite(v):
        return 0
    r = math.floor(v + 0.5)
    return r if 0 <= r <= 2147483647 else 0


def to_int(text):
    m = INTEGER.match(text)
    if not m:
        raise Skip("no number")
    v = int(m.group(1))
    if not -2**31 <= v < 2**31:
        raise Skip("range")
    return v


def mode(text):
    return MODES.get(text, 1)


def time_range(text):
    t = trim(text)
    if len(t) < 7:
        raise Skip("short time")
    t = t[:2] + b":" + t[2:]
    return t[:8] + b":" + t[8:]


def erase_dots(b):
    i = b.find(b"..")
    if len(b) < 2 or i < 0:
        return b
    j = i
    while j < len(b) and b[j:j + 1] == b".":
        j += 1
    return b[:i] + b[j:]


def cut_at_dot(b):
    if b"." not in b:
        return b
    return b[:99].split(b".")[0]


def latin1_to_utf8(b):
    try:
        b.decode("utf-8")
        return b            # already UTF-8: kept as it is
    except UnicodeDecodeError:
        return b.decode("latin-1").encode("utf-8")


def csv_split(line):
    fields, cur, quotes = [], bytearray(), 0
    for c in line:
        if c == 0x22:
            quotes += 1
            cur.append(c)
        elif c == 0x2C and quotes % 2 == 0:
            fields.append(bytes(cur))
            cur, quotes = bytearray(), 0
        else:
            cur.append(c)
    fields.append(bytes(cur))
    return fields


def ddmmyy_iso(text):
    t = trim(text)
    if len(t) < 4:
        return b""
    return b"20" + t[4:6] + b"-" + t[2:4] + b"-" + t[0:2]


def country(code, codes):
    return codes.find(codes.country, erase_dots(code))


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def dms_value(deg, minutes, sec, negative):
    v = deg + minutes / 60.0 + sec / 3600.0
    return f32(-v if negative else v)


def days_su(text):
    return b",".join(DAYS_SU[d - 1] for d in range(1, 8) if str(d).encode() in text)


def days_mo(text):
    return b",".join(DAYS_MO[d - 1] for d in range(1, 8) if str(d).encode() in text)


def lines_of(data):
    """Lines ending at a line feed, a carriage return before it dropped."""
    parts = data.split(b"\n")
    if parts and parts[-1] == b"":
        parts.pop()
    return [p[:-1] if p.endswith(b"\r") else p for p in parts]


def new_row(bank):
    return {"idBanco": bank, "FreqHz": 0, "TimeUTC": b"", "Name": b"", "idModo": 1,
            "latitude": -361.0, "longitude": -361.0, "Days": b"", "ITU": b"", "ITUdsc": b"",
            "LANG": b"", "LANGdsc": b"", "TARGET": b"", "TARGETdsc": b"", "StartDate": b"",
            "StopDate": b"", "LastHeard": b"", "Note": b""}


# ------------------------------------------------------------------------ EiBi
MARKERS = [b"1.Sa", b"1WeFr", b"Last7", b"Note:", b"alt", b"altFr", b"harm", b"imod", b"irr",
           b"Haj", b"MF-15", b"Ram", b"tent", b"test", b"15Sep", b"LSB", b"USB"]


def day_no(b):
    return DAYS_MO.index(b) + 1 if b in DAYS_MO else 0


def eibi_days(text):
    t = trim(text)
    if not t:
        return b"Mo,Tu,We,Th,Fr,Sa,Su"
    out = b""
    if t in DAYS_MO:
        out = t
    if t == b"SaSu":
        out = b"Sa,Su"
    if b"-" in t:
        p = t.split(b"-")
        if len(p[0]) >= 2 and len(p[1]) >= 2:
            a, z = day_no(p[0][-2:]), day_no(p[1][:2])
            if a and z:
                seq = list(range(a, z + 1)) if a <= z else list(range(a, 8)) + list(range(1, z + 1))
                out = days_mo(b"".join(str(d).encode() for d in seq))
    if t.isdigit():
        out = days_mo(t)
    if b"," in t:
        for item in t.split(b","):
            item = trim(item)
            if item in DAYS_MO:
                out = out + b"," + item if out else item
    for m in MARKERS:
        if m in t:
            out += b";" + m
    return out if out else b";" + t


def pad4(b):
    return b.rjust(4, b"0") if b and len(b) < 4 else b


def eibi_daymonth(text):
    t = trim(text)
    return b"" if len(t) < 2 else t[2:4] + b"-" + t[0:2]


def eibi_lastheard(text):
    t = trim(text)
    return b"" if len(t) < 2 else b"20" + t[2:4] + b"-" + t[0:2]


def eibi_stop(text):
    t = trim(text)
    stop, heard = t, b""
    if b"[" in t and b"]" in t:
        o, c = t.index(b"["), t.index(b"]")
        heard = t[o + 1:c] if c > o else t[o + 1:]
        stop = t[:o] if o > 0 else t[c + 1:]
    return (eibi_daymonth(pad4(stop)) if stop else b"",
            eibi_lastheard(pad4(heard)) if heard else b"")


def eibi_language(text, codes):
    code = trim(text)
    if not code or code.startswith(b"-"):
        return b"", b""
    return code, b"; ".join(trim(codes.find(codes.language, trim(i))) for i in code.split(b","))


def target_area(text, codes):
    code = trim(text)
    if not code:
        return b"", b""
    dsc = trim(codes.find(codes.target, code))
    if not dsc:
        if len(code) == 1:
            dsc = trim(codes.find(codes.country, code))
        elif len(code) == 3 and 0x61 <= code[2] <= 0x7A:
            area = trim(codes.find(codes.target, code[1:3]))
            direction = trim(codes.find(codes.target, code[0:1] + b"..").replace(b"..", b"", 1))
            dsc = direction + b" " + area
        elif len(code) == 3:
            dsc = trim(codes.find(codes.country, code))
    return code, dsc


def eibi(data, bank, codes):
    counts, rows, header = [0, 0, 0], [], False
    for line in lines_of(data):
        counts[0] += 1
        if line[:4] == b"kHz:":
            header = True
            continue
        if not header or not line:
            continue
        try:
            f = latin1_to_utf8(line).split(b";")
            if len(f) < 11:
                raise Skip("fields")
            r = new_row(bank)
            r["LANG"], r["LANGdsc"] = eibi_language(f[5], codes)
            r["TARGET"], r["TARGETdsc"] = target_area(f[6], codes)
            r["Days"] = eibi_days(f[2])
            r["StopDate"], r["LastHeard"] = eibi_stop(f[10])
            r["StartDate"] = eibi_daymonth(pad4(trim(f[9])))
            r["TimeUTC"] = time_range(f[1])
            r["FreqHz"] = freq_hz(f[0], "EiBi")
            r["Name"] = trim(f[4])
            r["idModo"] = mode(f[5])
            r["ITU"] = trim(f[3])
            r["ITUdsc"] = country(f[3], codes)
            rows.append(r)
            counts[1] += 1
        except Skip:
            counts[2] += 1
    return counts, rows


# ------------------------------------------------------------------------ HFCC
def hfcc_sites(path):
    sites = {}
    try:
        data = open(path, "rb").read()
    except OSError:
        return sites
    seps = 0
    for line in lines_of(data):
        if line[:51] == b";--+------------------------------+---+-----+------":
            seps += 1
            continue
        if seps != 2 or not line or len(line) < 45:
            continue
        sites.setdefault(line[0:3], (line[4:34], line[39:44], line[45:51]))
    return sites


def hfcc_position(lat, lon):
    v = [0, 0, 0, 0, "E", "N"]          # lon deg, lon min, lat deg, lat min, letters
    try:
        v[0] = to_int(cut(lon, 0, 3))
        v[1] = to_int(cut(lon, 4, 2))
        v[4] = chr(lon[3])
        v[2] = to_int(cut(lat, 0, 2))
        v[3] = to_int(cut(lat, 3, 2))
        v[5] = chr(lat[2])
    except Skip:
        pass
    return (dms_value(v[2], v[3], 0, v[5] == "S"), dms_value(v[0], v[1], 0, v[4] == "W"))


def hfcc_days(text):
    t = trim(text)
    if not t:
        return b"Mo,Tu,We,Th,Fr,Sa,Su"
    if b"-" in t:
        p = t.split(b"-")
        try:
            a, z = to_int(p[0]), to_int(p[1])
        except Skip:
            return b""
        if a == 0 or z == 0:
            return b""
        seq = list(range(a, z + 1)) if a <= z else list(range(a, 8)) + list(range(1, z + 1))
        return days_su(b"".join(str(n).encode() for n in seq))
    return days_su(t) if t.isdigit() else b""


def hfcc(data, bank, codes, site_file):
    sites = hfcc_sites(site_file)
    counts, rows, rulers = [0, 0, 0], [], 0
    for line in lines_of(data):
        counts[0] += 1
        if line[:15] == b";----+----+----":
            rulers += 1
            continue
        if rulers != 2 or not line:
            continue
        try:
            if len(line) < 151:
                raise Skip("short")
            r = new_row(bank)
            r["FreqHz"] = freq_hz(line[0:5], "HFCC")
            r["TimeUTC"] = time_range(line[6:10] + b" " + line[11:15])
            name, lat, lon = sites.get(line[47:50], (b"", b"", b""))
            r["Name"] = name
            la, lo = hfcc_position(lat, lon)
            r["latitude"] = -361.0 if la == 0 else la
            r["longitude"] = -361.0 if lo == 0 else lo
            r["Days"] = hfcc_days(line[72:79])
            r["ITU"] = line[113:116]
            r["ITUdsc"] = country(line[113:116], codes)
            r["LANG"] = line[102:112]
            r["LANGdsc"] = codes.find(codes.iso, line[102:112])
            r["StartDate"] = ddmmyy_iso(line[80:86])
            r["StopDate"] = ddmmyy_iso(line[87:93])
            r["Note"] = line[151:158]
            rows.append(r)
            counts[1] += 1
        except Skip:
            counts[2] += 1
    return counts, rows


# ------------------------------------------------------------------------- ILG
REGIONS = [(b"NA", b"North America"), (b"CA", b"America & Caribbean"), (b"SA", b"South America"),
           (b"EU", b"Europe"), (b"AF", b"Africa"), (b"ME", b"Middle East"), (b"AS", b"Asia"),
           (b"AU", b"Australia"), (b"PA", b"Pacific")]


def ilg_position(text):
    v = {"lond": 0, "lonm": 0, "lons": 0, "lonl": "E", "latd": 0, "latm": 0, "lats": 0, "latl": "N"}
    pieces = text.split(b",")
    try:
        lon = pieces[0]
        v["lond"] = to_int(cut(lon, 0, 3))
        v["lonm"] = to_int(cut(lon, 3, 2))
        v["lons"] = to_int(cut(lon, 6, 2))
        if len(lon) > 9:
            v["lonl"] = chr(lon[9])
        if len(pieces) > 1:
            lat = pieces[1]
            v["latd"] = to_int(cut(lat, 0, 2))
            v["latm"] = to_int(cut(lat, 3, 2))
            v["lats"] = to_int(cut(lat, 6, 2))
            if len(lat) > 8:
                v["latl"] = chr(lat[8])
    except Skip:
        pass
    return (dms_value(v["latd"], v["latm"], f32(v["lats"]), v["latl"] == "S"),
            dms_value(v["lond"], v["lonm"], f32(v["lons"]), v["lonl"] == "W"))


def ilg(data, bank, codes):
    counts, rows = [0, 0, 0], []
    for line in lines_of(data):
        counts[0] += 1
        if len(line) >= 2 and b";#" in line:
            continue
        try:
            if len(line) < 391:
                raise Skip("short")
            r = new_row(bank)
            r["FreqHz"] = freq_hz(line[0:7], "ILG")
            r["TimeUTC"] = time_range(line[39:48])
            r["Name"] = trim(erase_dots(trim(line[8:38])))
            r["latitude"], r["longitude"] = ilg_position(trim(line[282:302]))
            r["Days"] = days_su(line[49:56])
            r["ITU"] = line[246:249]
            r["ITUdsc"] = trim(line[250:268])
            r["LANGdsc"] = trim(line[57:75])
            region = trim(cut_at_dot(trim(line[190:208])))
            found = [(c, n) for c, n in REGIONS if c in region]
            r["TARGET"] = b"/".join(c for c, _ in found)
            r["TARGETdsc"] = b" / ".join(n for _, n in found)
            r["StartDate"] = ddmmyy_iso(line[384:390])
            r["StopDate"] = ddmmyy_iso(line[391:397])
            r["Note"] = trim(line[305:325])
            rows.append(r)
            counts[1] += 1
        except Skip:
            counts[2] += 1
    return counts, rows


# --------------------------------------------------------------------- SWSKEDS
def sw_time(start, end):
    def pad(t, empty):
        if not t:
            return empty
        if len(t) > 4:
            raise Skip("time")
        return t.rjust(4, b"0")
    return time_range(pad(start, b"0000") + b"-" + pad(end, b"2400"))


def sw_days(mask):
    if not mask or mask == b"smtwtfs":
        return b"Su,Mo,Tu,We,Th,Fr,Sa"
    out = []
    if b"." in mask and len(mask) == 7:
        out = [DAYS_SU[i] for i in range(7) if mask[i:i + 1] == b"smtwtfs"[i:i + 1]]
    return b",".join(out) if out else b";" + mask


def swskeds(data, bank, codes):
    counts, rows, header = [0, 0, 0], [], False
    for line in lines_of(data):
        counts[0] += 1
        if line[:10] == b"Frequency,":
            header = True
            continue
        if not header or not line:
            continue
        try:
            f = csv_split(latin1_to_utf8(line))
            if len(f) < 11:
                raise Skip("fields")
            r = new_row(bank)
            r["FreqHz"] = freq_hz(f[0], "SWSKEDS")
            r["TimeUTC"] = sw_time(f[3], f[4])
            r["Name"] = trim(f[2])
            r["idModo"] = mode(f[1])
            r["Days"] = sw_days(f[8])
            r["ITUdsc"] = f[7]
            r["LANGdsc"] = f[5]
            r["TARGET"], r["TARGETdsc"] = target_area(f[9], codes)
            r["Note"] = f[10]
            rows.append(r)
            counts[1] += 1
        except Skip:
            counts[2] += 1
    return counts, rows


# ---------------------------------------------------------------------- TALWYN
def talwyn(data, bank, codes):
    counts, rows, header = [0, 0, 0], [], False
    for line in lines_of(data):
        counts[0] += 1
        if line[:7] == b"  [kHz]":
            header = True
            continue
        if not header or not line:
            continue
        if len(line) < 40:
            counts[2] += 1
            continue
        r = new_row(bank)
        r["FreqHz"] = freq_hz(line[0:11], "TALWYN")
        r["idModo"] = mode(trim(line[11:17]))
        r["Name"] = trim(line[40:140])
        rows.append(r)
        counts[1] += 1
    return counts, rows


# ---------------------------------------------------------------------- KALVEX
def kalvex(data, bank, codes):
    import xml.dom.minidom
    doc = xml.dom.minidom.parseString(data)

    def elements(node):
        return [c for c in node.childNodes if c.nodeType == c.ELEMENT_NODE]

    def first(node, name):
        for c in elements(node):
            if c.tagName == name:
                return c
        return None

    def cell_value(data_el):
        # The first text directly inside Data; white space alone is empty.
        for c in data_el.childNodes:
            if c.nodeType == c.TEXT_NODE:
                text = c.data.encode("utf-8")
                return b"" if not text.strip(b" \t\r\n") else text
            if c.nodeType == c.ELEMENT_NODE:
                break
        return b""

    def row_values(row):
        values = []
        for cell in elements(row):
            idx = cell.getAttribute("ss:Index")
            if idx:
                m = INTEGER.match(idx.encode())
                if m and 0 < int(m.group(1)) <= 100000 and int(m.group(1)) - 1 > len(values):
                    values += [b""] * (int(m.group(1)) - 1 - len(values))
            d = first(cell, "Data")
            if d is not None:
                values.append(cell_value(d))
        return values

    counts, rows = [0, 0, 0], []
    top = doc.documentElement
    sheet = first(top, "Worksheet") if top is not None else None
    table = first(sheet, "Table") if sheet is not None else None
    if table is None:
        return counts, rows
    all_rows = [r for r in elements(table) if r.tagName == "Row"]
    if not all_rows:
        return counts, rows
    columns = row_values(all_rows[0])
    for row in all_rows[1:]:
        fields = row_values(row)
        if not fields:
            continue
        counts[0] += 1
        if fields[-1] == b"":
            fields.pop()
        freq, name, md, status = 0, b"", 1, b"Used"
        for i, c in enumerate(columns):
            if i >= len(fields):
                break
            if c == b"Frequency":
                freq = freq_hz(fields[i], "KALVEX")
            elif c == b"Name":
                name = fields[i]
            elif c == b"Mode":
                md = mode(fields[i])
            elif c == b"Status":
                status = fields[i]
        if status != b"Used":
            continue
        r = new_row(bank)
        r["FreqHz"], r["Name"], r["idModo"] = freq, name, md
        rows.append(r)
        counts[1] += 1
    return counts, rows


# ---------------------------------------------------------------------- output
ORDER = ["idBanco", "FreqHz", "TimeUTC", "Name", "idModo", "latitude", "longitude", "Days", "ITU",
         "ITUdsc", "LANG", "LANGdsc", "TARGET", "TARGETdsc", "StartDate", "StopDate", "LastHeard", "Note"]


def quote(b):
    return b"'" + b.replace(b"'", b"''") + b"'"


def format_row(r):
    out = []
    for k in ORDER:
        v = r[k]
        if k in ("latitude", "longitude"):
            out.append(quote(("%.6f" % v).encode()))
        elif isinstance(v, int):
            out.append(str(v).encode())
        else:
            out.append(quote(v))
    return b",".join(out)


def main():
    kind, path, bank, data_dir, iso_json = sys.argv[1:6]
    site_file = sys.argv[6] if len(sys.argv) > 6 else ""
    codes = Codes(data_dir, iso_json)
    data = open(path, "rb").read()
    bank = int(bank)
    if kind == "EiBi":
        counts, rows = eibi(data, bank, codes)
    elif kind == "HFCC":
        counts, rows = hfcc(data, bank, codes, site_file)
    elif kind == "ILG":
        counts, rows = ilg(data, bank, codes)
    elif kind == "SWSKEDS":
        counts, rows = swskeds(data, bank, codes)
    elif kind == "TALWYN":
        counts, rows = talwyn(data, bank, codes)
    elif kind == "KALVEX":
        counts, rows = kalvex(data, bank, codes)
    else:
        sys.exit("unknown type " + kind)
    out = sys.stdout.buffer
    out.write(b"counts %d %d %d\n" % tuple(counts))
    for r in rows:
        out.write(format_row(r) + b"\n")


if __name__ == "__main__":
    main()
