// Image output: the four file formats read back, halving filters, the sign stamp, the
// height-field exports, thumbnails and failed saves.
#include "engine/customfractal.h"
#include "engine/fractalsettings.h"
#include "engine/gifpalette.h"
#include "engine/globals.h"
#include "engine/imagesave.h"
#include "platform/binstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

const QRgb kPadding = qRgb(255, 0, 255); // fills the stored rows and columns outside the image

// An image buffer laid out as documents keep it: bottom-up, stored sizes rounded up to 4,
// with the padding filled so that reading it shows.
struct Buffer
{
    int32_t w, h, sw, sh;
    std::vector<uint8_t> bytes;

    Buffer(int32_t width, int32_t height, const std::function<QRgb(int x, int y)> &pixel)
        : w(width), h(height), sw((width + 3) / 4 * 4), sh((height + 3) / 4 * 4),
          bytes(static_cast<size_t>(sw) * sh * 3)
    {
        for (int32_t sy = 0; sy < sh; ++sy)
            for (int32_t x = 0; x < sw; ++x) {
                const int32_t y = sh - 1 - sy; // image row, 0 = top
                const QRgb c = (x < w && y < h) ? pixel(x, y) : kPadding;
                uint8_t *p = &bytes[(static_cast<size_t>(sy) * sw + x) * 3];
                p[0] = static_cast<uint8_t>(qBlue(c));
                p[1] = static_cast<uint8_t>(qGreen(c));
                p[2] = static_cast<uint8_t>(qRed(c));
            }
    }
    TImageView View() const { return ImageViewOfBuffer(bytes.data(), w, h); }
};

QRgb Pattern(int x, int y)
{
    return qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 61) & 255, (x * 91 + y * 3 + 7) & 255);
}

QRgb Gradient(int x, int y)
{
    return qRgb(x * 6, y * 8, 128);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ExpectSameImage(const QImage &read, const Buffer &b, const std::function<QRgb(int, int)> &px)
{
    ASSERT_FALSE(read.isNull());
    ASSERT_EQ(read.width(), b.w);
    ASSERT_EQ(read.height(), b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            ASSERT_EQ(read.pixel(x, y) & 0xFFFFFF, px(x, y) & 0xFFFFFF) << x << "," << y;
}

TImageSaveOptions Options(int format)
{
    TImageSaveOptions o;
    o.Format = format;
    return o;
}

// Colour table size and pixels of a GIF file, read with the GIF library.
struct GifRead
{
    int width = 0, height = 0, tableSize = 0;
    std::vector<QRgb> pixels;
};

GifRead ReadGif(const QString &path)
{
    GifRead r;
    int err = 0;
    GifFileType *gif = DGifOpenFileName(path.toLocal8Bit().constData(), &err);
    if (!gif)
        return r;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        r.width = gif->SWidth;
        r.height = gif->SHeight;
        r.tableSize = gif->SColorMap->ColorCount;
        const SavedImage &img = gif->SavedImages[0];
        for (int i = 0; i < r.width * r.height; ++i) {
            const GifColorType c = gif->SColorMap->Colors[img.RasterBits[i]];
            r.pixels.push_back(qRgb(c.Red, c.Green, c.Blue));
        }
    }
    DGifCloseFile(gif, &err);
    return r;
}

class ImageSave : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

// ---- formats ---------------------------------------------------------------------------

TEST_F(ImageSave, BmpAndPngReadBackExactlyAtTheImageSize)
{
    const Buffer b(5, 3, Pattern); // stored 8 x 4: padding columns and a padding row
    for (int format : {ifBMP, ifPNG}) {
        const QString path = Path(format == ifBMP ? "a.bmp" : "a.png");
        const TImageSaveResult r = SaveImage(b.View(), path, Options(format));
        ASSERT_TRUE(r.Ok) << r.Message.toStdString();
        EXPECT_EQ(r.WrittenFormat, format);
        ExpectSameImage(QImage(path), b, Pattern);
    }
    // BMP rows are padded to 4 bytes: 5 pixels = 15 bytes -> 16.
    const QByteArray bmp = ReadAll(Path("a.bmp"));
    ASSERT_EQ(bmp.size(), 54 + 16 * 3);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(QImageReader(Path("a.png")).format(), QByteArray("png"));
}

TEST_F(ImageSave, JpegIsCloseAndHonoursTheProgressiveFlag)
{
    const Buffer b(40, 24, Gradient);
    for (bool progressive : {false, true}) {
        TImageSaveOptions o = Options(ifJPEG);
        o.JpegQuality = 90;
        o.JpegProgressive = progressive;
        const QString path = Path(progressive ? "p.jpg" : "b.jpg");
        const TImageSaveResult r = SaveImage(b.View(), path, o);
        ASSERT_TRUE(r.Ok) << r.Message.toStdString();
        EXPECT_EQ(r.JpegQuality, 90);
        const QImage read(path);
        ASSERT_EQ(read.size(), QSize(40, 24));
        double diff = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb a = read.pixel(x, y), e = Gradient(x, y);
                diff += std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) +
                        std::abs(qBlue(a) - qBlue(e));
            }
        EXPECT_LT(diff / (40 * 24 * 3), 4.0);
        // Start of frame: SOF2 for progressive, SOF0 for baseline.
        const QByteArray data = ReadAll(path);
        EXPECT_EQ(data.contains("\xFF\xC2"), progressive);
        EXPECT_EQ(data.contains("\xFF\xC0"), !progressive);
    }
    // An out-of-range quality is clamped, not refused.
    TImageSaveOptions o = Options(ifJPEG);
    o.JpegQuality = 0;
    const TImageSaveResult r = SaveImage(b.View(), Path("q.jpg"), o);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.JpegQuality, 1);
}

