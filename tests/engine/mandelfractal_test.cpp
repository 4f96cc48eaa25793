// The escape-time documents: the .frs keys, legacy rotations, the precision choice, renders
// through the real render thread compared with an independent computation, recolouring,
// rotation and the stream part.
#include "escapedocfixtures.h"

#include "engine/fractalsettings.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "kernels/formulatable.h"
#include "kernels/kernel.h"
#include "platform/inifile.h"

#include <QFile>
#include <cmath>

namespace {

// Replaces the file's whole contents. A failed open records a fatal failure and returns from this
// helper only, so the calling test goes on.
void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened gives an empty array rather than a failure.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the settings' precision fields for one test.
struct PrecisionSettings
{
    // Saves both global settings before overwriting them, so documents created inside the scope
    // read the test's values.
    PrecisionSettings(int32_t precision, bool alwaysDefault)
        : saved(FractalSettings().Precision), savedAlw(FractalSettings().AlwDefPrec)
    {
        FractalSettings().Precision = precision;
        FractalSettings().AlwDefPrec = alwaysDefault;
    }
    // Puts back the saved values when the scope ends, even when an ASSERT ends the test early.
    // Later scopes and tests then see the settings as they were.
    ~PrecisionSettings()
    {
        FractalSettings().Precision = saved;
        FractalSettings().AlwDefPrec = savedAlw;
    }
    // Copies taken before the constructor changes the settings.
    int32_t saved;
    bool savedAlw;
};

} // namespace

// The fixture body is empty; all setup comes from RenderingTest.
class MandelFractalFiles : public RenderingTest
{
};

// Sets many fields away from their defaults and saves. It then pins every key of the Fractal
// section in its written order, loads the file back, and requires a second save to be
// byte-identical.
TEST_F(MandelFractalFiles, GoldenSpotFile)
{
    TMandelFractal d(nullptr);
    d.SetView(0, -2.5L, 1.25L, 3.5L);
    d.SetPrecision(2);
    TFormulaParams &P = d.Params;
    P.P1imag = 0.25f;
    P.P3real = -1.5f;
    P.P4real = 0.1f; // a 32-bit value is written from its own type
    P.PJreal = 0.1L;
    P.PJimag = -0.5L;
    P.Function1 = 3;
    // The free angle is written to Rotation_free (30), while the legacy Rotation key holds 10.
    d.Rotation = 30;
    P.BailOut = 16;
    // FMethod is written as F-Set=1, and Smoothing=true comes out as Smoothing=2.
    P.FMethod = true;
    P.Inverted = true;
    P.Transformer = 2;
    P.Filter = 5;
    P.NoOutside = true;
    P.ST_Number = 4;
    P.ConstructorD1 = -2.5f;
    P.ConstructorM1 = 0.75f;
    P.MaxIter = 250;
    P.Smoothing = true;
    d.SaveToFile(path("golden.frs"), 640, 480);

    const IniFile ini(path("golden.frs"));
    // Fields left untouched show their defaults here, such as P1real=0.5 and the 0.01f Strange,
    // which is written at its float value 0.00999999977648258209.
    const QStringList expected = {
        "LayerRed=33023", "LayerGreen=33023", "LayerBlue=33023",
        "X_Coord=-2.5", "Y_Coord=1.25", "W_Coord=3.5",
        "X0_Coord=-2.5", "Y0_Coord=1.25", "W0_Coord=3.5",
        "Precision=2",
        "P1real=0.5", "P1imag=0.25", "P2real=0.5", "P2imag=0.5",
        "P3real=-1.5", "P3imag=0", "P4real=0.100000001490116119", "P4imag=0",
        "PJreal=0.1", "PJimag=-0.5",
        "Function1=3", "Function2=0",
        "Rotation=10", "Rotation_free=30",
        "BailOut=16", "F-Set=1", "JulieSet=0", "Inverted=1",
        "Transformer=2", "Filter=5", "Strange=0.00999999977648258209",
        "KeepBlk=0", "NoOutside=1", "Filter only=0", "ST_Number=4",
        "ConstructorA1=1", "ConstructorB1=0", "ConstructorC1=1", "ConstructorD1=-2.5",
        "ConstructorE1=0", "ConstructorF1=0", "ConstructorG1=0", "ConstructorH1=0",
        "ConstructorI1=0", "ConstructorJ1=0", "ConstructorK1=0", "ConstructorL1=0",
        "ConstructorM1=0.75",
        "Number=0", "MaxIter=250", "Smoothing=2",
    };
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("Fractal")), expected);
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("DrawSize")), (QStringList{"X_Size=640", "Y_Size=480"}));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("UserFrm")));
    const QStringList sections = ini.readSections();
    // Guards the mid(0, 3) below. Only the first three sections must come in this order; any later
    // ones are not checked.
    ASSERT_GE(sections.size(), 3);
    EXPECT_EQ(sections.mid(0, 3), (QStringList{"DrawSize", "Main", "Fractal"}));

    // Read back and written again: the same file.
    TMandelFractal e(nullptr);
    // The angle comes back from Rotation_free as 30, not from the legacy key's 10. The float keys
    // come back to the exact same float.
    e.LoadFromFile(path("golden.frs"));
    EXPECT_EQ(e.Rotation, 30.0f);
    EXPECT_EQ(e.Precision, 2);
    EXPECT_EQ(e.Params.P4real, 0.1f);
    EXPECT_EQ(e.Params.PJreal, 0.1L);
    EXPECT_EQ(e.Params.Strange, 0.01f);
    EXPECT_EQ(e.Params.ConstructorD1, -2.5f);
    EXPECT_TRUE(e.Params.Smoothing);
    EXPECT_EQ(e.GetMaxIter(), 250);
    e.SaveToFile(path("again.frs"), 640, 480);
    // Byte equality shows that load followed by save loses nothing and writes the same order and
    // formatting.
    EXPECT_EQ(ReadAll(path("again.frs")), ReadAll(path("golden.frs")));
}

