// The IFS document (defaults, spot file, stream, parameters, recolouring) and its render
// thread (chaos game, plotting, progress, slow drawing and stopping).
#include "engine/ifsfractal.h"

#include "engine/fpal.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"
#include "escapedocfixtures.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "renderfakes.h"

#include <QColor>
#include <QFile>
#include <QRegion>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Errors the documents report, instead of a message box.
struct ErrorCapture
{
    // Sends the documents' error reports into texts while the capture lives; the destructor puts
    // back the reporter null so later tests get the default again.
    ErrorCapture()
    {
        TCustomFractal::SetErrorReport([this](const QString &, const QString &text) { texts << text; });
    }
    ~ErrorCapture() { TCustomFractal::SetErrorReport(nullptr); }
    QStringList texts;
};

// ASSERT_TRUE in a void helper returns only from the helper; the test goes on with the file
// unwritten.
void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Sets all seven map values with comma expressions; Reserved keeps the value TIFSTransform is
// built with.
TIFSTransform Map(double a, double b, double c, double d, double e, double f, double p)
{
    TIFSTransform t;
    t.A = a, t.B = b, t.C = c, t.D = d, t.E = e, t.F = f, t.P = p;
    return t;
}

// Compares field by field, Reserved included.
bool SameMap(const TIFSTransform &x, const TIFSTransform &y)
{
    return x.Reserved == y.Reserved && x.A == y.A && x.B == y.B && x.C == y.C && x.D == y.D &&
           x.E == y.E && x.F == y.F && x.P == y.P;
}

// The IFS part of a document, to see that a failed load changed nothing.
struct IFSState
{
    // SaveStreamBytes is not const, hence the const_cast; the saved stream catches changes to
    // fields the snapshot does not list.
    explicit IFSState(const TIFSFractal &d)
        : name(d.Name), count(d.Count), maxIter(d.Params.MaxIter), viewX(d.ViewX),
          stream(const_cast<TIFSFractal &>(d).SaveStreamBytes())
    {
        std::copy(std::begin(d.Maps), std::end(d.Maps), maps);
    }
    // Every one of the kMaxIFSMaps slots is compared, not only the first Count, so a load that
    // wrote beyond the count also fails.
    bool operator==(const IFSState &o) const
    {
        for (int i = 0; i < kMaxIFSMaps; ++i)
            if (!SameMap(maps[i], o.maps[i]))
                return false;
        return name == o.name && count == o.count && maxIter == o.maxIter && viewX == o.viewX &&
               stream == o.stream;
    }
    QString name;
    int32_t count;
    int32_t maxIter;
    long double viewX;
    TIFSTransform maps[kMaxIFSMaps];
    QByteArray stream;
};

class IFSDocTest : public RenderingTest
{
protected:
    // Registers the IFS document classes before each test, which DocumentClassForFile needs to
    // find the .fri extension.
    void SetUp() override
    {
        RenderingTest::SetUp();
        RegisterIFSDocuments();
    }
};

} // namespace

// ---- document --------------------------------------------------------------------------

TEST_F(IFSDocTest, NewDocumentIsTheFern)
{
    TIFSFractal doc(nullptr);
    EXPECT_EQ(doc.GetNumber(), 1001);
    EXPECT_EQ(doc.Extension, "fri");
    EXPECT_EQ(doc.GetMaxIter(), 100);
    EXPECT_EQ(doc.Name, "Fern");
    EXPECT_EQ(doc.Count, 4);
    EXPECT_EQ(doc.ViewX, -5);
    EXPECT_EQ(doc.ViewY, 10);
    EXPECT_EQ(doc.ViewW, 10);
    EXPECT_EQ(doc.HomeW, 10);
    // Two of the fern's four maps are checked by value.
    EXPECT_TRUE(SameMap(doc.Maps[1], Map(0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85)));
    EXPECT_TRUE(SameMap(doc.Maps[3], Map(-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07)));
    EXPECT_TRUE(doc.Params.IFSquick);
    EXPECT_EQ(doc.Params.IFSSolidRed, 255);
    // The .fri extension must map to the IFS document class.
    ASSERT_NE(DocumentClassForFile(QStringLiteral("a.fri")), nullptr);
    EXPECT_STREQ(DocumentClassForFile(QStringLiteral("a.fri"))->ClassName, "TIFSFractal");
}

