"""Reference histograms for the plot module's bins, computed with numpy.

Prints, per case:
  case <name> <bins> <cumulative 0|1> <range_min> <range_max>
  data <v1> <v2> ...
  counts <c1> <c2> ...
  edges <first edge> <last edge>
A range of "nan nan" means the data's own extent.
"""
import numpy as np


def emit(name, data, bins, cumulative=False, rng=None):
    if rng is None:
        counts, edges = np.histogram(data, bins=bins)
        rmin = rmax = "nan"
    else:
        counts, edges = np.histogram(data, bins=bins, range=rng)
        rmin, rmax = ("%.17g" % rng[0]), ("%.17g" % rng[1])
    if cumulative:
        counts = np.cumsum(counts)
    nbins = bins if isinstance(bins, int) else {"sqrt": -1, "sturges": -2, "rice": -3}[bins]
    print("case %s %d %d %s %s" % (name, nbins, 1 if cumulative else 0, rmin, rmax))
    print("data " + " ".join("%.17g" % v for v in data))
    print("counts " + " ".join("%d" % c for c in counts))
    print("edges %.17g %.17g" % (edges[0], edges[-1]))


rs = np.random.RandomState(20240611)
normal = rs.normal(0.0, 1.0, 1000)
emit("normal_cumulative_64", normal, 64, cumulative=True)
emit("normal_64", normal, 64)
# Many values exactly on bin edges.
ints = rs.randint(0, 11, 500).astype(float)
emit("integers_64", ints, 64)
emit("integers_10_cumulative", ints, 10, cumulative=True)
# Signal-to-noise values of carriers: the first value raised to the top.
snr = rs.gamma(4.0, 3.0, 1536)
top = int(max(snr.max(), 0.0) + 0.5) - 1
m = int((top + 10) / 10) * 10
snr[0] = m
emit("snr_cumulative_64", snr, 64, cumulative=True)
# Explicit range with outliers on both sides.
emit("range_outliers_10", normal * 2.0, 10, rng=(-1.0, 1.0))
# One value repeated.
emit("single_value_64", np.full(50, 3.25), 64, cumulative=True)
# Automatic bin counts.
for rule in ("sqrt", "sturges", "rice"):
    emit("auto_" + rule, normal, rule)
