#!/usr/bin/python3
"""Cost of the channel windows in the running program.

Runs `orvane` on an X server of its own (Xvfb, 1920 x 1080 x 24, Mesa
llvmpipe) with the emulated board at 2 MS/s, paced at ORVANE_FRAME_RATE=60
and with silent audio, in a run folder of its own. The forecast downloads the program
starts with go to a local server of the benchmark that answers that no
forecast is published (ORVANE_NET_PROBE=up), so that no network warning
can come up, at start or a moment later, and hold a click. The channel
windows are switched on from the ADC channel panel by script, each click
only once the window before is drawn, and tiled 2 x 2 by an imgui.ini. A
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
                                [--sizes 1360x820,1920x1080] [--rounds 3]
                                [--threads 1,2,4] [--detail]
"""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HZ = os.sysconf("SC_CLK_TCK")
SINGLES = ["HF 1", "HF 2", "VHF 1", "VHF 2"]
PAIRS = ["HF 1 & 2", "VHF 1 & 2"]
# The main window's first-start size.
DEFAULT_SIZE = (1360, 820)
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
    """The program started in folder."""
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


class NotPublished(http.server.BaseHTTPRequestHandler):
    """Answers every request as a forecast server without that forecast."""

    def do_GET(self):
        self.send_error(404)

    def log_message(self, *args):
        pass