// Saving into an existing file rewrites the keys it owns (Number 7 becomes 0). It leaves foreign
// sections and unknown keys in place and calls OnSaved once.
TEST_F(MandelFractalFiles, SavingKeepsKeysItDoesNotWrite)
{
    WriteText(path("old.frs"), "[Other]\nKeep=yes\n[Fractal]\nNumber=7\nCustom=1\n");
    TMandelFractal d(nullptr);
    int saved = 0;
    d.OnSaved = [&](TCustomFractal *) { ++saved; };
    d.SaveToFile(path("old.frs"), 100, 100);
    const IniFile ini(path("old.frs"));
    EXPECT_EQ(ini.readString(QStringLiteral("Other"), QStringLiteral("Keep"), QString()), QStringLiteral("yes"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Fractal"), QStringLiteral("Custom"), 0), 1);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Fractal"), QStringLiteral("Number"), -1), 0);
    EXPECT_EQ(saved, 1);
}

// The legacy Rotation key values 0 to 3 become quarter turns. The value "5" leaves the document's
// angle as it was (33, set below). The value "10", or a missing key, takes Rotation_free.
TEST_F(MandelFractalFiles, LegacyQuarterTurns)
{
    struct Case
    {
        const char *rotation; // nullptr: key missing
        const char *xSize;
        float want;
        // Added to both ViewX and ViewY after loading. The numbers fit half the difference between
        // the view height W*Y_Size/X_Size and the width W. With 4*300/400=3, (3-4)/2=-0.5; with
        // X_Size=200 the height is 6, giving +1. X_Size=0 gives no shift.
        long double shift;
    } cases[] = {
        {"0", "400", 0, 0},       {"1", "400", 90, -0.5L}, {"2", "400", 180, 0},
        {"3", "400", 270, -0.5L}, {"5", "400", 33, 0},     {"10", "400", 12.5f, 0},
        {nullptr, "400", 12.5f, 0}, {"1", "0", 90, 0},      {"3", "200", 270, 1.0L},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation ? c.rotation : "missing");
        SCOPED_TRACE(c.xSize);
        QByteArray text = QByteArray("[DrawSize]\nX_Size=") + c.xSize +
                          "\nY_Size=300\n[Fractal]\nNumber=0\nX_Coord=-2\nY_Coord=1.5\nW_Coord=4\n"
                          "Rotation_free=12.5\n";
        // The key is written only when the case gives one, so the missing-key case is real.
        if (c.rotation)
            text += QByteArray("Rotation=") + c.rotation + "\n";
        WriteText(path("r.frs"), text);
        TMandelFractal d(nullptr);
        // Preset so that cases keeping the document's angle can be told apart from cases taking 0
        // or Rotation_free.
        d.Rotation = 33;
        d.LoadFromFile(path("r.frs"));
        EXPECT_EQ(d.Rotation, c.want);
        EXPECT_NEAR(static_cast<double>(d.ViewX), static_cast<double>(-2 + c.shift), 1e-15);
        EXPECT_NEAR(static_cast<double>(d.ViewY), static_cast<double>(1.5L + c.shift), 1e-15);
        EXPECT_EQ(d.ViewW, 4);
    }
}

