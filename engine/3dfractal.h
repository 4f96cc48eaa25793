#pragma once
// T3dFractal: the document of a three-dimensional strange attractor - the orbit of one point
// under one of 13 maps of space (engine/attractormaps.h), drawn as a cloud of points seen
// through three rotations and shaded by depth or lit by the four lights (TAttrThread). Spot
// files ".fr3", document number 2000.
//
// The document keeps, beside the image, the colours the render computed before levels and
// texture (ColorBuffer, laid out as the image buffer), so Recolor can apply other levels or
// another texture without a new render.
#include "engine/attractormaps.h"
#include "engine/customfractal.h"

#include <cstdint>
#include <memory>
#include <optional>

struct TAttrRenderJob;

// A number outside 0..13 for the attractor type.
class TAttractorNumberError : public std::runtime_error
{
public:
    explicit TAttractorNumberError(int32_t number);
};

class T3dFractal : public TCustomFractal
{
public:
    explicit T3dFractal(IPaintPanel *panel);
    ~T3dFractal() override;

    // ---- fields ----------------------------------------------------------------------------
    float PointSize = 0;          // 0: one pixel a point; else seven marks PointSize pixels apart
    int32_t DefaultPointCount = 0; // the count when PointCount is 0, and the quick-load count
    uint8_t QuickLoad = 0;        // loading a spot file imposes DefaultPointCount
    float A1 = 0, A2 = 0, A3 = 0; // view rotations (radians)
    std::unique_ptr<T3dFracData> FracData;

    // The seed of the next search; when empty the search seeds from the clock.
    std::optional<uint64_t> SearchSeed;
    // The seed every render's random numbers start from (map 1), so a render can be repeated.
    uint64_t RenderSeed = 0x5DEECE66DULL;

    // The kept colours (3 bytes a pixel, stored size, bottom row first), or nullptr - also
    // when the image has been resized since they were made.
    uint8_t *ColorBuffer() const
    {
        return colorWidth_ == StoredWidth() && colorHeight_ == StoredHeight() ? colorStore_.get() : nullptr;
    }

    // ---- virtual operations ----------------------------------------------------------------
    int32_t GetNumber() const override { return FracData->Number; }
    void SetNumber(int32_t n) override { FracData->Number = n; }
    // A PointCount of 0 first becomes DefaultPointCount.
    int32_t GetMaxIter() const override;
    // Nothing when n equals PointCount; else Stop, n clamped to 10000..1000000000, OnChange,
    // Calculate.
    void SetMaxIter(int32_t n) override;
    void SetParamByIndex(int32_t, const QVariant &) override {}
    void Assign(const TCustomFractal &source) override;
    void Recolor() override;
    // Selects type number (0..13) and its routines; the view arguments are not used and
    // nothing is rendered. Throws TAttractorNumberError for other numbers.
    void SetView(int32_t number, long double x, long double y, long double w) override;
    void SetParam(int32_t code, const QVariant &value) override;
    void SetCoords(long double x, long double y, long double w) override;
    void PixelToPoint(long double, long double, long double &re, long double &im) const override
    {
        re = im = 0;
    }
    // A1 += b, A2 -= a, each brought back once into -2 pi .. 2 pi; then Calculate.
    void Rotate(float a, float b) override;
    void Pan(long double, long double) override {}
    void Calculate() override;
    void SaveToFile(const QString &fileName, int32_t width, int32_t height) override;
    // Everything is read and checked before the document changes: a damaged file is reported
    // ("Unable to load Spot-file !  Error message:") and changes nothing.
    void LoadFromFile(const QString &fileName) override;
    void SaveToStream(BinWriter &stream) override;
    // The whole stream is checked first (lengths, the attractor type); a damaged one throws
    // and leaves the document as it was. Then Calculate.
    void LoadFromStream(BinReader &stream) override;

    // ---- operations of its own ------------------------------------------------------------
    // New coefficients for the current type (and for most types a search for a chaotic
    // attractor), angles 0, the type's default view; then Calculate. False when the search
    // failed or anything went wrong, and for type 0 (which changes nothing).
    bool SearchAttractor();
    void SetDefaultPointCount(int32_t n) { DefaultPointCount = n; }
    // Nothing when size equals PointSize; else stores it and Calculate.
    void SetPointSize(float size);

    // The job a render of this document starts with.
    void FillJob(TAttrRenderJob &job);

    // The size of the stream part of this kind.
    static constexpr int kStreamPartSize = 348;

private:
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    static TCustomFractalThread *MakeThread(TCustomFractal *document);
    void FillImage(uint32_t colour);
    std::unique_ptr<uint8_t, FreeDeleter> colorStore_;
    int32_t colorWidth_ = 0, colorHeight_ = 0; // the stored size the kept colours were made for
};

// Registers T3dFractal as the class of ".fr3" spot files (also done when the program starts).
void RegisterAttractorDocuments();