TEST_F(IFSDocTest, SetMaxIterIgnoresSmallAndCurrentValuesAndCaps)
{
    TIFSFractal doc(nullptr);
    int changes = 0;
    doc.OnChange = [&](TCustomFractal *) { ++changes; };
    // A limit of 5 is ignored, while 10 below is taken: small values are dropped without a change.
    doc.SetMaxIter(5);
    EXPECT_EQ(doc.GetMaxIter(), 100);
    // Setting the current value again raises no change.
    doc.SetMaxIter(100);
    EXPECT_EQ(changes, 0);
    // 200000 is cut to 100000.
    doc.SetMaxIter(200000);
    EXPECT_EQ(doc.GetMaxIter(), 100000);
    doc.SetMaxIter(10);
    EXPECT_EQ(doc.GetMaxIter(), 10);
    // Two changes: the capped 200000 and the 10; the ignored 5 and the repeated 100 raise none.
    EXPECT_EQ(changes, 2);
}

TEST_F(IFSDocTest, ColourParametersByCode)
{
    TIFSFractal doc(nullptr);
    // Code 36 sets the colour style, 37 the solid colour and 38 the quick flag.
    doc.SetParamByIndex(36, 1);
    // The colour arrives as a map of R, G and B; 300 is clamped to 255.
    doc.SetParamByIndex(37, QVariantMap{{"R", 10}, {"G", 20}, {"B", 300}});
    doc.SetParamByIndex(38, false);
    EXPECT_EQ(doc.Params.IFSColorStyle, 1);
    EXPECT_EQ(doc.Params.IFSSolidRed, 10);
    EXPECT_EQ(doc.Params.IFSSolidGreen, 20);
    EXPECT_EQ(doc.Params.IFSSolidBlue, 255);
    EXPECT_FALSE(doc.Params.IFSquick);
    // The same code also takes a QColor.
    doc.SetParamByIndex(37, QColor(1, 2, 3));
    EXPECT_EQ(doc.Params.IFSSolidRed, 1);
    EXPECT_EQ(doc.Params.IFSSolidBlue, 3);
    doc.SetParamByIndex(3, 0.25); // an escape-time code still works
    EXPECT_EQ(doc.Params.P1imag, 0.25f);
}

