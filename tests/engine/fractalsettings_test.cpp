// Global settings: creation values, fractal.ini defaults, round trip, the clamping getters and
// a settings file that cannot be written.
#include "engine/fractalsettings.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks all eight settings fields in one call; the arguments follow the field order: priority,
// precision, AlwDefPrec, antialiasing, dithering, colour reduction, JPEG quality, progressive.
void ExpectFields(const TFractalSettings &s, int prio, int prec, bool alw, int aa, int dith, int red, int q,
                  bool prog)
{
    EXPECT_EQ(s.PriorityClass, prio);
    EXPECT_EQ(s.Precision, prec);
    EXPECT_EQ(s.AlwDefPrec, alw);
    EXPECT_EQ(s.AntialiasingLevel, aa);
    EXPECT_EQ(s.GIFdithering, dith);
    EXPECT_EQ(s.GIFcolorreduction, red);
    EXPECT_EQ(s.JpegQuality, q);
    EXPECT_EQ(s.JpegProgressive, prog);
}

} // namespace

TEST(FractalSettings, CreationValuesDifferFromReadDefaults)
{
    TFractalSettings s;
    // A new object holds the creation values, which differ from the read defaults below in four
    // fields: priority 0 against 3, precision 0 against 2, colour reduction 0 against 8 and
    // progressive false against true.
    ExpectFields(s, 0, 0, false, 50, 0, 0, 80, false);

    // A missing fractal.ini: every key takes its read default.
    IniFile empty = IniFile::fromText(QByteArray());
    s.LoadFromIni(empty);
    ExpectFields(s, 3, 2, false, 50, 0, 8, 80, true);
}

TEST(FractalSettings, PartialFileKeepsDefaultsForMissingKeys)
{
    // Section and key names match without regard to case ("[options]", "jpegquality",
    // "GIFDITHERING"); keys left out of the text take the read defaults, not the creation values.
    IniFile ini = IniFile::fromText("[options]\r\njpegquality = 55\r\nGIFDITHERING=4\r\n[SystemForm]\r\nAlwDefPrec=1\r\n");
    TFractalSettings s;
    s.LoadFromIni(ini);
    ExpectFields(s, 3, 2, true, 50, 4, 8, 55, true);
}

TEST(FractalSettings, RoundTripEveryKeyInItsSection)
{
    TFractalSettings a;
    a.PriorityClass = 4;
    a.Precision = 3;
    a.AlwDefPrec = true;
    a.AntialiasingLevel = 33;
    a.GIFdithering = 6;
    a.GIFcolorreduction = 5;
    a.JpegQuality = 97;
    a.JpegProgressive = false;

    // The existing [Options] key must still be in the text after the save.
    IniFile ini = IniFile::fromText("[Options]\r\nOther=keep me\r\n");
    a.SaveToIni(ini);
    const QByteArray text = ini.text();
    EXPECT_TRUE(text.contains("Other=keep me"));
    // SaveToIni adds sections it does not find; PriorityClass comes first in a new [System]
    // section, and false is written as 0.
    EXPECT_TRUE(text.contains("[System]\r\nPriorityClass=4"));
    EXPECT_TRUE(text.contains("JpegProgressive=0"));
    EXPECT_TRUE(text.contains("[SystemForm]\r\nPrecision=3\r\nAlwDefPrec=1"));
    // The [Options] keys follow the key that was already there, in the written order.
    const int at = text.indexOf("Other=keep me");
    const int k1 = text.indexOf("AntialiasingLevel=33"), k2 = text.indexOf("JpegQuality=97"),
              k3 = text.indexOf("JpegProgressive=0"), k4 = text.indexOf("GIFdithering=6"),
              k5 = text.indexOf("GIFcolorreduction=5");
    EXPECT_TRUE(at < k1 && k1 < k2 && k2 < k3 && k3 < k4 && k4 < k5) << text.constData();

    TFractalSettings b;
    b.LoadFromIni(IniFile::fromText(text));
    ExpectFields(b, 4, 3, true, 33, 6, 5, 97, false);
}

