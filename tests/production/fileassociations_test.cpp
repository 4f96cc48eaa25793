// File associations in the user's scope: MIME packages, hidden desktop entries, mimeapps.list
// lines and icons, with the XDG folders pointing at a temporary tree and the real
// update-mime-database.
#include "production/fileassociations.h"

#include "app/iconchooser.h"
#include "tests/testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array, so a missing mimeapps.list compares equal
// to an empty one.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created first, so tests can place files under XDG folders that do not
// exist yet in the temporary tree; a failed open fails the test through ASSERT_TRUE.
void Write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Each test gets a fresh temporary tree with the user's data, config and system data folders
// pointing into it, so nothing outside the tree is read or changed.
class Associations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/");
        // The three variables must be set before FromEnvironment runs, since that call reads them;
        // in the other order the places would name the real folders.
        qputenv("XDG_DATA_HOME", (root + "data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "config").toUtf8());
        qputenv("XDG_DATA_DIRS", (root + "sys").toUtf8());
        places = TAssociationPlaces::FromEnvironment();
        // A program folder with a blank, quotes and a dollar sign, and capitals.
        places.ProgramFolder = root + QStringLiteral("Prog \"Dir\" $HOME/");
        // The program path ends in the odd folder name, so every Exec line written by the code
        // under test has to quote it to be read back.
        places.ProgramPath = places.ProgramFolder + QStringLiteral("MV");
        QDir().mkpath(places.ProgramFolder);
        Write(places.ProgramPath, "#!/bin/sh\n");
        // The built icon file is copied beside the program; the icon tests below expect the
        // program folder to hold it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MV_BIN_DIR "/mvicons.ico"), places.ProgramFolder + "mvicons.ico"));
    }
    void TearDown() override
    {
        // The temporary tree itself goes when tmp is destroyed with the fixture; only the
        // environment needs undoing here.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }
    // Tests that read back through a real MIME database skip when the tool is not on PATH.
    static bool HaveMimeTool() { return !QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty(); }
    // A package of another program, in the system folder.
    void ForeignPackage(const QString &type, const QString &glob, const QString &comment)
    {
        // The package goes into the folder XDG_DATA_DIRS names, and arg(type, glob, comment) fills
        // %1, %2 and %3 in that order, so the comment lands in the comment element although it is
        // written before the glob.
        Write(root + "sys/mime/packages/other.xml",
              QStringLiteral("<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "<mime-type type=\"%1\"><comment>%3</comment><glob pattern=\"%2\"/></mime-type>\n</mime-info>\n")
                  .arg(type, glob, comment)
                  .toUtf8());
        // The tool's exit code is ignored; callers check HaveMimeTool before calling this.
        QProcess::execute(QStringLiteral("update-mime-database"), {root + "sys/mime"});
    }
    // A selection with every kind switched on, for Set.
    static std::array<bool, kAssociationKinds> All()
    {
        std::array<bool, kAssociationKinds> a;
        a.fill(true);
        return a;
    }

    QTemporaryDir tmp;
    QString root;
    TAssociationPlaces places;
};

TEST(AssociationTexts, IconLocationSplits)
{
    // A trailing comma and number split off; otherwise the whole text is the module with number 0.
    // For example "C:\X\mv.exe,12" gives 12, "/x/icons.ico," drops the comma and gives 0, and a
    // number too large for an int also gives 0.
    struct Case { const char *value, *module; int number; } cases[] = {
        {"C:\\X\\mv.exe,12", "C:\\X\\mv.exe", 12},
        {"/opt/mv/mvicons.ico,0", "/opt/mv/mvicons.ico", 0},
        {"/opt/mv/mvicons.ico", "/opt/mv/mvicons.ico", 0},     // no number
        {"/opt/mv2/mv2", "/opt/mv2/mv2", 0},                  // digits of the name stay
        {"/x/icons.ico,", "/x/icons.ico", 0},
        {"/x/icons.ico,99999999999", "/x/icons.ico", 0},       // does not convert
        {"", "", 0},
    };
    for (const Case &c : cases) {
        QString module;
        // Starting at -1 proves the call wrote the 0 that several cases expect.
        int number = -1;
        SplitIconLocation(QString::fromLatin1(c.value), module, number);
        EXPECT_EQ(module, QString::fromLatin1(c.module)) << c.value;
        EXPECT_EQ(number, c.number) << c.value;
    }
}

TEST(AssociationTexts, ExecLineReadsBackUnchanged)
{
    // Round trip: the path is quoted as an Exec argument, " %f" is appended, the whole is escaped
    // as a desktop value, and unescaping then splitting must give back exactly two arguments, the
    // path and %f.
    for (const QString &path : {QStringLiteral("/a b/\"q\"/$HOME/`x`/back\\slash/50%/mv"), QStringLiteral("/usr/bin/mv")}) {
        const QString stored = DesktopValueEscape(DesktopExecQuote(path) + QStringLiteral(" %f"));
        // The stored value must stay on one line to remain a single key=value entry.
        EXPECT_FALSE(stored.contains(QLatin1Char('\n')));
        const QStringList args = DesktopExecSplit(DesktopValueUnescape(stored));
        ASSERT_EQ(args.size(), 2) << stored.toStdString();
        EXPECT_EQ(args[0], path);
        EXPECT_EQ(args[1], QStringLiteral("%f"));
    }
    // The escaping of the rules: a dollar sign in a quoted argument is stored as \\$.
    EXPECT_EQ(DesktopValueEscape(DesktopExecQuote(QStringLiteral("/a$b"))), QStringLiteral("\"/a\\\\$b\""));
    // All five XML special characters are replaced by their entities.
    EXPECT_EQ(XmlEscape(QStringLiteral("a<b>&\"'")), QStringLiteral("a&lt;b&gt;&amp;&quot;&apos;"));
}

TEST_F(Associations, IconModuleHoldsTheKindsIcons)
{
    // IconModule is used without any Set, so the icon module is expected to be readable straight
    // after construction.
    const TFileAssociations a(places);
    EXPECT_GE(TSelectIconForm::CountIcons(a.IconModule()), 6);
    EXPECT_FALSE(TSelectIconForm::ReadIcon(a.IconModule(), 5).isNull());
}

TEST_F(Associations, SetAllThenReadBack)
{
    if (!HaveMimeTool())
        GTEST_SKIP() << "update-mime-database is not installed";
    TFileAssociations a(places);
    // In the empty tree no kind is registered; only the landscape kind shows a label, the one from
    // AssociationKinds, and the others show "?".
    auto before = a.ReadState();
    for (int k = 0; k < kAssociationKinds; ++k) {
        EXPECT_FALSE(before[k].Registered);
        EXPECT_EQ(before[k].Label, k == kLandscapeKind ? QString::fromLatin1(AssociationKinds[k].Label) : QStringLiteral("?"));
    }
    a.Set(All());
    auto state = a.ReadState();
    for (int k = 0; k < kAssociationKinds; ++k) {
        SCOPED_TRACE(k);
        if (k == kLandscapeKind) { // without its library it is never read
            EXPECT_FALSE(state[k].Read);
            EXPECT_FALSE(state[k].Registered);
            continue;
        }
        EXPECT_TRUE(state[k].Registered);
        // After Set, a registered kind's label is its Description from AssociationKinds.
        EXPECT_EQ(state[k].Label, QString::fromLatin1(AssociationKinds[k].Description));
        EXPECT_FALSE(state[k].Icon.isNull());
        EXPECT_TRUE(QFileInfo::exists(a.IconFile(k)));
        // The Exec line starts this program with the file.
        const QStringList args = DesktopExecSplit(DesktopEntryValue(a.DesktopFile(k), QStringLiteral("Exec")));
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0], places.ProgramPath);
        EXPECT_EQ(DesktopEntryValue(a.DesktopFile(k), QStringLiteral("NoDisplay")), QStringLiteral("true"));
    }
    // Each of our MIME types gets a default-application line naming its own desktop file.
    const QByteArray apps = ReadAll(a.MimeAppsFile());
    EXPECT_TRUE(apps.contains("[Default Applications]\napplication/x-morvelle-frs=morvelle-frs.desktop;"));
    EXPECT_TRUE(apps.contains("application/x-morvelle-fro=morvelle-fro.desktop;"));
    // Set again changes nothing in mimeapps.list (no line doubled).
    a.Set(All());
    // A second Set leaves mimeapps.list byte for byte as it was.
    EXPECT_EQ(ReadAll(a.MimeAppsFile()), apps);

    // With the landscape library the landscape kind is read, and counts as registered.
    Write(places.ProgramFolder + "mv_ogl_l.so", "x");
    state = a.ReadState();
    EXPECT_TRUE(state[kLandscapeKind].Read);
    EXPECT_TRUE(state[kLandscapeKind].Registered);
    EXPECT_EQ(state[kLandscapeKind].Label, QStringLiteral("Morvelle: Terravel project"));
}

