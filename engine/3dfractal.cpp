/*
 * Implements the attractor document: its settings, the job handed to TAttrThread, recolouring from
 * the kept colours, the search for new coefficients, and the reading and writing of spot files and
 * of the document stream. Calculate stops any render and allocates a colour buffer of the stored
 * image size. It then asks the thread manager to start a thread; MakeThread builds that thread
 * from FillJob. Recolor later turns the kept colours into Bits again with the current levels and
 * texture. Both loaders read and check into locals, or into a TAttrStreamPart, before touching the
 * document; only then do they apply the values, call SetView and call Calculate.
 */
#include "engine/3dfractal.h"

#include "engine/attrthread.h"
#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/hourglass.h"
#include "engine/texture.h"
#include "engine/threadmanager.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numeric.h"
#include "platform/numtext.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

const QString kFractal = QStringLiteral("Fractal");
const QString kDrawSize = QStringLiteral("DrawSize");
const QString kRotate = QStringLiteral("Rotate");
const QString kAttract = QStringLiteral("Attract");
// Long double, so Rotate wraps the angles against a precise 2 pi.
constexpr long double kPi = 3.14159265358979323846264338327950288L;
// PointCount bounds used by SetMaxIter and by spot-file loading: a request of 500 becomes 10000.
constexpr int32_t kMinPointCount = 10000;
constexpr int32_t kMaxPointCount = 1000000000;

QString CoefficientKey(int row, int k)
{
    // The row is unpadded and k takes two digits: (2, 7) gives "A207", and (5, 14) gives "A514".
    return QStringLiteral("A%1%2").arg(row).arg(k, 2, 10, QLatin1Char('0'));
}

// For example, row 3 gives "P3".
QString WeightKey(int row) { return QStringLiteral("P%1").arg(row); }

// The key of light 1 as written, with the light's digit appended for lights 2, 3 and 4.
QString LightKey(const char *name, int light)
{
    // For example, ("LightX", 0) gives "LightX", and ("LightX", 2) gives "LightX3".
    QString key = QString::fromLatin1(name);
    if (light > 0)
        key += QString::number(light + 1);
    return key;
}


// A colour channel of a spot file: integers outside a byte are brought to its nearest end.
uint8_t ChannelKey(const IniFile &ini, const QString &key, int def)
{
    // For example, 300 becomes 255 and -5 becomes 0.
    return static_cast<uint8_t>(std::clamp(ini.readInteger(kFractal, key, def), 0, 255));
}

float FloatKey(const IniFile &ini, const QString &section, const QString &key, long double def)
{
    // The long double default is narrowed to float before it is passed on.
    return ini.readSingleStrict(section, key, static_cast<float>(def));
}

// The stream part of this kind, read into a record so that a damaged stream changes nothing.
struct TAttrStreamPart
{
    float PointSize = 0;
    int32_t DefaultPointCount = 0;
    uint8_t QuickLoad = 0;
    float A1 = 0, A2 = 0, A3 = 0;
    int32_t Number = 0, PointCount = 0, AttractorType = 0;
    uint8_t BackColor[3] = {};
    int32_t ColorType = 0;
    TAttractorRow Rows[5];

    void Read(BinReader &r)
    {
        // 348 bytes: 4+4+1 for the first three fields, 3*4 angles, 3*4 integers, 3 colour bytes, 4
        // for the colour type, 5 rows of (14+1)*4, and 8 slot bytes.
        r.require(T3dFractal::kStreamPartSize);
        PointSize = r.finiteF32("PointSize");
        DefaultPointCount = r.i32();
        QuickLoad = r.u8();
        A1 = r.finiteF32("A1");
        A2 = r.finiteF32("A2");
        A3 = r.finiteF32("A3");
        Number = r.i32();
        PointCount = r.i32();
        AttractorType = r.i32();
        r.bytes(BackColor, 3);
        ColorType = r.i32();
        for (TAttractorRow &row : Rows) {
            for (float &a : row.A)
                a = r.finiteF32("attractor coefficient");
            row.P = r.finiteF32("attractor weight");
        }
        r.skip(8); // the two routine slots: routines are taken from the table by type
        // The same rule as SetView, checked before the table is looked at.
        if (AttractorType < 0 || AttractorType > kAttractorTypeCount)
            throw TAttractorNumberError(AttractorType);
    }
};

} // namespace

