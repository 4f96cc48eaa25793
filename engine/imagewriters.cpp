/*
 * Writes a TRowSource into BMP, JPEG, PNG or GIF files by streaming one row at a time through a
 * TFileSink. Each writer rejects an empty source before creating the file, opens the sink, feeds
 * rows to its encoder and ends with Commit on success or Cancel on failure. The JPEG and PNG
 * libraries report errors by longjmp back into a small compress function, so that jump never
 * crosses C++ objects with destructors. Every writer accepts a null error pointer.
 */
#include "engine/imagewriters.h"

#include "engine/gifpalette.h"


#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// ---- file sink -----------------------------------------------------------------------------

TFileSink::TFileSink(const QString &fileName) : file_(fileName) {}

// The error text carries both the file name and the system's reason, so the caller can show it
// unchanged.
bool TFileSink::Open(QString *error)
{
    if (file_.Open())
        return true;
    SetError(error, QStringLiteral("Cannot create file \"%1\". %2").arg(file_.FileName(), file_.ErrorString()));
    return false;
}

bool TFileSink::Write(const void *p, int64_t n) { return file_.Write(p, n); }

QString TFileSink::WriteError() const
{
    return QStringLiteral("%1. %2").arg(UnableToWriteText(file_.FileName()), file_.ErrorString());
}

// Reached only after all data was written; a failed commit is reported with the same text as a
// failed write.
bool TFileSink::Commit(QString *error)
{
    if (file_.Commit())
        return true;
    SetError(error, WriteError());
    return false;
}

void TFileSink::Cancel() { file_.Cancel(); }

// Lets every writer take an optional error pointer: with null, the text is dropped and only the
// bool result remains.
void TFileSink::SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

