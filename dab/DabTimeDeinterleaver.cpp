#include "dab/DabTimeDeinterleaver.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Clause 12: the 4-bit bit reversal of i mod 16.
constexpr int kReverse[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
} // namespace

bool CDABTimeDeinterleaver::AllocBufs(int size)
{
    try {
        _store.assign(static_cast<size_t>(2 * kDepth) * size, 0.0f);
        _output.assign(static_cast<size_t>(size), 0.0f);
        _offset.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        std::printf("CDABTimeDeinterleaver::AllocBufs. Errore allocazione memoria\n");
        _store.clear();
        _output.clear();
        _offset.clear();
        _size = 0;
        return false;
    }
    // Value i of the oldest of 16 held slots lies at w * size; the slot
    // R(i mod 16) later holds the value sent with delay R (clause 12).
    for (int i = 0; i < size; ++i)
        _offset[i] = i + size * kReverse[i & 15];
    _size = size;
    return true;
}

bool CDABTimeDeinterleaver::SetCifSize(int size)
{
    if (size < 1)
        return false;
    Reset();
    if (size == _size)
        return true;
    return AllocBufs(size);
}

void CDABTimeDeinterleaver::Reset()
{
    _write = 0;
    _count = 0;
}

bool CDABTimeDeinterleaver::Process(const float* cif, float** out)
{
    if (out == nullptr || cif == nullptr || _size == 0)
        return false;
    const size_t n = static_cast<size_t>(_size);
    // Written twice so that 16 consecutive slots never wrap when read.
    std::memcpy(_store.data() + n * _write, cif, n * sizeof(float));
    std::memcpy(_store.data() + n * (_write + kDepth), cif, n * sizeof(float));
    _write = (_write + 1) % kDepth;
    if (_count < kDepth)
        ++_count;
    if (_count < kDepth)
        return false;
    const float* base = _store.data() + n * _write;
    float* dst = *out != nullptr ? *out : _output.data();
    for (int i = 0; i < _size; ++i)
        dst[i] = base[_offset[i]];
    if (*out == nullptr)
        *out = _output.data();
    return true;
}
