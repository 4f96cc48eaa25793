// The orbit document (table, maps, spot file, stream, hand-over of the orbit point) and its
// render thread.
#include "engine/orbitfractal.h"

#include "engine/fpal.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"
#include "escapedocfixtures.h"
#include "platform/binstream.h"
#include "platform/fpfault.h"
#include "platform/inifile.h"
#include "renderfakes.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Truncate makes a rewritten spot file hold only the new text, so no keys are left over from an
// earlier write.
void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Each document test first runs the rendering fixture's set-up, then registers the orbit document
// classes, so DocumentClassForFile can find them by extension.
class OrbitDocTest : public RenderingTest
{
protected:
    void SetUp() override
    {
        RenderingTest::SetUp();
        RegisterOrbitDocuments();
    }
};

// A record with the point, parameters a, b, c, d and the running value f.
TFormulaParams Record(long double x, long double y, float a, float b = 0, float c = 0, float d = 0,
                      double f = 0)
{
    // The fields not set here keep the values TFormulaParams starts with, so each case differs
    // from a fresh record only in the point, a to d and f.
    TFormulaParams P;
    P.OrbitPointX = x;
    P.OrbitPointY = y;
    P.P1real = a;
    P.P1imag = b;
    P.P2real = c;
    P.P2imag = d;
    P.FilterValues[0] = f;
    return P;
}

} // namespace

// ---- table -------------------------------------------------------------------------------

TEST(OrbitTable, RowsInListOrderWithTheirTexts)
{
    // The table lists the numbers out of numeric order (507 and 508 come before 504), and 505 is
    // not in it.
    const int32_t numbers[] = {500, 501, 502, 503, 507, 508, 504, 506, 509, 510};
    for (int i = 0; i < kOrbitFormulaCount; ++i) {
        EXPECT_EQ(OrbitFormulaTable[i].Number, numbers[i]);
        EXPECT_NE(OrbitFormulaTable[i].Map, nullptr);
        // Every row seeds with 1 except the last (510), which seeds with 0.
        EXPECT_EQ(OrbitFormulaTable[i].Seed, i == 9 ? 0 : 1);
    }
    EXPECT_EQ(OrbitFormulaTable[0].NameText(), "Orbital: Hopalong 1");
    EXPECT_EQ(OrbitFormulaTable[4].NameText(), "Orbital: Hopalong 5");
    EXPECT_EQ(OrbitFormulaTable[4].W, 13.0f);
    EXPECT_EQ(OrbitFormulaTable[6].NameText(), "Orbital: Pickover");
    EXPECT_EQ(OrbitFormulaTable[5].Pairs, 2);
    EXPECT_EQ(OrbitFormulaTable[3].Pairs, 1);
    EXPECT_EQ(OrbitFormulaTable[0].DescriptionText(), "Orbital.");
    EXPECT_EQ(OrbitFormulaTable[8].DescriptionText(), "variation of the program by Maren Halvorn");
    EXPECT_EQ(OrbitFormulaTable[9].NameText(), "Henon Map");
    EXPECT_EQ(OrbitFormulaTable[9].DescriptionText(),
              "tmp=Z.imag/P1.imag; Z.imag=Z.real-1+P1.real*tmp*tmp; Z.real=tmp");
    EXPECT_EQ(OrbitFormulaTable[9].X, -2.2f);
    EXPECT_EQ(OrbitFormulaOf(505), nullptr);
    EXPECT_EQ(OrbitFormulaOf(509), &OrbitFormulaTable[8]);
}