// Loading resets the function numbers by formula. 3100 and 3000 give 0 and 0, a table formula
// gives its row's defaults, and an unknown number gives row 0's. Number 1000 does not touch them
// at all.
TEST_F(MandelFractalFiles, FunctionDefaultsDependOnTheFormula)
{
    // Looked up through FormulaIndexOf because a row's index in FormulaTable need not equal its
    // formula number.
    const TFormulaInfo &row12 = FormulaTable[static_cast<size_t>(FormulaIndexOf(12))];
    const TFormulaInfo &row0 = FormulaTable[0];
    struct Case
    {
        int number;
        int32_t fn1, fn2;
    } cases[] = {
        {3100, 0, 0},
        {3000, 0, 0},
        {12, row12.DefaultFn1, row12.DefaultFn2},
        {149, row0.DefaultFn1, row0.DefaultFn2}, // unknown number: formula 0's
        {1000, 5, 6},                            // not read: kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        WriteText(path("f.frs"), "[Fractal]\nNumber=" + QByteArray::number(c.number) + "\n");
        TMandelFractal d(nullptr);
        // Preset values, so that "kept" (the 1000 case) differs from any loaded default.
        d.Params.Function1 = 5;
        d.Params.Function2 = 6;
        d.LoadFromFile(path("f.frs"));
        EXPECT_EQ(d.Params.Function1, c.fn1);
        EXPECT_EQ(d.Params.Function2, c.fn2);
        // Keys absent from the file load as fixed defaults in every case.
        EXPECT_EQ(d.Params.BailOut, 4.0f);
        EXPECT_EQ(d.Params.ConstructorA1, 1.0f);
        EXPECT_EQ(d.Params.ConstructorB1, 0.0f);
        EXPECT_EQ(d.Params.ST_Number, 0);
        EXPECT_EQ(d.Precision, 2);
    }
}

TEST_F(MandelFractalFiles, SpotFilesFindTheEscapeTimeClass)
{
    // Registration must come first, or DocumentClassForFile has no class to match the file to.
    RegisterEscapeTimeDocuments();
    WriteText(path("a.frs"), "[Fractal]\nNumber=4\n");
    const TDocumentClass *c = DocumentClassForFile(path("a.frs"));
    ASSERT_NE(c, nullptr);
    std::unique_ptr<TCustomFractal> doc = c->Create(nullptr);
    ASSERT_NE(dynamic_cast<TMandelFractal *>(doc.get()), nullptr);
    EXPECT_EQ(doc->Extension, QStringLiteral("frs"));
}

// ---- precision -----------------------------------------------------------------------