// For example, 20 gives "Attractor number error: 20".
TAttractorNumberError::TAttractorNumberError(int32_t number)
    : std::runtime_error("Attractor number error: " + std::to_string(number))
{
}

void RegisterAttractorDocuments()
{
    // The factory the document registry uses to create the Attractor kind.
    RegisterDocumentClass(TDocumentKind::Attractor, "T3dFractal", [](IPaintPanel *panel) {
        return std::unique_ptr<TCustomFractal>(new T3dFractal(panel));
    });
}

// ---- construction ------------------------------------------------------------------------

T3dFractal::T3dFractal(IPaintPanel *panel) : TCustomFractal(panel)
{
    // The thread manager builds this document's render thread through MakeThread.
    ThreadClass = &T3dFractal::MakeThread;
    Extension = QStringLiteral("fr3");
    FracData = std::make_unique<T3dFracData>();
    // Set directly, so neither SetMaxIter's clamp nor a Calculate runs here.
    FracData->PointCount = 200000;
    SetNumber(2000);
    // PointSize is already 0, so this returns without calling Calculate.
    SetPointSize(0);
    A1 = A2 = A3 = 0;
    // Four lights at the corners of a square at z = -4; only light 0 has a white diffuse and
    // specular colour, and all ambients are black.
    static const float positions[4][3] = {{2, 2, -4}, {-2, 2, -4}, {2, -2, -4}, {-2, -2, -4}};
    for (int i = 0; i < 4; ++i) {
        TLightSource &l = Lights[i];
        l.X = positions[i][0];
        l.Y = positions[i][1];
        l.Z = positions[i][2];
        ColorToBGR(0, l.Ambient);
        ColorToBGR(i == 0 ? 0xFFFFFF : 0, l.Diffuse);
        ColorToBGR(i == 0 ? 0xFFFFFF : 0, l.Specular);
    }
    // Type 1 without routines until SetView or an assign selects them.
    T3dFracData &d = *FracData;
    d.AttractorType = 1;
    std::memset(d.BackColor, 0, sizeof d.BackColor);
    d.ColorType = 3;
    for (TAttractorRow &row : d.Rows)
        row = TAttractorRow{};
    // With 0, a PointCount of 0 stays 0 in GetMaxIter until SetDefaultPointCount gives a count.
    DefaultPointCount = 0;
}

T3dFractal::~T3dFractal()
{
    Stop(); // the render reads this document's fields
    // The colour buffer and FracData are freed only after Stop, while no render can still write
    // into them.
    colorStore_.reset();
    FracData.reset();
}

TCustomFractalThread *T3dFractal::MakeThread(TCustomFractal *document)
{
    // Fills the job by value from the document's current settings; FracData and the colour buffer
    // go in as pointers, so the thread works on this document's own data.
    auto *doc = static_cast<T3dFractal *>(document);
    TAttrRenderJob job;
    doc->FillJob(job);
    return new TAttrThread(job);
}

void T3dFractal::FillJob(TAttrRenderJob &job)
{
    job.Target = RenderTargetOf(*this);
    job.Target.FloatData = nullptr;
    job.Options = ThreadOptionsOf(*this);
    job.Data = FracData.get();
    job.ColorBuffer = ColorBuffer();
    // Through GetMaxIter, so a PointCount of 0 is replaced by DefaultPointCount before the thread
    // sees it.
    job.PointCount = GetMaxIter();
    job.ViewX = static_cast<double>(ViewX);
    job.ViewY = static_cast<double>(ViewY);
    job.ViewW = static_cast<double>(ViewW);
    job.PointSize = PointSize;
    job.A1 = A1;
    job.A2 = A2;
    job.A3 = A3;
    job.Centering = Centering != 0;
    for (int i = 0; i < 4; ++i)
        job.Lights[i] = Lights[i];
    job.InfinityColor = Palette->InfinityPixel();
    // Levels and texture are copied as they are when the job starts; Recolor applies them again
    // later from the kept colours.
    job.Levels = *Levels;
    job.Texture = Texture->Snapshot();
    job.Seed = RenderSeed;
}