TEST(OrbitTable, RecordStreamFormNeverCarriesAnAddress)
{
    const TOrbitFormula &row = OrbitFormulaTable[8];
    QByteArray bytes;
    BinWriter w(&bytes);
    WriteOrbitFormula(w, row);
    // Every record streams as exactly 192 bytes, whatever the length of its texts.
    ASSERT_EQ(bytes.size(), 192);
    BinReader check(bytes);
    EXPECT_EQ(check.i32(), 509);
    EXPECT_EQ(check.i32(), 0); // the map slot
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 17);   // "Orbital: Atriatix"
    EXPECT_EQ(static_cast<uint8_t>(bytes[61]), 41); // the description's length byte

    // An address from another run in the slot is ignored: the map comes from the number.
    QByteArray stale = bytes;
    // The map slot is bytes 4 to 7; nonzero bytes here stand for a pointer saved by an earlier
    // process.
    stale[4] = '\x78';
    stale[7] = '\x12';
    BinReader r(stale);
    EXPECT_EQ(ReadOrbitFormula(r), row);

    // A number the table does not carry has no map; text lengths beyond their fields and short
    // records are stream errors.
    QByteArray unknown = bytes;
    // The number is little-endian: 0x02 + 0x03 × 256 = 770.
    unknown[0] = '\x02';
    unknown[1] = '\x03'; // 770
    BinReader u(unknown);
    const TOrbitFormula f = ReadOrbitFormula(u);
    EXPECT_EQ(f.Number, 770);
    EXPECT_EQ(f.Map, nullptr);
    QByteArray longName = bytes;
    // 0x24 (36) is a name length longer than the name field can hold, so the reader must refuse
    // it.
    longName[8] = '\x24';
    BinReader ln(longName);
    EXPECT_THROW(ReadOrbitFormula(ln), StreamError);
    QByteArray longText = bytes;
    // 0x83 (131) is a description length longer than its field.
    longText[61] = '\x83';
    BinReader lt(longText);
    EXPECT_THROW(ReadOrbitFormula(lt), StreamError);
    // The record is one byte short of 192.
    BinReader shortRecord(bytes.constData(), 191);
    EXPECT_THROW(ReadOrbitFormula(shortRecord), StreamError);
}

// ---- maps --------------------------------------------------------------------------------

TEST(OrbitMaps, OneStepOfEachMap)
{
    using namespace OrbitMaps;
    // The expected values below are built from these, evaluated in long double as the maps are.
    const long double s1 = std::sin(0.75L), t1 = std::tan(1.0L), i1 = std::sin(1.0L);
    struct Case
    {
        const char *name;
        TOrbitMapFunc map;
        TFormulaParams P;
        long double x, y;
    } cases[] = {
        {"Hopalong 1", &Hopalong1, Record(1, 2, 0.5f, 1, 0.25f), 2 - s1, 0.5L - 1},
        {"Hopalong 1, x < 0", &Hopalong1, Record(-1, 2, 0.5f, 1, -1.75f), 2 + s1, 1.5L},
        {"Hopalong 2", &Hopalong2, Record(-1, 2, 0.5f, 1, -5), 2 + 2, 1.5L},
        {"Hopalong 2 at rest", &Hopalong2, Record(0, 0, 0, 0, 0), 0, 0},
        {"Hopalong 3, x >= 0: tan", &Hopalong3, Record(1, 0, 0.5f, 1, 0), -t1, -0.5L},
        {"Hopalong 3, x < 0: sin", &Hopalong3, Record(-1, 0, 0.5f, 1, 0), i1, 1.5L},
        {"Hopalong 4: new y from new x", &Hopalong4, Record(1, 2, 1, 0.25f), 2 - s1, 1 - s1},
        {"Hopalong 5", &Hopalong5, Record(2, 1, 1, 0.5f), -0.5L, -2},
        {"Hopalong 6: no absolute value", &Hopalong6, Record(1, 2, 0.5f, 1, 1.75f), 2 + s1, -0.5L},
        {"Hopalong 6, argument beyond 2^63", &Hopalong6, Record(1, 2, 0.5f, 1e30f, 0), 2, -0.5L},
        {"Pickover", &Pickover, Record(0, 0, 2), 0, 0},
        {"Feather clamps", &Feather, Record(1e7, 1e7, 0.5f), 10000, -10000},
        {"Henon", &Henon, Record(0.5L, 1, 1.4f, 1), 1, 0.5L - 1 + 1.4f},
    };
    TRenderRandom random;
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.map(c.P, random, true);
        // Each result is compared as a double to within 1e-15.
        EXPECT_NEAR(static_cast<double>(c.P.OrbitPointX), static_cast<double>(c.x), 1e-15);
        EXPECT_NEAR(static_cast<double>(c.P.OrbitPointY), static_cast<double>(c.y), 1e-15);
    }

    // Pickover from (1, 0.5) with a = 0.1, against the formula written out.
    TFormulaParams P = Record(1, 0.5L, 0.1f);
    Pickover(P, random, true);
    const long double a = 0.1f;
    // Exact equality: the map must evaluate in the same long-double order as the formula written
    // out here.
    EXPECT_EQ(P.OrbitPointX, 1 - a * std::sin(0.5L + std::sin(1.5L)));
    EXPECT_EQ(P.OrbitPointY, 0.5L + a * std::sin(1 + std::sin(3.0L)));
}

