/*
 * Fills the shared part of a point render's job from its document and prepares the image the
 * render draws on. FillPointJob copies target, options, view and snapshots of palette, levels and
 * texture. The thread constructor then caches pointers and sizes from the target, seeds its random
 * generator, paints every stored pixel with the background merged with the texture and clears the
 * counts.
 */
#include "engine/pointplot.h"

#include "engine/customfractal.h"
#include "engine/fpal.h"

#include <algorithm>

void FillPointJob(TCustomFractal &document, TPointRenderJob &job)
{
    job.Target = RenderTargetOf(document);
    job.Options = ThreadOptionsOf(document);
    job.ViewX = document.ViewX;
    job.ViewY = document.ViewY;
    job.ViewW = document.ViewW;
    // Palette, levels and texture are copied only when the document has them; without a palette
    // the job's stays null and CanPlot returns false.
    if (document.Palette)
        job.Palette = RenderPaletteOf(*document.Palette);
    if (document.Levels)
        job.Levels = *document.Levels;
    if (document.Texture)
        job.Texture = document.Texture->Snapshot();
}

TPointPlotThread::TPointPlotThread(const TPointRenderJob &job)
    : TCustomFractalThread(job.Target, job.Options), job_(job)
{
    const TRenderTarget &T = Target();
    palette_ = job_.Palette.get();
    bits_ = T.Bits;
    // Counts live in the float data only when it holds three floats per pixel; otherwise floats_
    // stays null and CanPlot refuses to plot.
    floats_ = T.HoldsFloatsPerPixel(3) ? T.FloatData : nullptr;
    storedWidth_ = T.StoredWidth;
    storedHeight_ = T.StoredHeight;
    solid_ = job_.ColorStyle == 1;
    hasPanel_ = T.Panel != nullptr;
    SlowDrawing = !job_.Quick;
    Random = TRenderRandom(job_.Seed);
    // Without a palette, bits or a positive stored size, the image is left as it is.
    if (!palette_ || !bits_ || storedWidth_ <= 0 || storedHeight_ <= 0)
        return;
    infinity_ = palette_->InfinityColor();
    solidLevelled_ = job_.Levels.ApplyLevels(job_.SolidColor);
    // Entry 0 stands for count 0, which plotting never looks up, so the first push in CountColor
    // is count 1.
    countColors_.assign(1, 0);
    const uint32_t background = palette_->GetColor(0, 0, 0, 0);
    for (int32_t y = 0; y < storedHeight_; ++y) {
        // Bits are stored bottom-up: row y from the top lives at stored row height - 1 - y, three
        // bytes per pixel, low byte first.
        uint8_t *p = bits_ + (static_cast<int64_t>(storedHeight_) - 1 - y) * storedWidth_ * 3;
        for (int32_t x = 0; x < storedWidth_; ++x, p += 3) {
            const uint32_t c = job_.Texture.MergePixel(x, y, background, infinity_);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    }
    // Every pixel's three floats start at 0, so a pixel's first visit in Plot gives count 1.
    if (floats_)
        std::fill(floats_, floats_ + static_cast<int64_t>(storedWidth_) * storedHeight_ * 3, 0.0f);
}

bool TPointPlotThread::CanPlot() const
{
    return palette_ && bits_ && floats_ && storedWidth_ > 0 && storedHeight_ > 0;
}
