// The file browser panel: filters, status and hint texts, the preview's shrink arithmetic,
// the clipboard's file lists, the editor command, the file operations on a temporary folder,
// the [BrowserForm] settings, the previews, and opening a spot through the main window.
#include "app/browserfileops.h"
#include "tests/support/scriptedprompts.h"
#include "app/browserform.h"
#include "app/browserlogic.h"
#include "app/fractalformclasses.h"
#include "app/mainservices.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/nvimage.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "engine/3dfractal.h"
#include "engine/customfractal.h"
#include "engine/quatfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "tests/app/fractalformfakes.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/guitest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QMimeData>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Replaces any earlier content. A file that cannot be opened fails the test here.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An unreadable file reads as "<missing>", so a comparison shows plainly that the file is absent.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---- filters and status texts ---------------------------------------------------------------------

class BrowserFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Nine spot kinds (3 bytes each), five pictures (10 bytes each), two other files (100 each).
        for (const char *name : {"a.frs", "b.FRI", "c.fr3", "d.fr4", "e.fro", "f.frp", "g.fra", "h.ifs", "i.tvx"})
            WriteFile(dir.filePath(name), "abc");
        for (const char *name : {"p.bmp", "q.JPEG", "r.jpg", "s.gif", "t.png"})
            WriteFile(dir.filePath(name), "0123456789");
        WriteFile(dir.filePath("notes.txt"), QByteArray(100, 'x'));
        // A hidden name and a plain text file, both counted only by the widest filter.
        WriteFile(dir.filePath(".hidden"), QByteArray(100, 'x'));
        QDir(dir.path()).mkdir("sub.frs"); // a folder is never counted as a file
    }
    QTemporaryDir dir;
};

TEST_F(BrowserFolder, FiltersCountTheirFilesAndBytes)
{
    // Filter 0 takes the nine spot kinds (9 × 3 = 27 bytes). Filter 1 adds the five pictures (14
    // files, 77 bytes), and filter 2 adds the two other files (16 files, 277 bytes). Filter 7
    // counts like filter 0. Upper-case extensions such as "b.FRI" and "q.JPEG" still count.
    struct Case
    {
        int filter;
        qint64 count, bytes;
    } cases[] = {{0, 9, 27}, {1, 14, 77}, {2, 16, 277}, {7, 9, 27}};
    for (const Case &c : cases) {
        const TFolderTotals t = FolderTotals(dir.path(), c.filter);
        EXPECT_EQ(t.Count, c.count) << "filter " << c.filter;
        EXPECT_EQ(t.Bytes, c.bytes) << "filter " << c.filter;
    }
    EXPECT_EQ(FilesTotalText(9, 27), "9 files (27 bytes)");
    EXPECT_EQ(SelectedTotalText(2, 6), "Selected 2 files (6 bytes)");
    // A single size is a plain byte count with a "b" suffix.
    EXPECT_EQ(FileSizeText(1234), "1234b");
    // Kinds look at the file's own name only, upper cased, anywhere in it.
    EXPECT_TRUE(IsProgramFile("/x/A.FRS.bak"));
    // A spot extension in a folder name does not make the file under it a program file.
    EXPECT_FALSE(IsProgramFile("/x/old.frs/readme"));
    // With two picture extensions in one name the test expects "png", and "JPG" is reported as
    // "jpeg".
    EXPECT_EQ(PictureFormat("/x/a.jpeg.png"), "png");
    EXPECT_EQ(PictureFormat("/x/a.JPG"), "jpeg");
    EXPECT_EQ(PictureFormat("/x/a.txt"), "");
}

// Scales by the smaller of the two ratios and truncates. 2000 x 1000 into 300 x 200 takes 0.15 and
// gives 300 x 150. 301 x 10 gives 10 * 300 / 301 = 9.97, so 9.
TEST(BrowserLogic, ShrinkToFitKeepsProportionsAndNeverVanishes)
{
    struct Case
    {
        QSize picture, area, expected;
    } cases[] = {
        {{2000, 1000}, {300, 200}, {300, 150}},
        {{1000, 2000}, {300, 200}, {100, 200}},
        {{200, 100}, {300, 200}, {200, 100}}, // fits: unchanged
        {{301, 10}, {300, 200}, {300, 9}},    // truncated
        {{100000, 1}, {300, 200}, {300, 1}},  // never below 1
        {{500, 500}, {0, 0}, {500, 500}},     // no area yet
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShrinkToFit(c.picture, c.area), c.expected) << c.picture.width() << "x" << c.picture.height();
}

// The hint has three CRLF-separated lines: the sign, with %name% replaced by the file's base name
// in its own case; then the comment, or "no comments"; then the renderer.
TEST(BrowserLogic, SpotHintExpandsTheSignAndKeepsThePathsCase)
{
    QTemporaryDir dir;
    const QString spot = dir.filePath("MixedCase.frs");
    WriteFile(spot, "[Main]\nSignText=%name% by me\nRenderer=Morvelle 2.02\n");
    EXPECT_EQ(SpotHintText(spot), "MixedCase by me\r\nno comments\r\nMorvelle 2.02");
    // Without SignText or Renderer those lines stay empty.
    WriteFile(spot, "[Main]\nComment=deep zoom\n");
    EXPECT_EQ(SpotHintText(spot), "\r\ndeep zoom\r\n");
    // A missing file gives no hint.
    EXPECT_EQ(SpotHintText(dir.filePath("gone.frs")), "");
    QFile big(dir.filePath("big.frs"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kMaxHintSpotBytes + 1)); // a sparse file; never read
    big.close();
    // Above kMaxHintSpotBytes the file gives no hint at all.
    EXPECT_EQ(SpotHintText(big.fileName()), "");
    // 2049 bytes, just over 2 KB, appear as 3 KB, and the date is written year first.
    EXPECT_EQ(PictureHintText("PNG image", QSize(640, 480), 2049, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))),
              "PNG image  640x480\r\n2049 b (3 KB)\r\n2024-05-06 07:08:09");
}

// BrowserMenuState takes the selected paths and the number of items on the clipboard. Nothing
// selected and an empty clipboard leave every command off, with the plain "Paste" caption.
TEST(BrowserLogic, MenuStatesFollowTheSelectionAndTheClipboard)
{
    TBrowserMenuState none = BrowserMenuState({}, 0);
    EXPECT_FALSE(none.Rename || none.Delete || none.Paste || none.LoadPalette || none.Wallpaper);
    EXPECT_EQ(none.PasteCaption, "Paste");
    TBrowserMenuState spot = BrowserMenuState({"/f/a.frs"}, 3);
    EXPECT_TRUE(spot.Rename && spot.LoadPalette && spot.ViewWithNotepad && spot.Delete && spot.Paste);
    EXPECT_FALSE(spot.Wallpaper);
    EXPECT_EQ(spot.PasteCaption, "Paste (3 items)");
    // Two pictures give no rename and no wallpaper, but delete stays on.
    TBrowserMenuState two = BrowserMenuState({"/f/a.png", "/f/b.png"}, 0);
    EXPECT_FALSE(two.Rename || two.Wallpaper || two.LoadPalette);
    EXPECT_TRUE(two.Delete);
    EXPECT_TRUE(BrowserMenuState({"/f/a.png"}, 0).Wallpaper);
    // A ".fr4" spot does not offer its palette, though a ".frs" does.
    EXPECT_FALSE(BrowserMenuState({"/f/a.fr4"}, 0).LoadPalette);
}