TEST_F(ImageSave, LargeImagesKeepTheirFormatUnlessItCannotHoldThem)
{
    // Wider than 10000: still a JPEG of the image's size.
    const Buffer wide(10001, 10, Gradient);
    const TImageSaveResult j = SaveImage(wide.View(), Path("w.jpg"), Options(ifJPEG));
    ASSERT_TRUE(j.Ok) << j.Message.toStdString();
    EXPECT_EQ(j.WrittenFormat, ifJPEG);
    EXPECT_TRUE(j.Notice.isEmpty());
    QImageReader jr(Path("w.jpg"));
    EXPECT_EQ(jr.format(), QByteArray("jpeg"));
    EXPECT_EQ(jr.size(), QSize(10001, 10));

    // Wider than a GIF can be: a BMP of the image's size under the same name, and the user
    // is told.
    const Buffer huge(65536, 2, [](int x, int y) { return qRgb(x & 255, y * 100, 7); });
    const TImageSaveResult g = SaveImage(huge.View(), Path("h.gif"), Options(ifGIF));
    ASSERT_TRUE(g.Ok) << g.Message.toStdString();
    EXPECT_EQ(g.WrittenFormat, ifBMP);
    EXPECT_TRUE(g.Notice.contains("GIF"));
    const QByteArray data = ReadAll(Path("h.gif"));
    EXPECT_EQ(data.left(2), QByteArray("BM"));
    EXPECT_EQ(data.size(), 54 + 65536 * 3 * 2);
    const QImage back(Path("h.gif"), "BMP");
    ASSERT_EQ(back.size(), QSize(65536, 2));
    EXPECT_EQ(back.pixel(65535, 1) & 0xFFFFFF, qRgb(255, 100, 7) & 0xFFFFFF);
}

