/*
 * Implements the escape-time document: its class registration, the choice of kernel pair for its
 * precision, pixel-to-point mapping and panning under a free rotation, and the spot-file keys and
 * stream part it adds to the base document. Loading reads every key into a copy of the parameters
 * and applies them only once all reads have succeeded. A render starts from a job that FillJob
 * builds, and FillJob judges automatic precision again whenever the size or view width changed
 * since the last judgement. The Julia variant differs only in the thread class it starts.
 */
#include "engine/mandelfractal.h"

#include <limits>

#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/fractalthread.h"
#include "engine/texture.h"
#include "kernels/formulatable.h"
#include "kernels/kernel.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <cmath>
#include <stdexcept>

namespace {

const QString kFractal = QStringLiteral("Fractal");
const QString kDrawSize = QStringLiteral("DrawSize");
constexpr long double kPi = 3.14159265358979323846264338327950288L;

// A float key: the default when the key is missing or empty; a value that is not a number is
// an error of the file.
long double ReadFloatKey(const IniFile &ini, const QString &key, long double def)
{
    return ini.readFloatStrict(kFractal, key, def);
}

float ReadSingleKey(const IniFile &ini, const QString &key, long double def)
{
    return ini.readSingleStrict(kFractal, key, static_cast<float>(def));
}

// The constructor coefficients A1..M1 in key order.
float TFormulaParams::*const kConstructorFields[13] = {
    &TFormulaParams::ConstructorA1, &TFormulaParams::ConstructorB1, &TFormulaParams::ConstructorC1,
    &TFormulaParams::ConstructorD1, &TFormulaParams::ConstructorE1, &TFormulaParams::ConstructorF1,
    &TFormulaParams::ConstructorG1, &TFormulaParams::ConstructorH1, &TFormulaParams::ConstructorI1,
    &TFormulaParams::ConstructorJ1, &TFormulaParams::ConstructorK1, &TFormulaParams::ConstructorL1,
    &TFormulaParams::ConstructorM1,
};

QString ConstructorKey(int i)
{
    // Index 0 gives "ConstructorA1" and index 12 gives "ConstructorM1", in the same order as
    // kConstructorFields.
    return QStringLiteral("Constructor") + QChar('A' + i) + QStringLiteral("1");
}

} // namespace

void RegisterEscapeTimeDocuments()
{
    RegisterDocumentClass(TDocumentKind::Mandel, "TMandelFractal", [](IPaintPanel *panel) {
        return std::unique_ptr<TCustomFractal>(new TMandelFractal(panel));
    });
}

// ---- TMandelFractal ----------------------------------------------------------------------

TMandelFractal::TMandelFractal(IPaintPanel *panel) : TBaseFractal(panel)
{
    ThreadClass = &TMandelFractal::MakeThread;
    Extension = QStringLiteral("frs");
    SetNumber(0);
    Rotation = 0;
    // The settings' precision, selected also when it is automatic.
    Precision = (Settings ? *Settings : FractalSettings()).Precision;
    // Selecting here sets entryIndex_ before any render; with automatic precision FillJob judges
    // again once the size or view width differs.
    SelectEntries();
}

TMandelFractal::~TMandelFractal()
{
    Stop(); // the render reads this document's fields
}

int32_t TMandelFractal::AutomaticEntryIndex(long double pixelSize)
{
    // For example, a pixel size of 0.005 gives 0 (single), 1e-10 gives 1 (double), and 1e-20 or
    // any negative size gives 2 (extended).
    if (pixelSize < 1e-16L)
        return 2;
    if (pixelSize < 1e-7L)
        return 1;
    return 0;
}

void TMandelFractal::SetPrecision(int32_t value)
{
    // An unchanged value returns at once, so setting 0 again does not judge anew; FillJob covers
    // that case.
    if (value == Precision)
        return;
    Precision = value;
    SelectEntries();
}

void TMandelFractal::SelectEntries()
{
    int32_t index;
    switch (Precision) {
    case 1:
    case 2:
    case 3:
        index = Precision - 1;
        break;
    case 0: {
        // Pixel size ViewW / (Width - 1): a document that has no size yet (width 0) gets a
        // negative one and so the extended kernels, whatever its view.
        const long double steps = static_cast<long double>(Width) - 1;
        // For example, Width 801 and ViewW 4 give steps 800 and a pixel size of 0.005, so index 0.
        // Width 1 gives steps 0, so ViewW itself is judged. Width 0 gives steps -1, so the size is
        // negative.
        index = AutomaticEntryIndex(steps != 0 ? ViewW / steps : ViewW);
        judgedWidth_ = Width;
        judgedViewW_ = ViewW;
        break;
    }
    default:
        return; // stored; the kernels stay
    }
    entryIndex_ = index;
    SelectFormulaEntries(index);
}