TEST(BrowserLogic, ClipboardFileListsFollowTheDesktopConventions)
{
    const QStringList paths = {"/tmp/a b.frs", "/tmp/c.png"};
    std::unique_ptr<QMimeData> cut(FileListMimeData(paths, true));
    // The desktop format is "cut" or "copy", then one percent-encoded file URL per line.
    EXPECT_EQ(cut->data("x-special/gnome-copied-files"), "cut\nfile:///tmp/a%20b.frs\nfile:///tmp/c.png");
    bool isCut = false;
    EXPECT_EQ(FileListFromMimeData(cut.get(), &isCut), paths);
    EXPECT_TRUE(isCut);
    std::unique_ptr<QMimeData> copy(FileListMimeData(paths, false));
    EXPECT_EQ(FileListFromMimeData(copy.get(), &isCut), paths);
    EXPECT_FALSE(isCut);
    // Only the desktop's own format, and a list with a remote address in it.
    QMimeData gnomeOnly;
    // The "http" entry is dropped and the local one kept.
    gnomeOnly.setData("x-special/gnome-copied-files", "cut\nfile:///tmp/x.frs\nhttp://example.org/y.frs");
    EXPECT_EQ(FileListFromMimeData(&gnomeOnly, &isCut), QStringList{"/tmp/x.frs"});
    EXPECT_TRUE(isCut);
    // Null mime data gives an empty list, and the isCut argument may be left out.
    EXPECT_TRUE(FileListFromMimeData(nullptr).isEmpty());
}

TEST(BrowserLogic, AClipboardListReadsBackAsTheSameLocalFiles)
{
    // Each list as the desktop's format and as text/uri-list: what is read, and what this program
    // writes for it reads back the same. Several slashes before a path are one; a host, a bare
    // path and a relative path name no local file.
    struct Case
    {
        QByteArray url;
        QStringList files;
    } cases[] = {
        {"file:///tmp/a.frs", {"/tmp/a.frs"}},
        {"file://:///tmp/a.frs", {"/tmp/a.frs"}},
        {"file:////tmp/a.frs", {"/tmp/a.frs"}},
        {"file://///tmp/a%20b.frs", {"/tmp/a b.frs"}},
        {"file://localhost/tmp/a.frs", {"/tmp/a.frs"}},
        {"///tmp/a.frs", {}},
        {"file://server/share/a.frs", {}},
        {"file:a.frs", {}},
        {"file://", {}},
    };
    // Each case is read through both formats. What FileListMimeData writes for the result must
    // then read back to the same list.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QMimeData gnome;
        gnome.setData("x-special/gnome-copied-files", "copy\n" + c.url);
        QMimeData uriList;
        uriList.setData("text/uri-list", c.url + "\r\n");
        for (const QMimeData *data : {&gnome, &uriList}) {
            const QStringList files = FileListFromMimeData(data);
            EXPECT_EQ(files, c.files);
            std::unique_ptr<QMimeData> written(FileListMimeData(files, false));
            EXPECT_EQ(FileListFromMimeData(written.get()), c.files);
        }
    }
    // A path given with several slashes is written as the local file it names.
    std::unique_ptr<QMimeData> written(FileListMimeData({"//tmp/a.frs"}, false));
    EXPECT_EQ(written->data("x-special/gnome-copied-files"), "copy\nfile:///tmp/a.frs");
}

// The path carries shell characters and must come back as one untouched argument.
TEST(BrowserLogic, EditorCommandPassesThePathAsOneArgument)
{
    const QString path = "/tmp/odd; rm -rf ~ $(x).frs";
    // VISUAL wins over EDITOR. Each is split into program and arguments, with quotes keeping
    // "/opt/my editor/ed" one program. A blank VISUAL and an empty EDITOR leave the program empty.
    struct Case
    {
        QString visual, editor, program;
        QStringList args;
    } cases[] = {
        {"code -w", "vi", "code", {"-w", path}},
        {"", "\"/opt/my editor/ed\" --new", "/opt/my editor/ed", {"--new", path}},
        {"  ", "", "", {path}}, // nothing set: the desktop's opener
    };
    for (const Case &c : cases) {
        const TExternalCommand cmd = EditorCommand(c.visual, c.editor, path);
        EXPECT_EQ(cmd.Program, c.program);
        EXPECT_EQ(cmd.Arguments, c.args);
    }
}

TEST(BrowserLogic, SettingsRoundTripAndDamagedValues)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("fractal.ini");
    // A foreign section, checked at the end to survive the save.
    WriteFile(file, "[Other]\nKeep=1\n");
    TBrowserSettings s;
    s.Align = 4;
    s.Width = 250;
    s.Height = 600;
    // A zero width is kept as it is, not replaced by a default.
    s.CWidth[2] = 0;
    s.ListDir = "/Some/Mixed Case";
    s.ImageViewer = false;
    s.ViewerSize = 200;
    s.ImageShrink = false;
    s.SilentDel = true;
    s.Toolbar = false;
    s.FileFilter = 2;
    s.LastState = 1;
    s.FontName = "DejaVu Sans";
    s.FontSize = 11;
    s.FontColor = 0x0000FF;
    s.FontBold = true;
    s.FontItalic = true;
    {
        IniFile ini(file);
        s.Save(ini);
    }
    TBrowserSettings r;
    r.Load(IniFile(file), "/default/");
    EXPECT_EQ(r.Align, 4);
    EXPECT_EQ(r.Width, 250);
    EXPECT_EQ(r.Height, 600);
    // CWidth[0] was not set by the test and reads back as its default, 140.
    EXPECT_EQ(r.CWidth[0], 140);
    EXPECT_EQ(r.CWidth[2], 0);
    EXPECT_EQ(r.ListDir, "/Some/Mixed Case");
    EXPECT_FALSE(r.ImageViewer);
    EXPECT_EQ(r.ViewerSize, 200);
    EXPECT_FALSE(r.ImageShrink);
    EXPECT_TRUE(r.SilentDel);
    EXPECT_FALSE(r.Toolbar);
    EXPECT_EQ(r.FileFilter, 2);
    EXPECT_EQ(r.LastState, 1);
    EXPECT_EQ(r.FontName, "DejaVu Sans");
    EXPECT_EQ(r.FontSize, 11);
    EXPECT_EQ(r.FontColor, 0x0000FF);
    EXPECT_TRUE(r.FontBold && r.FontItalic);
    EXPECT_EQ(IniFile(file).readString("Other", "Keep", ""), "1");

    // Defaults, and damaged values falling back to them.
    TBrowserSettings d;
    // Each damaged value falls back: Align 2 to 1, FileFilter 9 to 0, LastState -1 to 3 and
    // FontSize 0 to 8. ListDir is absent and takes the folder passed to Load.
    d.Load(IniFile::fromText("[BrowserForm]\nAlign=2\nFileFilter=9\nLastState=-1\nFontSize=0\nCWidth1=x\n"), "/prof/");
    EXPECT_EQ(d.Align, 1);
    EXPECT_EQ(d.FileFilter, 0);
    EXPECT_EQ(d.LastState, 3);
    EXPECT_EQ(d.FontSize, 8);
    EXPECT_EQ(d.CWidth[0], 140);
    EXPECT_EQ(d.ListDir, "/prof/");
    EXPECT_EQ(d.ViewerSize, 128);
    EXPECT_EQ(d.FontName, "MS Sans Serif");
}