namespace {

// Runs before any sink is opened, so an empty source never creates a file.
bool CheckSize(const TRowSource &image, QString *error)
{
    if (image.Width() < 1 || image.Height() < 1) {
        TFileSink::SetError(error, QStringLiteral("There is no image to save."));
        return false;
    }
    return true;
}

// Little-endian, low byte first: v = 0x1234 gives 0x34, then 0x12.
void PutU16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low 16 bits first, matching the little-endian layout BMP headers use.
void PutU32(std::vector<uint8_t> &out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

} // namespace

// ---- BMP -----------------------------------------------------------------------------------

bool WriteBmpFile(const TRowSource &image, const QString &fileName, QString *error)
{
    if (!CheckSize(image, error))
        return false;
    const int32_t w = image.Width(), h = image.Height();
    // Each BMP row is padded to a multiple of 4 bytes: w = 5 gives 15 bytes, which rounds to (15 +
    // 3) / 4 * 4 = 16.
    const int64_t rowBytes = (static_cast<int64_t>(w) * 3 + 3) / 4 * 4;
    const int64_t pixelBytes = rowBytes * h;
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so pixels start right
    // after them.
    const int64_t fileSize = 54 + pixelBytes;
    std::vector<uint8_t> header;
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    // Sizes that do not fit the 32-bit fields are written as 0, which readers accept for
    // uncompressed bitmaps.
    PutU32(header, fileSize <= 0xFFFFFFFFll ? static_cast<uint32_t>(fileSize) : 0);
    PutU32(header, 0);  // two reserved words
    PutU32(header, 54); // pixel data offset
    // Size of the info header that follows.
    PutU32(header, 40);
    PutU32(header, static_cast<uint32_t>(w));
    PutU32(header, static_cast<uint32_t>(h)); // positive: bottom-up
    // One plane and 24 bits per pixel, so there is no palette.
    PutU16(header, 1);
    PutU16(header, 24);
    PutU32(header, 0); // no compression
    PutU32(header, pixelBytes <= 0xFFFFFFFFll ? static_cast<uint32_t>(pixelBytes) : 0);
    // Resolution and colour-count fields stay 0.
    PutU32(header, 0);
    PutU32(header, 0);
    PutU32(header, 0);
    PutU32(header, 0);

    TFileSink sink(fileName);
    if (!sink.Open(error))
        return false;
    // The buffer starts zeroed, so the padding bytes after w * 3 are written as zeros.
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    sink.Write(header.data(), static_cast<int64_t>(header.size()));
    // BMP stores the bottom row first, so rows are read from h - 1 down to 0. The loop stops as
    // soon as the sink has failed; individual Write results are not checked, and Commit reports
    // the outcome.
    for (int32_t y = h - 1; y >= 0 && !sink.Failed(); --y) {
        image.ReadRow(y, row.data());
        sink.Write(row.data(), rowBytes);
    }
    return sink.Commit(error);
}

// ---- JPEG ----------------------------------------------------------------------------------

namespace {

// pub must stay the first member: the library hands back cinfo->err, which JpegErrorExit casts to
// JpegError.
struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// pub is first for the same reason: cinfo->dest is cast back to JpegDest in the callbacks.
struct JpegDest
{
    jpeg_destination_mgr pub;
    TFileSink *sink;
    JOCTET *buffer;
    size_t size;
    bool ioError;
};

// The message is formatted here, while cinfo is still intact, because the code after setjmp
// destroys it.
void JpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Does nothing, so library warnings are dropped instead of printed.
void JpegOutputMessage(j_common_ptr) {}

void JpegInitDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->size;
}

// Called when the buffer is full: the whole buffer goes to the sink. A failed write sets ioError,
// so the caller can tell a disk error from an encoder error, then raises a library error that
// jumps to setjmp.
boolean JpegEmptyBuffer(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    if (!d->sink->Write(d->buffer, static_cast<int64_t>(d->size))) {
        d->ioError = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->size;
    return TRUE;
}

// Flushes the bytes still in the buffer at the end of compression; nothing is written when n is 0.
void JpegTermDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    const size_t n = d->size - d->pub.free_in_buffer;
    if (n && !d->sink->Write(d->buffer, static_cast<int64_t>(n))) {
        d->ioError = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// One compression run into sink. Objects with destructors live in the caller: the error
// exit jumps back here only from inside the library and our destination callbacks.
bool JpegCompress(const TRowSource &image, TFileSink &sink, int quality, bool progressive,
                  uint8_t *row, JOCTET *outBuffer, size_t outSize, char *message, bool &ioError)
{
    jpeg_compress_struct cinfo;
    JpegError jerr;
    JpegDest dest;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.output_message = JpegOutputMessage;
    jerr.message[0] = 0;
    dest.sink = &sink;
    dest.buffer = outBuffer;
    dest.size = outSize;
    dest.ioError = false;
    // Returns nonzero only when JpegErrorExit jumps back. The message and the ioError flag are
    // copied out before cinfo is destroyed.
    if (setjmp(jerr.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", jerr.message);
        ioError = dest.ioError;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = JpegInitDestination;
    dest.pub.empty_output_buffer = JpegEmptyBuffer;
    dest.pub.term_destination = JpegTermDestination;
    cinfo.dest = &dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(image.Width());
    cinfo.image_height = static_cast<JDIMENSION>(image.Height());
    cinfo.input_components = 3;
    // This libjpeg-turbo colour space takes the B, G, R rows exactly as ReadRow fills them, with
    // no byte swapping.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization tables to baseline-compatible values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const int32_t h = image.Height();
    for (int32_t y = 0; y < h; ++y) {
        image.ReadRow(y, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ioError = false;
    return true;
}

} // namespace

bool WriteJpegFile(const TRowSource &image, const QString &fileName, int quality, bool progressive,
                   QString *error, int *usedQuality)
{
    if (!CheckSize(image, error))
        return false;
    if (image.Width() > kJpegMaxSize || image.Height() > kJpegMaxSize) {
        TFileSink::SetError(error, QStringLiteral("The image is too large for a JPEG file."));
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 3);
    // One 64 KiB output buffer, reused by every attempt.
    std::vector<JOCTET> out(1 << 16);
    char message[JMSG_LENGTH_MAX] = {0};
    // Quality is clamped into 1..100 (150 becomes 100). After an encoder failure the file is
    // rewritten at one lower quality with a new sink. A write failure stops the loop at once,
    // since retrying cannot help.
    for (int q = std::clamp(quality, 1, 100); q >= 1; --q) {
        TFileSink sink(fileName);
        if (!sink.Open(error))
            return false;
        bool ioError = false;
        if (JpegCompress(image, sink, q, progressive, row.data(), out.data(), out.size(), message,
                         ioError)) {
            if (!sink.Commit(error))
                return false;
            if (usedQuality)
                *usedQuality = q;
            return true;
        }
        // Throws away the partial output of the failed attempt before the next one starts.
        sink.Cancel();
        if (ioError) {
            TFileSink::SetError(error, sink.WriteError());
            return false;
        }
    }
    // Every quality down to 1 failed; the message from the last attempt is reported.
    TFileSink::SetError(error, QStringLiteral("JPEG compression failed: %1")
                                  .arg(QString::fromLocal8Bit(message)));
    return false;
}

// ---- PNG -----------------------------------------------------------------------------------

namespace {

// Shared by the write callback, which needs the sink, and the error callback, which needs
// somewhere to put the text.
struct PngContext
{
    TFileSink *sink;
    char message[256];
};

// Copies the text, then returns control to the setjmp in PngCompress; a null message becomes an
// empty string.
void PngError(png_structp png, png_const_charp msg)
{
    auto *ctx = static_cast<PngContext *>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// A failed sink write becomes a libpng error, which goes through PngError and the longjmp.
void PngWrite(png_structp png, png_bytep data, size_t length)
{
    auto *ctx = static_cast<PngContext *>(png_get_io_ptr(png));
    if (!ctx->sink->Write(data, static_cast<int64_t>(length)))
        png_error(png, "write error");
}

void PngFlush(png_structp) {}

bool PngCompress(const TRowSource &image, PngContext &ctx, int level, uint8_t *row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!png) {
        std::snprintf(ctx.message, sizeof ctx.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(ctx.message, sizeof ctx.message, "out of memory");
        return false;
    }
    // Reached again after PngError, and also after a write failure; both structures are freed
    // before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &ctx, PngWrite, PngFlush);
    // Raises libpng's width and height limits to their maximum, so large images are not refused.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
                 static_cast<png_uint_32>(image.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Registered before the rows are written, so the B, G, R rows from ReadRow are stored as RGB.
    png_set_bgr(png);
    const int32_t h = image.Height();
    for (int32_t y = 0; y < h; ++y) {
        image.ReadRow(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePngFile(const TRowSource &image, const QString &fileName, int level, QString *error)
{
    if (!CheckSize(image, error))
        return false;
    TFileSink sink(fileName);
    if (!sink.Open(error))
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 3);
    PngContext ctx{&sink, {0}};
    if (!PngCompress(image, ctx, std::clamp(level, 0, 9), row.data())) {
        // The sink's state tells a disk failure apart from an encoder error, which uses the text
        // collected in ctx.
        const bool io = sink.Failed();
        sink.Cancel();
        TFileSink::SetError(error, io ? sink.WriteError()
                                     : QStringLiteral("PNG error: %1")
                                           .arg(QString::fromLocal8Bit(ctx.message)));
        return false;
    }
    return sink.Commit(error);
}

// ---- GIF -----------------------------------------------------------------------------------

namespace {

// giflib treats a return value smaller than length as a write failure; 0 signals it.
int GifWrite(GifFileType *gif, const GifByteType *data, int length)
{
    auto *sink = static_cast<TFileSink *>(gif->UserData);
    return sink->Write(data, length) ? length : 0;
}

} // namespace

bool WriteGifFile(const TRowSource &image, const QString &fileName, int colorReduction,
                  int dithering, QString *error)
{
    if (!CheckSize(image, error))
        return false;
    const int32_t w = image.Width(), h = image.Height();
    if (w > kGifMaxSize || h > kGifMaxSize) {
        TFileSink::SetError(error, QStringLiteral("The image is too large for a GIF file."));
        return false;
    }
    // The palette is built from the whole source before the file is opened. The table is
    // GifTableSize entries long, and entries beyond the palette are black.
    const std::vector<TRgb> palette = BuildGifPalette(image, colorReduction);
    const int tableSize = GifTableSize(static_cast<int>(palette.size()));
    std::vector<GifColorType> colors(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size() && i < colors.size(); ++i)
        colors[i] = GifColorType{static_cast<GifByteType>(RgbR(palette[i])),
                                 static_cast<GifByteType>(RgbG(palette[i])),
                                 static_cast<GifByteType>(RgbB(palette[i]))};

    TFileSink sink(fileName);
    if (!sink.Open(error))
        return false;
    int code = 0;
    GifFileType *gif = EGifOpen(&sink, GifWrite, &code);
    // A single exit for every failure: it closes the GIF handle if one is still open, discards the
    // file, and reports a disk error in preference to the giflib code.
    auto fail = [&](int err) {
        if (gif) {
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
        }
        const bool io = sink.Failed();
        sink.Cancel();
        const char *text = GifErrorString(err);
        TFileSink::SetError(error, io ? sink.WriteError()
                                     : QStringLiteral("GIF error: %1")
                                           .arg(QString::fromLocal8Bit(text ? text : "unknown")));
        return false;
    };
    if (!gif)
        return fail(code);
    ColorMapObject *map = GifMakeMapObject(tableSize, colors.data());
    if (!map)
        return fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    const int ok = EGifPutScreenDesc(gif, w, h, 8, 0, map);
    GifFreeMapObject(map); // the file keeps its own copy
    // The image covers the whole screen, is not interlaced and has no local colour map, so the
    // global map applies.
    if (ok == GIF_ERROR || EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR)
        return fail(gif->Error);
    // Maps each B, G, R row to palette indices using the chosen dithering; it is built for rows of
    // width w.
    TGifDitherer ditherer(palette, dithering, w);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    std::vector<GifPixelType> indices(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        image.ReadRow(y, row.data());
        ditherer.MapRow(row.data(), indices.data());
        if (EGifPutLine(gif, indices.data(), w) == GIF_ERROR)
            return fail(gif->Error);
    }
    if (EGifCloseFile(gif, &code) == GIF_ERROR) {
        gif = nullptr; // closed (and freed) even on an error
        return fail(code);
    }
    return sink.Commit(error);
}
