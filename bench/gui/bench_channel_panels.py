#!/usr/bin/python3
"""Cost of the channel windows with every sub-channel panel fully shown.

The runs of bench_channel_windows.py (same program set-up, thread groups and
frame-work figures, whose code this script uses), with each sub-channel
panel showing all four parameter groups ("AllDemodParams") and HF 1 in WFM
with the RDS constellation shown in place of its sub-spectrum plot:

  - on the emulated board at 2 MS/s: the four single windows, then the two
    pair windows (a pair takes both down-converters of its band, so they
    cannot stream together with the singles);
  - playing a recording: a ".kx4" file of the four single channels at
    250 kS/s, each holding the same wide-band FM multiplex with RDS from the
    project's generator (tests/dsp/kalvexdsp/fm_mpx_gen.py), opened from the
    Recording/Playback panel in file mode ("-f") and played by the playback
    thread.

Reported per run: cores by thread group (GUI, llvmpipe, acquisition/DSP or
playback, audio, workers), the GUI thread's share of one core, the GUI
thread's work per frame as a share of the 16.7 ms period (median, p99),
missed deadlines and frames per second; and whether the panels were really
shown (from the last state dump). With --compare the plain windows (no panel
clicks) run in the same cascade for the increase.

Usage: bench_channel_panels.py [--build build/release] [--frames 720] [--compare]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_channel_windows as bcw  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "..", "tests", "dsp", "kalvexdsp", "fm_mpx_gen.py")
PYTHON = "/usr/bin/python3"
WFM_WINDOW = "HF 1"
KX4_NAME = "panels.kx4"


def window_pos(k):
    """Window k of a cascade that fits the program's 1360 x 820 main window:
    855 x 535 windows, each 100 right of and 90 below the one before."""
    return 205 + 100 * k, 5 + 90 * k


def panel_clicks(windows, first_frame):
    """Script lines: each window in turn is brought to the front by a click
    on the part of its title bar that sticks out right of the window before
    it, then shows all four groups; the WFM window also gets WFM and its RDS
    constellation."""
    lines = []
    frame = first_frame
    for k, w in enumerate(windows):
        x, y = window_pos(k)
        lines.append("%d click %d %d" % (frame, x + 780, y + 8))
        lines.append('%d click @"%s/sub/allParams"' % (frame + 4, w))
        if w == WFM_WINDOW:
            lines.append('%d click @"%s/sub/mode/WFM"' % (frame + 8, w))
            lines.append('%d click @"%s/sub/rds"' % (frame + 14, w))
        frame += 20
    return lines


def status_record(freq_hz):
    """The 90-byte receiver status of a recording of the four single
    channels at 250 kS/s (offsets as tests/source/kx4_reader.py reads them)."""
    s = bytearray(90)
    struct.pack_into("<B", s, 2, 0)                        # bDevicePresent
    s[28:34] = bytes([1, 1, 0, 1, 1, 0])                   # HF 1, HF 2, VHF 1, VHF 2 on; pairs off
    struct.pack_into("<i", s, 34, 0)                       # srchanidx 0: 250 kS/s
    struct.pack_into("<4d", s, 38, *freq_hz)               # down-converter frequencies
    struct.pack_into("<i", s, 70, 1)                       # nFileSource
    struct.pack_into("<d", s, 78, 1.0)                     # dFreqCalFactor
    return bytes(s)


def write_recording(path, seconds, folder):
    """Generator I/Q (float32 pairs), x 2^29 as int32 words, the same sample
    in each of the four channels of every time step, whole packets of 2048
    time steps."""
    import numpy as np
    iq_path = os.path.join(folder, "mpx.f32")
    subprocess.run([PYTHON, GEN, iq_path, "--rate", "250000", "--seconds", str(seconds), "--audio", "mono",
                    "--audio-dev", "40000", "--pilot-dev", "6750", "--rds-dev", "2000", "--groups", "0A,2A",
                    "--pi", "C4F1", "--ps-hex", "5224A38D44494F20", "--rt-hex", "4869202420A97F6F6B",
                    "--snr", "40", "--seed", "3"], check=True)
    iq = np.fromfile(iq_path, dtype=np.float32).reshape(-1, 2)
    os.remove(iq_path)
    steps = (len(iq) // 2048) * 2048
    words = np.rint(iq[:steps].astype(np.float64) * 536870912.0).astype("<i4")
    packed = np.repeat(words[:, np.newaxis, :], 4, axis=1)  # time step, channel, I/Q
    with open(path, "wb") as f:
        f.write(b"KX4REC01")
        f.write(struct.pack("<qi", 1714892400, 90))
        f.write(status_record([10.0e6, 11.0e6, 98.0e6, 99.0e6]))
        f.write(bytes(18))
        packed.tofile(f)


def tile(folder, windows):
    """The windows as a cascade (window_pos). The 3 x 2 tiles of
    bench_channel_windows.py (570 wide, partly outside the main window)
    leave the column right of the sub-spectrum plot too narrow to show the
    parameter groups."""
    with open(os.path.join(folder, "imgui.ini"), "w") as ini:
        ini.write("[Window][General Settings]\nPos=0,0\nSize=200,1080\nCollapsed=0\n\n")
        for k, w in enumerate(windows):
            x, y = window_pos(k)
            ini.write("[Window][###%s]\nPos=%d,%d\nSize=855,535\nCollapsed=0\n\n" % (w, x, y))


def prepare_recording(run_src, folder, frames):
    bcw.prepare(run_src, folder, bcw.SINGLES)
    tile(folder, bcw.SINGLES)
    write_recording(os.path.join(folder, KX4_NAME), frames // 60 + 6, folder)
    # File mode: the start-up warning, the Recording/Playback panel, the file
    # dialog; the file's status then switches the four windows on.
    lines = ['4 click @"Warning!/Ok"',
             '8 click @"General Settings/Recording/Playback"',
             '12 click @"General Settings/File..."',
             '16 click @"Open File/Name"',
             '18 text "%s"' % KX4_NAME,
             '19 key Enter']
    lines += panel_clicks(bcw.SINGLES, 36)
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def prepare_emulator(run_src, folder, windows):
    bcw.prepare(run_src, folder, windows)
    tile(folder, windows)
    with open(os.path.join(folder, "script.txt"), "a") as f:
        f.write("\n".join(panel_clicks(windows, 36)) + "\n")


def shown(r, windows):
    """What the last dump says of the panels: windows showing all groups,
    the WFM window's mode, RDS shown and constellation points."""
    final = r.get("final", {})
    subs = {s.get("name"): s for s in final.get("subChannels", [])}
    rds = {c.get("name"): c.get("rds", {}) for c in final.get("channels", [])}
    all_groups = [w for w in windows if subs.get(w, {}).get("allParametersShown")]
    out = "all groups shown in %d of %d windows" % (len(all_groups), len(windows))
    if WFM_WINDOW in windows:
        s = subs.get(WFM_WINDOW, {})
        out += "; %s mode %s, RDS constellation %s, %s points, PS \"%s\"" % (
            WFM_WINDOW, s.get("mode"), "shown" if s.get("rdsShown") else "NOT shown",
            rds.get(WFM_WINDOW, {}).get("constellationCount"), rds.get(WFM_WINDOW, {}).get("ps", ""))
    return out


