/*
 * Implements the IFS document and its chaos-game render. The document keeps up to kMaxIFSMaps
 * maps, plus a name, a count and a centring flag. It reads and writes them in spot files and in
 * the document stream, and recolours the per-pixel counts a render leaves behind. MakeThread,
 * installed as ThreadClass, copies the maps in use into a TIFSRenderJob so the thread works on its
 * own copy. TIFSThread::Compute may first find a centring shift, then runs MaxIter × 100 steps and
 * plots each finite point that lands in the view.
 */
#include "engine/ifsfractal.h"

#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/texture.h"
#include "platform/binstream.h"
#include "platform/inifile.h"

#include <QColor>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {

const QString kIFS = QStringLiteral("IFS");
const QString kFractal = QStringLiteral("Fractal");

// The fern every new IFS document starts with: A, B, C, D, E, F, p of maps 1 to 4.
constexpr double kFern[4][7] = {
    {0, 0, 0, 0.16, 0, 0, 0.01},
    {0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85},
    {0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07},
    {-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07},
};

// The keys of map i + 1: Frm<i>A to Frm<i>F, then Frm<i>P.
QString MapKey(int i, char field) { return QStringLiteral("Frm%1%2").arg(i).arg(QLatin1Char(field)); }

constexpr char kFieldKeys[7] = {'A', 'B', 'C', 'D', 'E', 'F', 'P'};

// Clamps into a byte: 300 gives 255, and -5 gives 0.
uint8_t ChannelOf(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The IFS part of a spot file, read completely before anything changes.
struct TIFSKeys
{
    QString Name;
    int32_t Count = 0;
    int32_t MaxIter = 200;
    std::vector<TIFSTransform> Maps;
    bool Centering = false;
    int32_t ColorStyle = 0;
    uint8_t Red = 255, Green = 255, Blue = 255;
    bool Quick = true;
};

// Reads every IFS key into a TIFSKeys before the document is touched, so a key that makes the
// strict read throw leaves the document as it was; CheckSpotFile calls it only for that throw.
TIFSKeys ReadIFSKeys(const IniFile &ini)
{
    TIFSKeys k;
    k.Name = ini.readString(kIFS, QStringLiteral("Name"), QStringLiteral("NoName"));
    // The document holds 100 maps: further ones in the file are not read.
    k.Count = std::clamp(ini.readInteger(kIFS, QStringLiteral("Count"), 0), 0, kMaxIFSMaps);
    k.MaxIter = ClampMaxIter(ini.readInteger(kFractal, QStringLiteral("IFSIter"), 200));
    // Only Count maps are read; a count clamped to 0 leaves the vector empty and the loop reads
    // nothing.
    k.Maps.resize(static_cast<size_t>(k.Count));
    for (int i = 0; i < k.Count; ++i)
        for (int f = 0; f < 7; ++f)
            SetTransformField(k.Maps[static_cast<size_t>(i)], f,
                              ini.readDoubleStrict(kIFS, MapKey(i, kFieldKeys[f]), 0));
    k.Centering = ini.readBool(kIFS, QStringLiteral("Centering"), false);
    k.ColorStyle = ini.readInteger(kFractal, QStringLiteral("IFSColorStyle"), 0);
    k.Red = ChannelOf(ini.readInteger(kFractal, QStringLiteral("IFSSolidRed"), 255));
    k.Green = ChannelOf(ini.readInteger(kFractal, QStringLiteral("IFSSolidGreen"), 255));
    k.Blue = ChannelOf(ini.readInteger(kFractal, QStringLiteral("IFSSolidBlue"), 255));
    k.Quick = ini.readBool(kFractal, QStringLiteral("IFSquick"), true);
    return k;
}

// Packs the colour as 0x00RRGGBB, the layout Recolor writes out low byte first; R 255, G 128, B 0
// gives 0xFF8000.
inline uint32_t SolidColorOf(const TFormulaParams &P)
{
    return uint32_t(P.IFSSolidBlue) | (uint32_t(P.IFSSolidGreen) << 8) | (uint32_t(P.IFSSolidRed) << 16);
}

} // namespace