TEST(OrbitMaps, AtriatixCasesAndItsMemory)
{
    using namespace OrbitMaps;
    // The case is ten times the parameter, truncated: 0.35f × 10 is just under 3.5, so it gives 3,
    // and 1.0 gives 10.
    EXPECT_EQ(AtriatixCase(0.35f), 3);
    EXPECT_EQ(AtriatixCase(-0.05f), 0); // truncation toward zero
    EXPECT_EQ(AtriatixCase(1.0f), 10);
    EXPECT_EQ(AtriatixCase(0.5f), 5);

    TRenderRandom random;
    // Case 0 from f = 0 (which becomes 1): X = (0.01 c + 1) y + f, new y = f' - x + d.
    TFormulaParams P = Record(2, 3, 0.0f, 0.5f, 0, 0.25f, 0);
    Atriatix(P, random, true);
    // X = y + 1 = 4, so f = 0.5 × 4 + 0.5 × 16 / 17 ≈ 2.4706 and the new y ≈ 2.4706 − 2 + 0.25 =
    // 0.7206.
    const long double X = 3 + 1.0L;
    const double f = static_cast<double>(0.5L * X + 0.5L * X * X / (X * X + 1));
    EXPECT_EQ(P.OrbitPointX, X);
    EXPECT_EQ(P.FilterValues[0], f);
    EXPECT_NEAR(static_cast<double>(P.OrbitPointY), f - 2 + 0.25, 1e-15);

    // Case 10: f stays; coordinates beyond 60 fold back by 60.
    P = Record(-5, 100, 1.0f, 0.5f, 0, 0, 7);
    Atriatix(P, random, true);
    EXPECT_EQ(P.FilterValues[0], 7);
    // Traced: 100 + 7 = 107 lies beyond 60, so 60 is taken off, giving 47; the new y is f plus the
    // magnitude of the old x, 7 + 5.
    EXPECT_EQ(P.OrbitPointX, 107 - 60);
    EXPECT_EQ(P.OrbitPointY, 7 + 5);

    // A fault in the step: f beyond 1e10 and the point restart from random numbers in [0, 1).
    P = Record(1, -2e10, 0.75f, 0.5f, 0, 0, 2e10); // case 7: sin(1 / X) with X = 0
    FpClearFaults();
    Atriatix(P, random, true);
    EXPECT_FALSE(FpFaultRaised());
    // After the restart, f and both coordinates lie in [0, 1), which is the range of the random
    // numbers.
    EXPECT_GE(P.FilterValues[0], 0);
    EXPECT_LT(P.FilterValues[0], 1);
    EXPECT_GE(P.OrbitPointX, 0);
    EXPECT_LT(P.OrbitPointX, 1);
    EXPECT_GE(P.OrbitPointY, 0);
    EXPECT_LT(P.OrbitPointY, 1);
}

// ---- document ----------------------------------------------------------------------------

TEST_F(OrbitDocTest, NewDocumentAndSettingAFormula)
{
    // A null panel gives a document with nothing to draw on; here only its settings are checked.
    TOrbitFractal doc(nullptr);
    EXPECT_EQ(doc.GetNumber(), 500);
    EXPECT_EQ(doc.Extension, "fro");
    EXPECT_EQ(doc.ViewX, -7);
    EXPECT_EQ(doc.ViewY, 3.5L);
    EXPECT_EQ(doc.HomeW, 7);
    EXPECT_EQ(doc.Formula, OrbitFormulaTable[0]);
    // SetOrbitFormula replaces the whole record.
    doc.SetOrbitFormula(OrbitFormulaTable[7]);
    EXPECT_EQ(doc.Formula.NameText(), "Orbital: Feather");
    EXPECT_FALSE(doc.IsRunning());
    // The ".fro" extension alone selects the orbit document class.
    EXPECT_STREQ(DocumentClassForFile(QStringLiteral("a.fro"))->ClassName, "TOrbitFractal");
}