def run(binary, run_src, frames, kind, windows):
    folder = tempfile.mkdtemp(prefix="orvane_bench_panels_")
    try:
        if kind == "recording":
            prepare_recording(run_src, folder, frames)
            r = bcw.measure(binary, folder, {}, frames, args=["-f"], tag="recording: " + " + ".join(windows))
        else:
            prepare_emulator(run_src, folder, windows)
            r = bcw.measure(binary, folder, {}, frames, tag="emulator: " + " + ".join(windows))
        return r
    finally:
        if os.path.isdir(folder):
            shutil.rmtree(folder, ignore_errors=True)


def report(r, windows):
    bcw.show(r)
    gui = r["groups"].get("GUI", 0.0)
    print("%-34s GUI thread %.3f cores (%.1f %% of one core); %s" % ("", gui, 100.0 * gui, shown(r, windows)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--frames", type=int, default=720)
    ap.add_argument("--compare", action="store_true",
                    help="also run the plain four-window and pair runs of bench_channel_windows.py")
    a = ap.parse_args()
    binary = os.path.realpath(os.path.join(a.build, "run", "orvane"))
    run_src = os.path.realpath(os.path.join(a.build, "run"))
    if shutil.which("xvfb-run") is None or not os.path.exists(binary):
        sys.exit("needs xvfb-run and %s" % binary)
    print("Channel windows with full sub-channel panels, 60 frames/s paced, llvmpipe, %d frames "
          "(sampled from frame 120); load %.1f" % (a.frames, os.getloadavg()[0]))
    results = {}
    for kind, windows in (("emulator", bcw.SINGLES), ("emulator", bcw.PAIRS), ("recording", bcw.SINGLES)):
        r = run(binary, run_src, a.frames, kind, windows)
        report(r, windows)
        results[(kind, tuple(windows))] = r
    if a.compare:
        # The plain windows at the same 2 x 2 size.
        for windows in (bcw.SINGLES, bcw.PAIRS):
            folder = tempfile.mkdtemp(prefix="orvane_bench_panels_")
            try:
                bcw.prepare(run_src, folder, windows)
                tile(folder, windows)
                plain = bcw.measure(binary, folder, {}, a.frames, tag="plain: " + " + ".join(windows))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
            bcw.show(plain)
            full = results[("emulator", tuple(windows))]
            print("%-34s increase with full panels: %+.3f cores, GUI thread %+.3f cores, median %+.1f points"
                  % ("", full["cores"] - plain["cores"], full["groups"].get("GUI", 0) - plain["groups"].get("GUI", 0),
                     100 * (full["median"] - plain["median"])))


if __name__ == "__main__":
    main()
