// Program-wide variables, sign templates, document names and the small file helpers.
#include "engine/globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Each global is first set away from its start value, so every check below shows what
// InitProgramGlobals itself sets.
TEST(ProgramGlobals, StartValues)
{
    DecimalDigits = 9;
    DefaultImageWidth = DefaultImageHeight = 1;
    HScroll = AssignImgNameToSpot = true;
    SpotNameFormat = 2;
    DefaultSignOptions.Enabled = true;
    RenderAffinityMask = 0;
    InitProgramGlobals();
    EXPECT_EQ(DecimalDigits, 4);
    EXPECT_EQ(DefaultImageWidth, 300);
    EXPECT_EQ(DefaultImageHeight, 300);
    EXPECT_FALSE(HScroll);
    EXPECT_FALSE(AssignImgNameToSpot);
    EXPECT_EQ(SpotNameFormat, 7);
    // Only a non-zero mask is checked, since the value it gets can differ from machine to machine.
    EXPECT_NE(RenderAffinityMask, 0u);
    // The sign options are reset to a default-constructed record.
    EXPECT_EQ(DefaultSignOptions, TSignOptions{});
}

TEST(ProgramGlobals, DefaultSignRecord)
{
    const TSignOptions s = DefaultSignRecord();
    EXPECT_FALSE(s.Enabled);
    EXPECT_TRUE(s.Text.isEmpty());
    EXPECT_EQ(s.FontName, "Comic Sans MS");
    EXPECT_EQ(s.FontSize, 8);
    EXPECT_FALSE(s.Bold);
    EXPECT_FALSE(s.Underline);
    EXPECT_TRUE(s.Italic);
    EXPECT_EQ(s.FontColor, 255);
    EXPECT_EQ(s.BrushStyle, 0);
    EXPECT_EQ(s.BrushColor, 16777215);
    EXPECT_EQ(s.Position, 5);
    EXPECT_EQ(s.ImageWidth, 600);
}

TEST(SignTemplates, ReplaceTextNoCase)
{
    // The search word matches without regard to case, and every match is replaced.
    EXPECT_EQ(ReplaceTextNoCase("a%X%b%x%c", "%x%", "1"), "a1b1c");
    // A replacement holding the word is not replaced again.
    EXPECT_EQ(ReplaceTextNoCase("%n%-%N%", "%n%", "<%n%>"), "<%n%>-<%n%>");
    // An empty search word leaves the text unchanged.
    EXPECT_EQ(ReplaceTextNoCase("abc", "", "x"), "abc");
}

TEST(SignTemplates, ExpansionTable)
{
    // A fixed time keeps the expected texts independent of the clock.
    const QDateTime now(QDate(2004, 3, 5), QTime(7, 8, 9));
    struct Case { const char *templ; const char *file; const char *want; };
    // %name% drops a ".frs" extension but keeps ".jpeg", and a dot in a folder name does not
    // count; keywords match in any case, and unknown words or a "%name" without its closing sign
    // stay as written.
    const Case cases[] = {
        {"%copy%", "/x/a.frs", "\xC2\xA9"},
        {"%NAME% %Year%", "/img/spot1.frs", "spot1 2004"},
        {"%name%", "/img/picture.jpeg", "picture.jpeg"},     // four-character extension stays
        {"%name%", "/img.d/noext", "noext"},
        {"%name%", "a%name%.frs", "a%name%"},                // replaced once, then ends
        {"%year2%", "", "04"},
        {"%time%", "", "07:08:09"},
        {"%datedmy%", "", "05/03/2004"}, // "/" stands for the locale's separator
        {"%dateymd%", "", "2004/03/05"},
        {"(c) %Copy% %name%, %YEAR%", "/p/My Fractal.frs", "(c) \xC2\xA9 My Fractal, 2004"},
        {"%unknown% %date% %name", "/p/q.frs", "%unknown% %date% %name"},
        {"", "/p/q.frs", ""},
    };
    // The date keywords use the locale's separator, so each "/" in the expected text is replaced
    // by it; the other expected texts hold no "/".
    for (const Case &c : cases)
        EXPECT_EQ(ExpandSignTemplate(QString::fromUtf8(c.templ), QString::fromUtf8(c.file), now).toStdString(),
                  QString::fromUtf8(c.want).replace('/', DateSeparator()).toStdString())
            << c.templ;
}

