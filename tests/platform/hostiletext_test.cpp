// Damaged and hostile text reaching the ini reader and the number text, each from a file found
// by fuzzing (tests/fixtures/hostile).
#include "platform/float80.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "tests/testpaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(MV_SOURCE_DIR "/tests/fixtures/hostile/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

} // namespace

TEST(HostileText, NumberReaderTakesPlainDecimalsOnly)
{
    struct Case {
        QString text;
        bool ok;
        long double value;
    } cases[] = {
        {"1.5", true, 1.5L},
        {" -2 ", true, -2.0L},
        {"+1", true, 1.0L},
        {".5", true, 0.5L},
        {"-.5", true, -0.5L},
        {"1.", true, 1.0L},
        {"1e-3", true, 1e-3L},
        {"2.5E+2", true, 250.0L},
        {"1e-5000", true, 0.0L}, // below the range: zero, as the type gives it
        {QString::fromLatin1("1.5\0" "99", 6), false, 0},
        {"0x1p3", false, 0},
        {"infinity", false, 0},
        {"INF", false, 0},
        {"nan", false, 0},
        {"nan(123)", false, 0},
        {"1e5000", false, 0},
        {"-1e5000", false, 0},
        {"1e", false, 0},
        {".", false, 0},
        {"1.5x", false, 0},
        {"--1", false, 0},
    };
    for (const Case &c : cases) {
        long double out = 42;
        EXPECT_EQ(TextToFloat(c.text, out), c.ok) << c.text.toStdString();
        EXPECT_EQ(out, c.ok ? c.value : 42.0L) << c.text.toStdString();
    }
}

TEST(HostileText, LargestValuesReadBackFinite)
{
    const QByteArray bytes = Fixture("ldbl_max_roundtrip_inf.bin");
    ASSERT_GE(bytes.size(), 10);
    const long double fromFile = LoadFloat80(reinterpret_cast<const uint8_t *>(bytes.constData()));
    const long double max = std::numeric_limits<long double>::max();
    for (long double v : {fromFile, max, -max, std::nextafter(max, 0.0L), 1.18973149535723176e4932L}) {
        long double back = 0;
        ASSERT_TRUE(TextToFloat(FloatToText(v), back)) << FloatToText(v).toStdString();
        EXPECT_TRUE(std::isfinite(back));
        EXPECT_LE(std::fabs((back - v) / v), 1e-17L) << FloatToText(v).toStdString();
    }
    // Ordinary values keep their nearest rounding.
    EXPECT_EQ(FloatToText(1.0L / 3.0L), "0.333333333333333333");
    EXPECT_EQ(FloatToText(2.0L / 3.0L), "0.666666666666666667");
}

