#!/usr/bin/python3
"""Independent reference of the geo map drawing (it shares no code with the
program), against which the tests compare the drawn pixels: the forecast
field sampled by whole grid cells with the half-turn row rotation, the
colour scale built from key colours in single precision, the quarter blend
with the background and the rotation of a whole-world view; and a
winding-number land mask on pixel centres.

  field <grid.f32> <out.rgba> w h latC lonC latS lonS lonShift latShift palette vmin vmax background
  mask <rings.txt> <out.u8> w h latC lonC latS lonS
"""
import sys

import numpy as np

F = np.float32
KEYS = {
    1: [(0, 0, 0, 255), (0, 178, 0, 255), (255, 255, 0, 255), (255, 0, 0, 255)],
    0: [(0, 0, 0, 255), (0, 0, 255, 255), (255, 255, 0, 255), (255, 0, 0, 255), (128, 0, 0, 255)],
}


def scale_table(keys):
    keys = np.array(keys, dtype=np.float32)
    n = len(keys)
    table = np.zeros((256, 4), dtype=np.uint8)
    c = F(1.0) / F(255.0)
    for i in range(256):
        t = F(F(i) * c) * F(n - 1)
        k = int(t)
        f = F(t - F(k))
        if k >= n - 1:
            k, f = n - 1, F(0)
        a = keys[k]
        b = keys[min(k + 1, n - 1)]
        v = F(F(1) - f) * a + f * b
        table[i] = v.astype(np.uint32) & 0xFF
    return table


def colours(values, vmin, vmax, table):
    vmin, vmax = F(vmin), F(vmax)
    scale = F(255) / F(vmax - vmin)
    v = values.astype(np.float32)
    v = np.where(v > vmax, vmax, np.where(v < vmin, vmin, v))
    with np.errstate(invalid="ignore"):
        p = (v - vmin) * scale
        ok = (p >= 0) & (p < 256)
    idx = np.where(ok, np.nan_to_num(p), 0).astype(np.int64)
    out = table[idx]
    out[~ok] = (0, 0, 0, 255)
    return out


def field(args):
    grid_path, out_path = args[0], args[1]
    w, h = int(args[2]), int(args[3])
    latC, lonC, latS, lonS, lonShift, latShift = (F(a) for a in args[4:10])
    palette = int(args[10])
    vmin, vmax, background = float(args[11]), float(args[12]), int(args[13])
    rows, cols = 364, 360
    grid = np.fromfile(grid_path, dtype=np.float32).reshape(rows, cols)
    latMin = F(latC - F(latS / F(2)))
    lonMin = F(lonC - F(lonS / F(2)))
    rowStart = abs(-90.0 - float(latMin)) / 180.0 * rows
    rowSpan = rows / 180.0 * float(latS) - 1.0
    i = np.arange(h)
    gridRow = np.clip(np.trunc(rowStart + rowSpan * (h - i) / h).astype(np.int64), 0, rows - 1)
    colStart = int(abs(-180.0 - float(lonMin)) / 360.0 * cols)
    colSpan = int(cols / 360.0 * float(lonS))
    j = np.arange(w)
    step = (j * (colSpan - 1)) // (w - 1) if w > 1 else np.zeros(w, dtype=np.int64)
    col = np.clip(colStart + step, 0, cols - 1)
    lon_col = (col + cols // 2) % cols      # rotated column k is longitude -180 + k
    values = grid[gridRow][:, lon_col]       # sample row i
    img = np.zeros((h, w, 4), dtype=np.uint8)
    img[h - 1 - i] = colours(values, vmin, vmax, scale_table(KEYS.get(palette, KEYS[0])))
    img[..., :3] = (3 * img[..., :3].astype(np.int32) + background) // 4
    img[..., 3] = 255
    if lonS == 360 and latS == 180 and (lonShift != 0 or latShift != 0):
        shiftPix = 0
        if lonShift != 0:
            s = lonShift if lonShift < 0 else F(lonS - lonShift)
            shiftPix = int(np.trunc(abs(s)) / lonS * w)
        shiftRows = 0
        if latShift != 0:
            s = latShift if latShift < 0 else F(latS - latShift)
            shiftRows = int(np.trunc(abs(s)) / latS * h)
        img = np.concatenate([img[shiftRows:], img[:shiftRows]])
        img = np.roll(img, -shiftPix, axis=1)
    img.tofile(out_path)


def mask(args):
    rings_path, out_path = args[0], args[1]
    w, h = int(args[2]), int(args[3])
    latC, lonC, latS, lonS = (float(a) for a in args[4:8])
    latMin, lonMin = latC - latS / 2, lonC - lonS / 2
    yy, xx = np.mgrid[0:h, 0:w]
    px, py = xx + 0.5, yy + 0.5
    wn = np.zeros((h, w), dtype=np.int32)
    for line in open(rings_path):
        nums = [float(t) for t in line.split()]
        if len(nums) < 6:
            continue
        lon = np.array(nums[0::2])
        lat = np.array(nums[1::2])
        x = (lon - lonMin) / lonS * w
        y = (lat - latMin) / latS * h
        ring_wn = np.zeros((h, w), dtype=np.int32)
        for k in range(len(x)):
            x0, y0, x1, y1 = x[k], y[k], x[(k + 1) % len(x)], y[(k + 1) % len(x)]
            side = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)
            up = (y0 <= py) & (y1 > py) & (side > 0)
            down = (y0 > py) & (y1 <= py) & (side < 0)
            ring_wn += up.astype(np.int32) - down.astype(np.int32)
        wn |= (ring_wn != 0).astype(np.int32)   # each ring is filled on its own
    wn.astype(np.uint8).tofile(out_path)


if __name__ == "__main__":
    {"field": field, "mask": mask}[sys.argv[1]](sys.argv[2:])
