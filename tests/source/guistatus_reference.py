#!/usr/bin/env python3
"""Reference bytes of the 90-byte packed little-endian receiver status record,
built with struct from the field table, and the result expected from the
load rule (defaults first, then at most 90 stored bytes over them).

Output lines:
  record <name> <hex bytes>
  expect <name> <field> <value>
"""

import struct

FMT = "<hB4i5Bi6Bi4difd4B"
FIELDS = (["reserved", "bDevicePresent", "nHf1AttIdx", "nHf2AttIdx", "nVhf1AttIdx", "nVhf2AttIdx",
           "hf1PreselOn", "hf2PreselOn", "vhf1PreampOn", "vhf2PreampOn", "vhfFilterSplit", "nVHFBandIdx",
           "hf1Enable", "hf2Enable", "hf12Enable", "vhf1Enable", "vhf2Enable", "vhf12Enable", "srchanidx"]
          + ["dDDCFreq%d" % i for i in range(4)]
          + ["nFileSource", "fCalCleared", "dFreqCalFactor"]
          + ["biasOn%d" % i for i in range(4)])
assert struct.calcsize(FMT) == 90 and len(FIELDS) == len(struct.unpack(FMT, bytes(90)))

DEFAULTS = dict(zip(FIELDS, [1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3,
                             14150000.0, 14150000.0, 98200000.0, 105000000.0, 0, 1.0, 1.0, 0, 0, 0, 0]))

# A valid record with every field away from its default.
FULL = dict(DEFAULTS)
FULL.update(bDevicePresent=0, nHf1AttIdx=1, nHf2AttIdx=2, nVhf1AttIdx=3, nVhf2AttIdx=1, hf1PreselOn=0,
            hf2PreselOn=0, vhf1PreampOn=1, vhf2PreampOn=1, vhfFilterSplit=1, nVHFBandIdx=1, hf1Enable=0,
            hf12Enable=1, vhf1Enable=1, vhf2Enable=1, srchanidx=1, dDDCFreq0=7100000.0, dDDCFreq1=21500000.5,
            dDDCFreq2=145500000.0, dDDCFreq3=162000000.0, nFileSource=1, fCalCleared=0.0,
            dFreqCalFactor=1.0000025, biasOn2=1, biasOn3=1)

# Stored by an older program: only the first 34 bytes (up to the enables).
OLD = dict(FULL)
OLD.update(hf12Enable=0, hf2Enable=1, vhf1Enable=1, vhf2Enable=0, vhf12Enable=0, srchanidx=0)


def pack(values):
    return struct.pack(FMT, *(values[f] for f in FIELDS))


def load(stored):
    scratch = bytearray(pack(DEFAULTS))
    n = min(len(stored), 90)
    scratch[:n] = stored[:n]
    return dict(zip(FIELDS, struct.unpack(FMT, bytes(scratch))))


def emit(name, stored):
    print("record %s %s" % (name, stored.hex()))
    for f, v in load(stored).items():
        print("expect %s %s %r" % (name, f, float(v)))


emit("default", pack(DEFAULTS))
emit("full", pack(FULL))
emit("old34", pack(OLD)[:34])
