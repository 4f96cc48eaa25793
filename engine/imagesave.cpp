/*
 * Turns a document's or a buffer's B, G, R pixels into saved images, thumbnails and height-field
 * exports. A TImageView gives the bits, visible size, stride and stored height. Saving chains row
 * sources: the full rows or a 2:1 filtered downsample, optionally wrapped by TSignedRows, which
 * replaces only the band of rows the sign's text touches. The writer for the chosen format is
 * handed the last source. GIF and JPEG images over their size limits are saved as BMP with a
 * notice. Thumbnails use separable area averaging, and the Terragen and PGM exports write grey
 * weights of each pixel.
 */
#include "engine/imagesave.h"

#include "engine/customfractal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "platform/inifile.h"

#include <QDate>
#include <QFont>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---- views ---------------------------------------------------------------------------------

TImageView ImageViewOfBuffer(const uint8_t *bits, int32_t width, int32_t height)
{
    // A null buffer, or a size under 1, returns a default-constructed view.
    TImageView v;
    if (!bits || width < 1 || height < 1)
        return v;
    // Rows are padded to a multiple of 4 pixels and the stored height is rounded up the same way:
    // a width of 5 gives 8 pixels, a stride of 24 bytes.
    const int64_t storedWidth = (static_cast<int64_t>(width) + 3) / 4 * 4;
    v.Bits = bits;
    v.Width = width;
    v.Height = height;
    v.Stride = storedWidth * 3;
    v.StoredHeight = static_cast<int32_t>((static_cast<int64_t>(height) + 3) / 4 * 4);
    return v;
}

TImageView ImageViewOf(const TCustomFractal &doc)
{
    TImageView v;
    // A document without pixels, or whose stored size is smaller than its visible size, yields a
    // default view.
    if (!doc.Bits || doc.Width < 1 || doc.Height < 1 || doc.StoredHeight() < doc.Height ||
        doc.StoredWidth() < doc.Width)
        return v;
    v.Bits = doc.Bits;
    v.Width = doc.Width;
    v.Height = doc.Height;
    v.Stride = doc.RowBytes();
    v.StoredHeight = doc.StoredHeight();
    return v;
}

void TImageRows::ReadRow(int32_t y, uint8_t *bgr) const
{
    // Copies the visible width only and drops the row padding.
    std::memcpy(bgr, view_.ImageRow(y), static_cast<size_t>(view_.Width) * 3);
}

// ---- downsampling --------------------------------------------------------------------------