// ---- iteration limit and parameters ------------------------------------------------------

int32_t T3dFractal::GetMaxIter() const
{
    // It writes through the FracData pointer despite const: a count of 0 with DefaultPointCount
    // 50000 stores 50000, and that value is not clamped.
    if (FracData->PointCount == 0)
        FracData->PointCount = DefaultPointCount;
    return FracData->PointCount;
}

void T3dFractal::SetMaxIter(int32_t n)
{
    // The comparison comes before the clamp: n = 5 with a count of 10000 still stops the render,
    // clamps to 10000, fires OnChange and recalculates.
    if (n == FracData->PointCount)
        return;
    Stop();
    FracData->PointCount = std::clamp(n, kMinPointCount, kMaxPointCount);
    if (OnChange)
        OnChange(this);
    Calculate();
}

void T3dFractal::SetParam(int32_t code, const QVariant &value)
{
    // Code 1 is the point count; every other code goes to the base class.
    if (code == 1) {
        SetMaxIter(VariantInt(value));
        return;
    }
    TCustomFractal::SetParam(code, value);
}

void T3dFractal::SetPointSize(float size)
{
    if (size == PointSize)
        return;
    PointSize = size;
    Calculate();
}

// ---- view --------------------------------------------------------------------------------

void T3dFractal::SetView(int32_t number, long double, long double, long double)
{
    // Number 0 needs no table entry: it clears both routines, and then Calculate draws nothing.
    const TAttractorMapEntry *entry = AttractorMapEntry(number);
    if (number != 0 && !entry)
        throw TAttractorNumberError(number);
    // No Stop and no Calculate here: callers render when they need to.
    FracData->AttractorType = number;
    FracData->MapRoutine = entry ? entry->Map : nullptr;
    FracData->SetupRoutine = entry ? entry->Setup : nullptr;
}

void T3dFractal::SetCoords(long double x, long double y, long double w)
{
    // The same view does not restart the render.
    if (x == ViewX && y == ViewY && w == ViewW)
        return;
    Stop();
    ViewX = x;
    ViewY = y;
    ViewW = w;
    Calculate();
}

void T3dFractal::Rotate(float a, float b)
{
    constexpr long double twoPi = 2 * kPi;
    // b turns A1, and a turns A2 the other way; A3 is left alone. Each angle is wrapped once: A1 =
    // 6.0 plus b = 1.0 gives 7.0 > 6.283, so A1 becomes 0.717.
    A1 = static_cast<float>(static_cast<long double>(A1) + b);
    A2 = static_cast<float>(static_cast<long double>(A2) - a);
    for (float *angle : {&A1, &A2}) {
        if (*angle > twoPi)
            *angle = static_cast<float>(*angle - twoPi);
        else if (*angle < -twoPi)
            *angle = static_cast<float>(*angle + twoPi);
    }
    Calculate();
}

void T3dFractal::Assign(const TCustomFractal &source)
{
    if (&source == this) {
        // Assigning to itself only stops the render.
        Stop();
        return;
    }
    TCustomFractal::Assign(source);
    const auto *src = dynamic_cast<const T3dFractal *>(&source);
    if (!src)
        return;
    Centering = src->Centering;
    PointSize = src->PointSize;
    DefaultPointCount = src->DefaultPointCount;
    QuickLoad = src->QuickLoad;
    A1 = src->A1;
    A2 = src->A2;
    A3 = src->A3;
    const T3dFracData &s = *src->FracData;
    T3dFracData &d = *FracData;
    d.Number = s.Number;
    d.PointCount = s.PointCount;
    std::memcpy(d.BackColor, s.BackColor, sizeof d.BackColor);
    d.ColorType = s.ColorType;
    std::memcpy(d.Rows, s.Rows, sizeof d.Rows);
    // The routines come from the table for the copied type, not from the source's pointers; Assign
    // itself does not recalculate.
    SetView(s.AttractorType, 0, 0, 0);
    if (OnChange)
        OnChange(this);
}