// Index 6 and any value outside 0..5 select P, so the seven-field loops run k from 0 to 6.
double TransformField(const TIFSTransform &t, int k)
{
    switch (k) {
    case 0: return t.A;
    case 1: return t.B;
    case 2: return t.C;
    case 3: return t.D;
    case 4: return t.E;
    case 5: return t.F;
    default: return t.P;
    }
}

void SetTransformField(TIFSTransform &t, int k, double v)
{
    switch (k) {
    case 0: t.A = v; break;
    case 1: t.B = v; break;
    case 2: t.C = v; break;
    case 3: t.D = v; break;
    case 4: t.E = v; break;
    case 5: t.F = v; break;
    default: t.P = v; break;
    }
}

// Writes the 4-byte Reserved, then the seven doubles: 4 + 7 × 8 = 60 bytes, which equals
// sizeof(TIFSTransform), the size ReadClassStreamPart uses to skip surplus records.
void WriteIFSTransform(BinWriter &w, const TIFSTransform &t)
{
    w.i32(t.Reserved);
    for (int k = 0; k < 7; ++k)
        w.f64(TransformField(t, k));
}

TIFSTransform ReadIFSTransform(BinReader &r)
{
    TIFSTransform t;
    t.Reserved = r.i32();
    for (int k = 0; k < 7; ++k)
        SetTransformField(t, k, r.finiteF64("IFS map value"));
    return t;
}

void RegisterIFSDocuments()
{
    // The factory builds a fresh document on the given panel; the constructor below fills in the
    // fern.
    RegisterDocumentClass(TDocumentKind::IFS, "TIFSFractal", [](IPaintPanel *panel) {
        return std::unique_ptr<TCustomFractal>(new TIFSFractal(panel));
    });
}

// ---- TIFSFractal -------------------------------------------------------------------------

TIFSFractal::TIFSFractal(IPaintPanel *panel) : TBaseFractal(panel)
{
    // Renders of this document start through MakeThread, which copies the maps into a job instead
    // of giving the thread the document.
    ThreadClass = &TIFSFractal::MakeThread;
    Extension = QStringLiteral("fri");
    SetNumber(kIFSFormulaNumber);
    ViewX = HomeX = -5;
    ViewY = HomeY = 10;
    ViewW = HomeW = 10;
    // 100 here means 100 × 100 = 10000 chaos-game steps in Compute, or 10001 with its inclusive
    // loop.
    Params.MaxIter = 100;
    Name = QStringLiteral("Fern");
    Count = 4;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 7; ++k)
            SetTransformField(Maps[i], k, kFern[i][k]);
}

TIFSFractal::~TIFSFractal()
{
    Stop(); // the render was made from this document's fields
}

void TIFSFractal::SetMaxIter(int32_t n)
{
    // Values under 10, and the current value, return before Stop, so they neither interrupt a
    // running render nor start a new calculation.
    if (n < 10 || n == Params.MaxIter)
        return;
    Stop();
    Params.MaxIter = std::min(n, kMaxIterLimit);
    if (OnChange)
        OnChange(this);
    Calculate();
}