namespace {

struct FilterTap
{
    // A tap takes the source pixel offset by dx, dy from the one under the target pixel, with
    // integer weight w.
    int dx, dy, w;
};

struct FilterDef
{
    std::vector<FilterTap> taps;
    int divisor;
};

// The filters as integer weights over a common divisor, so the sums are exact.
const FilterDef *DownsampleFilter(int filter)
{
    // Each divisor equals the sum of its weights: 4 × 1 = 4, 6 + 4 = 10, 1 + 4 = 5, 4 + 4 × 3 + 4
    // = 20 and 12 + 8 × 11 = 100, so a flat colour comes out unchanged.
    static const FilterDef defs[5] = {
        {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, 4},
        {{{0, 0, 6}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, 10},
        {{{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, 5},
        {{{-1, -1, 1}, {0, -1, 3}, {1, -1, 1}, {-1, 0, 3}, {0, 0, 4}, {1, 0, 3},
          {-1, 1, 1}, {0, 1, 3}, {1, 1, 1}},
         20},
        {{{-1, -1, 11}, {0, -1, 11}, {1, -1, 11}, {-1, 0, 11}, {0, 0, 12}, {1, 0, 11},
          {-1, 1, 11}, {0, 1, 11}, {1, 1, 11}},
         100},
    };
    // A filter outside 0..4 gives nullptr, which ReadRow turns into a black row.
    return filter >= 0 && filter <= 4 ? &defs[filter] : nullptr;
}

// n / d rounded half to even (n >= 0, d > 0).
inline int RoundQuotient(int n, int d)
{
    // Rounds half to even: 10 / 4 = 2.5 gives 2, and 14 / 4 = 3.5 gives 4; the result is capped at
    // 255.
    int q = n / d;
    const int r2 = 2 * (n % d);
    if (r2 > d || (r2 == d && (q & 1)))
        ++q;
    return q > 255 ? 255 : q;
}

} // namespace

void TDownsampledRows::ReadRow(int32_t t, uint8_t *bgr) const
{
    const int32_t w = Width();
    const FilterDef *f = DownsampleFilter(filter_);
    if (!f) {
        std::memset(bgr, 0, static_cast<size_t>(w) * 3);
        return;
    }
    // The source is addressed from the bottom and target row t from the top; target row d from the
    // bottom samples around source row 2d, and column c around source column 2c.
    const int32_t d = Height() - 1 - t; // target row counted from the bottom
    const int32_t y = 2 * d;
    const uint8_t *rows[3];
    // Taps past an edge reuse the edge row or column, so edge pixels also stand in for their
    // missing neighbours.
    for (int dy = -1; dy <= 1; ++dy)
        rows[dy + 1] = view_.RowFromBottom(std::clamp(y + dy, 0, view_.Height - 1));
    const int32_t lastX = view_.Width - 1;
    for (int32_t c = 0; c < w; ++c) {
        const int32_t x = 2 * c;
        int sum[3] = {0, 0, 0};
        for (const FilterTap &tap : f->taps) {
            const uint8_t *p = rows[tap.dy + 1] + static_cast<int64_t>(std::clamp(x + tap.dx, 0, lastX)) * 3;
            sum[0] += p[0] * tap.w;
            sum[1] += p[1] * tap.w;
            sum[2] += p[2] * tap.w;
        }
        for (int k = 0; k < 3; ++k)
            bgr[c * 3 + k] = static_cast<uint8_t>(RoundQuotient(sum[k], f->divisor));
    }
}

void DownsampleTo(const TImageView &image, QImage &bitmap, int filter)
{
    if (image.IsEmpty())
        return;
    TDownsampledRows rows(image, filter);
    const int32_t w = rows.Width(), h = rows.Height();
    bitmap = QImage(w, h, QImage::Format_RGB888);
    if (bitmap.isNull())
        return;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        rows.ReadRow(y, row.data());
        uint8_t *out = bitmap.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // The row source yields B, G, R and RGB888 wants R, G, B, so the outer bytes swap.
            out[x * 3] = row[x * 3 + 2];
            out[x * 3 + 1] = row[x * 3 + 1];
            out[x * 3 + 2] = row[x * 3];
        }
    }
}

// ---- sign stamp ----------------------------------------------------------------------------

namespace {

struct PreparedSign
{
    QString text;
    QFont font;
    int flags = 0;
    QColor fore, back;
    bool opaque = false;
};

QColor ColorOfValue(int32_t c)
{
    // The value holds red in its low byte: 0x0000FF is red and 0xFF0000 is blue.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Font height in pixels of a size in points at 96 pixels per inch.
int FontPixels(int32_t points)
{
    // 0 gives a default of 16 pixels. A positive size is points at 96 per inch, rounded: 12 pt
    // gives (1152 + 36) / 72 = 16, and 10 pt gives 13. A negative size is taken as pixels (-20
    // gives 20). The result is kept within 1..4096.
    if (points == 0)
        return 16;
    int64_t px = points > 0 ? (static_cast<int64_t>(points) * 96 + 36) / 72
                            : -static_cast<int64_t>(points);
    return static_cast<int>(std::clamp<int64_t>(px, 1, 4096));
}

bool PrepareSign(const TSignOptions &sign, const QString &fileName, PreparedSign &out)
{
    static const int kAlign[6] = {
        Qt::AlignLeft | Qt::AlignTop,    Qt::AlignHCenter | Qt::AlignTop,
        Qt::AlignRight | Qt::AlignTop,   Qt::AlignLeft | Qt::AlignBottom,
        Qt::AlignHCenter | Qt::AlignBottom, Qt::AlignRight | Qt::AlignBottom};
    // Positions 0..5 pick left, centre or right at the top, then the same three at the bottom; any
    // other position draws no sign.
    if (sign.Position < 0 || sign.Position > 5)
        return false;
    // A text that is blank after expansion draws no sign.
    out.text = ExpandSignTemplate(sign.Text, fileName).trimmed();
    if (out.text.isEmpty())
        return false;
    out.font = QFont();
    // Without a font name the default family stays.
    if (!sign.FontName.trimmed().isEmpty())
        out.font.setFamily(sign.FontName);
    out.font.setPixelSize(FontPixels(sign.FontSize));
    out.font.setBold(sign.Bold);
    out.font.setUnderline(sign.Underline);
    out.font.setItalic(sign.Italic);
    out.flags = kAlign[sign.Position] | Qt::TextSingleLine;
    out.fore = ColorOfValue(sign.FontColor);
    out.back = ColorOfValue(sign.BrushColor);
    // Only BrushStyle 1 paints a background behind the text.
    out.opaque = sign.BrushStyle == 1;
    return true;
}

void DrawPrepared(QPainter &painter, const PreparedSign &s, const QRect &rect)
{
    // save and restore keep the clip, font, pen and background-mode changes out of the caller's
    // painter.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(s.font);
    // The background covers the text's bounding box cut to the rectangle, not the whole rectangle.
    if (s.opaque)
        painter.fillRect(painter.boundingRect(rect, s.flags, s.text) & rect, s.back);
    painter.setPen(s.fore);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(rect, s.flags, s.text);
    painter.restore();
}

QRect SignRect(int32_t width, int32_t height)
{
    // A one-pixel inset; for a width of 2 the right edge 0 lies left of 1 and the rectangle is
    // empty.
    return QRect(QPoint(1, 1), QPoint(width - 2, height - 2));
}

class TSignedRows : public TRowSource
{
public:
    // Holds a reference to base, so base must outlive this source; band holds rows top to top +
    // height - 1, already signed, in RGB32.
    TSignedRows(const TRowSource &base, QImage band, int32_t top)
        : base_(base), band_(std::move(band)), top_(top)
    {
    }
    int32_t Width() const override { return base_.Width(); }
    int32_t Height() const override { return base_.Height(); }
    void ReadRow(int32_t y, uint8_t *bgr) const override
    {
        // Rows outside the band come straight from the base source; rows inside are converted from
        // RGB32 back to B, G, R.
        if (y < top_ || y >= top_ + band_.height()) {
            base_.ReadRow(y, bgr);
            return;
        }
        const auto *in = reinterpret_cast<const QRgb *>(band_.constScanLine(y - top_));
        for (int32_t x = 0; x < band_.width(); ++x) {
            bgr[x * 3] = static_cast<uint8_t>(qBlue(in[x]));
            bgr[x * 3 + 1] = static_cast<uint8_t>(qGreen(in[x]));
            bgr[x * 3 + 2] = static_cast<uint8_t>(qRed(in[x]));
        }
    }

private:
    const TRowSource &base_;
    QImage band_;
    int32_t top_;
};

} // namespace

void DrawSign(QPainter &painter, const TSignOptions &sign, const QRect &rect,
              const QString &documentFileName)
{
    PreparedSign s;
    if (PrepareSign(sign, documentFileName, s))
        DrawPrepared(painter, s, rect);
}

void DrawSignOnBitmap(QImage &bitmap, const TSignOptions &sign, const QString &documentFileName)
{
    // A bitmap narrower than the sign's ImageWidth gets no sign.
    if (bitmap.isNull() || bitmap.width() < sign.ImageWidth)
        return;
    QPainter painter(&bitmap);
    DrawSign(painter, sign, SignRect(bitmap.width(), bitmap.height()), documentFileName);
}

std::unique_ptr<TRowSource> SignedRows(const TRowSource &base, const TSignOptions &sign,
                                       const QString &documentFileName)
{
    const int32_t w = base.Width(), h = base.Height();
    // Each early nullptr means there is nothing to sign, and SaveImage then keeps the unsigned
    // source.
    if (w < 1 || h < 1 || w < sign.ImageWidth)
        return nullptr;
    PreparedSign s;
    if (!PrepareSign(sign, documentFileName, s))
        return nullptr;
    const QRect rect = SignRect(w, h);
    if (rect.isEmpty())
        return nullptr;
    QRect box;
    {
        // A 1 × 1 scratch painter measures the text box with the same font and flags that
        // DrawPrepared uses.
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter p(&probe);
        p.setFont(s.font);
        box = p.boundingRect(rect, s.flags, s.text);
    }
    // Glyphs may reach a little beyond the text box (italics, accents): keep a margin of
    // one font height above and below it, inside the rectangle.
    const int margin = s.font.pixelSize();
    // Example: a 16-pixel font with its box on rows 100..115 gives a band of rows 84..131, cut to
    // the sign rectangle.
    const int32_t top = std::max(rect.top(), box.top() - margin);
    const int32_t bottom = std::min(rect.bottom(), box.bottom() + margin);
    if (top > bottom)
        return nullptr;
    // Only the band is rendered, so the sign costs w × band height pixels rather than a copy of
    // the whole image.
    QImage band(w, bottom - top + 1, QImage::Format_RGB32);
    if (band.isNull())
        return nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    // The band starts as a copy of the base rows, so the text is drawn over the real image and
    // shows it through unless the sign is opaque.
    for (int32_t y = top; y <= bottom; ++y) {
        base.ReadRow(y, row.data());
        auto *out = reinterpret_cast<QRgb *>(band.scanLine(y - top));
        for (int32_t x = 0; x < w; ++x)
            out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    }
    {
        QPainter painter(&band);
        // Translating by -top lets DrawPrepared use full-image coordinates while it paints into
        // the band.
        painter.translate(0, -top);
        DrawPrepared(painter, s, rect);
    }
    return std::make_unique<TSignedRows>(base, std::move(band), top);
}

// ---- thumbnails ----------------------------------------------------------------------------

namespace {

struct AreaTap
{
    int32_t index;
    double weight;
};

// For each of n target cells the source cells it covers and their shares (summing to 1).
std::vector<std::vector<AreaTap>> AreaTaps(int32_t source, int32_t target)
{
    // Source 5 over target 2 gives scale 2.5: cell 0 covers source cells 0, 1 and half of 2, with
    // weights 0.4, 0.4 and 0.2; cell 1 gets 0.2, 0.4 and 0.4.
    std::vector<std::vector<AreaTap>> taps(static_cast<size_t>(target));
    const double scale = static_cast<double>(source) / target;
    for (int32_t i = 0; i < target; ++i) {
        const double a = i * scale, b = (i + 1) * scale;
        int32_t first = static_cast<int32_t>(a);
        int32_t last = std::min(static_cast<int32_t>(std::ceil(b)) - 1, source - 1);
        for (int32_t k = first; k <= last; ++k) {
            const double cover = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
            if (cover > 0)
                taps[i].push_back({k, cover / scale});
        }
        // A cell that rounding leaves without cover takes its first source cell whole.
        if (taps[i].empty())
            taps[i].push_back({std::min(first, source - 1), 1.0});
    }
    return taps;
}

} // namespace

void StretchToBitmap(const TImageView &image, QImage &bitmap)
{
    if (image.IsEmpty() || bitmap.isNull() || bitmap.width() < 1 || bitmap.height() < 1)
        return;
    // The output loop writes QRgb words, so the bitmap is converted to RGB32 first.
    if (bitmap.format() != QImage::Format_RGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    const int32_t tw = bitmap.width(), th = bitmap.height();
    const auto xs = AreaTaps(image.Width, tw);
    const auto ys = AreaTaps(image.Height, th);
    // For each target row the covered source rows are first blended into one full-width row of B,
    // G, R doubles, then each target pixel blends the covered columns of that row.
    std::vector<double> acc(static_cast<size_t>(image.Width) * 3);
    for (int32_t j = 0; j < th; ++j) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (const AreaTap &ty : ys[j]) {
            const uint8_t *row = image.ImageRow(ty.index);
            for (size_t k = 0; k < acc.size(); ++k)
                acc[k] += row[k] * ty.weight;
        }
        auto *out = reinterpret_cast<QRgb *>(bitmap.scanLine(j));
        for (int32_t i = 0; i < tw; ++i) {
            double c[3] = {0, 0, 0};
            for (const AreaTap &tx : xs[i])
                for (int k = 0; k < 3; ++k)
                    c[k] += acc[static_cast<size_t>(tx.index) * 3 + k] * tx.weight;
            // Rounds to the nearest byte and clamps; the channels are reordered from B, G, R to
            // qRgb's R, G, B.
            auto byte = [](double v) { return std::clamp(static_cast<int>(v + 0.5), 0, 255); };
            out[i] = qRgb(byte(c[2]), byte(c[1]), byte(c[0]));
        }
    }
}

// ---- saving --------------------------------------------------------------------------------

namespace {

TImageSaveResult Failure(const QString &message)
{
    TImageSaveResult r;
    r.Ok = false;
    r.Message = message;
    return r;
}

const char *FormatName(int32_t format)
{
    // Any other format prints as BMP.
    switch (format) {
    case ifJPEG:
        return "JPEG";
    case ifGIF:
        return "GIF";
    case ifPNG:
        return "PNG";
    default:
        return "BMP";
    }
}

} // namespace

TImageSaveResult SaveImage(const TImageView &image, const QString &fileName,
                           const TImageSaveOptions &options)
{
    if (image.IsEmpty())
        return Failure(QStringLiteral("There is no image to save."));
    // Formats from ifBMP to ifPNG are accepted, which relies on their numeric order.
    if (options.Format < ifBMP || options.Format > ifPNG)
        return Failure(QStringLiteral("Unknown image format %1.").arg(options.Format));

    TImageRows full(image);
    // The downsampled source is always built but used only when Filter is not -1; -1 saves at full
    // size.
    TDownsampledRows half(image, options.Filter);
    const TRowSource *source = &full;
    if (options.Filter != -1) {
        if (half.Width() < 1 || half.Height() < 1)
            return Failure(QStringLiteral("The image is too small to be halved."));
        source = &half;
    }
    std::unique_ptr<TRowSource> signedRows;
    if (options.SignEnabled) {
        // When the sign cannot be made (nothing to draw, or an image too narrow) the image is
        // saved without it.
        signedRows = SignedRows(*source, options.Sign, options.DocumentFileName);
        if (signedRows)
            source = signedRows.get();
    }

    TImageSaveResult result;
    int32_t format = options.Format;
    // Only GIF and JPEG have a limit, and 0 means none; a GIF wider or taller than kGifMaxSize is
    // written as BMP, and Notice says so.
    const int32_t limit = format == ifGIF ? kGifMaxSize : (format == ifJPEG ? kJpegMaxSize : 0);
    if (limit && (source->Width() > limit || source->Height() > limit)) {
        result.Notice = QStringLiteral("The image of %1 x %2 pixels is too large for a %3 file "
                                       "(at most %4 x %4 pixels); it was saved as a bitmap.")
                            .arg(source->Width())
                            .arg(source->Height())
                            .arg(QLatin1String(FormatName(format)))
                            .arg(limit);
        format = ifBMP;
    }

    QString error;
    bool ok = false;
    switch (format) {
    case ifBMP:
        ok = WriteBmpFile(*source, fileName, &error);
        break;
    case ifJPEG:
        ok = WriteJpegFile(*source, fileName, options.JpegQuality, options.JpegProgressive, &error,
                           &result.JpegQuality);
        break;
    case ifGIF:
        ok = WriteGifFile(*source, fileName, options.GifColorReduction, options.GifDithering,
                          &error);
        break;
    case ifPNG:
        ok = WritePngFile(*source, fileName, 9, &error);
        break;
    }
    if (!ok) {
        const QString head = format == ifBMP ? QStringLiteral("Unable to save bitmap. Error:\r\n")
                                             : QStringLiteral("Unable to save image. Error:\r\n");
        return Failure(head + error);
    }
    result.Ok = true;
    // WrittenFormat tells the caller whether the fallback to BMP took place.
    result.WrittenFormat = format;
    return result;
}

TImageSaveOptions ImageSaveOptionsOf(const TCustomFractal &doc, int32_t format, int32_t filter)
{
    // A document without its own settings uses the global ones.
    const TFractalSettings &settings = doc.Settings ? *doc.Settings : FractalSettings();
    TImageSaveOptions o;
    o.Format = format;
    o.Filter = filter;
    // Whether to sign comes from the global defaults, while the sign's content comes from the
    // document.
    o.SignEnabled = DefaultSignOptions.Enabled;
    o.Sign = doc.Sign;
    o.DocumentFileName = doc.FileName;
    // A document's JPEG quality override wins when it is 1 or more.
    o.JpegQuality = doc.JpegQualityOverride >= 1 ? doc.JpegQualityOverride : settings.JpegQuality;
    o.JpegProgressive = settings.JpegProgressive;
    o.GifColorReduction = settings.GetGIFColorReduction();
    o.GifDithering = settings.GetGIFDithering();
    return o;
}

TImageSaveResult SaveImage(const TCustomFractal &doc, int32_t format, const QString &fileName,
                           int32_t filter)
{
    return SaveImage(ImageViewOf(doc), fileName, ImageSaveOptionsOf(doc, format, filter));
}

// ---- height fields -------------------------------------------------------------------------

namespace {

// Grey weight of a pixel (B, G, R bytes): 77 R + 150 G + 29 B, 0 .. 65280.
inline int GreyWeight(const uint8_t *bgr) { return 77 * bgr[2] + 150 * bgr[1] + 29 * bgr[0]; }

TExportResult ExportFailure(const QString &message)
{
    return TExportResult{false, message};
}

void PutBytes(std::vector<uint8_t> &out, const char *text, size_t n)
{
    out.insert(out.end(), text, text + n);
}
template <class T> void PutLE(std::vector<uint8_t> &out, T v)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T)); // the target is little-endian
    out.insert(out.end(), b, b + sizeof(T));
}

} // namespace