def forecast_server():
    """A local server answering 404, on a port of its own; runs until the
    benchmark ends."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), NotPublished)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


FORECAST_PORT = None


# The settings column on the left of the main window.
COLUMN = 200
GAP = 4


def slots(width, height):
    """Four places for the channel windows, 2 x 2 right of the settings
    column, each wholly inside a main window of width x height (x, y, w, h)."""
    w = (width - COLUMN - 3 * GAP) // 2
    h = (height - 3 * GAP) // 2
    return [(COLUMN + GAP + col * (w + GAP), GAP + row * (h + GAP), w, h) for row in (0, 1) for col in (0, 1)]


def prepare(run_src, folder, windows, size):
    for name in os.listdir(run_src):
        src = os.path.join(run_src, name)
        dst = os.path.join(folder, name)
        if os.path.isdir(src):
            shutil.copytree(src, dst, symlinks=True)
        else:
            shutil.copy2(src, dst)
    # Each window keeps its place when others are added; a pair window takes
    # the place of the first single window of its band.
    place = slots(*size)
    with open(os.path.join(folder, "imgui.ini"), "w") as ini:
        for k, w in enumerate(SINGLES + PAIRS):
            x, y, sw, sh = place[k if k < 4 else 2 * (k - 4)]
            ini.write("[Window][###%s]\nPos=%d,%d\nSize=%d,%d\nCollapsed=0\n\n" % (w, x, y, sw, sh))
    # The forecast downloads go to the local server (see forecast_server).
    with open(os.path.join(folder, "GeoFiles", "services.conf"), "w") as conf:
        conf.write("forecast_url = http://127.0.0.1:%d\n" % FORECAST_PORT)
    # Script: give the main window its size (as the user would, dragging its
    # border), open the ADC channel panel once it is drawn, switch HF 1 (on
    # by default) off unless wanted, then switch the wanted windows on, each
    # once the one before it is drawn (its frequency read-out is in the
    # dump's items), so that no click lands while the program is still
    # busy with the one before.
    lines = []
    if tuple(size) != DEFAULT_SIZE:
        lines.append("1 resize %d %d" % size)
    lines.append('2 wait @"General Settings/ADC Channels Selection" 600')
    lines.append('3 click @"General Settings/ADC Channels Selection"')
    lines.append('5 wait @"General Settings/HF 1" 600')
    frame = 6
    if "HF 1" not in windows:
        lines.append('%d click @"General Settings/HF 1"' % frame)
        frame += 4
    for w in windows:
        if w != "HF 1":
            lines.append('%d wait @"General Settings/%s" 600' % (frame, BOX[w]))
            lines.append('%d click @"General Settings/%s"' % (frame + 1, BOX[w]))
            frame += 3
        lines.append('%d wait @"%s/digits" 600' % (frame, w))
        frame += 1
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def start_x_server(folder):
    """An X server of the run's own (Xvfb, 1920 x 1080 x 24) on a display
    number it picks itself, once it takes connections: (process, display).
    Unlike xvfb-run -a, which guesses a free number, it never meets the X
    server of another program started at the same moment; a server that
    lost the race for a number ends without one and is started again."""
    for _ in range(3):
        r, w = os.pipe()
        err = open(os.path.join(folder, "xvfb.txt"), "a")
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                 "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=err)
        err.close()
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if number.strip() and xvfb.poll() is None:
            return xvfb, ":" + number.decode().strip()
        xvfb.kill()
        xvfb.wait()
    sys.exit("Xvfb did not start (see %s)" % os.path.join(folder, "xvfb.txt"))


def measure(binary, folder, env_extra, frames, args=(), tag=None):
    """Runs the program in folder (prepared by the caller) for frames frames
    and returns the cores by thread group and the GUI-thread work per frame
    sampled between frame 120 and 30 frames before the end; "final" holds
    the last state dump."""
    state = os.path.join(folder, "state.json")
    env = dict(os.environ)
    env.update({"ORVANE_USB": "emulator", "ORVANE_AUDIO": "null", "ORVANE_FRAME_RATE": "60", "ORVANE_NET_PROBE": "up",
                "ORVANE_EXIT_AFTER_FRAMES": str(frames), "ORVANE_STATE_JSON": state,
                "ORVANE_SCRIPT": os.path.join(folder, "script.txt")})
    env.update(env_extra)
    log = open(os.path.join(folder, "log.txt"), "w")
    xvfb, env["DISPLAY"] = start_x_server(folder)
    p = subprocess.Popen([binary] + list(args), cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)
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
    xvfb.terminate()
    xvfb.wait()
    final = read_state(state) or {}
    if first is None or last is None:
        tail = ""
        for name in ("log.txt", "xvfb.txt"):
            with open(os.path.join(folder, name), errors="replace") as f:
                tail += "".join(f.readlines()[-5:])
        sys.exit("run %s did not reach its sampling frames (exit status %s); the end of its log:\n%s"
                 % (tag, p.returncode, tail))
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
    rast = sum(1 for tid, (comm, _) in last.items() if comm.startswith("llvmpipe"))
    return {"rasterisers": rast, "windows": tag, "groups": groups, "cores": counted, "median": med / period,
            "p99": p99 / period, "missed": missed, "texPerFrame": (bytes1 - bytes0) / max(1, f1 - f0),
            "fps": (f1 - f0) / wall, "folder": folder, "final": final}


def check_visible(final, windows, size, tag):
    """Every channel window wholly inside the main window, which has the size
    asked for (the settings column spans its height)."""
    shown = {w.get("name", "").split("###")[-1]: w for w in final.get("windows", [])}
    column = shown.get("General Settings")
    if column is None or abs(column["size"][1] - size[1]) > 1:
        sys.exit("run %s: the main window is not %d x %d" % (tag, size[0], size[1]))
    if any(k.startswith("Warning!") for k in shown):
        sys.exit("run %s: a warning covers the windows" % tag)
    for name in SINGLES + PAIRS:
        if name in shown and name not in windows:
            sys.exit("run %s: window %s shown, not asked for" % (tag, name))
    for name in windows:
        w = shown.get(name)
        if w is None:
            sys.exit("run %s: window %s not shown" % (tag, name))
        (x, y), (sw, sh) = w["pos"], w["size"]
        if x < 0 or y < 0 or x + sw > size[0] or y + sh > size[1] or w.get("collapsed"):
            sys.exit("run %s: window %s at %s size %s lies outside %d x %d" % (tag, name, w["pos"], w["size"], *size))


def run(binary, run_src, windows, frames, whole, env=None, size=DEFAULT_SIZE):
    folder = tempfile.mkdtemp(prefix="orvane_bench_")
    try:
        prepare(run_src, folder, windows, size)
        extra = dict(env or {})
        if whole:
            extra["ORVANE_WATERFALL_UPLOAD"] = "whole"
        r = measure(binary, folder, extra, frames, tag=windows)
        check_visible(r["final"], windows, size, windows)
        r["windows"] = windows
        r["size"] = size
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


def spread(values):
    v = sorted(values)
    return "min %6.2f  median %6.2f  max %6.2f" % (v[0], v[len(v) // 2], v[-1])


def rounds(binary, run_src, frames, size, env, n, label):
    """The four single windows, n runs: frames/s, missed deadlines and cores."""
    rs = [run(binary, run_src, SINGLES, frames, False, env, size) for _ in range(n)]
    print("%d x %d  %-26s (%d rasteriser threads)" % (size[0], size[1], label, rs[0]["rasterisers"]))
    print("    frames/s       %s" % spread([r["fps"] for r in rs]))
    print("    missed %%       %s" % spread([100 * r["missed"] for r in rs]))
    print("    cores          %s" % spread([r["cores"] for r in rs]))
    print("    llvmpipe cores %s" % spread([r["groups"].get("llvmpipe", 0.0) for r in rs]))
    print("    GUI cores      %s" % spread([r["groups"].get("GUI", 0.0) for r in rs]))
    sys.stdout.flush()
    return rs


def detail(binary, run_src, frames, size):
    """Cost of each window, of the pair windows, of whole waterfall uploads
    and of frames drawn whole."""
    results = []
    for k in range(0, len(SINGLES) + 1):
        r = run(binary, run_src, SINGLES[:k], frames, False, size=size)
        show(r)
        results.append(r)
    for k in range(1, len(SINGLES)):
        print("cost of %-8s %.3f cores" % (SINGLES[k - 1], results[k]["cores"] - results[k - 1]["cores"]))
    print("cost of %-8s %.3f cores" % (SINGLES[-1], results[-1]["cores"] - results[-2]["cores"]))
    pairs = run(binary, run_src, PAIRS, frames, False, size=size)
    show(pairs)
    print("cost of the two pair windows %.3f cores" % (pairs["cores"] - results[0]["cores"]))
    whole = run(binary, run_src, SINGLES, frames, True, size=size)
    print("Waterfall upload, four windows: sub-image %.0f B/frame (GUI %.3f, llvmpipe %.3f cores), whole %.0f B/frame"
          " (GUI %.3f, llvmpipe %.3f cores); ratio %.1f"
          % (results[-1]["texPerFrame"], results[-1]["groups"].get("GUI", 0), results[-1]["groups"].get("llvmpipe", 0),
             whole["texPerFrame"], whole["groups"].get("GUI", 0), whole["groups"].get("llvmpipe", 0),
             whole["texPerFrame"] / max(1.0, results[-1]["texPerFrame"])))
    show(whole)
    full = run(binary, run_src, SINGLES, frames, False, {"ORVANE_REDRAW": "full"}, size)
    print("Frames drawn whole (ORVANE_REDRAW=full), four windows: llvmpipe %.3f cores against %.3f drawn in part,"
          " program %.3f against %.3f cores"
          % (full["groups"].get("llvmpipe", 0), results[-1]["groups"].get("llvmpipe", 0), full["cores"],
             results[-1]["cores"]))
    show(full)


def parse_size(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--frames", type=int, default=720)
    ap.add_argument("--sizes", default="1360x820,1920x1080", help="main window sizes, WxH,WxH")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--threads", default="",
                    help="also runs with LP_NUM_THREADS set to each of these, e.g. 1,2,3,4")
    ap.add_argument("--detail", action="store_true",
                    help="cost of each window, the pair windows, whole uploads and whole frames (first size)")
    a = ap.parse_args()
    binary = os.path.realpath(os.path.join(a.build, "run", "orvane"))
    run_src = os.path.realpath(os.path.join(a.build, "run"))
    if shutil.which("Xvfb") is None or not os.path.exists(binary):
        sys.exit("needs Xvfb and %s" % binary)
    sizes = [parse_size(t) for t in a.sizes.split(",") if t]
    global FORECAST_PORT
    FORECAST_PORT = forecast_server()
    cores = len(os.sched_getaffinity(0))
    print("Channel windows HF 1, HF 2, VHF 1, VHF 2 tiled 2 x 2 inside the main window, 2 MS/s, 60 frames/s paced,"
          " llvmpipe, %d frames (sampled from frame 120), %d rounds, %d cores of %d usable"
          % (a.frames, a.rounds, cores, os.cpu_count()))
    if a.detail:
        detail(binary, run_src, a.frames, sizes[0])
        return
    threads = [t for t in a.threads.split(",") if t]
    for size in sizes:
        rounds(binary, run_src, a.frames, size, {}, a.rounds, "program's choice")
        for t in threads:
            rounds(binary, run_src, a.frames, size, {"LP_NUM_THREADS": t}, a.rounds, "LP_NUM_THREADS=%s" % t)


if __name__ == "__main__":
    main()
