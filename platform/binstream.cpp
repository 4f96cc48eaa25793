/*
 * Holds the out-of-line parts of the binary writer and reader: 80-bit floats stored as 10 bytes,
 * int32-prefixed byte strings, back-patching a size, and the reader's checks. Every read passes
 * through require(), which throws StreamError before the position moves.
 */
#include "platform/binstream.h"

#include "platform/float80.h"

#include <cstring>

void BinWriter::f80(long double v)
{
    // Exactly 10 bytes are written, whatever sizeof(long double) is; StoreFloat80 drops the
    // padding.
    uint8_t b[10];
    StoreFloat80(v, b);
    raw(b, 10);
}

void BinWriter::lstring(const QByteArray &s)
{
    // No terminator follows the bytes: "ab" is written as the int32 2 and then its two bytes.
    i32(static_cast<int32_t>(s.size()));
    raw(s.constData(), static_cast<size_t>(s.size()));
}

void BinWriter::patchI32(size_t offset, int32_t v)
{
    // The check runs before the copy, so offset 0 in a 4-byte stream passes while offset 1 throws.
    if (offset + 4 > size())
        throw StreamError("patch outside the stream");
    std::memcpy(out_->data() + offset, &v, 4);
}

void BinReader::require(size_t n) const
{
    // Compares with the bytes left rather than computing pos_ + n, so a huge n cannot wrap around;
    // pos_ never exceeds n_.
    if (n > n_ - pos_)
        throw StreamError("unexpected end of stream");
}

void BinReader::bytes(void *dst, size_t n)
{
    require(n);
    std::memcpy(dst, p_ + pos_, n);
    pos_ += n;
}

void BinReader::skip(size_t n)
{
    require(n);
    pos_ += n;
}

long double BinReader::f80()
{
    uint8_t b[10];
    bytes(b, 10);
    return LoadFloat80(b);
}

QByteArray BinReader::lstring(size_t maxLen)
{
    int32_t len = i32();
    // A negative length, one above maxLen, or one beyond the bytes left all throw; a length of 10
    // with 4 bytes left fails.
    if (len < 0 || static_cast<size_t>(len) > maxLen || static_cast<size_t>(len) > remaining())
        throw StreamError("string length out of bounds");
    QByteArray s(p_ + pos_, len);
    pos_ += static_cast<size_t>(len);
    return s;
}

uint32_t BinReader::count(uint32_t maxCount, size_t elemSize)
{
    int32_t n = i32();
    if (n < 0 || static_cast<uint32_t>(n) > maxCount)
        throw StreamError("count out of bounds");
    // The division avoids overflowing n * elemSize: n = 100 with elemSize 8 and 400 bytes left
    // gives 400 / 8 = 50, and 100 > 50 throws. An elemSize of 0 skips this check.
    if (elemSize != 0 && static_cast<size_t>(n) > remaining() / elemSize)
        throw StreamError("count larger than the stream");
    return static_cast<uint32_t>(n);
}

namespace {

template <class T> T Finite(T v, const char *name)
{
    // v - v is 0 for every finite number; NaN for NaN, the infinities and the 80-bit
    // encodings the FPU refuses (unnormals).
    if (!(v - v == 0))
        throw StreamError(std::string(name) + " is not a finite number");
    return v;
}

} // namespace

// The value is read, and the position advanced, before it is checked.
float BinReader::finiteF32(const char *name) { return Finite(f32(), name); }
double BinReader::finiteF64(const char *name) { return Finite(f64(), name); }
long double BinReader::finiteF80(const char *name) { return Finite(f80(), name); }
