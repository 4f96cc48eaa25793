/*
 * Reads texture pictures either from the bitmap resources of a program file or from a folder of
 * PNG files. OpenBytes checks the MZ and PE headers, reads the section table, finds the resource
 * directory and walks its type, name and language levels. It keeps only bitmap resources that
 * carry a string name, each as an offset and size into the file bytes it stores. LoadBitmap cuts a
 * resource's bytes out and decodes them by putting a 14-byte bitmap file header in front and
 * handing the result to Qt's BMP reader. TTextureFolder offers the same LoadBitmap for *.png
 * files, and the category filter sorts names by the SKY and WATER substrings.
 */
#include "production/texturelibrary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace {

constexpr uint32_t kBitmapType = 2; // the resource type of bitmaps
// In a directory entry, the top bit marks a string name (in the name field) or a subdirectory (in
// the data field). The other 31 bits are an offset from the start of the resource directory.
constexpr uint32_t kHighBit = 0x80000000u;

// The error text is optional, and a null pointer simply drops it.
void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Little-endian reads at a checked position of a byte range.
class Bytes
{
public:
    // Wraps the bytes without copying, so they must outlive this object. The readers do no bounds
    // checks, so callers test Has first.
    Bytes(const char *data, int64_t size) : d_(reinterpret_cast<const uint8_t *>(data)), n_(size) {}
    int64_t Size() const { return n_; }
    // Written as len <= n - at so that a huge len cannot overflow at + len. With 100 bytes,
    // Has(96, 4) holds and Has(97, 4) fails.
    bool Has(int64_t at, int64_t len) const { return at >= 0 && len >= 0 && at <= n_ && len <= n_ - at; }
    uint16_t U16(int64_t at) const { return uint16_t(d_[at] | (d_[at + 1] << 8)); }
    uint32_t U32(int64_t at) const
    {
        return uint32_t(d_[at]) | (uint32_t(d_[at + 1]) << 8) | (uint32_t(d_[at + 2]) << 16) |
               (uint32_t(d_[at + 3]) << 24);
    }
    int32_t I32(int64_t at) const { return static_cast<int32_t>(U32(at)); }

private:
    const uint8_t *d_;
    int64_t n_;
};

struct Section
{
    // Taken from a 40-byte section table entry: virtual address at 12, raw data size at 16 and raw
    // data offset at 20.
    uint32_t va, rawSize, rawOffset;
};

// The file offset of len bytes at rva, when they lie wholly inside one section's raw data and
// inside the file; -1 otherwise.
int64_t MapRva(const std::vector<Section> &sections, const Bytes &file, uint32_t rva, int64_t len)
{
    for (const Section &s : sections) {
        // Bounds use the raw size, so bytes that exist only in memory are refused. For example,
        // with va 0x1000, raw size 0x200 and raw offset 0x400, rva 0x1010 with len 0x20 maps to
        // file offset 0x410.
        const int64_t start = s.va, end = int64_t(s.va) + s.rawSize;
        if (rva >= start && rva < end && len <= end - rva) {
            const int64_t at = int64_t(s.rawOffset) + (rva - start);
            if (file.Has(at, len))
                return at;
        }
    }
    return -1;
}

struct ResourceTree
{
    Bytes file;
    int64_t base;  // file offset of the resource directory
    int64_t size;  // bytes of it that lie in the file
    // Offsets here are relative to base and are bounded by size, not by the whole file.
    bool Has(int64_t rel, int64_t len) const { return rel >= 0 && len >= 0 && rel <= size && len <= size - rel; }
    // The entries of the directory at rel: (name field, data field) pairs; false when damaged.
    bool Directory(int64_t rel, std::vector<std::pair<uint32_t, uint32_t>> &out) const
    {
        out.clear();
        if (!Has(rel, 16))
            return false;
        // The 16-byte header holds two entry counts, at 12 and 14, and their sum of 8-byte entries
        // follows. For example, counts 2 and 3 need 16 + 40 bytes.
        const int64_t count = int64_t(file.U16(base + rel + 12)) + file.U16(base + rel + 14);
        if (!Has(rel + 16, count * 8))
            return false;
        out.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const int64_t at = base + rel + 16 + i * 8;
            out.emplace_back(file.U32(at), file.U32(at + 4));
        }
        return true;
    }
    bool Name(uint32_t field, QString &name) const
    {
        // The low 31 bits locate a 16-bit length followed by that many UTF-16 units, so a length
        // of 3 needs 2 + 6 bytes.
        const int64_t rel = field & ~kHighBit;
        if (!Has(rel, 2))
            return false;
        const int64_t len = file.U16(base + rel);
        if (!Has(rel + 2, len * 2))
            return false;
        name.resize(len);
        // Each unit becomes one QChar, so surrogate pairs pass through as two.
        for (int64_t i = 0; i < len; ++i)
            name[i] = QChar(file.U16(base + rel + 2 + i * 2));
        return true;
    }
};

} // namespace

