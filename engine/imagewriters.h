#pragma once
// Image file writers (BMP, JPEG, PNG, GIF) that pull the picture row by row from a row
// source, so that no second full copy of a large image is made. Every writer writes into a
// temporary file beside the target and replaces the target only when the whole file was
// written: a failed save leaves an existing file of that name as it was.
#include "platform/safefile.h"

#include <QString>
#include <cstdint>

// A picture as a sequence of rows, top row first, 3 bytes per pixel in the order B, G, R.
// Rows may be asked for in any order and more than once.
class TRowSource
{
public:
    virtual ~TRowSource() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Fills Width() x 3 bytes with image row y (0 = top).
    virtual void ReadRow(int32_t y, uint8_t *bgr) const = 0;
};

// A file being written through TSafeFile: the bytes go into a temporary file beside the
// target, which Commit puts in place; a file that failed or was cancelled leaves the target
// as it was.
class TFileSink
{
public:
    explicit TFileSink(const QString &fileName);
    // False (with the reason in *error) when the file cannot be created.
    bool Open(QString *error);
    // False once any write failed; later writes are skipped.
    bool Write(const void *p, int64_t n);
    bool Failed() const { return file_.Failed(); }
    QString WriteError() const;
    // Puts the file in place; false (with the reason) after a failed write or when the
    // file cannot be completed.
    bool Commit(QString *error);
    void Cancel();
    static void SetError(QString *error, const QString &text);

private:
    TSafeFile file_;
};

// Largest width or height each format can hold.
constexpr int32_t kGifMaxSize = 65535;  // 16-bit sizes
constexpr int32_t kJpegMaxSize = 65500; // the JPEG library's limit

// Each writer returns true when the file was written; otherwise false with the reason in
// *error (when error is not nullptr) and the target untouched.

// A 24-bit BMP file (bottom-up rows padded to 4 bytes).
bool WriteBmpFile(const TRowSource &image, const QString &fileName, QString *error);

// A baseline or progressive JPEG file of quality 1..100 (clamped). When the compression
// itself fails, it is tried again with the quality lowered by 1, down to quality 1; a write
// error ends at once. *usedQuality receives the quality of the written file.
bool WriteJpegFile(const TRowSource &image, const QString &fileName, int quality, bool progressive,
                   QString *error, int *usedQuality = nullptr);

// An 8-bit RGB PNG file with zlib compression level 0..9 (clamped).
bool WritePngFile(const TRowSource &image, const QString &fileName, int level, QString *error);

// A GIF file with one image, reduced to at most 256 colours by the colour reduction
// (0..9, see BuildGifPalette) and the dithering method (0 nearest colour, 1 Floyd Steinberg,
// 2 Stucki, 3 Sierra, 4 Jarvis, Judice & Ninke, 5 Stevenson & Arce, 6 Burkes; others as 0).
bool WriteGifFile(const TRowSource &image, const QString &fileName, int colorReduction,
                  int dithering, QString *error);
