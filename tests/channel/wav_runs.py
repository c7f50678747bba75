"""The sounding runs of audio recorded by the program's audio aid.

When the audio path cannot keep up (a slow machine, a sanitizer build), the
output plays silence: a starved device renders zeros and the player queues
a stretch of silence before the next block. Those gaps are runs of samples
that are exactly zero. Measurements of a tone, or of a noise floor well
above the 16-bit step, are taken over the runs between the gaps, each on its
own, so that a gap neither cuts the tone's phase nor spreads its edges over
the spectrum. (A near-silent output is itself mostly zeros in 16 bits and
cannot be measured this way.)
"""
import numpy as np

# A gap: at least this long exactly zero.
GAP_SECONDS = 0.005


def sounding_runs(x, rate, shortest):
    """(start, end) sample indexes of the stretches of x between gaps that
    are at least shortest samples long."""
    zero = x == 0.0
    gap = max(1, int(GAP_SECONDS * rate))
    # Runs of zeros: their starts and ends.
    edges = np.diff(np.concatenate(([0], zero.astype(np.int8), [0])))
    starts = np.flatnonzero(edges == 1)
    ends = np.flatnonzero(edges == -1)
    runs = []
    begin = 0
    for s, e in zip(starts, ends):
        if e - s < gap:
            continue
        if s - begin >= shortest:
            runs.append((begin, s))
        begin = e
    if len(x) - begin >= shortest:
        runs.append((begin, len(x)))
    return runs