TEST(MandelPrecision, AutomaticChoiceByPixelSize)
{
    // Each view width maps to an entry. With 301 pixels across, 1e-5 gives a pixel size of about
    // 3.3e-8, which lies between the limits checked at the end, so entry 1 is chosen.
    struct Case
    {
        long double viewW;
        int32_t entry;
    } cases[] = {{3.0L, 0}, {1e-5L, 1}, {1e-15L, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<double>(c.viewW));
        TMandelFractal d(nullptr);
        d.SetSize(301, 20);
        // A chosen precision is set first, so that the switch to 0 is a change. SetPrecision with
        // an unchanged value does nothing, as the test below shows.
        d.SetPrecision(3);
        d.ViewW = c.viewW;
        d.SetPrecision(0);
        EXPECT_EQ(d.Precision, 0);
        EXPECT_EQ(d.EntryIndex(), c.entry);
        // An automatic choice also switches the process-wide kernel pair.
        EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[c.entry].CalcFormula);
        EXPECT_EQ(CurrentApplyFilter.load(), FormulaEntries[c.entry].ApplyFilter);
        d.ViewW = 3; // zooming does not judge again
        EXPECT_EQ(d.EntryIndex(), c.entry);
    }
    {
        // Without a size yet (batch and preview documents before SetSize): extended, even for
        // a wide view.
        TMandelFractal d(nullptr);
        // Same change-of-value step as above, here on a document with no size.
        d.SetPrecision(1);
        d.ViewW = 3;
        d.SetPrecision(0);
        EXPECT_EQ(d.EntryIndex(), 2);
    }
    // The limits belong to the cheaper entry. Exactly 1e-7 is still entry 0, and exactly 1e-16 is
    // still entry 1; only the next smaller value moves to the next entry.
    EXPECT_EQ(TMandelFractal::AutomaticEntryIndex(1e-7L), 0);
    EXPECT_EQ(TMandelFractal::AutomaticEntryIndex(std::nextafter(1e-7L, 0.0L)), 1);
    EXPECT_EQ(TMandelFractal::AutomaticEntryIndex(1e-16L), 1);
    EXPECT_EQ(TMandelFractal::AutomaticEntryIndex(std::nextafter(1e-16L, 0.0L)), 2);
}

TEST(MandelPrecision, AutomaticPrecisionJudgedAgainForTheRendersSizeAndView)
{
    // A document made before its size (previews, batch jobs) starts on the extended kernels;
    // its first render with a size and view is judged for them.
    PrecisionSettings automatic(0, false);
    TMandelFractal d(nullptr);
    // Before any size, an automatic document is on entry 2.
    ASSERT_EQ(d.EntryIndex(), 2);
    d.SetSize(300, 300);
    d.ViewX = -2.2L;
    d.ViewY = 1.4L;
    d.ViewW = 2.8L;
    TEscapeRenderJob job;
    // FillJob judges again with size 300 and width 2.8. The pixel size of about 0.0093 gives entry
    // 0, and the job takes that entry's kernel.
    d.FillJob(job);
    EXPECT_EQ(d.EntryIndex(), 0);
    EXPECT_EQ(job.CalcFormula, FormulaEntries[0].CalcFormula);
    // With a width of 1e-6 the pixel size is about 3.3e-9, which gives entry 1.
    d.ViewW = 1e-6L; // a deep zoom: judged again at the next render
    d.FillJob(job);
    EXPECT_EQ(d.EntryIndex(), 1);
    EXPECT_EQ(job.CalcFormula, FormulaEntries[1].CalcFormula);
    // A chosen precision is never judged.
    d.SetPrecision(3);
    d.ViewW = 2.8L;
    d.FillJob(job);
    EXPECT_EQ(d.EntryIndex(), 2);
}

