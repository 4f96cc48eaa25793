// The 3D attractor document: defaults, point count, rotation, type selection, spot files
// (key layout, defaults of missing keys, damaged files), the stream part, search, renders of
// every colour type and recolouring.
#include "engine/3dfractal.h"
#include "engine/attrthread.h"
#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "escapedocfixtures.h"
#include "renderfakes.h"
#include "platform/binstream.h"
#include "platform/inifile.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Collects every error report of TCustomFractal into two parallel lists while it lives. The
// destructor sets the report hook to nullptr rather than restoring an earlier one, so an inner
// instance ends the capture of an outer one.
struct ErrorCapture
{
    ErrorCapture()
    {
        TCustomFractal::SetErrorReport([this](const QString &caption, const QString &text) {
            Captions << caption;
            Texts << text;
        });
    }
    ~ErrorCapture() { TCustomFractal::SetErrorReport(nullptr); }
    QStringList Captions, Texts;
};

// An ASSERT inside this void helper ends only the helper on failure, not the calling test. The
// file is closed when f goes out of scope.
void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Returns an empty array when the file cannot be opened, so a caller sees a failed comparison
// rather than an error.
QByteArray ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A document with every field away from its default.
void FillSample(T3dFractal &doc)
{
    // Type 4 selects AttractorMap4, which later tests expect again after loading or assigning this
    // sample.
    doc.SetView(4, 0, 0, 0);
    T3dFracData &d = *doc.FracData;
    for (int n = 1; n <= 5; ++n) {
        for (int k = 1; k <= 14; ++k)
            d.A(n, k) = static_cast<float>(n) + k / 100.0f;
        // P runs from 0.25 for row 1 to 1.25 for row 5, the P1 and P5 keys of the golden file.
        d.Rows[n - 1].P = n * 0.25f;
    }
    d.PointCount = 123456;
    d.ColorType = 2;
    ColorToBGR(0x030201, d.BackColor); // R 1, G 2, B 3
    doc.PointSize = 0.35f;
    doc.A1 = 0.5f;
    doc.A2 = -1.25f;
    doc.A3 = 2;
    doc.Centering = 1;
    doc.ViewX = -3;
    doc.ViewY = 2.5L;
    doc.ViewW = 6;
    doc.SetLight1Diffuse(0x0A0B0C);
    doc.SetLight2Diffuse(0x102030);
    doc.SetLight2Ambient(0x050505);
    doc.SetLight3Specular(0x777777);
    doc.Lights[3].X = 1.5f;
    doc.Levels->UpdateScales(); // as reading the levels of a spot file leaves them
}

