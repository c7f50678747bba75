"""Array exchange with the C++ tests (see KalvexReference.h)."""
import struct

import numpy as np


def read_arrays(path):
    arrays = {}
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        (n,) = struct.unpack_from("<I", data, pos)
        pos += 4
        name = data[pos:pos + n].decode()
        pos += n
        (count,) = struct.unpack_from("<Q", data, pos)
        pos += 8
        arrays[name] = np.frombuffer(data, dtype="<f8", count=count, offset=pos).copy()
        pos += 8 * count
    return arrays


def write_arrays(path, arrays):
    with open(path, "wb") as f:
        for name, values in arrays.items():
            v = np.asarray(values, dtype="<f8").ravel()
            b = name.encode()
            f.write(struct.pack("<I", len(b)))
            f.write(b)
            f.write(struct.pack("<Q", v.size))
            f.write(v.tobytes())


def cplx(v):
    """Interleaved I, Q -> complex array."""
    v = np.asarray(v, dtype=np.float64)
    return v[0::2] + 1j * v[1::2]


def interleave(z):
    z = np.asarray(z, dtype=np.complex128)
    out = np.empty(2 * z.size)
    out[0::2] = z.real
    out[1::2] = z.imag
    return out
