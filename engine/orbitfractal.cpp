/*
 * Provides the orbit fractal documents. Each row of a table of point maps moves one orbit point
 * per call, and the document class saves, loads and renders them. A document fills a render job
 * from its parameters and the map found by formula number. The thread then iterates that map
 * MaxIter×1000 times, plotting each point it lands on. At the end the thread stores its final
 * point and running value in a hand-over object shared under a mutex; the document takes them on
 * Stop and FillJob, while Assign and SaveToStream read them without taking.
 */
#include "engine/orbitfractal.h"

#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "kernels/formulatable.h"
#include "platform/binstream.h"
#include "platform/fpfault.h"
#include "platform/inifile.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Section name of every spot-file key read or written in this file.
const QString kFractal = QStringLiteral("Fractal");
constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Sine, cosine and tangent give 0 for arguments too large for the processor's instructions.
inline long double Sin(long double v) { return (std::isnan(v) || !TrigOutOfRange(v)) ? std::sin(v) : 0.0L; }
inline long double Cos(long double v) { return (std::isnan(v) || !TrigOutOfRange(v)) ? std::cos(v) : 0.0L; }
inline long double Tan(long double v) { return (std::isnan(v) || !TrigOutOfRange(v)) ? std::tan(v) : 0.0L; }

// +1 for x >= 0, -1 otherwise (also for a value that is not a number).
inline long double SignOf(double x) { return x >= 0 ? 1.0L : -1.0L; }

// Keeps a coordinate within ±10000, so 12345 becomes 10000 and −20000 becomes −10000.
inline long double Clamp10000(long double v)
{
    if (v > 10000)
        return 10000;
    if (v < -10000)
        return -10000;
    return v;
}

// Builds a length-prefixed field of N bytes, with byte 0 holding the length, the text following it
// and the rest left zero; with N = 36 a 50-character name keeps 35 characters.
template <size_t N> std::array<uint8_t, N> ShortText(const char *text)
{
    std::array<uint8_t, N> a{};
    const size_t n = std::min(std::strlen(text), N - 1);
    a[0] = static_cast<uint8_t>(n);
    std::memcpy(a.data() + 1, text, n);
    return a;
}

template <size_t N> QString TextOf(const std::array<uint8_t, N> &a)
{
    // The length byte is capped at N − 1 again, so a field filled elsewhere can never be read past
    // its array.
    const size_t n = std::min<size_t>(a[0], N - 1);
    return FromWin1252(QByteArray(reinterpret_cast<const char *>(a.data() + 1), static_cast<qsizetype>(n)));
}

TOrbitFormula Row(int32_t number, const char *name, TOrbitMapFunc map, float x, float y, float w,
                  int32_t pairs, uint8_t seed, const char *description)
{
    TOrbitFormula f;
    f.Number = number;
    f.Map = map;
    f.Name = ShortText<36>(name);
    f.X = x;
    f.Y = y;
    f.W = w;
    f.Pairs = pairs;
    f.Seed = seed;
    f.Description = ShortText<131>(description);
    return f;
}

// A text field of the stream form: the length byte is checked against the field.
template <size_t N> std::array<uint8_t, N> ReadText(BinReader &r)
{
    std::array<uint8_t, N> a{};
    // All N bytes are read before the check so the stream stays aligned; a length above N − 1
    // throws instead of being trimmed.
    r.bytes(a.data(), N);
    if (a[0] > N - 1)
        throw StreamError("orbit formula text longer than its field");
    std::fill(a.begin() + 1 + a[0], a.end(), 0); // bytes beyond the text mean nothing
    return a;
}

} // namespace

// ---- the maps ----------------------------------------------------------------------------

