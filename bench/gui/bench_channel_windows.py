#!/usr/bin/python3
"""Cost of the channel windows in the running program.

Runs `orvane` under xvfb-run (1920 x 1080 x 24, Mesa llvmpipe) with the
emulated board at 2 MS/s, paced at ORVANE_FRAME_RATE=60 and with silent
audio, in a run folder of its own. The channel windows are switched on
from the ADC channel panel by script and tiled 3 x 2 by an imgui.ini. A
pair window takes both down-converters of its band, so the four single
windows and the two pair windows are measured in separate runs; a run
with every window closed is the baseline, and the single windows are
added one at a time for the cost of each.

Per run, after 120 frames the CPU times of every thread of the program
(/proc/<pid>/task/*/stat) are sampled, and again near the end of the run:
  - cores by thread group: GUI (the main thread), llvmpipe, acquisition/DSP
    ("kx4-stream"), audio ("audio-*"), workers ("worker", the rest); the
    emulated board's thread ("usb-emulator") is shown but not counted;
  - GUI-thread work per frame before the pacing sleep (the "frameWork" dump):
    median and p99 as a share of the 16.7 ms period, missed deadlines;
  - texture bytes uploaded per frame by the waterfalls, sub-image (ring) and
    whole-image uploads (ORVANE_WATERFALL_UPLOAD=whole), with the CPU of each;
  - the four windows once more with every frame drawn whole (ORVANE_REDRAW=full)
    instead of only where it changed.

Usage: bench_channel_windows.py [--build build/release] [--frames 720]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")
SINGLES = ["HF 1", "HF 2", "VHF 1", "VHF 2"]
PAIRS = ["HF 1 & 2", "VHF 1 & 2"]
# Check box of each window in the ADC channel panel.
BOX = {"HF 1": "HF 1", "HF 2": "HF 2", "VHF 1": "VHF 1", "VHF 2": "VHF 2",
       "HF 1 & 2": "HF 1 & 2 (synchronous)", "VHF 1 & 2": "VHF 1 & 2 (synchronous)"}


def group_of(comm, tid, pid):
    if tid == pid:
        return "GUI"
    if comm.startswith("llvmpipe"):
        return "llvmpipe"
    if comm.startswith("kx4-stream"):
        return "acquisition/DSP"
    if comm.startswith("audio"):
        return "audio"
    if comm.startswith("usb-emulator"):
        return "emulator (not counted)"
    return "workers"


def sample(pid):
    """{tid: (comm, cpu seconds)} of every thread."""
    out = {}
    task = "/proc/%d/task" % pid
    try:
        tids = os.listdir(task)
    except OSError:
        return out
    for t in tids:
        try:
            with open("%s/%s/stat" % (task, t)) as f:
                s = f.read()
        except OSError:
            continue
        comm = s[s.index("(") + 1:s.rindex(")")]
        fields = s[s.rindex(")") + 2:].split()
        out[int(t)] = (comm, (int(fields[11]) + int(fields[12])) / HZ)
    return out


def find_pid(binary, folder):
    """The program started in folder (xvfb-run starts it through a shell)."""
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % d) == binary and \
                    os.path.realpath("/proc/%s/cwd" % d) == os.path.realpath(folder):
                return int(d)
        except OSError:
            pass
    return None


def read_state(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def prepare(run_src, folder, windows):
    for name in os.listdir(run_src):
        src = os.path.join(run_src, name)
        dst = os.path.join(folder, name)
        if os.path.isdir(src):
            shutil.copytree(src, dst, symlinks=True)
        else:
            shutil.copy2(src, dst)
    with open(os.path.join(folder, "imgui.ini"), "w") as ini:
        ini.write("[Window][General Settings]\nPos=0,0\nSize=200,1080\nCollapsed=0\n\n")
        for k, w in enumerate(SINGLES + PAIRS):
            slot = windows.index(w) if w in windows else k
            col, row = slot % 3, slot // 3
            ini.write("[Window][###%s]\nPos=%d,%d\nSize=570,535\nCollapsed=0\n\n" % (w, 205 + col * 572, 5 + row * 538))
    # Script: open the ADC channel panel, switch HF 1 (on by default) off
    # unless wanted, then switch the wanted windows on.
    lines = ['3 click @"General Settings/ADC Channels Selection"']
    frame = 8
    if "HF 1" not in windows:
        lines.append('%d click @"General Settings/HF 1"' % frame)
        frame += 6
    for w in windows:
        if w == "HF 1":
            continue
        lines.append('%d click @"General Settings/%s"' % (frame, BOX[w]))
        frame += 6
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def measure(binary, folder, env_extra, frames, args=(), tag=None):
    """Runs the program in folder (prepared by the caller) for frames frames
    and returns the cores by thread group and the GUI-thread work per frame
    sampled between frame 120 and 30 frames before the end; "final" holds
    the last state dump."""
    state = os.path.join(folder, "state.json")
    env = dict(os.environ)
    env.update({"ORVANE_USB": "emulator", "ORVANE_AUDIO": "null", "ORVANE_FRAME_RATE": "60",
                "ORVANE_EXIT_AFTER_FRAMES": str(frames), "ORVANE_STATE_JSON": state,
                "ORVANE_SCRIPT": os.path.join(folder, "script.txt")})
    env.update(env_extra)
    log = open(os.path.join(folder, "log.txt"), "w")
    p = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary] + list(args), cwd=folder,
                         env=env, stdout=log, stderr=subprocess.STDOUT)
    pid = None
    first = last = None
    t0 = t1 = 0.0
    f0 = f1 = 0
    bytes0 = bytes1 = 0
    while p.poll() is None:
        time.sleep(0.05)
        if pid is None:
            pid = find_pid(binary, folder)
            continue
        s = read_state(state)
        if s is None:
            continue
        frame = s.get("frame", 0)
        tex = sum(w.get("textureBytes", 0) for w in s.get("channels", []) if w.get("enabled"))
        if first is None and frame >= 120:
            first, t0, f0, bytes0 = sample(pid), time.monotonic(), frame, tex
        elif first is not None and frame >= frames - 30 and last is None:
            last, t1, f1, bytes1 = sample(pid), time.monotonic(), frame, tex
    log.close()
    final = read_state(state) or {}
    if first is None or last is None:
        sys.exit("run %s did not reach its sampling frames (see %s)" % (tag, folder))
    wall = t1 - t0
    groups = {}
    for tid, (comm, cpu) in last.items():
        before = first.get(tid, (comm, 0.0))[1]
        g = group_of(comm, tid, pid)
        groups[g] = groups.get(g, 0.0) + (cpu - before) / wall
    work = final.get("frameWork", {}).get("ms", [])[f0:f1]
    work.sort()
    period = 1000.0 / 60.0
    med = work[len(work) // 2] if work else 0.0
    p99 = work[min(len(work) - 1, int(len(work) * 0.99))] if work else 0.0
    missed = sum(1 for w in work if w > period) / max(1, len(work))
    counted = sum(v for k, v in groups.items() if "not counted" not in k)
    return {"windows": tag, "groups": groups, "cores": counted, "median": med / period,
            "p99": p99 / period, "missed": missed, "texPerFrame": (bytes1 - bytes0) / max(1, f1 - f0),
            "fps": (f1 - f0) / wall, "folder": folder, "final": final}


def run(binary, run_src, windows, frames, whole, env=None):
    folder = tempfile.mkdtemp(prefix="orvane_bench_")
    try:
        prepare(run_src, folder, windows)
        extra = dict(env or {})
        if whole:
            extra["ORVANE_WATERFALL_UPLOAD"] = "whole"
        r = measure(binary, folder, extra, frames, tag=windows)
        r["windows"] = windows
        return r
    finally:
        if os.path.isdir(folder):
            shutil.rmtree(folder, ignore_errors=True)


def show(r):
    g = ", ".join("%s %.3f" % (k, v) for k, v in sorted(r["groups"].items()))
    name = r["windows"] if isinstance(r["windows"], str) else " + ".join(r["windows"])
    print("%-34s cores %.3f  [%s]" % (name or "(no window)", r["cores"], g))
    print("%-34s GUI work/frame median %.1f %%  p99 %.1f %%  missed %.2f %%  %.1f frames/s  texture %.0f B/frame"
          % ("", 100 * r["median"], 100 * r["p99"], 100 * r["missed"], r["fps"], r["texPerFrame"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--frames", type=int, default=720)
    a = ap.parse_args()
    binary = os.path.realpath(os.path.join(a.build, "run", "orvane"))
    run_src = os.path.realpath(os.path.join(a.build, "run"))
    if shutil.which("xvfb-run") is None or not os.path.exists(binary):
        sys.exit("needs xvfb-run and %s" % binary)
    print("Channel windows at 2 MS/s, 60 frames/s paced, llvmpipe, %d frames (sampled from frame 120)" % a.frames)
    results = []
    for k in range(0, len(SINGLES) + 1):
        r = run(binary, run_src, SINGLES[:k], a.frames, False)
        show(r)
        results.append(r)
    for k in range(1, len(SINGLES)):
        print("cost of %-8s %.3f cores" % (SINGLES[k - 1], results[k]["cores"] - results[k - 1]["cores"]))
    print("cost of %-8s %.3f cores" % (SINGLES[-1], results[-1]["cores"] - results[-2]["cores"]))
    pairs = run(binary, run_src, PAIRS, a.frames, False)
    show(pairs)
    print("cost of the two pair windows %.3f cores" % (pairs["cores"] - results[0]["cores"]))
    whole = run(binary, run_src, SINGLES, a.frames, True)
    print("Waterfall upload, four windows: sub-image %.0f B/frame (GUI %.3f, llvmpipe %.3f cores), whole %.0f B/frame"
          " (GUI %.3f, llvmpipe %.3f cores); ratio %.1f"
          % (results[-1]["texPerFrame"], results[-1]["groups"].get("GUI", 0), results[-1]["groups"].get("llvmpipe", 0),
             whole["texPerFrame"], whole["groups"].get("GUI", 0), whole["groups"].get("llvmpipe", 0),
             whole["texPerFrame"] / max(1.0, results[-1]["texPerFrame"])))
    show(whole)
    full = run(binary, run_src, SINGLES, a.frames, False, {"ORVANE_REDRAW": "full"})
    print("Frames drawn whole (ORVANE_REDRAW=full), four windows: llvmpipe %.3f cores against %.3f drawn in part,"
          " program %.3f against %.3f cores"
          % (full["groups"].get("llvmpipe", 0), results[-1]["groups"].get("llvmpipe", 0), full["cores"],
             results[-1]["cores"]))
    show(full)


if __name__ == "__main__":
    main()
