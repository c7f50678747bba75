#!/usr/bin/env python3
"""Reference demultiplexing tables for every combination of the six channel
enables and the four sample-rate indexes, worked out from the board's packet
rules:

* h = HF1 + HF2 + 2 x HF12, v = VHF1 + VHF2 + 2 x VHF12; nothing when h + v = 0;
  streamed down-converters s = h + v, or 4 when h + v = 3; stride = 2 s words;
  samples per packet = 2048 << rate.
* Word offsets: HF1 and HF12 at 0; HF2 at 2 when h = 2 or (h = 1 and v = 2),
  else 0. VHF with h = 0: VHF1 / VHF12 at 0, VHF2 at 2 when VHF1 or VHF12 is
  on, else 0; h = 1 and v = 2: VHF1 / VHF12 at 4, VHF2 at 6; h = 1 and v < 2:
  VHF1 and VHF2 at 2; h = 2: VHF1 / VHF12 at 4, VHF2 at 6.
* Rows in the order HF1, HF2, HF12, VHF1, VHF2, VHF12; buffers 0, 1, 0, 2, 3, 2.
* A pair excludes its singles: a combination with a pair and one of its
  singles is treated as the pair alone.

The packet itself: per time step, I and Q of each streamed down-converter in
order 0..3; streamed are those in use, or all four when three are in use.

Output, one block per case:
  case <hf1> <hf2> <hf12> <vhf1> <vhf2> <vhf12> <rate> <normalised> <rows> <stride> <streamed DDCs, comma separated or ->
  row <logch> <offset> <words per sample> <stride> <samples> <buffer>
"""

import itertools

NAMES = ("hf1", "hf2", "hf12", "vhf1", "vhf2", "vhf12")
BUFFER = {"hf1": 0, "hf2": 1, "hf12": 0, "vhf1": 2, "vhf2": 3, "vhf12": 2}


def normalise(en):
    en = dict(en)
    changed = False
    if en["hf12"] and (en["hf1"] or en["hf2"]):
        en["hf1"] = en["hf2"] = 0
        changed = True
    if en["vhf12"] and (en["vhf1"] or en["vhf2"]):
        en["vhf1"] = en["vhf2"] = 0
        changed = True
    return en, changed


def streamed_ddcs(en):
    used = []
    if en["hf1"] or en["hf12"]:
        used.append(0)
    if en["hf2"] or en["hf12"]:
        used.append(1)
    if en["vhf1"] or en["vhf12"]:
        used.append(2)
    if en["vhf2"] or en["vhf12"]:
        used.append(3)
    if len(used) == 3:
        used = [0, 1, 2, 3]
    return used


def table(en, rate):
    h = en["hf1"] + en["hf2"] + 2 * en["hf12"]
    v = en["vhf1"] + en["vhf2"] + 2 * en["vhf12"]
    if h + v == 0:
        return 0, []
    s = 4 if h + v == 3 else h + v
    stride = 2 * s
    samples = 2048 << rate

    offset = {"hf1": 0, "hf12": 0}
    offset["hf2"] = 2 if (h == 2 or (h == 1 and v == 2)) else 0
    if h == 0:
        offset["vhf1"] = offset["vhf12"] = 0
        offset["vhf2"] = 2 if (en["vhf1"] or en["vhf12"]) else 0
    elif h == 1 and v == 2:
        offset["vhf1"] = offset["vhf12"] = 4
        offset["vhf2"] = 6
    elif h == 1:
        offset["vhf1"] = offset["vhf2"] = 2
        offset["vhf12"] = None  # cannot occur: a VHF pair makes v = 2
    else:
        offset["vhf1"] = offset["vhf12"] = 4
        offset["vhf2"] = 6

    rows = []
    for logch, name in enumerate(NAMES):
        if not en[name]:
            continue
        wps = 4 if name.endswith("12") else 2
        rows.append((logch, offset[name], wps, stride, samples, BUFFER[name]))
    return stride, rows


def main():
    out = []
    for bits in itertools.product((0, 1), repeat=6):
        raw = dict(zip(NAMES, bits))
        en, changed = normalise(raw)
        ddcs = streamed_ddcs(en)
        for rate in range(4):
            stride, rows = table(en, rate)
            ddc_text = ",".join(str(d) for d in ddcs) if ddcs else "-"
            out.append("case %s %d %d %d %d %s" % (" ".join(str(b) for b in bits), rate, int(changed),
                                                   len(rows), stride, ddc_text))
            assert stride == 2 * len(ddcs)
            for r in rows:
                out.append("row %d %d %d %d %d %d" % r)
    print("\n".join(out))


if __name__ == "__main__":
    main()
