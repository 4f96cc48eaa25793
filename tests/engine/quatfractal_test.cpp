// The quaternion document: formula and kernel together, the .fr4 keys, the stream part,
// rotation, parameters by code, assigning, and renders through the real render thread.
#include "escapedocfixtures.h"
#include "renderfakes.h"

#include "engine/colornormalizator.h"
#include "engine/quatfractal.h"
#include "engine/quatthread.h"
#include "platform/binstream.h"
#include "platform/inifile.h"

#include <QFile>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace {

void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rendered colours the document keeps (3 bytes a pixel, laid out like the image), top row
// first as ImageOf gives them.
std::vector<uint32_t> KeptColours(const TCustomFractal &doc)
{
    const int sw = doc.StoredWidth(), sh = doc.StoredHeight();
    std::vector<uint32_t> out(size_t(sw) * sh, 0);
    const auto *kept = reinterpret_cast<const uint8_t *>(doc.FloatData);
    for (int y = 0; y < sh && kept; ++y) {
        const uint8_t *row = kept + size_t(sh - 1 - y) * sw * 3;
        for (int x = 0; x < sw; ++x)
            out[size_t(y) * sw + x] =
                uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16);
    }
    return out;
}

class QuatDocument : public RenderingTest
{
protected:
    void SetUp() override
    {
        RenderingTest::SetUp();
        RegisterQuaternionDocuments();
        TCustomFractal::SetErrorReport([this](const QString &, const QString &text) { errors.push_back(text); });
    }
    void TearDown() override { TCustomFractal::SetErrorReport(nullptr); }

    // A document of the given size, viewed as the quaternion window does (X 0, Y 0, W 3).
    std::unique_ptr<TQuatFractal> Sized(int w, int h)
    {
        auto d = std::make_unique<TQuatFractal>(nullptr);
        d->SetSize(w, h);
        d->Palette->SetInfinityColor(0x1E140A); // R 10, G 20, B 30
        d->SetView(d->GetNumber(), 0, 0, 3);
        WaitForRender(*d);
        return d;
    }
    void Render(TQuatFractal &d)
    {
        d.Calculate();
        WaitForRender(d);
    }
    static constexpr uint32_t kInfinity = 0x0A141E; // the same colour, B low byte
    std::vector<QString> errors;
};

} // namespace

TEST_F(QuatDocument, DefaultsAndDocumentClass)
{
    TQuatFractal d(nullptr);
    EXPECT_EQ(d.Extension, "fr4");
    EXPECT_EQ(d.GetNumber(), 4000);
    EXPECT_EQ(d.Kernel, QuatKernelOf(4000));
    const TQuatBlock &Q = d.Block;
    EXPECT_EQ(Q.C, (TQuat{-0.456426f, 0.510553f, 0.1224f, -0.0924f}));
    EXPECT_EQ(Q.P1, TQuat{});
    EXPECT_EQ(Q.W, 0.0);
    EXPECT_EQ(Q.StepBig, 200);
    EXPECT_EQ(Q.StepSmall, 40);
    EXPECT_EQ(Q.MaxIter, 10);
    EXPECT_EQ(Q.Bailout, 16);
    EXPECT_EQ(Q.MergeMode, 0);
    EXPECT_EQ(Q.MergeModeAlpha, 10);
    EXPECT_TRUE(Q.QTrims);
    const TDocumentClass *cls = DocumentClassOfKind(TDocumentKind::Quat);
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->ClassName, "TQuatFractal");
    EXPECT_NE(dynamic_cast<TQuatFractal *>(cls->Create(nullptr).get()), nullptr);
}