TEST_F(OrbitDocTest, SpotFileRoundTripAndFrsFilesWithOrbitNumbers)
{
    TOrbitFractal doc(nullptr);
    // The number and the record are set separately; a spot file stores both, and loading must
    // restore both.
    doc.SetNumber(509);
    doc.SetOrbitFormula(*OrbitFormulaOf(509));
    doc.Params.BailOut = 5;
    doc.Params.Inverted = true;
    doc.Params.P1real = 0.35f;
    doc.Params.P1imag = -1.25f;
    doc.Params.P2real = 3;
    doc.Params.P2imag = 0.1f;
    doc.Params.PJreal = 0.85L;
    doc.Params.PJimag = -2;
    doc.Params.MaxIter = 77;
    const QString file = path("orbit.fro");
    doc.SaveToFile(file, 100, 80);

    const IniFile ini(file);
    // A float is written with all the digits of its binary value, so 0.35f shows as 0.3499999940….
    EXPECT_EQ(ini.readString("Fractal", "P1real", {}), "0.349999994039535522"); // a float's digits
    EXPECT_EQ(ini.readString("Fractal", "PJreal", {}), "0.85"); // 80-bit: 18 digits round to it
    EXPECT_EQ(ini.readString("Fractal", "Inverted", {}), "1");
    EXPECT_EQ(ini.readString("Fractal", "BailOut", {}), "5");
    EXPECT_EQ(ini.readString("Fractal", "Number", {}), "509");

    TOrbitFractal back(nullptr);
    back.LoadFromFile(file);
    EXPECT_EQ(back.GetNumber(), 509);
    EXPECT_EQ(back.Formula, *OrbitFormulaOf(509));
    // Reading the float digits back gives exactly 0.35f again.
    EXPECT_EQ(back.Params.P1real, 0.35f);
    EXPECT_EQ(back.Params.P2imag, 0.1f);
    EXPECT_EQ(back.Params.PJreal, 0.85L);
    EXPECT_EQ(back.Params.PJimag, -2);
    EXPECT_TRUE(back.Params.Inverted);
    EXPECT_EQ(back.Params.BailOut, 5);
    EXPECT_EQ(back.GetMaxIter(), 77);

    // A ".frs" file with an orbit number opens as an orbit document with that record; a
    // number no record carries keeps the record the document had; missing keys read as 0.
    struct Case
    {
        const char *number;
        int expectedRow;
    } cases[] = {{"503", 3}, {"700", 0}};
    for (const Case &c : cases) {
        const QString frs = path(QStringLiteral("orbit%1.frs").arg(c.number));
        // The file sets only Number and P1real; every other key is missing.
        WriteText(frs, QByteArray("[Fractal]\nNumber=") + c.number + "\nP1real=0.5\n");
        const TDocumentClass *cls = DocumentClassForFile(frs);
        ASSERT_NE(cls, nullptr);
        ASSERT_EQ(cls->Kind, TDocumentKind::Orbit);
        // Create returns an owning pointer to the base class, so the test casts it to reach the
        // orbit fields.
        std::unique_ptr<TCustomFractal> made = cls->Create(nullptr);
        auto *orbit = dynamic_cast<TOrbitFractal *>(made.get());
        ASSERT_NE(orbit, nullptr);
        orbit->LoadFromFile(frs);
        EXPECT_EQ(orbit->Formula, OrbitFormulaTable[c.expectedRow]) << c.number;
        EXPECT_EQ(orbit->Params.P1real, 0.5f);
        EXPECT_EQ(orbit->Params.P1imag, 0.0f);
        EXPECT_EQ(orbit->Params.BailOut, 4.0f);
    }
}

TEST_F(OrbitDocTest, DamagedSpotFileChangesNothing)
{
    // A no-op error report keeps the failed load from showing a message.
    TCustomFractal::SetErrorReport([](const QString &, const QString &) {});
    TOrbitFractal doc(nullptr);
    // Comparing stream bytes before and after covers every field the stream writes.
    const QByteArray before = doc.SaveStreamBytes();
    const QString file = path("bad.fro");
    // "x1" is not a number, so the whole load fails, even though Number, MaxIter and P1real come
    // earlier in the file and parse.
    WriteText(file, "[Fractal]\nNumber=503\nMaxIter=9\nP1real=0.5\nPJimag=x1\n");
    doc.LoadFromFile(file);
    TCustomFractal::SetErrorReport(nullptr);
    EXPECT_EQ(doc.SaveStreamBytes(), before);
    EXPECT_EQ(doc.Formula, OrbitFormulaTable[0]);
}