// ---- file operations ------------------------------------------------------------------------------------

class BrowserFileOps : public ::testing::Test
{
protected:
    // Two spots and a nested folder in src. dst starts empty, and questions are answered from the
    // script.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        src = dir.filePath("src");
        dst = dir.filePath("dst");
        QDir().mkpath(src);
        QDir().mkpath(dst);
        WriteFile(src + "/a.frs", "new a");
        WriteFile(src + "/b.frs", "new b");
        QDir().mkpath(src + "/folder/inner");
        WriteFile(src + "/folder/inner/c.png", "c");
    }
    QTemporaryDir dir;
    QString src, dst;
    ScriptedPrompts prompts;
};

TEST_F(BrowserFileOps, CopyAsksPerConflictAndReplacesOnlyOnYes)
{
    WriteFile(dst + "/a.frs", "old a");
    WriteFile(dst + "/b.frs", "old b");
    // Answers are used in the order of the conflicts: a.frs gets No and b.frs gets Yes. The folder
    // has no conflict.
    prompts.answer(PromptAnswer::No).answer(PromptAnswer::Yes);
    const TFileOpResult r = BrowserFileOperation(Qt::CopyAction, {src + "/a.frs", src + "/b.frs", src + "/folder"}, dst);
    EXPECT_EQ(ReadFile(dst + "/a.frs"), "old a"); // No keeps it
    EXPECT_EQ(ReadFile(dst + "/b.frs"), "new b"); // Yes replaces it
    EXPECT_EQ(ReadFile(dst + "/folder/inner/c.png"), "c");
    EXPECT_EQ(ReadFile(src + "/a.frs"), "new a"); // a copy leaves the sources
    // The two done are b.frs and the folder; the kept a.frs is not counted.
    EXPECT_EQ(r.Done, 2);
    EXPECT_TRUE(r.Failures.isEmpty());
    EXPECT_TRUE(prompts.allAnswersUsed());
    EXPECT_EQ(QDir(dst).entryList(QDir::Files).size(), 2); // no part files left behind
}

TEST_F(BrowserFileOps, CancelStopsAndAFailedFileIsNamed)
{
    WriteFile(dst + "/a.frs", "old a");
    // A move that meets a conflict first and is cancelled leaves b.frs where it was.
    prompts.answer(PromptAnswer::Cancel);
    TFileOpResult r = BrowserFileOperation(Qt::MoveAction, {src + "/a.frs", src + "/b.frs"}, dst);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_FALSE(QFileInfo::exists(dst + "/b.frs"));
    EXPECT_TRUE(QFileInfo::exists(src + "/b.frs"));

    // A source that is gone by the time of the paste, and a folder dropped into itself.
    r = BrowserFileOperation(Qt::CopyAction, {src + "/gone.frs", src + "/b.frs"}, dst);
    EXPECT_EQ(r.Done, 1);
    ASSERT_EQ(r.Failures.size(), 1);
    // The gone source is named both in Failures and in the error box, while b.frs is still copied.
    EXPECT_TRUE(r.Failures[0].contains(src + "/gone.frs"));
    ASSERT_FALSE(prompts.calls().empty());
    EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error);
    EXPECT_TRUE(prompts.calls().back().text.contains("gone.frs"));
    // Moving a folder into its own subfolder fails and leaves its contents in place.
    r = BrowserFileOperation(Qt::MoveAction, {src + "/folder"}, src + "/folder/inner");
    EXPECT_EQ(r.Failures.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(src + "/folder/inner/c.png"));
}

TEST_F(BrowserFileOps, MoveTakesFoldersAlongAndTheSameFolderDoesNothing)
{
    // Offering both effects counts as a move, and the trailing slash of the target makes no
    // difference.
    TFileOpResult r = BrowserFileOperation(Qt::MoveAction | Qt::CopyAction, {src + "/a.frs", src + "/folder"}, dst + "/");
    EXPECT_EQ(r.Done, 2);
    EXPECT_FALSE(QFileInfo::exists(src + "/a.frs"));
    EXPECT_FALSE(QFileInfo::exists(src + "/folder"));
    EXPECT_EQ(ReadFile(dst + "/folder/inner/c.png"), "c");
    // Files dropped onto their own folder, and an effect that is neither move nor copy.
    r = BrowserFileOperation(Qt::MoveAction, {src + "/b.frs"}, src);
    EXPECT_EQ(r.Done, 0);
    r = BrowserFileOperation(Qt::IgnoreAction, {src + "/b.frs"}, dst);
    EXPECT_EQ(r.Done, 0);
    EXPECT_TRUE(QFileInfo::exists(src + "/b.frs"));
    // A folder whose name differs only in case is another folder.
    QDir().mkpath(dir.filePath("SRC"));
    r = BrowserFileOperation(Qt::MoveAction, {src + "/b.frs"}, dir.filePath("SRC"));
    EXPECT_EQ(r.Done, 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("SRC/b.frs")));
    // No conflict arose, so no question was asked.
    EXPECT_TRUE(prompts.calls().empty());
}

TEST_F(BrowserFileOps, RenameAndNewFolder)
{
    // Returns the new path; a refused rename returns an empty string.
    EXPECT_EQ(RenameEntry(src + "/a.frs", "Renamed.FRS"), src + "/Renamed.FRS");
    EXPECT_TRUE(QFileInfo::exists(src + "/Renamed.FRS"));
    // Taken, invalid and unchanged names.
    EXPECT_EQ(RenameEntry(src + "/b.frs", "Renamed.FRS"), "");
    EXPECT_EQ(RenameEntry(src + "/b.frs", "../escape.frs"), "");
    EXPECT_EQ(RenameEntry(src + "/b.frs", ".."), "");
    // An unchanged name is accepted without a question, so the three prompts are the three
    // refusals above.
    EXPECT_EQ(RenameEntry(src + "/b.frs", "b.frs"), src + "/b.frs");
    EXPECT_EQ(ReadFile(src + "/Renamed.FRS"), "new a");
    EXPECT_EQ(prompts.calls().size(), 3u);
    EXPECT_EQ(CreateNewFolder(dst), dst + "/New Folder");
    // A taken name gets a counter: "New Folder", then "New Folder (2)". A missing parent gives "".
    EXPECT_EQ(CreateNewFolder(dst), dst + "/New Folder (2)");
    EXPECT_TRUE(QFileInfo(dst + "/New Folder (2)").isDir());
    EXPECT_EQ(CreateNewFolder(dst + "/missing"), "");
}