namespace OrbitMaps {

void Hopalong1(TFormulaParams &P, TRenderRandom &, bool)
{
    // Both coordinates are read before either is written, so the new Y uses the old X.
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real, b = P.P1imag, c = P.P2real;
    P.OrbitPointX = y - SignOf(x) * Sin(std::fabs(b * x - c));
    P.OrbitPointY = a - x;
}

void Hopalong2(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real, b = P.P1imag, c = P.P2real;
    P.OrbitPointX = y - SignOf(x) * std::sqrt(std::fabs(b * x - c));
    P.OrbitPointY = a - x;
}

void Hopalong3(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real, b = P.P1imag, c = P.P2real;
    const long double t = std::fabs(b * x - c);
    // The sign of x picks tan for x >= 0 and sin otherwise, so x = 0 takes the tan branch.
    P.OrbitPointX = x >= 0 ? y - Tan(t) : y + Sin(t);
    P.OrbitPointY = a - x;
}

void Hopalong4(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real, b = P.P1imag;
    // The new Y is built from the new X: from (1, 0) with a = b = 0, nx = 0 − Sin(0) = 0 and ny =
    // 0 − 1 = −1.
    const long double nx = y - SignOf(x) * Sin(std::fabs(a * x - b));
    P.OrbitPointX = nx;
    P.OrbitPointY = nx - x;
}

void Hopalong5(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real, b = P.P1imag;
    // There is no sine or root here: with a = 1, b = 0 and the point (2, 3), the next point is (3
    // − 2, −2) = (1, −2).
    P.OrbitPointX = y - SignOf(x) * (a * x - b);
    P.OrbitPointY = -static_cast<long double>(x);
}

void Hopalong6(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real, b = P.P1imag, c = P.P2real;
    // Unlike Hopalong1, the sine's argument keeps its sign.
    P.OrbitPointX = y - SignOf(x) * Sin(b * x - c);
    P.OrbitPointY = a - x;
}

void Pickover(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real;
    const long double lx = x, ly = y;
    // Both new coordinates come from the old ones, lx and ly.
    P.OrbitPointX = lx - a * Sin(ly + Sin(3 * ly));
    P.OrbitPointY = ly + a * Sin(lx + Sin(3 * lx));
}

void Feather(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double a = P.P1real;
    const long double lx = x;
    // e = 2 − 2a; the second half uses the new X, so with a = 1 and e = 0 the map reduces to nx =
    // y + x and ny = nx − x = y.
    const double e = static_cast<double>(2 - 2 * a);
    const double t = static_cast<double>(a * lx + e * lx * lx / (lx * lx + 1 + 1e-25L));
    const long double nx = y + static_cast<long double>(t);
    const double u = static_cast<double>(a * nx + e * nx * nx / (nx * nx + 1));
    const long double ny = u - lx;
    P.OrbitPointX = Clamp10000(nx);
    P.OrbitPointY = Clamp10000(ny);
}

// P1real picks the variant in tenths after truncation by TruncToInt32: 0.35 gives 3 and 0.95 gives
// 9, while 1.0 or more gives 10 or more, which falls to the default and keeps f.
int32_t AtriatixCase(float a) { return TruncToInt32(static_cast<long double>(a) * 10); }

void Atriatix(TFormulaParams &P, TRenderRandom &random, bool testFaults)
{
    // FilterValues[0] carries the running value f from step to step and, through the hand-over,
    // across renders; 0 is taken as unset and replaced by 1.
    double f = P.FilterValues[0];
    if (f == 0) {
        f = 1;
        P.FilterValues[0] = f;
    }
    double x = static_cast<double>(P.OrbitPointX);
    const double y = static_cast<double>(P.OrbitPointY);
    const long double s = SignOf(x);
    const long double b = P.P1imag, c = P.P2real, d = P.P2imag;
    // In the JulieSet variant x is lowered by 5e-5·|x|/r, where r is the point's distance from the
    // origin, before the step.
    if (P.JulieSet) {
        const long double lx = x, ly = y;
        x = static_cast<double>(lx - 5e-5L * lx * s / std::sqrt(lx * lx + ly * ly));
        // A fault so far leaves the step to the caller, which sets the point to (0, 0).
        if (testFaults && FpFaultRaised())
            return;
    }

    // Faults from here on are absorbed below.
    const double x0 = x;
    // X mixes y, scaled by 1 + c/100, with f: with c = 0, y = 2 and f = 1, X = 3 and X2 = 9.
    const long double X = (0.01L * c + 1) * y + f;
    const long double X2 = X * X;
    long double nf;
    bool changed = true;
    // Continuing that example, case 0 gives nf = b·3 + (1 − b)·9/10, which is 1.5 + 0.45 = 1.95
    // for b = 0.5.
    switch (AtriatixCase(P.P1real)) {
    case 0: nf = b * X + (1 - b) * X2 / (X2 + 1); break;
    case 1: nf = b * X + 2 * (1 - b) * s * X2 / (X2 + 1); break;
    case 2: nf = Sin(X) + s * (b * X + (1 - b) * X2) / (X2 + 1); break;
    case 3: nf = Sin(b * X) + s * (b * X + 2 * (1 - b) * X2) / (X2 + 1); break;
    case 4: nf = -0.05L * b * X + (kPi - b) * b * X2 / (X2 + 1); break;
    case 5: nf = Sin(X + kPi) * b * X + s * b; break;
    case 6: nf = Sin(X) * Sin(X + kPi) + s * b; break;
    case 7: nf = Sin(1 / X) + s * b; break;
    case 8: nf = Sin(Sin(X + kPi) + kPi) + 2 * kPi * s * b + kPi; break;
    case 9: nf = Cos(X) + 2 * kPi * s * b + kPi + Sin(Sin(X + kPi) + kPi); break;
    default: nf = f; changed = false; break;
    }
    bool fault = false;
    // nf is narrowed to double before the flags are tested, so a fault raised by that narrowing
    // also keeps the old f.
    if (changed) {
        const double stored = static_cast<double>(nf);
        fault = testFaults && FpFaultRaised();
        if (!fault)
            f = stored; // a faulting value is never stored
    }
    // nx is X itself; ny uses the possibly updated f, the x after the JulieSet shift and d.
    long double nx = X, ny = 0;
    if (!fault) {
        ny = static_cast<long double>(f) - x0 + d;
        fault = testFaults && FpFaultRaised();
    }
    // After a fault the point restarts at random coordinates, f is replaced only once it exceeds
    // 1e10, and the flags are cleared so the next step starts clean.
    if (fault) {
        if (std::fabs(f) > 1e10)
            f = random.NextDouble();
        nx = random.NextDouble();
        ny = random.NextDouble();
        FpClearFaults();
    }
    nx = Clamp10000(nx);
    ny = Clamp10000(ny);
    // Past ±60 a coordinate folds to |v| − 60, which also turns it positive: −75 becomes 15 and
    // 10000 becomes 9940.
    if (std::fabs(nx) > 60)
        nx = std::fabs(nx) - 60;
    if (std::fabs(ny) > 60)
        ny = std::fabs(ny) - 60;
    P.OrbitPointX = nx;
    P.OrbitPointY = ny;
    P.FilterValues[0] = f;
}

void Henon(TFormulaParams &P, TRenderRandom &, bool)
{
    const double x = static_cast<double>(P.OrbitPointX), y = static_cast<double>(P.OrbitPointY);
    const long double tmp = static_cast<long double>(y) / static_cast<long double>(P.P1imag);
    // From (0, 1) with P1 = (1.4, 1), tmp = 1, so the next point is (1, 0 − 1 + 1.4) = (1, 0.4).
    P.OrbitPointY = x - 1 + P.P1real * tmp * tmp;
    P.OrbitPointX = tmp;
}

} // namespace OrbitMaps