TEST(T3dFractal, NewDocumentDefaults)
{
    T3dFractal doc(nullptr);
    EXPECT_EQ(doc.GetNumber(), 2000);
    EXPECT_EQ(doc.Extension, QStringLiteral("fr3"));
    EXPECT_EQ(doc.FracData->PointCount, 200000);
    EXPECT_EQ(doc.FracData->AttractorType, 1);
    EXPECT_EQ(doc.FracData->MapRoutine, nullptr);
    EXPECT_EQ(doc.FracData->ColorType, 3);
    EXPECT_EQ(doc.DefaultPointCount, 0);
    EXPECT_EQ(doc.PointSize, 0.0f);
    EXPECT_EQ(doc.ColorBuffer(), nullptr);
    const float pos[4][3] = {{2, 2, -4}, {-2, 2, -4}, {2, -2, -4}, {-2, -2, -4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(doc.Lights[i].X, pos[i][0]);
        EXPECT_EQ(doc.Lights[i].Y, pos[i][1]);
        EXPECT_EQ(doc.Lights[i].Z, pos[i][2]);
        EXPECT_EQ(BGRToColor(doc.Lights[i].Ambient), 0u);
        EXPECT_EQ(BGRToColor(doc.Lights[i].Diffuse), i == 0 ? 0xFFFFFFu : 0u);
        EXPECT_EQ(BGRToColor(doc.Lights[i].Specular), i == 0 ? 0xFFFFFFu : 0u);
    }
    // Registering the attractor documents makes the fr3 extension resolve to a class whose Create
    // yields a T3dFractal.
    RegisterAttractorDocuments();
    const TDocumentClass *cls = DocumentClassForFile(QStringLiteral("a.fr3"));
    ASSERT_NE(cls, nullptr);
    EXPECT_NE(dynamic_cast<T3dFractal *>(cls->Create(nullptr).get()), nullptr);
}

TEST(T3dFractal, PointCountDefaultsClampsAndIgnoresTheSameValue)
{
    T3dFractal doc(nullptr);
    int changes = 0;
    doc.OnChange = [&](TCustomFractal *) { ++changes; };
    // With PointCount 0, GetMaxIter falls back to the default of 54321 and stores it. Setting that
    // same value again fires no change.
    doc.SetDefaultPointCount(54321);
    doc.FracData->PointCount = 0;
    EXPECT_EQ(doc.GetMaxIter(), 54321);
    EXPECT_EQ(doc.FracData->PointCount, 54321);
    doc.SetMaxIter(54321);
    EXPECT_EQ(changes, 0);
    // 5000 is raised to 10000 and 2000000000 is lowered to 1000000000, and each of these two
    // changes fires OnChange once.
    doc.SetMaxIter(5000);
    EXPECT_EQ(doc.FracData->PointCount, 10000);
    doc.SetParam(1, QVariant(QStringLiteral("2000000000")));
    EXPECT_EQ(doc.FracData->PointCount, 1000000000);
    EXPECT_EQ(changes, 2);
}

TEST(T3dFractal, RotateWrapsOnceAndSetViewChecksTheType)
{
    T3dFractal doc(nullptr);
    doc.A1 = 6.0f;
    doc.A2 = 0.25f;
    // A1 of 6 plus 1 gives 7, which is past 2π (about 6.283), so one 2π is taken off. For A2, 0.25
    // minus 7 gives -6.75, so one 2π is added.
    doc.Rotate(0, 1);
    EXPECT_FLOAT_EQ(doc.A1, static_cast<float>(7.0L - 2 * 3.14159265358979323846L));
    EXPECT_EQ(doc.A2, 0.25f);
    doc.Rotate(7, 0);
    EXPECT_FLOAT_EQ(doc.A2, static_cast<float>(0.25L - 7 + 2 * 3.14159265358979323846L));

    try {
        // An out-of-range type throws with its number in the text, and after both failures the
        // type is still 1.
        doc.SetView(14, 0, 0, 0);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Attractor number error: 14");
    }
    EXPECT_THROW(doc.SetView(-1, 0, 0, 0), TAttractorNumberError);
    EXPECT_EQ(doc.FracData->AttractorType, 1);
    // Type 9 pairs its own map routine with SearchLyapunov, while type 0 has no map routine and so
    // nothing to search.
    doc.SetView(9, 0, 0, 0);
    EXPECT_EQ(doc.FracData->MapRoutine, &AttractorMap9);
    EXPECT_EQ(doc.FracData->SetupRoutine, &SearchLyapunov);
    doc.SetView(0, 0, 0, 0);
    EXPECT_EQ(doc.FracData->MapRoutine, nullptr);
    EXPECT_FALSE(doc.SearchAttractor());
}

class T3dFractalFiles : public RenderingTest
{
};

// The attractor's keys as they must follow the base keys of [Fractal], and its two sections.
const char *const kGoldenTail =
    "Number=2000\r\nIFSNumber=4\r\nMaxIter=123456\r\nCompensation=1\r\nIFSColorType=2\r\n"
    "IFSSolidRed=12\r\nIFSSolidGreen=11\r\nIFSSolidBlue=10\r\n"
    "IFSSolidRed2=48\r\nIFSSolidGreen2=32\r\nIFSSolidBlue2=16\r\n"
    "IFSBackRed=1\r\nIFSBackGreen=2\r\nIFSBackBlue=3\r\n"
    "AmbientRed=0\r\nAmbientGreen=0\r\nAmbientBlue=0\r\nSpeculaRed=255\r\nSpeculaGreen=255\r\nSpeculaBlue=255\r\n"
    "LightX=2\r\nLightY=2\r\nLightZ=-4\r\n"
    "AmbientRed2=5\r\nAmbientGreen2=5\r\nAmbientBlue2=5\r\nSpeculaRed2=0\r\nSpeculaGreen2=0\r\nSpeculaBlue2=0\r\n"
    "LightX2=-2\r\nLightY2=2\r\nLightZ2=-4\r\n"
    "AmbientRed3=0\r\nAmbientGreen3=0\r\nAmbientBlue3=0\r\nSpeculaRed3=119\r\nSpeculaGreen3=119\r\nSpeculaBlue3=119\r\n"
    "LightX3=2\r\nLightY3=-2\r\nLightZ3=-4\r\n"
    "AmbientRed4=0\r\nAmbientGreen4=0\r\nAmbientBlue4=0\r\nSpeculaRed4=0\r\nSpeculaGreen4=0\r\nSpeculaBlue4=0\r\n"
    "LightX4=1.5\r\nLightY4=-2\r\nLightZ4=-4\r\n"
    "\r\n[Rotate]\r\nA1=0.5\r\nA2=-1.25\r\nA3=2\r\n"
    "\r\n[Attract]\r\nPointSize=0.349999994039535522\r\n";

TEST_F(T3dFractalFiles, SpotFileKeysInOrderAndRoundTrip)
{
    T3dFractal doc(nullptr);
    FillSample(doc);
    int saved = 0;
    doc.OnSaved = [&](TCustomFractal *) { ++saved; };
    // The file is saved at 640 x 480, which becomes the DrawSize section at the head of the file.
    const QString file = path("a.fr3");
    doc.SaveToFile(file, 640, 480);
    EXPECT_EQ(saved, 1);
    QByteArray text = ReadText(file);
    // Makes every line end CR LF whichever ending was written: the first replace turns an existing
    // CR LF into CR CR LF, and the second turns that back.
    text.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
    EXPECT_TRUE(text.startsWith("[DrawSize]\r\nX_Size=640\r\nY_Size=480\r\n"));
    // Number=2000 marks where the attractor's keys begin, and the base keys such as W0_Coord must
    // all come before it.
    const qsizetype at = text.indexOf("\r\nNumber=2000");
    ASSERT_GT(at, 0);
    EXPECT_LT(text.indexOf("W0_Coord="), at); // the base keys first
    const QByteArray tail = text.mid(at + 2);
    EXPECT_TRUE(tail.startsWith(kGoldenTail)) << tail.left(2000).constData();
    // The coefficients: row digit, two-digit number, then the weight.
    EXPECT_TRUE(tail.contains("\r\nA101=1.00999999046325684\r\nA102=1.01999998092651367\r\n"));
    EXPECT_TRUE(tail.contains("\r\nA114=1.13999998569488525\r\nP1=0.25\r\nA201=2.00999999046325684\r\n"));
    EXPECT_TRUE(tail.endsWith("\r\nA514=5.1399998664855957\r\nP5=1.25\r\n"));

    T3dFractal back(nullptr);
    back.LoadFromFile(file);
    EXPECT_EQ(back.FileName, file);
    EXPECT_EQ(back.FracData->MapRoutine, &AttractorMap4);
    // Comparing stream bytes checks all streamed fields of the reloaded document against the saved
    // one in one step.
    EXPECT_EQ(back.SaveStreamBytes(), doc.SaveStreamBytes());
}

TEST_F(T3dFractalFiles, MissingKeysTakeTheirDefaults)
{
    const QString file = path("b.fr3");
    WriteText(file, "[Fractal]\r\nMaxIter=5000000\r\nAmbientRed2=64\r\nAmbientGreen2=64\r\nAmbientBlue2=64\r\n"
                    "IFSSolidRed2=200\r\nSpeculaRed2=200\r\n");
    T3dFractal doc(nullptr);
    // Setting A1 to A3 away from 0 first shows that missing Rotate keys reset them to 0 rather
    // than keeping the old values.
    doc.A1 = doc.A2 = doc.A3 = 1;
    doc.LoadFromFile(file);
    EXPECT_EQ(doc.A1, 0.0f);
    EXPECT_EQ(doc.A3, 0.0f);
    EXPECT_EQ(doc.FracData->AttractorType, 1);
    EXPECT_EQ(doc.FracData->MapRoutine, &AttractorMap1);
    EXPECT_EQ(doc.FracData->PointCount, 5000000);
    // Without an IFSColorType key the colour type becomes 0, not the 3 of a new document.
    EXPECT_EQ(doc.FracData->ColorType, 0);
    EXPECT_EQ(BGRToColor(doc.Lights[0].Ambient), 0x404040u);
    EXPECT_EQ(BGRToColor(doc.Lights[0].Diffuse), 0xFFFFFFu);
    // An ambient of 64, 64, 64 for light 2 turns its other colours off.
    EXPECT_EQ(BGRToColor(doc.Lights[1].Diffuse), 0u);
    EXPECT_EQ(BGRToColor(doc.Lights[1].Specular), 0u);
    EXPECT_EQ(doc.Lights[0].X, 2.0f);
    EXPECT_EQ(doc.Lights[0].Y, 0.0f);
    EXPECT_EQ(doc.Lights[2].Y, -2.0f);
    EXPECT_EQ(doc.Lights[3].Y, 2.0f);
    EXPECT_EQ(doc.Centering, 0);

    // Quick loading imposes the default count.
    T3dFractal quick(nullptr);
    quick.QuickLoad = 1;
    quick.SetDefaultPointCount(30000);
    // The file's MaxIter of 5000000 is replaced by the default count of 30000.
    quick.LoadFromFile(file);
    EXPECT_EQ(quick.GetMaxIter(), 30000);
}

TEST_F(T3dFractalFiles, DamagedFilesAreReportedAndChangeNothing)
{
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {"[Fractal]\r\nIFSNumber=14\r\n", "Attractor number error: 14"},
        {"[Fractal]\r\nIFSNumber=3\r\n[Attract]\r\nA305=1..5\r\n", "'1..5' is not a valid floating point value"},
        {"[Fractal]\r\nIFSNumber=3\r\nLightZ3=x\r\n", "'x' is not a valid floating point value"},
        {"[Fractal]\r\nIFSNumber=3\r\nW_Coord=abc\r\n", "'abc' is not a valid floating point value"},
    };
    // Each damaged file is loaded into a full sample document. It must produce exactly one report
    // with the fixed caption and prefix and leave every streamed byte, and the type 4 routine, as
    // they were.
    for (const auto &c : cases) {
        const QString file = path("bad.fr3");
        WriteText(file, c.text);
        T3dFractal doc(nullptr);
        FillSample(doc);
        const QByteArray before = doc.SaveStreamBytes();
        ErrorCapture errors;
        doc.LoadFromFile(file);
        ASSERT_EQ(errors.Texts.size(), 1);
        EXPECT_EQ(errors.Captions[0], QStringLiteral("Morvelle"));
        EXPECT_EQ(errors.Texts[0], QStringLiteral("Unable to load Spot-file !  Error message:\r\n") +
                                       QString::fromLatin1(c.error));
        EXPECT_EQ(doc.SaveStreamBytes(), before) << c.text;
        EXPECT_EQ(doc.FracData->MapRoutine, &AttractorMap4);
    }
    T3dFractal doc(nullptr);
    ErrorCapture errors;
    // A file that does not exist also gives exactly one report.
    doc.LoadFromFile(path("missing.fr3"));
    EXPECT_EQ(errors.Texts.size(), 1);
}