TEST(MandelPrecision, ChosenPrecisionAndTheProcessWidePair)
{
    // Precision p selects entry p-1: 1 gives 0, 2 gives 1, 3 gives 2.
    TMandelFractal a(nullptr), b(nullptr);
    a.SetPrecision(2);
    EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[1].CalcFormula);
    b.SetPrecision(1);
    EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[0].CalcFormula);
    a.SetPrecision(2); // unchanged: nothing, although b switched the pair
    EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[0].CalcFormula);
    // a's renders still take a's kernels.
    TEscapeRenderJob job;
    // The job takes the document's own entry, not the process-wide pair last switched by b.
    a.FillJob(job);
    EXPECT_EQ(job.CalcFormula, FormulaEntries[1].CalcFormula);
    EXPECT_EQ(job.ApplyFilter, FormulaEntries[1].ApplyFilter);

    // A value outside 0 to 3 is stored as it is. Neither the document's entry nor the process-wide
    // pair moves.
    a.SetPrecision(7); // stored, the kernels stay
    EXPECT_EQ(a.Precision, 7);
    EXPECT_EQ(a.EntryIndex(), 1);
    EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[0].CalcFormula);

    // Parameter index 39 reaches the precision. A value of 3 gives entry 2 and switches the pair,
    // as SetPrecision(3) does.
    a.SetParamByIndex(39, 3);
    EXPECT_EQ(a.EntryIndex(), 2);
    EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[2].CalcFormula);
}

TEST(MandelPrecision, NewDocumentsTakeTheSettingsPrecision)
{
    {
        // A fixed precision from the settings selects its entry and the process pair at
        // construction.
        PrecisionSettings s(3, false);
        TMandelFractal d(nullptr);
        EXPECT_EQ(d.Precision, 3);
        EXPECT_EQ(d.EntryIndex(), 2);
        EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[2].CalcFormula);
    }
    {
        PrecisionSettings s(0, false); // automatic is selected too
        // Puts the process-wide pair on a known entry first. The document's entry then only has to
        // be valid and match the pair.
        SelectFormulaEntries(2);
        TMandelFractal d(nullptr);
        EXPECT_EQ(d.Precision, 0);
        EXPECT_GE(d.EntryIndex(), 0);
        EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[d.EntryIndex()].CalcFormula);
    }
}

// With AlwDefPrec set, the file's Precision=1 is ignored and the settings' 3 stays. Without it,
// the file wins and gives entry 0.
TEST_F(MandelFractalFiles, AlwaysDefaultPrecisionIgnoresTheFile)
{
    WriteText(path("p.frs"), "[Fractal]\nNumber=0\nPrecision=1\n");
    {
        PrecisionSettings s(3, true);
        TMandelFractal d(nullptr);
        d.LoadFromFile(path("p.frs"));
        EXPECT_EQ(d.Precision, 3);
    }
    {
        PrecisionSettings s(3, false);
        TMandelFractal d(nullptr);
        d.LoadFromFile(path("p.frs"));
        EXPECT_EQ(d.Precision, 1);
        EXPECT_EQ(d.EntryIndex(), 0);
    }
}

// ---- renders -------------------------------------------------------------------------

class MandelRender : public RenderingTest
{
};

// Each precision's render through the render thread must equal ExpectedMandelImage computed in the
// matching float type, pixel by pixel.
TEST_F(MandelRender, FormulaZeroMatchesAnIndependentRenderInEachPrecision)
{
    for (int precision = 1; precision <= 3; ++precision) {
        SCOPED_TRACE(precision);
        TMandelFractal d(nullptr);
        // Without KeepFloatData, FloatData stays null after a render, as the recolour test below
        // shows.
        d.KeepFloatData = true;
        d.SetSize(14, 10); // stored 16 x 12
        d.SetPrecision(precision);
        d.Params.MaxIter = 60;
        d.SetView(0, -2.2L, 1.3L, 3.1L);
        WaitForRender(d);
        ASSERT_NE(d.FloatData, nullptr);

        std::vector<float> counts;
        std::vector<uint32_t> want;
        const float bail = d.Params.BailOut;
        // The expected image is 14 pixels wide inside a 16 x 12 store. It also fills counts with
        // one count per stored pixel.
        if (precision == 1)
            want = ExpectedMandelImage<float>(*d.Palette, -2.2L, 1.3L, 3.1L, 14, 16, 12, bail, 60, &counts);
        else if (precision == 2)
            want = ExpectedMandelImage<double>(*d.Palette, -2.2L, 1.3L, 3.1L, 14, 16, 12, bail, 60, &counts);
        else
            want = ExpectedMandelImage<long double>(*d.Palette, -2.2L, 1.3L, 3.1L, 14, 16, 12, bail, 60, &counts);
        EXPECT_EQ(ImageOf(d), want);
        int inside = 0, outside = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            // FloatData holds three floats per pixel, and the first and third must equal the
            // reference count. The ASSERT stops at the first mismatch and reports its index.
            ASSERT_EQ(d.FloatData[i * 3], counts[i]) << i;
            ASSERT_EQ(d.FloatData[i * 3 + 2], counts[i]) << i;
            (counts[i] == 0 ? inside : outside)++;
        }
        EXPECT_GT(inside, 0); // the view holds both kinds of pixels
        EXPECT_GT(outside, 0);
    }
}