TEST(HostileText, NarrowFloatKeysStayInTheirType)
{
    // A 32-bit (64-bit) key takes what rounds to a finite value of its type: the 18-digit
    // text of the largest value does, half a unit beyond it does not.
    const QString fltMax = FloatToText(std::numeric_limits<float>::max());
    const QString dblMax = FloatToText(std::numeric_limits<double>::max());
    struct Case
    {
        QString text;
        bool single, dbl;
    } cases[] = {
        {fltMax, true, true},
        {QLatin1Char('-') + fltMax, true, true},
        {QStringLiteral("3.4028235677973365e38"), true, true},  // just below max + half a unit
        {QStringLiteral("3.4028235677973367e38"), false, true}, // just beyond it
        {QStringLiteral("1e39"), false, true},
        {QStringLiteral("-1e39"), false, true},
        {QStringLiteral("1e-50"), true, true}, // underflows to zero: a value
        {dblMax, false, true},
        {QStringLiteral("-1e309"), false, false},
        {QStringLiteral("1e5000"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const IniFile ini = IniFile::fromText("[S]\r\nK=" + c.text.toLatin1() + "\r\n");
        if (c.single)
            EXPECT_TRUE(std::isfinite(ini.readSingleStrict(QStringLiteral("S"), QStringLiteral("K"), 0)));
        else
            EXPECT_THROW(ini.readSingleStrict(QStringLiteral("S"), QStringLiteral("K"), 0), std::runtime_error);
        if (c.dbl)
            EXPECT_TRUE(std::isfinite(ini.readDoubleStrict(QStringLiteral("S"), QStringLiteral("K"), 0)));
        else
            EXPECT_THROW(ini.readDoubleStrict(QStringLiteral("S"), QStringLiteral("K"), 0), std::runtime_error);
    }
    const IniFile ini = IniFile::fromText("[S]\r\nK=" + fltMax.toLatin1() + "\r\n");
    EXPECT_EQ(ini.readSingleStrict(QStringLiteral("S"), QStringLiteral("K"), 0), std::numeric_limits<float>::max());
}

TEST(HostileText, AnUnreadableNumberIsQuotedWhole)
{
    // A NUL or a line break inside the number neither cuts nor breaks the message.
    static const char text[] = "[S]\r\nK=4\0x\x01y\x7f\r\n";
    const IniFile ini = IniFile::fromText(QByteArray(text, sizeof text - 1));
    try {
        ini.readFloatStrict(QStringLiteral("S"), QStringLiteral("K"), 0);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "'4\\x00x\\x01y\\x7F' is not a valid floating point value");
    }
    EXPECT_EQ(VisibleText(QStringLiteral("a\tb\r\n")), QStringLiteral("a\\x09b\\x0D\\x0A"));
}

TEST(HostileText, ALongUnreadableValueIsQuotedShortenedWithItsLength)
{
    struct Case
    {
        QString text;
        QString quoted;
    } cases[] = {
        // Up to 64 visible characters stay whole.
        {QString(64, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
        {QStringLiteral("4") + QString(300000, QLatin1Char('x')),
         QStringLiteral("4") + QString(39, QLatin1Char('x')) + QStringLiteral("...[300001 characters]...") +
             QString(20, QLatin1Char('x'))},
        // NULs count with their visible form: ten of them fill the beginning.
        {QString(100000, QChar(0)),
         QStringLiteral("\\x00").repeated(10) + QStringLiteral("...[100000 characters]...") +
             QStringLiteral("\\x00").repeated(5)},
        // A character outside the basic plane is never cut in half.
        {QStringLiteral("\U0001F600").repeated(50),
         QStringLiteral("\U0001F600").repeated(20) + QStringLiteral("...[100 characters]...") +
             QStringLiteral("\U0001F600").repeated(10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(8).toStdString());
        EXPECT_EQ(VisibleText(c.text), c.quoted);
    }
    // Through a reader: the whole message stays short.
    const IniFile ini = IniFile::fromText("[S]\r\nK=4" + QByteArray(300000, 'x') + "\r\n");
    try {
        ini.readFloatStrict(QStringLiteral("S"), QStringLiteral("K"), 0);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_LT(std::strlen(e.what()), 200u);
        EXPECT_NE(std::strstr(e.what(), "[300001 characters]"), nullptr);
    }
}

TEST(HostileText, IniNeverWritesANumberItCannotRead)
{
    IniFile ini = IniFile::fromText("[S]\r\nK=1\r\n");
    for (const long double v : {std::numeric_limits<long double>::quiet_NaN(), std::numeric_limits<long double>::infinity(),
                                -std::numeric_limits<long double>::infinity()}) {
        EXPECT_THROW(ini.writeFloat(QStringLiteral("S"), QStringLiteral("K"), v), std::runtime_error);
        EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("1"));
    }
}

TEST(HostileText, IniListsAndReadsTheSameNames)
{
    // A key ending in a no-break space (byte A0) is listed and can be read by that name.
    const IniFile ini = IniFile::fromText(Fixture("nbsp_key_listed_not_readable.ini"));
    const QStringList keys = ini.readSection("S");
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(ini.readString("S", keys[0], "missing"), "1");
    EXPECT_TRUE(ini.valueExists("S", keys[0]));
    EXPECT_FALSE(ini.valueExists("S", "k"));
}

TEST(HostileText, IniKeepsBytesWithoutACharacter)
{
    const QByteArray text = Fixture("cp1252_undefined_byte_comment.frs");
    const QString comment = IniFile::fromText(text).readString("Main", "Comment", QString());
    IniFile out = IniFile::fromText(QByteArray());
    out.writeString("Main", "Comment", comment);
    const QByteArray stored = "Comment=seed 4 comment\x8D";
    EXPECT_TRUE(text.contains(stored + "\n"));
    EXPECT_EQ(out.text(), "[Main]\r\n" + stored + "\r\n");
    for (char b : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
        EXPECT_EQ(ToWin1252(FromWin1252(QByteArray(1, b))), QByteArray(1, b));
}

TEST(HostileText, ValuesNeverBreakTheLineStructure)
{
    IniFile ini = IniFile::fromText("[Main]\r\nComment=old\r\n[Fractal]\r\nMaxIter=100\r\n");
    ini.writeString("Main", "Comment", "my comment\r\n[Fractal]\r\nMaxIter=99999\nX\rY");
    ini.writeString("Main", "Key\nInjected", "1");
    ini.writeString("New\r\nSection", "A", "1");

    const IniFile back = IniFile::fromText(ini.text());
    EXPECT_EQ(back.readString("Main", "Comment", QString()), "my comment [Fractal] MaxIter=99999 X Y");
    EXPECT_EQ(back.readString("Fractal", "MaxIter", QString()), "100");
    EXPECT_EQ(back.readSections(), (QStringList{"Main", "Fractal", "New Section"}));
    EXPECT_EQ(back.readSection("Main"), (QStringList{"Comment", "Key Injected"}));
}

TEST(HostileText, LargeSectionsLoadAndSaveInLinearTime)
{
    // 20 000 keys in one section, written one by one and read back one by one: quadratic
    // lookups would take minutes here; the test itself does not time anything.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ini");
    {
        IniFile ini(path);
        ini.setAutoFlush(false);
        ini.writeString("Other", "A", "1");
        for (int i = 0; i < 20000; ++i)
            ini.writeString("UserFrm", QStringLiteral("Line%1").arg(i), QStringLiteral("  z := z*z + c; // %1").arg(i));
        ini.writeString("Other", "B", "2");
        ini.updateFile();
    }
    const IniFile ini(path);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(ini.readString("UserFrm", QStringLiteral("line%1").arg(i), QString()),
                  QStringLiteral("z := z*z + c; // %1").arg(i));
    EXPECT_EQ(ini.readSection("Other"), (QStringList{"A", "B"}));
    EXPECT_EQ(ini.readSections(), (QStringList{"Other", "UserFrm"}));
}

TEST(HostileText, SlowUserFormulaFixtureLoads)
{
    // 100 000 comment lines in the section whose 10 000 announced keys are all missing.
    const IniFile ini = IniFile::fromText(Fixture("slow_userfrm_300k.frs"));
    EXPECT_EQ(ini.readInteger("UserFrm", "StringCount", 0), 10000);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(ini.readString("UserFrm", QStringLiteral("String%1").arg(i), "none"), "none");
    EXPECT_EQ(IniFile::fromText(ini.text()).text(), ini.text());
}
