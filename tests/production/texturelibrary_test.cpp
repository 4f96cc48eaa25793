// The texture library reader on libraries built from bytes: the named bitmaps in directory
// order, categories, bitmaps through the BMP reader, and damaged files failing cleanly.
#include "production/texturelibrary.h"

#include "tests/production/texturelibraryfixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using namespace texfixture;

// Three named bitmaps of different sizes and solid colours, so a loaded picture can be matched to
// its name by size and pixel.
QByteArray ThreeTextures()
{
    return Library({{QStringLiteral("ROCKS"), SolidDib(3, 2, qRgb(200, 100, 50))},
                    {QStringLiteral("SKY_DUSK"), SolidDib(5, 4, qRgb(10, 20, 250))},
                    {QStringLiteral("WATER1"), SolidDib(2, 2, qRgb(0, 128, 255))}});
}

TEST(TextureLibrary, ListsNamedBitmapsAndLoadsThem)
{
    TTextureLibrary lib;
    QString error;
    // On failure the error text is printed with the assertion.
    ASSERT_TRUE(lib.OpenBytes(ThreeTextures(), &error)) << error.toStdString();
    // The bitmap known by number only is not listed.
    EXPECT_EQ(lib.Names(), QStringList({"ROCKS", "SKY_DUSK", "WATER1"}));
    const QImage sky = lib.LoadBitmap(QStringLiteral("SKY_DUSK"), &error);
    ASSERT_FALSE(sky.isNull()) << error.toStdString();
    EXPECT_EQ(sky.format(), QImage::Format_RGB888);
    EXPECT_EQ(sky.size(), QSize(5, 4));
    // The bottom-right pixel checks that the whole 5 x 4 picture was read.
    EXPECT_EQ(sky.pixel(4, 3), qRgb(10, 20, 250));
    EXPECT_EQ(lib.LoadBitmap(QStringLiteral("ROCKS")).pixel(0, 0), qRgb(200, 100, 50));
    // An unknown name gives a null image and fills the error.
    EXPECT_TRUE(lib.LoadBitmap(QStringLiteral("LAVA"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextureLibrary, Categories)
{
    const QStringList names = {"ROCKS", "SKY_DUSK", "WATER1", "SKYWATER", "sky_low", "GRASS"};
    // In these cases a name can fall in two categories (SKYWATER), lowercase "sky_low" counts as
    // Terrain, Terrain takes names in neither Sky nor Water, and input order is kept.
    struct Case { TTextureCategory c; QStringList expected; } cases[] = {
        {TTextureCategory::All, names},
        {TTextureCategory::Terrain, {"ROCKS", "sky_low", "GRASS"}},
        {TTextureCategory::Sky, {"SKY_DUSK", "SKYWATER"}},
        {TTextureCategory::Water, {"WATER1", "SKYWATER"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextureNamesInCategory(names, c.c), c.expected) << int(c.c);
    EXPECT_TRUE(TextureNamesInCategory({"ROCKS"}, TTextureCategory::Water).isEmpty());
}

TEST(TextureLibrary, DamagedFilesFailCleanly)
{
    const QByteArray good = ThreeTextures();
    // Every truncation either fails to open or leaves bitmaps that fail to load; never a crash.
    for (int cut = 0; cut < good.size(); cut += 7) {
        TTextureLibrary lib;
        QString error;
        // A failed open must leave the library closed and empty, with an error.
        if (!lib.OpenBytes(good.left(cut), &error)) {
            EXPECT_FALSE(error.isEmpty()) << cut;
            EXPECT_FALSE(lib.IsOpen());
            EXPECT_TRUE(lib.Names().isEmpty());
            continue;
        }
        // Results are discarded; these loads only have to return without crashing.
        for (const QString &n : lib.Names())
            (void)lib.LoadBitmap(n);
    }
    // Not a library at all, and a library whose bitmap header claims a huge picture.
    TTextureLibrary lib;
    // Plain text is refused.
    EXPECT_FALSE(lib.OpenBytes(QByteArray("hello, not a library")));
    QByteArray huge = SolidDib(2, 2, qRgb(1, 1, 1));
    // Overwrites the 32-bit word at offset 4 of the bitmap's header with 100000, the huge size the
    // comment above speaks of.
    Put32(huge, 4, 100000);
    ASSERT_TRUE(lib.OpenBytes(Library({{QStringLiteral("BIG"), huge}})));
    QString error;
    EXPECT_TRUE(lib.LoadBitmap(QStringLiteral("BIG"), &error).isNull());
    EXPECT_EQ(error, QStringLiteral("The texture bitmap is damaged."));
    // Pixels shorter than the header says.
    QByteArray shortDib = SolidDib(4, 4, qRgb(1, 1, 1)).left(40 + 20);
    ASSERT_TRUE(lib.OpenBytes(Library({{QStringLiteral("SHORT"), shortDib}})));
    EXPECT_TRUE(lib.LoadBitmap(QStringLiteral("SHORT")).isNull());
    // A directory entry pointing outside the file.
    QByteArray bad = good;
    // Overwrites a 32-bit word of the built library at a fixed offset; OpenBytes must refuse the
    // result.
    Put32(bad, 0x200 + 20, 0x80000000u | 0x7FFFFFF0u);
    EXPECT_FALSE(lib.OpenBytes(bad));
}

TEST(TextureLibrary, OpensFromAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kovrin.dll"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ThreeTextures());
    f.close();
    TTextureLibrary lib;
    // Any file name works; the name is not checked.
    EXPECT_TRUE(lib.Open(path));
    EXPECT_EQ(lib.Names().size(), 3);
    QString error;
    EXPECT_FALSE(lib.Open(dir.filePath(QStringLiteral("missing.dll")), &error));
    // A failed Open also closes the library opened just before.
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

// A PNG whose header claims another width (the header's check sum made to fit).
QByteArray PngClaimingWidth(uint32_t width)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB888).save(&buffer, "PNG");
    // PNG stores the IHDR width big-endian at bytes 16 to 19.
    for (int i = 0; i < 4; ++i)
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xFF);
    // The IHDR check sum covers the chunk type and its 13 data bytes (17 bytes from offset 12) and
    // sits at bytes 29 to 32, so the changed header still passes the check.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

} // namespace

TEST(TextureFolder, ListsPicturesByNameAndRefusesDamagedOnes)
{
    QTemporaryDir dir;
    // Writes raw bytes under a name in the temporary folder.
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QImage stone(3, 2, QImage::Format_RGB32);
    stone.fill(qRgb(90, 80, 70));
    ASSERT_TRUE(stone.save(dir.filePath(QStringLiteral("STONE.PNG")), "PNG"));
    // The same picture under an upper- and a lowercase extension; both must be listed.
    ASSERT_TRUE(stone.save(dir.filePath(QStringLiteral("night sky.png")), "PNG"));
    write("BROKEN WATER.png", "not a picture");
    write("HUGE.png", PngClaimingWidth(20000));
    write("notes.txt", "text");
    // A folder named like a picture, which must not be listed.
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));

    TTextureFolder own;
    own.Open(dir.path());
    // Names lose their extension and sort case-insensitively; the text file and the folder are
    // left out, while the damaged pictures are still listed.
    EXPECT_EQ(own.Names(), QStringList({"BROKEN WATER", "HUGE", "night sky", "STONE"}));
    QString error;
    const QImage picture = own.LoadBitmap(QStringLiteral("STONE"), &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    // Loaded as RGB888 even though it was saved from RGB32.
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.pixel(2, 1), qRgb(90, 80, 70));
    for (const char *bad : {"BROKEN WATER", "HUGE", "LAVA"}) {
        // Cleared so each name's error is checked on its own.
        error.clear();
        EXPECT_TRUE(own.LoadBitmap(QString::fromLatin1(bad), &error).isNull()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    // A missing folder lists nothing.
    own.Open(dir.filePath(QStringLiteral("nowhere")));
    EXPECT_TRUE(own.Names().isEmpty());
}