// ---- render ------------------------------------------------------------------------------

void T3dFractal::FillImage(uint32_t colour)
{
    if (!Bits)
        return;
    // Width times height in 64 bits, three bytes a pixel with the low byte first: colour 0x112233
    // is written as 0x33, 0x22, 0x11.
    const int64_t pixels = static_cast<int64_t>(StoredWidth()) * StoredHeight();
    uint8_t *p = Bits;
    for (int64_t i = 0; i < pixels; ++i, p += 3) {
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
    }
}

void T3dFractal::Calculate()
{
    Stop();
    if (FracData->AttractorType == 0 || !Bits)
        return;
    // The old buffer is freed before the new one is allocated, so two buffers are never held at
    // once.
    colorStore_.reset();
    const int64_t bytes = ImageBytes();
    void *p = bytes > 0 ? AttractorBufferAlloc(static_cast<size_t>(bytes)) : nullptr;
    if (!p) {
        // No render without the colour buffer: the picture says "nothing here".
        FillImage(Palette->InfinityPixel());
        Paint();
        ReportError(AttractorMemoryMessage(bytes));
        return;
    }
    colorStore_.reset(static_cast<uint8_t *>(p));
    // Recording the size lets ColorBuffer return nullptr once the image is resized.
    colorWidth_ = StoredWidth();
    colorHeight_ = StoredHeight();
    T3dFracData &d = *FracData;
    // Each render starts the orbit from the point (0.001, 0.001, 0.001).
    d.X = d.Y = d.Z = 0.001f;
    PixelCount = Width * Height;
    // Without a thread manager the buffer stays allocated, but no render starts.
    if (TThreadManager *m = ThreadManager())
        ThreadSlot = m->StartThread(this);
}

void T3dFractal::Recolor()
{
    const uint8_t *colours = ColorBuffer();
    if (!colours || !Bits)
        return;
    const int32_t sw = StoredWidth(), sh = StoredHeight();
    const TColorNormalizator levels = *Levels;
    const TTextureSnapshot tex = Texture->Snapshot();
    const uint32_t infinity = Palette->InfinityPixel();
    for (int32_t s = 0; s < sh; ++s) {
        // The kept colours use the image's row layout, so one offset indexes both buffers.
        const int64_t rowStart = static_cast<int64_t>(s) * RowBytes();
        for (int32_t c = 0; c < sw; ++c) {
            const uint8_t *in = colours + rowStart + c * 3;
            uint32_t colour = uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16);
            // Levels are applied first, then the texture. Rows are stored bottom first, so stored
            // row s is texture row sh-1-s: with sh = 100, s = 0 is row 99.
            colour = tex.MergePixel(c, sh - 1 - s, levels.ApplyLevels(colour), infinity);
            uint8_t *out = Bits + rowStart + c * 3;
            out[0] = static_cast<uint8_t>(colour);
            out[1] = static_cast<uint8_t>(colour >> 8);
            out[2] = static_cast<uint8_t>(colour >> 16);
        }
    }
    Paint();
    // The recoloured image is shown without antialiasing.
    SetAntialiasMode(0);
}

