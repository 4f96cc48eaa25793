// The main window's services to fractal windows: saving images (formats, the large-image road,
// sign, antialiasing, thumbnails), the automatic spot, spots, palettes, the clipboard, the
// height-field export, the wallpaper and landscape roads.
#include "app/fractalformhost.h"
#include "tests/support/scriptedprompts.h"
#include "app/mainservices.h"
#include "app/mainsettings.h"
#include "app/mvsavedialog.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "engine/fpal.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "tests/app/fractalformfakes.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test starts from reset main settings with the spot question, antialiasing and the default
// sign all off. ProfileFolder points at a fresh temporary directory, spots use name format 0 and
// take the image's name, and the default sign options are reset. Paths added to the recent files
// are collected in recent, and TearDown puts back only ProfileFolder.
class Services : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetMainSettings();
        MainSettings().AskSpotSave = false;
        MainSettings().AntiAliasing = false;
        MainSettings().SignDefaultVal = false;
        savedProfile = ProfileFolder;
        ProfileFolder = folder();
        SpotNameFormat = 0;
        AssignImgNameToSpot = true;
        DefaultSignOptions = TSignOptions{};
        services.AddRecentFile = [this](const QString &p) { recent << p; };
    }
    void TearDown() override { ProfileFolder = savedProfile; }

    QString folder() const { return dir.path() + QStringLiteral("/"); }
    // Builds a calculated test document of the given size, owned by the caller.
    std::unique_ptr<TTestFractal> Document(int w, int h)
    {
        auto doc = std::make_unique<TTestFractal>(nullptr);
        doc->SetFractalSize(w, h);
        doc->Calculate();
        return doc;
    }
    // Scripts the image save dialog: the file, the filter and what else the user does.
    void Choose(ScriptedPrompts &prompts, const QString &file, int filterIndex,
                std::function<void(TMVSaveDialog &)> more = {})
    {
        // Runs in place of the modal save dialog. A filterIndex of 1 or more selects the filter at
        // that one-based position, while 0 keeps the default. It then picks the file, runs the
        // extra checks and returns Accepted.
        prompts.dialog([file, filterIndex, more](QDialog &d) {
            auto &dlg = dynamic_cast<TMVSaveDialog &>(d);
            if (filterIndex > 0)
                dlg.selectNameFilter(dlg.nameFilters().value(filterIndex - 1));
            dlg.selectFile(file);
            if (more)
                more(dlg);
            return static_cast<int>(QDialog::Accepted);
        });
    }

    QTemporaryDir dir;
    QString savedProfile;
    TMainServices services;
    QStringList recent;
};

TEST_F(Services, LargeImageOffersOnlyBitmapsAndIsNeverSigned)
{
    // 12000 wide counts as a large image. The dialog offers only bitmaps, and the sign and
    // antialiasing boxes stay disabled, although the default sign is on and needs only width 100.
    auto doc = Document(12000, 300);
    DefaultSignOptions.Enabled = true;
    DefaultSignOptions.ImageWidth = 100;
    doc->Sign.Text = QStringLiteral("signed");
    ScriptedPrompts prompts;
    Choose(prompts, folder() + QStringLiteral("big"), 0, [](TMVSaveDialog &dlg) {
        EXPECT_EQ(dlg.nameFilters(), QStringList({QStringLiteral("Windows bitmap (*.bmp)")}));
        EXPECT_FALSE(dlg.Options()->CheckBox1->isEnabled());
        EXPECT_FALSE(dlg.Options()->CheckBox1->isChecked());
        EXPECT_FALSE(dlg.Options()->CheckBox3->isEnabled());
    });
    services.SaveImage(doc.get());
    // The .bmp extension is added to the typed name. With no sign drawn, the far corner keeps the
    // document's pure red.
    QImage written(folder() + QStringLiteral("big.bmp"));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(12000, 300));
    // No sign: every pixel keeps the document's colour.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32).pixel(11990, 290), qRgb(255, 0, 0));
}

