/*
 * Keeps the texture picture as an immutable, bottom-up buffer of B, G, R bytes behind a shared
 * pointer guarded by a mutex, and blends it into image pixels. LoadFromBitmap builds a new buffer
 * and swaps it in. Snapshot and ToImage copy the pointer under the lock and then work without it,
 * while the numeric parameters are read from atomics.
 */
#include "engine/texture.h"

#include "engine/blendcolor.h"

#include <QPainter>

namespace {

// A true modulo: brings v into 0 .. n-1, also for negative values.
inline int32_t Wrap(int64_t v, int32_t n)
{
    // Wrap(-3, 5): in C++, -3 % 5 is -3, and adding 5 gives 2.
    int64_t r = v % n;
    if (r < 0)
        r += n;
    return static_cast<int32_t>(r);
}

} // namespace

uint32_t TTextureSnapshot::MergePixel(int32_t x, int32_t y, uint32_t colour, uint32_t infinityColour) const
{
    const TTexturePicture *pic = picture.get();
    if (!pic)
        return colour;
    // With kInfinityOnly set, only pixels whose low 24 bits equal those of the infinity colour
    // take the texture; the top byte is ignored.
    if ((flags & TTexture::kInfinityOnly) && ((colour ^ infinityColour) & 0xFFFFFFu) != 0)
        return colour;
    // Opacity is a percentage: 80 gives a blend weight of 0.8.
    const float alpha = static_cast<float>(static_cast<long double>(opacity) * 0.01L);
    // The offsets shift the tiling modulo the picture size: with width 100, x 10 and offsetX -30,
    // the column is 80.
    const int32_t col = Wrap(int64_t(x) + offsetX, pic->width);
    const int32_t row = Wrap(int64_t(y) + offsetY, pic->height);
    return BlendColor(blendMode, colour, pic->pixelFromTop(col, row), alpha);
}

void TTexture::LoadFromBitmap(const QImage &picture)
{
    std::shared_ptr<TTexturePicture> pic;
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        const QImage src = picture.convertToFormat(QImage::Format_RGB888);
        pic = std::make_shared<TTexturePicture>();
        const int32_t w = src.width(), h = src.height();
        pic->width = pic->rowLength = w;
        pic->height = pic->rowCount = h;
        pic->pixels.resize(static_cast<size_t>(w) * h * 3);
        for (int32_t i = 0; i < h; ++i) {
            const uchar *in = src.constScanLine(i);
            // Source row i lands in stored row h - 1 - i, so the top source row becomes the last
            // stored row; red and blue swap places to give B, G, R.
            uint8_t *out = pic->pixels.data() + static_cast<size_t>(h - 1 - i) * w * 3;
            for (int32_t x = 0; x < w; ++x) {
                out[3 * x + 0] = in[3 * x + 2]; // B
                out[3 * x + 1] = in[3 * x + 1]; // G
                out[3 * x + 2] = in[3 * x + 0]; // R
            }
        }
    }
    // The old picture is moved out under the lock so that releasing it, which may free a large
    // buffer, happens after the lock is dropped.
    std::shared_ptr<const TTexturePicture> old;
    {
        std::lock_guard<std::mutex> g(lock_);
        old = std::move(picture_);
        picture_ = std::move(pic);
    }
    // old is released here, outside the lock; a render still holding it keeps it alive.
}

TTextureSnapshot TTexture::Snapshot() const
{
    TTextureSnapshot s;
    {
        std::lock_guard<std::mutex> g(lock_);
        s.picture = picture_;
    }
    // The parameters are read one by one after the lock, so a snapshot may combine values from
    // before and after a concurrent Set call.
    s.opacity = Opacity();
    s.flags = Flags();
    s.offsetX = OffsetX();
    s.offsetY = OffsetY();
    s.blendMode = BlendMode();
    return s;
}

bool TTexture::HasPicture() const
{
    std::lock_guard<std::mutex> g(lock_);
    return picture_ != nullptr;
}

int32_t TTexture::Width() const
{
    std::lock_guard<std::mutex> g(lock_);
    return picture_ ? picture_->width : 0;
}

int32_t TTexture::Height() const
{
    std::lock_guard<std::mutex> g(lock_);
    return picture_ ? picture_->height : 0;
}

QImage TTexture::ToImage() const
{
    std::shared_ptr<const TTexturePicture> pic;
    {
        std::lock_guard<std::mutex> g(lock_);
        pic = picture_;
    }
    if (!pic)
        return QImage();
    // The stored rows are unpadded and bottom-up; an image's rows are padded and top-down,
    // so copy them row by row.
    QImage img(pic->width, pic->height, QImage::Format_RGB888);
    for (int32_t i = 0; i < pic->height; ++i) {
        const uint8_t *in = pic->pixels.data() + static_cast<size_t>(pic->height - 1 - i) * pic->width * 3;
        uchar *out = img.scanLine(i);
        for (int32_t x = 0; x < pic->width; ++x) {
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return img;
}

void TTexture::Draw(QPainter *canvas) const
{
    if (!canvas)
        return;
    const QImage img = ToImage();
    if (!img.isNull())
        canvas->drawImage(0, 0, img);
}