TEST_F(QuatDocument, NumberAndKernelGoTogether)
{
    TQuatFractal d(nullptr);
    // The same number again does nothing, even when the kernel would differ.
    d.Kernel = QuatKernelOf(4005);
    d.SetNumber(4000);
    EXPECT_EQ(d.Kernel, QuatKernelOf(4005));
    d.SetNumber(4019);
    EXPECT_EQ(d.Kernel, QuatKernelOf(4019));
    // A number without a record keeps the kernel.
    d.SetNumber(4500);
    EXPECT_EQ(d.GetNumber(), 4500);
    EXPECT_EQ(d.Kernel, QuatKernelOf(4019));

    // Set view without any kernel stops before the view changes.
    TQuatFractal e(nullptr);
    e.Kernel = nullptr;
    e.ViewW = 7;
    e.SetView(4600, 1, 2, 3);
    EXPECT_EQ(e.ViewW, 7.0L);
    // With one: the view, and W also as the home view's X.
    e.HomeY = 5;
    e.HomeW = 6;
    e.SetView(4003, 0.5L, -0.25L, 4);
    EXPECT_EQ(e.Kernel, QuatKernelOf(4003));
    EXPECT_EQ(e.ViewX, 0.5L);
    EXPECT_EQ(e.ViewY, -0.25L);
    EXPECT_EQ(e.ViewW, 4.0L);
    EXPECT_EQ(e.HomeX, 4.0L);
    EXPECT_EQ(e.HomeY, 5.0L);
    EXPECT_EQ(e.HomeW, 6.0L);
}

TEST_F(QuatDocument, RotationStaysWithinOneTurn)
{
    struct Case
    {
        float a, b, times, rx, ry;
    };
    const Case cases[] = {
        {300, 0, 2, 240, 0},
        {-300, 0, 2, -240, 0},
        {0, 200, 2, 0, 400 - 360},
        {90, -90, 4, 360, -360}, // exactly one turn stays
        {45, 10, 1, 45, 10},
    };
    for (const Case &c : cases) {
        TQuatFractal d(nullptr);
        for (int i = 0; i < c.times; ++i)
            d.Rotate(c.a, c.b);
        EXPECT_EQ(d.Block.Rx, c.rx) << c.a;
        EXPECT_EQ(d.Block.Ry, c.ry) << c.b;
        EXPECT_EQ(d.Block.Rz, 0.0f);
    }
}

TEST_F(QuatDocument, ParametersByCode)
{
    TQuatFractal d(nullptr);
    struct Case
    {
        int32_t code;
        QVariant value;
        std::function<double(const TQuatBlock &)> field;
        double want;
    };
    const Case cases[] = {
        {50, QStringLiteral("1.25"), [](const TQuatBlock &q) { return q.W; }, 1.25},
        {51, 0.5, [](const TQuatBlock &q) { return q.C.r; }, 0.5},
        {54, -0.75, [](const TQuatBlock &q) { return q.C.k; }, -0.75},
        {55, 10.0, [](const TQuatBlock &q) { return q.Rx; }, 10},
        {57, 30.0, [](const TQuatBlock &q) { return q.Rz; }, 30},
        {71, 3, [](const TQuatBlock &q) { return q.MergeMode; }, 3},
        {72, 4, [](const TQuatBlock &q) { return q.MergeModeAlpha; }, 4},
        {73, 0.25, [](const TQuatBlock &q) { return q.P1.r; }, 0.25},
        {76, 1.5, [](const TQuatBlock &q) { return q.P1.k; }, 1.5},
        {77, 2.0, [](const TQuatBlock &q) { return q.P2.r; }, 2},
        {80, -2.0, [](const TQuatBlock &q) { return q.P2.k; }, -2},
        {81, 6, [](const TQuatBlock &q) { return q.Fn1; }, 6},
        {82, 12, [](const TQuatBlock &q) { return q.Fn2; }, 12},
    };
    for (const Case &c : cases) {
        d.SetParamByIndex(c.code, c.value);
        EXPECT_EQ(c.field(d.Block), c.want) << c.code;
    }
    // Base codes still reach the base record; other codes change nothing of the block.
    d.SetParamByIndex(9, true);
    EXPECT_TRUE(d.Params.Inverted);
    const TQuatBlock before = d.Block;
    d.SetParamByIndex(58, 1.0);
    d.SetParamByIndex(99, 1.0);
    EXPECT_EQ(d.Block, before);
}

