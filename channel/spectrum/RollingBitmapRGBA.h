// A ring of image rows whose newest `rows` rows always lie contiguous in
// memory: the buffer holds 2 x rows - 1 rows and every append writes a row
// twice (or once, when the write position wraps), so the whole window can be
// handed to the graphics side as one block, oldest row first.
#pragma once

#include <cstdint>

class RollingBuf {
public:
    RollingBuf(int32_t rows, int32_t rowBytes);
    virtual ~RollingBuf();
    RollingBuf(const RollingBuf&) = delete;
    RollingBuf& operator=(const RollingBuf&) = delete;

    // Appends one row of rowBytes bytes as the newest; skipped without buffer.
    void Append(const void* row);

    const uint8_t* WindowStart() const { return _windowStart; }
    int32_t Rows() const { return _rows; }
    int32_t RowBytes() const { return _rowBytes; }
    uint32_t WindowBytes() const { return _windowBytes; }
    bool HasBuffer() const { return _buffer != nullptr; }

protected:
    uint8_t* _buffer = nullptr;       // (2 x rows - 1) x row bytes
    uint32_t _windowBytes = 0;        // rows x row bytes
    uint8_t* _secondHalf = nullptr;   // row `rows` of the buffer
    int32_t _rows = 0;
    int32_t _rowBytes = 0;
    uint8_t* _writePos = nullptr;     // row the next append writes
    uint8_t* _windowStart = nullptr;  // oldest of the newest `rows` rows
    uint8_t* _bufferEnd = nullptr;    // just past the last row
};

class RollingBitmapRGBA : public RollingBuf {
public:
    static constexpr int32_t kHeight = 260;

    explicit RollingBitmapRGBA(int32_t width);

    // Empties the image: every row of the window zero (transparent black).
    virtual void Reset();

    int32_t Width() const { return _width; }
    int32_t Height() const { return _height; }

private:
    int32_t _width;
    int32_t _height;
};
