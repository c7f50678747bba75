"""Reference of the pair combiner (numpy, float64).

usage: pair_reference.py <in> <out> <what>
  eigen    c11, c22, c12re, c12im (one value per case) ->
           lambda1, lambda2, p, u, q (principal eigenvector, second part real >= 0)
  window   n, x -> w
  measure  x1, x2 (interleaved), n, step, bx -> c11, c22, c12re, c12im per block
  calib    x1, x2, n, step, bx, whitening -> d (8 values: D11, D12, D21, D22), rho
  loop     x1, x2, n, step, bx -> phase1, phase2, amp1, amp2 per block, out (last block)
"""
import sys

import numpy as np

from kalvex_refio import cplx, interleave, read_arrays, write_arrays


def principal(c11, c22, c12):
    r = np.array([[c11, c12], [np.conj(c12), c22]], dtype=np.complex128)
    lam, vec = np.linalg.eigh(r)
    v = vec[:, 1]
    if abs(v[1]) > 0:
        v = v * np.conj(v[1]) / abs(v[1])
    else:
        v = v * np.conj(v[0]) / abs(v[0])
    return lam[1], lam[0], v


def window(n, x):
    i = np.arange(n)
    c = i - n / 2 + 0.5
    b = np.pi / (n / 2 - 0.5)
    w = np.sin(c * b) ** 2
    if x > 0:
        w = w * np.sin(c * x) / (c * x)
    return w


def measurements(x1, x2, n, step, bx):
    w = window(n, bx)
    blocks = x1.size // n
    phase = 0.0
    out = []
    for k in range(blocks):
        phi = phase + step * np.arange(n)
        o = w * np.exp(1j * phi)
        phase = np.fmod(phase + step * n, 2 * np.pi)
        s1 = np.sum(x1[k * n:(k + 1) * n] * o)
        s2 = np.sum(x2[k * n:(k + 1) * n] * o)
        out.append((abs(s1) ** 2, abs(s2) ** 2, s1 * np.conj(s2)))
    return out


def main():
    a = read_arrays(sys.argv[1])
    what = sys.argv[3]
    res = {}
    if what == "eigen":
        l1, l2, p, u, q = [], [], [], [], []
        for c11, c22, re, im in zip(a["c11"], a["c22"], a["c12re"], a["c12im"]):
            lam1, lam2, v = principal(c11, c22, re + 1j * im)
            l1.append(lam1)
            l2.append(lam2)
            p.append(v[0].real)
            u.append(v[0].imag)
            q.append(v[1].real)
        res = {"lambda1": l1, "lambda2": l2, "p": p, "u": u, "q": q}
    elif what == "window":
        res = {"w": window(int(a["n"][0]), a["x"][0])}
    elif what == "measure":
        m = measurements(cplx(a["x1"]), cplx(a["x2"]), int(a["n"][0]), a["step"][0], a["bx"][0])
        res = {"c11": [v[0] for v in m], "c22": [v[1] for v in m], "c12re": [v[2].real for v in m],
               "c12im": [v[2].imag for v in m]}
    elif what == "calib":
        m = measurements(cplx(a["x1"]), cplx(a["x2"]), int(a["n"][0]), a["step"][0], a["bx"][0])[:512]
        c11 = sum(v[0] for v in m) / 128
        c22 = sum(v[1] for v in m) / 128
        c12 = sum(v[2] for v in m) / 128
        lam1, lam2, v = principal(c11, c22, c12)
        aa = ww = 1.0
        if a["whitening"][0] != 0:
            bb = (lam2 / lam1 + 1) / 2
            cc = (lam1 / lam2 + 1) / 2
            dd = 2 / (bb + cc)
            aa, ww = np.sqrt(dd * bb), np.sqrt(dd * cc)
        d11 = aa * np.conj(v[0])
        d12 = aa * v[1]
        d21 = ww * v[1]
        d22 = -ww * v[0]
        res = {"d": [d11.real, d11.imag, d12.real, d12.imag, d21.real, d21.imag, d22.real, d22.imag],
               "rho": [abs(c12) ** 2 / (c11 * c22)]}
    elif what == "loop":
        x1, x2 = cplx(a["x1"]), cplx(a["x2"])
        n = int(a["n"][0])
        step, bx = a["step"][0], a["bx"][0]
        w = window(n, bx)
        blocks = x1.size // n
        osc_phase = 0.0
        h11, h22, h12 = np.zeros(128), np.zeros(128), np.zeros(128, dtype=np.complex128)
        hi = 0
        ph1 = ph2 = ph1p = ph2p = 0.0
        am1 = am2 = am1p = am2p = 0.707
        rec = {"phase1": [], "phase2": [], "amp1": [], "amp2": []}
        ramp = np.arange(n) / n
        out = None
        for k in range(blocks):
            o = w * np.exp(1j * (osc_phase + step * np.arange(n)))
            osc_phase = np.fmod(osc_phase + step * n, 2 * np.pi)
            d1 = np.angle(np.exp(1j * (ph1 - ph1p)))
            d2 = np.angle(np.exp(1j * (ph2 - ph2p)))
            y1 = x1[k * n:(k + 1) * n] * np.exp(1j * (ph1p + d1 * ramp))
            y2 = x2[k * n:(k + 1) * n] * np.exp(1j * (ph2p + d2 * ramp))
            ph1p, ph2p = ph1, ph2
            s1, s2 = np.sum(y1 * o), np.sum(y2 * o)
            h11[hi], h22[hi], h12[hi] = abs(s1) ** 2, abs(s2) ** 2, s1 * np.conj(s2)
            hi = (hi + 1) % 128
            c11, c22, c12 = h11.mean(), h22.mean(), h12.mean()
            if c11 + c22 > 0:
                _, _, v = principal(c11, c22, c12)
                e, f, g = v[0].imag, v[0].real, v[1].real
                dphi = np.arctan2(g * e, g * f)
                hh, ii = e * e + f * f, g * g
                hh, ii = hh / (hh + ii), ii / (hh + ii)
                ph1 = np.fmod(ph1 - 0.01 * ii * dphi, 2 * np.pi)
                ph2 = np.fmod(ph2 + 0.01 * hh * dphi, 2 * np.pi)
                am1, am2 = np.sqrt(hh), np.sqrt(ii)
            y1 = y1 * (am1p + (am1 - am1p) * ramp)
            y2 = y2 * (am2p + (am2 - am2p) * ramp)
            am1p, am2p = am1, am2
            out = y1 + y2
            rec["phase1"].append(ph1)
            rec["phase2"].append(ph2)
            rec["amp1"].append(am1)
            rec["amp2"].append(am2)
        res = dict(rec)
        res["out"] = interleave(out)
    else:
        raise SystemExit("unknown " + what)
    write_arrays(sys.argv[2], res)


if __name__ == "__main__":
    main()
