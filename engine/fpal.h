#pragma once
// The document palette: palette type and the parameters of every colour function, the colour
// nodes and the 361-entry gradient built from them, the infinity colour and the tone settings.
// Turns the three values a render produces for a pixel into a colour (GetColor), and reads and
// writes itself as the six palette sections of spot and palette (.frp) files and as the first
// item of the document stream.
//
// Threads: a TFPal belongs to the GUI thread. A render never reads the document's palette
// directly; it takes an immutable copy with Snapshot() when it starts (and a recolouring takes a
// fresh one), so the GUI may change or free the document's palette while the render runs.
// GetColor is const, allocates nothing and takes no lock.
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class IniFile;
class BinWriter;
class BinReader;

// A colour as stored in palettes and image buffers: bytes B, G, R.
struct TPalColor
{
    uint8_t b = 0, g = 0, r = 0;
    friend bool operator==(const TPalColor &, const TPalColor &) = default;
};
static_assert(sizeof(TPalColor) == 3);

inline TPalColor PalColorRGB(int r, int g, int b)
{
    return TPalColor{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
}
// Colour settings as one 32-bit value: red in the low byte, then green, then blue.
inline uint32_t PalColorToValue(TPalColor c) { return c.r | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16); }
inline TPalColor PalColorFromValue(uint32_t v)
{
    return TPalColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// Pixel-level colour routines: blue in the low byte, then green, then red.
inline uint32_t PalColorToPixel(TPalColor c) { return c.b | (uint32_t(c.g) << 8) | (uint32_t(c.r) << 16); }
inline TPalColor PalColorFromPixel(uint32_t p)
{
    return TPalColor{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
}

// A colour node of the gradient: position in degrees (normally 0 to 360) and the colour.
// 40 bytes in the stream; the reserved bytes are kept as read and are zero in new nodes.
struct TFPalNode
{
    int32_t x = 0, r = 0, g = 0, b = 0;
    std::array<uint8_t, 24> Reserved{};
};

// The levels of one curve palette (linear, parabola or square), one pair per channel.
struct TFPalCurve
{
    int32_t Red1 = 0, Red2 = 0, Green1 = 0, Green2 = 0, Blue1 = 0, Blue2 = 0;
    friend bool operator==(const TFPalCurve &, const TFPalCurve &) = default;
};

// A palette section or palette file that cannot be read (a key that is not a number, a node
// count beyond any sane palette, a file that cannot be opened). The palette is left unchanged.
class PaletteFormatError : public std::runtime_error
{
public:
    explicit PaletteFormatError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

class TFPal
{
public:
    static constexpr int kGradientSize = 361;
    // The most nodes a palette file or stream may bring; a gradient has 361 positions.
    static constexpr int kMaxNodes = 1024;
    // Sizes of the stream form.
    static constexpr int kStreamHeaderSize = 137; // everything before the nodes, count included
    static constexpr int kStreamNodeSize = 40;

    enum : int32_t {
        ptStandard = 0,
        ptLinear = 1,
        ptParabola = 2,
        ptSquare = 3,
        ptGradient = 99,
    };

    using ChangeHandler = std::function<void(TFPal &)>;

    TFPal();
    TFPal(const TFPal &) = default;
    TFPal &operator=(const TFPal &) = default;

    // An immutable copy for a render or recolouring: same settings and gradient, no OnChange.
    std::shared_ptr<const TFPal> Snapshot() const;

    void Reset();
    void Assign(const TFPal &source);

    // Setters: nothing happens when the value equals the stored one.
    void SetPaletteType(int32_t v);
    void SetColorOrder(int32_t v);
    void SetUFDensity(float v);
    void SetUFMappingMode(int32_t v);
    void SetIterChanging(int32_t v);
    void SetContrast(int32_t v);
    void SetSaturation(int32_t v);
    void SetRotation(int32_t degrees);
    void SetCurveParam(int handle, int32_t value);
    // The level behind a curve handle 1..21 (0 for other handles).
    int32_t CurveParam(int handle) const;
    // Where a curve handle sits in the palette editor's curve box.
    QPoint CurveHandlePos(int handle, int boxWidth, int boxHeight) const;

    // Nodes. The callers keep the list in ascending x.
    int NodeCount() const { return static_cast<int>(Nodes.size()); }
    const TFPalNode *GetNode(int index) const;
    void SetNode(int index, const TFPalNode &node);
    void DeleteNode(int index);
    void InsertNode(int after, int32_t x, int32_t r, int32_t g, int32_t b);
    const std::vector<TFPalNode> &NodeList() const { return Nodes; }

    // Infinity colour as a colour setting (red in the low byte).
    uint32_t GetInfinityColor() const { return PalColorToValue(InfinityColor); }
    void SetInfinityColor(uint32_t v) { InfinityColor = PalColorFromValue(v); }

    void BuildGradient();

    // The colour of one pixel from its three values; limit is the render's iteration limit.
    void GetColor(TPalColor &out, float v1, float v2, float v3, float limit) const;
    TPalColor GetColor(float v1, float v2, float v3, float limit) const
    {
        TPalColor c;
        GetColor(c, v1, v2, v3, limit);
        return c;
    }
    // The same as a pixel value (blue in the low byte), for the pixel-level colour routines.
    uint32_t GetColorPixel(float v1, float v2, float v3, float limit) const
    {
        TPalColor c;
        GetColor(c, v1, v2, v3, limit);
        return PalColorToPixel(c);
    }
    uint32_t InfinityPixel() const { return PalColorToPixel(InfinityColor); }
    // The curve part of the linear, parabola and square types for triangle values 0..63.
    void CurveColor(int hR, int hG, int hB, TPalColor &out) const;

    // Palette sections of an ini file (spot files and palette files).
    void SaveToIni(IniFile &ini) const;
    void LoadFromIni(const IniFile &ini);
    // Palette files: the sections are written into the existing file, other keys are kept.
    void SaveToFile(const QString &fileName) const;
    void LoadFromFile(const QString &fileName);
    // Stream form, the first item of the document stream.
    void SaveToStream(BinWriter &w) const;
    void LoadFromStream(BinReader &r);

    static std::vector<TFPalNode> DefaultNodes();
    static long double SplineInterpolate(long double x, long double x0, long double y0, long double x1,
                                         long double y1, long double x2, long double y2, long double x3,
                                         long double y3);

    // Fields, in the order and with the names the palette editor uses. Writing a field directly
    // takes effect with the next colouring; the setters above also notify.
    std::vector<TFPalNode> Nodes;
    float UFDensity = 4.0f;
    int32_t UFmappingMode = 4;
    int32_t NodeRotation = 0;
    int32_t PaletteType = 0;
    int32_t Contrast = 0;
    int32_t Saturation = 100;
    int32_t Brightness = 0;
    int32_t IterChanging = 0;
    int32_t ColorOrder = 0;
    ChangeHandler OnChange;
    bool Grayed = false;
    bool NewUFpalette = true;
    std::array<TPalColor, kGradientSize> Gradient{};
    TPalColor InfinityColor{};
    int32_t RedStep = 5, GreenStep = 5, BlueStep = 5;
    int32_t RedShift = 128, GreenShift = 0, BlueShift = -255;
    TFPalCurve Linear, Parabola, Square;

private:
    // Per channel (R, G, B) of the current curve type: level = C + A (f^2 - f) + B f.
    struct CurveTerms
    {
        int32_t A = 0, B = 0, C = 0;
    };
    void RebuildCurveTerms();
    void Changed();
    int32_t *CurveLevel(int handle);

    std::array<CurveTerms, 3> linearTerms_{}, parabolaTerms_{}, squareTerms_{};
};