void TMandelFractal::SetFilter(int32_t n)
{
    if (n == Params.Filter)
        return;
    // The running render reads Filter, so it is stopped before the change and a new calculation
    // starts afterwards; an unchanged value does neither.
    Stop();
    Params.Filter = n;
    Calculate();
}

void TMandelFractal::SetParamByIndex(int32_t code, const QVariant &value)
{
    // The base class handles its own codes first. The codes here are not in letter order: 16..20
    // are A1..E1, 11..15 are F1..J1, 25..27 are K1..M1, and 39 sets the precision together with
    // its kernels.
    TBaseFractal::SetParamByIndex(code, value);
    TFormulaParams &P = Params;
    switch (code) {
    case 16: VariantFloat(value, P.ConstructorA1); break;
    case 17: VariantFloat(value, P.ConstructorB1); break;
    case 18: VariantFloat(value, P.ConstructorC1); break;
    case 19: VariantFloat(value, P.ConstructorD1); break;
    case 20: VariantFloat(value, P.ConstructorE1); break;
    case 11: VariantFloat(value, P.ConstructorF1); break;
    case 12: VariantFloat(value, P.ConstructorG1); break;
    case 13: VariantFloat(value, P.ConstructorH1); break;
    case 14: VariantFloat(value, P.ConstructorI1); break;
    case 15: VariantFloat(value, P.ConstructorJ1); break;
    case 25: VariantFloat(value, P.ConstructorK1); break;
    case 26: VariantFloat(value, P.ConstructorL1); break;
    case 27: VariantFloat(value, P.ConstructorM1); break;
    case 39: SetPrecision(VariantInt(value)); break;
    default: break;
    }
}

void TMandelFractal::PixelToPoint(long double px, long double py, long double &re, long double &im) const
{
    // A document with no width has no pixel scale, so every pixel maps to the view origin and no
    // division by zero occurs.
    if (Width <= 0) {
        re = ViewX;
        im = ViewY;
        return;
    }
    // ViewX is the left edge and ViewY the top edge, and k is view units per pixel. For example,
    // Width 100, Height 50, ViewW 4, ViewX -2, ViewY 1 and Rotation 0 give k 0.04 and centre (0,
    // 0), so pixel (0, 0) maps to (-2, 1).
    const long double a = -static_cast<long double>(Rotation) * kPi / 180;
    const long double k = ViewW / Width;
    const long double cx = ViewX + k * Width / 2;
    const long double cy = ViewY - k * Height / 2;
    const long double ux = (px - Width / 2.0L) * k;
    const long double uy = (Height / 2.0L - py) * k;
    const long double ca = std::cos(a), sa = std::sin(a);
    re = cx + ux * ca + uy * sa;
    im = cy - ux * sa + uy * ca;
}

void TMandelFractal::Pan(long double dx, long double dy)
{
    // The offset is turned by the view's rotation. At 0 degrees ViewX grows by dx and ViewY falls
    // by dy, because ViewY is the top edge and dy counts downwards.
    const long double b = static_cast<long double>(Rotation) * kPi / 180;
    const long double cb = std::cos(b), sb = std::sin(b);
    ViewX = ViewX + dx * cb + dy * sb;
    ViewY = ViewY + dx * sb - dy * cb;
    Calculate();
}

void TMandelFractal::Recolor()
{
    // When colouring fails nothing is painted and the supersampling mode stays.
    if (!ColorFromFloats(std::numeric_limits<float>::infinity(), true))
        return;
    Paint();
    // The kept floats hold one sample per pixel.
    SetAntialiasMode(0);
}

void TMandelFractal::Assign(const TCustomFractal &source)
{
    TBaseFractal::Assign(source);
    // The base class has already copied its part. The self-check keeps SetPrecision away from a
    // copy onto itself, and the cast leaves Rotation and Precision unchanged for sources of other
    // classes.
    if (&source == this)
        return;
    if (const auto *src = dynamic_cast<const TMandelFractal *>(&source)) {
        Rotation = src->Rotation;
        // Going through SetPrecision reselects this document's kernel pair when the value differs.
        SetPrecision(src->Precision);
    }
}

// ---- spot file ---------------------------------------------------------------------------