TEST_F(OrbitDocTest, StreamRoundTripAndDamagedRecords)
{
    TOrbitFractal doc(nullptr);
    doc.SetNumber(506);
    doc.SetOrbitFormula(*OrbitFormulaOf(506));
    doc.Params.FilterValues[0] = 0.75;
    doc.Params.OrbitPointX = 1.5L;
    // The stream carries the running value f and the orbit point as well as the settings.
    const QByteArray bytes = doc.SaveStreamBytes();

    TOrbitFractal back(nullptr);
    back.LoadStreamBytes(bytes);
    EXPECT_EQ(back.Formula, doc.Formula);
    EXPECT_EQ(back.Params.FilterValues[0], 0.75);
    EXPECT_EQ(back.Params.OrbitPointX, 1.5L);
    // Saving what was loaded gives the same bytes, so load and save cover the same fields.
    EXPECT_EQ(back.SaveStreamBytes(), bytes);

    // The record closes the stream, its map slot written as 0.
    EXPECT_EQ(bytes.mid(bytes.size() - 192, 4), QByteArray("\xFA\x01\0\0", 4));
    // The map slot is all zero bytes in the stream.
    EXPECT_EQ(bytes.mid(bytes.size() - 188, 4), QByteArray(4, '\0'));

    QByteArray damaged = bytes;
    // Byte 8 of the record is the name's length byte.
    damaged[damaged.size() - 192 + 8] = '\x7F'; // name length 127
    TOrbitFractal other(nullptr);
    const QByteArray otherBefore = other.SaveStreamBytes();
    EXPECT_THROW(other.LoadStreamBytes(damaged), StreamError);
    // A stream one byte short fails in the last record.
    EXPECT_THROW(other.LoadStreamBytes(bytes.left(bytes.size() - 1)), StreamError);
    // Neither failed load changed the document.
    EXPECT_EQ(other.SaveStreamBytes(), otherBefore);

    TOrbitFractal copy(nullptr);
    // Assign copies the record and the running value f along with the settings.
    copy.Assign(doc);
    EXPECT_EQ(copy.Formula, doc.Formula);
    EXPECT_EQ(copy.Params.FilterValues[0], 0.75);
}

// ---- renders -----------------------------------------------------------------------------

namespace {

std::vector<float> CountsOf(const TCustomFractal &doc)
{
    // The stored size can differ from the size set on the document, so it is read from the
    // document.
    const size_t n = size_t(doc.StoredWidth()) * doc.StoredHeight();
    std::vector<float> counts(n);
    // FloatData holds three floats per pixel; the first of the three is the pixel's count.
    for (size_t i = 0; i < n; ++i)
        counts[i] = doc.FloatData[i * 3];
    return counts;
}

float Total(const std::vector<float> &counts)
{
    // The sum is taken in double, so adding thousands of small counts loses no precision before
    // the result is narrowed to float.
    double sum = 0;
    for (float v : counts)
        sum += v;
    return static_cast<float>(sum);
}

} // namespace

TEST_F(OrbitDocTest, EveryMapRendersAReproduciblePicture)
{
    struct Case
    {
        int32_t number;
        float a, b, c, d;
    } cases[] = {
        {500, 0.4f, 1, 0, 0},   {501, 0.4f, 1, 0, 0},    {502, 2, 0.5f, 0.5f, 0},
        {503, 2, 0.5f, 0, 0},   {507, 1.01f, 0.5f, 0, 0}, {508, 1, 1, 0.5f, 0},
        {504, 40, 0, 0, 0},     {506, -0.48f, 0, 0, 0},  {509, 0.35f, 0.5f, 0.5f, 0.25f},
        {510, 1.4f, 3.3f, 0, 0},
    };
    // A new document of the map, rendered: its counts and image.
    auto render = [](const Case &c) {
        const TOrbitFormula &row = *OrbitFormulaOf(c.number);
        TOrbitFractal doc(nullptr);
        doc.SetSize(24, 24);
        doc.SetOrbitFormula(row);
        doc.SetNumber(c.number);
        doc.ViewX = row.X;
        doc.ViewY = row.Y;
        doc.ViewW = row.W;
        doc.Params.P1real = c.a;
        doc.Params.P1imag = c.b;
        doc.Params.P2real = c.c;
        doc.Params.P2imag = c.d;
        doc.Params.PJreal = 0.1L;
        doc.Params.PJimag = 0.2L;
        doc.Params.MaxIter = 5; // 5,001 points
        doc.Calculate();
        WaitForRender(doc);
        // OrbitState reads the point and f at which the render ended.
        const TOrbitHandOver::State end = doc.OrbitState();
        EXPECT_TRUE(std::isfinite(end.X) && std::isfinite(end.Y));
        return std::make_pair(CountsOf(doc), ImageOf(doc));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const auto [counts, image] = render(c);
        for (float v : counts)
            ASSERT_TRUE(std::isfinite(v) && v >= 0);
        // The total can be below 5001, because points that land outside the picture are not
        // counted.
        EXPECT_LE(Total(counts), 5001.0f);
        EXPECT_GT(Total(counts), 0.0f);
        EXPECT_GT(std::set<uint32_t>(image.begin(), image.end()).size(), 1u);
        // Rendering a fresh document with the same settings must give identical counts and pixels,
        // so the points drawn must come out the same on every run.
        const auto again = render(c);
        EXPECT_EQ(again.first, counts);
        EXPECT_EQ(again.second, image);
    }
}