TEST(T3dFractalStream, PartIs348BytesAndRoundTrips)
{
    T3dFractal doc(nullptr);
    FillSample(doc);
    // DefaultPointCount and QuickLoad are moved off their defaults to show that they travel in the
    // stream, and back reads 77 again.
    doc.DefaultPointCount = 77;
    doc.QuickLoad = 1;
    const QByteArray bytes = doc.SaveStreamBytes();
    TNullFractal base;
    // The base document gets the same comment, so both base parts have equal length and the
    // difference is the attractor's part alone.
    base.Comment = doc.Comment;
    EXPECT_EQ(bytes.size() - base.SaveStreamBytes().size(), T3dFractal::kStreamPartSize);
    EXPECT_EQ(bytes.right(8), QByteArray(8, '\0')); // routine slots

    T3dFractal back(nullptr);
    back.LoadStreamBytes(bytes);
    EXPECT_EQ(back.SaveStreamBytes(), bytes);
    EXPECT_EQ(back.FracData->MapRoutine, &AttractorMap4);
    EXPECT_EQ(back.FracData->SetupRoutine, &SearchLyapunov);
    EXPECT_EQ(back.DefaultPointCount, 77);
    EXPECT_EQ(back.A2, -1.25f);
}

TEST(T3dFractalStream, DamagedStreamsChangeNothing)
{
    T3dFractal source(nullptr);
    FillSample(source);
    const QByteArray good = source.SaveStreamBytes();
    // The attractor type lies 29 bytes into the attractor's part, and the ASSERT confirms that the
    // four bytes there hold the sample's type 4 before 14 is written over them.
    const qsizetype typeAt = good.size() - T3dFractal::kStreamPartSize + 29;
    QByteArray badType = good;
    const int32_t fourteen = 14;
    std::memcpy(badType.data() + typeAt, &fourteen, 4);
    ASSERT_EQ(good.mid(typeAt, 4), QByteArray("\x04\0\0\0", 4));

    // The streams are cut short by one byte, cut short by 200 bytes, or carry type 14. Each must
    // throw and leave the type-2 document byte for byte as before.
    for (const QByteArray &bad : {good.left(good.size() - 1), good.left(good.size() - 200), badType}) {
        T3dFractal doc(nullptr);
        doc.SetView(2, 0, 0, 0);
        const QByteArray before = doc.SaveStreamBytes();
        EXPECT_ANY_THROW(doc.LoadStreamBytes(bad));
        EXPECT_EQ(doc.SaveStreamBytes(), before);
        EXPECT_EQ(doc.FracData->MapRoutine, &AttractorMap2);
    }
    try {
        T3dFractal doc(nullptr);
        doc.LoadStreamBytes(badType);
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Attractor number error: 14");
    }
}

