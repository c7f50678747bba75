#!/usr/bin/env python3
"""Makes the DAB+ access-unit fixtures (fixtures/*.au) once; run by hand,
the files are committed (ffmpeg is not needed to run the tests).

No Debian encoder makes 960-sample AAC frames; ffmpeg's native AAC-LC
encoder makes 1024-sample frames, which, carried unchanged as DAB+ access
units, decode as 960-sample frames: a tone f comes out at f x 1024/960
(ETSI TS 102 563 clause 5.1 uses 960-sample frames). Perceptual noise
substitution, temporal noise shaping and intensity stereo are off and the
cut-off is near a third of the rate, so that only tools and scale-factor
bands that the 960-sample tables also have are used.

File format (read by dabplus.py): b"DABAU1", one byte = byte 2 of the
superframe header for this stream (dac_rate bit 6, sbr_flag bit 5,
aac_channel_mode bit 4, ps_flag bit 3), one byte of spare, the tone
frequencies as played (left, right; two little-endian float32), then per AU
a 16-bit big-endian length and the raw AU (ADTS header removed).

  make_au_fixtures.py [--out DIR] [--seconds S]
"""
import argparse
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# name, rate, channels, header byte, encoded tones (L, R), bit rate, cut-off
FIXTURES = [
    ("mono48", 48000, 1, 0x40, (937.5, 937.5), 24000, 15000),
    ("stereo48", 48000, 2, 0x50, (562.5, 1406.25), 32000, 15000),
    ("mono32", 32000, 1, 0x00, (937.5, 937.5), 32000, 10000),
    ("mono24sbr", 24000, 1, 0x60, (468.75, 468.75), 24000, 7500),
]


def adts_frames(data):
    """Raw AUs of an ADTS stream (ISO/IEC 14496-3 clause 1.A.2)."""
    out, i = [], 0
    while i + 7 <= len(data):
        if data[i] != 0xFF or (data[i + 1] & 0xF6) != 0xF0:
            raise ValueError("ADTS sync lost at %d" % i)
        protection_absent = data[i + 1] & 1
        length = ((data[i + 3] & 3) << 11) | (data[i + 4] << 3) | (data[i + 5] >> 5)
        hdr = 7 if protection_absent else 9
        if (data[i + 6] & 3) != 0:
            raise ValueError("more than one raw block per ADTS frame")
        out.append(data[i + hdr:i + length])
        i += length
    return out


def make(name, rate, ch, byte2, tones, bitrate, cutoff, seconds, outdir):
    # Tones encoded at f so that they play at f x 1024 / 960.
    if ch == 1:
        src = "sine=frequency=%g:sample_rate=%d:duration=%g" % (tones[0], rate, seconds)
        graph = ["-f", "lavfi", "-i", src, "-af", "volume=0.5"]
    else:
        graph = ["-f", "lavfi", "-i", "sine=frequency=%g:sample_rate=%d:duration=%g" % (tones[0], rate, seconds),
                 "-f", "lavfi", "-i", "sine=frequency=%g:sample_rate=%d:duration=%g" % (tones[1], rate, seconds),
                 "-filter_complex", "[0:a][1:a]join=inputs=2:channel_layout=stereo,volume=0.5"]
    cmd = (["ffmpeg", "-v", "error", "-y"] + graph +
           ["-ac", str(ch), "-ar", str(rate), "-c:a", "aac", "-profile:a", "aac_low", "-b:a", str(bitrate),
            "-cutoff", str(cutoff), "-aac_pns", "0", "-aac_tns", "0", "-aac_is", "0", "-f", "adts", "-"])
    data = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    # The encoder's first frames hold its priming silence; the fixtures are
    # played in a loop, so they start with the tone; the last ones (the
    # encoder's flush, nearly empty) are left out too.
    aus = [au for au in adts_frames(data)[2:] if len(au) > 16]
    played = [f * 1024.0 / 960.0 for f in tones]
    path = os.path.join(outdir, name + ".au")
    with open(path, "wb") as f:
        f.write(b"DABAU1" + bytes([byte2, 0]) + struct.pack("<ff", *played))
        for au in aus:
            f.write(struct.pack(">H", len(au)) + au)
    print("%s: %d AUs, %d ... %d bytes" % (path, len(aus), min(map(len, aus)), max(map(len, aus))))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(HERE, "fixtures"))
    ap.add_argument("--seconds", type=float, default=2.4)
    a = ap.parse_args(argv)
    os.makedirs(a.out, exist_ok=True)
    for fx in FIXTURES:
        make(*fx, seconds=a.seconds, outdir=a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