TEST_F(Services, FormatFollowsTheFilterNotTheTypedExtension)
{
    auto doc = Document(40, 30);
    ScriptedPrompts prompts;
    // The typed name ends in .jpeg, but filter 1, JPEG, decides: the file is written as
    // picture.jpg in JPEG format, and DefImageType becomes 1.
    Choose(prompts, folder() + QStringLiteral("picture.jpeg"), 1);
    services.SaveImage(doc.get());
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("picture.jpg")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("picture.jpeg")));
    EXPECT_EQ(QImageReader(folder() + QStringLiteral("picture.jpg")).format(), QByteArray("jpeg"));
    EXPECT_EQ(MainSettings().DefImageType, 1);

    // Filters 2 to 4 are bitmap, GIF and PNG. Each save checks the real format and the size, and
    // that DefImageType follows the filter.
    const struct
    {
        int index;
        const char *name, *format;
    } rows[] = {{2, "b.bmp", "bmp"}, {3, "g.gif", "gif"}, {4, "p.png", "png"}};
    for (const auto &r : rows) {
        Choose(prompts, folder() + QString::fromLatin1(r.name), r.index);
        services.SaveImage(doc.get());
        QImageReader reader(folder() + QString::fromLatin1(r.name));
        EXPECT_EQ(reader.format(), QByteArray(r.format)) << r.name;
        EXPECT_EQ(reader.size(), QSize(40, 30)) << r.name;
        EXPECT_EQ(MainSettings().DefImageType, r.index);
    }
    // The next dialog starts in the folder of the last image, with its filter.
    EXPECT_EQ(QDir(services.BMPSaveDlg().InitialDir), QDir(dir.path()));
    EXPECT_EQ(services.BMPSaveDlg().FilterIndex, 4);
}

TEST_F(Services, ThumbnailLiesBesideTheImage)
{
    // Thumb size 0 with the suffix _tb and no prefix: a 1000 × 333 PNG gets ab_tb.png beside it at
    // 150 × 49, since 333 × 150 / 1000 = 49.95 is cut down to 49.
    auto doc = Document(1000, 333);
    MainSettings().ThumbSize = 0;
    MainSettings().ThumbFile = QStringLiteral("_tb");
    MainSettings().TextPrefix = false;
    ScriptedPrompts prompts;
    Choose(prompts, folder() + QStringLiteral("ab.png"), 4,
           [](TMVSaveDialog &dlg) { dlg.Options()->TbCheck->setChecked(true); });
    services.SaveImage(doc.get());
    QImage thumb(folder() + QStringLiteral("ab_tb.png"));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(150, 49));
    EXPECT_EQ(thumb.convertToFormat(QImage::Format_RGB32).pixel(75, 25), qRgb(255, 0, 0));
}

TEST(ThumbnailNames, RealLastExtensionAndAffix)
{
    // ThumbnailBaseName drops only the last extension and puts the affix in front when the flag is
    // true, behind otherwise; a name without an extension just gets the suffix. Thumb sizes 0, 1
    // and 2 give widths 150, 200 and 300, and 400 × 300 scales to 200 × 150.
    EXPECT_EQ(ThumbnailBaseName(QStringLiteral("/d/pic.jpeg"), QStringLiteral("_tb"), false), QStringLiteral("/d/pic_tb"));
    EXPECT_EQ(ThumbnailBaseName(QStringLiteral("/d/ab.png"), QStringLiteral("_tb"), false), QStringLiteral("/d/ab_tb"));
    EXPECT_EQ(ThumbnailBaseName(QStringLiteral("/d/a.b.png"), QStringLiteral("tb_"), true), QStringLiteral("/d/tb_a.b"));
    EXPECT_EQ(ThumbnailBaseName(QStringLiteral("plain"), QStringLiteral("_tb"), false), QStringLiteral("plain_tb"));
    EXPECT_EQ(ThumbnailSize(0, 1000, 333), QSize(150, 49));
    EXPECT_EQ(ThumbnailSize(1, 400, 300), QSize(200, 150));
    EXPECT_EQ(ThumbnailSize(2, 3000, 1), QSize(300, 1)); // never 0 rows
}

