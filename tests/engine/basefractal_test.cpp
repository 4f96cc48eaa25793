// The escape-time document base: defaults, the iteration-limit setter, view operations, spot
// files with their user-formula section, the stream part, the calculation start with its
// plug-in and user-formula rules, and the kept pixel values.
#include "escapedocfixtures.h"
#include "tests/support/scriptedprompts.h"

#include "engine/basefractal.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "kernels/pluginlink.h"
#include "platform/binstream.h"
#include "platform/inifile.h"

#include <QFile>
#include <cstring>
#include <thread>

namespace {

// The base with the one abstract operation filled in; counts the calculations asked for.
class PlainDoc : public TBaseFractal
{
public:
    // Built without a panel, so the document has no image until SetSize gives it one; the tests
    // below rely on that to keep Calculate from rendering.
    PlainDoc() : TBaseFractal(nullptr) {}
    // Ends any render a Calculate started before the document's members are destroyed.
    ~PlainDoc() override { Stop(); }
    void Recolor() override {}
    // Counts each call and then runs the base version, so tests can count the recalculations that
    // setters ask for while the base start rules still apply.
    void Calculate() override
    {
        ++calculations;
        TBaseFractal::Calculate();
    }
    // Counts calls of Calculate, whether they come from a test or from a setter.
    int calculations = 0;
};

// Truncate makes a rewrite of the same path drop the old contents. An ASSERT_TRUE failure here
// ends only this helper, so the calling test carries on with a missing file.
void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(BaseFractal, DefaultsOfANewDocument)
{
    PlainDoc d;
    const TFormulaParams &P = d.Params;
    EXPECT_EQ(d.GetNumber(), -1); // idle until a formula is chosen
    EXPECT_EQ(P.P1real, 0.5f);
    EXPECT_EQ(P.P2imag, 0.5f);
    EXPECT_EQ(P.P3real, 0.0f);
    // The Julia point fields are long doubles, unlike the 32-bit P fields, hence the L literal.
    EXPECT_EQ(P.PJreal, 0.5L);
    EXPECT_EQ(P.BailOut, 9.0f);
    EXPECT_EQ(P.MaxIter, 150);
    EXPECT_EQ(P.Strange, 0.01f);
    EXPECT_EQ(P.ST_Number, 1);
    EXPECT_EQ(P.ConstructorA1, 1.0f);
    EXPECT_EQ(P.ConstructorB1, 0.0f);
    EXPECT_EQ(P.ConstructorC1, 1.0f);
    EXPECT_EQ(P.IFSSolidRed, 255);
    EXPECT_TRUE(P.IFSquick);
    EXPECT_EQ(d.OrbitBuffer(), nullptr);
    EXPECT_EQ(d.LibKey, 0);
    EXPECT_TRUE(d.FormulaText.isEmpty());

    EXPECT_EQ(d.Lights[0].Enabled, 1);
    EXPECT_EQ(d.Lights[1].X, -2.0f);
    EXPECT_EQ(d.Lights[2].Enabled, 0);
    EXPECT_EQ(d.Lights[3].Y, -2.0f);
    EXPECT_EQ(d.Lights[3].Z, -4.0f);
    EXPECT_EQ(d.GetLight2Ambient(), 0x323232u);
    // Light colours keep red in the low byte, so this is red 190, green 150, blue 0.
    EXPECT_EQ(d.GetLight3Diffuse(), 190u | (150u << 8));
    EXPECT_EQ(d.GetLight4Specular(), 0xFFFFFFu);
    EXPECT_EQ(d.Lights[0].Intensity, 100);
}

TEST(BaseFractal, SetMaxIterClampsButComparesTheArgument)
{
    PlainDoc d;
    int changes = 0;
    d.OnChange = [&](TCustomFractal *) { ++changes; };
    // Limits are clamped to 100..100000: -5 becomes 100 and 250000 becomes 100000, and each call
    // counts as a change.
    d.SetMaxIter(-5);
    EXPECT_EQ(d.GetMaxIter(), 100);
    d.SetMaxIter(250000);
    EXPECT_EQ(d.GetMaxIter(), 100000);
    d.SetMaxIter(250000); // 250000 is not the stored value: once more
    // Each of the three calls had an argument unlike the stored value, so each recalculated and
    // fired OnChange once.
    EXPECT_EQ(d.calculations, 3);
    EXPECT_EQ(changes, 3);
    d.SetMaxIter(100000); // equal: nothing
    EXPECT_EQ(d.calculations, 3);
    // Code 1 takes the limit as text; as the next test shows, SetParamByIndex stores it without
    // recalculating.
    d.SetParamByIndex(1, QVariant(QStringLiteral("500")));
    EXPECT_EQ(d.GetMaxIter(), 500);
}

TEST(BaseFractal, ParameterCodesStoreTheirFields)
{
    PlainDoc d;
    // Code 0 is the bail-out, 6 the Julia real part, 9 Inverted, 21 FMethod, 28 FilterOnly, 40
    // Function1, 65 P4real and 70 Transformer; the booleans accept true, 1 or the text "1".
    d.SetParamByIndex(0, 2.5);
    d.SetParamByIndex(6, QStringLiteral("0.1"));
    d.SetParamByIndex(9, true);
    d.SetParamByIndex(21, 1);
    d.SetParamByIndex(28, QStringLiteral("1"));
    d.SetParamByIndex(40, 3.5); // rounds half to even
    d.SetParamByIndex(65, -1.25);
    d.SetParamByIndex(70, 12);
    d.SetParamByIndex(99, 7); // unknown: nothing
    EXPECT_EQ(d.Params.BailOut, 2.5f);
    EXPECT_EQ(d.Params.PJreal, 0.1L); // 80-bit field takes the text at full precision
    EXPECT_TRUE(d.Params.Inverted);
    EXPECT_TRUE(d.Params.FMethod);
    EXPECT_TRUE(d.Params.FilterOnly);
    EXPECT_EQ(d.Params.Function1, 4);
    EXPECT_EQ(d.Params.P4real, -1.25f);
    EXPECT_EQ(d.Params.Transformer, 12);
    EXPECT_EQ(d.calculations, 0); // SetParamByIndex stores only
}

TEST(BaseFractal, ViewOperations)
{
    PlainDoc d;
    d.SetSize(200, 100);
    // SetView takes number, x, y and width: the view's left edge is -2, its top 1.5 and its width
    // 4, and the home view gets the same values.
    d.SetView(-1, -2, 1.5L, 4);
    EXPECT_EQ(d.HomeX, -2);
    EXPECT_EQ(d.HomeW, 4);
    long double re, im;
    // Width 4 over 200 pixels makes each pixel 0.02: pixel 200 maps to -2 + 4 = 2, and row 50 to
    // 1.5 - 50 x 0.02 = 0.5, so y falls downward on the same scale.
    d.PixelToPoint(0, 0, re, im);
    EXPECT_EQ(re, -2);
    EXPECT_EQ(im, 1.5L);
    d.PixelToPoint(200, 0, re, im);
    EXPECT_EQ(re, 2);
    EXPECT_EQ(im, 1.5L);
    d.PixelToPoint(0, 50, re, im);
    EXPECT_EQ(im, 0.5L);

    const int before = d.calculations;
    // The same coordinates as stored cause no recalculation; changing only the width to 3 causes
    // one.
    d.SetCoords(-2, 1.5L, 4);
    EXPECT_EQ(d.calculations, before);
    d.SetCoords(-2, 1.5L, 3);
    EXPECT_EQ(d.calculations, before + 1);
    // Pan moves in plane units: x goes from -2 to -1 and the top from 1.5 down to 0.5.
    d.Pan(1, 1);
    EXPECT_EQ(d.ViewX, -1);
    EXPECT_EQ(d.ViewY, 0.5L);
    EXPECT_EQ(d.HomeX, -2); // the home view stays
}

TEST(BaseFractal, JuliaPointAndParameterSetsRecalculateOnlyOnChange)
{
    PlainDoc d;
    d.SetJuliaPoint(0.5L, 0.5L); // the defaults: nothing
    EXPECT_EQ(d.calculations, 0);
    // SetJuliaPoint compares with the stored 80-bit values, so changing only the imaginary part to
    // 0.1 recalculates once.
    d.SetJuliaPoint(0.5L, 0.1L);
    EXPECT_EQ(d.Params.PJimag, 0.1L);
    EXPECT_EQ(d.calculations, 1);
    // Compared with the stored 32-bit values: 0.5 and 0 are exact.
    d.SetPValues(0.5L, 0.5L, 0.5L, 0.5L, 0, 0, 0, 0);
    EXPECT_EQ(d.calculations, 1);
    d.SetPValues(0.5L, 0.5L, 0.5L, 0.5L, 0, 0, 0, 0.1L);
    EXPECT_EQ(d.Params.P4imag, 0.1f);
    EXPECT_EQ(d.calculations, 2);
    d.SetPValues(0.5L, 0.5L, 0.5L, 0.5L, 0, 0, 0, 0.1L); // 0.1 is not a 32-bit value: again
    EXPECT_EQ(d.calculations, 3);
}

TEST(BaseFractal, AssignToItselfKeepsEverything)
{
    FakeLibraryManager lib;
    // The fake manager created first records every library call; assigning a document to itself
    // must neither release nor re-reference its key.
    TMandelFractal d(nullptr);
    d.SetNumber(3000);
    d.SetFormulaText({QStringLiteral("z := z*z + c")});
    d.LibKey = 5;
    d.Params.P1real = 0.25f;
    d.Assign(d);
    EXPECT_EQ(d.FormulaText, QStringList{QStringLiteral("z := z*z + c")});
    EXPECT_EQ(d.LibKey, 5);
    EXPECT_EQ(d.Params.P1real, 0.25f);
    EXPECT_TRUE(lib.releases.empty());
    EXPECT_TRUE(lib.addRefs.empty());
    // Key 5 was set by hand and never handed out by the fake; it is cleared before the document is
    // destroyed.
    d.LibKey = 0;
}

TEST(BaseFractal, AssignCopiesTheRecordAndTakesAReferenceOnTheLibrary)
{
    FakeLibraryManager lib;
    TMandelFractal a(nullptr), b(nullptr);
    a.SetNumber(3000);
    a.SetFormulaText({QStringLiteral("a")});
    a.LibKey = 9;
    a.Params.Filter = 17;
    a.Params.PJimag = -0.75L;
    b.LibKey = 4;
    int changes = 0;
    b.OnChange = [&](TCustomFractal *) { ++changes; };
    // Assign releases the target's old key 4, adds a reference to the source's key 9, copies the
    // record without the orbit buffer, takes the formula entry from the manager and fires OnChange
    // once.
    b.Assign(a);
    EXPECT_EQ(b.GetNumber(), 3000);
    EXPECT_EQ(b.Params.Filter, 17);
    EXPECT_EQ(b.Params.PJimag, -0.75L);
    EXPECT_EQ(b.Params.OrbitBuffer, nullptr);
    EXPECT_EQ(b.FormulaText, a.FormulaText);
    EXPECT_EQ(lib.releases, std::vector<int32_t>{4});
    EXPECT_EQ(lib.addRefs, std::vector<int32_t>{9});
    EXPECT_EQ(b.LibKey, 9);
    EXPECT_EQ(b.Params.UserFormulaEntry, lib.entry);
    EXPECT_EQ(changes, 1);
    a.LibKey = 0;
    b.LibKey = 0;
}

class BaseFractalFiles : public RenderingTest
{
};

TEST_F(BaseFractalFiles, NumberAndLimitFromASpotFile)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        int32_t number;
        int32_t maxIter;
    } cases[] = {
        {"plain.frs", "[Fractal]\nMaxIter=300\n", 0, 300},
        {"empty.frs", "", 0, 200},
        {"x.fri", "[Fractal]\nNumber=12\n", 1001, 200},
        {"big.frs", "[Fractal]\nNumber=5\nMaxIter=999999\n", 5, 100000},
        {"neg.frs", "[Fractal]\nNumber=5\nMaxIter=-3\n", 5, 100},
    };
    // A missing Number key reads as 0 and a missing MaxIter as 200, not the constructor's 150;
    // limits from a file are clamped like SetMaxIter, 999999 to 100000 and -3 to 100. The .fri
    // file yields number 1001 whatever its Number key says.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(path(c.name), c.text);
        PlainDoc d;
        d.LoadFromFile(path(c.name));
        EXPECT_EQ(d.GetNumber(), c.number);
        EXPECT_EQ(d.GetMaxIter(), c.maxIter);
        // FileName records the path even when the file was empty.
        EXPECT_EQ(d.FileName, path(c.name));
    }
}