bool T3dFractal::SearchAttractor()
{
    T3dFracData &d = *FracData;
    const TAttractorMapEntry *entry = AttractorMapEntry(d.AttractorType);
    if (!entry || !d.SetupRoutine)
        return false;
    bool found = false;
    try {
        Stop(); // the set-up routine changes what a render reads
        A1 = A2 = A3 = 0;
        ViewX = entry->ViewX;
        ViewY = entry->ViewY;
        ViewW = entry->ViewW;
        const HourglassGuard hourglass;
        const uint64_t seed =
            SearchSeed ? *SearchSeed
                       : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        TAttractorRandom random(seed);
        // Calculate runs even when no attractor was found; if a throw lands in the catch, the
        // angles and view have already been reset.
        found = d.SetupRoutine(d, random);
        Calculate();
    } catch (...) {
        return false;
    }
    return found;
}

// ---- spot files --------------------------------------------------------------------------

void T3dFractal::SaveToFile(const QString &fileName, int32_t width, int32_t height)
{
    IniFile ini(fileName);
    // Writes are collected and reach the file once, at updateFile.
    ini.setAutoFlush(false);
    ini.writeInteger(kDrawSize, QStringLiteral("X_Size"), width);
    ini.writeInteger(kDrawSize, QStringLiteral("Y_Size"), height);
    SaveToIni(ini);
    const T3dFracData &d = *FracData;
    // Always 2000, whatever d.Number holds.
    ini.writeInteger(kFractal, QStringLiteral("Number"), 2000);
    ini.writeInteger(kFractal, QStringLiteral("IFSNumber"), d.AttractorType);
    ini.writeInteger(kFractal, QStringLiteral("MaxIter"), d.PointCount);
    ini.writeBool(kFractal, QStringLiteral("Compensation"), Centering != 0);
    ini.writeInteger(kFractal, QStringLiteral("IFSColorType"), d.ColorType);
    const uint8_t *diff1 = Lights[0].Diffuse, *diff2 = Lights[1].Diffuse;
    // Colours are held as BGR, so index 2 is red.
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidRed"), diff1[2]);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidGreen"), diff1[1]);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidBlue"), diff1[0]);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidRed2"), diff2[2]);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidGreen2"), diff2[1]);
    ini.writeInteger(kFractal, QStringLiteral("IFSSolidBlue2"), diff2[0]);
    ini.writeInteger(kFractal, QStringLiteral("IFSBackRed"), d.BackColor[2]);
    ini.writeInteger(kFractal, QStringLiteral("IFSBackGreen"), d.BackColor[1]);
    ini.writeInteger(kFractal, QStringLiteral("IFSBackBlue"), d.BackColor[0]);
    for (int i = 0; i < 4; ++i) {
        const TLightSource &l = Lights[i];
        ini.writeInteger(kFractal, LightKey("AmbientRed", i), l.Ambient[2]);
        ini.writeInteger(kFractal, LightKey("AmbientGreen", i), l.Ambient[1]);
        ini.writeInteger(kFractal, LightKey("AmbientBlue", i), l.Ambient[0]);
        ini.writeInteger(kFractal, LightKey("SpeculaRed", i), l.Specular[2]);
        ini.writeInteger(kFractal, LightKey("SpeculaGreen", i), l.Specular[1]);
        ini.writeInteger(kFractal, LightKey("SpeculaBlue", i), l.Specular[0]);
        ini.writeFloat(kFractal, LightKey("LightX", i), l.X);
        ini.writeFloat(kFractal, LightKey("LightY", i), l.Y);
        ini.writeFloat(kFractal, LightKey("LightZ", i), l.Z);
    }
    ini.writeFloat(kRotate, QStringLiteral("A1"), A1);
    ini.writeFloat(kRotate, QStringLiteral("A2"), A2);
    ini.writeFloat(kRotate, QStringLiteral("A3"), A3);
    ini.writeFloat(kAttract, QStringLiteral("PointSize"), PointSize);
    for (int n = 1; n <= 5; ++n) {
        for (int k = 1; k <= 14; ++k)
            ini.writeFloat(kAttract, CoefficientKey(n, k), d.A(n, k));
        ini.writeFloat(kAttract, WeightKey(n), d.Rows[n - 1].P);
    }
    ini.updateFile();
    if (OnSaved)
        OnSaved(this);
}

