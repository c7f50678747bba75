#!/usr/bin/python3
"""Independent reader of a channel window's memory table.

Reads every row of tbl_Memorie and tbl_Modi as plain data and applies the
table's rules in Python: band of the window, span and time filters (a daily
window whose stop comes before its start runs past midnight, a month-day
season whose stop comes before its start past New Year), search
conditions, duplicates merged (the lowest ID stands for its group), order
by frequency then ID, at most 50,000 rows; the total counts the bank's
distinct memories, deleted ones included.

usage: memory_reference.py DB CASES
CASES: one case per line, tab-separated:
  bank filter slot spanLow spanHigh searchMode searchFreq searchName searchChannel now(YYYY-MM-DD HH:MM)
(searchMode -1: search off). Prints one line per case: total:id,id,...
"""
import sqlite3
import sys

SPLIT = 70000000
GROUP = ("FreqHz", "Name", "idModo", "latitude", "longitude", "TimeUTC", "Days", "ITU", "LANG",
         "TARGET", "StartDate", "StopDate")


def ascii_lower(s):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in s)


def like_contains(value, term):
    """SQL LIKE '%term%': '%' any run, '_' one character, ASCII letters
    without case."""
    pattern = "%" + ascii_lower(term) + "%"
    text = ascii_lower(value)

    def match(pi, ti):
        while pi < len(pattern):
            c = pattern[pi]
            if c == "%":
                while pi < len(pattern) and pattern[pi] == "%":
                    pi += 1
                if pi == len(pattern):
                    return True
                return any(match(pi, k) for k in range(ti, len(text) + 1))
            if ti >= len(text):
                return False
            if c != "_" and c != text[ti]:
                return False
            pi += 1
            ti += 1
        return ti == len(text)

    return match(0, 0)


def season_date(value, year, today):
    if value == "":
        return today
    if len(value) == 10:
        return value
    return year + "-" + value


def run_case(rows, modes, bank, filt, slot, lo, hi, smode, sfreq, sname, schan, now):
    today = now[:10]
    year = now[:4]
    bank_rows = [r for r in rows if r["idBanco"] == bank]
    total = len({tuple(r[k] for k in GROUP) for r in bank_rows})

    shown = []
    for r in bank_rows:
        if r["Enabled"] != "true" or r["idModo"] not in modes:
            continue
        f = r["FreqHz"]
        if filt in (2, 3) and not (lo <= f <= hi):
            continue
        if filt in (1, 3):
            t = r["TimeUTC"]
            start = today + (" 00:00" if t == "" else " " + t[0:5])
            stop = today + (" 23:59" if t == "" else " " + t[6:12])
            if t != "" and t[6:12] != "" and t[6:12] < t[0:5]:
                # past midnight: from the start on, or up to the stop
                in_window = start <= now or stop >= now
            else:
                in_window = start <= now and stop >= now
            if not in_window:
                continue
            first, last = r["StartDate"], r["StopDate"]
            first_day = season_date(first, year, today)
            last_day = season_date(last, year, today)
            if first and last and len(first) != 10 and len(last) != 10 and last < first:
                # month-day season past New Year
                in_season = first_day <= today or last_day >= today
            else:
                in_season = first_day <= today and last_day >= today
            if not in_season:
                continue
        if smode >= 0:
            if smode > 0 and r["idModo"] != smode:
                continue
            if sfreq != 0 and f != sfreq:
                continue
            if sname and not like_contains(r["Name"], sname):
                continue
            if schan and not like_contains(r["ChDescDab"], schan):
                continue
        if slot in (0, 1) and f > SPLIT:
            continue
        if slot in (2, 3) and f < SPLIT:
            continue
        shown.append(r)

    groups = {}
    for r in shown:
        key = tuple(r[k] for k in GROUP)
        if key not in groups or r["ID"] < groups[key]["ID"]:
            groups[key] = r
    listed = sorted(groups.values(), key=lambda r: (r["FreqHz"], r["ID"]))[:50000]
    return total, [r["ID"] for r in listed]


def main():
    con = sqlite3.connect(sys.argv[1])
    con.row_factory = sqlite3.Row
    rows = [dict(r) for r in con.execute("SELECT * FROM tbl_Memorie")]
    modes = {r[0] for r in con.execute("SELECT idModo FROM tbl_Modi")}
    con.close()
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            p = line.split("\t")
            total, ids = run_case(rows, modes, int(p[0]), int(p[1]), int(p[2]), int(p[3]), int(p[4]),
                                  int(p[5]), int(p[6]), p[7], p[8], p[9])
            print("%d:%s" % (total, ",".join(str(i) for i in ids)))


if __name__ == "__main__":
    main()