TEST_F(BaseFractalFiles, UserFormulaLinesKeepTheirBlanks)
{
    TMandelFractal d(nullptr);
    d.SetNumber(3000);
    // Leading and trailing blanks and an empty middle line must all survive the round trip.
    const QStringList lines = {QStringLiteral("  z := z*z + c  "), QString(), QStringLiteral("x")};
    d.SetFormulaText(lines);
    d.SaveToFile(path("u.frs"), 300, 200);

    const IniFile ini(path("u.frs"));
    // All three lines are counted, the empty one included.
    EXPECT_EQ(ini.readInteger(QStringLiteral("UserFrm"), QStringLiteral("StringCount"), 0), 3);
    QFile f(path("u.frs"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each space is written as byte 0xFF, leading and trailing ones included, and the load below
    // turns them back into spaces.
    EXPECT_TRUE(f.readAll().contains(QByteArray("Str0=\xFF\xFFz\xFF:=\xFFz*z\xFF+\xFF"
                                                "c\xFF\xFF")));

    TMandelFractal e(nullptr);
    e.LoadFromFile(path("u.frs"));
    EXPECT_EQ(e.GetNumber(), 3000);
    EXPECT_EQ(e.FormulaText, lines);
}

TEST_F(BaseFractalFiles, UserFormulaLineCountIsBounded)
{
    // StringCount is the largest int32; the list is cut to kMaxFormulaLines, with the one Str0
    // line that exists in first place.
    WriteText(path("many.frs"), "[Fractal]\nNumber=3000\n[UserFrm]\nStringCount=2147483647\nStr0=a\n");
    TMandelFractal d(nullptr);
    d.LoadFromFile(path("many.frs"));
    ASSERT_EQ(d.FormulaText.size(), kMaxFormulaLines);
    EXPECT_EQ(d.FormulaText[0], QStringLiteral("a"));

    // A negative count gives an empty list, replacing the lines the same document loaded before,
    // and raises no error.
    WriteText(path("neg.frs"), "[Fractal]\nNumber=3000\n[UserFrm]\nStringCount=-4\n");
    d.LoadFromFile(path("neg.frs"));
    EXPECT_TRUE(d.FormulaText.isEmpty());
}

TEST_F(BaseFractalFiles, ABadNumberIsReportedAndTheProgramGoesOn)
{
    // Number=0 reads, then BailOut=abc fails to convert and aborts the load.
    WriteText(path("bad.frs"), "[Fractal]\nNumber=0\nBailOut=abc\n");
    ScriptedPrompts p;
    TMandelFractal d(nullptr);
    d.LoadFromFile(path("bad.frs"));
    // LoadFromFile does not throw: the failure is shown once through the prompt hook, wrapped in
    // the exception and project texts.
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].caption, QStringLiteral("Morvelle"));
    EXPECT_TRUE(p.calls()[0].text.startsWith(
        QStringLiteral("Application raised exception with message:\r\n\r\n")));
    EXPECT_TRUE(p.calls()[0].text.endsWith(QStringLiteral("\r\n\r\nUnable to load the project !")));
    EXPECT_EQ(d.Params.BailOut, 9.0f); // the record was not half-read
}