void TIFSFractal::SetParamByIndex(int32_t code, const QVariant &value)
{
    // The base class handles the codes it knows first; codes 36 to 38 then set the IFS-only
    // fields, and other codes leave them untouched.
    TBaseFractal::SetParamByIndex(code, value);
    switch (code) {
    case 36:
        Params.IFSColorStyle = VariantInt(value);
        break;
    case 37: {
        int r, g, b;
        // A QColor variant is kept out of the map branch and read as a colour, even if it could
        // convert to a map.
        if (value.canConvert<QVariantMap>() && value.typeId() != QMetaType::QColor) {
            const QVariantMap m = value.toMap();
            r = VariantInt(m.value(QStringLiteral("R")));
            g = VariantInt(m.value(QStringLiteral("G")));
            b = VariantInt(m.value(QStringLiteral("B")));
        } else {
            const QColor c = value.value<QColor>();
            r = c.red();
            g = c.green();
            b = c.blue();
        }
        // Each channel is clamped to a byte, so a map value of 300 stores 255.
        Params.IFSSolidRed = ChannelOf(r);
        Params.IFSSolidGreen = ChannelOf(g);
        Params.IFSSolidBlue = ChannelOf(b);
        break;
    }
    case 38:
        Params.IFSquick = VariantBool(value);
        break;
    default:
        break;
    }
}

void TIFSFractal::Assign(const TCustomFractal &source)
{
    TBaseFractal::Assign(source);
    // The self check comes after the base call, so assigning a document to itself still goes
    // through the base class.
    if (&source == this)
        return;
    // Only another IFS document brings maps; from any other class only the base fields are copied.
    // All 100 map slots are copied, not just the first Count.
    if (const auto *src = dynamic_cast<const TIFSFractal *>(&source)) {
        Count = src->Count;
        std::copy(std::begin(src->Maps), std::end(src->Maps), std::begin(Maps));
        Name = src->Name;
    }
}

// ---- spot file ---------------------------------------------------------------------------

void TIFSFractal::SaveToIni(IniFile &ini)
{
    TBaseFractal::SaveToIni(ini);
    ini.writeString(kIFS, QStringLiteral("Name"), Name);
    // A Count outside 0..100 is clamped, so the stored count always equals the number of maps
    // written; keys count from Frm0A, so map 1 is index 0.
    const int32_t count = std::clamp(Count, 0, kMaxIFSMaps);
    ini.writeInteger(kIFS, QStringLiteral("Count"), count);
    ini.writeInteger(kFractal, QStringLiteral("IFSIter"), Params.MaxIter);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 7; ++k)
            ini.writeFloat(kIFS, MapKey(i, kFieldKeys[k]), TransformField(Maps[i], k));
    ini.writeBool(kIFS, QStringLiteral("Centering"), Centering != 0);
    ini.writeInteger(kFractal, QStringLiteral("IFSColorStyle"), Params.IFSColorStyle);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidRed"), Params.IFSSolidRed);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidGreen"), Params.IFSSolidGreen);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidBlue"), Params.IFSSolidBlue);
    ini.writeBool(kFractal, QStringLiteral("IFSquick"), Params.IFSquick);
}

void TIFSFractal::LoadFromIni(const IniFile &ini)
{
    const TIFSKeys k = ReadIFSKeys(ini); // throws before anything changes
    TBaseFractal::LoadFromIni(ini);
    Name = k.Name;
    // Only the first Count slots are overwritten; slots past it keep their previous values.
    Count = k.Count;
    Params.MaxIter = k.MaxIter;
    for (int i = 0; i < k.Count; ++i)
        Maps[i] = k.Maps[static_cast<size_t>(i)];
    Centering = k.Centering ? 1 : 0;
    Params.IFSColorStyle = k.ColorStyle;
    Params.IFSSolidRed = k.Red;
    Params.IFSSolidGreen = k.Green;
    Params.IFSSolidBlue = k.Blue;
    Params.IFSquick = k.Quick;
}

void TIFSFractal::CheckSpotFile(const IniFile &ini)
{
    // A throwaway TNullFractal takes the base and palette keys, so their read errors surface
    // without changing this document; the IFS keys are then read and discarded.
    TNullFractal probe;
    probe.LoadFromIni(ini);
    probe.Palette->LoadFromIni(ini);
    ReadIFSKeys(ini);
}

// ---- document stream ---------------------------------------------------------------------