TEST_F(OrbitDocTest, TheRenderHandsItsPointBackAndTheRunningValueCarriesOver)
{
    TOrbitFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.SetNumber(509);
    doc.SetOrbitFormula(*OrbitFormulaOf(509));
    doc.ViewX = -10;
    doc.ViewY = 10;
    doc.ViewW = 20;
    doc.Params.P1real = 0.35f;
    doc.Params.P1imag = 0.5f;
    // With MaxIter 1 the render draws 1001 points.
    doc.Params.MaxIter = 1;
    const long double seedX = doc.Params.PJreal;
    doc.Calculate();
    WaitForRender(doc);
    // The record is untouched until the document takes the render's result over.
    EXPECT_EQ(doc.Params.FilterValues[0], 0);
    const TOrbitHandOver::State first = doc.OrbitState();
    // Atriatix updates f as it steps, so a render of it ends with a nonzero f.
    EXPECT_NE(first.F, 0);
    const QByteArray snapshot = doc.SaveStreamBytes(); // carries the result
    // Stop takes the render's end state into Params.
    doc.Stop();
    EXPECT_EQ(doc.Params.OrbitPointX, first.X);
    EXPECT_EQ(doc.Params.FilterValues[0], first.F);
    // The same bytes before and after Stop: the earlier save already wrote the render's end state.
    EXPECT_EQ(doc.SaveStreamBytes(), snapshot);

    // The next render starts the point from the seed again but keeps f: a different end.
    doc.Calculate();
    WaitForRender(doc);
    const TOrbitHandOver::State second = doc.OrbitState();
    EXPECT_NE(second.F, first.F);
    EXPECT_EQ(doc.Params.PJreal, seedX);

    TOrbitFractal restored(nullptr);
    restored.LoadStreamBytes(snapshot);
    EXPECT_EQ(restored.Params.FilterValues[0], first.F);
}