TEST_F(BaseFractalFiles, StreamRestoresTheRecordAndTheFormulaText)
{
    TMandelFractal a(nullptr);
    a.SetNumber(3000);
    a.SetFormulaText({QStringLiteral("  one"), QStringLiteral("two  ")});
    TFormulaParams &P = a.Params;
    P.P3imag = -0.125f;
    P.PJreal = 0.1L;
    P.BailOut = 16;
    P.MaxIter = 321;
    P.FMethod = true;
    P.Function1 = 7;
    P.Function2 = 9;
    P.Strange = 0.5f;
    P.Transformer = 3;
    P.Filter = 44;
    P.Smoothing = true;
    P.KeepBlk = true;
    P.ST_Number = 12;
    P.ConstructorM1 = 2.5f;
    P.IFSColorStyle = 2;
    // Fields of every kind are set away from their defaults: 32- and 80-bit floats, integers,
    // booleans and codes, plus two lines with edge blanks.
    const QByteArray bytes = a.SaveStreamBytes();

    TMandelFractal b(nullptr); // no image: the load cannot render, so no orbit buffer yet
    b.LoadStreamBytes(bytes);
    const TFormulaParams &Q = b.Params;
    EXPECT_EQ(b.GetNumber(), 3000);
    EXPECT_EQ(Q.P3imag, -0.125f);
    EXPECT_EQ(Q.PJreal, 0.1L);
    EXPECT_EQ(Q.BailOut, 16.0f);
    EXPECT_EQ(Q.MaxIter, 321);
    EXPECT_TRUE(Q.FMethod);
    EXPECT_EQ(Q.Function1, 7);
    EXPECT_EQ(Q.Function2, 9);
    EXPECT_EQ(Q.Strange, 0.5f);
    EXPECT_EQ(Q.Transformer, 3);
    EXPECT_EQ(Q.Filter, 44);
    EXPECT_TRUE(Q.Smoothing);
    EXPECT_TRUE(Q.KeepBlk);
    EXPECT_EQ(Q.ST_Number, 12);
    EXPECT_EQ(Q.ConstructorM1, 2.5f);
    EXPECT_EQ(Q.IFSColorStyle, 2);
    // The orbit buffer pointer is never taken from the stream.
    EXPECT_EQ(Q.OrbitBuffer, nullptr);
    EXPECT_EQ(b.FormulaText, a.FormulaText);
}