TEST_F(Associations, LandscapeKindStartsTheViewerWhenPresent)
{
    // OpenProgram for the landscape kind gives ProgramPath until a viewer file exists in the
    // program folder, then that file; ExecValue follows the same choice, while kind 0 keeps
    // ProgramPath.
    TFileAssociations a(places);
    EXPECT_EQ(a.OpenProgram(kLandscapeKind), places.ProgramPath);
    Write(places.ProgramFolder + "Quendrix", "#!/bin/sh\n");
    EXPECT_EQ(a.OpenProgram(kLandscapeKind), places.ProgramFolder + "Quendrix");
    EXPECT_EQ(DesktopExecSplit(DesktopValueUnescape(a.ExecValue(kLandscapeKind)))[0], places.ProgramFolder + "Quendrix");
    EXPECT_EQ(a.OpenProgram(0), places.ProgramPath);
}

TEST_F(Associations, ForeignTypeIsShownAndSurvivesClear)
{
    if (!HaveMimeTool())
        GTEST_SKIP() << "update-mime-database is not installed";
    // The foreign package claims the same *.frs glob as kind 0 under another type.
    ForeignPackage(QStringLiteral("application/x-other-spot"), QStringLiteral("*.frs"), QStringLiteral("Other studio spot"));
    const QByteArray foreignApps = "# kept\n[Default Applications]\napplication/x-other-spot=other.desktop;\ntext/plain=editor.desktop;\n";
    Write(root + "config/mimeapps.list", foreignApps);
    TFileAssociations a(places);
    auto state = a.ReadState();
    // Kind 0 takes the foreign type's comment as its label and has no icon, because the glob
    // resolves to that type.
    EXPECT_FALSE(state[0].Registered);
    EXPECT_EQ(state[0].Label, QStringLiteral("Other studio spot"));
    EXPECT_TRUE(state[0].Icon.isNull());

    // Value-initialised, so only kind 0 is selected.
    std::array<bool, kAssociationKinds> frs{};
    frs[0] = true;
    a.Set(frs);
    state = a.ReadState();
    EXPECT_TRUE(state[0].Registered);
    EXPECT_EQ(state[0].Label, QStringLiteral("Morvelle: SPOT file"));
    // Set touches only the selected kinds; kind 1 stays unregistered.
    EXPECT_FALSE(state[1].Registered);

    // Clear must remove our package, entry and icon while the foreign package and every foreign
    // mimeapps.list line, comment included, stay byte for byte.
    a.Clear();
    state = a.ReadState();
    EXPECT_FALSE(state[0].Registered);
    EXPECT_EQ(state[0].Label, QStringLiteral("Other studio spot"));
    EXPECT_TRUE(QFileInfo::exists(root + "sys/mime/packages/other.xml"));
    EXPECT_EQ(ReadAll(a.MimeAppsFile()), foreignApps);
    EXPECT_FALSE(QFileInfo::exists(a.DesktopFile(0)));
    EXPECT_FALSE(QFileInfo::exists(a.PackageFile(0)));
    EXPECT_FALSE(QFileInfo::exists(a.IconFile(0)));
}

