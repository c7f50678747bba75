#!/usr/bin/env python3
"""Writes the forecast-field fixtures as CDL (turned into netCDF by ncgen in
the test: classic format, or netCDF-4 for names ending in "_nc4") and the
expected 364 x 360 grids of the good files.
usage: forecast_fixtures.py <folder>

Expected grids: the 91 x 90 field (latitude rows) is laid out with one row
per longitude, the last longitude repeated before the first and the first
after the last (92 x 91), enlarged 4 times with scipy.ndimage.zoom(order=1,
mode='nearest', grid_mode=True) to 368 x 364, and rows 1..360 are turned
back to latitude rows: out[r, c] = zoomed[c + 1, r]."""
import os
import sys
import numpy as np
from scipy import ndimage

out = sys.argv[1]
rng = np.random.default_rng(20240305)


def regrid(field):
    work = np.empty((92, 91))
    work[1:91, :] = field.T
    work[0, :] = work[90, :]
    work[91, :] = work[1, :]
    z = ndimage.zoom(work, 4, order=1, mode="nearest", grid_mode=True)
    assert z.shape == (368, 364)
    return z[1:361, :].T.copy()


def values(a):
    return ", ".join("%.9g" % v for v in np.ravel(a))


def cdl(name, nlat=91, nlon=90, field_shape=None, alt_dims="alt", units=None, seven=None, drop=None, fields=None,
        nalt=3):
    units = dict({"lat": "degrees_north", "lon": "degrees_east", "alt": "km", "tec": "TECu", "HmF2": "km",
                  "NmF2": "m-3"}, **(units or {}))
    field_dims = field_shape or "lat, lon"
    dims = ["lat = %d ;" % nlat, "lon = %d ;" % nlon, "lon89 = 89 ;", "alt = %d ;" % nalt, "two = 2 ;"]
    if seven == "unlimited":
        dims.append("time = UNLIMITED ;")
    var_lines, data_lines = [], []
    n_field = 91 * 90 if field_shape is None else 91 * 89

    def var(vname, vdims, vals):
        if drop == vname:
            return
        var_lines.append("  float %s(%s) ;" % (vname, vdims))
        var_lines.append('    %s:units = "%s" ;' % (vname, units[vname]))
        if vals is not None:
            data_lines.append("  %s = %s ;" % (vname, values(vals)))

    var("lat", "lat", np.linspace(-90, 90, nlat))
    var("lon", "lon", np.arange(nlon) * 4.0)
    # A long "alt" is declared only: netCDF-4 stores no values for it.
    var("alt", alt_dims, None if nalt != 3 else np.arange(6 if alt_dims != "alt" else 3) * 100.0 + 300.0)
    for f in ("tec", "NmF2", "HmF2"):
        vals = fields[f] if fields else np.zeros(n_field)
        var(f, field_dims, vals)
    if seven:
        var_lines.append("  float extra(%s) ;" % ("time" if seven == "unlimited" else "two"))
        if seven != "unlimited":
            data_lines.append("  extra = 1, 2 ;")
    text = "netcdf %s {\ndimensions:\n  %s\nvariables:\n%s\ndata:\n%s\n}\n" % (
        name, "\n  ".join(dims), "\n".join(var_lines), "\n".join(data_lines))
    with open(os.path.join(out, name + ".cdl"), "w") as fh:
        fh.write(text)


good = {"tec": rng.uniform(0, 120, (91, 90)), "NmF2": rng.uniform(1e10, 3e12, (91, 90)),
        "HmF2": rng.uniform(180, 450, (91, 90))}
cdl("good", fields=good)
for key, grid in good.items():
    regrid(good[key].astype(np.float32).astype(np.float64)).astype(np.float64).tofile(
        os.path.join(out, "good_%s.f64" % key))
const = {"tec": np.full((91, 90), 7.5), "NmF2": np.full((91, 90), 2e11), "HmF2": np.full((91, 90), 300.0)}
cdl("constant", fields=const)
cdl("long_units", fields=good, units={"tec": "TECu (1e16 electrons per square metre of column)"})
cdl("seven", fields=good, seven="fixed")
cdl("seven_unlimited", fields=good, seven="unlimited")
cdl("lon91", nlon=91)
cdl("field_short", field_shape="lat, lon89")
cdl("alt_2d", alt_dims="alt, two")
cdl("tec_units", units={"tec": "TECx"})
cdl("nmf2_units", units={"NmF2": "cm-3"})
cdl("missing_hmf2", drop="HmF2")
# Names ending in "_nc4" are written as netCDF-4 (HDF5) files.
cdl("good_nc4", fields=good)
cdl("alt_huge_nc4", fields=good, nalt=250000000)