TEST_F(IFSDocTest, SpotFileKeysInOrderAndReadBack)
{
    TIFSFractal doc(nullptr);
    doc.Name = QStringLiteral("Two maps");
    doc.Count = 2;
    doc.Maps[0] = Map(0.5, 0, 0, 0.5, 0, 0, 0.5);
    // F is 1e-7 so that the written text can be checked below.
    doc.Maps[1] = Map(0.5, 0, 0, 0.5, 0.5, 1e-7, 0.5);
    doc.Centering = 1;
    doc.Params.IFSColorStyle = 1;
    doc.Params.IFSSolidRed = 12;
    doc.Params.IFSSolidGreen = 34;
    doc.Params.IFSSolidBlue = 56;
    doc.Params.IFSquick = false;
    doc.Params.MaxIter = 321;
    const QString file = path("two.fri");
    // Saves with an image size of 64 x 48.
    doc.SaveToFile(file, 64, 48);

    // The IFS keys as written: each section keeps its keys in the order they were written.
    const IniFile ini(file);
    QStringList ifs;
    for (const QString &key : ini.readSection("IFS"))
        ifs << key + "=" + ini.readString("IFS", key, QString());
    // Name and Count first, then the seven values of each map in A..F, P order, Centering last; F
    // = 1e-7 is written as the nearest double in full, 9.99999999999999955E-8.
    const QStringList expectedIFS = {
        "Name=Two maps", "Count=2",
        "Frm0A=0.5", "Frm0B=0", "Frm0C=0", "Frm0D=0.5", "Frm0E=0", "Frm0F=0", "Frm0P=0.5",
        "Frm1A=0.5", "Frm1B=0", "Frm1C=0", "Frm1D=0.5", "Frm1E=0.5",
        "Frm1F=9.99999999999999955E-8", "Frm1P=0.5", "Centering=1"};
    EXPECT_EQ(ifs, expectedIFS);
    QStringList fractal;
    for (const QString &key : ini.readSection("Fractal"))
        if (key.startsWith("IFS"))
            fractal << key + "=" + ini.readString("Fractal", key, QString());
    // The IFS values kept in the Fractal section: MaxIter is written as IFSIter and the quick flag
    // false as 0.
    const QStringList expectedFractal = {"IFSIter=321",        "IFSColorStyle=1",
                                         "IFSSolidRed=12",     "IFSSolidGreen=34",
                                         "IFSSolidBlue=56",    "IFSquick=0"};
    EXPECT_EQ(fractal, expectedFractal);

    TIFSFractal back(nullptr);
    back.LoadFromFile(file);
    EXPECT_EQ(back.Name, "Two maps");
    EXPECT_EQ(back.Count, 2);
    EXPECT_EQ(back.GetMaxIter(), 321);
    EXPECT_TRUE(SameMap(back.Maps[1], doc.Maps[1]));
    EXPECT_EQ(back.Centering, 1);
    EXPECT_EQ(back.Params.IFSColorStyle, 1);
    EXPECT_EQ(back.Params.IFSSolidGreen, 34);
    EXPECT_FALSE(back.Params.IFSquick);
    EXPECT_EQ(back.FileName, file);
}

TEST_F(IFSDocTest, SpotFileDefaultsAndCountClamps)
{
    struct Case
    {
        const char *count;
        int32_t expected;
    } cases[] = {{nullptr, 0}, {"3", 3}, {"-5", 0}, {"150", 100}};
    for (const Case &c : cases) {
        QByteArray text = "[Fractal]\nNumber=1001\n[IFS]\n";
        if (c.count)
            text += QByteArray("Count=") + c.count + "\n";
        // Writes A for 101 maps (i + 0.5), one more than the cap, so the cases can show how many
        // of them are read.
        for (int i = 0; i < 101; ++i)
            text += "Frm" + QByteArray::number(i) + "A=" + QByteArray::number(i) + ".5\n";
        const QString file = path("defaults.fri");
        WriteText(file, text);
        TIFSFractal doc(nullptr);
        // A marker in slot 99: only a count of 100 reads that far (A = 99.5); any other count must
        // leave it at -1.
        doc.Maps[99].A = -1;
        doc.LoadFromFile(file);
        SCOPED_TRACE(c.count ? c.count : "none");
        EXPECT_EQ(doc.Count, c.expected);
        EXPECT_EQ(doc.Name, "NoName");
        // A file without IFSIter loads 200, not the new document's 100.
        EXPECT_EQ(doc.GetMaxIter(), 200);
        EXPECT_TRUE(doc.Params.IFSquick);
        EXPECT_EQ(doc.Params.IFSSolidRed, 255);
        EXPECT_EQ(doc.Params.IFSColorStyle, 0);
        EXPECT_EQ(doc.Centering, 0);
        // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
        EXPECT_EQ(double(doc.Maps[99].A), c.expected == 100 ? 99.5 : -1); // maps beyond the count stay
        if (c.expected > 0) {
            EXPECT_EQ(double(doc.Maps[0].A), 0.5);
        }
    }
}