// ---- the table ---------------------------------------------------------------------------

const std::array<TOrbitFormula, kOrbitFormulaCount> OrbitFormulaTable = [] {
    using namespace OrbitMaps;
    const char *orbital = "Orbital.";
    // Rows are found by Number, not by position, so order matters only for row 0, which a new
    // document starts with.
    return std::array<TOrbitFormula, kOrbitFormulaCount>{
        Row(500, "Orbital: Hopalong 1", &Hopalong1, -4, 4, 8, 2, 1, orbital),
        Row(501, "Orbital: Hopalong 2", &Hopalong2, -4, 4, 8, 2, 1, orbital),
        Row(502, "Orbital: Hopalong 3", &Hopalong3, -4, 4, 8, 2, 1, orbital),
        Row(503, "Orbital: Hopalong 4", &Hopalong4, -100, 100, 200, 1, 1, orbital),
        Row(507, "Orbital: Hopalong 5", &Hopalong5, -7, 7, 13, 1, 1, orbital),
        Row(508, "Orbital: Hopalong 6", &Hopalong6, -100, 100, 200, 2, 1, orbital),
        Row(504, "Orbital: Pickover", &Pickover, -100, 100, 200, 1, 1, orbital),
        Row(506, "Orbital: Feather", &Feather, -10, 10, 20, 1, 1, orbital),
        Row(509, "Orbital: Atriatix", &Atriatix, -10, 10, 20, 2, 1,
            "variation of the program by Maren Halvorn"),
        Row(510, "Henon Map", &Henon, -2.2f, 2.2f, 4.4f, 1, 0,
            "tmp=Z.imag/P1.imag; Z.imag=Z.real-1+P1.real*tmp*tmp; Z.real=tmp"),
    };
}();