TEST_F(BrowserFileOps, DeleteGoesToTheTrashAfterTheQuestion)
{
    // The trash lives under XDG_DATA_HOME, so that variable points into the temporary folder and
    // is restored at the end.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(dir.filePath("data"));
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    prompts.answer(PromptAnswer::No);
    // Answered No: the result is Cancelled and nothing moves. The question counts the entries.
    TFileOpResult r = DeleteEntries({src + "/a.frs", src + "/folder"}, false);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_TRUE(QFileInfo::exists(src + "/a.frs"));
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "Move these 2 items to the trash?");
    prompts.answer(PromptAnswer::Yes);
    r = DeleteEntries({src + "/a.frs", src + "/folder"}, false);
    EXPECT_EQ(r.Done, 2);
    EXPECT_FALSE(QFileInfo::exists(src + "/a.frs"));
    EXPECT_FALSE(QFileInfo::exists(src + "/folder"));
    // The entry lands in the trash's "files" folder under the data home.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("data/Trash/files/a.frs")));
    // Silent: no question at all.
    r = DeleteEntries({src + "/b.frs"}, true);
    EXPECT_EQ(r.Done, 1);
    // Still two questions, because the silent delete asked none.
    EXPECT_EQ(prompts.calls().size(), 2u);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// Makes every rename fail. It is installed with SetTrashRename and removed before the test ends.
bool FailingRename(const QString &, const QString &)
{
    return false;
}

// A move to the trash that fails leaves the entry where it was and no folder of its own: not
// the trash folders made for it, nor the folders above them, nor its information file.
TEST_F(BrowserFileOps, AFailedTrashLeavesNothingBehind)
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const TTrashRename oldRename = SetTrashRename(FailingRename);
    struct Case
    {
        const char *dataHome;
        const char *before; // a folder there before the attempt
        QStringList left;   // what the data home holds afterwards
    };
    // The first data home has no folders yet. The second has a trash with only "files", which must
    // stay as it was.
    const Case cases[] = {
        {"data1/share", nullptr, {}},                               // nothing there yet
        {"data2", "data2/Trash/files", {"Trash", "Trash/files"}}, // a trash without "info"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dataHome);
        const QString home = dir.filePath(c.dataHome);
        // The first component of the data home. It is created before the attempt and searched
        // afterwards for anything left.
        const QString top = dir.filePath(QString::fromLatin1(c.dataHome).section('/', 0, 0));
        QDir().mkpath(c.before ? dir.filePath(c.before) : top);
        qputenv("XDG_DATA_HOME", home.toLocal8Bit());
        // This No answers "Delete it for good?", so the entry stays even though the delete is
        // silent.
        prompts.answer(PromptAnswer::No);
        const TFileOpResult r = DeleteEntries({src + "/a.frs"}, true);
        EXPECT_EQ(r.Done, 0);
        EXPECT_EQ(ReadFile(src + "/a.frs"), "new a");
        ASSERT_FALSE(prompts.calls().empty());
        EXPECT_EQ(prompts.calls().back().text,
                  src + "/a.frs cannot be moved to the trash.\r\nDelete it for good?");
        QStringList left;
        // Hidden entries and subfolders are included, so nothing left anywhere below top escapes
        // the check.
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next().mid(home.size() + 1);
        left.sort();
        EXPECT_EQ(left, c.left);
    }
    SetTrashRename(oldRename);
    // The same attempt that can rename goes through.
    EXPECT_TRUE(MoveToTrash(src + "/a.frs"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("data2/Trash/files/a.frs")));
    // The information file records the original path percent-encoded, with its slashes kept.
    EXPECT_TRUE(ReadFile(dir.filePath("data2/Trash/info/a.frs.trashinfo")).contains("\nPath=" + QUrl::toPercentEncoding(src + "/a.frs", "/") + "\n"));
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// ---- the panel -----------------------------------------------------------------------------------------------

class BrowserPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitWindowMessages();
        // ProfileFolder is program-wide state, pointed here so settings files land in the
        // temporary folder.
        ProfileFolder = dir.filePath("profile") + "/";
        QDir().mkpath(ProfileFolder);
        folder = dir.filePath("list");
        QDir().mkpath(folder);
        WriteFile(folder + "/a.frs", "[Fractal]\nNumber=0\nMaxIter=20\n");
        WriteFile(folder + "/b.frp", "palette");
        WriteFile(folder + "/notes.txt", "text");
        form = std::make_unique<TBrowserForm>(nullptr);
        // Opening in the program, handing to the desktop and starting programs are recorded
        // instead of carried out; the recorders report success.
        form->OpenInProgram = [this](const QString &p) { opened << p; };
        form->OpenWithDesktop = [this](const QString &p) {
            desktop << p;
            return true;
        };
        form->StartProgram = [this](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args);
            return true;
        };
        ASSERT_TRUE(form->SetFolder(folder));
    }
    void TearDown() override
    {
        // The form goes before the clipboard is cleared, so no file list from one test reaches the
        // next.
        form.reset();
        QGuiApplication::clipboard()->clear();
    }
    QTemporaryDir dir;
    QString folder;
    ScriptedPrompts prompts;
    std::unique_ptr<TBrowserForm> form;
    QStringList opened, desktop;
    QList<QStringList> started;
};

