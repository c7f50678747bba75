#!/usr/bin/env python3
"""Manual blending weights of the pair window in numpy float64: for each
(h, s, v) of a fixed table, a = 10^((2v - s - 1) 2.5), a1 = 1 / sqrt(a^2 + 1),
a2 = a / sqrt(a^2 + 1), phi = 2 pi h. Prints "h s v a1 a2 phi" per line,
then the "Null<->Max" exchange of each row: "swap a1 a2 phi" with a1 and a2
exchanged and phi + pi, less 2 pi when above 2 pi."""
import numpy as np

TABLE = [
    (0.0, 0.0, 0.5), (0.25, 0.0, 0.5), (0.5, 0.3, 0.7), (0.999, 1.0, 1.0),
    (0.0, 0.0, 1.0), (0.0, 1.0, 0.0), (0.75, 0.5, 0.25), (0.1, 0.9, 0.95),
    (1.0, 0.0, 0.0), (0.6, 0.2, 0.55),
]

for h, s, v in TABLE:
    h, s, v = np.float64(h), np.float64(s), np.float64(v)
    a = np.power(10.0, (2.0 * v - s - 1.0) * 2.5)
    c = np.sqrt(a * a + 1.0)
    a1, a2, phi = 1.0 / c, a / c, 2.0 * np.pi * h
    print("row %.17g %.17g %.17g %.17g %.17g %.17g" % (h, s, v, a1, a2, phi))
    p = phi + np.pi
    if p > 2.0 * np.pi:
        p -= 2.0 * np.pi
    print("swap %.17g %.17g %.17g" % (a2, a1, p))