TEST_F(BaseFractalFiles, StreamLoadStartsTheRender)
{
    TMandelFractal a(nullptr);
    a.Params.MaxIter = 40;
    const QByteArray bytes = a.SaveStreamBytes();
    TMandelFractal b(nullptr);
    b.SetSize(16, 16);
    // Only a document with an image starts a render on load; that start allocates the orbit buffer
    // and takes a thread slot.
    b.LoadStreamBytes(bytes);
    ASSERT_NE(b.OrbitBuffer(), nullptr);
    EXPECT_EQ(b.Params.OrbitCapacity, 50);
    EXPECT_GE(b.ThreadSlot, 0);
    WaitForRender(b);
}

TEST_F(BaseFractalFiles, DamagedStreamsChangeNothing)
{
    TMandelFractal a(nullptr);
    a.SetNumber(3000);
    a.SetFormulaText({QStringLiteral("line")});
    a.Params.P1real = 0.75f;
    a.ViewX = 1.25L;
    const QByteArray good = a.SaveStreamBytes();

    TMandelFractal b(nullptr);
    // The default document's stream is the fingerprint: every refused load must leave it byte for
    // byte the same.
    const QByteArray before = b.SaveStreamBytes();
    // Cut inside the record, inside the text, and before the class part.
    for (qsizetype cut : {good.size() - 240, good.size() - 10, good.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(b.LoadStreamBytes(good.left(cut)), StreamError);
        EXPECT_EQ(b.SaveStreamBytes(), before);
    }
    // A line count far beyond what the stream holds.
    QByteArray huge = good;
    // Counted back from the end: the final 8 bytes, then the single line as a 4-byte length plus
    // the 4 characters of "line", then the 4-byte line count that is overwritten.
    const qsizetype countAt = good.size() - 8 - (4 + 4) - 4;
    const int32_t lots = 0x7FFFFFFF;
    std::memcpy(huge.data() + countAt, &lots, 4);
    EXPECT_THROW(b.LoadStreamBytes(huge), StreamError);
    EXPECT_EQ(b.SaveStreamBytes(), before);
}

TEST_F(BaseFractalFiles, CodesOutsideTheirTablesAreDropped)
{
    TMandelFractal a(nullptr);
    // Function1 42, Function2 -1, Transformer 16 and Filter 118 lie outside their tables and read
    // back from a stream as 0.
    a.Params.Function1 = 42;
    a.Params.Function2 = -1;
    a.Params.Transformer = 16;
    a.Params.Filter = 118;
    TMandelFractal b(nullptr);
    b.LoadStreamBytes(a.SaveStreamBytes());
    EXPECT_EQ(b.Params.Function1, 0);
    EXPECT_EQ(b.Params.Function2, 0);
    EXPECT_EQ(b.Params.Transformer, 0);
    EXPECT_EQ(b.Params.Filter, 0);

    // The spot file keeps the same bounds: Function1 41 and Transformer 15 are in range and kept,
    // Function2 99 and Filter -2 are not.
    WriteText(path("codes.frs"),
              "[Fractal]\nNumber=0\nFunction1=41\nFunction2=99\nTransformer=15\nFilter=-2\n");
    b.LoadFromFile(path("codes.frs"));
    EXPECT_EQ(b.Params.Function1, 41);
    EXPECT_EQ(b.Params.Function2, 0);
    EXPECT_EQ(b.Params.Transformer, 15);
    EXPECT_EQ(b.Params.Filter, 0);
}

// ---- calculation ---------------------------------------------------------------------

class BaseFractalCalculate : public RenderingTest
{
};

TEST_F(BaseFractalCalculate, NothingWithoutFormulaOrImage)
{
    PlainDoc d; // number -1
    d.SetSize(16, 16);
    // Number -1 means no formula, so even with an image nothing starts.
    d.Calculate();
    EXPECT_EQ(d.OrbitBuffer(), nullptr);
    TMandelFractal m(nullptr); // no image
    // Without an image nothing starts either: no orbit buffer and slot -1.
    m.Calculate();
    EXPECT_EQ(m.OrbitBuffer(), nullptr);
    EXPECT_EQ(m.ThreadSlot, -1);
}

TEST_F(BaseFractalCalculate, PluginFormulaWithoutLibraryFallsBackToFormulaZero)
{
    // The plug-in library must not be loaded for this path to be taken.
    ASSERT_EQ(PluginFormulaProc.load(), nullptr);
    ScriptedPrompts p;
    TMandelFractal d(nullptr);
    d.SetSize(16, 16);
    // 3100 is a plug-in formula number, which needs the library that is absent here.
    d.SetNumber(3100);
    int starts = 0;
    d.OnStart = [&](TCustomFractal *) { ++starts; };
    d.Calculate();
    WaitForRender(d);
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].text, QStringLiteral("Dravon formula library (vardok01.so) not found !"));
    EXPECT_EQ(p.calls()[0].caption, QStringLiteral("Morvelle"));
    // The document fell back to formula 0 and still started one render, so OnStart fired once.
    EXPECT_EQ(d.GetNumber(), 0);
    EXPECT_EQ(starts, 1);
    d.Calculate(); // now formula 0: no further message
    WaitForRender(d);
    EXPECT_EQ(p.calls().size(), 1u);
}

