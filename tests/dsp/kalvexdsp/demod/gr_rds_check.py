"""Independent RDS reception of a generated FM signal with GNU Radio 3.10 and
gr-rds, to validate fm_mpx_gen.py (framing, checkwords, offset words,
differential and bi-phase coding, group contents).

Usage: gr_rds_check.py IQFILE RATE
IQFILE holds float32 I, Q pairs at RATE (250000 Hz). Prints one line per
parser message: "<type>|<text>" (gr-rds parser types: 0 PI, 1 PS, 4 RT).

Chain (GNU Radio blocks): quadrature FM demodulation, 57 kHz band moved to
0 Hz and decimated to 25 kHz, resampled to 19 kHz (16 samples per RDS
symbol), matched filter for the bi-phase symbol, symbol synchroniser,
Costas loop, slicer, differential decoder, gr-rds decoder and parser.
"""
import math
import sys

import numpy as np
import pmt
from gnuradio import analog, blocks, digital, filter, gr
from gnuradio.filter import firdes

import rds


def biphase_matched_filter(fs, span=4):
    """Matched filter of the RDS bi-phase symbol (IEC 62106 1.4) at fs."""
    td = 1.0 / 1187.5
    f = np.linspace(-2 / td, 2 / td, 4001)
    H = np.cos(np.pi * f * td / 4)
    t = np.arange(-span * td, span * td, 1.0 / fs)

    def h(x):
        return np.trapz(H[None, :] * np.cos(2 * np.pi * f[None, :] * x[:, None]), f, axis=1)

    p = h(t + td / 4) - h(t - td / 4)
    p = p[::-1] * np.hanning(len(p))
    return (p / np.sum(np.abs(p))).tolist()


class Rx(gr.top_block):
    def __init__(self, path, rate):
        gr.top_block.__init__(self)
        src = blocks.file_source(gr.sizeof_gr_complex, path, False)
        demod = analog.quadrature_demod_cf(rate / (2 * math.pi * 75000.0))
        d1 = int(rate // 25000)
        xlate = filter.freq_xlating_fir_filter_fcc(d1, firdes.low_pass(1.0, rate, 3000, 1500), 57000, rate)
        resamp = filter.rational_resampler_ccc(19, 25)
        mf = filter.fir_filter_ccf(1, biphase_matched_filter(19000.0))
        agc = analog.agc_cc(1e-3, 1.0, 1.0)
        sync = digital.symbol_sync_cc(digital.TED_ZERO_CROSSING, 16, 0.01, 1.0, 1.0, 0.1, 1,
                                      digital.constellation_bpsk().base(), digital.IR_MMSE_8TAP, 128, [])
        costas = digital.costas_loop_cc(2 * math.pi / 200, 2, False)
        re = blocks.complex_to_real(1)
        slicer = digital.binary_slicer_fb()
        diff = digital.diff_decoder_bb(2, digital.DIFF_DIFFERENTIAL)
        dec = rds.decoder(False, False)
        par = rds.parser(False, False, 0)
        self.sink = blocks.message_debug()
        self.connect(src, demod, xlate, resamp, mf, agc, sync, costas, re, slicer, diff, dec)
        self.msg_connect((dec, "out"), (par, "in"))
        self.msg_connect((par, "out"), (self.sink, "store"))


def main():
    path, rate = sys.argv[1], float(sys.argv[2])
    tb = Rx(path, rate)
    tb.run()
    for i in range(tb.sink.num_messages()):
        m = tb.sink.get_message(i)
        if pmt.is_tuple(m):
            kind = pmt.to_long(pmt.tuple_ref(m, 0))
            text = pmt.symbol_to_string(pmt.tuple_ref(m, 1))
            print("%d|%s" % (kind, text))


if __name__ == "__main__":
    main()
