"""Level of one tone in the right channel against another in the left.

Usage: wav_stereo_ratio.py <file.wav> <skip seconds> <left Hz> <right Hz>
(a negative skip keeps only the last -skip seconds)
Prints "<right/left dB> <left dBFS> <right dBFS> <seconds analysed>".
The span is cut into blocks of a quarter second; in each block a level is
the flat-top-windowed FFT's peak within 2 % of the tone's frequency
(amplitude corrected for the window; the flat top keeps a tone between two
bins within a few hundredths of a dB). Each figure printed is the median over
the blocks, so that a block holding a gap in the stream (packets the board
dropped on a busy machine) does not move it. Prints "0 -999 -999 <s>" when
fewer than 0.5 s remain or the file is not stereo.
"""
import sys

import numpy as np
from scipy.io import wavfile
from scipy.signal.windows import flattop

BLOCK_SECONDS = 0.25


def level(x, rate, freq):
    w = flattop(len(x), sym=False)
    spec = np.abs(np.fft.rfft(x * w)) * 2 / np.sum(w)
    f = np.fft.rfftfreq(len(x), 1.0 / rate)
    band = (f > freq * 0.98) & (f < freq * 1.02)
    return 20 * np.log10(np.max(spec[band]) + 1e-30)


def main():
    rate, data = wavfile.read(sys.argv[1])
    skip = float(sys.argv[2])
    fl, fr = float(sys.argv[3]), float(sys.argv[4])
    x = data.astype(np.float64)
    if data.dtype == np.int16:
        x /= 32768.0
    elif data.dtype == np.int32:
        x /= 2147483648.0
    if x.ndim != 2 or x.shape[1] < 2:
        print("0 -999 -999 0")
        return
    x = x[int(skip * rate):] if skip >= 0 else x[-int(-skip * rate):]
    seconds = len(x) / rate
    if seconds < 0.5:
        print("0 -999 -999 %.3f" % seconds)
        return
    n = int(BLOCK_SECONDS * rate)
    blocks = [x[i:i + n] for i in range(0, len(x) - n + 1, n)]
    left = np.array([level(b[:, 0], rate, fl) for b in blocks])
    right = np.array([level(b[:, 1], rate, fr) for b in blocks])
    print("%.3f %.2f %.2f %.3f" % (np.median(right - left), np.median(left), np.median(right), seconds))


if __name__ == "__main__":
    main()