TEST_F(BaseFractalCalculate, UserFormulaWithoutLibraryRendersNothing)
{
    TMandelFractal d(nullptr);
    d.SetSize(16, 16);
    d.SetNumber(3000);
    d.Calculate(); // empty text
    EXPECT_FALSE(d.IsRunning());
    EXPECT_EQ(d.ThreadSlot, -1);
    d.SetFormulaText({QStringLiteral("z := z*z + c")});
    d.Calculate(); // no formula-library manager yet
    // Neither case takes a slot or allocates an orbit buffer.
    EXPECT_EQ(d.ThreadSlot, -1);
    EXPECT_EQ(d.OrbitBuffer(), nullptr);
}

TEST_F(BaseFractalCalculate, FormulaFromAFileRunsOnlyAfterConsent)
{
    FakeLibraryManager lib;
    // A formula read from a spot file needs the user's consent before it is compiled.
    WriteText(path("user.frs"), "[Fractal]\nNumber=3000\n[UserFrm]\nStringCount=1\nStr0=z:=z*z+c\n");
    {
        ScriptedPrompts p;
        p.answer(PromptAnswer::No);
        TMandelFractal d(nullptr);
        d.SetSize(16, 16);
        d.LoadFromFile(path("user.frs"));
        // Loading alone asks once, with the question icon; answering No compiles nothing and
        // starts no render.
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(p.calls()[0].icon, PromptIcon::Question);
        EXPECT_EQ(p.calls()[0].text, UserFormulaQuestion());
        EXPECT_TRUE(lib.compiled.empty());
        EXPECT_EQ(d.ThreadSlot, -1); // the "no library" road
        d.Calculate();               // refused once: no second question
        EXPECT_EQ(p.calls().size(), 1u);
        EXPECT_TRUE(lib.compiled.empty());
    }
    {
        ScriptedPrompts p;
        p.answer(PromptAnswer::Yes);
        TMandelFractal d(nullptr);
        d.SetSize(16, 16);
        // Answered Yes: the load compiles the text once, keeps the fake's key 7 and entry, and
        // starts the render.
        d.LoadFromFile(path("user.frs"));
        EXPECT_EQ(p.calls().size(), 1u);
        ASSERT_EQ(lib.compiled.size(), 1u);
        EXPECT_EQ(lib.compiled[0], QStringList{QStringLiteral("z:=z*z+c")});
        EXPECT_EQ(d.LibKey, 7);
        EXPECT_EQ(d.Params.UserFormulaEntry, lib.entry);
        EXPECT_GE(d.ThreadSlot, 0);
        WaitForRender(d);

        // The same text again (another window, an undo snapshot): no question.
        TMandelFractal e(nullptr);
        e.SetSize(16, 16);
        // The copy arrives by stream with the same text: it compiles again but does not ask, as
        // this text was already accepted.
        e.LoadStreamBytes(d.SaveStreamBytes());
        WaitForRender(e);
        EXPECT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(lib.compiled.size(), 2u);
        // Keys cleared by hand before destruction, as in the earlier tests.
        e.LibKey = 0;
        d.LibKey = 0;
    }
}

