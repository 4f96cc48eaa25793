/*
 * Implements the quaternion document: a block of quaternion parameters, a kernel chosen by formula
 * number and four light sources. Spot-file loading reads every key into copies before Stop and the
 * base class apply anything, then lets SetView take the number and kernel and calculate.
 * LoadFromFile first loads the whole file into a scratch document and holds back Calculate until
 * the base load is done. Recolor rebuilds the shown image from the kept colours without rendering,
 * and FillJob with MakeThread copies block, kernel and lights into the job a TQuatThread renders.
 */
#include "engine/quatfractal.h"

#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/quatthread.h"
#include "engine/texture.h"
#include "platform/binstream.h"
#include "platform/inifile.h"

#include <algorithm>

namespace {

const QString kQuaternion = QStringLiteral("Quaternion");
const QString kFractal = QStringLiteral("Fractal");

// The suffix of a light's keys: none for light 1, the light's digit for the others.
QString LightSuffix(int light) { return light == 0 ? QString() : QString::number(light + 1); }

// Key order is ambient, diffuse, specular, each R, G, B; ColourByte maps a key's index to its
// colour and byte.
const char *const kColourKeys[9] = {"AmbientClR", "AmbientClG", "AmbientClB", "DiffuseClR", "DiffuseClG",
                                    "DiffuseClB", "SpeculaClR", "SpeculaClG", "SpeculaClB"};

// The byte of a light colour that a colour key names (R, G, B in key order; lights keep B, G, R).
uint8_t &ColourByte(TLightSource &l, int key)
{
    // Example: key 4 (DiffuseClG) picks Diffuse byte 2 - 1 = 1; key 6 (SpeculaClR) picks Specular
    // byte 2.
    uint8_t *colour = key < 3 ? l.Ambient : key < 6 ? l.Diffuse : l.Specular;
    return colour[2 - key % 3];
}

// The default is narrowed to float before it reaches the strict reader.
float ReadSingle(const IniFile &ini, const char *key, long double def)
{
    return ini.readSingleStrict(kQuaternion, QLatin1String(key), static_cast<float>(def));
}

} // namespace

// The light keys of a spot file, read before anything is applied.
struct TQuatFractal::LightKeys
{
    // Each light starts as a copy of the document's, so fields no key names, Exponent among them,
    // keep their values.
    TLightSource Lights[4];
    int32_t MergeMode = 0;
    int32_t MergeModeAlpha = 10;