TEST(DocumentNames, Patterns)
{
    const QDateTime now(QDate(2004, 3, 5), QTime(14, 7, 9));
    // Patterns 1 to 5 put the day first and 6 to 10 the year first; 0 gives "Untitled".
    const char *want[11] = {"Untitled",
                            "05-03-04",
                            "05-03-2004",
                            "05-03-2004_14-07-09",
                            "050304_14-07-09",
                            "05032004_14-07-09",
                            "04-03-05",
                            "2004-03-05",
                            "2004-03-05_14-07-09",
                            "040305_14-07-09",
                            "20040305_14-07-09"};
    for (int f = 0; f <= 10; ++f)
        EXPECT_EQ(DefaultDocumentName(f, now), want[f]) << f;
    // Pattern numbers outside 0..10 also give "Untitled".
    EXPECT_EQ(DefaultDocumentName(11, now), "Untitled");
    EXPECT_EQ(DefaultDocumentName(-1, now), "Untitled");
}

TEST(SmallHelpers, ElapsedTimeText)
{
    // The text is hours:minutes:seconds.milliseconds; hours do not wrap at 24 and grow past two
    // digits, as in 123.
    EXPECT_EQ(ElapsedTimeText(3600000 + 2 * 60000 + 3004), "01:02:03.004");
    EXPECT_EQ(ElapsedTimeText(0), "00:00:00.000");
    EXPECT_EQ(ElapsedTimeText(59999), "00:00:59.999");
    EXPECT_EQ(ElapsedTimeText(int64_t(123) * 3600000), "123:00:00.000");
}

TEST(SmallHelpers, ChangeFileExtension)
{
    // Only the last extension of the file name is replaced, and a dot in a folder name is not
    // taken as one; a name without an extension gets it appended.
    EXPECT_EQ(ChangeFileExtension("/a.b/c", ".frs"), "/a.b/c.frs");
    EXPECT_EQ(ChangeFileExtension("x.frs", ".jpg"), "x.jpg");
    EXPECT_EQ(ChangeFileExtension("/d/x.tar.gz", ".png"), "/d/x.tar.png");
    EXPECT_EQ(ChangeFileExtension("", ".frs"), ".frs");
}

TEST(SmallHelpers, PointInRectIsInclusive)
{
    // A QRect built from two points holds both corners, and PointInRect counts the right and
    // bottom edges as inside.
    const QRect r(QPoint(2, 3), QPoint(5, 7));
    EXPECT_TRUE(PointInRect({2, 3}, r));
    EXPECT_TRUE(PointInRect({5, 7}, r));
    EXPECT_FALSE(PointInRect({6, 7}, r));
    EXPECT_FALSE(PointInRect({2, 2}, r));
}

TEST(Folders, PathExistsAndProgramFolder)
{
    QTemporaryDir dir;
    // An existing folder given with a trailing slash counts; an empty path does not.
    EXPECT_TRUE(PathExists(dir.path() + "/"));
    EXPECT_FALSE(PathExists(dir.path() + "/missing/"));
    EXPECT_FALSE(PathExists(QString()));
    EXPECT_TRUE(ProgramFolder().endsWith('/'));
    EXPECT_TRUE(DefaultProfileFolder().endsWith('/'));
}

TEST(Folders, PrivateTempFolderIsOursAndClosed)
{
    QTemporaryDir dir;
    // PrivateTempFolderIn creates the named folder in the given parent and returns it with a
    // trailing slash and mode 0700.
    const QString f = PrivateTempFolderIn(dir.path(), "morvelle-test");
    ASSERT_FALSE(f.isEmpty());
    EXPECT_TRUE(f.endsWith('/'));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An existing folder that others can enter is closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0777), 0);
    EXPECT_EQ(PrivateTempFolderIn(dir.path(), "morvelle-test"), f);
    ASSERT_EQ(::lstat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted under the name is refused, as is a plain file.
    QDir(dir.path()).mkdir("elsewhere");
    // A symbolic link under the name is refused with an empty result, as are a plain file and a
    // name holding a slash.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("elsewhere")).constData(),
                        QFile::encodeName(dir.filePath("planted")).constData()),
              0);
    EXPECT_TRUE(PrivateTempFolderIn(dir.path(), "planted").isEmpty());
    QFile file(dir.filePath("afile"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(PrivateTempFolderIn(dir.path(), "afile").isEmpty());
    EXPECT_TRUE(PrivateTempFolderIn(dir.path(), "a/b").isEmpty());

    // The folder chosen without a parent must also be closed to others and owned by the effective
    // user.
    const QString real = PrivateTempFolder();
    ASSERT_FALSE(real.isEmpty());
    ASSERT_EQ(::lstat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}