void TIFSFractal::SaveToStream(BinWriter &w)
{
    TBaseFractal::SaveToStream(w);
    w.lstring(ToWin1252(Name));
    // Clamped the same way as in SaveToIni, so the stored count always equals the number of
    // records that follow.
    const int32_t count = std::clamp(Count, 0, kMaxIFSMaps);
    w.i32(count);
    for (int i = 0; i < count; ++i)
        WriteIFSTransform(w, Maps[i]);
}

void TIFSFractal::ReadClassStreamPart(BinReader &r, bool apply)
{
    // The whole part is read even when apply is false, so the stream position ends past it either
    // way; nothing is stored until every record sits in the local array.
    const QString name = FromWin1252(r.lstring(kMaxIFSNameBytes));
    const int32_t stored = r.i32();
    // The document holds 100 maps: records beyond them are read and dropped.
    const int32_t count = std::clamp(stored, 0, kMaxIFSMaps);
    TIFSTransform maps[kMaxIFSMaps];
    for (int i = 0; i < count; ++i)
        maps[i] = ReadIFSTransform(r);
    if (stored > kMaxIFSMaps)
        r.skip(static_cast<size_t>(stored - kMaxIFSMaps) * sizeof(TIFSTransform));
    if (!apply)
        return;
    Name = name;
    Count = count;
    std::copy(maps, maps + count, Maps);
}

// ---- recolouring -------------------------------------------------------------------------