TEST_F(BaseFractalCalculate, BatchThreadsNeverAskAndNeverRunAFormulaFromAFile)
{
    FakeLibraryManager lib;
    WriteText(path("batch.frs"), "[Fractal]\nNumber=3000\n[UserFrm]\nStringCount=1\nStr0=batch\n");
    ScriptedPrompts p;
    int32_t slot = 0;
    // Loaded on a thread of its own, the document neither asks, compiles the file's formula nor
    // starts a render.
    std::thread worker([&] {
        TMandelFractal d(nullptr);
        d.SetSize(16, 16);
        d.LoadFromFile(path("batch.frs"));
        slot = d.ThreadSlot;
    });
    worker.join();
    EXPECT_TRUE(p.calls().empty());
    EXPECT_TRUE(lib.compiled.empty());
    EXPECT_EQ(slot, -1);
}

TEST_F(BaseFractalCalculate, FormulaTheUserTypedCompilesWithoutQuestion)
{
    FakeLibraryManager lib;
    ScriptedPrompts p;
    TMandelFractal d(nullptr);
    d.SetSize(16, 16);
    d.SetNumber(3000);
    // Text set through SetFormulaText counts as typed by the user and compiles without a question.
    d.SetFormulaText({QStringLiteral("typed")});
    d.Calculate();
    WaitForRender(d);
    EXPECT_TRUE(p.calls().empty());
    EXPECT_EQ(lib.compiled.size(), 1u);
    d.SetFormulaText({QStringLiteral("typed 2")}); // the old library goes
    // The fake handed out key 7; replacing the text releases it at once and clears LibKey.
    EXPECT_EQ(lib.releases, std::vector<int32_t>{7});
    EXPECT_EQ(d.LibKey, 0);
}

