"""FIB error rates of our decoder (orvane_dab harness) next to welle-cli's FIC
CRC errors, on the same generated files at several SNRs (over 1.536 MHz).

For each SNR one signal is generated (dabgen.py) and written twice: int32 at
2.000 MS/s for the harness, float32 at 2.048 MS/s for welle-cli. The harness
counts the FIBs of every decoded frame; welle-cli's cumulative CRC error
counter is read at two moments of its real-time run and compared with the
FIBs sent in between (12 per 96 ms).

With --au the first service (0x5A01, 64 kbit/s, EEP 3-A) carries DAB+ audio
and our decoder plays it: the access units with a good CRC and with a CRC
error are counted as well.

  fib_error_rates.py --harness build/release/tools/orvane_dab --rundir build/release/run
                     [--snr 4 6 8 10] [--seconds 12] [--no-welle] [--au]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PY = sys.executable


def kv(text):
    out = {}
    for line in text.splitlines():
        k, _, v = line.partition(" ")
        out[k] = v
    return out


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--harness", required=True)
    ap.add_argument("--rundir", required=True)
    ap.add_argument("--snr", type=float, nargs="+", default=[4, 6, 8, 10])
    ap.add_argument("--seconds", type=float, default=12.0)
    ap.add_argument("--no-welle", action="store_true")
    ap.add_argument("--seed", type=int, default=5)
    ap.add_argument("--au", action="store_true", help="DAB+ audio in the first service; count its access units")
    a = ap.parse_args(argv)
    welle = not a.no_welle and shutil.which("welle-cli")
    tmp = tempfile.mkdtemp(prefix="fib_rates_")
    rows = []
    try:
        for snr in a.snr:
            base = os.path.join(tmp, "snr%g" % snr)
            subprocess.run([PY, os.path.join(HERE, "dabgen.py"), "--seconds", str(a.seconds), "--snr", str(snr),
                            "--tii", "39:5", "--seed", str(a.seed), "--i32", base + ".iq32", "--f32", base + ".cf32",
                            "--json", base + ".json"] + (["--dabplus", "1:mono48"] if a.au else []), check=True)
            h = subprocess.run([a.harness, "--dir", a.rundir] + (["--service", "5A01"] if a.au else []) +
                               [base + ".iq32"], capture_output=True, text=True)
            s = kv(h.stdout.split("\nsummary\n", 1)[-1])
            ok, total = int(s.get("fib_ok", 0)), int(s.get("fib_total", 0))
            row = {"snr": snr, "ours_ok": ok, "ours_total": total, "ours_lock": s.get("first_lock_s"),
                   "ours_restarts": s.get("restarts"), "aus_good": int(s.get("aus_good", 0)),
                   "aus_bad": int(s.get("aus_crc_error", 0))}
            if welle:
                t1, t2 = 3.0, a.seconds - 0.5
                w = kv(subprocess.run([PY, os.path.join(HERE, "welle_check.py"), base + ".cf32", "--seconds",
                                       str(a.seconds), "--window", str(t1), str(t2)],
                                      capture_output=True, text=True).stdout)
                row["welle_err"] = int(w.get("fic_crc_errors_window", -1))
                row["welle_fibs"] = int(w.get("fic_fibs_window", 0))
                row["welle_locked"] = w.get("welle_locked")
            rows.append(row)
            os.remove(base + ".iq32")
            os.remove(base + ".cf32")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("| SNR dB | our FIB errors | our FIB error rate | welle-cli FIC CRC errors | welle-cli rate |" +
          (" our AU CRC errors | our AU error rate |" if a.au else ""))
    print("|---|---|---|---|---|" + ("---|---|" if a.au else ""))
    for r in rows:
        ours = (r["ours_total"] - r["ours_ok"], r["ours_total"])
        rate = ours[0] / ours[1] if ours[1] else float("nan")
        wl = "-"
        wr = "-"
        if "welle_err" in r:
            wl = "%d of %d" % (r["welle_err"], r["welle_fibs"])
            wr = "%.4f" % (r["welle_err"] / r["welle_fibs"]) if r["welle_fibs"] and r["welle_err"] >= 0 else "-"
        au = ""
        if a.au:
            n = r["aus_good"] + r["aus_bad"]
            au = " %d of %d | %s |" % (r["aus_bad"], n, "%.4f" % (r["aus_bad"] / n) if n else "-")
        print("| %g | %d of %d | %.4f | %s | %s |" % (r["snr"], ours[0], ours[1], rate, wl, wr) + au)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