TEST_F(IFSDocTest, DamagedSpotFileChangesNothing)
{
    ErrorCapture errors;
    TIFSFractal doc(nullptr);
    doc.Name = QStringLiteral("kept");
    const IFSState before(doc);
    const QString file = path("bad.fri");
    // The bad value is in Frm1C, after the limit, the x coordinate, the name and Frm0A were read;
    // the palette key after it is never reached.
    WriteText(file, "[Fractal]\nNumber=1001\nIFSIter=50\nX_Coord=3\n[IFS]\nName=New\nCount=2\n"
                    "Frm0A=0.5\nFrm1C=abc\n[Palette]\nRedStep=9\n");
    doc.LoadFromFile(file);
    // One report holds both the parse error and the load failure.
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("'abc' is not a valid floating point value"));
    EXPECT_TRUE(errors.texts[0].contains("Unable to load the project !"));
    // The whole IFS part and the stream are the same as before the load.
    EXPECT_TRUE(before == IFSState(doc));
}

TEST_F(IFSDocTest, StreamRoundTripAndAssign)
{
    TIFSFractal doc(nullptr);
    // A name with a non-ASCII letter.
    doc.Name = QStringLiteral("Sierpi\u00f1ski");
    doc.Count = 3;
    doc.Maps[2] = Map(0.5, 0, 0, 0.5, 0.25, 0.5, 0.34);
    // Reserved has to survive the stream as well.
    doc.Maps[2].Reserved = 7;
    doc.Params.IFSColorStyle = 1;
    const QByteArray bytes = doc.SaveStreamBytes();

    TIFSFractal back(nullptr);
    back.LoadStreamBytes(bytes);
    EXPECT_EQ(back.Name, doc.Name);
    EXPECT_EQ(back.Count, 3);
    EXPECT_TRUE(SameMap(back.Maps[2], doc.Maps[2]));
    EXPECT_EQ(back.Params.IFSColorStyle, 1);
    // Saving the loaded document gives the same bytes again.
    EXPECT_EQ(back.SaveStreamBytes(), bytes);

    // The IFS part: name length, name, count and 60 bytes a map.
    const int tail = 4 + doc.Name.size() + 4 + 3 * 60;
    BinReader r(bytes.constData() + bytes.size() - tail, tail);
    // The first field of the tail is the name length, 10.
    EXPECT_EQ(r.i32(), doc.Name.size());

    TIFSFractal copy(nullptr);
    // Assign copies the IFS part: name, count and maps.
    copy.Assign(doc);
    EXPECT_EQ(copy.Name, doc.Name);
    EXPECT_EQ(copy.Count, 3);
    EXPECT_TRUE(SameMap(copy.Maps[2], doc.Maps[2]));
}

// Streams whose IFS part is built by hand: the part after the base and escape-time parts.
TEST_F(IFSDocTest, StreamCountsAndDamagedStreams)
{
    // An empty name and a count of 0 make the stream end in two zero int32 fields, which chop(8)
    // removes to leave the head.
    TIFSFractal source(nullptr);
    source.Count = 0;
    source.Name.clear();
    QByteArray head = source.SaveStreamBytes();
    head.chop(8); // name length 0 and count 0

    // Appends a hand-made IFS part: a name length that may disagree with the name, the name bytes,
    // a count and that many records, with A = i and P = 0.01.
    auto part = [&](int32_t nameLen, const QByteArray &name, int32_t count, int records) {
        QByteArray bytes = head;
        BinWriter w(&bytes);
        w.i32(nameLen);
        w.bytes(name.constData(), static_cast<size_t>(name.size()));
        w.i32(count);
        for (int i = 0; i < records; ++i)
            WriteIFSTransform(w, Map(i, 0, 0, 0, 0, 0, 0.01));
        return bytes;
    };

    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool loads;
        int32_t count;
    } cases[] = {
        {"count 101: the last record is read and dropped", part(2, "ab", 101, 101), true, 100},
        {"negative count reads as no maps", part(2, "ab", -3, 0), true, 0},
        {"count 101 without its last record", part(2, "ab", 101, 100), false, 0},
        {"count larger than the stream", part(2, "ab", 5, 4), false, 0},
        {"negative name length", part(-1, "", 1, 1), false, 0},
        {"name longer than the stream", part(1000, "ab", 0, 0), false, 0},
        {"oversized name length", part(0x7FFFFFFF, "ab", 0, 0), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TIFSFractal doc(nullptr);
        // A marker in map 0, so a failed load that wrote into the maps shows up.
        doc.Maps[0].A = 42;
        const IFSState before(doc);
        if (c.loads) {
            doc.LoadStreamBytes(c.bytes);
            EXPECT_EQ(doc.Name, "ab");
            EXPECT_EQ(doc.Count, c.count);
            if (c.count == 100) {
                // With a count of 100, slot 99 holds record 99, A = 99.
                EXPECT_EQ(double(doc.Maps[99].A), 99);
            }
        } else {
            EXPECT_THROW(doc.LoadStreamBytes(c.bytes), StreamError);
            EXPECT_TRUE(before == IFSState(doc));
        }
    }
}