TEST_F(Associations, EntryNamingTheProgramInAnotherCaseDoesNotCount)
{
    TFileAssociations a(places);
    // Same path in lower case; the program folder has capitals, so the two differ only in case.
    const QString lower = places.ProgramPath.toLower();
    Write(a.DesktopFile(0), ("[Desktop Entry]\nType=Application\nExec=" +
                             DesktopValueEscape(DesktopExecQuote(lower) + " %f") + "\n").toUtf8());
    // The Exec program is compared case-sensitively, so an entry naming the lower-case path does
    // not count as ours, while ExecValue(0) does.
    EXPECT_FALSE(a.ReadState()[0].Registered);
    Write(a.DesktopFile(0), ("[Desktop Entry]\nType=Application\nExec=" + a.ExecValue(0) + "\n").toUtf8());
    EXPECT_TRUE(a.ReadState()[0].Registered);
}

TEST_F(Associations, ClearTouchesOnlyOurLines)
{
    const QByteArray apps = "[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n"
                            "application/x-morvelle-frs=other.desktop;\nimage/png=viewer.desktop;\n";
    Write(root + "config/mimeapps.list", apps);
    TFileAssociations a(places);
    // With RunTool null no MIME tool is run, so this test does not need update-mime-database.
    a.RunTool = nullptr;
    a.Set(All());
    const QByteArray set = ReadAll(a.MimeAppsFile());
    // Ours comes first on a line that named another program for our own type.
    EXPECT_TRUE(set.contains("application/x-morvelle-frs=morvelle-frs.desktop;other.desktop;\n"));
    a.Clear();
    // Clear takes our entries out again and leaves the file exactly as the test wrote it.
    EXPECT_EQ(ReadAll(a.MimeAppsFile()), apps);
    // Nothing of ours is left in the user's folders.
    for (int k = 0; k < kAssociationKinds; ++k) {
        EXPECT_FALSE(QFileInfo::exists(a.DesktopFile(k)));
        EXPECT_FALSE(QFileInfo::exists(a.PackageFile(k)));
    }
}