TEST_F(Services, SignAndAntialiasingGiveAHalfSizeSignedImage)
{
    // A white 800 × 600 image with a black sign at position 0; the sign needs a saved width of
    // 300.
    auto doc = Document(800, 600);
    doc->colour = TBGR{255, 255, 255};
    doc->Calculate();
    DefaultSignOptions.ImageWidth = 300;
    doc->Sign.Text = QStringLiteral("MMMMMMMM");
    doc->Sign.FontSize = 20;
    doc->Sign.FontColor = 0; // black on white
    doc->Sign.Position = 0;
    ScriptedPrompts prompts;
    // The sign is ticked first, then antialiasing. The halved width of 400 still meets 300, so the
    // tick survives, and level index 1 is picked.
    Choose(prompts, folder() + QStringLiteral("signed.png"), 4, [](TMVSaveDialog &dlg) {
        TMVSaveOptionsPanel &o = *dlg.Options();
        EXPECT_TRUE(o.CheckBox1->isEnabled());
        o.CheckBox1->setChecked(true);
        o.CheckBox3->setChecked(true); // 400 >= 300: the sign stays
        EXPECT_TRUE(o.CheckBox1->isChecked());
        o.Combo1->setCurrentIndex(1);
    });
    // After the save the default sign is enabled, and the level choice stays in the dialog's
    // options for the next save.
    services.SaveImage(doc.get());
    EXPECT_TRUE(DefaultSignOptions.Enabled);
    EXPECT_EQ(services.BMPSaveDlg().Options()->Combo1Index(), 1);
    QImage written(folder() + QStringLiteral("signed.png"));
    ASSERT_EQ(written.size(), QSize(400, 300));
    written = written.convertToFormat(QImage::Format_RGB32);
    // The test looks for dark sign pixels in the top-left 200 × 60 area and expects the
    // bottom-right corner to stay white.
    int dark = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            dark += qGray(written.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
    EXPECT_EQ(written.pixel(390, 290), qRgb(255, 255, 255));
}

TEST_F(Services, CancelWritesNothing)
{
    // A rejected dialog writes no file and saves no spot.
    auto doc = Document(20, 20);
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &) { return static_cast<int>(QDialog::Rejected); });
    services.SaveImage(doc.get());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(doc->saves, 0);
}

TEST_F(Services, UntitledProposesTheDefaultNameInTheBrowserFolder)
{
    // With no file name, the dialog proposes Untitled in the folder that BrowserFolder returns.
    // Even after a cancel, the document's name becomes UNTITLED.
    auto doc = Document(20, 20);
    doc->FileName = QString();
    services.BrowserFolder = [this] { return dir.path(); };
    ScriptedPrompts prompts;
    prompts.dialog([this](QDialog &d) {
        auto &dlg = dynamic_cast<TMVSaveDialog &>(d);
        EXPECT_EQ(dlg.FileName, QStringLiteral("Untitled"));
        EXPECT_EQ(dlg.InitialDir, dir.path());
        return static_cast<int>(QDialog::Rejected);
    });
    services.SaveImage(doc.get());
    EXPECT_EQ(doc->FileName, QStringLiteral("UNTITLED"));
}

// ---- the automatic spot ------------------------------------------------------------------------