// ---- chaos game -------------------------------------------------------------------------

TEST(IFSStep, MapChoiceByRunningProbability)
{
    const TIFSTransform maps[3] = {
        Map(0, 0, 0, 0, 1, 1, 0),     // p 0: only r = 0 chooses it
        Map(0, 0, 0, 0, 2, 2, 0.25),  // (0, 0.25]
        Map(0, 0, 0, 0, 3, 3, 0.25),  // (0.25, 0.5]
    };
    struct Case
    {
        float r;
        float x;
    } cases[] = {{0.0f, 1}, {1e-7f, 2}, {0.25f, 2}, {0.2500001f, 3}, {0.5f, 3}, {0.75f, 9}};
    for (const Case &c : cases) {
        float x = 9, y = 9;
        EXPECT_TRUE(TIFSThread::Step(maps, 3, c.r, x, y));
        EXPECT_EQ(x, c.x) << c.r;
    }
    float x = 0.001f, y = 0.001f;
    // Count 0 leaves the point where it was.
    EXPECT_TRUE(TIFSThread::Step(maps, 0, 0.5f, x, y)); // no maps: the point stays
    EXPECT_EQ(x, 0.001f);

    // A map that overflows a float: the point stays and the step is dropped.
    const TIFSTransform huge = Map(1e300, 0, 0, 1, 0, 0, 1);
    x = 2, y = 3;
    EXPECT_FALSE(TIFSThread::Step(&huge, 1, 0.5f, x, y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
}

TEST(RenderRandom, FixedSeedAndNeverOne)
{
    // Two generators built the same way give the same sequence.
    TRenderRandom a, b;
    for (int i = 0; i < 1000; ++i) {
        const float f = a.NextFloat();
        EXPECT_EQ(f, b.NextFloat());
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
    // The largest value either draws is the one just below 1.
    struct AllOnes
    {
        // F keeps the top 24 bits and scales by 2^-24, so all ones give (2^24 - 1) / 2^24; D keeps
        // 53 bits and scales by 2^-53; both stay below 1.
        static float F(uint64_t bits) { return static_cast<float>(bits >> 40) * 0x1p-24f; }
        static double D(uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1p-53; }
    };
    EXPECT_LT(AllOnes::F(~0ULL), 1.0f);
    EXPECT_LT(AllOnes::D(~0ULL), 1.0);
}

// ---- renders ----------------------------------------------------------------------------

namespace {

// The counts a render of the document must give, from an independent loop over the same
// random numbers.
std::vector<float> ExpectedCounts(const TIFSFractal &doc, bool onceOnly)
{
    // Counts are laid out over the stored size, which can be larger than Width x Height (30 x 30
    // is stored as 32 x 32).
    const int sw = doc.StoredWidth(), sh = doc.StoredHeight();
    std::vector<float> counts(size_t(sw) * sh, 0.0f);
    TRenderRandom random;
    float x = 0.001f, y = 0.001f;
    // Pixel size: ViewW over Width - 1, so a width of 10 over 30 pixels gives 10 / 29 a pixel.
    const float s = static_cast<float>(doc.ViewW / (doc.Width - 1));
    // The loop runs n + 1 points: MaxIter 50 gives 5001, from the start point (0.001, 0.001).
    const int64_t n = int64_t(doc.GetMaxIter()) * 100;
    for (int64_t i = 0; i <= n; ++i) {
        if (!TIFSThread::Step(doc.Maps, doc.Count, random.NextFloat(), x, y))
            continue;
        // Column from the left edge and row downward from ViewY, both rounded to the nearest
        // pixel; points outside the stored image are dropped.
        const long double c = std::nearbyint((x - doc.ViewX) / s);
        const long double r = std::nearbyint((doc.ViewY - y) / s);
        if (c < 0 || c >= sw || r < 0 || r >= sh)
            continue;
        float &v = counts[size_t(r) * sw + size_t(c)];
        // onceOnly counts a pixel at most once, as the solid colour style does.
        if (!onceOnly || v == 0)
            v += 1;
    }
    return counts;
}

// Reads channel 0 of the three floats of each pixel and checks that channel 1 holds the same
// count.
std::vector<float> CountsOf(const TCustomFractal &doc)
{
    const size_t n = size_t(doc.StoredWidth()) * doc.StoredHeight();
    std::vector<float> counts(n);
    for (size_t i = 0; i < n; ++i) {
        counts[i] = doc.FloatData[i * 3];
        EXPECT_EQ(doc.FloatData[i * 3 + 1], counts[i]);
    }
    return counts;
}

} // namespace

TEST_F(IFSDocTest, FernRendersTheSamePictureEveryTime)
{
    TIFSFractal doc(nullptr);
    doc.SetSize(30, 30); // stored 32 x 32
    doc.Params.MaxIter = 50;
    doc.Calculate();
    WaitForRender(doc);
    const std::vector<uint32_t> first = ImageOf(doc);
    const std::vector<float> counts = CountsOf(doc);
    EXPECT_EQ(counts, ExpectedCounts(doc, false));
    std::set<uint32_t> colours(first.begin(), first.end());
    EXPECT_GT(colours.size(), 3u);
    // Every pixel has the palette colour of its count with limit 1 (the infinity colour for 0).
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float c = counts[size_t(y) * 32 + x];
            // An empty pixel gets limit 0, which gives the infinity colour.
            ASSERT_EQ(first[size_t(y) * 32 + x], doc.Palette->GetColorPixel(c, c, c, c > 0 ? 1 : 0));
        }

    // A second render draws the same random sequence and must give the same image.
    doc.Calculate();
    WaitForRender(doc);
    EXPECT_EQ(ImageOf(doc), first);

    // Recolouring uses the limit MaxIter and keeps the counts.
    doc.SetAntialiasMode(2);
    doc.Recolor();
    EXPECT_EQ(doc.AntialiasMode, 0);
    EXPECT_EQ(CountsOf(doc), counts);
    // Pixel (16, 16) is checked against the limit MaxIter, 50.
    const float c = counts[size_t(16) * 32 + 16];
    EXPECT_EQ(ImageOf(doc)[size_t(16) * 32 + 16],
              c > 0 ? doc.Palette->GetColorPixel(c, c, c, 50) : doc.Palette->InfinityPixel());
}

TEST_F(IFSDocTest, SolidStyleCountsEachPixelOnce)
{
    TIFSFractal doc(nullptr);
    doc.SetSize(20, 20);
    doc.Params.MaxIter = 20;
    doc.Params.IFSColorStyle = 1;
    // Solid colour 200, 100, 50, which is 0xC86432 as a pixel.
    doc.Params.IFSSolidRed = 200;
    doc.Params.IFSSolidGreen = 100;
    doc.Params.IFSSolidBlue = 50;
    doc.Calculate();
    WaitForRender(doc);
    const std::vector<float> counts = CountsOf(doc);
    EXPECT_EQ(counts, ExpectedCounts(doc, true));
    const std::vector<uint32_t> image = ImageOf(doc);
    int lit = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        ASSERT_TRUE(counts[i] == 0 || counts[i] == 1);
        if (counts[i] == 1) {
            ++lit;
            EXPECT_EQ(image[i], 0xC86432u);
        }
    }
    // More than 10 lit pixels, so the test does not pass on a nearly empty image.
    EXPECT_GT(lit, 10);
}

TEST_F(IFSDocTest, NoMapsLightsOnePixelAndCentringMovesThePicture)
{
    TIFSFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.Params.MaxIter = 10;
    // With no maps the start point never moves, and all 10 x 100 + 1 = 1001 points count on one
    // pixel.
    doc.Count = 0;
    doc.ViewX = -0.5;
    doc.ViewY = 0.5;
    doc.ViewW = 1;
    doc.Calculate();
    WaitForRender(doc);
    const std::vector<float> counts = CountsOf(doc);
    // (0.001, 0.001) lands on pixel (round(0.501 x 15), round(0.499 x 15)) = (8, 7).
    for (size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(counts[i], i == 7 * 16 + 8 ? 1001.0f : 0.0f) << i;

    // A single contracting map with its fixed point at (4, 4), outside the view: the centring
    // pre-pass shifts the points by the centre of their box, which brings them inside.
    doc.Count = 1;
    // x -> 0.5x + 2 and y -> 0.5y + 2, fixed point (4, 4), while the view spans -1.5..1.5.
    doc.Maps[0] = Map(0.5, 0, 0, 0.5, 2, 2, 1);
    doc.ViewX = -1.5;
    doc.ViewY = 1.5;
    doc.ViewW = 3;
    auto total = [&] {
        float sum = 0;
        for (float v : CountsOf(doc))
            sum += v;
        return sum;
    };
    doc.Calculate();
    WaitForRender(doc);
    // Without centring every point falls outside the view.
    EXPECT_EQ(total(), 0.0f);
    doc.Centering = 1;
    doc.Calculate();
    WaitForRender(doc);
    // With centring all 1001 points land inside.
    EXPECT_EQ(total(), 1001.0f);
}

TEST_F(IFSDocTest, PointsThatAreNoNumbersAreDropped)
{
    TIFSFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.Params.MaxIter = 10;
    // A width of 0 or NaN makes the pixel size 0 or NaN, so no point gets a pixel and every count
    // stays 0.
    for (long double width : {0.0L, std::numeric_limits<long double>::quiet_NaN()}) {
        doc.ViewW = width;
        doc.Calculate();
        WaitForRender(doc);
        for (float v : CountsOf(doc))
            ASSERT_EQ(v, 0.0f);
    }
    doc.ViewW = 10;
    doc.Count = 1;
    doc.Maps[0] = Map(1e30, 0, 0, 1e30, 1, 1, 1); // runs away from float range
    doc.Calculate();
    WaitForRender(doc);
    float total = 0;
    for (float v : CountsOf(doc))
        total += v;
    // Fewer than 10 of the 1001 points are counted once the orbit leaves float range.
    EXPECT_LT(total, 10.0f);
}

namespace {

// A document with a window and a panel that record what they get.
struct WatchedIFS
{
    // The panel is declared before the document and so is built before the document takes its
    // address; the document, declared last, is destroyed first.
    WatchedIFS() : doc(&panel) { doc.NotifyWindow = window.handle; }
    RecordingWindow window;
    RecordingPanel panel;
    TIFSFractal doc;
};

} // namespace

TEST_F(IFSDocTest, ProgressOfARenderAndOfMaxIterZero)
{
    WatchedIFS w;
    w.doc.Params.MaxIter = 30; // 3001 points: per mille at 0, 1024 and 2048
    w.doc.Calculate();
    WaitForRender(w.doc);
    DeliverPosted();
    std::vector<qintptr> progress;
    for (const RecordedMessage &m : w.window.renderMessages())
        if (m.message == UM_RENDER_PROGRESS)
            progress.push_back(m.wParam);
    // 1024 / 3001 x 1000 rounds to 341 and 2048 / 3001 x 1000 to 682, then 1000 at the end.
    EXPECT_EQ(progress, (std::vector<qintptr>{0, 341, 682, 1000}));

    w.window.got.clear();
    w.doc.Params.MaxIter = 0; // one point; no division by zero
    w.doc.Calculate();
    WaitForRender(w.doc);
    DeliverPosted();
    progress.clear();
    for (const RecordedMessage &m : w.window.renderMessages())
        if (m.message == UM_RENDER_PROGRESS)
            progress.push_back(m.wParam);
    // A render of one point reports 1000 twice.
    EXPECT_EQ(progress, (std::vector<qintptr>{1000, 1000}));
}

TEST_F(IFSDocTest, StopDuringSlowDrawingReturnsWithoutTheGuiThread)
{
    WatchedIFS w;
    w.doc.SetSize(16, 16);
    // Slow drawing posts an area request for the plotted points.
    w.doc.Params.IFSquick = false;
    w.doc.Params.MaxIter = 100000; // ten million points
    w.doc.Calculate();
    w.panel.areas.clear();
    ASSERT_TRUE(w.doc.IsRunning());
    // Only the progress reaches the window; the area requests wait in the queue. Once the
    // render is one per mille in (ten thousand points, each drawn), stop it.
    while (w.window.got.empty() || w.window.got.back().message != UM_RENDER_PROGRESS ||
           w.window.got.back().wParam < 1)
        QCoreApplication::sendPostedEvents(nullptr, UM_RENDER_PROGRESS);
    // Stop has to return while the area requests still wait for the GUI thread.
    w.doc.Stop();
    EXPECT_FALSE(w.doc.IsRunning());
    DeliverPosted();
    // However many points were drawn, one merged area request waited in the queue, beside the
    // final whole-image paint.
    EXPECT_GE(w.panel.areas.size(), 1u);
    EXPECT_LE(w.panel.areas.size(), 2u);
}

TEST_F(IFSDocTest, QuickDrawingAsksForTheWholeImageSlowDrawingForThePoints)
{
    WatchedIFS w;
    w.doc.SetSize(16, 16);
    w.doc.Params.MaxIter = 20;
    w.doc.Calculate();
    WaitForRender(w.doc);
    DeliverPosted();
    ASSERT_FALSE(w.panel.areas.empty());
    // A null rectangle asks for the whole image.
    for (const QRect &r : w.panel.areas)
        EXPECT_TRUE(r.isNull());

    // Slow drawing: areas of plotted pixels inside the image; together they hold every pixel
    // the render counted (the final whole-image paint aside).
    w.doc.Params.IFSquick = false;
    w.doc.Calculate();
    // The areas are cleared only after Calculate has started the slow render.
    w.panel.areas.clear();
    QRegion shown;
    auto take = [&] {
        DeliverPosted();
        for (const QRect &r : w.panel.areas)
            if (!r.isNull()) {
                EXPECT_TRUE(QRect(0, 0, 16, 16).contains(r));
                shown += r;
            }
        w.panel.areas.clear();
    };
    // Delivers the queued requests while the render runs, collecting the areas as they come.
    while (w.doc.IsRunning())
        take();
    WaitForRender(w.doc);
    take(); // what the render asked for last
    int counted = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (w.doc.FloatData[(y * 16 + x) * 3] > 0) {
                ++counted;
                EXPECT_TRUE(shown.contains(QPoint(x, y))) << x << "," << y;
            }
    // More than 5 counted pixels, so the check does not pass on a nearly empty render.
    EXPECT_GT(counted, 5);
}