TEST(T3dFractal, AssignCopiesTheAttractorAndSelectsItsRoutines)
{
    T3dFractal source(nullptr);
    FillSample(source);
    source.DefaultPointCount = 99;
    T3dFractal doc(nullptr);
    int changes = 0;
    doc.OnChange = [&](TCustomFractal *) { ++changes; };
    // Assign copies the streamed fields, fires one change, and starts no render, which ThreadSlot
    // -1 shows.
    doc.Assign(source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(doc.SaveStreamBytes(), source.SaveStreamBytes());
    EXPECT_EQ(doc.FracData->MapRoutine, &AttractorMap4);
    EXPECT_EQ(doc.ThreadSlot, -1);
}

class T3dFractalRender : public RenderingTest
{
protected:
    // A 64 x 64 document of type 2, searched with a fixed seed.
    void Prepare(T3dFractal &doc, int colorType)
    {
        // The first wait lets the render started by the size, view and count changes finish before
        // the colour type and seed change. The fixed seed makes the search give the same attractor
        // on every run.
        doc.SetSize(64, 64);
        doc.SetView(2, 0, 0, 0);
        doc.SetMaxIter(20000);
        WaitForRender(doc);
        doc.FracData->ColorType = colorType;
        doc.SearchSeed = 4242;
        ASSERT_TRUE(doc.SearchAttractor());
        WaitForRender(doc);
    }
    // Counts the distinct pixel values of an image.
    static size_t Colours(const std::vector<uint32_t> &image)
    {
        return std::set<uint32_t>(image.begin(), image.end()).size();
    }
    // Reads the kept colour buffer at three bytes per pixel, with picture row y found in buffer
    // row sh-1-y. Each pixel's bytes are packed as q0 | q1<<8 | q2<<16 so the result compares with
    // ImageOf.
    static std::vector<uint32_t> KeptColours(const T3dFractal &doc)
    {
        std::vector<uint32_t> v;
        const uint8_t *p = doc.ColorBuffer();
        const int sw = doc.StoredWidth(), sh = doc.StoredHeight();
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const uint8_t *q = p + (size_t(sh - 1 - y) * sw + x) * 3;
                v.push_back(uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16));
            }
        return v;
    }
};