TEST_F(Services, AutoSaveSpotRoads)
{
    // a.tst stands for the document's own spot, b.tst for the spot named after the image.
    const QString a = folder() + QStringLiteral("a.tst"), b = folder() + QStringLiteral("b.tst");
    {
        // Image names off, a named document: its own spot again, no question.
        AssignImgNameToSpot = false;
        auto doc = Document(10, 10);
        doc->FileName = a;
        ScriptedPrompts prompts;
        // AutoSaveSpot writes a.tst and returns true without a question, since b.tst does not
        // exist yet.
        EXPECT_TRUE(services.AutoSaveSpot(*doc, b));
        EXPECT_EQ(doc->FileName, a);
        EXPECT_TRUE(QFileInfo::exists(a));
        EXPECT_FALSE(QFileInfo::exists(b));
        EXPECT_TRUE(prompts.calls().empty());
    }
    // Creates an empty b.tst so that the following blocks meet an existing file.
    QFile(b).open(QIODevice::WriteOnly);
    {
        // An untitled document onto an existing spot: asked; No keeps everything.
        auto doc = Document(10, 10);
        doc->FileName = QStringLiteral("UNTITLED");
        ScriptedPrompts prompts;
        prompts.answer(PromptAnswer::No);
        // The overwrite question quotes the full path. No makes AutoSaveSpot return false, and
        // nothing is written: the file stays at size 0.
        EXPECT_FALSE(services.AutoSaveSpot(*doc, b));
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].text, QStringLiteral("Overwrite ") + b + QStringLiteral(" ?"));
        EXPECT_EQ(doc->FileName, QStringLiteral("UNTITLED"));
        EXPECT_EQ(doc->saves, 0);
        EXPECT_EQ(QFileInfo(b).size(), 0);
    }
    {
        // Image names on: Yes takes the image's name.
        AssignImgNameToSpot = true;
        auto doc = Document(10, 10);
        doc->FileName = a;
        ScriptedPrompts prompts;
        prompts.answer(PromptAnswer::Yes);
        // Yes overwrites b.tst with the spot, renames the document to it and adds it to the recent
        // files.
        EXPECT_TRUE(services.AutoSaveSpot(*doc, b));
        EXPECT_EQ(doc->FileName, b);
        EXPECT_GT(QFileInfo(b).size(), 0);
        EXPECT_EQ(recent.last(), b);
    }
    {
        // A spot that cannot be written: reported, and the document keeps its name.
        auto doc = Document(10, 10);
        doc->FileName = a;
        // failSave makes the test document's save fail. AutoSaveSpot then returns false with an
        // error prompt as its last call, and neither renames the document nor touches the recent
        // list.
        doc->failSave = true;
        const QStringList recentBefore = recent;
        ScriptedPrompts prompts;
        prompts.answer(PromptAnswer::Yes);
        EXPECT_FALSE(services.AutoSaveSpot(*doc, b));
        EXPECT_EQ(doc->FileName, a);
        EXPECT_EQ(recent, recentBefore);
        ASSERT_FALSE(prompts.calls().empty());
        EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error);
    }
}

TEST_F(Services, ImageIsSavedWhenTheSpotIsKeptOrFails)
{
    // With the spot question on and a spot save that fails, SaveImage still writes x.png, and an
    // error prompt is among the recorded calls.
    auto doc = Document(16, 16);
    doc->failSave = true;
    MainSettings().AskSpotSave = true;
    ScriptedPrompts prompts;
    Choose(prompts, folder() + QStringLiteral("x.png"), 4);
    services.SaveImage(doc.get());
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("x.png")));
    bool reported = false;
    for (const auto &c : prompts.calls())
        reported |= c.icon == PromptIcon::Error;
    EXPECT_TRUE(reported);
}

// ---- spots, palettes, clipboard, export ------------------------------------------------------

