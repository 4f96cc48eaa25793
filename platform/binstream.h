#pragma once
// Little-endian binary streams for document streams, undo snapshots and recovery files.
// Every read is checked against the bytes left; counts read from a stream are checked against
// their bounds before anything is sized by them. A failed check throws StreamError.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class StreamError : public std::runtime_error
{
public:
    explicit StreamError(const std::string &what) : std::runtime_error(what) {}
};

class BinWriter
{
public:
    BinWriter() = default;
    explicit BinWriter(QByteArray *target) : out_(target) {}

    void u8(uint8_t v) { raw(&v, 1); }
    void i8(int8_t v) { raw(&v, 1); }
    void u16(uint16_t v) { raw(&v, 2); }
    void i16(int16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void i32(int32_t v) { raw(&v, 4); }
    void u64(uint64_t v) { raw(&v, 8); }
    void i64(int64_t v) { raw(&v, 8); }
    void f32(float v) { raw(&v, 4); }
    void f64(double v) { raw(&v, 8); }
    void f80(long double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void bytes(const void *p, size_t n) { raw(p, n); }
    void zeros(size_t n) { out_->append(static_cast<qsizetype>(n), '\0'); }
    // A length-prefixed (int32) byte string.
    void lstring(const QByteArray &s);
    // Overwrites 4 bytes written earlier (for sizes known only afterwards).
    void patchI32(size_t offset, int32_t v);

    size_t size() const { return static_cast<size_t>(out_->size()); }
    const QByteArray &data() const { return *out_; }
    QByteArray &data() { return *out_; }

private:
    void raw(const void *p, size_t n) { out_->append(static_cast<const char *>(p), static_cast<qsizetype>(n)); }
    QByteArray own_;
    QByteArray *out_ = &own_;
};

class BinReader
{
public:
    BinReader(const char *data, size_t size) : p_(data), n_(size) {}
    explicit BinReader(const QByteArray &a) : p_(a.constData()), n_(static_cast<size_t>(a.size())) {}

    uint8_t u8() { return get<uint8_t>(); }
    int8_t i8() { return get<int8_t>(); }
    uint16_t u16() { return get<uint16_t>(); }
    int16_t i16() { return get<int16_t>(); }
    uint32_t u32() { return get<uint32_t>(); }
    int32_t i32() { return get<int32_t>(); }
    uint64_t u64() { return get<uint64_t>(); }
    int64_t i64() { return get<int64_t>(); }
    float f32() { return get<float>(); }
    double f64() { return get<double>(); }
    long double f80();
    // A number that a document keeps and writes to its files: NaN or an infinity throws
    // StreamError ("<name> is not a finite number").
    float finiteF32(const char *name);
    double finiteF64(const char *name);
    long double finiteF80(const char *name);
    bool boolean() { return u8() != 0; }
    void bytes(void *dst, size_t n);
    void skip(size_t n);
    // A length-prefixed (int32) byte string of at most maxLen bytes.
    QByteArray lstring(size_t maxLen);
    // An int32 element count: 0 <= n <= maxCount and n * elemSize <= bytes left, else StreamError.
    uint32_t count(uint32_t maxCount, size_t elemSize);
    // Throws unless n more bytes are there.
    void require(size_t n) const;

    size_t pos() const { return pos_; }
    size_t remaining() const { return n_ - pos_; }
    bool atEnd() const { return pos_ >= n_; }

private:
    template <class T> T get()
    {
        T v;
        bytes(&v, sizeof v);
        return v;
    }
    const char *p_;
    size_t n_;
    size_t pos_ = 0;
};