bool InTextureCategory(const QString &name, TTextureCategory category)
{
    // The substrings are case-sensitive. A name holding both words falls in Sky and in Water, but
    // never in Terrain.
    const bool sky = name.contains(QLatin1String("SKY"), Qt::CaseSensitive);
    const bool water = name.contains(QLatin1String("WATER"), Qt::CaseSensitive);
    switch (category) {
    case TTextureCategory::All: return true;
    case TTextureCategory::Terrain: return !sky && !water;
    case TTextureCategory::Sky: return sky;
    case TTextureCategory::Water: return water;
    }
    // Reached only for a category value outside the four listed.
    return false;
}

QStringList TextureNamesInCategory(const QStringList &names, TTextureCategory category)
{
    QStringList out;
    // Keeps the input order.
    for (const QString &n : names)
        if (InTextureCategory(n, category))
            out << n;
    return out;
}

bool TTextureLibrary::Open(const QString &fileName, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        open_ = false;
        SetError(error, f.errorString());
        return false;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (f.size() > kMaxFileSize) {
        open_ = false;
        SetError(error, QStringLiteral("The file is too large for a texture library."));
        return false;
    }
    return OpenBytes(f.readAll(), error);
}

bool TTextureLibrary::OpenBytes(const QByteArray &bytes, QString *error)
{
    // Everything is reset first, so any failure below leaves an empty, closed library. The new
    // bytes are stored only on success.
    open_ = false;
    entries_.clear();
    names_.clear();
    bytes_.clear();
    const Bytes file(bytes.constData(), bytes.size());
    const QString notLibrary = QStringLiteral("The file is not a texture library.");
    const QString damaged = QStringLiteral("The texture library's resource directory is damaged.");

    // Program header: "MZ", the offset of the "PE" header, the file header, the optional header.
    if (!file.Has(0, 64) || file.U16(0) != 0x5A4D) {
        SetError(error, notLibrary);
        return false;
    }
    // The offset at 0x3C lies inside the 64 bytes checked above. The 24 bytes checked next cover
    // the signature and the file header, which holds the section count at 6 and the optional
    // header size at 20.
    const int64_t pe = file.U32(0x3C);
    if (!file.Has(pe, 24) || file.U32(pe) != 0x00004550u) {
        SetError(error, notLibrary);
        return false;
    }
    const int64_t sectionCount = file.U16(pe + 6);
    const int64_t optionalSize = file.U16(pe + 20);
    const int64_t opt = pe + 24;
    if (!file.Has(opt, optionalSize) || optionalSize < 2) {
        SetError(error, notLibrary);
        return false;
    }
    const uint16_t magic = file.U16(opt);
    int64_t countAt, dirAt;
    // The two accepted optional-header kinds differ only in where the data-directory count (92 or
    // 108) and the directory table (96 or 112) lie.
    if (magic == 0x10B) {
        countAt = 92;
        dirAt = 96;
    } else if (magic == 0x20B) {
        countAt = 108;
        dirAt = 112;
    } else {
        SetError(error, notLibrary);
        return false;
    }
    // The resource directory is data directory 2.
    if (optionalSize < dirAt + 3 * 8 || file.U32(opt + countAt) < 3) {
        SetError(error, QStringLiteral("The texture library holds no resources."));
        return false;
    }
    const uint32_t rsrcRva = file.U32(opt + dirAt + 16);
    const uint32_t rsrcSize = file.U32(opt + dirAt + 20);
    const int64_t table = opt + optionalSize;
    // The section table follows the optional header at 40 bytes per entry, so 3 sections need 120
    // bytes.
    if (!file.Has(table, sectionCount * 40)) {
        SetError(error, damaged);
        return false;
    }
    std::vector<Section> sections;
    for (int64_t i = 0; i < sectionCount; ++i) {
        const int64_t at = table + i * 40;
        sections.push_back({file.U32(at + 12), file.U32(at + 16), file.U32(at + 20)});
    }
    if (rsrcRva == 0 || rsrcSize < 16) {
        SetError(error, QStringLiteral("The texture library holds no resources."));
        return false;
    }
    // The directory's bytes: as much of its declared size as its section holds.
    int64_t base = -1, size = 0;
    // Unlike MapRva, this clips rather than refuses. A declared size of 0x3000 with 0x2000 left in
    // the section and 0x1800 left in the file gives 0x1800.
    for (const Section &s : sections) {
        const int64_t start = s.va, end = int64_t(s.va) + s.rawSize;
        if (rsrcRva >= start && rsrcRva < end) {
            base = int64_t(s.rawOffset) + (rsrcRva - start);
            size = std::min<int64_t>(rsrcSize, end - rsrcRva);
            size = std::min<int64_t>(size, file.Size() - base);
            break;
        }
    }
    if (base < 0 || base > file.Size() || size < 16) {
        SetError(error, damaged);
        return false;
    }
    // Every walk below stays within these size bytes.
    const ResourceTree tree{file, base, size};

    std::vector<std::pair<uint32_t, uint32_t>> types, names, languages;
    if (!tree.Directory(0, types)) {
        SetError(error, damaged);
        return false;
    }
    std::vector<Entry> entries;
    for (const auto &[typeName, typeData] : types) {
        // Only numbered types equal to kBitmapType that point to a subdirectory are walked. Other
        // types are skipped, not rejected.
        if ((typeName & kHighBit) || typeName != kBitmapType || !(typeData & kHighBit))
            continue;
        // A damaged name directory fails the whole open, as does any damaged entry further down.
        if (!tree.Directory(typeData & ~kHighBit, names)) {
            SetError(error, damaged);
            return false;
        }
        for (const auto &[nameField, nameData] : names) {
            if (!(nameField & kHighBit))
                continue; // bitmaps known by number only are not textures
            Entry e;
            if (!tree.Name(nameField, e.name)) {
                SetError(error, damaged);
                return false;
            }
            // The leaf: below a language directory (its first leaf entry), or directly.
            int64_t leaf = -1;
            if (nameData & kHighBit) {
                if (!tree.Directory(nameData & ~kHighBit, languages)) {
                    SetError(error, damaged);
                    return false;
                }
                // The first language entry that is a leaf wins. When every entry is a
                // subdirectory, leaf stays -1 and the bitmap is skipped.
                for (const auto &lang : languages)
                    if (!(lang.second & kHighBit)) {
                        leaf = lang.second;
                        break;
                    }
            } else {
                leaf = nameData;
            }
            if (leaf < 0 || e.name.isEmpty())
                continue;
            // A 16-byte data entry holds the data rva at 0 and the size at 4.
            if (!tree.Has(leaf, 16)) {
                SetError(error, damaged);
                return false;
            }
            const uint32_t dataRva = file.U32(base + leaf);
            const uint32_t dataSize = file.U32(base + leaf + 4);
            // The data must lie wholly in one section's raw bytes; otherwise the whole library is
            // refused.
            const int64_t at = MapRva(sections, file, dataRva, dataSize);
            if (at < 0) {
                SetError(error, damaged);
                return false;
            }
            e.offset = static_cast<uint32_t>(at);
            e.size = dataSize;
            entries.push_back(std::move(e));
        }
    }
    bytes_ = bytes;
    entries_ = std::move(entries);
    // Names keep directory order and may repeat.
    for (const Entry &e : entries_)
        names_ << e.name;
    open_ = true;
    return true;
}