// A linear scan over the table; null for an unknown number, which callers turn into a null map.
const TOrbitFormula *OrbitFormulaOf(int32_t number)
{
    for (const TOrbitFormula &f : OrbitFormulaTable)
        if (f.Number == number)
            return &f;
    return nullptr;
}

int ParamPairsOfFormula(int32_t number)
{
    // Formula 3000 is answered before either table is consulted; otherwise the orbit table is
    // checked before the general formula table.
    if (number == 3000)
        return 4;
    if (const TOrbitFormula *orbit = OrbitFormulaOf(number))
        return orbit->Pairs;
    return FormulaTable[static_cast<size_t>(FormulaIndexOf(number))].ParamCount;
}

QString TOrbitFormula::NameText() const { return TextOf(Name); }
QString TOrbitFormula::DescriptionText() const { return TextOf(Description); }

// The layout is fixed, and ReadOrbitFormula reads the same order: number, a zero 4-byte slot,
// 36-byte name, three floats, pair count, seed byte and 131-byte description, 192 bytes in all.
void WriteOrbitFormula(BinWriter &w, const TOrbitFormula &f)
{
    w.i32(f.Number);
    w.i32(0); // the map is found by number, never by a stored address
    w.bytes(f.Name.data(), f.Name.size());
    w.f32(f.X);
    w.f32(f.Y);
    w.f32(f.W);
    w.i32(f.Pairs);
    w.u8(f.Seed);
    w.bytes(f.Description.data(), f.Description.size());
}

TOrbitFormula ReadOrbitFormula(BinReader &r)
{
    r.require(kOrbitRecordSize);
    TOrbitFormula f;
    f.Number = r.i32();
    r.skip(4); // the map slot of the writer's run means nothing here
    f.Name = ReadText<36>(r);
    f.X = r.f32();
    f.Y = r.f32();
    f.W = r.f32();
    f.Pairs = r.i32();
    f.Seed = r.u8();
    f.Description = ReadText<131>(r);
    // The map never comes from the stream; an unknown number leaves it null, and the render then
    // keeps plotting its start point unmoved.
    const TOrbitFormula *row = OrbitFormulaOf(f.Number);
    f.Map = row ? row->Map : nullptr;
    return f;
}

void RegisterOrbitDocuments()
{
    // Each call of the factory makes a new orbit document bound to the given panel.
    RegisterDocumentClass(TDocumentKind::Orbit, "TOrbitFractal", [](IPaintPanel *panel) {
        return std::unique_ptr<TCustomFractal>(new TOrbitFractal(panel));
    });
}

// ---- TOrbitFractal -----------------------------------------------------------------------