TEST_F(Associations, ChoosingAnIconNeedsTheKindsEntry)
{
    TFileAssociations a(places);
    a.RunTool = nullptr;
    const QImage picture = TSelectIconForm::ReadIcon(a.IconModule(), 4);
    // Without the kind's desktop entry ChooseIcon fails and writes neither the entry nor the icon
    // file.
    EXPECT_FALSE(a.ChooseIcon(1, a.IconModule(), 4, picture));
    EXPECT_FALSE(QFileInfo::exists(a.DesktopFile(1)));
    EXPECT_FALSE(QFileInfo::exists(a.IconFile(1)));

    std::array<bool, kAssociationKinds> fri{};
    fri[1] = true;
    a.Set(fri);
    EXPECT_TRUE(a.ChooseIcon(1, a.IconModule(), 4, picture));
    // The chosen icon is stored as the module path, a comma and the icon number.
    EXPECT_EQ(DesktopEntryValue(a.DesktopFile(1), QStringLiteral("X-Morvelle-DefaultIcon")), a.IconModule() + ",4");
    // Both images are converted to one pixel format, so a stored file read back in another format
    // still compares equal.
    EXPECT_EQ(QImage(a.IconFile(1)).convertToFormat(QImage::Format_ARGB32),
              picture.convertToFormat(QImage::Format_ARGB32));
    // The entry still starts the program.
    EXPECT_EQ(DesktopExecSplit(DesktopEntryValue(a.DesktopFile(1), QStringLiteral("Exec")))[0], places.ProgramPath);
}

TEST_F(Associations, DamagedFilesAreSurvived)
{
    TFileAssociations a(places);
    a.RunTool = nullptr;
    // Only "60:x/good:*.frs" is a well-formed globs2 line; the others lack a field, have empty
    // fields, a non-numeric weight, or bytes that are not UTF-8.
    Write(root + "data/mime/globs2", QByteArray("50:broken\n::::\nabc:x/y:*.frs\n60:x/good:*.frs\n\xff\xfe\n"));
    Write(root + "data/mime/x/good.xml", "<mime-type><comment>unterminated");
    // The entry has an unclosed group header and an unterminated quote, so kind 0 must not count
    // as registered.
    Write(a.DesktopFile(0), "[Desktop Entry\nExec=\"unterminated\nX-Morvelle-DefaultIcon=,,,\n");
    const auto state = a.ReadState();
    EXPECT_FALSE(state[0].Registered);
    EXPECT_EQ(state[0].Label, QStringLiteral("x/good"));
}

} // namespace