QImage TTextureLibrary::LoadBitmap(const QString &name, QString *error) const
{
    // A linear search that returns the first match ignoring case. mid cuts the resource's bytes
    // out of the stored file.
    for (const Entry &e : entries_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return DecodeDeviceIndependentBitmap(bytes_.mid(e.offset, e.size), error);
    SetError(error, QStringLiteral("The texture \"%1\" is not in the library.").arg(name));
    return QImage();
}

QImage DecodeDeviceIndependentBitmap(const QByteArray &dib, QString *error)
{
    const QString damaged = QStringLiteral("The texture bitmap is damaged.");
    const Bytes b(dib.constData(), dib.size());
    if (!b.Has(0, 4)) {
        SetError(error, damaged);
        return QImage();
    }
    const int64_t headerSize = b.U32(0);
    int64_t width, height, bitCount, compression = 0, colours = 0, entrySize = 4, masks = 0;
    // A 12-byte header has 16-bit sizes and 3-byte palette entries. Headers of 40 to 124 bytes
    // have signed 32-bit sizes and 4-byte entries.
    if (headerSize == 12 && b.Has(0, 12)) {
        width = b.U16(4);
        height = b.U16(6);
        bitCount = b.U16(10);
        entrySize = 3;
        colours = bitCount <= 8 ? (int64_t(1) << bitCount) : 0;
    } else if (headerSize >= 40 && headerSize <= 124 && b.Has(0, headerSize)) {
        width = b.I32(4);
        height = b.I32(8);
        bitCount = b.U16(14);
        compression = b.U32(16);
        const int64_t used = b.U32(32);
        // A zero used-colour count at 32 means the full palette for the depth: 8 bits give 256
        // entries, or 1024 bytes at 4 bytes each.
        colours = used != 0 ? used : (bitCount <= 8 ? (int64_t(1) << bitCount) : 0);
        // Only a 40-byte header leaves its masks outside: three 4-byte masks for compression 3 and
        // four for 6. Larger headers hold the masks inside.
        if (headerSize == 40 && compression == 3)
            masks = 12;
        else if (headerSize == 40 && compression == 6)
            masks = 16;
    } else {
        SetError(error, damaged);
        return QImage();
    }
    // A negative height still counts its absolute value of rows against the limits.
    const int64_t rows = height < 0 ? -height : height;
    const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                            bitCount == 24 || bitCount == 32;
    // Compressions 1 and 2 are accepted only with 8 and 4 bits respectively. Every other
    // combination must use compression 0, 3 or 6.
    const bool rle = (compression == 1 && bitCount == 8) || (compression == 2 && bitCount == 4);
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    if (width < 1 || rows < 1 || width > TTextureLibrary::kMaxBitmapSide || rows > TTextureLibrary::kMaxBitmapSide ||
        !knownDepth || (!plain && !rle) || colours > 65536) {
        SetError(error, damaged);
        return QImage();
    }
    // The pixels follow the header, masks and palette. Capping the colour count at 65536 keeps
    // this offset small.
    const int64_t pixelsAt = headerSize + masks + colours * entrySize;
    if (!b.Has(pixelsAt, 0)) {
        SetError(error, damaged);
        return QImage();
    }
    if (plain) {
        // Rows are padded to 4 bytes: width 10 at 24 bits is 240 bits, and (240 + 31) / 32 x 4 =
        // 32 bytes. Compressed data has no fixed length and is left to the reader.
        const int64_t rowBytes = (width * bitCount + 31) / 32 * 4;
        if (!b.Has(pixelsAt, rowBytes * rows)) {
            SetError(error, damaged);
            return QImage();
        }
    }
    // A file header in front, so that the BMP reader takes it as a bitmap file.
    QByteArray fileBytes(14, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fileBytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    fileBytes[0] = 'B';
    fileBytes[1] = 'M';
    // The total size goes at 2 and the pixel offset at 10, both counting the 14 added bytes. The
    // reserved bytes stay zero.
    put32(2, static_cast<uint32_t>(14 + dib.size()));
    put32(10, static_cast<uint32_t>(14 + pixelsAt));
    fileBytes += dib;
    QBuffer buffer(&fileBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // Only the BMP decoder is tried, whatever the bytes look like.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        SetError(error, damaged);
        return QImage();
    }
    // Converted to Format_RGB888, like the generated textures.
    return image.convertToFormat(QImage::Format_RGB888);
}

void TTextureFolder::Open(const QString &folder)
{
    // Cleared first, so an empty folder name leaves empty lists.
    names_.clear();
    files_.clear();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Takes readable files only, sorted by name ignoring case. names_ and files_ stay
    // index-aligned.
    const QFileInfoList found = dir.entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : found) {
        // Drops the four-character extension. A file named only .png gives an empty name and is
        // skipped.
        const QString name = fi.fileName().chopped(4);
        if (name.isEmpty())
            continue;
        names_ << name;
        files_ << fi.absoluteFilePath();
    }
}

QImage TTextureFolder::LoadBitmap(const QString &name, QString *error) const
{
    // Unlike the resource library, this lookup is exact and case-sensitive.
    const qsizetype i = names_.indexOf(name);
    if (i < 0) {
        SetError(error, QStringLiteral("The texture \"%1\" is not in the library.").arg(name));
        return QImage();
    }
    QImageReader reader(files_[i], "png");
    reader.setAutoDetectImageFormat(false);
    // Orientation metadata is ignored, so the picture is used as stored.
    reader.setAutoTransform(false);
    // The size comes from the file header before decoding, so oversized pictures are refused
    // without being decoded. An unknown size skips this test.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > TTextureLibrary::kMaxBitmapSide || size.height() > TTextureLibrary::kMaxBitmapSide)) {
        SetError(error, QStringLiteral("The texture \"%1\" is too large.").arg(name));
        return QImage();
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        SetError(error, QStringLiteral("The texture \"%1\" cannot be read: %2").arg(name, reader.errorString()));
        return QImage();
    }
    return image.convertToFormat(QImage::Format_RGB888);
}
