#pragma once
// Image output of a document: saving the rendered image as BMP, JPEG, GIF or PNG (full size
// or halved through a smoothing filter, optionally with the sign stamp), stretching it into a
// bitmap for thumbnails, and exporting it as a height field (Terragen terrain, binary PGM).
//
// Everything works on a TImageView of the document's image buffer and streams the picture
// row by row into the file, so that memory stays near one image also for very large ones.
// Engine code opens no windows: every operation returns its outcome with a message that the
// caller shows to the user.
#include "engine/imagewriters.h"
#include "engine/signoptions.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

class QPainter;
class TCustomFractal;

// The image buffer of a document: bottom-up rows of B, G, R bytes. The rendered image is the
// top-left Width x Height part of the stored StoredWidth x StoredHeight buffer; image row y
// (0 = top) is stored row StoredHeight - 1 - y. The rows below the image (stored rows
// 0 .. StoredHeight - Height - 1) and the columns right of it are padding.
struct TImageView
{
    const uint8_t *Bits = nullptr; // stored row 0 (the bottom row of the buffer)
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Stride = 0;        // bytes of one stored row
    int32_t StoredHeight = 0;  // rows in the buffer (>= Height)

    bool IsEmpty() const { return !Bits || Width < 1 || Height < 1; }
    // Image row y, 0 = top.
    const uint8_t *ImageRow(int32_t y) const
    {
        return Bits + static_cast<int64_t>(StoredHeight - 1 - y) * Stride;
    }
    // Row y counted upward from the bottom image row.
    const uint8_t *RowFromBottom(int32_t y) const { return ImageRow(Height - 1 - y); }
};

// A view of a buffer laid out as the documents keep it: stored sizes are the image sizes
// rounded up to multiples of 4, stride = stored width x 3.
TImageView ImageViewOfBuffer(const uint8_t *bits, int32_t width, int32_t height);
// The view of a document's image buffer (empty without image).
TImageView ImageViewOf(const TCustomFractal &doc);

// The rendered image as a row source.
class TImageRows : public TRowSource
{
public:
    explicit TImageRows(const TImageView &view) : view_(view) {}
    int32_t Width() const override { return view_.Width; }
    int32_t Height() const override { return view_.Height; }
    void ReadRow(int32_t y, uint8_t *bgr) const override;

private:
    TImageView view_;
};

// The image halved (Width div 2 x Height div 2) through smoothing filter 0..4, computed row by
// row. Target pixel (c, d), d counted from the bottom, weighs the nine image pixels around
// (2c, 2d) (coordinates clamped into the image, rows counted upward from the bottom image
// row); rows are returned top row first, so the result has the image's orientation.
//   0: 2 x 2 box of (0,0), (1,0), (0,1), (1,1), 1/4 each
//   1: centre 0.6, the four diagonal neighbours 0.1 each
//   2: centre 0.2, the four diagonal neighbours 0.2 each
//   3: 3 x 3: corners 0.05, edge neighbours 0.15, centre 0.2
//   4: 3 x 3: 0.11 each, centre 0.12
// Channels are the exact weighted sums rounded half to even. Other filters give black.
class TDownsampledRows : public TRowSource
{
public:
    TDownsampledRows(const TImageView &view, int filter) : view_(view), filter_(filter) {}
    int32_t Width() const override { return view_.IsEmpty() ? 0 : view_.Width / 2; }
    int32_t Height() const override { return view_.IsEmpty() ? 0 : view_.Height / 2; }
    void ReadRow(int32_t y, uint8_t *bgr) const override;

private:
    TImageView view_;
    int filter_;
};

// Fills bitmap with the halved image (Format_RGB888, Width div 2 x Height div 2). Nothing
// when the image is empty.
void DownsampleTo(const TImageView &image, QImage &bitmap, int filter);

// ---- sign stamp ----------------------------------------------------------------------------