TEST_F(Services, SaveSpotAsWithCommentsAndBatch)
{
    // SaveSpotAs shows the earlier comment and stores a blank one as "no comments". With CheckBox1
    // ticked, the path goes to AddSpotToBatch as well as to the recent files.
    auto doc = Document(10, 10);
    doc->Comment = QStringLiteral("was");
    QStringList batch;
    services.AddSpotToBatch = [&](const QString &p) { batch << p; };
    ScriptedPrompts prompts;
    const QString spot = folder() + QStringLiteral("s.tst");
    prompts.dialog([spot](QDialog &d) {
        auto &dlg = dynamic_cast<TMVSaveSpotDialog &>(d);
        EXPECT_EQ(dlg.Options()->CommentsEdit->text(), QStringLiteral("was"));
        EXPECT_TRUE(dlg.Options()->CheckBox1->isEnabled());
        dlg.Options()->CommentsEdit->setText(QStringLiteral("   "));
        dlg.Options()->CheckBox1->setChecked(true);
        dlg.selectFile(spot);
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(services.SaveSpotAs(doc.get(), QStringLiteral("Test spots (*.tst)"), QStringLiteral("tst")));
    EXPECT_EQ(doc->FileName, spot);
    EXPECT_EQ(doc->Comment, QStringLiteral("no comments"));
    EXPECT_EQ(batch, QStringList({spot}));
    EXPECT_EQ(recent, QStringList({spot}));

    // A cancel returns false and saves nothing, so saves stays at 1.
    prompts.dialog([](QDialog &) { return static_cast<int>(QDialog::Rejected); });
    EXPECT_FALSE(services.SaveSpotAs(doc.get(), QStringLiteral("Test spots (*.tst)"), QStringLiteral("tst")));
    EXPECT_EQ(doc->saves, 1);

    // A save that fails takes neither the new name nor a place in the recent files or the batch.
    doc->failSave = true;
    const QString other = folder() + QStringLiteral("t.tst");
    prompts.dialog([other](QDialog &d) {
        dynamic_cast<TMVSaveSpotDialog &>(d).selectFile(other);
        return static_cast<int>(QDialog::Accepted);
    });
    // With failSave the error escapes as std::runtime_error, and the name, the batch and the
    // recent list all keep their earlier values.
    EXPECT_THROW(services.SaveSpotAs(doc.get(), QStringLiteral("Test spots (*.tst)"), QStringLiteral("tst")),
                 std::runtime_error);
    EXPECT_EQ(doc->FileName, spot);
    EXPECT_EQ(batch, QStringList({spot}));
    EXPECT_EQ(recent, QStringList({spot}));
}

TEST_F(Services, PaletteFromASpotFileAndFromAnUnreadableFile)
{
    // A palette with non-default contrast and saturation is written to a .frs spot file, to be
    // read back by LoadPalette.
    TFPal source;
    source.Contrast = 17;
    source.Saturation = 55;
    const QString spot = folder() + QStringLiteral("fixture.frs");
    source.SaveToFile(spot);
    TFPal target;
    ScriptedPrompts prompts;
    // prompts.file scripts the answer of the next file chooser.
    prompts.file(spot);
    EXPECT_TRUE(services.LoadPalette(target));
    EXPECT_EQ(target.Contrast, 17);
    EXPECT_EQ(target.Saturation, 55);
    // Remembered in fractal.ini at once.
    IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
    // The folder of the loaded palette is stored under Explorer/PalOpenPath in fractal.ini.
    EXPECT_EQ(QDir(ini.readString(QStringLiteral("Explorer"), QStringLiteral("PalOpenPath"), {})), QDir(dir.path()));

    // A folder is no palette: the message, nothing loaded.
    QDir().mkpath(folder() + QStringLiteral("folder.frp"));
    TFPal other;
    prompts.file(folder() + QStringLiteral("folder.frp"));
    // A directory with a palette's name fails to load. LoadPalette returns false, the error
    // message starts with the text checked below, and the target keeps its default contrast.
    EXPECT_FALSE(services.LoadPalette(other));
    ASSERT_FALSE(prompts.calls().empty());
    EXPECT_TRUE(prompts.calls().back().text.startsWith(QStringLiteral("Error message is:\r\n")));
    EXPECT_EQ(other.Contrast, TFPal().Contrast);
    // Cancel.
    EXPECT_FALSE(services.LoadPalette(other));
}

TEST_F(Services, PaletteSave)
{
    // The first save proposes a name that is neither empty nor the p.frp chosen afterwards.
    TFPal pal;
    pal.Contrast = 9;
    ScriptedPrompts prompts;
    const QString file = folder() + QStringLiteral("p.frp");
    prompts.file(file);
    services.SavePalette(pal);
    TFPal back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.Contrast, 9);
    EXPECT_EQ(prompts.calls().back().caption, QStringLiteral("Save current palette..."));
    EXPECT_NE(prompts.proposedNames().back(), QString()); // nothing saved before: a new name
    EXPECT_NE(prompts.proposedNames().back(), QStringLiteral("p.frp"));

    // The next saves (both cancelled here) propose the name used last, in its folder.
    for (int i = 0; i < 2; ++i) {
        // Every later save proposes p.frp and passes its folder in the call's text.
        services.SavePalette(pal);
        EXPECT_EQ(prompts.proposedNames().back(), QStringLiteral("p.frp"));
        EXPECT_EQ(QDir(prompts.calls().back().text), QDir(folder()));
    }

    // A palette that could not be written is not the one saved last.
    prompts.file(folder() + QStringLiteral("missing/q.frp"));
    // A file in a folder that does not exist throws IniWriteError. The next proposal is still
    // p.frp, so a failed write does not replace the last saved name.
    EXPECT_THROW(services.SavePalette(pal), IniWriteError);
    services.SavePalette(pal);
    EXPECT_EQ(prompts.proposedNames().back(), QStringLiteral("p.frp"));
}

TEST_F(Services, ClipboardHoldsTheImage)
{
    // TBGR holds blue 10, green 200 and red 30, so the clipboard pixels read as qRgb(30, 200, 10)
    // at both corners.
    auto doc = Document(24, 16);
    doc->colour = TBGR{10, 200, 30};
    doc->Calculate();
    services.CopyImageToClipboard(doc.get());
    const QImage clip = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(clip.size(), QSize(24, 16));
    EXPECT_EQ(clip.pixel(0, 0), qRgb(30, 200, 10));
    EXPECT_EQ(clip.pixel(23, 15), qRgb(30, 200, 10));
}

TEST_F(Services, ExportTerragenRemembersTheName)
{
    // The export writes height.ter under the chosen base name, while ExportFileName keeps the name
    // as typed, .xyz included.
    auto doc = Document(8, 8);
    ScriptedPrompts prompts;
    prompts.file(folder() + QStringLiteral("height.xyz"));
    services.ExportGraymap(doc.get());
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("height.ter")));
    EXPECT_EQ(MainSettings().ExportFileName, QStringLiteral("height.xyz"));
    EXPECT_EQ(prompts.calls().back().caption, QStringLiteral("Export image to graymap..."));
}