TExportResult ExportTerragen(const TImageView &image, const QString &fileName)
{
    if (image.IsEmpty())
        return ExportFailure(QStringLiteral("There is no image to export."));
    // The header is built in memory, each chunk name followed by its values, and written only once
    // the file has opened.
    std::vector<uint8_t> head;
    PutBytes(head, "TERRAGENTERRAIN ", 16);
    PutBytes(head, "SIZE", 4);
    PutLE<int32_t>(head, image.Width);
    PutBytes(head, "XPTS", 4);
    PutLE<int32_t>(head, image.Width);
    PutBytes(head, "YPTS", 4);
    PutLE<int32_t>(head, image.Height);
    PutBytes(head, "SCAL", 4);
    const float scale = 7680.0f / static_cast<float>(image.Width);
    PutLE<float>(head, scale);
    PutLE<float>(head, scale);
    PutLE<float>(head, scale);
    PutBytes(head, "CRAD", 4);
    PutLE<float>(head, 6370.0f);
    PutBytes(head, "CRVM", 4);
    PutLE<int32_t>(head, 0);
    PutBytes(head, "ALTW", 4);
    PutLE<int16_t>(head, 34);
    PutLE<int16_t>(head, 25);

    QString error;
    TFileSink sink(fileName);
    if (!sink.Open(&error))
        return ExportFailure(error);
    sink.Write(head.data(), static_cast<int64_t>(head.size()));
    std::vector<uint8_t> row(static_cast<size_t>(image.Width) * 2);
    // The loop stops once the sink has failed; the trailer and Commit still run, and Commit's
    // error is returned.
    for (int32_t y = 0; y < image.Height && !sink.Failed(); ++y) {
        const uint8_t *in = image.RowFromBottom(y);
        for (int32_t x = 0; x < image.Width; ++x) {
            // Heights are the grey weight divided by 8: white gives 65280 >> 3 = 8160, and black
            // gives 0.
            const auto v = static_cast<uint16_t>(GreyWeight(in + x * 3) >> 3);
            row[x * 2] = static_cast<uint8_t>(v);
            row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        sink.Write(row.data(), static_cast<int64_t>(row.size()));
    }
    sink.Write("EOF ", 4);
    if (!sink.Commit(&error))
        return ExportFailure(error);
    return TExportResult{true, QString()};
}

TExportResult ExportPGM(const TImageView &image, const QString &fileName, const QString &dateText)
{
    if (image.IsEmpty())
        return ExportFailure(QStringLiteral("There is no image to export."));
    // A null dateText takes today's date in the system's short format; any other string is used as
    // given.
    const QString date = dateText.isNull()
                             ? QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)
                             : dateText;
    QByteArray head = "P5\r\n#Created " + ToWin1252(date) + " by Morvelle\r\n" +
                      QByteArray::number(image.Width) + ' ' + QByteArray::number(image.Height) +
                      " 255\n";
    QString error;
    TFileSink sink(fileName);
    if (!sink.Open(&error))
        return ExportFailure(error);
    sink.Write(head.constData(), head.size());
    std::vector<uint8_t> row(static_cast<size_t>(image.Width));
    for (int32_t y = 0; y < image.Height && !sink.Failed(); ++y) {
        const uint8_t *in = image.RowFromBottom(y);
        for (int32_t x = 0; x < image.Width; ++x)
            row[x] = static_cast<uint8_t>(GreyWeight(in + x * 3) >> 8);
        sink.Write(row.data(), static_cast<int64_t>(row.size()));
    }
    sink.Write("\r\n", 2);
    if (!sink.Commit(&error))
        return ExportFailure(error);
    return TExportResult{true, QString()};
}
