"""Reference cases for the date/time record, computed with Python's datetime.

Prints one case per line (fields separated by single spaces):
  N h m s y mo d wd  h m s y mo d wd        carry of a pushed-out value
  D h m s y mo d  h m s y mo d  kind min sec difference a -> b
                                            (kind: ok, invalid, pre1970)
  T zone t  h m s y mo d wd  m5             breakdown of a moment; m5 is the
                                            minute floored to five
  O zone t  minutes                         minutes to add to local time to
                                            get UTC at moment t
The seed is fixed, so the output is the same on every run.
"""
import random
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

rng = random.Random(20240531)
out = []


def fields(dt):
    return [dt.hour, dt.minute, dt.second, dt.year, dt.month, dt.day]


def random_moment(y0=1971, y1=2099):
    start = datetime(y0, 1, 1)
    span = int((datetime(y1, 12, 31, 23, 59, 59) - start).total_seconds())
    return start + timedelta(seconds=rng.randrange(span))


def month_edge_moment():
    y = rng.randrange(1971, 2100)
    m = rng.randrange(1, 13)
    first = datetime(y, m, 1, rng.randrange(24), rng.randrange(60), rng.randrange(60))
    if rng.random() < 0.5:
        return first
    nxt = datetime(y + (m == 12), m % 12 + 1, 1)
    last = nxt - timedelta(days=1)
    return last.replace(hour=rng.randrange(24), minute=rng.randrange(60), second=rng.randrange(60))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


# Normalize: a valid value pushed out of range in one field by less than
# 26 days, the ways callers do it.
MAX_DAYS = 26
for i in range(400):
    base = random_moment() if i % 3 else month_edge_moment()
    kind = i % 5
    h, mi, s, y, mo, d = fields(base)
    if kind == 0:
        delta = rng.randrange(0, MAX_DAYS * 86400)
        s += delta
        expected = base + timedelta(seconds=delta)
    elif kind == 1:
        delta = rng.randrange(-MAX_DAYS * 1440, MAX_DAYS * 1440)
        mi += delta
        expected = base + timedelta(minutes=delta)
    elif kind == 2:
        delta = rng.randrange(-MAX_DAYS * 24, MAX_DAYS * 24)
        h += delta
        expected = base + timedelta(hours=delta)
    elif kind == 3:
        delta = rng.choice([1440, -1440, 60, -60, 120, -120, 330, -330, -20, 1])
        mi += delta
        expected = base + timedelta(minutes=delta)
    else:
        delta = rng.randrange(0, 7200)
        s += delta
        expected = base + timedelta(seconds=delta)
    out.append("N %d %d %d %d %d %d %d %s %d" % (
        h, mi, s, y, mo, d, base.weekday(),
        " ".join(str(v) for v in fields(expected)), expected.weekday()))

# DiffMinutes on valid pairs (short and long spans, both directions).
for i in range(300):
    a = random_moment(1970, 2099)
    if i % 4 == 0:
        b = random_moment(1970, 2099)
    else:
        b = a + timedelta(seconds=rng.randrange(-400 * 86400, 400 * 86400))
        if b.year < 1970:
            b = a
    diff = int((b - a).total_seconds())
    minutes = trunc_div(diff, 60)
    seconds = diff - minutes * 60
    out.append("D %s %s ok %d %d" % (" ".join(map(str, fields(a))), " ".join(map(str, fields(b))), minutes, seconds))

# DiffMinutes with a value that is no date of the calendar.
invalid_days = [(2023, 2, 29), (2100, 2, 29), (2024, 2, 30), (2024, 9, 31), (2024, 4, 31),
                (2024, 6, 31), (2024, 11, 31), (2024, 1, 0), (2024, 1, 32), (2024, 0, 10),
                (2024, 13, 1), (2024, -1, 5)]
for i in range(60):
    y, mo, d = rng.choice(invalid_days)
    try:
        datetime(y, mo, d)
        raise SystemExit("calendar case %d-%d-%d is valid" % (y, mo, d))
    except ValueError:
        pass
    bad = [rng.randrange(24), rng.randrange(60), rng.randrange(60), y, mo, d]
    good = fields(random_moment())
    pair = (bad, good) if i % 2 else (good, bad)
    out.append("D %s %s invalid 0 0" % (" ".join(map(str, pair[0])), " ".join(map(str, pair[1]))))

# DiffMinutes with a valid value before 1970.
for i in range(20):
    old = fields(random_moment(1900, 1969))
    good = fields(random_moment())
    pair = (old, good) if i % 2 else (good, old)
    out.append("D %s %s pre1970 0 0" % (" ".join(map(str, pair[0])), " ".join(map(str, pair[1]))))

# Breakdown of moments in UTC and in a zone with summer time.
for zone in ("UTC", "Europe/Rome"):
    tz = timezone.utc if zone == "UTC" else ZoneInfo(zone)
    for i in range(100):
        t = rng.randrange(0, 4102444800)  # 1970 .. 2100
        dt = datetime.fromtimestamp(t, tz)
        out.append("T %s %d %s %d %d" % (zone, t, " ".join(map(str, fields(dt))), dt.weekday(),
                                        dt.minute - dt.minute % 5))

# Local-to-UTC minutes: east, west, half-hour zones and a 30-minute summer shift.
for zone in ("UTC", "Europe/Rome", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"):
    tz = ZoneInfo(zone)
    for i in range(40):
        t = rng.randrange(315532800, 2145916800)  # 1980 .. 2038
        off = int(datetime.fromtimestamp(t, tz).utcoffset().total_seconds())
        out.append("O %s %d %d" % (zone, t, trunc_div(-off, 60)))

print("\n".join(out))