void TIFSFractal::Recolor()
{
    // Recolouring needs the kept counts, three floats per pixel of which only the first (the hit
    // count) is used, and a bitmap to write into.
    if (!HoldsFloatsPerPixel(3) || !Bits)
        return;
    const int32_t sw = StoredWidth(), sh = StoredHeight();
    // Palette, levels and texture are captured once, so every pixel of this pass uses the same
    // ones.
    const std::shared_ptr<const TFPal> pal = Palette->Snapshot();
    const TColorNormalizator levels = *Levels;
    const TTextureSnapshot tex = Texture->Snapshot();
    const uint32_t infinity = pal->InfinityPixel();
    const bool solid = Params.IFSColorStyle == 1;
    const uint32_t solidColor = SolidColorOf(Params);
    const float limit = static_cast<float>(Params.MaxIter);
    for (int32_t y = 0; y < sh; ++y) {
        // The float buffer is indexed top-down and Bits bottom-up: float row y lands in bitmap row
        // sh - 1 - y.
        const float *f = FloatData + static_cast<int64_t>(y) * sw * 3;
        uint8_t *row = Bits + static_cast<int64_t>(sh - 1 - y) * RowBytes();
        for (int32_t x = 0; x < sw; ++x, f += 3) {
            const float count = f[0];
            uint32_t c;
            // The negated test sends a zero, a negative or a NaN count to the colour for 0.
            if (!(count > 0))
                c = pal->GetColorPixel(0, 0, 0, 1);
            else if (solid)
                c = solidColor;
            else
                c = pal->GetColorPixel(count, count, count, limit);
            c = levels.ApplyLevels(c);
            c = tex.MergePixel(x, y, c, infinity);
            // The low byte goes first, so a 0x00RRGGBB value is stored as B, G, R.
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    Paint();
    SetAntialiasMode(0);
}

// ---- renders -----------------------------------------------------------------------------

void TIFSFractal::FillJob(TIFSRenderJob &job)
{
    FillPointJob(*this, job);
    job.MaxIter = GetMaxIter();
    job.ColorStyle = Params.IFSColorStyle;
    job.SolidColor = SolidColorOf(Params);
    job.Quick = Params.IFSquick;
    // The job gets its own copy of the maps in use, so later edits to the document do not reach a
    // running render.
    const int32_t count = std::clamp(Count, 0, kMaxIFSMaps);
    job.Maps.assign(Maps, Maps + count);
    job.Centering = Centering != 0;
}

TCustomFractalThread *TIFSFractal::MakeThread(TCustomFractal *document)
{
    // A document that is not an IFS document gets no thread: nullptr.
    auto *doc = dynamic_cast<TIFSFractal *>(document);
    if (!doc)
        return nullptr;
    TIFSRenderJob job;
    doc->FillJob(job);
    auto *thread = new TIFSThread(job);
    doc->Paint(); // the prepared background
    return thread;
}

// ---- TIFSThread --------------------------------------------------------------------------

TIFSThread::TIFSThread(const TIFSRenderJob &job)
    : TPointPlotThread(job), maps_(job.Maps), centering_(job.Centering)
{
}

bool TIFSThread::Step(const TIFSTransform *maps, int32_t count, float r, float &x, float &y)
{
    // The running sum stays a float, widened only for each addition, so it is compared with r at
    // r's own precision.
    float sum = 0;
    for (int32_t k = 0; k < count; ++k) {
        const TIFSTransform &m = maps[k];
        sum = static_cast<float>(static_cast<long double>(sum) + m.P);
        // The first map whose running sum reaches r is taken. Fern example: p 0.01, 0.85, 0.07,
        // 0.07 and r = 0.5 give sums 0.01 and then 0.86, so map 2 applies.
        if (r > sum)
            continue;
        // Both new coordinates come from the old point; they are evaluated in long double and
        // rounded to float once each.
        const long double ox = x, oy = y;
        const float nx = static_cast<float>(m.A * ox + m.B * oy + m.E);
        const float ny = static_cast<float>(m.C * ox + m.D * oy + m.F);
        if (!std::isfinite(nx) || !std::isfinite(ny))
            return false; // a faulting map: the point stays, this step is dropped
        x = nx;
        y = ny;
        return true;
    }
    return true; // beyond every probability: the point stays where it is
}

void TIFSThread::Compute()
{
    if (!CanPlot())
        return;
    const TPointRenderJob &J = Job();
    const TRenderTarget &T = Target();
    // View units per pixel step: the view width spans Width - 1 steps, so a width of 10 over 501
    // pixels gives 0.02.
    const float s = static_cast<float>(J.ViewW / static_cast<long double>(T.Width - 1));
    const TIFSTransform *maps = maps_.data();
    const int32_t count = static_cast<int32_t>(maps_.size());

    float x = 0.001f, y = 0.001f;
    float shiftX = 0, shiftY = 0;
    // The pre-pass runs 1000 steps and takes the centre of the bounding box of their finite points
    // as the shift; the point keeps moving, so the main loop continues from where the pre-pass
    // stopped.
    if (centering_) {
        // If no step succeeds the bounds stay inverted and the shift works out to -1000 - (-2000)
        // × 0.5 = 0.
        float minX = 1000, minY = 1000, maxX = -1000, maxY = -1000;
        for (int i = 0; i < 1000; ++i) {
            if (!Step(maps, count, Random.NextFloat(), x, y))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        shiftX = maxX - (maxX - minX) * 0.5f;
        shiftY = maxY - (maxY - minY) * 0.5f;
    }

    const bool onceOnly = J.ColorStyle == 1;
    // MaxIter holds the point count in hundreds; the inclusive loop makes n + 1 steps, and a stop
    // request ends it between steps.
    const int64_t n = static_cast<int64_t>(J.MaxIter) * 100;
    for (int64_t i = 0; i <= n && !Terminated(); ++i) {
        StepProgress(i, n);
        // A failed step plots nothing but still counts toward progress.
        if (Step(maps, count, Random.NextFloat(), x, y)) {
            int32_t column, row;
            // The shift recentres each point before PixelOf places it in the view; a point PixelOf
            // rejects is not plotted.
            if (PixelOf(static_cast<long double>(x) - shiftX, static_cast<long double>(y) - shiftY,
                        J.ViewX, J.ViewY, s, column, row))
                Plot(column, row, onceOnly);
        }
        StepDrawn(i);
    }
}