TEST_F(T3dFractalRender, EveryColourTypeDrawsTheSamePictureTwice)
{
    for (int colorType = 0; colorType <= 3; ++colorType) {
        SCOPED_TRACE("colour type " + std::to_string(colorType));
        T3dFractal doc(nullptr);
        Prepare(doc, colorType);
        // After the search the view spans x from -2 with width 4.
        EXPECT_EQ(doc.ViewX, -2);
        EXPECT_EQ(doc.ViewW, 4);
        const std::vector<uint32_t> first = ImageOf(doc);
        // More than two colours rules out an empty or two-tone picture.
        EXPECT_GT(Colours(first), 2u);
        // A second Calculate of the same document must reproduce the first image exactly.
        doc.Calculate();
        WaitForRender(doc);
        EXPECT_EQ(ImageOf(doc), first);
        // Without levels and texture, the kept colours are the picture.
        EXPECT_EQ(KeptColours(doc), first);
    }
}

TEST_F(T3dFractalRender, RecolorAppliesLevelsOverTheKeptColours)
{
    for (int colorType : {0, 3}) {
        T3dFractal doc(nullptr);
        Prepare(doc, colorType);
        const std::vector<uint32_t> kept = KeptColours(doc);
        // Levels map 40..200 onto the full range for each channel, and Recolor must apply them
        // pixel by pixel to the kept colours without changing those colours.
        doc.Levels->Active = true;
        doc.Levels->LowR = doc.Levels->LowG = doc.Levels->LowB = 40;
        doc.Levels->HighR = doc.Levels->HighG = doc.Levels->HighB = 200;
        doc.Levels->UpdateScales();
        doc.Recolor();
        const std::vector<uint32_t> image = ImageOf(doc);
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_EQ(image[i], doc.Levels->ApplyLevels(kept[i])) << i;
        EXPECT_EQ(KeptColours(doc), kept);
        // Colours of another image size are not used.
        doc.SetSize(32, 32);
        // The new size drops the kept buffer, so Recolor has nothing to draw and leaves the 32 x
        // 32 image all zero.
        EXPECT_EQ(doc.ColorBuffer(), nullptr);
        doc.Recolor();
        EXPECT_EQ(ImageOf(doc), std::vector<uint32_t>(32 * 32, 0u));
    }
}