TOrbitFractal::TOrbitFractal(IPaintPanel *panel) : TBaseFractal(panel)
{
    // View and home start equal, so a new document shows the home view; SetNumber(500) matches the
    // formula taken from row 0.
    ThreadClass = &TOrbitFractal::MakeThread;
    Extension = QStringLiteral("fro");
    ViewX = HomeX = -7;
    ViewY = HomeY = 3.5L;
    ViewW = HomeW = 7;
    SetNumber(500);
    Formula = OrbitFormulaTable[0];
}

TOrbitFractal::~TOrbitFractal()
{
    // The qualified call runs TCustomFractal's Stop, so no hand-over state is taken into a
    // document that is being destroyed.
    TCustomFractal::Stop(); // the render was made from this document's fields
}

void TOrbitFractal::SetOrbitFormula(const TOrbitFormula &formula)
{
    // The record is copied, but its Map is always replaced by the table's map for its number, or
    // null.
    Formula = formula;
    const TOrbitFormula *row = OrbitFormulaOf(formula.Number);
    Formula.Map = row ? row->Map : nullptr;
}

void TOrbitFractal::Stop()
{
    // The final state is taken after the base Stop, so the state stored at the end of Compute is
    // picked up when it is there.
    TBaseFractal::Stop();
    TakeOrbitState();
}

void TOrbitFractal::TakeOrbitState()
{
    // The final state is moved into Params and then cleared, so each render's end state is applied
    // once; with none stored, Params stay unchanged.
    const std::lock_guard<std::mutex> hold(handOver_->Lock);
    if (!handOver_->Final)
        return;
    Params.OrbitPointX = handOver_->Final->X;
    Params.OrbitPointY = handOver_->Final->Y;
    Params.FilterValues[0] = handOver_->Final->F;
    handOver_->Final.reset();
}

TOrbitHandOver::State TOrbitFractal::OrbitState() const
{
    const std::lock_guard<std::mutex> hold(handOver_->Lock);
    // Reads without clearing: the state the next TakeOrbitState would apply, or else the current
    // Params.
    if (handOver_->Final)
        return *handOver_->Final;
    return {Params.OrbitPointX, Params.OrbitPointY, Params.FilterValues[0]};
}

void TOrbitFractal::Assign(const TCustomFractal &source)
{
    TBaseFractal::Assign(source);
    if (&source == this)
        return;
    // Point, running value and formula are copied only from another orbit document; the source's
    // pending final state takes precedence over its Params and stays in place.
    if (const auto *src = dynamic_cast<const TOrbitFractal *>(&source)) {
        const TOrbitHandOver::State s = src->OrbitState();
        Params.OrbitPointX = s.X;
        Params.OrbitPointY = s.Y;
        Params.FilterValues[0] = s.F;
        SetOrbitFormula(src->Formula);
    }
}

// ---- spot file ---------------------------------------------------------------------------

namespace {

struct TOrbitKeys
{
    float BailOut = 4;
    bool Inverted = false;
    float P1real = 0, P1imag = 0, P2real = 0, P2imag = 0;
    long double PJreal = 0, PJimag = 0;
};

TOrbitKeys ReadOrbitKeys(const IniFile &ini)
{
    // Every key is read into a local struct first, so a read that throws leaves the document as it
    // was.
    auto single = [&](const char *key, long double def) {
        return ini.readSingleStrict(kFractal, QLatin1String(key), static_cast<float>(def));
    };
    TOrbitKeys k;
    k.BailOut = single("BailOut", 4);
    k.Inverted = ini.readBool(kFractal, QStringLiteral("Inverted"), false);
    k.P1real = single("P1real", 0);
    k.P1imag = single("P1imag", 0);
    k.P2real = single("P2real", 0);
    k.P2imag = single("P2imag", 0);
    k.PJreal = ini.readFloatStrict(kFractal, QStringLiteral("PJreal"), 0);
    k.PJimag = ini.readFloatStrict(kFractal, QStringLiteral("PJimag"), 0);
    return k;
}

} // namespace

