"""Runs welle-cli (Debian package welle.io, an independent DAB receiver) on a
complex float32 file at 2.048 MS/s in its web-server mode, polls its
/mux.json and prints what it decoded as 'key value' lines:

  welle_locked, time_to_label, ensemble_id, ensemble_label, service_count,
  service_<i>_{id,label,pty,subch,bitrate,cu,protection}, fic_crc_errors,
  fic_crc_errors_window (between --window T1 T2 seconds), tii_count,
  tii_<i>_{main,sub}, cpu_seconds (user + system of welle-cli).

welle-cli reads the file in real time and starts it again at its end, but
on a busy machine it decodes less than that: its CPU time is measured
against the signal it decoded, not against the time it ran. Its FIC (the
/fic stream: 12 FIBs of 32 bytes per 96 ms transmission frame) is read
while it runs; from the first FIBs to the end of the run:

  welle_window_seconds       wall-clock time of that stretch
  welle_fic_frames           transmission frames whose FIC it decoded
  welle_decoded_seconds      those frames x 96 ms
  welle_realtime_fraction    decoded seconds per wall-clock second
  welle_reader_cpu_seconds   CPU time of its file-reading thread (the thread
                             that read the most bytes, /proc/<pid>/task/*/io)
  welle_decoding_cpu_seconds CPU time of its other threads (demodulation,
                             FIC and audio decoding, web server)
  welle_decoding_cpu_per_signal_second, welle_reader_cpu_per_signal_second,
  welle_total_cpu_per_signal_second
                             the two and their sum divided by the decoded
                             seconds
  welle_threads              threads seen; welle_thread_<tid> CPU seconds

  welle_check.py FILE.cf32 [--seconds 6] [--window 2 5] [--until N]
Exit status 2 when welle-cli is not installed.
"""
import argparse
import json
import os
import re
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def fetch(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/mux.json" % port, timeout=1.0) as r:
            return json.loads(r.read().decode("utf-8", "replace"))
    except Exception:
        return None


HZ = os.sysconf("SC_CLK_TCK")
FIC_BYTES_PER_FRAME = 12 * 32
FRAME_SECONDS = 0.096


def threads(pid):
    """{tid: (CPU seconds, bytes read)} of every thread of the process."""
    out = {}
    task = "/proc/%d/task" % pid
    try:
        tids = os.listdir(task)
    except OSError:
        return out
    for t in tids:
        try:
            with open("%s/%s/stat" % (task, t)) as f:
                st = f.read()
            with open("%s/%s/io" % (task, t)) as f:
                rchar = int(next(l for l in f if l.startswith("rchar:")).split()[1])
        except (OSError, StopIteration, ValueError):
            continue
        fields = st[st.rindex(")") + 2:].split()
        out[int(t)] = ((int(fields[11]) + int(fields[12])) / HZ, rchar)
    return out


class FicCounter:
    """Reads welle-cli's /fic stream on a thread of its own and counts the
    bytes, with the time of each read."""

    def __init__(self, port):
        self.port = port
        self.bytes = 0
        self.first = None      # (time, bytes) once whole frames came
        self.stop = False
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        # A plain socket: the stream is read as it comes, without the
        # buffering of an HTTP client library.
        while not self.stop:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2.0) as c:
                    c.sendall(b"GET /fic HTTP/1.0\r\n\r\n")
                    head = b""
                    while b"\r\n\r\n" not in head:
                        chunk = c.recv(4096)
                        if not chunk:
                            raise OSError("no answer")
                        head += chunk
                    body = head[head.index(b"\r\n\r\n") + 4:]
                    with self.lock:
                        self.bytes += len(body)
                    while not self.stop:
                        try:
                            chunk = c.recv(65536)
                        except socket.timeout:
                            continue
                        if not chunk:
                            break
                        with self.lock:
                            self.bytes += len(chunk)
            except OSError:
                time.sleep(0.1)

    def count(self):
        with self.lock:
            return self.bytes


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--seconds", type=float, default=6.0)
    ap.add_argument("--window", type=float, nargs=2, help="count FIC CRC errors between these times (s)")
    ap.add_argument("--until", type=int, metavar="N",
                    help="stop early once N services carry labels and a TII entry was seen (after the window)")
    a = ap.parse_args(argv)
    exe = shutil.which("welle-cli")
    if not exe:
        print("welle_installed 0")
        return 2
    tmp = tempfile.mkdtemp(prefix="welle_check_")
    link = os.path.join(tmp, "signal.cf32.iq")  # the name tells welle-cli the sample format
    os.symlink(os.path.abspath(a.file), link)
    port = free_port()
    log = open(os.path.join(tmp, "log"), "w+")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.Popen([exe, "-f", link, "-w", str(port), "-C", "1"], stdout=log, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, cwd=tmp)
    t0 = time.monotonic()
    fic = FicCounter(port)
    start = None   # (time, FIC bytes, threads) at the first FIBs
    end = None
    last = None
    t_label = None
    crc_at = {}
    tii = set()
    try:
        while time.monotonic() - t0 < a.seconds:
            time.sleep(0.25)
            seen = (time.monotonic(), fic.count(), threads(p.pid))
            if start is None and seen[1] >= FIC_BYTES_PER_FRAME:
                start = seen
            elif start is not None and seen[2]:
                end = seen
            m = fetch(port)
            now = time.monotonic() - t0
            if not m:
                continue
            last = m
            for t in m.get("tii") or []:
                tii.add((int(t.get("pattern", -1)), int(t.get("comb", -1))))
            if t_label is None and m.get("ensemble", {}).get("label", {}).get("label", "").strip():
                t_label = now
            if a.window:
                for w in a.window:
                    if w not in crc_at and now >= w:
                        crc_at[w] = m.get("demodulator", {}).get("fic", {}).get("numcrcerrors")
            if a.until is not None and tii and (not a.window or len(crc_at) == 2):
                labelled = [s for s in m.get("services", []) if s.get("label", {}).get("label", "").strip()]
                if len(labelled) >= a.until:
                    break
    finally:
        fic.stop = True
        p.terminate()
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    log.seek(0)
    text = log.read()
    log.close()
    shutil.rmtree(tmp, ignore_errors=True)

    print("welle_installed 1")
    m = last or {}
    ens = m.get("ensemble", {})
    label = ens.get("label", {}).get("label", "").rstrip()
    print("welle_locked", int(bool(label)))
    print("time_to_label", t_label if t_label is not None else -1)
    print("ensemble_id", ens.get("id", ""))
    print("ensemble_label", label)
    svcs = m.get("services", [])
    print("service_count", len(svcs))
    for i, s in enumerate(sorted(svcs, key=lambda s: s.get("sid", ""))):
        comp = (s.get("components") or [{}])[0]
        sub = comp.get("subchannel") or {}
        print("service_%d_id" % i, s.get("sid", ""))
        print("service_%d_label" % i, s.get("label", {}).get("label", "").rstrip())
        print("service_%d_pty" % i, s.get("programType", -1))
        print("service_%d_subch" % i, sub.get("subchid", -1))
        print("service_%d_bitrate" % i, sub.get("bitrate", -1))
        print("service_%d_cu" % i, sub.get("cu", -1))
        print("service_%d_protection" % i, sub.get("protection", "").replace(" ", "_"))
    print("fic_crc_errors", m.get("demodulator", {}).get("fic", {}).get("numcrcerrors", -1))
    if a.window and len(crc_at) == 2 and None not in crc_at.values():
        print("fic_crc_errors_window", crc_at[a.window[1]] - crc_at[a.window[0]])
        print("fic_fibs_window", int(round((a.window[1] - a.window[0]) * 1000 / 96.0 * 12)))
    for line in text.splitlines():
        mm = re.search(r'"comb":(\d+).*"pattern":(\d+)', line)
        if mm:
            tii.add((int(mm.group(2)), int(mm.group(1))))
    print("tii_count", len(tii))
    for i, (main, sub) in enumerate(sorted(tii)):
        print("tii_%d_main" % i, main)
        print("tii_%d_sub" % i, sub)
    print("cpu_seconds", (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    if start is not None and end is not None:
        wall = end[0] - start[0]
        frames = (end[1] - start[1]) // FIC_BYTES_PER_FRAME
        decoded = frames * FRAME_SECONDS
        cpu = {t: end[2][t][0] - start[2].get(t, (0.0, 0))[0] for t in end[2]}
        read = {t: end[2][t][1] - start[2].get(t, (0.0, 0))[1] for t in end[2]}
        reader = max(read, key=read.get)
        reader_cpu = cpu[reader]
        decoding_cpu = sum(v for t, v in cpu.items() if t != reader)
        print("welle_window_seconds %.3f" % wall)
        print("welle_fic_frames", frames)
        print("welle_decoded_seconds %.3f" % decoded)
        print("welle_realtime_fraction %.3f" % (decoded / wall if wall > 0 else 0.0))
        print("welle_reader_cpu_seconds %.3f" % reader_cpu)
        print("welle_decoding_cpu_seconds %.3f" % decoding_cpu)
        if decoded > 0:
            print("welle_decoding_cpu_per_signal_second %.4f" % (decoding_cpu / decoded))
            print("welle_reader_cpu_per_signal_second %.4f" % (reader_cpu / decoded))
            print("welle_total_cpu_per_signal_second %.4f" % ((reader_cpu + decoding_cpu) / decoded))
        print("welle_threads", len(cpu))
        for t in sorted(cpu):
            print("welle_thread_%d %.3f%s" % (t, cpu[t], " reader" if t == reader else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