TEST_F(BaseFractalCalculate, OnlyReportedCompileFailuresAreQuietAtTheCompileStep)
{
    FakeLibraryManager lib;
    ScriptedPrompts p;
    // A failure the compiler reported itself (a code of 0 or an abort after its message)
    // leaves the document without a library and without a render; anything else is a fault
    // that reaches the caller's error handler.
    const struct { const char *name; std::function<int32_t(const QStringList &)> compile; bool fault; } table[] = {
        {"code 0", [](const QStringList &) -> int32_t { return 0; }, false},
        {"abort after the message", [](const QStringList &) -> int32_t { throw SilentAbort(); }, false},
        {"programming error", [](const QStringList &) -> int32_t { throw std::logic_error("fault"); }, true},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.name);
        // Each case puts its own compile function into the shared library link before the document
        // is built.
        FormulaLibraryLink().CompileFormula = c.compile;
        TMandelFractal d(nullptr);
        d.SetSize(16, 16);
        d.SetNumber(3000);
        d.SetFormulaText({QString::fromLatin1(c.name)});
        // Only the fault case escapes Calculate; in every case no key is kept and no prompt is
        // shown.
        if (c.fault) {
            EXPECT_THROW(d.Calculate(), std::logic_error);
        } else {
            EXPECT_NO_THROW(d.Calculate());
            EXPECT_EQ(d.ThreadSlot, -1);
        }
        EXPECT_EQ(d.LibKey, 0);
    }
    EXPECT_TRUE(p.calls().empty());
}

