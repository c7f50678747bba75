/*
 * Keeps the newest rows of an image contiguous by mirroring writes into a buffer of 2 x rows - 1
 * rows. With rows 3 and rows A, B, C appended, A and B land in rows 3 and 4 and also in rows 0 and
 * 1. C then wraps to row 2, so rows 0 to 2 read A, B, C in order.
 */
#include "channel/spectrum/RollingBitmapRGBA.h"

#include <cstring>

RollingBuf::RollingBuf(int32_t rows, int32_t rowBytes) : _rows(rows), _rowBytes(rowBytes)
{
    if (rows <= 0 || rowBytes <= 0)
        return;
    // For the bitmap this is 519 rows of 4 x width bytes, given kHeight 260.
    const std::size_t total = static_cast<std::size_t>(2 * rows - 1) * static_cast<std::size_t>(rowBytes);
    _buffer = new uint8_t[total];
    _windowBytes = static_cast<uint32_t>(rows) * static_cast<uint32_t>(rowBytes);
    _secondHalf = _buffer + _windowBytes;
    _bufferEnd = _buffer + total;
    // Only the first window is zeroed, because the starting window covers rows 0 to rows-1.
    std::memset(_buffer, 0, _windowBytes);
    _writePos = _secondHalf;
    _windowStart = _buffer;
}

RollingBuf::~RollingBuf()
{
    delete[] _buffer;
}

void RollingBuf::Append(const void* row)
{
    if (_buffer == nullptr)
        return;
    if (_writePos < _bufferEnd) {
        std::memcpy(_writePos, row, static_cast<std::size_t>(_rowBytes));
        // The copy one window lower keeps the rows below the write position equal to the newest
        // ones, ready for the wrap.
        std::memcpy(_writePos - _windowBytes, row, static_cast<std::size_t>(_rowBytes));
    } else {
        // At the end of the buffer the write steps back one window, to row rows-1, and writes
        // once. The rows below it already hold the mirrored copies.
        _writePos -= _windowBytes;
        std::memcpy(_writePos, row, static_cast<std::size_t>(_rowBytes));
    }
    _writePos += _rowBytes;
    _windowStart = _writePos - _windowBytes;
}

RollingBitmapRGBA::RollingBitmapRGBA(int32_t width)
    : RollingBuf(kHeight, width > 0 ? 4 * width : 0), _width(width > 0 ? width : 0), _height(kHeight)
{
}

void RollingBitmapRGBA::Reset()
{
    // A null window start means the constructor allocated nothing, so there is nothing to clear.
    if (_windowStart == nullptr)
        return;
    _windowStart = _buffer;
    std::memset(_buffer, 0, _windowBytes);
    _writePos = _secondHalf;
}