// Draws the sign text of a record (templates expanded for documentFileName, blanks trimmed)
// into rect of painter on one line, aligned by the record's position (0 left top, 1 centred
// top, 2 right top, 3 left bottom, 4 centred bottom, 5 right bottom), clipped to rect. Brush
// style 1 fills the text's box with the brush colour. Empty text or another position: nothing.
void DrawSign(QPainter &painter, const TSignOptions &sign, const QRect &rect,
              const QString &documentFileName);
// Draws the sign into bitmap, in the rectangle (1, 1, width - 1, height - 1), when the
// bitmap is at least as wide as the record's minimum image width.
void DrawSignOnBitmap(QImage &bitmap, const TSignOptions &sign, const QString &documentFileName);
// A row source that is base with the sign drawn into it, as DrawSignOnBitmap would draw it
// on a bitmap of base; only the band of rows the text covers is held in memory. Returns
// nullptr when nothing is drawn (narrow image, empty text, unknown position).
std::unique_ptr<TRowSource> SignedRows(const TRowSource &base, const TSignOptions &sign,
                                       const QString &documentFileName);

// ---- thumbnails ----------------------------------------------------------------------------

// The rendered image stretched into the bitmap's size with area averaging (a smooth stretch
// for thumbnails and previews). Nothing without image or with an empty bitmap; the bitmap is
// converted to Format_RGB32 when it has another format.
void StretchToBitmap(const TImageView &image, QImage &bitmap);

// ---- saving --------------------------------------------------------------------------------

enum TImageFormat : int32_t { ifBMP = 0, ifJPEG = 1, ifGIF = 2, ifPNG = 3 };

struct TImageSaveOptions
{
    int32_t Format = ifBMP;
    int32_t Filter = -1;            // -1 full size, 0..4 half size through that filter
    bool SignEnabled = false;       // the program-wide switch
    TSignOptions Sign;              // the document's record (text and look)
    QString DocumentFileName;       // for the sign templates
    int32_t JpegQuality = 80;       // 1..100
    bool JpegProgressive = false;
    int32_t GifColorReduction = 0;
    int32_t GifDithering = 0;
};

struct TImageSaveResult
{
    bool Ok = false;
    QString Message;              // on failure: the error for the user
    QString Notice;               // on success: what the user should know (e.g. saved as BMP)
    int32_t WrittenFormat = -1;   // the format actually written
    int32_t JpegQuality = 0;      // the quality of a written JPEG
};

// Saves the image. JPEG and PNG are written at any size; an image too large for a GIF (or
// JPEG) file is written as a BMP file under the same name, and Notice says so. A failure
// leaves an existing file of that name as it was and returns Ok false with the message.
TImageSaveResult SaveImage(const TImageView &image, const QString &fileName,
                           const TImageSaveOptions &options);

// The options a document saves with: JPEG quality from its JpegQualityOverride when that is
// 1 or more, else from its settings; progressive, GIF reduction and dithering from its
// settings; the sign switch from DefaultSignOptions and the sign record from the document.
TImageSaveOptions ImageSaveOptionsOf(const TCustomFractal &doc, int32_t format, int32_t filter);
// SaveImage for a document (format 0 BMP, 1 JPEG, 2 GIF, 3 PNG; filter -1 or 0..4).
TImageSaveResult SaveImage(const TCustomFractal &doc, int32_t format, const QString &fileName,
                           int32_t filter);

// ---- height fields -------------------------------------------------------------------------

struct TExportResult
{
    bool Ok = false;
    QString Message; // the error on failure
};

// Terragen terrain: the header chunks, then one int16 per pixel, (77 R + 150 G + 29 B) >> 3,
// rows from the bottom image row upward, each from left to right, then "EOF ".
TExportResult ExportTerragen(const TImageView &image, const QString &fileName);
// Binary PGM: "P5", the "#Created <date> by Morvelle" comment, the sizes, then one byte per
// pixel, (77 R + 150 G + 29 B) >> 8, rows from the bottom image row upward, then CR LF. The
// date is the current date in the system's short format unless dateText is given.
TExportResult ExportPGM(const TImageView &image, const QString &fileName,
                        const QString &dateText = QString());