void TMandelFractal::SaveToIni(IniFile &ini)
{
    TBaseFractal::SaveToIni(ini);
    const TFormulaParams &P = Params;
    auto f = [&](const char *key, long double v) { ini.writeFloat(kFractal, QLatin1String(key), v); };
    auto i = [&](const char *key, int v) { ini.writeInteger(kFractal, QLatin1String(key), v); };
    auto b = [&](const char *key, bool v) { ini.writeBool(kFractal, QLatin1String(key), v); };
    i("Precision", Precision);
    f("P1real", P.P1real);
    f("P1imag", P.P1imag);
    f("P2real", P.P2real);
    f("P2imag", P.P2imag);
    f("P3real", P.P3real);
    f("P3imag", P.P3imag);
    f("P4real", P.P4real);
    f("P4imag", P.P4imag);
    f("PJreal", P.PJreal);
    f("PJimag", P.PJimag);
    i("Function1", P.Function1);
    i("Function2", P.Function2);
    // Rotation 10 tells LoadFromIni that the angle is stored in Rotation_free; the values 0..3 are
    // read as quarter turns.
    i("Rotation", 10);
    f("Rotation_free", Rotation);
    f("BailOut", P.BailOut);
    b("F-Set", P.FMethod);
    b("JulieSet", P.JulieSet);
    b("Inverted", P.Inverted);
    i("Transformer", P.Transformer);
    i("Filter", P.Filter);
    f("Strange", P.Strange);
    b("KeepBlk", P.KeepBlk);
    b("NoOutside", P.NoOutside);
    b("Filter only", P.FilterOnly);
    i("ST_Number", P.ST_Number);
    for (int k = 0; k < 13; ++k)
        ini.writeFloat(kFractal, ConstructorKey(k), P.*kConstructorFields[k]);
}

void TMandelFractal::LoadFromIni(const IniFile &ini)
{
    TBaseFractal::LoadFromIni(ini);

    // Everything is read first, so that a value that is not a number changes nothing here.
    TFormulaParams P = Params;
    const int32_t number = GetNumber();
    // Formulas 3000 and 3100 default both functions to 0, and numbers 0..999 take their defaults
    // from the formula table; for any other number the current functions stay.
    if (number == 3000 || number == 3100) {
        P.Function1 = ini.readInteger(kFractal, QStringLiteral("Function1"), 0);
        P.Function2 = ini.readInteger(kFractal, QStringLiteral("Function2"), 0);
    } else if (number >= 0 && number <= 999) {
        const TFormulaInfo &row = FormulaTable[static_cast<size_t>(FormulaIndexOf(number))];
        P.Function1 = ini.readInteger(kFractal, QStringLiteral("Function1"), row.DefaultFn1);
        P.Function2 = ini.readInteger(kFractal, QStringLiteral("Function2"), row.DefaultFn2);
    }
    P.BailOut = ReadSingleKey(ini, QStringLiteral("BailOut"), 4);
    P.FMethod = ini.readBool(kFractal, QStringLiteral("F-Set"), false);
    P.JulieSet = ini.readBool(kFractal, QStringLiteral("JulieSet"), false);
    P.Inverted = ini.readBool(kFractal, QStringLiteral("Inverted"), false);
    P.Transformer = ini.readInteger(kFractal, QStringLiteral("Transformer"), 0);
    P.Filter = ini.readInteger(kFractal, QStringLiteral("Filter"), 0);
    P.Strange = ReadSingleKey(ini, QStringLiteral("Strange"), 0.01L);
    P.KeepBlk = ini.readBool(kFractal, QStringLiteral("KeepBlk"), false);
    P.NoOutside = ini.readBool(kFractal, QStringLiteral("NoOutside"), false);
    P.FilterOnly = ini.readBool(kFractal, QStringLiteral("Filter only"), false);
    // A file without the key gets precision 2 (single); it is applied below only when the settings
    // allow it.
    const int32_t precision = ini.readInteger(kFractal, QStringLiteral("Precision"), 2);
    P.ST_Number = ini.readInteger(kFractal, QStringLiteral("ST_Number"), 0);
    const int32_t xSize = ini.readInteger(kDrawSize, QStringLiteral("X_Size"), 300);
    const int32_t ySize = ini.readInteger(kDrawSize, QStringLiteral("Y_Size"), 300);
    // A missing key counts as 10, so Rotation_free is read; for quarter-turn values that key is
    // ignored.
    const int32_t rotation = ini.readInteger(kFractal, QStringLiteral("Rotation"), 10);
    const float rotationFree =
        rotation == 10 ? ReadSingleKey(ini, QStringLiteral("Rotation_free"), 0) : 0.0f;
    P.P1real = ReadSingleKey(ini, QStringLiteral("P1real"), 0);
    P.P1imag = ReadSingleKey(ini, QStringLiteral("P1imag"), 0);
    P.P2real = ReadSingleKey(ini, QStringLiteral("P2real"), 0);
    P.P2imag = ReadSingleKey(ini, QStringLiteral("P2imag"), 0);
    P.P3real = ReadSingleKey(ini, QStringLiteral("P3real"), 0);
    P.P3imag = ReadSingleKey(ini, QStringLiteral("P3imag"), 0);
    P.P4real = ReadSingleKey(ini, QStringLiteral("P4real"), 0);
    P.P4imag = ReadSingleKey(ini, QStringLiteral("P4imag"), 0);
    P.PJreal = ReadFloatKey(ini, QStringLiteral("PJreal"), 0);
    P.PJimag = ReadFloatKey(ini, QStringLiteral("PJimag"), 0);
    for (int k = 0; k < 13; ++k)
        P.*kConstructorFields[k] = ReadSingleKey(ini, ConstructorKey(k), (k == 0 || k == 2) ? 1 : 0);
    SanitizeCodes(P);

    // Assignment happens only after every read has succeeded, so a value that is not a number
    // leaves Params untouched.
    Params = P;
    // With AlwDefPrec set, the file's precision is ignored and the document keeps its current one.
    if (!(Settings ? *Settings : FractalSettings()).AlwDefPrec)
        SetPrecision(precision);

    // Older files stored the rotation in quarter turns; a quarter turn of a wide image also
    // moved its view.
    const auto quarterShift = [&] {
        if (xSize <= 0)
            return; // no width to scale by: the view stays
        // For example, xSize 400, ySize 300 and ViewW 4 give d = (300 - 400) * 0.01 * 0.5 = -0.5,
        // so both ViewX and ViewY fall by 0.5; a square image gives d 0.
        const long double d = (static_cast<long double>(ySize) - xSize) * (ViewW / xSize) * 0.5L;
        ViewX += d;
        ViewY += d;
    };
    switch (rotation) {
    case 0: Rotation = 0; break;
    case 1: Rotation = 90; quarterShift(); break;
    case 2: Rotation = 180; break;
    case 3: Rotation = 270; quarterShift(); break;
    case 10: Rotation = rotationFree; break;
    default: break; // unknown: the rotation stays as it was
    }
}