TEST_F(QuatDocument, GoldenSpotFileAndReadingBack)
{
    TQuatFractal d(nullptr);
    d.SetView(4019, 0.5L, -0.25L, 4);
    TQuatBlock &Q = d.Block;
    Q.W = 0.5;
    Q.C = {0.1f, 0.25f, 0.125f, -0.0625f};
    Q.Rx = 30;
    Q.Ry = -45;
    Q.Rz = 90;
    Q.P1 = {1.5f, 0, 0, -2};
    Q.P2 = {0, 0.75f, 0, 0};
    Q.Fn1 = 3;
    Q.Fn2 = 11;
    d.Lights[2].Intensity = 50;
    d.SetLight4Diffuse(30 | (20 << 8) | (10 << 16));
    Q.MergeMode = 19;
    Q.MergeModeAlpha = 7;
    Q.StepBig = 300;
    Q.MaxIter = 12;
    Q.Bailout = 9;
    Q.QTrims = false;
    d.SaveToFile(path("golden.fr4"), 320, 240);

    QStringList expected = {
        "W=0.5", "CR=0.100000001490116119", "CI=0.25", "CJ=0.125", "CK=-0.0625",
        "Rx=30", "Ry=-45", "Rz=90",
        "P1a=1.5", "P1b=0", "P1c=0", "P1d=-2", "P2a=0", "P2b=0.75", "P2c=0", "P2d=0",
        "Fn1=3", "Fn2=11",
        "Lx=2", "Ly=0", "Lz=-4", "Lx2=-2", "Ly2=0", "Lz2=-4",
        "Lx3=0", "Ly3=2", "Lz3=-4", "Lx4=0", "Ly4=-2", "Lz4=-4",
        "LitSrc1=1", "LitSrc2=1", "LitSrc3=0", "LitSrc4=0",
        "Intensity1=100", "Intensity2=100", "Intensity3=50", "Intensity4=100",
    };
    for (const char *sfx : {"", "2", "3", "4"}) {
        const bool four = QString(sfx) == "4";
        const int colours[9] = {50, 50, 50, four ? 30 : 190, four ? 20 : 150, four ? 10 : 0, 255, 255, 255};
        const char *keys[9] = {"AmbientClR", "AmbientClG", "AmbientClB", "DiffuseClR", "DiffuseClG",
                               "DiffuseClB", "SpeculaClR", "SpeculaClG", "SpeculaClB"};
        for (int k = 0; k < 9; ++k)
            expected << QStringLiteral("%1%2=%3").arg(keys[k]).arg(sfx).arg(colours[k]);
    }
    expected << "MergeMode=19" << "MergeModeAlpha=7" << "StepBig=300" << "StepSmall=40" << "MaxIter=12"
             << "Bailout=9" << "QTrims=0";
    const IniFile ini(path("golden.fr4"));
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("Quaternion")), expected);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Fractal"), QStringLiteral("Number"), 0), 4019);

    TQuatFractal e(nullptr);
    e.LoadFromFile(path("golden.fr4"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(e.GetNumber(), 4019);
    EXPECT_EQ(e.Kernel, QuatKernelOf(4019));
    TQuatBlock want = d.Block;
    want.UserEntry = nullptr;
    EXPECT_EQ(e.Block, want);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(e.Lights[l], d.Lights[l]) << l;
    EXPECT_EQ(e.ViewW, 4.0L);
    e.SaveToFile(path("again.fr4"), 320, 240);
    EXPECT_EQ(ReadAll(path("again.fr4")), ReadAll(path("golden.fr4")));
}

TEST_F(QuatDocument, ReadingDefaultsAndNumberStartsTheRender)
{
    WriteText(path("bare.fr4"), "[Fractal]\nNumber=4019\nX_Coord=0\nY_Coord=0\nW_Coord=2.5\n"
                                "[Quaternion]\nLitSrc1=0\n");
    auto d = Sized(16, 16);
    d->LoadFromFile(path("bare.fr4"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(d->Kernel, QuatKernelOf(4019));
    EXPECT_EQ(d->ViewW, 2.5L);
    EXPECT_EQ(d->HomeX, 2.5L);
    EXPECT_GE(d->ThreadSlot, 0); // a calculation started with the file's view
    WaitForRender(*d);
    const TQuatBlock &Q = d->Block;
    EXPECT_EQ(Q.MaxIter, 8); // a new document has 10
    EXPECT_EQ(Q.C, (TQuat{0.2f, 0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(Q.StepBig, 200);
    EXPECT_EQ(Q.MergeModeAlpha, 10);
    EXPECT_TRUE(Q.QTrims);
    EXPECT_EQ(d->Lights[0].Enabled, 1); // light 1 is always on
    EXPECT_EQ(d->Lights[1].Enabled, 1);
    EXPECT_EQ(d->Lights[2].Enabled, 0);
    EXPECT_EQ(d->Lights[3].X, -2.0f);
    EXPECT_EQ(d->Lights[3].Z, -5.0f);
    EXPECT_EQ(d->GetLight1Diffuse(), 200u | (170u << 8) | (40u << 16));
    EXPECT_EQ(d->GetLight1Specular(), 255u | (240u << 8) | (80u << 16));
    EXPECT_EQ(d->GetLight2Diffuse(), 0u);
}

TEST_F(QuatDocument, DamagedSpotFileChangesNothing)
{
    TQuatFractal d(nullptr);
    d.Block.StepBig = 123;
    d.Lights[1].X = 9;
    d.ViewW = 3;
    const TQuatBlock block = d.Block;
    for (const char *bad : {"[Quaternion]\nStepBig=5\nCK=oops\n", "[Quaternion]\nLx3=1,5\n",
                            "[Quaternion]\nMergeMode=3\n[Fractal]\nW_Coord=x\n"}) {
        SCOPED_TRACE(bad);
        const IniFile ini = IniFile::fromText(bad);
        EXPECT_THROW(d.LoadFromIni(ini), std::runtime_error);
        EXPECT_EQ(d.Block, block);
        EXPECT_EQ(d.Lights[1].X, 9.0f);
        EXPECT_EQ(d.ViewW, 3.0L);
    }
    EXPECT_THROW(d.LoadLightsFromIni(IniFile::fromText("[Quaternion]\nLx2=1\nLz4=?\n")), std::runtime_error);
    EXPECT_EQ(d.Lights[1].X, 9.0f);
    // Through the file reader the error is reported and the block stays.
    WriteText(path("bad.fr4"), "[Fractal]\nNumber=4003\n[Quaternion]\nW=abc\n");
    d.LoadFromFile(path("bad.fr4"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(d.Block, block);
    EXPECT_EQ(d.Kernel, QuatKernelOf(4000));
}

TEST_F(QuatDocument, LightsAloneFromASpotFile)
{
    TQuatFractal d(nullptr);
    d.Block.StepBig = 77;
    const IniFile ini = IniFile::fromText("[Quaternion]\nLx2=1.5\nLitSrc3=1\nIntensity4=20\nDiffuseClG3=99\n"
                                          "MergeMode=17\nMergeModeAlpha=3\nStepBig=5\nAmbientClR=400\n");
    d.LoadLightsFromIni(ini);
    EXPECT_EQ(d.Lights[1].X, 1.5f);
    EXPECT_EQ(d.Lights[2].Enabled, 1);
    EXPECT_EQ(d.Lights[3].Intensity, 20);
    EXPECT_EQ(d.Lights[2].Diffuse[1], 99);
    EXPECT_EQ(d.Lights[0].Ambient[2], 255); // a colour beyond a byte is bounded
    EXPECT_EQ(d.Block.MergeMode, 17);
    EXPECT_EQ(d.Block.MergeModeAlpha, 3);
    EXPECT_EQ(d.Block.StepBig, 77); // not a light key
}

TEST_F(QuatDocument, StreamRoundTripUndoAndDamage)
{
    TQuatFractal a(nullptr);
    a.SetNumber(4005);
    a.Block.W = -0.3;
    a.Block.Rx = 12;
    a.Block.MergeMode = 21;
    a.Lights[3].Enabled = 1;
    const QByteArray saved = a.SaveStreamBytes();

    // Undo of a formula change: the restored number renders with its own kernel.
    a.SetNumber(4010);
    a.Block.Rx = 50;
    a.LoadStreamBytes(saved);
    EXPECT_EQ(a.GetNumber(), 4005);
    EXPECT_EQ(a.Kernel, QuatKernelOf(4005));
    EXPECT_EQ(a.Block.Rx, 12.0f);

    TQuatFractal b(nullptr);
    b.LoadStreamBytes(saved);
    EXPECT_EQ(b.Block, a.Block);
    EXPECT_EQ(b.Kernel, QuatKernelOf(4005));
    EXPECT_EQ(b.Lights[3].Enabled, 1);
    EXPECT_EQ(b.SaveStreamBytes(), saved);

    // A stream cut anywhere in the block leaves the document as it was.
    TQuatFractal c(nullptr);
    const QByteArray before = c.SaveStreamBytes();
    for (int cut : {1, 4, 60, 135}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(c.LoadStreamBytes(saved.left(saved.size() - cut)), StreamError);
        EXPECT_EQ(c.SaveStreamBytes(), before);
        EXPECT_EQ(c.Kernel, QuatKernelOf(4000));
    }
}

TEST_F(QuatDocument, AssignTakesBlockKernelAndAFreshEntry)
{
    FakeLibraryManager lib;
    TQuatFractal src(nullptr);
    src.SetNumber(4800);
    src.LibKey = 7;
    src.Block.StepBig = 150;
    src.Block.UserEntry = reinterpret_cast<TQuatUserFormula>(std::intptr_t(0x1234));
    TQuatFractal dst(nullptr);
    dst.Assign(src);
    EXPECT_EQ(dst.GetNumber(), 4800);
    EXPECT_EQ(dst.Kernel, QuatKernelOf(4800));
    EXPECT_EQ(dst.Block.StepBig, 150);
    EXPECT_EQ(dst.LibKey, 7);
    EXPECT_EQ(reinterpret_cast<void *>(dst.Block.UserEntry), lib.entry);
    src.LibKey = 0; // the fake library is not really held
    dst.LibKey = 0;
}

TEST_F(QuatDocument, UserFormulaWithoutLibraryFallsBackTo4000)
{
    auto d = Sized(8, 8);
    d->SetFormulaText({QStringLiteral("Q:=Q;")});
    d->SetNumber(4800);
    Render(*d);
    EXPECT_EQ(d->GetNumber(), 4000);
    EXPECT_EQ(d->Kernel, QuatKernelOf(4000));
}

namespace {

std::atomic<int> gUserCalls{0};

// A compiled user formula that finds every point inside.
float InsideEverywhere(TQuat *, TQuat *, const TQuat *, const TQuat *, TQuat *, TQuat *, TQuat *, TQuat *,
                       const TQuat *, int32_t, int32_t, int32_t, int32_t)
{
    ++gUserCalls;
    return 0;
}

} // namespace

TEST_F(QuatDocument, UserFormulaIsCompiledAndRendered)
{
    FakeLibraryManager lib;
    TFormulaLibraryLink &link = FormulaLibraryLink();
    std::vector<QStringList> compiled;
    link.CompileQuatFormula = [&](const QStringList &lines) {
        compiled.push_back(lines);
        return 9;
    };
    link.GetEntry = [](int32_t key) { return key == 9 ? reinterpret_cast<void *>(&InsideEverywhere) : nullptr; };
    gUserCalls = 0;
    auto d = Sized(8, 8);
    d->SetFormulaText({QStringLiteral("EndLoop:=False;")});
    d->SetNumber(4800);
    Render(*d);
    EXPECT_EQ(compiled, (std::vector<QStringList>{{QStringLiteral("EndLoop:=False;")}}));
    EXPECT_EQ(d->GetNumber(), 4800);
    EXPECT_EQ(d->LibKey, 9);
    EXPECT_GT(gUserCalls.load(), 0);
    const std::vector<uint32_t> image = ImageOf(*d);
    EXPECT_FALSE(std::set<uint32_t>(image.begin(), image.end()).count(kInfinity));
    d.reset();
    EXPECT_EQ(lib.releases, (std::vector<int32_t>{9}));
}

// ---- renders ---------------------------------------------------------------------------------

TEST_F(QuatDocument, DefaultRenderIsLitFiniteAndRepeatable)
{
    auto d = Sized(64, 64);
    const std::vector<uint32_t> first = ImageOf(*d);
    std::set<uint32_t> colours(first.begin(), first.end());
    EXPECT_GT(colours.size(), 20u);
    EXPECT_TRUE(colours.count(kInfinity)); // the background around the object
    // The kept colours are the image's (no levels, no texture).
    EXPECT_EQ(KeptColours(*d), first);
    Render(*d);
    EXPECT_EQ(ImageOf(*d), first);
    // Recolouring with levels changes the image from the kept colours, without a render.
    d->Levels->Active = true;
    d->Levels->LowR = d->Levels->LowG = d->Levels->LowB = 100;
    d->Levels->UpdateScales();
    d->Recolor();
    const std::vector<uint32_t> levelled = ImageOf(*d);
    EXPECT_NE(levelled, first);
    EXPECT_EQ(levelled[0], d->Levels->ApplyLevels(first[0]));
}

TEST_F(QuatDocument, UnrenderableSettingsFillTheInfinityColour)
{
    struct Case
    {
        const char *what;
        long double viewW;
        int32_t stepBig;
    };
    const Case cases[] = {
        {"W 0", 0, 200},
        {"W negative", -3, 200},
        {"W not a number", std::numeric_limits<long double>::quiet_NaN(), 200},
        {"W infinite", std::numeric_limits<long double>::infinity(), 200},
        {"StepBig 0", 3, 0},
        {"StepBig negative", 3, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Sized(16, 16);
        // The settings arrive through a stream, as from a recovery file, where they can.
        d->ViewW = c.viewW;
        d->Block.StepBig = c.stepBig;
        const QByteArray data = d->SaveStreamBytes();
        auto e = Sized(16, 16);
        if (std::isfinite(c.viewW)) {
            e->LoadStreamBytes(data);
        } else {
            // Such a stream is refused whole; the render still copes with the value.
            EXPECT_THROW(e->LoadStreamBytes(data), StreamError);
            e->ViewW = c.viewW;
            e->Block.StepBig = c.stepBig;
            e->Calculate();
        }
        WaitForRender(*e);
        const std::vector<uint32_t> image = ImageOf(*e);
        EXPECT_EQ(std::set<uint32_t>(image.begin(), image.end()), std::set<uint32_t>{kInfinity});
        EXPECT_EQ(KeptColours(*e), image);
    }
}

TEST_F(QuatDocument, BailoutIsRaisedAndMergeModesOutsideTheListArePlain)
{
    auto d = Sized(16, 16);
    d->Block.Bailout = 0;
    Render(*d);
    EXPECT_EQ(d->Block.Bailout, 1);
    EXPECT_EQ(d->Lights[0].Exponent, QuatLightExponent(100));
    EXPECT_NEAR(QuatLightExponent(100), 0.0f, 1e-5f);
    EXPECT_NEAR(QuatLightExponent(50), 0.5f, 1e-5f);
    EXPECT_NEAR(QuatLightExponent(0), 1.666666f, 1e-6f);

    d->Block.Bailout = 16;
    d->Lights[1].Enabled = 1;
    Render(*d);
    const std::vector<uint32_t> plain = ImageOf(*d);
    for (int32_t mode : {16, -1, 33, 1000}) {
        d->Block.MergeMode = mode;
        Render(*d);
        EXPECT_EQ(ImageOf(*d), plain) << mode;
    }
    // A real merge gives another picture.
    d->Block.MergeMode = 2;
    Render(*d);
    EXPECT_NE(ImageOf(*d), plain);
}

TEST_F(QuatDocument, StopIsPromptInsideTheMarchAndRecolouringShowsNoStaleMemory)
{
    auto d = Sized(16, 16);
    // A march of two billion steps per ray: only the check inside the march ends it.
    d->Block.StepBig = std::numeric_limits<int32_t>::max();
    // A slice far out: every point escapes at once with the same value, so the march never
    // skips ahead and every ray misses.
    d->Block.W = 1e6;
    // Memory of the colour buffer's size, dirtied and freed, so that an uncleared buffer shows.
    const size_t bytes = size_t(d->StoredWidth()) * d->StoredHeight() * 3;
    void *dirty = std::malloc(bytes);
    std::memset(dirty, 0x5A, bytes);
    std::free(dirty);
    d->Calculate();
    d->Stop();
    ASSERT_NE(d->FloatData, nullptr);
    d->Recolor();
    const std::vector<uint32_t> image = ImageOf(*d);
    const int sw = d->StoredWidth();
    // At most the first pixel (column 0, top row) was stored; the rest is black.
    for (size_t i = 0; i < image.size(); ++i) {
        if (i == 0)
            EXPECT_TRUE(image[i] == kInfinity || image[i] == 0u);
        else
            ASSERT_EQ(image[i], 0u) << "pixel " << i % sw << "," << i / sw;
    }
}

namespace {

// A slab of the set: inside wherever z is beyond the given depth.
float SlabBeyond2_5(const TQuatBlock &b) { return b.Z > 2.5 ? 0.0f : 100.0f; }

void RunJob(const TQuatRenderJob &job)
{
    TQuatThread t(job);
    t.Start();
    t.WaitFor();
    DeliverPosted();
}

} // namespace

TEST_F(QuatDocument, FrontTrimmingSetsTheDepthRange)
{
    auto d = Sized(16, 16);
    d->SetView(4000, 0, 0, 4);
    WaitForRender(*d);
    for (bool trims : {true, false}) {
        d->Block.QTrims = trims;
        TQuatRenderJob job;
        d->FillJob(job);
        job.Kernel = &SlabBeyond2_5;
        RunJob(job);
        const std::vector<uint32_t> image = ImageOf(*d);
        const std::set<uint32_t> colours(image.begin(), image.end());
        // Trimmed, the depth range ends at W/2 = 2 and never reaches the slab.
        if (trims)
            EXPECT_EQ(colours, std::set<uint32_t>{kInfinity});
        else
            EXPECT_FALSE(colours.count(kInfinity));
    }
}

namespace {

// Faults beyond z = 0 (a division by zero that leaves infinity), escapes before it.
float FaultBeyondZero(const TQuatBlock &b)
{
    volatile float zero = 0;
    return b.Z > 0 ? 1.0f / zero : 100.0f;
}

} // namespace

TEST_F(QuatDocument, KernelFaultsCountAsInsideUnlessMasked)
{
    auto d = Sized(16, 16);
    for (bool masked : {false, true}) {
        TQuatRenderJob job;
        d->FillJob(job);
        job.Kernel = &FaultBeyondZero;
        job.Options.FPUMask = masked;
        RunJob(job);
        const std::vector<uint32_t> image = ImageOf(*d);
        const std::set<uint32_t> colours(image.begin(), image.end());
        // Masked, the infinite values escape and every ray misses.
        if (masked)
            EXPECT_EQ(colours, std::set<uint32_t>{kInfinity});
        else
            EXPECT_FALSE(colours.count(kInfinity));
    }
}

TEST_F(QuatDocument, CameraShiftMovesTheImageByWholePixels)
{
    auto d = Sized(16, 16);
    for (TLightSource &l : d->Lights)
        std::memset(l.Specular, 0, 3); // the highlight depends on the camera itself
    d->SetView(4000, 0, 0, 3);
    WaitForRender(*d);
    const std::vector<uint32_t> centred = ImageOf(*d);
    d->SetView(4000, 1.5L, 0, 3); // half the width: 8 pixels
    WaitForRender(*d);
    const std::vector<uint32_t> shifted = ImageOf(*d);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(shifted[size_t(y) * 16 + x], centred[size_t(y) * 16 + x + 8]) << x << "," << y;
}

TEST_F(QuatDocument, LightOnTheSurfacePointCostsOnlyThatSample)
{
    auto d = Sized(16, 16);
    d->SetView(4000, 0, 0, 4); // xmin -2, pixel size 0.25: pixel position 8 is x = 0
    WaitForRender(*d);
    d->Lights[0].X = 0;
    d->Lights[0].Y = 0;
    d->Lights[0].Z = 0.5f;
    d->SetLight1Ambient(0x030201);
    TQuatRenderJob job;
    d->FillJob(job);
    TQuatThread t(job);
    ASSERT_TRUE(t.Prepare());
    EXPECT_EQ(t.LitColour(8, 8, 0.5f, 0.5f, 0.5f), 0x010203u); // ambient of light 1, B low byte
    EXPECT_NE(t.LitColour(8, 8, 0.25f, 0.3f, 0.2f), 0x010203u);
}

TEST_F(QuatDocument, ColumnsAreShownWithoutWaitingForTheGuiThread)
{
    RecordingPanel panel;
    RecordingWindow window;
    TQuatFractal d(&panel);
    d.NotifyWindow = window.handle;
    d.SetView(4000, 0, 0, 3);
    // The GUI thread does not answer while the render runs: the render still ends.
    WaitForRender(d);
    DeliverPosted();
    std::vector<int> columns;
    for (const QRect &r : panel.areas)
        if (r.isValid())
            columns.push_back(r.right());
    EXPECT_EQ(columns, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
    ASSERT_FALSE(window.renderMessages().empty());
    EXPECT_EQ(window.renderMessages().back().message, UM_RENDER_DONE);

    // Without a panel: progress every eighth column, in per-mille of the width.
    RecordingWindow progress;
    auto e = Sized(16, 16);
    e->NotifyWindow = progress.handle;
    Render(*e);
    DeliverPosted();
    std::vector<qintptr> perMille;
    for (const RecordedMessage &m : progress.renderMessages())
        if (m.message == UM_RENDER_PROGRESS)
            perMille.push_back(m.wParam);
    EXPECT_EQ(perMille, (std::vector<qintptr>{0, 500, 1000}));
}

TEST_F(QuatDocument, SupersamplingKeepsAFlatImage)
{
    auto d = Sized(8, 8);
    d->SetView(4000, 1000, 0, 3); // every ray misses
    WaitForRender(*d);
    for (int32_t mode : {1, 2, 3}) {
        d->SetAntialiasMode(mode);
        Render(*d);
        const std::vector<uint32_t> image = ImageOf(*d);
        EXPECT_EQ(std::set<uint32_t>(image.begin(), image.end()), std::set<uint32_t>{kInfinity}) << mode;
    }
}