TEST_F(ImageSave, GifTableFollowsTheColourReduction)
{
    const Buffer many(40, 30, Gradient); // 1200 colours
    const struct
    {
        int reduction, tableSize;
    } cases[] = {{gcrNone, 256},        {gcrWindows20, 32},   {gcrWindows256, 256},
                 {gcrWindowsGray, 4},   {gcrMonochrome, 2},   {gcrGrayScale, 256},
                 {gcrWeb, 256},         {gcrQuantize, 256},   {gcrQuantizeWindows, 256}};
    for (const auto &c : cases) {
        TImageSaveOptions o = Options(ifGIF);
        o.GifColorReduction = c.reduction;
        const QString path = Path(QString("r%1.gif").arg(c.reduction));
        ASSERT_TRUE(SaveImage(many.View(), path, o).Ok);
        const GifRead g = ReadGif(path);
        EXPECT_EQ(g.width, 40) << c.reduction;
        EXPECT_EQ(g.height, 30) << c.reduction;
        EXPECT_EQ(g.tableSize, c.tableSize) << c.reduction;
    }
    // The fixed palettes hold what they name.
    EXPECT_EQ(FixedGifPalette(gcrWindows20).size(), 20u);
    EXPECT_EQ(FixedGifPalette(gcrWeb).size(), 216u);
    EXPECT_EQ(FixedGifPalette(gcrWindowsGray),
              (std::vector<TRgb>{0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF}));

    // An image of three colours keeps them exactly, in a table of 4, with and without the
    // optimal reduction.
    const auto three = [](int x, int y) {
        return (x + y) % 3 == 0 ? qRgb(10, 20, 30) : ((x + y) % 3 == 1 ? qRgb(200, 0, 0) : qRgb(1, 2, 3));
    };
    const Buffer few(7, 5, three);
    for (int reduction : {gcrNone, gcrQuantize}) {
        TImageSaveOptions o = Options(ifGIF);
        o.GifColorReduction = reduction;
        o.GifDithering = gdFloydSteinberg; // exact colours leave no error to spread
        ASSERT_TRUE(SaveImage(few.View(), Path("few.gif"), o).Ok);
        const GifRead g = ReadGif(Path("few.gif"));
        EXPECT_EQ(g.tableSize, 4);
        ASSERT_EQ(g.pixels.size(), 35u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(g.pixels[y * 7 + x] & 0xFFFFFF, three(x, y) & 0xFFFFFF);
    }
}

TEST_F(ImageSave, GifDitheringSpreadsTheError)
{
    // A flat grey of 100 on the four grey levels: nearest colour gives 128 everywhere; every
    // error diffusion keeps the average near 100.
    const Buffer grey(32, 32, [](int, int) { return qRgb(100, 100, 100); });
    for (int method = gdNearest; method <= gdBurkes; ++method) {
        TImageSaveOptions o = Options(ifGIF);
        o.GifColorReduction = gcrWindowsGray;
        o.GifDithering = method;
        ASSERT_TRUE(SaveImage(grey.View(), Path("d.gif"), o).Ok);
        const GifRead g = ReadGif(Path("d.gif"));
        ASSERT_EQ(g.pixels.size(), 32u * 32u);
        double sum = 0;
        for (QRgb p : g.pixels)
            sum += qGreen(p);
        const double mean = sum / g.pixels.size();
        if (method == gdNearest)
            EXPECT_EQ(mean, 128.0);
        else
            EXPECT_NEAR(mean, 100.0, 4.0) << "method " << method;
    }
}

// ---- halving ----------------------------------------------------------------------------

TEST(Downsample, FiltersOnAThreeByThreeImage)
{
    // Rows from the bottom: a0 a1 a2 / b0 b1 b2 / c0 c1 c2. The single target pixel reads
    // a0, a1, b0, b1 only (neighbours left of and below the image are clamped). The stored
    // buffer is 4 x 4: its bottom row is padding and must not be read.
    // Blue: a0 100, a1 20, b0 40, b1 200; green tests rounding half to even.
    const auto px = [](int x, int y) {
        const int yb = 2 - y;
        if (yb == 0 && x == 0) return qRgb(6, 2, 100);
        if (yb == 0 && x == 1) return qRgb(0, 0, 20);
        if (yb == 1 && x == 0) return qRgb(0, 0, 40);
        if (yb == 1 && x == 1) return qRgb(0, 0, 200);
        return qRgb(255, 255, 255);
    };
    const Buffer b(3, 3, px);
    const struct
    {
        int filter, blue, green, red;
    } cases[] = {
        {0, 90, 0, 2},  // (a0 + a1 + b0 + b1) / 4; green 0.5 -> 0, red 1.5 -> 2
        {1, 96, 1, 4},  // 0.7 a0 + 0.1 (a1 + b0 + b1); green 1.4, red 4.2
        {2, 92, 1, 2},  // 0.4 a0 + 0.2 (a1 + b0 + b1); green 0.8, red 2.4
        {3, 77, 1, 3},  // 0.55 a0 + 0.2 a1 + 0.2 b0 + 0.05 b1; green 1.1, red 3.3
        {4, 80, 1, 3},  // 0.45 a0 + 0.22 a1 + 0.22 b0 + 0.11 b1 = 80.2; green 0.9, red 2.7
        {5, 0, 0, 0},   // unknown filter: black
    };
    for (const auto &c : cases) {
        QImage out;
        DownsampleTo(b.View(), out, c.filter);
        ASSERT_EQ(out.size(), QSize(1, 1));
        const QRgb p = out.pixel(0, 0);
        EXPECT_EQ(qBlue(p), c.blue) << "filter " << c.filter;
        EXPECT_EQ(qGreen(p), c.green) << "filter " << c.filter;
        EXPECT_EQ(qRed(p), c.red) << "filter " << c.filter;
    }
}

TEST(Downsample, KeepsTheOrientationAndHalvesTheSize)
{
    // Top two rows white, the rest black; 6 x 4 -> 3 x 2 with white on top.
    const Buffer b(6, 4, [](int, int y) { return y < 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    QImage out;
    DownsampleTo(b.View(), out, 0);
    ASSERT_EQ(out.size(), QSize(3, 2));
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(out.pixel(x, 0) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(out.pixel(x, 1) & 0xFFFFFF, 0u);
    }
    // Saving with a filter writes the halved image.
    QTemporaryDir dir;
    TImageSaveOptions o = Options(ifPNG);
    o.Filter = 0;
    ASSERT_TRUE(SaveImage(b.View(), dir.filePath("h.png"), o).Ok);
    EXPECT_EQ(QImage(dir.filePath("h.png")).convertToFormat(QImage::Format_RGB888), out);
}

// ---- sign stamp -------------------------------------------------------------------------

namespace {

TSignOptions WhiteSign(int position)
{
    TSignOptions s;
    s.Enabled = true;
    s.Text = QStringLiteral("Morvelle");
    s.FontName = QStringLiteral("DejaVu Sans");
    s.FontSize = 12;
    s.Italic = false;
    s.FontColor = 0xFFFFFF;
    s.Position = position;
    s.ImageWidth = 0;
    return s;
}

// The box of pixels that are not black, or a null rectangle.
QRect InkBox(const QImage &img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Black(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// The rows of a source as an image.
QImage RowsImage(const TRowSource &rows)
{
    QImage img(rows.Width(), rows.Height(), QImage::Format_RGB32);
    std::vector<uint8_t> row(static_cast<size_t>(rows.Width()) * 3);
    for (int y = 0; y < rows.Height(); ++y) {
        rows.ReadRow(y, row.data());
        for (int x = 0; x < rows.Width(); ++x)
            img.setPixel(x, y, qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
    }
    return img;
}

} // namespace

TEST(Sign, PlacedByPositionInsideTheOnePixelBorder)
{
    const int w = 300, h = 80;
    for (int pos = 0; pos <= 5; ++pos) {
        QImage img = Black(w, h);
        DrawSignOnBitmap(img, WhiteSign(pos), QString());
        const QRect ink = InkBox(img);
        ASSERT_FALSE(ink.isNull()) << pos;
        EXPECT_GE(ink.left(), 1);
        EXPECT_GE(ink.top(), 1);
        EXPECT_LE(ink.right(), w - 2);
        EXPECT_LE(ink.bottom(), h - 2);
        if (pos < 3)
            EXPECT_LT(ink.bottom(), h / 2) << pos;
        else
            EXPECT_GT(ink.top(), h / 2) << pos;
        switch (pos % 3) {
        case 0: EXPECT_LE(ink.left(), 3) << pos; EXPECT_LT(ink.right(), w / 2); break;
        case 1: EXPECT_LE(std::abs(ink.center().x() - w / 2), 3) << pos; break;
        case 2: EXPECT_GE(ink.right(), w - 5) << pos; EXPECT_GT(ink.left(), w / 2); break;
        }
        // The streamed form draws the same pixels as the bitmap form.
        const Buffer b(w, h, [](int, int) { return qRgb(0, 0, 0); });
        TImageRows rows(b.View());
        const auto signedRows = SignedRows(rows, WhiteSign(pos), QString());
        ASSERT_TRUE(signedRows);
        EXPECT_EQ(RowsImage(*signedRows), img) << pos;
    }
}

TEST(Sign, CasesThatDrawNothing)
{
    TSignOptions narrow = WhiteSign(5);
    narrow.ImageWidth = 600;
    TSignOptions badPosition = WhiteSign(7);
    TSignOptions blanks = WhiteSign(0);
    blanks.Text = QStringLiteral("   ");
    for (const TSignOptions &s : {narrow, badPosition, blanks}) {
        QImage img = Black(599, 40);
        DrawSignOnBitmap(img, s, QString());
        EXPECT_TRUE(InkBox(img).isNull());
        const Buffer b(599, 40, [](int, int) { return qRgb(0, 0, 0); });
        TImageRows rows(b.View());
        EXPECT_EQ(SignedRows(rows, s, QString()), nullptr);
    }
    // At exactly the minimum width the sign is drawn.
    QImage img = Black(600, 40);
    DrawSignOnBitmap(img, narrow, QString());
    EXPECT_FALSE(InkBox(img).isNull());
}

TEST(Sign, TemplatesAndOpaqueBackground)
{
    TSignOptions byName = WhiteSign(0);
    byName.Text = QStringLiteral(" %name% ");
    TSignOptions plain = WhiteSign(0);
    plain.Text = QStringLiteral("spot1");
    QImage a = Black(200, 40), b = Black(200, 40);
    DrawSignOnBitmap(a, byName, QStringLiteral("/img/spot1.frs"));
    DrawSignOnBitmap(b, plain, QString());
    EXPECT_EQ(a, b);

    TSignOptions opaque = WhiteSign(4);
    opaque.BrushStyle = 1;
    opaque.BrushColor = 0x00FF00; // green (red in the low byte)
    QImage c = Black(200, 40);
    DrawSignOnBitmap(c, opaque, QString());
    int green = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            green += (c.pixel(x, y) & 0xFFFFFF) == 0x00FF00;
    EXPECT_GT(green, 50);
}

TEST_F(ImageSave, SavedImagesAreSignedWhenSigningIsOn)
{
    const Buffer b(120, 40, [](int, int) { return qRgb(0, 0, 0); });
    for (bool on : {false, true}) {
        TImageSaveOptions o = Options(ifPNG);
        o.SignEnabled = on;
        o.Sign = WhiteSign(3);
        ASSERT_TRUE(SaveImage(b.View(), Path("s.png"), o).Ok);
        EXPECT_EQ(InkBox(QImage(Path("s.png"))).isNull(), !on);
    }
}

// ---- height fields ----------------------------------------------------------------------

namespace {

// 2 x 2: top row white, black; bottom row red, blue. Stored 4 x 4 with padding.
QRgb TwoByTwo(int x, int y)
{
    if (y == 0)
        return x == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    return x == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
}

QByteArray Le32(int32_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }
QByteArray Le16(int16_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); }
QByteArray LeF(float v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

} // namespace

TEST_F(ImageSave, TerragenLayout)
{
    const Buffer b(2, 2, TwoByTwo);
    const TExportResult r = ExportTerragen(b.View(), Path("t.ter"));
    ASSERT_TRUE(r.Ok) << r.Message.toStdString();
    QByteArray expected = "TERRAGENTERRAIN ";
    expected += "SIZE" + Le32(2) + "XPTS" + Le32(2) + "YPTS" + Le32(2);
    expected += "SCAL" + LeF(3840.0f) + LeF(3840.0f) + LeF(3840.0f);
    expected += "CRAD" + LeF(6370.0f) + "CRVM" + Le32(0) + "ALTW" + Le16(34) + Le16(25);
    // Bottom row first: red 77*255>>3, blue 29*255>>3; then white 8160, black 0.
    expected += Le16(2454) + Le16(924) + Le16(8160) + Le16(0);
    expected += "EOF ";
    const QByteArray data = ReadAll(Path("t.ter"));
    EXPECT_EQ(data.size(), 92);
    EXPECT_EQ(data, expected);
}

TEST_F(ImageSave, PgmLayout)
{
    const Buffer b(2, 2, TwoByTwo);
    const TExportResult r = ExportPGM(b.View(), Path("g.pgm"), QStringLiteral("05/03/2004"));
    ASSERT_TRUE(r.Ok) << r.Message.toStdString();
    const QByteArray expected = QByteArray("P5\r\n#Created 05/03/2004 by Morvelle\r\n2 2 255\n") +
                                QByteArray("\x4C\x1C\xFF\x00", 4) + "\r\n";
    EXPECT_EQ(ReadAll(Path("g.pgm")), expected);
    // Without a date text the system's date is written.
    ASSERT_TRUE(ExportPGM(b.View(), Path("h.pgm")).Ok);
    EXPECT_TRUE(ReadAll(Path("h.pgm")).startsWith("P5\r\n#Created "));
}

// ---- thumbnails -------------------------------------------------------------------------

TEST(Stretch, AveragesTheRenderedAreaOnly)
{
    // 4 x 2 (stored 4 x 4 with two padding rows): left half one colour, right half another.
    const Buffer b(4, 2, [](int x, int) { return x < 2 ? qRgb(200, 100, 0) : qRgb(0, 50, 255); });
    QImage bmp(2, 1, QImage::Format_RGB32);
    StretchToBitmap(b.View(), bmp);
    EXPECT_EQ(bmp.pixel(0, 0) & 0xFFFFFF, qRgb(200, 100, 0) & 0xFFFFFF);
    EXPECT_EQ(bmp.pixel(1, 0) & 0xFFFFFF, qRgb(0, 50, 255) & 0xFFFFFF);
    // Four pixels into one: their mean.
    const Buffer four(2, 2, [](int x, int y) { return qRgb(x * 100 + y * 20, 0, 0); });
    QImage one(1, 1, QImage::Format_RGB888);
    StretchToBitmap(four.View(), one);
    ASSERT_EQ(one.format(), QImage::Format_RGB32);
    EXPECT_EQ(qRed(one.pixel(0, 0)), 60);
    // No image, nothing done.
    QImage untouched(1, 1, QImage::Format_RGB32);
    untouched.fill(Qt::green);
    StretchToBitmap(TImageView{}, untouched);
    EXPECT_EQ(untouched.pixel(0, 0), QColor(Qt::green).rgb());
}

// ---- failures ---------------------------------------------------------------------------

TEST_F(ImageSave, FailedSavesAreReportedAndLoseNothing)
{
    const Buffer b(5, 3, Pattern);
    QFile plain(Path("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();
    // An existing folder in place of the file: the save fails and the folder survives.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken/inner"));

    const QString targets[] = {Path("plain.txt/x.img"), QStringLiteral("/proc/morvelle-test.img"),
                               Path("missing/x.img"), Path("taken")};
    for (const QString &target : targets)
        for (int format = ifBMP; format <= ifPNG; ++format) {
            const TImageSaveResult r = SaveImage(b.View(), target, Options(format));
            EXPECT_FALSE(r.Ok) << target.toStdString() << " " << format;
            EXPECT_TRUE(r.Message.startsWith(format == ifBMP ? "Unable to save bitmap. Error:\r\n"
                                                             : "Unable to save image. Error:\r\n"))
                << r.Message.toStdString();
        }
    for (const QString &target : targets) {
        EXPECT_FALSE(ExportTerragen(b.View(), target).Ok);
        EXPECT_FALSE(ExportPGM(b.View(), target).Ok);
    }
    EXPECT_EQ(ReadAll(Path("plain.txt")), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(Path("taken/inner")).isDir());
    // No temporary files were left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"plain.txt", "taken"}));

    // No image, or an unknown format: a failure, not a silent success.
    EXPECT_FALSE(SaveImage(TImageView{}, Path("n.bmp"), Options(ifBMP)).Ok);
    EXPECT_FALSE(SaveImage(b.View(), Path("n.xyz"), Options(4)).Ok);
    EXPECT_FALSE(QFileInfo::exists(Path("n.bmp")));
}

TEST_F(ImageSave, ReplacingAFileWritesTheNewImage)
{
    const Buffer first(5, 3, Pattern), second(5, 3, Gradient);
    ASSERT_TRUE(SaveImage(first.View(), Path("r.png"), Options(ifPNG)).Ok);
    ASSERT_TRUE(SaveImage(second.View(), Path("r.png"), Options(ifPNG)).Ok);
    ExpectSameImage(QImage(Path("r.png")), second, Gradient);
}

// ---- documents --------------------------------------------------------------------------

namespace {

using TestDocument = TNullFractal;

} // namespace

TEST_F(ImageSave, DocumentOptionsAndBuffer)
{
    TFractalSettings settings;
    settings.JpegQuality = 70;
    settings.JpegProgressive = true;
    settings.GIFcolorreduction = 9; // used as 7
    settings.GIFdithering = 7;      // used as 0
    TestDocument doc;
    doc.Settings = &settings;
    doc.FileName = QStringLiteral("/x/spot.frs");
    doc.Sign = WhiteSign(2);
    const bool oldEnabled = DefaultSignOptions.Enabled;
    DefaultSignOptions.Enabled = true;

    TImageSaveOptions o = ImageSaveOptionsOf(doc, ifJPEG, 2);
    EXPECT_EQ(o.Format, ifJPEG);
    EXPECT_EQ(o.Filter, 2);
    EXPECT_EQ(o.JpegQuality, 70);
    EXPECT_TRUE(o.JpegProgressive);
    EXPECT_EQ(o.GifColorReduction, 7);
    EXPECT_EQ(o.GifDithering, 0);
    EXPECT_TRUE(o.SignEnabled);
    EXPECT_EQ(o.Sign, doc.Sign);
    EXPECT_EQ(o.DocumentFileName, doc.FileName);
    doc.JpegQualityOverride = 33;
    EXPECT_EQ(ImageSaveOptionsOf(doc, ifJPEG, -1).JpegQuality, 33);
    DefaultSignOptions.Enabled = oldEnabled;

    // The document's buffer is read through its stored sizes.
    doc.SetFractalSize(5, 3);
    ASSERT_NE(doc.Bits, nullptr);
    const Buffer b(5, 3, Pattern);
    std::copy(b.bytes.begin(), b.bytes.end(), doc.Bits);
    doc.Sign.Enabled = false;
    DefaultSignOptions.Enabled = false;
    const TImageSaveResult r = SaveImage(doc, ifBMP, Path("doc.bmp"), -1);
    ASSERT_TRUE(r.Ok) << r.Message.toStdString();
    ExpectSameImage(QImage(Path("doc.bmp")), b, Pattern);
    DefaultSignOptions.Enabled = oldEnabled;
}

// ---- the signature record's stream form ---------------------------------------------------

TEST(SignRecord, StreamLayoutOf544Bytes)
{
    TSignOptions s;
    s.Enabled = true;
    s.Text = QStringLiteral("%copy% me");
    s.FontName = QStringLiteral("Arial");
    s.FontSize = 0x01020304;
    s.Bold = true;
    s.Underline = false;
    s.Italic = true;
    s.FontColor = 0x00112233;
    s.BrushStyle = 1;
    s.BrushColor = 0x00445566;
    s.Position = 4;
    s.ImageWidth = 600;
    BinWriter w;
    w.u8(0xEE); // the record may start anywhere in a stream
    WriteSignRecord(w, s);
    const QByteArray all = w.data();
    ASSERT_EQ(all.size(), 1 + kSignRecordSize);
    const QByteArray d = all.mid(1);
    auto i32 = [&](int offset) {
        int32_t v;
        std::memcpy(&v, d.constData() + offset, 4);
        return v;
    };
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 9);
    EXPECT_EQ(d.mid(2, 9), QByteArray("%copy% me"));
    EXPECT_EQ(d[257], 5);
    EXPECT_EQ(d.mid(258, 5), QByteArray("Arial"));
    EXPECT_EQ(i32(516), 0x01020304);
    EXPECT_EQ(d[520], 1);
    EXPECT_EQ(d[521], 0);
    EXPECT_EQ(d[522], 1);
    EXPECT_EQ(i32(524), 0x00112233);
    EXPECT_EQ(i32(528), 1);
    EXPECT_EQ(i32(532), 0x00445566);
    EXPECT_EQ(i32(536), 4);
    EXPECT_EQ(i32(540), 600);

    BinReader r(all);
    r.u8();
    EXPECT_EQ(ReadSignRecord(r), s);
    EXPECT_TRUE(r.atEnd());

    // Texts longer than 255 characters keep their first 255; a short stream is refused.
    s.Text = QString(300, QLatin1Char('x'));
    BinWriter w2;
    WriteSignRecord(w2, s);
    ASSERT_EQ(w2.data().size(), kSignRecordSize);
    BinReader r2(w2.data());
    EXPECT_EQ(ReadSignRecord(r2).Text, QString(255, QLatin1Char('x')));
    BinReader shortStream(w2.data().left(kSignRecordSize - 1));
    EXPECT_THROW(ReadSignRecord(shortStream), StreamError);
}

// ---- nearest colour -----------------------------------------------------------------------

TEST(NearestColor, AgreesWithAFullSearch)
{
    uint32_t s = 99;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    std::vector<TRgb> palette;
    for (int i = 0; i < 37; ++i)
        palette.push_back(next() & 0xFFFFFF);
    palette.push_back(palette[5]); // a tie: the lower index wins
    TNearestColor nearest(palette);
    for (int n = 0; n < 20000; ++n) {
        const TRgb c = next() & 0xFFFFFF;
        int best = 0, bestDist = 1 << 30;
        for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
            const int dr = RgbR(c) - RgbR(palette[i]), dg = RgbG(c) - RgbG(palette[i]),
                      db = RgbB(c) - RgbB(palette[i]);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        ASSERT_EQ(nearest.Index(RgbR(c), RgbG(c), RgbB(c)), best) << std::hex << c;
    }
}
