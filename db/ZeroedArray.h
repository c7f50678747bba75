// Arrays of plain records that start all zero, for the large fixed row
// buffers of the memory tables (some 17 MB each, three per channel window).
// calloc hands a block that size over as fresh pages the kernel zeroes when
// they are first touched, so a buffer costs nothing until rows are written;
// value-initialising `new T[n]()` writes every byte when the window is made.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

template <class T>
struct ZeroedArrayFree {
    void operator()(T* p) const noexcept { std::free(p); }
};

template <class T>
using ZeroedArray = std::unique_ptr<T[], ZeroedArrayFree<T>>;

template <class T>
ZeroedArray<T> MakeZeroedArray(std::size_t n)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "only plain records start as zero bytes");
    T* p = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (p == nullptr)
        throw std::bad_alloc();
    return ZeroedArray<T>(p);
}