// Nine samples per pixel change the edges. Recolor then rebuilds the image from the kept centre
// samples only, so it must equal a plain single-sample render under the new palette rotation.
// Recolor also sets AntialiasMode to 0.
TEST_F(MandelRender, RecolourShowsTheKeptSamplesAndEndsSupersampling)
{
    TMandelFractal d(nullptr);
    d.KeepFloatData = true;
    d.SetSize(16, 16);
    d.SetPrecision(2);
    d.Params.MaxIter = 40;
    d.SetAntialiasMode(3); // nine samples; the centre one is kept
    d.SetView(0, -2.0L, 1.5L, 3.0L);
    WaitForRender(d);
    const std::vector<uint32_t> plain =
        ExpectedMandelImage<double>(*d.Palette, -2.0L, 1.5L, 3.0L, 16, 16, 16, d.Params.BailOut, 40);
    EXPECT_NE(ImageOf(d), plain); // supersampled edges differ

    d.Palette->SetRotation(90);
    d.Recolor();
    EXPECT_EQ(d.AntialiasMode, 0);
    EXPECT_EQ(ImageOf(d),
              ExpectedMandelImage<double>(*d.Palette, -2.0L, 1.5L, 3.0L, 16, 16, 16, d.Params.BailOut, 40));
}

// Without KeepFloatData there is nothing to rebuild from, so both the image and the supersampling
// mode stay as they were.
TEST_F(MandelRender, RecolourWithoutKeptValuesDoesNothing)
{
    TMandelFractal d(nullptr);
    d.SetSize(16, 16);
    d.SetAntialiasMode(2);
    d.SetView(0, -2.0L, 1.5L, 3.0L);
    WaitForRender(d);
    ASSERT_EQ(d.FloatData, nullptr);
    const std::vector<uint32_t> before = ImageOf(d);
    d.Recolor();
    EXPECT_EQ(ImageOf(d), before);
    EXPECT_EQ(d.AntialiasMode, 2);
}

// One document is reused for every formula. SetView's first argument switches the formula, and
// GetNumber confirms the switch.
TEST_F(MandelRender, EveryTableFormulaRendersInEveryPrecision)
{
    TMandelFractal d(nullptr);
    d.SetSize(8, 8);
    for (const TFormulaInfo &row : FormulaTable) {
        // Rows with a negative Number are skipped.
        if (row.Number < 0)
            continue;
        for (int precision = 1; precision <= 3; ++precision) {
            SCOPED_TRACE(row.Number);
            SCOPED_TRACE(precision);
            d.SetPrecision(precision);
            d.Params.MaxIter = 30;
            d.Params.Function1 = row.DefaultFn1;
            d.Params.Function2 = row.DefaultFn2;
            d.SetView(row.Number, row.ViewX, row.ViewY, row.ViewWidth);
            WaitForRender(d);
            ASSERT_EQ(d.GetNumber(), row.Number);

            // One pixel again, straight through the kernel of this precision.
            TFormulaParams P = d.Params;
            std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(P.MaxIter)));
            SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
            // Eight pixels span the width in 7 steps. Pixel (5, 3) therefore lies at ViewX+5k and
            // ViewY-3k, and it is stored at index 3*8+5.
            const long double k = d.ViewW / 7;
            const float n = static_cast<float>(
                FormulaEntries[precision - 1].CalcFormula(P, d.ViewX + 5 * k, d.ViewY - 3 * k));
            EXPECT_EQ(ImageOf(d)[3 * 8 + 5], d.Palette->GetColorPixel(n, n, n, 30));
        }
    }
}

