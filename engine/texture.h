#pragma once
// A picture tiled over a document's image and merged into it with a blend mode.
//
// Render threads never read the texture object itself while the GUI thread may change it:
// they take a TTextureSnapshot (the parameters and a shared reference to the immutable
// picture) when they start. Loading another picture swaps in a new immutable picture; a
// snapshot keeps the old one alive until the render lets go of it, so a picture a render
// reads is never freed under it.
#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;

// The texture picture: 3 bytes a pixel (B, G, R), rows of exactly 3 x width bytes without
// padding, bottom row first. Never changed once made.
struct TTexturePicture
{
    int32_t width = 0, height = 0;
    int32_t rowLength = 0, rowCount = 0; // the stored rows used to address a pixel
    std::vector<uint8_t> pixels;

    // The pixel at column x and row y counted from the top, as a colour value (B low byte).
    uint32_t pixelFromTop(int32_t x, int32_t y) const
    {
        const uint8_t *p = pixels.data() + (static_cast<size_t>(rowCount - 1 - y) * rowLength + x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
};

// What one render merges with: taken once, then used without locks and without allocation.
struct TTextureSnapshot
{
    std::shared_ptr<const TTexturePicture> picture; // null: no texture
    int32_t opacity = 80;
    int32_t flags = 1;
    int32_t offsetX = 0, offsetY = 0;
    int32_t blendMode = 0;

    // The texture's contribution to one image pixel: x is the column from the left, y the row
    // from the top of the image; colour and infinity colour are colour values (B low byte).
    uint32_t MergePixel(int32_t x, int32_t y, uint32_t colour, uint32_t infinityColour) const;
};

class TTexture
{
public:
    static constexpr int32_t kInfinityOnly = 1; // flags bit 0: merge only into the infinity colour

    TTexture() = default;
    TTexture(const TTexture &) = delete;
    TTexture &operator=(const TTexture &) = delete;

    // Replaces the picture by the given image (any format, taken as 24-bit RGB); a null image
    // or one of width or height 0 removes the texture.
    void LoadFromBitmap(const QImage &picture);
    void Clear() { LoadFromBitmap(QImage()); }

    // Paints the picture at its own size at the painter's top-left corner; nothing without a
    // painter or a texture.
    void Draw(QPainter *canvas) const;
    // The picture as an image (null without a texture).
    QImage ToImage() const;

    bool HasPicture() const;
    int32_t Width() const;
    int32_t Height() const;

    // Parameters written directly by the textures toolkit (which then re-renders or recolours).
    int32_t Opacity() const { return opacity_.load(std::memory_order_relaxed); }
    void SetOpacity(int32_t v) { opacity_.store(v, std::memory_order_relaxed); }
    int32_t Flags() const { return flags_.load(std::memory_order_relaxed); }
    void SetFlags(int32_t v) { flags_.store(v, std::memory_order_relaxed); }
    int32_t OffsetX() const { return offsetX_.load(std::memory_order_relaxed); }
    void SetOffsetX(int32_t v) { offsetX_.store(v, std::memory_order_relaxed); }
    int32_t OffsetY() const { return offsetY_.load(std::memory_order_relaxed); }
    void SetOffsetY(int32_t v) { offsetY_.store(v, std::memory_order_relaxed); }
    int32_t BlendMode() const { return blendMode_.load(std::memory_order_relaxed); }
    void SetBlendMode(int32_t v) { blendMode_.store(v, std::memory_order_relaxed); }

    // The current picture and parameters, for a render or a recolouring pass.
    TTextureSnapshot Snapshot() const;

    // One pixel through the current state. Takes a snapshot on every call: loops over many
    // pixels take a Snapshot() once and call its MergePixel.
    uint32_t MergePixel(int32_t x, int32_t y, uint32_t colour, uint32_t infinityColour) const
    {
        return Snapshot().MergePixel(x, y, colour, infinityColour);
    }

private:
    mutable std::mutex lock_; // guards picture_ (the pointer, not the pixels)
    std::shared_ptr<const TTexturePicture> picture_;
    std::atomic<int32_t> opacity_{80};
    std::atomic<int32_t> flags_{kInfinityOnly};
    std::atomic<int32_t> offsetX_{0}, offsetY_{0};
    std::atomic<int32_t> blendMode_{0};
};
