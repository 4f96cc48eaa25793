#pragma once
// The outside texture library: a Windows program library (portable executable) whose resource
// directory holds the texture bitmaps under their names. It is read as plain bytes, never
// loaded or run: the reader walks the resource directory to the named entries of the bitmap
// type, checks every offset and size against the file, and turns a bitmap (a device-independent
// bitmap without file header) into an image through the BMP reader.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Texture categories of the library dialog.
enum class TTextureCategory : int { All = 0, Terrain = 1, Sky = 2, Water = 3 };

// Whether a texture name belongs to a category: All every name; Terrain the names containing
// neither "SKY" nor "WATER"; Sky the names containing "SKY"; Water those containing "WATER"
// (exact upper case).
bool InTextureCategory(const QString &name, TTextureCategory category);
// The names of a category, in the given order.
QStringList TextureNamesInCategory(const QStringList &names, TTextureCategory category);

class TTextureLibrary
{
public:
    // Reads the library's directory from a file; false, with the reason in *error, when the
    // file cannot be read or is not a library with a well-formed resource directory.
    bool Open(const QString &fileName, QString *error = nullptr);
    // The same from bytes held in memory.
    bool OpenBytes(const QByteArray &bytes, QString *error = nullptr);
    bool IsOpen() const { return open_; }

    // The names of the bitmap resources, in directory order.
    const QStringList &Names() const { return names_; }
    // The bitmap of that name (the first language entry), as a 24-bit image (Format_RGB888);
    // a null image, with the reason in *error, when there is no such name or its bytes are
    // damaged.
    QImage LoadBitmap(const QString &name, QString *error = nullptr) const;

    // The largest file the reader accepts, and the largest bitmap side.
    static constexpr qint64 kMaxFileSize = 256ll * 1024 * 1024;
    static constexpr int32_t kMaxBitmapSide = 16384;

private:
    struct Entry
    {
        QString name;
        uint32_t offset = 0; // file offset of the bitmap bytes
        uint32_t size = 0;
    };
    QByteArray bytes_;
    std::vector<Entry> entries_;
    QStringList names_;
    bool open_ = false;
};

// A device-independent bitmap (header, colour table, pixels) as an image through the BMP
// reader; null, with the reason in *error, when the header is damaged or the pixels do not fit.
QImage DecodeDeviceIndependentBitmap(const QByteArray &dib, QString *error = nullptr);

// The program's own texture library: a folder of pictures, "NAME.png" (PNG, the suffix in any
// case) being the texture NAME. The names are listed in the order of the file names without
// regard to case. The build draws the shipped textures into the folder "Textures" beside the
// program; a user may add pictures of their own.
class TTextureFolder
{
public:
    // Lists the textures of a folder (none when it is missing or unreadable).
    void Open(const QString &folder);
    const QStringList &Names() const { return names_; }
    // The picture of that name as a 24-bit image (Format_RGB888); a null image, with the
    // reason in *error, when there is no such name or the file cannot be read (a side above
    // TTextureLibrary::kMaxBitmapSide included).
    QImage LoadBitmap(const QString &name, QString *error = nullptr) const;

private:
    QStringList names_, files_;
};