// ---- wallpaper, landscape, untitled names, host --------------------------------------------------

TEST(Wallpaper, DesktopCommandsByMode)
{
    // WallpaperCommands picks commands by desktop name. For GNOME, mode 2 gives three gsettings
    // calls: the first passes the image as a file URL, and the third sets picture-options to
    // stretched. MATE mode 0 ends its second command with wallpaper, and an unknown desktop gives
    // no commands.
    const auto stretch = WallpaperCommands(QStringLiteral("ubuntu:GNOME"), QStringLiteral("/p/w.bmp"), 2);
    ASSERT_EQ(stretch.size(), 3u);
    EXPECT_EQ(stretch[0].Program, QStringLiteral("gsettings"));
    EXPECT_EQ(stretch[0].Arguments.last(), QStringLiteral("file:///p/w.bmp"));
    EXPECT_EQ(stretch[2].Arguments,
              QStringList({"set", "org.gnome.desktop.background", "picture-options", "stretched"}));
    EXPECT_EQ(WallpaperCommands(QStringLiteral("MATE"), QStringLiteral("/p/w.bmp"), 0)[1].Arguments.last(),
              QStringLiteral("wallpaper"));
    EXPECT_TRUE(WallpaperCommands(QStringLiteral("X-Unknown"), QStringLiteral("/p/w.bmp"), 1).empty());
}