// Values are written as long double, but LoadFromIni reads BailOut, P1 and P2 back as single
// precision, so those round to float on reload.
void TOrbitFractal::SaveToIni(IniFile &ini)
{
    TBaseFractal::SaveToIni(ini);
    const TFormulaParams &P = Params;
    auto f = [&](const char *key, long double v) { ini.writeFloat(kFractal, QLatin1String(key), v); };
    f("BailOut", P.BailOut);
    ini.writeBool(kFractal, QStringLiteral("Inverted"), P.Inverted);
    f("P1real", P.P1real);
    f("P1imag", P.P1imag);
    f("P2real", P.P2real);
    f("P2imag", P.P2imag);
    f("PJreal", P.PJreal);
    f("PJimag", P.PJimag);
}

void TOrbitFractal::LoadFromIni(const IniFile &ini)
{
    const TOrbitKeys k = ReadOrbitKeys(ini); // throws before anything changes
    TBaseFractal::LoadFromIni(ini);
    TFormulaParams &P = Params;
    P.BailOut = k.BailOut;
    P.Inverted = k.Inverted;
    P.P1real = k.P1real;
    P.P1imag = k.P1imag;
    P.P2real = k.P2real;
    P.P2imag = k.P2imag;
    P.PJreal = k.PJreal;
    P.PJimag = k.PJimag;
    // The formula record is reset to the table row for the loaded number; an unknown number keeps
    // the previous record.
    if (const TOrbitFormula *row = OrbitFormulaOf(GetNumber()))
        SetOrbitFormula(*row);
}

void TOrbitFractal::CheckSpotFile(const IniFile &ini)
{
    // The file is checked without touching this document: a throwaway TNullFractal and its palette
    // load the shared keys, then the orbit keys are read and discarded, and any throw reaches the
    // caller.
    TNullFractal probe;
    probe.LoadFromIni(ini);
    probe.Palette->LoadFromIni(ini);
    ReadOrbitKeys(ini);
}

// ---- document stream ---------------------------------------------------------------------

void TOrbitFractal::SaveToStream(BinWriter &w)
{
    // The record of a render that has ended carries its final point and running value.
    const TOrbitHandOver::State s = OrbitState();
    // Params are swapped only for the base writer and then restored, so saving never applies the
    // pending state to the document itself.
    TFormulaParams kept = Params;
    Params.OrbitPointX = s.X;
    Params.OrbitPointY = s.Y;
    Params.FilterValues[0] = s.F;
    TBaseFractal::SaveToStream(w);
    Params = kept;
    // The formula record follows the base part, in the order ReadClassStreamPart reads it.
    WriteOrbitFormula(w, Formula);
}

void TOrbitFractal::ReadClassStreamPart(BinReader &r, bool apply)
{
    // The record is always read, even when apply is false, so the reader moves past it either way.
    const TOrbitFormula f = ReadOrbitFormula(r);
    if (apply)
        SetOrbitFormula(f);
}

// ---- recolouring -------------------------------------------------------------------------

void TOrbitFractal::Recolor()
{
    // When ColorFromFloats returns false, nothing is painted and the antialias mode stays as it
    // was.
    if (!ColorFromFloats(std::numeric_limits<float>::infinity(), true))
        return;
    Paint();
    SetAntialiasMode(0);
}

// ---- renders -----------------------------------------------------------------------------

void TOrbitFractal::FillJob(TOrbitRenderJob &job)
{
    // A pending state is taken first, so the job's Params carry the last render's running value;
    // the thread then resets the point itself from PJreal and PJimag.
    TakeOrbitState();
    FillPointJob(*this, job);
    job.MaxIter = GetMaxIter();
    job.ColorStyle = Params.IFSColorStyle;
    // Packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
    job.SolidColor = uint32_t(Params.IFSSolidBlue) | (uint32_t(Params.IFSSolidGreen) << 8) |
                     (uint32_t(Params.IFSSolidRed) << 16);
    job.Quick = Params.IFSquick;
    job.Params = Params;
    // The map comes from the table by the record's number, whatever the record holds.
    const TOrbitFormula *row = OrbitFormulaOf(Formula.Number);
    job.Map = row ? row->Map : nullptr;
    // The thread shares this hand-over object and stores its final state in it for the document to
    // take.
    job.HandOver = handOver_;
}

