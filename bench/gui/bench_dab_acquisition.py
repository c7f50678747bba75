#!/usr/bin/python3
"""Share of one core taken by the acquisition thread with DAB+ on VHF 1.

Runs `orvane` under xvfb-run (Mesa llvmpipe) with the emulated board at
2 MS/s and the four single channel windows on: VHF 1 in DAB+ on channel 9A,
playing the service it remembers for that channel (a 64 kbit/s DAB+
service, audio on the null device), HF 1, HF 2 and VHF 2 with their default
analog graphs. The board's VHF inputs stream a generated DAB mode I
multiplex (tests/dab/dabgen.py, looped); the HF inputs stream the
emulator's scene. The settings files are built with the field layout of
tests/app/settings_golden.py.

The acquisition thread ("kx4-stream") receives every packet and runs all
four channel graphs and the DAB decoder. Its CPU time is sampled from
/proc/<pid>/task after the decoder is synchronised (from frame 240) and near
the end of the run; its share of one core is CPU seconds per wall second.
A second run with VHF 1 in its default analog mode gives the same thread
without the decoder, so the decoder's own share is the difference.

Usage: bench_dab_acquisition.py [--build build/release] [--frames 1200]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SRC, "tests", "app"))
import bench_channel_windows as cw  # noqa: E402  (thread sampling, program lookup)
import settings_golden as sg  # noqa: E402  (settings file layout)

DAB_9A_HZ = 202928000.0
DAB_9A_INDEX = 16          # entry of 9A in the DAB channel table
SERVICE = 0x5A01
WINDOWS = ["HF 1", "HF 2", "VHF 1", "VHF 2"]
SAMPLE_FROM = 240


def write_settings(folder, dab):
    status = dict(sg.STATUS_DEFAULT)
    status["enables"] = [1, 1, 0, 1, 1, 0]
    status["srchanidx"] = 3
    status["freq"] = [14150000.0, 10000000.0, DAB_9A_HZ, 105000000.0]
    block = sg.block_default()
    sg.put(block, 0x110 + 4 * DAB_9A_INDEX, "i", SERVICE)   # VHF 1's remembered service on 9A
    sg.arr_put(block, 0x0F8, "f", 2, 0.0)                     # VHF 1's DAB volume
    records, entries = sg.demod_default()
    records = list(records)
    if dab:
        records[2] = (2048, 1, 2000000, 0, 0.0, 1, 11, 0)
    sg.write(folder, "orvane.gst", sg.status_file(status, block))
    sg.write(folder, "orvanedemod.gst", sg.demod_file(records, entries))
    with open(os.path.join(folder, "imgui.ini"), "w") as ini:
        ini.write("[Window][General Settings]\nPos=0,0\nSize=200,1080\nCollapsed=0\n\n")
        for k, w in enumerate(WINDOWS):
            col, row = k % 2, k // 2
            ini.write("[Window][###%s]\nPos=%d,%d\nSize=850,535\nCollapsed=0\n\n" % (w, 205 + col * 855, 5 + row * 538))


def run(binary, run_src, iq, frames, dab):
    folder = tempfile.mkdtemp(prefix="orvane_bench_dab_")
    try:
        for name in os.listdir(run_src):
            src = os.path.join(run_src, name)
            dst = os.path.join(folder, name)
            if os.path.isdir(src):
                shutil.copytree(src, dst, symlinks=True)
            elif name not in ("orvane.gst", "orvanedemod.gst", "imgui.ini"):
                shutil.copy2(src, dst)
        write_settings(folder, dab)
        state = os.path.join(folder, "state.json")
        env = dict(os.environ)
        env.update({"ORVANE_USB": "emulator", "ORVANE_USB_EMU_DATA": "iqfile:" + iq, "ORVANE_AUDIO": "null",
                    "ORVANE_FRAME_RATE": "60", "ORVANE_EXIT_AFTER_FRAMES": str(frames),
                    "ORVANE_STATE_JSON": state})
        log = open(os.path.join(folder, "log.txt"), "w")
        p = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary], cwd=folder, env=env,
                             stdout=log, stderr=subprocess.STDOUT)
        pid = None
        first = last = None
        t0 = t1 = 0.0
        while p.poll() is None:
            time.sleep(0.05)
            if pid is None:
                pid = cw.find_pid(binary, folder)
                continue
            s = cw.read_state(state)
            if s is None:
                continue
            frame = s.get("frame", 0)
            if first is None and frame >= SAMPLE_FROM:
                first, t0 = cw.sample(pid), time.monotonic()
            elif first is not None and last is None and frame >= frames - 30:
                last, t1 = cw.sample(pid), time.monotonic()
        log.close()
        final = cw.read_state(state) or {}
        if first is None or last is None:
            sys.exit("run did not reach its sampling frames (see %s)" % folder)
        wall = t1 - t0
        groups = {}
        for tid, (comm, cpu) in last.items():
            g = cw.group_of(comm, tid, pid)
            groups[g] = groups.get(g, 0.0) + (cpu - first.get(tid, (comm, 0.0))[1]) / wall
        vhf1 = next((w for w in final.get("channels", []) if w.get("name") == "VHF 1"), {})
        d = vhf1.get("dab", {})
        return {"groups": groups, "wall": wall, "sync": d.get("sync"), "fibs": d.get("fibs"),
                "audioUnits": d.get("audio", {}).get("audioUnits"), "service": d.get("currentService")}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--frames", type=int, default=1200)
    a = ap.parse_args()
    binary = os.path.realpath(os.path.join(a.build, "run", "orvane"))
    run_src = os.path.realpath(os.path.join(a.build, "run"))
    if shutil.which("xvfb-run") is None or not os.path.exists(binary):
        sys.exit("needs xvfb-run and %s" % binary)
    if a.frames < SAMPLE_FROM + 60:
        sys.exit("--frames must be at least %d" % (SAMPLE_FROM + 60))
    scratch = tempfile.mkdtemp(prefix="orvane_bench_dabgen_")
    try:
        iq = os.path.join(scratch, "dab.iq32")
        # 2.4 s: whole transmission frames and superframes, so the loop stays aligned.
        subprocess.run(["/usr/bin/python3", os.path.join(SRC, "tests", "dab", "dabgen.py"), "--seconds", "2.4",
                        "--start-offset", "0", "--snr", "25", "--seed", "9",
                        "--service", "5A01:Alpha Plus:10:1:64:0:2", "--dabplus", "1:mono48", "--i32", iq],
                       check=True, stdout=subprocess.DEVNULL)
        print("Four single windows at 2 MS/s, 60 frames/s paced, llvmpipe, %d frames (sampled from frame %d); "
              "load average %.1f" % (a.frames, SAMPLE_FROM, os.getloadavg()[0]))
        res = {}
        for dab in (True, False):
            r = run(binary, run_src, iq, a.frames, dab)
            res[dab] = r
            g = ", ".join("%s %.3f" % (k, v) for k, v in sorted(r["groups"].items()))
            print("VHF 1 %-7s acquisition thread %.3f of one core over %.1f s  [%s]"
                  % ("DAB+" if dab else "analog", r["groups"].get("acquisition/DSP", 0.0), r["wall"], g))
            if dab:
                service = "0x%X" % int(r["service"]) if r["service"] is not None else "none"
                print("              DAB at the end: sync %s, FIBs %s, service %s, audio units %s"
                      % (r["sync"], r["fibs"], service, r["audioUnits"]))
        print("DAB+ decoder's share (difference): %.3f of one core"
              % (res[True]["groups"].get("acquisition/DSP", 0.0) - res[False]["groups"].get("acquisition/DSP", 0.0)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
