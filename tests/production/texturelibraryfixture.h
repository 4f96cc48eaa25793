#pragma once
// A tiny texture library built from bytes: a program-library header with one resource section
// whose directory holds named bitmaps (24-bit, bottom-up, one colour each).
#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace texfixture {

inline void Put16(QByteArray &b, int at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void Put32(QByteArray &b, int at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A 24-bit device-independent bitmap of one colour.
inline QByteArray SolidDib(int w, int h, QRgb colour)
{
    const int row = (w * 3 + 3) / 4 * 4;
    QByteArray d(40 + row * h, '\0');
    Put32(d, 0, 40);
    Put32(d, 4, uint32_t(w));
    Put32(d, 8, uint32_t(h));
    Put16(d, 12, 1);
    Put16(d, 14, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int at = 40 + y * row + x * 3;
            d[at] = char(qBlue(colour));
            d[at + 1] = char(qGreen(colour));
            d[at + 2] = char(qRed(colour));
        }
    return d;
}

// The library file: named bitmaps in the given order, plus one bitmap known only by number.
inline QByteArray Library(const std::vector<std::pair<QString, QByteArray>> &bitmaps)
{
    const int n = static_cast<int>(bitmaps.size());
    const uint32_t va = 0x1000, raw = 0x200;
    // The resource section's layout.
    const int typeDir = 24;
    const int langDirs = typeDir + 16 + (n + 1) * 8;
    const int dataEntries = langDirs + (n + 1) * 24;
    int names = dataEntries + (n + 1) * 16;
    QByteArray r(names, '\0');
    std::vector<int> nameAt;
    for (const auto &b : bitmaps) {
        nameAt.push_back(r.size());
        QByteArray s(2 + 2 * b.first.size(), '\0');
        Put16(s, 0, uint32_t(b.first.size()));
        for (int i = 0; i < b.first.size(); ++i)
            Put16(s, 2 + 2 * i, b.first[i].unicode());
        r += s;
    }
    while (r.size() % 4)
        r += '\0';
    std::vector<int> dataAt;
    for (const auto &b : bitmaps) {
        dataAt.push_back(r.size());
        r += b.second;
        while (r.size() % 4)
            r += '\0';
    }
    dataAt.push_back(r.size()); // the numbered bitmap
    r += SolidDib(1, 1, qRgb(1, 2, 3));
    // Root: one type entry, bitmaps (2).
    Put16(r, 14, 1);
    Put32(r, 16, 2);
    Put32(r, 20, 0x80000000u | typeDir);
    // Type directory: n named entries and one numbered.
    Put16(r, typeDir + 12, uint32_t(n));
    Put16(r, typeDir + 14, 1);
    for (int i = 0; i <= n; ++i) {
        const int e = typeDir + 16 + i * 8;
        Put32(r, e, i < n ? (0x80000000u | uint32_t(nameAt[size_t(i)])) : 7u);
        Put32(r, e + 4, 0x80000000u | uint32_t(langDirs + i * 24));
        // Language directory with one entry.
        const int l = langDirs + i * 24;
        Put16(r, l + 14, 1);
        Put32(r, l + 16, 0x409);
        Put32(r, l + 20, uint32_t(dataEntries + i * 16));
        const int d = dataEntries + i * 16;
        const int size = i < n ? bitmaps[size_t(i)].second.size() : 40 + 4;
        Put32(r, d, va + uint32_t(dataAt[size_t(i)]));
        Put32(r, d + 4, uint32_t(size));
    }
    // Headers: "MZ", "PE", a 32-bit optional header of 224 bytes, one section.
    QByteArray f(int(raw), '\0');
    f[0] = 'M';
    f[1] = 'Z';
    Put32(f, 0x3C, 64);
    f[64] = 'P';
    f[65] = 'E';
    Put16(f, 64 + 4, 0x14C);
    Put16(f, 64 + 6, 1);
    Put16(f, 64 + 20, 224);
    const int opt = 64 + 24;
    Put16(f, opt, 0x10B);
    Put32(f, opt + 92, 16);
    Put32(f, opt + 96 + 16, va);
    Put32(f, opt + 96 + 20, uint32_t(r.size()));
    const int sec = opt + 224;
    f.replace(sec, 5, ".rsrc");
    Put32(f, sec + 8, uint32_t(r.size()));
    Put32(f, sec + 12, va);
    Put32(f, sec + 16, uint32_t(r.size()));
    Put32(f, sec + 20, raw);
    return f + r;
}

} // namespace texfixture