TEST_F(BrowserPanel, OpeningGoesToTheProgramTheDesktopOrIntoTheFolder)
{
    QDir().mkdir(folder + "/old.frs");
    WriteFile(folder + "/tool.sh", "#!/bin/sh\n");
    // An executable file. Across the three openings one prompt is raised, and the executable is
    // neither run nor handed to the desktop.
    QFile::setPermissions(folder + "/tool.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    form->OpenEntry(folder + "/a.frs");
    form->OpenEntry(folder + "/notes.txt");
    form->OpenEntry(folder + "/tool.sh"); // never run
    EXPECT_EQ(opened, QStringList{folder + "/a.frs"});
    EXPECT_EQ(desktop, QStringList{folder + "/notes.txt"});
    EXPECT_EQ(prompts.calls().size(), 1u);
    // A folder with a spot's extension is entered, not opened.
    form->OpenEntry(folder + "/old.frs");
    EXPECT_EQ(form->Folder(), folder + "/old.frs");
    EXPECT_EQ(opened.size(), 1);
    form->Up();
    EXPECT_EQ(form->Folder(), folder);
    // The path label pads the folder with a space on each side.
    EXPECT_EQ(form->Panel4->text(), " " + folder + " ");
}

TEST_F(BrowserPanel, KeysOfTheListAndRenamingInPlace)
{
    auto key = [this](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(form->Report, &press);
    };
    form->SelectPaths({folder + "/a.frs", folder + "/b.frp"});
    // Return opens an entry only when exactly one is selected.
    key(Qt::Key_Return); // two entries: nothing
    EXPECT_TRUE(opened.isEmpty());
    form->SelectPaths({folder + "/a.frs"});
    key(Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{folder + "/a.frs"});
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(FileListFromMimeData(QGuiApplication::clipboard()->mimeData()), QStringList{folder + "/a.frs"});
    // The in-place editor's new name goes through the checked rename.
    EXPECT_TRUE(form->Model->setData(form->Model->index(folder + "/a.frs"), "Renamed.frs"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Renamed.frs"));
    // A taken name is refused, and b.frp keeps its content.
    EXPECT_FALSE(form->Model->setData(form->Model->index(folder + "/b.frp"), "Renamed.frs"));
    EXPECT_EQ(ReadFile(folder + "/b.frp"), "palette");
    // Backspace goes up to the parent folder.
    key(Qt::Key_Backspace);
    EXPECT_EQ(form->Folder(), dir.path());
}

TEST_F(BrowserPanel, WatchingRestsAndComesBackToTheSameFolderAndSelection)
{
    EXPECT_TRUE(form->FileListWatching());
    form->SelectPaths({folder + "/b.frp"});
    form->SetFileListWatch(false);
    EXPECT_FALSE(form->FileListWatching());
    // Resting sets the model's DontWatchForChanges option.
    EXPECT_TRUE(form->Model->testOption(QFileSystemModel::DontWatchForChanges));
    WriteFile(folder + "/c.frp", "written while resting");
    form->SetFileListWatch(true);
    EXPECT_TRUE(form->FileListWatching());
    EXPECT_EQ(form->Folder(), folder);
    EXPECT_EQ(form->SelectedPaths(), QStringList{folder + "/b.frp"});
    // Turning watching back on rereads the folder. c.frp (21 bytes) now counts beside a.frs and
    // b.frp (7 bytes), and the selection survives.
    EXPECT_EQ(form->StatusFiles->text(), FilesTotalText(3, QFileInfo(folder + "/a.frs").size() + 7 + 21));
}

TEST_F(BrowserPanel, StatusFollowsTheFilterAndTheSelection)
{
    // Filter 0 shows a.frs and b.frp ("palette", 7 bytes). Filter 2 adds notes.txt, 4 bytes more.
    EXPECT_EQ(form->StatusFiles->text(), FilesTotalText(2, QFileInfo(folder + "/a.frs").size() + 7));
    form->SetFilter(2);
    EXPECT_EQ(form->StatusFiles->text(), FilesTotalText(3, QFileInfo(folder + "/a.frs").size() + 11));
    form->SelectPaths({folder + "/b.frp", folder + "/notes.txt"});
    EXPECT_EQ(form->SelectedPaths(), (QStringList{folder + "/b.frp", folder + "/notes.txt"}));
    EXPECT_EQ(form->StatusSelected->text(), "Selected 2 files (11 bytes)");
    // The size panel shows the current entry, here the first one selected.
    EXPECT_EQ(form->StatusSize->text(), "7b");
    form->SelectPaths({});
    EXPECT_EQ(form->StatusSelected->text(), "");
    EXPECT_EQ(form->StatusSize->text(), "");
}

// Many entries selected come back after a refresh or a cancelled delete in one step: every one
// of them selected again and the status worked out once, not once per entry.
TEST_F(BrowserPanel, AManyEntrySelectionComesBackInOneStep)
{
    const QString many = dir.filePath("many");
    QDir().mkpath(many);
    QStringList all, picked;
    // 400 one-byte spots, s000 to s399. Skipping every i % 3 == 1 leaves 267 picked, in 134
    // separate ranges.
    for (int i = 0; i < 400; ++i) {
        const QString path = many + QStringLiteral("/s%1.frs").arg(i, 3, 10, QLatin1Char('0'));
        WriteFile(path, "x");
        all << path;
        if (i % 3 != 1) // gaps, so the selection is made of many ranges
            picked << path;
    }
    bool loaded = false;
    QEventLoop reading;
    // Notes when the model has read this folder and ends the wait loop below.
    QObject::connect(form->Model, &QFileSystemModel::directoryLoaded, &reading, [&](const QString &path) {
        loaded = loaded || path == many;
        if (loaded)
            reading.quit();
    });
    ASSERT_TRUE(form->SetFolder(many));
    int updates = 0;
    QObject::connect(form.get(), &TBrowserForm::SelectionStatusUpdated, [&] { ++updates; });

    // Asked for before the folder has been read, and with a path of another folder among them.
    QStringList asked = picked;
    std::reverse(asked.begin(), asked.end());
    // The path from the other folder is ignored.
    asked.insert(1, folder + "/a.frs");
    form->SelectPaths(asked);
    EXPECT_EQ(updates, 1);
    // Returned in folder order, not in the reversed order asked.
    EXPECT_EQ(form->SelectedPaths(), picked);
    EXPECT_EQ(form->SelectedPath(), picked.last()); // the first one asked for is the current one
    // Each file holds one byte, so the byte total equals the count.
    EXPECT_EQ(form->StatusSelected->text(), SelectedTotalText(picked.size(), picked.size()));

    if (!loaded) {
        QTimer::singleShot(60000, &reading, &QEventLoop::quit); // only a bound: a hung read fails below
        reading.exec();
    }
    ASSERT_TRUE(loaded);
    // All 400 rows are in the model before SelectAll.
    ASSERT_EQ(form->Model->rowCount(form->Report->rootIndex()), all.size());
    form->SelectAll();
    updates = 0;
    form->Refresh();
    // A refresh selects every entry again with a single status update.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(form->SelectedPaths(), all);
    EXPECT_EQ(form->StatusSelected->text(), SelectedTotalText(all.size(), all.size()));
    // One range for a run of neighbours.
    EXPECT_EQ(form->Report->selectionModel()->selection().size(), 1);

    form->SelectPaths(picked);
    updates = 0;
    // The delete question is answered No, so every file stays and the selection comes back.
    prompts.answer(PromptAnswer::No);
    form->DeleteSelected();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(form->SelectedPaths(), picked);
    EXPECT_EQ(QDir(many).entryList(QDir::Files).size(), all.size());
    // Inverted in one step too.
    updates = 0;
    // Inverting the 267 picked leaves the 133 gaps.
    form->InvertSelection();
    EXPECT_EQ(updates, 1);
    QStringList others = all;
    for (const QString &p : picked)
        others.removeOne(p);
    EXPECT_EQ(form->SelectedPaths(), others);

    // Nothing found clears the selection, still with one update.
    updates = 0;
    form->SelectPaths({many + "/gone.frs"});
    EXPECT_EQ(updates, 1);
    // A path not in the folder selects nothing.
    EXPECT_TRUE(form->SelectedPaths().isEmpty());
    EXPECT_EQ(form->StatusSelected->text(), "");
}

TEST_F(BrowserPanel, CutPasteMovesCopyPasteCopiesAndAnEmptyClipboardDoesNothing)
{
    const QString other = dir.filePath("other");
    QDir().mkpath(other);
    form->UpdatePopupMenu();
    // Nothing is cut or copied yet, so Paste is off and does nothing.
    EXPECT_FALSE(form->Item("mnPaste")->isEnabled());
    form->Paste(); // nothing on the clipboard
    form->SelectPaths({folder + "/a.frs", folder + "/b.frp"});
    form->Cut();
    form->UpdatePopupMenu();
    EXPECT_EQ(form->Item("mnPaste")->text(), "Paste (2 items)");
    ASSERT_TRUE(form->SetFolder(other));
    // The cut entries move and leave the first folder; with no conflict there is no question.
    form->Paste();
    EXPECT_TRUE(QFileInfo::exists(other + "/a.frs"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.frs"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/b.frp"));
    form->SelectPaths({other + "/a.frs"});
    form->Copy();
    ASSERT_TRUE(form->SetFolder(folder));
    form->Paste();
    EXPECT_TRUE(QFileInfo::exists(other + "/a.frs"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/a.frs"));
    EXPECT_TRUE(prompts.calls().empty());
}

TEST_F(BrowserPanel, NotepadWallpaperAndPaletteCommandsTakeTheSelection)
{
    // VISUAL is read from the environment and split into program and arguments.
    qputenv("VISUAL", "my-editor --wait");
    form->SelectPaths({folder + "/a.frs"});
    form->ViewWithNotepad();
    qunsetenv("VISUAL");
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], (QStringList{"my-editor", "--wait", folder + "/a.frs"}));
    form->SelectPaths({folder + "/notes.txt"});
    // notes.txt is not a spot, so no editor starts.
    form->ViewWithNotepad(); // not a spot: nothing
    EXPECT_EQ(started.size(), 1);
    form->SelectPaths({folder + "/b.frp"});
    form->LoadPaletteFromSelected(); // a palette file opens through the program
    EXPECT_EQ(opened, QStringList{folder + "/b.frp"});
}

TEST_F(BrowserPanel, WallpaperFromAPictureGoesThroughTheWallpaperService)
{
    // Test mode keeps WallpaperFile out of the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    RegisterImageServices();
    TMainServices &services = MainServices();
    const auto previous = services.ApplyWallpaper;
    QList<int> modes;
    // Checks the picture handed over and records the mode, so nothing reaches the desktop.
    services.ApplyWallpaper = [&](const QString &file, int mode) {
        // The file handed over must have the selected picture's size, 30 x 20.
        EXPECT_EQ(QImage(file).size(), QSize(30, 20));
        modes << mode;
        return true;
    };
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(folder + "/Green.PNG"));
    // A GIF header only, which cannot be read as a picture.
    WriteFile(folder + "/broken.gif", "GIF89a");
    form->SelectPaths({folder + "/Green.PNG"});
    form->UpdatePopupMenu();
    EXPECT_TRUE(form->Item("mnWallpaper1")->isEnabled());
    form->SetWallpaperFromSelected(1); // No: nothing
    prompts.answer(PromptAnswer::Yes);
    form->SetWallpaperFromSelected(1);
    EXPECT_EQ(modes, QList<int>{1});
    EXPECT_EQ(prompts.calls()[0].text, "Are you sure to set wallpaper ?");
    prompts.answer(PromptAnswer::Yes);
    form->SelectPaths({folder + "/broken.gif"});
    // An unreadable picture raises an error and never reaches the service.
    form->SetWallpaperFromSelected(0);
    EXPECT_EQ(modes.size(), 1);
    EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error);
    QFile::remove(WallpaperFile());
    services.ApplyWallpaper = previous;
    UnregisterImageServices();
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(BrowserPanel, DropsFromTheOwnFolderDoNothingOthersCopyOrMove)
{
    // Move is the default when it is offered, Control turns it into a copy, and a copy-only drag
    // stays a copy.
    EXPECT_EQ(form->DropEffect(Qt::CopyAction, Qt::NoModifier), Qt::CopyAction);
    EXPECT_EQ(form->DropEffect(Qt::CopyAction | Qt::MoveAction, Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(form->DropEffect(Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier), Qt::CopyAction);
    // Dropped on the folder the file came from, nothing happens.
    form->DropFiles({folder + "/a.frs"}, Qt::MoveAction, folder);
    EXPECT_TRUE(QFileInfo::exists(folder + "/a.frs"));
    const QString other = dir.filePath("other");
    QDir().mkpath(other);
    WriteFile(other + "/x.frs", "x");
    WriteFile(other + "/y.frs", "y");
    form->DropFiles({other + "/x.frs", other + "/y.frs"}, Qt::CopyAction, folder);
    EXPECT_TRUE(QFileInfo::exists(folder + "/x.frs"));
    EXPECT_TRUE(QFileInfo::exists(other + "/x.frs"));
}

TEST_F(BrowserPanel, FilesDroppedOnAFolderEntryGoIntoThatFolder)
{
    // A list of one folder entry, so its row stays where it is while the list fills.
    folder = dir.filePath("drop");
    QDir().mkpath(folder + "/sub");
    const QString other = dir.filePath("other");
    QDir().mkpath(other);
    WriteFile(other + "/x.frs", "x");
    // Shown and sized so the row has an on-screen rectangle to drop onto.
    form->resize(300, 500);
    form->show();
    ASSERT_TRUE(form->SetFolder(folder));
    const QModelIndex sub = form->Model->index(folder + "/sub");
    QCoreApplication::processEvents();
    const QRect rect = form->Report->visualRect(sub);
    ASSERT_TRUE(rect.isValid());
    std::unique_ptr<QMimeData> data(FileListMimeData({other + "/x.frs"}, false));
    // Sent to the viewport at the row's centre.
    QDragEnterEvent enter(rect.center(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Report->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(rect.center()), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(form->Report->viewport(), &drop);
    // The drag offers both effects without a modifier, so the drop becomes a move.
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    // Posted events are delivered so any work the drop posted has run before the files are
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(folder + "/sub/x.frs"));
    EXPECT_FALSE(QFileInfo::exists(other + "/x.frs"));
}

TEST_F(BrowserPanel, PicturePreviewShrinksAndRetriesAPictureNotYetReadable)
{
    form->resize(240, 600);
    form->show();
    // A fixed area, so the expected preview size can be worked out with ShrinkToFit.
    form->ScrollBox1->setFixedSize(200, 150);
    QCoreApplication::processEvents();
    QImage picture(800, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + "/wide.png"));
    form->SetFilter(1);
    form->SelectPaths({folder + "/wide.png"});
    form->PreviewTimer();
    ASSERT_TRUE(form->Image1->isVisible());
    const QSize area = form->ScrollBox1->viewport()->size();
    // The pixmap has the shrunk size and fits the viewport's width.
    EXPECT_EQ(form->Image1->pixmap().size(), ShrinkToFit(QSize(800, 200), area));
    EXPECT_LE(form->Image1->pixmap().width(), area.width());
    EXPECT_TRUE(form->Image1->toolTip().startsWith(QString()));
    EXPECT_TRUE(form->Image1->toolTip().contains("800x200"));
    // A picture shown means no retry is pending.
    EXPECT_FALSE(form->Timer1->isActive());

    // Only the PNG signature, so the picture cannot be read yet. The preview hides, and the timer
    // starts again to retry.
    WriteFile(folder + "/half.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    form->SelectPaths({folder + "/half.png"});
    form->PreviewTimer();
    EXPECT_FALSE(form->Image1->isVisible());
    EXPECT_TRUE(form->Timer1->isActive());
}

// A large 1-bit picture: its preview mixes the two colours where they alternate pixel by pixel
// (instead of picking one of them here and there) and keeps a plain area's colour.
TEST_F(BrowserPanel, AShrunkOneBitPictureMixesItsColours)
{
    form->resize(240, 600);
    form->show();
    form->ScrollBox1->setFixedSize(230, 150);
    QCoreApplication::processEvents();
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    QImage picture(2000, 1000, QImage::Format_Mono);
    // Colour index 0 is red and 1 is blue.
    picture.setColorTable({red, blue});
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 2000; ++x)
            picture.setPixel(x, y, y < 500 ? (x + y) % 2 : 1); // a checkerboard over plain blue
    ASSERT_TRUE(picture.save(folder + "/mono.png"));
    // Checked so the test really covers a 1-bit picture read back from disk.
    ASSERT_EQ(QImage(folder + "/mono.png").format(), QImage::Format_Mono);
    form->SetFilter(1);
    form->SelectPaths({folder + "/mono.png"});
    form->PreviewTimer();
    ASSERT_TRUE(form->Image1->isVisible());
    const QImage shown = form->Image1->pixmap().toImage();
    ASSERT_EQ(shown.size(), ShrinkToFit(QSize(2000, 1000), form->ScrollBox1->viewport()->size()));
    // Each channel must be within 16 of the expected value.
    const auto near = [](QRgb a, int r, int g, int b) {
        return std::abs(qRed(a) - r) <= 16 && std::abs(qGreen(a) - g) <= 16 && std::abs(qBlue(a) - b) <= 16;
    };
    int mixed = 0, plain = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y);
            // Rows next to the border between the halves are skipped, since their pixels may mix
            // both halves.
            if (y < shown.height() / 2 - 1)
                mixed += near(c, 128, 0, 128);
            else if (y > shown.height() / 2 + 1)
                plain += near(c, 0, 0, 255);
        }
    }
    // Every checked pixel must match. The checkerboard averages to (128, 0, 128), half red and
    // half blue.
    EXPECT_EQ(mixed, shown.width() * (shown.height() / 2 - 1));
    // The lower count leaves out the rows near the border: height - height / 2 - 2 rows.
    EXPECT_EQ(plain, shown.width() * (shown.height() - shown.height() / 2 - 2));
}

TEST_F(BrowserPanel, SpotPreviewRendersIntoTheBrowsersOwnDocument)
{
    form->show();
    QCoreApplication::processEvents();
    form->SelectPaths({folder + "/a.frs"});
    form->PreviewTimer();
    ASSERT_NE(form->PreviewDocument, nullptr);
    EXPECT_TRUE(form->FPreview->isVisible());
    WaitForRender(form->PreviewDocument.get());
    // The preview document is 128 wide, and MaxIter comes from the spot file.
    EXPECT_EQ(form->PreviewDocument->Width, 128);
    EXPECT_EQ(form->PreviewDocument->GetMaxIter(), 20);
    // The same unchanged spot is not rendered again; another file frees the document.
    TCustomFractal *first = form->PreviewDocument.get();
    form->PreviewTimer();
    // The same unchanged spot keeps its document object.
    EXPECT_EQ(form->PreviewDocument.get(), first);
    form->SelectPaths({folder + "/b.frp"});
    form->PreviewTimer();
    // Selecting a palette frees the document and hides the preview.
    EXPECT_EQ(form->PreviewDocument, nullptr);
    EXPECT_FALSE(form->FPreview->isVisible());

    // Quaternion spots preview with 200 march steps, attractor spots with 300000 points.
    RegisterQuaternionDocuments();
    RegisterAttractorDocuments();
    WriteFile(folder + "/q.fr4", "[Fractal]\nNumber=0\n[Quaternion]\nStepBig=30\n");
    form->SelectPaths({folder + "/q.fr4"});
    form->PreviewTimer();
    auto *quat = dynamic_cast<TQuatFractal *>(form->PreviewDocument.get());
    ASSERT_NE(quat, nullptr);
    // The file asks for 30 steps, but the preview uses 200.
    EXPECT_EQ(quat->Block.StepBig, 200);
    WaitForRender(quat);
    WriteFile(folder + "/a.fr3", "[Fractal]\nIFSNumber=3\n");
    form->SelectPaths({folder + "/a.fr3"});
    form->PreviewTimer();
    auto *attractor = dynamic_cast<T3dFractal *>(form->PreviewDocument.get());
    ASSERT_NE(attractor, nullptr);
    EXPECT_EQ(attractor->GetMaxIter(), 300000);
    // Stopped so its render does not outlive the test.
    form->PreviewDocument->Stop();
}

TEST_F(BrowserPanel, SettingsAreWrittenAndReadBack)
{
    const QString ini = ProfileFolder + "fractal.ini";
    form->SetFilter(1);
    // View style 0 is saved as LastState 0.
    form->SetViewStyle(0);
    // Triggering the item once turns SilentDel on.
    form->Item("mnSilentDel")->trigger();
    form->SaveBrowserSettings(ini);
    const IniFile written(ini);
    EXPECT_EQ(written.readString("BrowserForm", "ListDir", ""), folder);
    EXPECT_EQ(written.readInteger("BrowserForm", "FileFilter", -1), 1);
    EXPECT_EQ(written.readInteger("BrowserForm", "LastState", -1), 0);
    EXPECT_TRUE(written.readBool("BrowserForm", "SilentDel", false));

    TBrowserForm again(nullptr);
    again.LoadBrowserSettings(ini);
    // The new form checks the menu items that match the settings it read.
    EXPECT_TRUE(again.Item("mnFilter1")->isChecked());
    EXPECT_TRUE(again.Item("Icon0")->isChecked());
    EXPECT_TRUE(again.Settings.SilentDel);
    // Read back, the path label shows the folder without padding.
    EXPECT_EQ(again.Panel4->text(), folder);
}

// ---- with the main window ----------------------------------------------------------------------------------------

class BrowserInMainWindow : public MainWindowTest
{
protected:
    // A list folder the browser shows at start-up, holding one spot; returns the spot's path.
    QString ListWithSpot(const QString &list, const QString &name)
    {
        QDir().mkpath(list);
        // A profile whose [View] asks for the browser at start and whose [BrowserForm] points it
        // at the list folder.
        WriteIni("[View]\nFileNavigator=1\n[BrowserForm]\nListDir=" + list.toLocal8Bit() + "\n");
        const QString spot = list + "/" + name;
        WriteFile(spot, "[Fractal]\nNumber=0\n[DrawSize]\nX_Size=200\nY_Size=100\n");
        // The Mandel kind opens the test form class; each test resets it at its end.
        RegisterFractalFormClass(TDocumentKind::Mandel, TCustomFractalForm::ClassOf<TTestForm>("TTestForm"));
        RegisterBrowserForm();
        return spot;
    }
};

TEST_F(BrowserInMainWindow, DoubleClickOnASpotOpensItThroughTheMainWindow)
{
    const QString list = dir.filePath("list");
    const QString spot = ListWithSpot(list, "Spot.FRS");
    {
        TMVMainForm main;
        // [View] FileNavigator shows the browser at once, with the window list toggle enabled.
        auto *browser = main.findChild<TBrowserForm *>();
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(browser->IsShown());
        EXPECT_TRUE(main.BrowserPanel()->isVisibleTo(&main));
        EXPECT_TRUE(main.Command("tbFileBrowser")->isChecked());
        // The window list command is on only while the browser is shown.
        EXPECT_TRUE(main.Command("mnWindowList")->isEnabled());
        EXPECT_EQ(browser->Folder(), list);
        // The animation writer rests the list through the service.
        Service<IFileBrowser>()->SetFileListWatch(false);
        EXPECT_FALSE(browser->FileListWatching());
        Service<IFileBrowser>()->SetFileListWatch(true);
        EXPECT_TRUE(browser->FileListWatching());

        browser->SelectPaths({spot});
        // The view's double-click signal is emitted directly.
        emit browser->Report->doubleClicked(browser->Model->index(spot));
        ASSERT_EQ(main.FractalWindows().size(), 1);
        EXPECT_EQ(main.FractalWindows()[0]->Fractal->FileName, spot);

        // Hiding writes the settings; the exit writes them while shown.
        main.Command("tbFileBrowser")->trigger();
        EXPECT_FALSE(browser->IsShown());
        EXPECT_FALSE(main.BrowserPanel()->isVisibleTo(&main));
        EXPECT_FALSE(main.Command("mnWindowList")->isEnabled());
        // Hiding also turns off the FileNavigator switch in the main settings.
        EXPECT_FALSE(MainSettings().FileNavigator);
        EXPECT_EQ(IniFile(profile + "fractal.ini").readString("BrowserForm", "ListDir", ""), list);

        // Shown again in another folder: the exit keeps both the panel's settings and its switch.
        main.Command("tbFileBrowser")->trigger();
        ASSERT_TRUE(browser->IsShown());
        QDir().mkpath(list + "/Deeper");
        ASSERT_TRUE(browser->SetFolder(list + "/Deeper"));
        // Marked unchanged so closing asks no question.
        for (TCustomFractalForm *f : main.FractalWindows())
            f->Modified = false;
        ASSERT_TRUE(main.CloseFractalWindows());
        // The block ends the main window before the saved file is read.
        main.FormClose();
    }
    const IniFile saved(profile + "fractal.ini");
    EXPECT_EQ(saved.readString("BrowserForm", "ListDir", ""), list + "/Deeper");
    // The exit writes the switch as on, because the browser was shown again.
    EXPECT_TRUE(saved.readBool("View", "FileNavigator", false));
    // The service and the form class are reset so later tests start without them.
    RegisterService<IFileBrowser>(nullptr);
    RegisterFractalFormClass(TDocumentKind::Mandel, TFractalFormClass());
}

TEST_F(BrowserInMainWindow, CtrlF4ClosesTheActiveWindowUnlessTheListHasTheKeyboard)
{
    const QString list = dir.filePath("list");
    const QString spot = ListWithSpot(list, "a.frs");
    TMVMainForm *main = NewMainForm();
    main->show();
    QApplication::setActiveWindow(main);
    auto *browser = main->findChild<TBrowserForm *>();
    ASSERT_NE(browser, nullptr);
    QStringList viewed;
    // Viewing a spot as text reaches one of these two recorders; each records the path.
    browser->OpenWithDesktop = [&](const QString &p) {
        viewed << p;
        return true;
    };
    browser->StartProgram = [&](const QString &, const QStringList &args) {
        viewed << args.last();
        return true;
    };
    TCustomFractalForm *w = main->OpenFile(spot);
    ASSERT_NE(w, nullptr);
    QPointer<TCustomFractalForm> guard(w);
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    // The sub-window's menu shows the key at its Close.
    QStringList closeKeys;
    for (const QAction *a : sub->systemMenu()->actions())
        if (QString(a->text()).remove('&') == "Close")
            closeKeys << a->shortcut().toString(QKeySequence::PortableText);
    EXPECT_EQ(closeKeys, QStringList{"Ctrl+F4"});

    // The list has the keyboard: the key is the list's own (the spot shown as text).
    browser->SelectPaths({spot});
    browser->Report->setFocus();
    DeliverKey(browser->Report, Qt::Key_F4, Qt::ControlModifier);
    // The fractal window survives, because the list took the key.
    EXPECT_TRUE(guard);
    EXPECT_EQ(viewed, QStringList{spot});

    // In the changed fractal window the key closes it through its close question.
    w->PushUndo();
    w->PaintBox1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->PaintBox1);
    prompts.answer(PromptAnswer::Cancel);
    // Cancel keeps the window open.
    DeliverKey(w->PaintBox1, Qt::Key_F4, Qt::ControlModifier);
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "This fractal was changed. Do you want to save before closing?");
    ASSERT_TRUE(guard);
    prompts.answer(PromptAnswer::No);
    DeliverKey(w->PaintBox1, Qt::Key_F4, Qt::ControlModifier);
    // The closed window is deleted only once the posted deferred deletes run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    // The list saw the key only the first time.
    EXPECT_EQ(viewed.size(), 1);
    CloseMainForm();
    RegisterService<IFileBrowser>(nullptr);
    RegisterFractalFormClass(TDocumentKind::Mandel, TFractalFormClass());
}

} // namespace