TEST_F(Services, WallpaperNotAvailableKeepsTheImageInThePicturesFolder)
{
    // Test mode makes QStandardPaths resolve to test locations, so the wallpaper file lands
    // outside the user's real pictures folder; the mode is switched off again at the end.
    QStandardPaths::setTestModeEnabled(true);
    auto doc = Document(20, 20);
    int mode = -1;
    // ApplyWallpaper records the mode it is given and reports failure.
    services.ApplyWallpaper = [&](const QString &, int m) {
        mode = m;
        return false;
    };
    ScriptedPrompts prompts;
    services.SetWallpaper(doc.get(), 2); // No: nothing
    EXPECT_EQ(mode, -1);
    prompts.answer(PromptAnswer::Yes);
    // With Yes, the image is written as Fractal Wallpaper.bmp and ApplyWallpaper gets mode 2.
    // Because that fails, the last message names the written file.
    services.SetWallpaper(doc.get(), 2);
    EXPECT_EQ(mode, 2);
    const QString file = WallpaperFile();
    EXPECT_TRUE(file.endsWith(QStringLiteral("/Fractal Wallpaper.bmp")));
    EXPECT_EQ(QImage(file).size(), QSize(20, 20));
    EXPECT_TRUE(prompts.calls().back().text.contains(file));
    QFile::remove(file);
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(Services, LandscapeProjectWithoutTheLibraryShowsWhereToGetIt)
{
    ScriptedPrompts prompts;
    QString shown;
    // The scripted dialog records its title. Opening a .tvx project shows the Terravel library
    // dialog.
    prompts.dialog([&](QDialog &d) {
        shown = d.windowTitle();
        return 1;
    });
    services.OpenLandscapeProject(folder() + QStringLiteral("p.tvx"));
    EXPECT_EQ(shown, QStringLiteral("Terravel library"));
}

TEST_F(Services, SignPreviewIsDrawnOverTheImageUntilItChanges)
{
    // The form needs the window messages set up and a temporary folder for its files. The options
    // are reset at the end of the test.
    InitWindowMessages();
    FractalFormOptions().TempFolder = folder();
    auto *form = TCustomFractalForm::CreateSized<TTestForm>(200, 100);
    form->Doc()->colour = TBGR{255, 255, 255};
    form->Doc()->Calculate();
    services.ActiveForm = [form] { return form; };
    TSignOptions sign;
    sign.Text = QStringLiteral("MMMMMMMM");
    sign.FontSize = 20;
    sign.FontColor = 0;
    sign.Position = 0;
    sign.ImageWidth = 0;
    // Counts dark pixels in the top-left 150 × 50 of the painted form, where a sign at position 0
    // appears.
    const auto darkPixels = [form] {
        const QImage shot = form->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 150; ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        return dark;
    };
    // PreviewSign draws over the active form and recolors the document, yet the document's own
    // pixels stay white.
    services.PreviewSign(sign);
    EXPECT_GT(darkPixels(), 0);
    EXPECT_GT(form->Doc()->recolors, 0);
    // Never drawn into the image itself.
    EXPECT_EQ(form->Doc()->GetPixelColor(5, 95), (TBGR{255, 255, 255}));
    // The image changes: the preview is gone.
    form->Doc()->colour = TBGR{250, 250, 250};
    form->Doc()->Calculate();
    EXPECT_EQ(darkPixels(), 0);
    // The check is repeated after pending events have run, so a deferred repaint does not bring
    // the preview back.
    QCoreApplication::processEvents();
    EXPECT_EQ(darkPixels(), 0);
    delete form;
    FractalFormOptions() = TFractalFormOptions{};
}

TEST(UntitledNames, LowestFreeNumber)
{
    // NextUntitledNameAmong compares names without regard to case and picks the lowest free
    // number. With 1 and 2 taken it gives 3; with only 2 taken, 1 is free.
    EXPECT_EQ(NextUntitledNameAmong({QStringLiteral("untitled 1"), QStringLiteral("untitled 2")}),
              QStringLiteral("Untitled 3"));
    EXPECT_EQ(NextUntitledNameAmong({QStringLiteral("untitled 2")}), QStringLiteral("Untitled 1"));
}

TEST_F(Services, HostPassesToTheInstalledServices)
{
    auto doc = Document(12, 12);
    // Registration installs the main services together with the image size, wallpaper and
    // landscape services. FractalFormHost forwards to them until UnregisterImageServices removes
    // them all.
    EXPECT_EQ(InstalledMainServices(), nullptr);
    RegisterImageServices();
    ASSERT_EQ(InstalledMainServices(), &MainServices());
    EXPECT_NE(Service<IImageSizeDialog>(), nullptr);
    EXPECT_NE(Service<IWallpaperService>(), nullptr);
    EXPECT_NE(Service<ILandscapeService>(), nullptr);
    FractalFormHost().CopyImageToClipboard(doc.get());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(12, 12));
    UnregisterImageServices();
    EXPECT_EQ(InstalledMainServices(), nullptr);
    EXPECT_EQ(Service<IWallpaperService>(), nullptr);
    // Without them a document service is a programming error, never a silent no-op.
    EXPECT_THROW(FractalFormHost().CopyImageToClipboard(doc.get()), std::logic_error);
}

} // namespace