TEST_F(OrbitDocTest, InvertedSeedAndAFormulaWithoutMap)
{
    // Number 700 has no map: the point stays at the (inverted) seed and lights one pixel.
    TOrbitFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.SetNumber(700);
    // A copy of row 0 with only its number changed gives a record whose number has no table entry.
    TOrbitFormula none = OrbitFormulaTable[0];
    none.Number = 700;
    doc.SetOrbitFormula(none);
    doc.ViewX = -1.625;
    doc.ViewY = 3;
    doc.ViewW = 3.75;
    doc.Params.PJreal = 0;
    doc.Params.PJimag = 0.5L;
    doc.Params.Inverted = true;
    doc.Params.MaxIter = 2;
    doc.Calculate();
    WaitForRender(doc);
    // (0, 2): column (0 + 1.625) / 0.25 = 6.5 -> 6 (halves to even), row (3 - 2) / 0.25 = 4.
    const std::vector<float> counts = CountsOf(doc);
    for (size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(counts[i], i == 4 * 16 + 6 ? 2001.0f : 0.0f) << i;
    doc.Stop();
    EXPECT_EQ(doc.Params.OrbitPointX, 0);
    EXPECT_EQ(doc.Params.OrbitPointY, 2);

    // Half a pixel beyond the last stored column: column 15.5 rounds to 16, outside; 14.5
    // rounds to 14, inside.
    doc.Params.Inverted = false;
    doc.Params.PJimag = 2;
    // (2.25 + 1.625) / 0.25 = 15.5, which rounds to the even 16, one past the last column (15).
    doc.Params.PJreal = 2.25L; // column 15.5
    doc.Calculate();
    WaitForRender(doc);
    EXPECT_EQ(Total(CountsOf(doc)), 0.0f);
    // (2.0 + 1.625) / 0.25 = 14.5 rounds to the even 14, which is inside.
    doc.Params.PJreal = 2.0L; // column 14.5
    doc.Calculate();
    WaitForRender(doc);
    EXPECT_EQ(CountsOf(doc)[4 * 16 + 14], 2001.0f);
}

TEST_F(OrbitDocTest, AFaultingStepRestartsAtTheOrigin)
{
    // Henon with P1imag 0 divides by zero on every step: the point sits at (0, 0).
    TOrbitFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.SetNumber(510);
    doc.SetOrbitFormula(*OrbitFormulaOf(510));
    doc.ViewX = -1.875;
    doc.ViewY = 1.875;
    doc.ViewW = 3.75;
    doc.Params.P1imag = 0;
    doc.Params.MaxIter = 1;
    doc.Calculate();
    WaitForRender(doc);
    const std::vector<float> counts = CountsOf(doc);
    // Pixel size 3.75 / 15 = 0.25; (0 + 1.875) / 0.25 = 7.5, which rounds to the even 8 for both
    // column and row.
    EXPECT_EQ(counts[size_t(8) * 16 + 8], 1001.0f); // (0, 0): column and row 7.5 -> 8 (even)
    EXPECT_EQ(Total(counts), 1001.0f);
}

TEST_F(OrbitDocTest, ProgressAndStopDuringSlowDrawing)
{
    RecordingWindow window;
    RecordingPanel panel;
    TOrbitFractal doc(&panel);
    // Progress messages go to the recording window.
    doc.NotifyWindow = window.handle;
    doc.Params.MaxIter = 0; // one point; no division by zero
    doc.Calculate();
    WaitForRender(doc);
    DeliverPosted();
    std::vector<qintptr> progress;
    for (const RecordedMessage &m : window.renderMessages())
        if (m.message == UM_RENDER_PROGRESS)
            progress.push_back(m.wParam);
    // A one-point render reports 1000 twice.
    EXPECT_EQ(progress, (std::vector<qintptr>{1000, 1000}));

    // Messages from the first render are dropped, so the loop below sees only this render's
    // messages.
    window.got.clear();
    doc.Params.IFSquick = false;
    doc.Params.MaxIter = 100000; // a hundred million points
    doc.Calculate();
    panel.areas.clear();
    // Progress messages are delivered one batch at a time until a value of at least 1 arrives, so
    // the render has drawn points before it is stopped.
    while (window.got.empty() || window.got.back().message != UM_RENDER_PROGRESS ||
           window.got.back().wParam < 1)
        QCoreApplication::sendPostedEvents(nullptr, UM_RENDER_PROGRESS);
    doc.Stop();
    EXPECT_FALSE(doc.IsRunning());
    DeliverPosted();
    EXPECT_GE(panel.areas.size(), 1u);
    EXPECT_LE(panel.areas.size(), 2u);
    // The stopped render handed its point back.
    EXPECT_NE(doc.Params.OrbitPointX, doc.Params.PJreal);
}

TEST_F(OrbitDocTest, RecolourUsesTheLimitAndTheKeptCounts)
{
    TOrbitFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.Params.P1real = 0.4f;
    doc.Params.P1imag = 1;
    doc.ViewX = -4;
    doc.ViewY = 4;
    doc.ViewW = 8;
    doc.Params.MaxIter = 5;
    doc.Calculate();
    WaitForRender(doc);
    // Recolor sets AntialiasMode back to 0; the orbit document does not keep a supersampled image.
    doc.SetAntialiasMode(3);
    doc.Recolor();
    EXPECT_EQ(doc.AntialiasMode, 0);
    const std::vector<float> counts = CountsOf(doc);
    const std::vector<uint32_t> image = ImageOf(doc);
    for (size_t i = 0; i < counts.size(); ++i) {
        const float c = counts[i];
        // Each pixel's colour comes from its kept count in all three channels, with 5 (the
        // document's MaxIter) as the limit.
        ASSERT_EQ(image[i], doc.Palette->GetColorPixel(c, c, c, 5)) << i;
    }
}
