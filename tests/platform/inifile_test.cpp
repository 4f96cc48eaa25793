/*
 * Exercises the profile-style ini reader and writer. Section and key lookups ignore case and take
 * the first matching section. Values are trimmed unless quoted, and numbers that do not parse give
 * back the default. Writes edit the file in place and keep every unrelated line. A write that
 * cannot reach its file raises IniWriteError and leaves the file's content as it was.
 */
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &b)
{
    QFile f(path);
    // An ASSERT inside a void helper returns from the helper only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

} // namespace

TEST(IniFile, ReadsWithProfileSemantics)
{
    IniFile ini = IniFile::fromText("; comment\r\n"
                                    "[Main]\r\n"
                                    "  Name =  Spot one  \r\n"
                                    "Quoted=\"  padded  \"\r\n"
                                    "Count=42\r\n"
                                    "Hex=$1F\r\n"
                                    "Bad=4x\r\n"
                                    "Flag=1\r\n"
                                    "X=-0.75\r\n"
                                    "[main]\r\n"
                                    "Name=second section wins nothing\r\n"
                                    "[Other]\n"
                                    "Text=caf\xe9 \x80\n");
    // MAIN and name find Main and Name, and the spaces around the value are dropped.
    EXPECT_EQ(ini.readString("MAIN", "name", "d"), "Spot one");
    // Quotes keep the inner spaces and are themselves removed.
    EXPECT_EQ(ini.readString("Main", "Quoted", "d"), "  padded  ");
    EXPECT_EQ(ini.readString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ini.readString("Nowhere", "Name", "d"), "d");
    EXPECT_EQ(ini.readInteger("Main", "Count", 0), 42);
    // A leading $ marks hexadecimal, so $1F reads as 31.
    EXPECT_EQ(ini.readInteger("Main", "Hex", 0), 31);
    // 4x does not parse as a whole number, so the default 7 comes back.
    EXPECT_EQ(ini.readInteger("Main", "Bad", 7), 7);
    EXPECT_TRUE(ini.readBool("Main", "Flag", false));
    EXPECT_EQ(ini.readFloat("Main", "X", 0), -0.75L);
    // A non-numeric value gives the float default 9 as well.
    EXPECT_EQ(ini.readFloat("Main", "Name", 9), 9.0L);
    // The bytes are read as Windows-1252: E9 becomes é and 80 becomes the euro sign.
    EXPECT_EQ(ini.readString("other", "TEXT", ""), QString::fromUtf8("café €"));
    // Both spellings Main and main are listed, but readSection("main") returns the keys of the
    // first section only.
    EXPECT_EQ(ini.readSections(), (QStringList{"Main", "main", "Other"}));
    EXPECT_EQ(ini.readSection("main"), (QStringList{"Name", "Quoted", "Count", "Hex", "Bad", "Flag", "X"}));
}

TEST(IniFile, WritesInPlaceAndKeepsEveryOtherLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("spot.frs");
    writeAll(path, "; kept\r\n[Main]\r\nA=1\r\nUnknown=keep me\r\n\r\n[Fractal]\r\nB=2\r\n");
    IniFile ini(path);
    ini.writeString("main", "a", "10");       // replaced where it stands
    ini.writeInteger("Main", "C", 3);         // appended to its section, before the blank line
    ini.writeBool("New", "Flag", true);       // new section at the end
    ini.writeFloat("Fractal", "W", 0.85);
    // The key keeps the spelling of the write, a. The double 0.85 is written with its own binary
    // digits, 0.849999999999999978. The new section gets a blank line before it.
    EXPECT_EQ(readAll(path), QByteArray("; kept\r\n[Main]\r\na=10\r\nUnknown=keep me\r\nC=3\r\n\r\n"
                                        "[Fractal]\r\nB=2\r\nW=0.849999999999999978\r\n\r\n[New]\r\nFlag=1\r\n"));
    ini.deleteKey("MAIN", "unknown");
    ini.eraseSection("new");
    // Fresh readers of the path see the deletions, so each edit has reached the file.
    EXPECT_EQ(IniFile(path).readSection("Main"), (QStringList{"a", "C"}));
    EXPECT_FALSE(IniFile(path).sectionExists("New"));
    ini.writeString("Main", "Text", QString::fromUtf8("€"));
    // The euro sign is stored as the single byte 80, the reverse of the reading case above.
    EXPECT_TRUE(readAll(path).contains("Text=\x80"));
}

TEST(IniFile, FailedWriteRaisesAndLosesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fractal.ini");
    writeAll(path, "[Main]\r\nA=1\r\n");
    // The folder does not exist, so the first write already fails.
    IniFile missingDir(dir.filePath("no/such/folder/x.ini"));
    EXPECT_THROW(missingDir.writeInteger("S", "K", 1), IniWriteError);

    // A file that can be read but not replaced, whatever rights the test runs with.
    const QString locked = "/proc/version";
    const QByteArray before = readAll(locked);
    IniFile ini(locked);
    try {
        ini.writeString("Main", "A", "2");
        FAIL() << "no error";
    } catch (const IniWriteError &e) {
        EXPECT_EQ(std::string(e.what()), ("Unable to write to " + locked).toStdString());
    }
    // The content read before and after the failed write must match, so nothing was lost or
    // replaced.
    EXPECT_EQ(readAll(locked), before);
}