TEST(FractalSettings, RoundTripThroughAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fractal.ini");
    TFractalSettings a;
    // An IniFile on a path that does not exist reads as empty, so every field takes its read
    // default.
    a.LoadFromIni(IniFile(path)); // file missing: read defaults
    a.JpegQuality = 12;
    {
        IniFile ini(path);
        a.SaveToIni(ini);
    }
    TFractalSettings b;
    b.LoadFromIni(IniFile(path));
    // After the trip through the file, only JpegQuality differs from the read defaults.
    ExpectFields(b, 3, 2, false, 50, 0, 8, 12, true);
}

TEST(FractalSettings, PriorityClassRules)
{
    // Each case gives the value passed to the setter, the value it stores, and the thread priority
    // that ThreadPriority then returns.
    struct Case { int in; int stored; QThread::Priority prio; };
    // -4 to -1 are stored as 3, but -5 and 7 are kept as given; 0 to 4 map to idle, lowest, low,
    // normal and highest, and the stored values outside 0..4 give idle priority.
    const Case cases[] = {
        {-5, -5, QThread::IdlePriority}, {-4, 3, QThread::NormalPriority}, {-2, 3, QThread::NormalPriority},
        {-1, 3, QThread::NormalPriority}, {0, 0, QThread::IdlePriority},  {1, 1, QThread::LowestPriority},
        {2, 2, QThread::LowPriority},     {3, 3, QThread::NormalPriority}, {4, 4, QThread::HighestPriority},
        {7, 7, QThread::IdlePriority}};
    for (const Case &c : cases) {
        TFractalSettings s;
        s.SetPriorityClass(c.in);
        EXPECT_EQ(s.PriorityClass, c.stored) << c.in;
        EXPECT_EQ(s.ThreadPriority(), c.prio) << c.in;
    }
    // Reading goes through the setter.
    TFractalSettings s;
    // LoadFromIni hands the value to SetPriorityClass, so -2 from the file is stored as 3.
    s.LoadFromIni(IniFile::fromText("[System]\r\nPriorityClass=-2\r\n"));
    EXPECT_EQ(s.PriorityClass, 3);
}

TEST(FractalSettings, GifGettersAndAntialiasFactor)
{
    TFractalSettings s;
    // GetGIFDithering passes 0..6 unchanged and returns 0 for -1 and 7.
    const int dith[][2] = {{-1, 0}, {0, 0}, {1, 1}, {6, 6}, {7, 0}};
    for (auto &d : dith) {
        s.GIFdithering = d[0];
        EXPECT_EQ(s.GetGIFDithering(), d[1]) << d[0];
    }
    // GetGIFColorReduction passes 0..8 unchanged and returns 7 for -1, 9 and 10.
    const int red[][2] = {{-1, 7}, {0, 0}, {6, 6}, {7, 7}, {8, 8}, {9, 7}, {10, 7}};
    for (auto &r : red) {
        s.GIFcolorreduction = r[0];
        EXPECT_EQ(s.GetGIFColorReduction(), r[1]) << r[0];
    }
    s.AntialiasingLevel = 50;
    // AntialiasFactor is the level over 100: 50 gives exactly 0.5, and 33 is compared with 0.33
    // narrowed from long double to float.
    EXPECT_EQ(s.AntialiasFactor(), 0.5f);
    s.AntialiasingLevel = 33;
    EXPECT_EQ(s.AntialiasFactor(), static_cast<float>(0.33L));
}

TEST(FractalSettings, UnwritableFileReportsAndKeepsItsContent)
{
    QTemporaryDir dir;
    QString path = dir.filePath("fractal.ini");
    QByteArray before = "[Window]\r\nTop=5\r\n[Options]\r\nJpegQuality=70\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // File rights do not stop a process running as root, so this test needs another file that
    // cannot be written.
    if (::geteuid() == 0) {
        // Rights do not stop root: take a file that no one can replace.
        path = "/proc/version";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    } else {
        // With the folder at 0500 and the file at 0400, the file can be neither rewritten nor
        // replaced by a new file in the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    }
    TFractalSettings s;
    IniFile ini(path);
    // The save must throw IniWriteError, with a message naming the path; reaching ADD_FAILURE
    // means no error was raised.
    try {
        s.SaveToIni(ini);
        ADD_FAILURE() << "no error";
    } catch (const IniWriteError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Unable to write to " + path);
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failed write must leave the file exactly as it was.
    EXPECT_EQ(f.readAll(), before);
}