// A Julia preview keeps its float values without KeepFloatData being set. It is never saved, so
// its Extension is only a marker.
TEST_F(MandelRender, JuliaPreviewAlwaysKeepsValues)
{
    TJuliaFractal j(nullptr);
    EXPECT_EQ(j.Extension, QStringLiteral("never saved"));
    j.SetSize(16, 16);
    j.Params.JulieSet = true;
    j.Params.PJreal = -0.5L;
    j.Params.PJimag = 0.5L;
    j.Params.MaxIter = 20;
    j.SetView(0, -1.5L, 1.5L, 3.0L);
    WaitForRender(j);
    ASSERT_NE(j.FloatData, nullptr);
    EXPECT_EQ(j.GetMaxIter(), 20); // the preview restores the limit it stepped through
    // At least one kept value above zero shows that the values were actually filled.
    float most = 0;
    for (int i = 0; i < 16 * 16 * 3; ++i)
        most = std::max(most, j.FloatData[i]);
    EXPECT_GT(most, 0.0f);
}

// ---- rotation and stream -------------------------------------------------------------

TEST(MandelRotation, PixelToPointAndPanTurnWithTheView)
{
    // 100 pixels over a width of 4 makes one pixel 0.04 wide, and the view centre lies at pixel
    // (50, 50).
    TMandelFractal d(nullptr);
    d.SetSize(100, 100);
    d.ViewX = -2;
    d.ViewY = 2;
    d.ViewW = 4;
    long double re, im;
    d.PixelToPoint(0, 0, re, im); // unrotated: the base mapping
    EXPECT_NEAR(static_cast<double>(re), -2, 1e-15);
    EXPECT_NEAR(static_cast<double>(im), 2, 1e-15);
    d.PixelToPoint(100, 0, re, im);
    EXPECT_NEAR(static_cast<double>(re), 2, 1e-15);

    d.Rotation = 90;
    // Ten pixels right of the centre is 0.4 units. After a 90-degree turn that offset points along
    // the imaginary axis.
    d.PixelToPoint(60, 50, re, im); // right of the centre ...
    EXPECT_NEAR(static_cast<double>(re), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(im), 0.4, 1e-15); // ... is above it

    // Under the quarter turn, Pan(1, 0) moves the corner up by 1 instead of right: ViewY goes from
    // 2 to 3 and ViewX stays unchanged.
    d.Pan(1, 0);
    EXPECT_NEAR(static_cast<double>(d.ViewX), -2, 1e-15);
    EXPECT_NEAR(static_cast<double>(d.ViewY), 3, 1e-15);
}

TEST(MandelStream, RotationAndPrecisionComeBackBeforeTheRender)
{
    // The stream load requires a thread manager, so one is created if none exists yet.
    if (!ThreadManager())
        InitThreadManager();
    TMandelFractal a(nullptr);
    a.Rotation = 45.5f;
    a.SetPrecision(3);
    a.ViewW = 2;
    const QByteArray bytes = a.SaveStreamBytes();

    TMandelFractal b(nullptr);
    b.SetPrecision(1);
    b.SetSize(16, 16);
    // Loading brings back the rotation and precision, switches the process pair to entry 2 and
    // gives b a thread slot. WaitForRender then lets that render finish.
    b.LoadStreamBytes(bytes);
    EXPECT_EQ(b.Rotation, 45.5f);
    EXPECT_EQ(b.Precision, 3);
    EXPECT_EQ(b.EntryIndex(), 2);
    EXPECT_EQ(CurrentCalcFormula.load(), FormulaEntries[2].CalcFormula);
    EXPECT_GE(b.ThreadSlot, 0);
    WaitForRender(b);

    TMandelFractal c(nullptr);
    // Assign copies the rotation, the precision and the view from a.
    c.Assign(a);
    EXPECT_EQ(c.Rotation, 45.5f);
    EXPECT_EQ(c.Precision, 3);
    EXPECT_EQ(c.ViewW, 2);
}