void T3dFractal::LoadFromFile(const QString &fileName)
{
    Stop();
    LoadFailed = false;
    try {
        // A missing file throws, and the catch below reports it.
        if (!QFileInfo(fileName).isFile())
            throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(fileName).toStdString());
        const IniFile ini(fileName);
        // Everything is read and checked first; the document changes only when all of it
        // could be read.
        const float pointSize = FloatKey(ini, kAttract, QStringLiteral("PointSize"), 0);
        TAttractorRow rows[5];
        for (int n = 1; n <= 5; ++n) {
            for (int k = 1; k <= 14; ++k)
                rows[n - 1].A[k - 1] = FloatKey(ini, kAttract, CoefficientKey(n, k), 0);
            rows[n - 1].P = FloatKey(ini, kAttract, WeightKey(n), 0);
        }
        const float a1 = FloatKey(ini, kRotate, QStringLiteral("A1"), 0);
        const float a2 = FloatKey(ini, kRotate, QStringLiteral("A2"), 0);
        const float a3 = FloatKey(ini, kRotate, QStringLiteral("A3"), 0);

        // Starts from the current lights: lights 2 and 3 have no diffuse keys and keep their
        // diffuse colours.
        TLightSource lights[4] = {Lights[0], Lights[1], Lights[2], Lights[3]};
        auto readRGB = [&ini](uint8_t bgr[3], const QString &r, const QString &g, const QString &b, int def) {
            bgr[2] = ChannelKey(ini, r, def);
            bgr[1] = ChannelKey(ini, g, def);
            bgr[0] = ChannelKey(ini, b, def);
        };
        readRGB(lights[0].Diffuse, QStringLiteral("IFSSolidRed"), QStringLiteral("IFSSolidGreen"),
                QStringLiteral("IFSSolidBlue"), 255);
        readRGB(lights[1].Diffuse, QStringLiteral("IFSSolidRed2"), QStringLiteral("IFSSolidGreen2"),
                QStringLiteral("IFSSolidBlue2"), 0);
        uint8_t back[3];
        readRGB(back, QStringLiteral("IFSBackRed"), QStringLiteral("IFSBackGreen"), QStringLiteral("IFSBackBlue"), 0);
        for (int i = 0; i < 4; ++i) {
            readRGB(lights[i].Ambient, LightKey("AmbientRed", i), LightKey("AmbientGreen", i),
                    LightKey("AmbientBlue", i), i == 0 ? 64 : 0);
            readRGB(lights[i].Specular, LightKey("SpeculaRed", i), LightKey("SpeculaGreen", i),
                    LightKey("SpeculaBlue", i), i == 0 ? 255 : 0);
        }
        // Files of the two-light era mark light 2 as unused with an ambient of 64, 64, 64.
        if (lights[1].Ambient[0] == 64 && lights[1].Ambient[1] == 64 && lights[1].Ambient[2] == 64) {
            ColorToBGR(0, lights[1].Diffuse);
            ColorToBGR(0, lights[1].Specular);
        }
        const int32_t colorType = ini.readInteger(kFractal, QStringLiteral("IFSColorType"), 0);
        // Used when a file has no position keys; these differ from the constructor's positions.
        static const char *const defaults[4][3] = {{"2", "0", "-4"}, {"-2", "0", "-4"}, {"0", "-2", "-4"}, {"0", "2", "-4"}};
        for (int i = 0; i < 4; ++i) {
            const char *names[3] = {"LightX", "LightY", "LightZ"};
            float *coords[3] = {&lights[i].X, &lights[i].Y, &lights[i].Z};
            for (int j = 0; j < 3; ++j) {
                long double def = 0;
                TextToFloat(QString::fromLatin1(defaults[i][j]), def);
                *coords[j] = FloatKey(ini, kFractal, LightKey(names[j], i), def);
            }
        }
        // A file without MaxIter asks for DefaultPointCount, which setCount then clamps.
        const int32_t maxIter = ini.readInteger(kFractal, QStringLiteral("MaxIter"), DefaultPointCount);
        const bool compensation = ini.readBool(kFractal, QStringLiteral("Compensation"), false);
        const int32_t type = ini.readInteger(kFractal, QStringLiteral("IFSNumber"), 1);
        if (type < 0 || type > kAttractorTypeCount)
            throw TAttractorNumberError(type);
        // The base keys last among the readers: LoadFromIni applies only what it could read whole.
        LoadFromIni(ini);

        // Apply, in the order of the file's keys.
        T3dFracData &d = *FracData;
        PointSize = pointSize;
        std::memcpy(d.Rows, rows, sizeof d.Rows);
        A1 = a1;
        A2 = a2;
        A3 = a3;
        for (int i = 0; i < 4; ++i)
            Lights[i] = lights[i];
        std::memcpy(d.BackColor, back, sizeof back);
        d.ColorType = colorType;
        bool changed = false;
        auto setCount = [&](int32_t n) {
            if (n == d.PointCount)
                return;
            // Applies the same clamp as SetMaxIter, but without Stop or Calculate; changed gathers
            // the calls into one OnChange.
            d.PointCount = std::clamp(n, kMinPointCount, kMaxPointCount);
            changed = true;
        };
        setCount(maxIter);
        Centering = compensation ? 1 : 0;
        if (QuickLoad)
            setCount(DefaultPointCount);
        SetView(type, 0, 0, 0);
        FileName = fileName;
        if (changed && OnChange)
            OnChange(this);
        Calculate();
    } catch (const std::exception &e) {
        LoadFailed = true;
        // Nothing has been applied when an exception lands here; LoadFailed lets callers see the
        // failure.
        ReportError(QStringLiteral("Unable to load Spot-file !  Error message:\r\n") + QString::fromLocal8Bit(e.what()));
    }
}