TCustomFractalThread *TOrbitFractal::MakeThread(TCustomFractal *document)
{
    // Any other document kind yields null; the job is filled before the thread is made, and the
    // thread is built from it.
    auto *doc = dynamic_cast<TOrbitFractal *>(document);
    if (!doc)
        return nullptr;
    TOrbitRenderJob job;
    doc->FillJob(job);
    auto *thread = new TOrbitThread(job);
    doc->Paint(); // the prepared background
    return thread;
}

// ---- TOrbitThread ------------------------------------------------------------------------

TOrbitThread::TOrbitThread(const TOrbitRenderJob &job)
    : TPointPlotThread(job), params_(job.Params), map_(job.Map), handOver_(job.HandOver)
{
}

void TOrbitThread::Compute()
{
    if (!CanPlot())
        return;
    const TPointRenderJob &J = Job();
    const TRenderTarget &T = Target();
    // View width over Width − 1 pixel steps: a 7-unit view 701 pixels wide gives 0.01; a width of
    // 1 gives an infinite size, which soundSize then marks.
    const double ps = static_cast<double>(J.ViewW / static_cast<long double>(T.Width - 1));
    // Faults are tested only when the options leave floating-point exceptions unmasked.
    const bool testFaults = !Options().FPUMask;
    TFormulaParams &P = params_;

    // Every render starts at the point (PJreal, PJimag), inverted per component when Inverted is
    // set; a zero component stays 0 instead of being divided.
    P.OrbitPointX = P.PJreal;
    P.OrbitPointY = P.PJimag;
    if (P.Inverted) {
        if (P.OrbitPointX != 0)
            P.OrbitPointX = 1 / P.OrbitPointX;
        if (P.OrbitPointY != 0)
            P.OrbitPointY = 1 / P.OrbitPointY;
    }

    // The fault flags are clean whenever a map starts: they are cleared once here and again
    // only after something raised them (testing is cheap, clearing is not). Besides the map,
    // only the palette and a pixel size that is no sound divisor can raise them; the flags
    // are tested after plotting only when one of these was involved.
    if (testFaults)
        FpClearFaults();
    const bool soundSize = std::isnormal(ps) && ps > 0;
    // MaxIter counts thousands of steps: MaxIter = 50 gives n = 50000, and the loop runs n + 1
    // times, from 0 through n.
    const int64_t n = static_cast<int64_t>(J.MaxIter) * 1000;
    for (int64_t i = 0; i <= n && !Terminated(); ++i) {
        StepProgress(i, n);
        if (map_) {
            map_(P, Random, testFaults);
            if (testFaults &&
                (FpFaultRaisedAfterCall() || std::isnan(P.OrbitPointX) || std::isnan(P.OrbitPointY))) {
                P.OrbitPointX = 0;
                P.OrbitPointY = 0;
                FpClearFaults();
            }
        }
        // A coordinate beyond ±1e6 restarts at a random value instead of running away.
        if (std::fabs(P.OrbitPointX) > 1000000)
            P.OrbitPointX = Random.NextDouble();
        if (std::fabs(P.OrbitPointY) > 1000000)
            P.OrbitPointY = Random.NextDouble();
        // Counting palette calls around the plot shows whether the palette ran and so may have
        // raised the flags.
        const int64_t paletteCalls = PaletteCalls();
        int32_t column, row;
        if (PixelOf(P.OrbitPointX, P.OrbitPointY, J.ViewX, J.ViewY, ps, column, row))
            Plot(column, row, false);
        if (testFaults && (!soundSize || PaletteCalls() != paletteCalls) && FpFaultRaised())
            FpClearFaults(); // raised outside the map: not the map's fault
        StepDrawn(i);
    }

    // Point and running value are stored under the lock; the document takes them on Stop or the
    // next FillJob.
    if (handOver_) {
        const std::lock_guard<std::mutex> hold(handOver_->Lock);
        handOver_->Final = TOrbitHandOver::State{P.OrbitPointX, P.OrbitPointY, P.FilterValues[0]};
    }
}