TEST_F(T3dFractalRender, AColourBufferThatCannotBeHadLeavesTheInfinityColourAndAMessage)
{
    T3dFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.SetView(2, 0, 0, 0);
    doc.SetInfinityColor(0x123456);
    ErrorCapture errors;
    const TAttractorAlloc saved = AttractorBufferAlloc;
    // An allocator that always fails stands in for the buffer allocation, and it is put back right
    // after Calculate so that later tests allocate normally.
    AttractorBufferAlloc = [](size_t) -> void * { return nullptr; };
    doc.Calculate();
    AttractorBufferAlloc = saved;
    EXPECT_EQ(doc.ThreadSlot, -1);
    EXPECT_EQ(doc.ColorBuffer(), nullptr);
    ASSERT_EQ(errors.Texts.size(), 1);
    // The message names the size that was asked for: 16 * 16 * 3, which is 768 bytes.
    EXPECT_EQ(errors.Texts[0], AttractorMemoryMessage(16 * 16 * 3));
    const std::vector<uint32_t> image = ImageOf(doc);
    // Every pixel shows the infinity colour 0x123456 as 0x563412, with its bytes in reverse order.
    EXPECT_EQ(std::set<uint32_t>(image.begin(), image.end()), std::set<uint32_t>{0x563412u});
}

TEST_F(T3dFractalRender, TheLitRenderShowsItsColumnsOnThePanel)
{
    RecordingPanel panel;
    T3dFractal doc(&panel);
    ASSERT_EQ(doc.Width, 16);
    doc.SetView(2, 0, 0, 0);
    doc.SetMaxIter(10000);
    doc.SearchSeed = 9;
    ASSERT_TRUE(doc.SearchAttractor());
    WaitForRender(doc);
    // DeliverPosted hands the queued panel updates over, so areas holds the column updates and
    // then the whole-image one.
    DeliverPosted();
    ASSERT_FALSE(panel.areas.empty());
    EXPECT_EQ(panel.areas.back(), QRect()); // the whole image last
    EXPECT_GT(panel.areas.size(), 1u);      // columns before it
}

TEST_F(T3dFractalRender, TypeZeroAndPointSizeChanges)
{
    T3dFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.SetView(0, 0, 0, 0);
    // Type 0 has no map routine, so Calculate starts no thread.
    doc.Calculate();
    EXPECT_EQ(doc.ThreadSlot, -1); // nothing to render
    doc.SetView(2, 0, 0, 0);
    // A point size of 0 equals the current one, so nothing is rendered. In contrast, 0.5 below
    // starts a render, which ThreadSlot >= 0 shows.
    doc.SetPointSize(0); // the same size: no render
    EXPECT_EQ(doc.ThreadSlot, -1);
    doc.SetMaxIter(10000);
    WaitForRender(doc);
    doc.SetPointSize(0.5f);
    EXPECT_GE(doc.ThreadSlot, 0);
    WaitForRender(doc);
    doc.Stop();
}

} // namespace