// ---- document stream ---------------------------------------------------------------------

void T3dFractal::SaveToStream(BinWriter &w)
{
    TCustomFractal::SaveToStream(w);
    const T3dFracData &d = *FracData;
    // The field order matches TAttrStreamPart::Read, 348 bytes in all.
    w.f32(PointSize);
    w.i32(DefaultPointCount);
    w.u8(QuickLoad);
    w.f32(A1);
    w.f32(A2);
    w.f32(A3);
    w.i32(d.Number);
    w.i32(d.PointCount);
    w.i32(d.AttractorType);
    w.bytes(d.BackColor, 3);
    w.i32(d.ColorType);
    for (const TAttractorRow &row : d.Rows) {
        for (float a : row.A)
            w.f32(a);
        w.f32(row.P);
    }
    // Routine pointers are not saved; the loader skips these 8 bytes and picks the routines by
    // type.
    w.u32(0); // set-up routine slot
    w.u32(0); // map routine slot
}

void T3dFractal::LoadFromStream(BinReader &r)
{
    Stop();
    {
        // A dry run on a copy of the reader: TNullFractal takes the base part, so a damaged stream
        // throws here, before r or the document change.
        BinReader probe = r;
        TNullFractal base;
        base.LoadFromStream(probe);
        TAttrStreamPart part;
        part.Read(probe);
    }
    TCustomFractal::LoadFromStream(r);
    TAttrStreamPart part;
    part.Read(r);
    PointSize = part.PointSize;
    DefaultPointCount = part.DefaultPointCount;
    QuickLoad = part.QuickLoad;
    A1 = part.A1;
    A2 = part.A2;
    A3 = part.A3;
    T3dFracData &d = *FracData;
    d.Number = part.Number;
    // The count from the stream is taken as it is, with no clamp.
    d.PointCount = part.PointCount;
    std::memcpy(d.BackColor, part.BackColor, sizeof d.BackColor);
    d.ColorType = part.ColorType;
    std::memcpy(d.Rows, part.Rows, sizeof d.Rows);
    SetView(part.AttractorType, 0, 0, 0);
    Calculate();
}
