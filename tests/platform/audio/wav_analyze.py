"""Independent reading of the WAV files the audio tests write.

wav_analyze.py dump <file>
    rate, channels, frames (from Python's wave module and from scipy), then
    every sample as "s <frame> <left> [<right>]".

wav_analyze.py tone <file> <freq> <amplitude>
    For each channel: where the tone is present (|x| above 30 % of the
    amplitude), its pitch from a Hann-windowed FFT of the steady part
    (parabolic peak interpolation), the ratio of tone power to everything
    else in dB, and the 5 ms windows whose RMS falls below half the tone's
    RMS (gaps), printed as
    "ch <c> <onset s> <offset s> <peak Hz> <snr dB> <gap windows>
     <min rms / expected> <max rms / expected> <longest gap s> <rms>".
"""
import sys
import wave

import numpy as np
from scipy.io import wavfile


def dump(path):
    with wave.open(path, "rb") as w:
        print("wave", w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes())
    rate, data = wavfile.read(path)
    if data.ndim == 1:
        data = data[:, None]
    print("scipy", rate, data.shape[1], data.shape[0], data.dtype)
    for i, row in enumerate(data):
        print("s", i, " ".join(str(int(v)) for v in row))


def tone(path, freq, amp):
    rate, data = wavfile.read(path)
    if data.ndim == 1:
        data = data[:, None]
    print("rate", rate)
    x = data.astype(np.float64) / 32768.0
    win = max(1, int(round(rate * 0.005)))
    expected_rms = amp / np.sqrt(2.0)
    for c in range(x.shape[1]):
        s = x[:, c]
        rms_all = float(np.sqrt(np.mean(s * s))) if len(s) else 0.0
        active = np.nonzero(np.abs(s) > 0.3 * amp)[0]
        if len(active) == 0:
            print("ch", c, -1, -1, 0, 0, 0, 0, 0, 0, rms_all)
            continue
        onset, offset = int(active[0]), int(active[-1])
        a = onset + int(0.05 * rate)
        b = offset - int(0.05 * rate)
        if b - a < 4 * win:
            print("ch", c, onset / rate, offset / rate, 0, 0, 0, 0, 0, 0, rms_all)
            continue
        seg = s[a:b]
        n = (len(seg) // win) * win
        w_rms = np.sqrt(np.mean(seg[:n].reshape(-1, win) ** 2, axis=1)) / expected_rms
        low = w_rms < 0.5
        gaps = int(np.count_nonzero(low))
        longest = run = 0
        for flag in low:
            run = run + 1 if flag else 0
            longest = max(longest, run)
        hann = np.hanning(len(seg))
        power = np.abs(np.fft.rfft(seg * hann)) ** 2
        freqs = np.fft.rfftfreq(len(seg), 1.0 / rate)
        k = int(np.argmax(power[1:])) + 1
        if 1 <= k < len(power) - 1:
            la, lb, lc = np.log(power[k - 1] + 1e-300), np.log(power[k] + 1e-300), np.log(power[k + 1] + 1e-300)
            denom = la - 2 * lb + lc
            delta = 0.5 * (la - lc) / denom if denom != 0 else 0.0
        else:
            delta = 0.0
        peak = (k + delta) * rate / len(seg)
        band = np.abs(freqs - freq) <= 30.0
        signal = float(np.sum(power[band]))
        noise = float(np.sum(power[~band][2:])) + 1e-30
        snr = 10.0 * np.log10(signal / noise + 1e-30)
        print("ch", c, onset / rate, offset / rate, peak, snr, gaps,
              float(np.min(w_rms)), float(np.max(w_rms)), longest * win / rate, rms_all)


def main():
    mode = sys.argv[1]
    if mode == "dump":
        dump(sys.argv[2])
    elif mode == "tone":
        tone(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