    void Read(const IniFile &ini, const TLightSource (&current)[4])
    {
        // Defaults for missing keys: each light has its own position; light 1 also defaults to
        // non-black diffuse and specular colours, the others to black.
        static const float positions[4][3] = {{0, 2, -5}, {0, -2, -5}, {2, 0, -5}, {-2, 0, -5}};
        static const int light1Colours[9] = {0, 0, 0, 200, 170, 40, 255, 240, 80};
        for (int l = 0; l < 4; ++l) {
            TLightSource &L = Lights[l];
            L = current[l];
            const QString sfx = LightSuffix(l);
            L.X = ini.readSingleStrict(kQuaternion, QStringLiteral("Lx") + sfx, positions[l][0]);
            L.Y = ini.readSingleStrict(kQuaternion, QStringLiteral("Ly") + sfx, positions[l][1]);
            L.Z = ini.readSingleStrict(kQuaternion, QStringLiteral("Lz") + sfx, positions[l][2]);
            // LitSrc2 defaults to on, LitSrc3 and LitSrc4 to off; no LitSrc1 key is read.
            if (l == 0)
                L.Enabled = 1; // light 1 is always on
            else
                L.Enabled = ini.readBool(kQuaternion, QStringLiteral("LitSrc") + QString::number(l + 1), l == 1) ? 1 : 0;
            // Intensity keys are numbered from 1 for every light, unlike the position and colour
            // keys, whose suffix is empty for light 1.
            L.Intensity = ini.readInteger(kQuaternion, QStringLiteral("Intensity") + QString::number(l + 1), 100);
            for (int k = 0; k < 9; ++k) {
                const int v = ini.readInteger(kQuaternion, QLatin1String(kColourKeys[k]) + sfx,
                                              l == 0 ? light1Colours[k] : 0);
                // Out-of-range colour values are clamped: 300 becomes 255, -5 becomes 0.
                ColourByte(L, k) = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
        MergeMode = ini.readInteger(kQuaternion, QStringLiteral("MergeMode"), 0);
        MergeModeAlpha = ini.readInteger(kQuaternion, QStringLiteral("MergeModeAlpha"), 10);
    }
};

void RegisterQuaternionDocuments()
{
    RegisterDocumentClass(TDocumentKind::Quat, "TQuatFractal", [](IPaintPanel *panel) {
        return std::unique_ptr<TCustomFractal>(new TQuatFractal(panel));
    });
}

TQuatFractal::TQuatFractal(IPaintPanel *panel) : TBaseFractal(panel)
{
    // Renders are made through MakeThread, which copies this document into a job.
    ThreadClass = &TQuatFractal::MakeThread;
    Extension = QStringLiteral("fr4");
    Block = TQuatBlock{};
    Block.Number = 4000;
    Block.C = TQuat{-0.456426f, 0.510553f, 0.1224f, -0.0924f};
    // A new document starts as formula 4000 with that number's kernel.
    Kernel = QuatKernelOf(4000);
}

TQuatFractal::~TQuatFractal()
{
    Stop(); // the render reads this document's fields
}

void TQuatFractal::SetNumber(int32_t number)
{
    // A number QuatKernelOf has no kernel for is still stored, while Kernel keeps its previous
    // value.
    if (number == Block.Number)
        return;
    Block.Number = number;
    if (TQuatKernel k = QuatKernelOf(number))
        Kernel = k;
}

void TQuatFractal::SetQuatUserEntry(void *entry)
{
    // The entry is stored as given; FillJob leaves it out of the job when LibKey is 0.
    Block.UserEntry = reinterpret_cast<TQuatUserFormula>(entry);
}

// ---- parameters ----------------------------------------------------------------------------

void TQuatFractal::SetParamByIndex(int32_t code, const QVariant &value)
{
    // The base part handles its own codes first; codes 50 to 57 and 71 to 82 belong to the block,
    // any other code is ignored here.
    TBaseFractal::SetParamByIndex(code, value);
    TQuatBlock &Q = Block;
    switch (code) {
    case 50: VariantFloat(value, Q.W); break;
    case 51: VariantFloat(value, Q.C.r); break;
    case 52: VariantFloat(value, Q.C.i); break;
    case 53: VariantFloat(value, Q.C.j); break;
    case 54: VariantFloat(value, Q.C.k); break;
    case 55: VariantFloat(value, Q.Rx); break;
    case 56: VariantFloat(value, Q.Ry); break;
    case 57: VariantFloat(value, Q.Rz); break;
    case 71: Q.MergeMode = VariantInt(value); break;
    case 72: Q.MergeModeAlpha = VariantInt(value); break;
    case 73: VariantFloat(value, Q.P1.r); break;
    case 74: VariantFloat(value, Q.P1.i); break;
    case 75: VariantFloat(value, Q.P1.j); break;
    case 76: VariantFloat(value, Q.P1.k); break;
    case 77: VariantFloat(value, Q.P2.r); break;
    case 78: VariantFloat(value, Q.P2.i); break;
    case 79: VariantFloat(value, Q.P2.j); break;
    case 80: VariantFloat(value, Q.P2.k); break;
    case 81: Q.Fn1 = VariantInt(value); break;
    case 82: Q.Fn2 = VariantInt(value); break;
    default: break;
    }
}

void TQuatFractal::Assign(const TCustomFractal &source)
{
    // The render is stopped before any field changes; assigning to itself then returns with only
    // the stop.
    Stop();
    if (&source == this)
        return;
    const auto *src = dynamic_cast<const TQuatFractal *>(&source);
    if (src) {
        // The block first, so that the base part sees formula 4800 when it takes the entry.
        Kernel = src->Kernel;
        Block = src->Block;
        // The source's library entry is cleared until the base part has taken over the library
        // key.
        Block.UserEntry = nullptr;
    }
    TBaseFractal::Assign(source);
    if (src) {
        // With LibKey now this document's, the entry is looked up again through the library link;
        // it stays nullptr when the key is 0 or the link has no GetEntry.
        const auto &getEntry = FormulaLibraryLink().GetEntry;
        Block.UserEntry = (LibKey > 0 && getEntry) ? reinterpret_cast<TQuatUserFormula>(getEntry(LibKey)) : nullptr;
    }
}

void TQuatFractal::SetView(int32_t number, long double x, long double y, long double w)
{
    Stop();
    SetNumber(number);
    // No kernel: the view stays as it was and nothing is calculated.
    if (!Kernel)
        return;
    ViewX = x;
    ViewY = y;
    ViewW = w;
    HomeX = w;
    Calculate();
}

void TQuatFractal::Rotate(float a, float b)
{
    Stop();
    // An angle is brought back by one turn when it leaves -360..360: 350 + 20 gives 10, -350 - 20
    // gives -10.
    const auto turn = [](float &angle, float by) {
        angle += by;
        if (angle > 360)
            angle -= 360;
        if (angle < -360)
            angle += 360;
    };
    turn(Block.Rx, a);
    turn(Block.Ry, b);
    Calculate();
}

void TQuatFractal::Calculate()
{
    // While LoadFromFile defers, a Calculate is only noted; LoadFromFile then runs it once after
    // the load.
    if (deferCalculate_) {
        calculateAsked_ = true;
        return;
    }
    TBaseFractal::Calculate();
}

void TQuatFractal::LoadFromFile(const QString &fileName)
{
    Stop();
    // A trial read on a scratch document first: a damaged file changes nothing here.
    try {
        const IniFile ini(fileName);
        TQuatFractal probe(nullptr);
        probe.Palette->LoadFromIni(ini);
        probe.LoadFromIni(ini);
    } catch (const std::exception &e) {
        // The failure is recorded in LoadFailed and reported, not thrown, and this document keeps
        // its state.
        LoadFailed = true;
        ReportError(QStringLiteral("Application raised exception with message:\r\n\r\n") +
                    QString::fromLocal8Bit(e.what()) + QStringLiteral("\r\n\r\nUnable to load the project !"));
        return;
    }
    // From here the base load may ask for Calculate; the request is noted and run once at the end.
    deferCalculate_ = true;
    calculateAsked_ = false;
    try {
        TBaseFractal::LoadFromFile(fileName);
    } catch (...) {
        // The flag is reset before rethrowing so later Calculate calls are not swallowed; a noted
        // request is dropped.
        deferCalculate_ = false;
        throw;
    }
    deferCalculate_ = false;
    if (calculateAsked_)
        Calculate();
}

// ---- recolouring ---------------------------------------------------------------------------

void TQuatFractal::Recolor()
{
    // The kept colours are read from FloatData as three bytes per pixel with row stride RowBytes;
    // without them or without Bits nothing is recoloured.
    if (!HoldsBytesPerPixel(3) || !Bits)
        return;
    const int32_t sw = StoredWidth(), sh = StoredHeight();
    const uint32_t infinity = Palette->InfinityPixel();
    // Levels and texture are copied once; each pixel then gets the levels first, then the texture
    // merge.
    const TColorNormalizator levels = *Levels;
    const TTextureSnapshot tex = Texture->Snapshot();
    const auto *kept = reinterpret_cast<const uint8_t *>(FloatData);
    for (int32_t y = 0; y < sh; ++y) {
        const int64_t row = static_cast<int64_t>(y) * RowBytes();
        for (int32_t x = 0; x < sw; ++x) {
            const uint8_t *k = kept + row + x * 3;
            // Kept bytes are low byte first, like Bits.
            uint32_t c = uint32_t(k[0]) | (uint32_t(k[1]) << 8) | (uint32_t(k[2]) << 16);
            c = levels.ApplyLevels(c);
            // Rows are stored bottom-up, so the texture sees image row sh - 1 - y; with sh 480,
            // stored row 0 is image row 479.
            c = tex.MergePixel(x, sh - 1 - y, c, infinity);
            uint8_t *p = Bits + row + x * 3;
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    }
    Paint();
    SetAntialiasMode(0);
}

// ---- spot files ----------------------------------------------------------------------------

void TQuatFractal::SaveToIni(IniFile &ini)
{
    // Base keys first, then the quaternion keys under the same names LoadFromIni reads.
    TBaseFractal::SaveToIni(ini);
    const TQuatBlock &Q = Block;
    auto f = [&](const QString &key, long double v) { ini.writeFloat(kQuaternion, key, v); };
    auto i = [&](const QString &key, int v) { ini.writeInteger(kQuaternion, key, v); };
    auto b = [&](const QString &key, bool v) { ini.writeBool(kQuaternion, key, v); };
    f(QStringLiteral("W"), Q.W);
    f(QStringLiteral("CR"), Q.C.r);
    f(QStringLiteral("CI"), Q.C.i);
    f(QStringLiteral("CJ"), Q.C.j);
    f(QStringLiteral("CK"), Q.C.k);
    f(QStringLiteral("Rx"), Q.Rx);
    f(QStringLiteral("Ry"), Q.Ry);
    f(QStringLiteral("Rz"), Q.Rz);
    // The components r, i, j, k of P1 and P2 are written as P1a to P1d and P2a to P2d.
    const char *const parts = "abcd";
    for (int p = 0; p < 2; ++p) {
        const TQuat &v = p == 0 ? Q.P1 : Q.P2;
        const float comps[4] = {v.r, v.i, v.j, v.k};
        for (int c = 0; c < 4; ++c)
            f(QStringLiteral("P%1%2").arg(p + 1).arg(QLatin1Char(parts[c])), comps[c]);
    }
    i(QStringLiteral("Fn1"), Q.Fn1);
    i(QStringLiteral("Fn2"), Q.Fn2);
    for (int l = 0; l < 4; ++l) {
        const QString sfx = LightSuffix(l);
        f(QStringLiteral("Lx") + sfx, Lights[l].X);
        f(QStringLiteral("Ly") + sfx, Lights[l].Y);
        f(QStringLiteral("Lz") + sfx, Lights[l].Z);
    }
    // LitSrc1 is always written as true; the reader never reads it and keeps light 1 on.
    b(QStringLiteral("LitSrc1"), true);
    for (int l = 1; l < 4; ++l)
        b(QStringLiteral("LitSrc") + QString::number(l + 1), Lights[l].Enabled != 0);
    for (int l = 0; l < 4; ++l)
        i(QStringLiteral("Intensity") + QString::number(l + 1), Lights[l].Intensity);
    for (int l = 0; l < 4; ++l) {
        TLightSource light = Lights[l];
        for (int k = 0; k < 9; ++k)
            i(QLatin1String(kColourKeys[k]) + LightSuffix(l), ColourByte(light, k));
    }
    i(QStringLiteral("MergeMode"), Q.MergeMode);
    i(QStringLiteral("MergeModeAlpha"), Q.MergeModeAlpha);
    i(QStringLiteral("StepBig"), Q.StepBig);
    i(QStringLiteral("StepSmall"), Q.StepSmall);
    i(QStringLiteral("MaxIter"), Q.MaxIter);
    i(QStringLiteral("Bailout"), Q.Bailout);
    b(QStringLiteral("QTrims"), Q.QTrims);
}

void TQuatFractal::LoadFromIni(const IniFile &ini)
{
    // This part first, into copies: a value that is not a number changes nothing.
    TQuatBlock Q = Block;
    // Missing keys take the defaults given here, e.g. 0.2 for each component of C, StepBig 200,
    // StepSmall 40, MaxIter 8, Bailout 16.
    Q.W = ini.readDoubleStrict(kQuaternion, QStringLiteral("W"), 0);
    Q.C.r = ReadSingle(ini, "CR", 0.2L);
    Q.C.i = ReadSingle(ini, "CI", 0.2L);
    Q.C.j = ReadSingle(ini, "CJ", 0.2L);
    Q.C.k = ReadSingle(ini, "CK", 0.2L);
    Q.Rx = ReadSingle(ini, "Rx", 0);
    Q.Ry = ReadSingle(ini, "Ry", 0);
    Q.Rz = ReadSingle(ini, "Rz", 0);
    Q.P1 = {ReadSingle(ini, "P1a", 0), ReadSingle(ini, "P1b", 0), ReadSingle(ini, "P1c", 0), ReadSingle(ini, "P1d", 0)};
    Q.P2 = {ReadSingle(ini, "P2a", 0), ReadSingle(ini, "P2b", 0), ReadSingle(ini, "P2c", 0), ReadSingle(ini, "P2d", 0)};
    Q.Fn1 = ini.readInteger(kQuaternion, QStringLiteral("Fn1"), 0);
    Q.Fn2 = ini.readInteger(kQuaternion, QStringLiteral("Fn2"), 0);
    // Lights are read into LightKeys, starting from the current lights, and applied only after the
    // base part has loaded.
    LightKeys lights;
    lights.Read(ini, Lights);
    Q.MergeMode = lights.MergeMode;
    Q.MergeModeAlpha = lights.MergeModeAlpha;
    Q.StepBig = ini.readInteger(kQuaternion, QStringLiteral("StepBig"), 200);
    Q.StepSmall = ini.readInteger(kQuaternion, QStringLiteral("StepSmall"), 40);
    Q.MaxIter = ini.readInteger(kQuaternion, QStringLiteral("MaxIter"), 8);
    Q.Bailout = ini.readInteger(kQuaternion, QStringLiteral("Bailout"), 16);
    Q.QTrims = ini.readBool(kQuaternion, QStringLiteral("QTrims"), true);

    // All reads of this section that can fail are done before this point; from here on the
    // document changes.
    Stop();
    TBaseFractal::LoadFromIni(ini); // throws before it changes anything
    Q.Number = Block.Number; // the number goes with its kernel: SetView below
    Block = Q;
    for (int l = 0; l < 4; ++l)
        Lights[l] = lights.Lights[l];

    // Number defaults to the current one; SetView stores it with its kernel and calculates with
    // the view the base part loaded.
    const int32_t number = ini.readInteger(kFractal, QStringLiteral("Number"), GetNumber());
    SetView(number, ViewX, ViewY, ViewW);
}

void TQuatFractal::LoadLightsFromIni(const IniFile &ini)
{
    LightKeys lights;
    lights.Read(ini, Lights);
    Stop();
    for (int l = 0; l < 4; ++l)
        Lights[l] = lights.Lights[l];
    Block.MergeMode = lights.MergeMode;
    Block.MergeModeAlpha = lights.MergeModeAlpha;
}

// ---- document stream -----------------------------------------------------------------------

void TQuatFractal::SaveToStream(BinWriter &w)
{
    TBaseFractal::SaveToStream(w);
    Block.SaveToStream(w);
}

void TQuatFractal::ReadClassStreamPart(BinReader &r, bool apply)
{
    TQuatBlock b;
    // The block is read even when apply is false, so the stream advances the same way.
    b.LoadFromStream(r);
    if (!apply)
        return;
    Block = b;
    // A number without a kernel keeps the previous kernel.
    if (TQuatKernel k = QuatKernelOf(b.Number))
        Kernel = k;
}

// ---- renders -------------------------------------------------------------------------------

void TQuatFractal::FillJob(TQuatRenderJob &job)
{
    // Each light's Exponent is derived from its Intensity before the lights are copied, so the job
    // gets values that match the intensities.
    for (TLightSource &l : Lights)
        l.Exponent = QuatLightExponent(l.Intensity);
    Block.Inverted = Params.Inverted ? 1 : 0;
    // A Bailout below 1 is raised to 1 in the document itself; 0 or -3 both become 1.
    if (Block.Bailout < 1)
        Block.Bailout = 1;

    // The escape-time fields are filled once by FillRenderJob and copied field by field into the
    // quaternion job.
    TEscapeRenderJob common;
    FillRenderJob(*this, common);
    job.Target = common.Target;
    job.Options = common.Options;
    job.ViewX = common.ViewX;
    job.ViewY = common.ViewY;
    job.ViewW = common.ViewW;
    job.AntialiasMode = common.AntialiasMode;
    job.AntialiasingLevel = common.AntialiasingLevel;
    job.Palette = common.Palette;
    job.Levels = common.Levels;
    job.Texture = common.Texture;
    job.Block = Block;
    if (LibKey == 0)
        job.Block.UserEntry = nullptr; // a released library's entry is never called
    job.Kernel = Kernel;
    for (int l = 0; l < 4; ++l)
        job.Lights[l] = Lights[l];
}

TCustomFractalThread *TQuatFractal::MakeThread(TCustomFractal *document)
{
    // For a document of another class no thread is made and nullptr is returned.
    auto *doc = dynamic_cast<TQuatFractal *>(document);
    if (!doc)
        return nullptr;
    TQuatRenderJob job;
    doc->FillJob(job);
    return new TQuatThread(job);
}
