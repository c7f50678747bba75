#!/usr/bin/env python3
"""Forecast file names written from the server layout with Python's datetime:
for each argument (seconds since 1970, UTC) prints the server path and the
keep-mode file name for channel 2."""
import sys
from datetime import datetime, timedelta, timezone

for arg in sys.argv[1:]:
    t = datetime.fromtimestamp(int(arg), tz=timezone.utc)
    c = t - timedelta(hours=6)
    ch = c.hour // 6 * 6
    vd = t.strftime("%Y%m%d")
    vt = "%02d%02d00" % (t.hour, t.minute // 5 * 5)
    path = "/pub/data/nccf/com/wfs/prod/wfs.%s/%02d/wfs.t%02dz.ipe05.%s_%s.nc" % (c.strftime("%Y%m%d"), ch, ch, vd, vt)
    keep = "GeoFiles/nc/wfs.t%02dz.ipe05.%s_%s_2.nc" % (ch, vd, vt)
    print(path, keep)
