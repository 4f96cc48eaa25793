#pragma once
// The part the point renders share (the IFS chaos game and the orbit maps): a stream of points
// that are counted per pixel and coloured as they land.
//
// TPointPlotThread prepares the image when it is created (the background colour merged with the
// texture, the counts cleared), plots a point (count, colour, levels, texture), reports the
// progress and shows the growing picture: in slow drawing the points plotted since the last
// request, in quick drawing the whole image every 255 points. Showing never waits for the GUI
// thread (merged area requests), so stopping a render returns at once.
//
// Every render owns a random generator with a fixed seed: the same document renders the same
// picture every time.
#include "engine/colornormalizator.h"
#include "engine/fractalthread.h"
#include "engine/texture.h"
#include "platform/numeric.h"

#include <QRect>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomFractal;

// The random numbers of one render (splitmix64). The values in [0, 1) are multiples of 2^-24
// (NextFloat) or 2^-53 (NextDouble) below 1: never 1.0 itself.
class TRenderRandom
{
public:
    static constexpr uint64_t kDefaultSeed = 0x6D6F7276656C6C65ULL;
    explicit TRenderRandom(uint64_t seed = kDefaultSeed) : state_(seed) {}

    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    float NextFloat() { return static_cast<float>(Next() >> 40) * 0x1p-24f; }
    double NextDouble() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

private:
    uint64_t state_;
};

// Everything a point render reads of its document, taken when the render thread is created.
struct TPointRenderJob
{
    TRenderTarget Target;
    TThreadOptions Options;
    long double ViewX = 0, ViewY = 0, ViewW = 0; // left edge, top edge, width
    int32_t MaxIter = 0;                         // points in hundreds (IFS) or thousands (orbit)
    int32_t ColorStyle = 0;                      // 1 solid colour, anything else the palette
    uint32_t SolidColor = 0xFFFFFF;              // colour value, B in the low byte
    bool Quick = true;                           // quick drawing (whole image every 255 points)
    uint64_t Seed = TRenderRandom::kDefaultSeed;
    std::shared_ptr<const IRenderPalette> Palette; // a snapshot: the GUI may change the palette
    TColorNormalizator Levels;
    TTextureSnapshot Texture;
};

// The parts of a job that every document has: target, options, view, palette snapshot, copies
// of the levels and the texture; MaxIter, colour style, solid colour and quick flag are left to
// the document.
void FillPointJob(TCustomFractal &document, TPointRenderJob &job);

class TPointPlotThread : public TCustomFractalThread
{
public:
    // Runs on the GUI thread before the render starts: every stored pixel becomes the
    // background colour (the palette's colour for three zeros with limit 0) merged with the
    // texture, every count 0.
    explicit TPointPlotThread(const TPointRenderJob &job);

    const TPointRenderJob &Job() const { return job_; }

    // The current point's pixel and colour (the last plotted point).
    int32_t CurrentX = 0, CurrentY = 0;
    uint32_t CurrentColor = 0;
    bool SlowDrawing = false;

protected:
    // Whether Compute has what it needs: an image with counts and a palette.
    bool CanPlot() const;

    // The pixel of a point: (x - left) / size and (top - y) / size rounded half to even. False
    // when the point is not a finite number or its pixel lies outside the stored image.
    bool PixelOf(long double x, long double y, long double left, long double top,
                 long double size, int32_t &column, int32_t &row) const
    {
        const long double c = (x - left) / size;
        const long double r = (top - y) / size;
        // Beyond these bounds (or no number) the rounded value lies outside the image; within
        // them it fits an int32 and is rounded without a library call.
        if (!(c > -1 && c < storedWidth_ && r > -1 && r < storedHeight_))
            return false;
        column = RoundHalfEvenInRange(c);
        row = RoundHalfEvenInRange(r);
        return column >= 0 && column < storedWidth_ && row >= 0 && row < storedHeight_;
    }

    // Counts a visit of the pixel (column, row from the top) and colours it: the palette's
    // colour for the count with limit 1, or the solid colour; then levels and texture. With
    // onceOnly a pixel that was counted before is left alone (false).
    bool Plot(int32_t column, int32_t row, bool onceOnly)
    {
        float *f = floats_ + (static_cast<int64_t>(row) * storedWidth_ + column) * 3;
        if (onceOnly && f[0] != 0)
            return false;
        const float count = f[0] + 1;
        f[0] = f[1] = f[2] = count;
        uint32_t c = solid_ ? solidLevelled_ : CountColor(count);
        c = job_.Texture.MergePixel(column, row, c, infinity_);
        uint8_t *p = bits_ + ((static_cast<int64_t>(storedHeight_) - 1 - row) * storedWidth_ + column) * 3;
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
        CurrentX = column;
        CurrentY = row;
        CurrentColor = c;
        if (SlowDrawing)
            dirty_ |= QRect(column, row, 1, 1);
        return true;
    }

    // Before step i of n + 1: the progress i x 1000 / n (1000 when n is 0) every 1024 steps,
    // posted when it changed.
    void StepProgress(int64_t i, int64_t n)
    {
        if (i % 1024 != 0 || Target().NotifyWindow == 0)
            return;
        const int64_t perMille = n > 0 ? i * 1000 / n : 1000;
        if (perMille == lastPerMille_)
            return;
        lastPerMille_ = perMille;
        PostProgress(perMille, 0);
    }

    // After step i: slow drawing shows the points plotted since the last request, quick
    // drawing the whole image when i is a multiple of 255.
    void StepDrawn(int64_t i)
    {
        if (!hasPanel_)
            return;
        if (SlowDrawing) {
            if (!dirty_.isEmpty()) {
                PaintArea(dirty_);
                dirty_ = QRect();
            }
        } else if (i % 255 == 0) {
            PaintArea(QRect());
        }
    }

    TRenderRandom Random;

    // How often plotting has asked the palette for a colour (a count not in the colour table
    // yet): the only floating-point work of plotting besides the pixel position.
    int64_t PaletteCalls() const { return paletteCalls_; }

private:
    // The palette's colour for a count (limit 1) after the levels. A count grows by one per
    // visit, so the colours of the counts met so far are kept in a table that grows in
    // order; counts beyond its size are coloured one by one.
    static constexpr uint32_t kColorTableSize = 1u << 20;
    uint32_t LevelledColor(float count) const
    {
        return job_.Levels.ApplyLevels(palette_->GetColor(count, count, count, 1));
    }
    uint32_t CountColor(float count)
    {
        const auto k = static_cast<uint32_t>(count); // a whole number of at least 1
        if (k < countColors_.size())
            return countColors_[k];
        ++paletteCalls_;
        const uint32_t c = LevelledColor(count);
        if (k == countColors_.size() && k < kColorTableSize)
            countColors_.push_back(c);
        return c;
    }

    TPointRenderJob job_;
    const IRenderPalette *palette_ = nullptr;
    uint8_t *bits_ = nullptr;
    float *floats_ = nullptr;
    int32_t storedWidth_ = 0, storedHeight_ = 0;
    uint32_t infinity_ = 0;
    uint32_t solidLevelled_ = 0;
    std::vector<uint32_t> countColors_; // by count; entry 0 is never used
    bool solid_ = false;
    bool hasPanel_ = false;
    int64_t lastPerMille_ = -1;
    int64_t paletteCalls_ = 0;
    QRect dirty_;
};