// ---- document stream ---------------------------------------------------------------------

void TMandelFractal::SaveToStream(BinWriter &w)
{
    // After the base part come the float rotation and then the 32-bit precision;
    // ReadClassStreamPart reads them in the same order.
    TBaseFractal::SaveToStream(w);
    w.f32(Rotation);
    w.i32(Precision);
}

void TMandelFractal::ReadClassStreamPart(BinReader &r, bool apply)
{
    // Both values are read even when apply is false, so the stream moves past this part either
    // way; a non-finite rotation is refused.
    const float rotation = r.finiteF32("Rotation_free");
    const int32_t precision = r.i32();
    if (!apply)
        return;
    Rotation = rotation;
    SetPrecision(precision);
}

// ---- renders -----------------------------------------------------------------------------

void TMandelFractal::FillJob(TEscapeRenderJob &job)
{
    // Automatic precision is judged for the size and view this render has.
    if (Precision == 0 && (Width != judgedWidth_ || ViewW != judgedViewW_))
        SelectEntries();
    // The job carries a copy of Params and also a pointer to this document's own record.
    FillRenderJob(*this, job);
    job.Params = Params;
    job.Record = &Params;
    // While no pair has been selected (entryIndex_ -1), the kernel fields stay as FillRenderJob
    // left them.
    if (entryIndex_ >= 0 && entryIndex_ <= 2) {
        job.CalcFormula = FormulaEntries[entryIndex_].CalcFormula;
        job.ApplyFilter = FormulaEntries[entryIndex_].ApplyFilter;
    }
    job.Rotation = Rotation;
}

TCustomFractalThread *TMandelFractal::MakeThread(TCustomFractal *document)
{
    auto *doc = dynamic_cast<TMandelFractal *>(document);
    // A document of another class gets no thread.
    if (!doc)
        return nullptr;
    TEscapeRenderJob job;
    doc->FillJob(job);
    return new TMandelThread(job);
}

// ---- TJuliaFractal -----------------------------------------------------------------------

TJuliaFractal::TJuliaFractal(IPaintPanel *panel) : TMandelFractal(panel)
{
    // Only the thread class differs from the escape-time document.
    ThreadClass = &TJuliaFractal::MakeThread;
    Extension = QStringLiteral("never saved");
}

TCustomFractalThread *TJuliaFractal::MakeThread(TCustomFractal *document)
{
    // The cast requires a TJuliaFractal, so a plain TMandelFractal gets no thread here.
    auto *doc = dynamic_cast<TJuliaFractal *>(document);
    if (!doc)
        return nullptr;
    TEscapeRenderJob job;
    doc->FillJob(job);
    return new TJuliaThread(job);
}
