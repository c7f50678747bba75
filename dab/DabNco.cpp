#include "dab/DabNco.h"

#include <cmath>

#include "dab/DabVec.h"

void CDABNco::Apply(const Ipp32fc* src, Ipp32fc* dst)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    if (!(std::fabs(increment) < kTwoPi))
        increment = std::fmod(increment, kTwoPi);
    for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < 8; ++k) {
            _phaseBuf[g * 8 + k] = phase;
            // fmod(phase + increment, 2 pi) for |increment| < 2 pi
            phase += increment;
            if (phase >= kTwoPi)
                phase -= kTwoPi;
            else if (phase <= -kTwoPi)
                phase += kTwoPi;
        }
    // The phasors, four at a time: (cos, sin) pairs interleaved.
    float* ph = reinterpret_cast<float*>(_phasor);
    for (int i = 0; i < kLen; i += 4) {
        dabvec::V4 s, c;
        dabvec::SinCos(dabvec::Load(_phaseBuf + i), s, c);
        dabvec::Store(ph + 2 * i, dabvec::ZipLo(c, s));
        dabvec::Store(ph + 2 * i + 4, dabvec::ZipHi(c, s));
    }
    if (dst == nullptr || dst == src)
        ippsMul_32fc_I(_phasor, const_cast<Ipp32fc*>(src), kLen);
    else
        ippsMul_32fc(src, _phasor, dst, kLen);
}