TEST_F(BaseFractalCalculate, KeptValuesOnlyForSmallImages)
{
    TMandelFractal d(nullptr);
    // KeepFloatData asks for per-pixel values, which are kept only for small images.
    d.KeepFloatData = true;
    d.Params.MaxIter = 1;
    // At 1025 x 800 no values are kept, so GetPixelValue returns 0 and recolouring by limit leaves
    // the picture as it was.
    d.SetSize(1025, 800);
    d.SetView(0, -2, 1.5L, 3);
    // SetView starts a render (the next test waits for one); Stop ends it before the buffers are
    // checked.
    d.Stop();
    EXPECT_EQ(d.FloatData, nullptr);
    EXPECT_EQ(d.GetPixelValue(3, 3), 0.0f);
    const QImage before = d.ToImage();
    d.RecolorToIterLimit(1);
    EXPECT_EQ(d.ToImage(), before);

    // At 16 x 16 a fresh render does keep the values.
    d.SetSize(16, 16);
    d.Calculate();
    WaitForRender(d);
    ASSERT_NE(d.FloatData, nullptr);
}

TEST_F(BaseFractalCalculate, PixelValueAndIterationLimitRecolouring)
{
    TMandelFractal d(nullptr);
    d.KeepFloatData = true;
    d.SetSize(16, 16);
    d.SetView(0, -2, 1.5L, 3);
    WaitForRender(d);
    ASSERT_NE(d.FloatData, nullptr);
    // Put known values into two pixels.
    float *f = d.FloatData;
    f[0] = f[1] = f[2] = 3;                       // (0, 0): mean 3
    float *g = d.FloatData + (5 * 16 + 7) * 3;    // (7, 5)
    g[0] = 1;
    g[1] = 2;
    g[2] = 6;                                     // mean 3
    float *h = d.FloatData + (15 * 16 + 15) * 3;  // (15, 15)
    h[0] = h[1] = h[2] = 20;
    EXPECT_EQ(d.GetPixelValue(7, 5), 3.0f);
    EXPECT_EQ(d.GetPixelValue(-4, -9), 3.0f);     // clamped to (0, 0)
    EXPECT_EQ(d.GetPixelValue(99, 99), 20.0f);    // clamped to (15, 15)

    // The pixel of mean 3 is within the limit 10 and takes its palette colour; the pixel of mean
    // 20 is over it.
    d.RecolorToIterLimit(10);
    const TBGR inLimit = d.GetPixelColor(0, 15);  // stored row 15 is the top row
    const uint32_t want = d.Palette->GetColorPixel(3, 3, 3, static_cast<float>(d.GetMaxIter()));
    // The palette value holds blue in its low byte, matching the B, G, R order of TBGR.
    EXPECT_EQ(inLimit, (TBGR{uint8_t(want), uint8_t(want >> 8), uint8_t(want >> 16)}));
    EXPECT_EQ(d.GetPixelColor(15, 0), (TBGR{0, 0, 0})); // mean 20 > 10: black
}
