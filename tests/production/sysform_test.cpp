// The preferences dialog, offscreen: filling and closing, "now" and "close" controls, the
// clamps on show, saving and the recolour broadcast, choosers, the sign preview, the
// selection-box preview and page 9 through the dialog.
#include "production/sysform.h"
#include "tests/support/guitest.h"
#include "tests/support/scriptedprompts.h"

#include "app/fractalformhost.h"
#include "app/iconchooser.h"
#include "app/kowindowlist2.h"
#include "app/mvmainform.h"
#include "app/services.h"
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/startup.h"
#include "platform/inifile.h"
#include "production/preferences.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"
#include "tests/testpaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Values a hand-edited fractal.ini may hold, many of them outside the controls' lists.
const char kIni[] =
    "[Application]\nAutosave=1\nSaveToolbars=1\nConfirmExit=0\nConfirmProj=1\nAutoRecovery=0\nFastSaving=1\n"
    "Wallpapers=/Pics/Main.BMP\nWallpapers2=\n"
    "[SystemForm]\nSaveLastPos=1\nLeft=0\nTop=0\nFRSSize=0\nAskSpotSave=1\nAntiAliasing=0\nPrecision=7\nAlwDefPrec=1\n"
    "StartSpot=/Spots/Start.FRS\nBitmapBkgr=0\n"
    "[System]\nPriorityClass=2\nDecimalDigits=12\nShowHints=0\n"
    "[PaintBox]\nWidth=300\nHeight=200\n"
    "[Window]\nWndListHeight=30\nWndListColor=123456\n"
    "[Options]\nJpegQuality=83\nJpegProgressive=0\nGIFdithering=9\nGIFcolorreduction=12\nAntialiasingLevel=70\n"
    "QuickFR3=1\nQuickFR3iter=150000\nShift=500\nCtrlShift=0\nShiftShift=1\nAltShift=100\ndblClick=9\ndblCtrl=2\n"
    "dblShift=-1\nSpotNameFormat=15\nUNDOenabled=1\nMaxUNDOlevels=2000\nBlockDrawMode=11\nWheelForZoom=0\n"
    "WheelForNumbers=1\nPersistentBlock=0\nOutgoingBlock=1\nCrossedBlock=1\n"
    "[SignOptions]\nString=%name% (c)\nFontSize=0\nFontColor=77\nBrushStyle=5\nPosition=9\nImageWidth=100\nEnabled=1\n";

// Serialises the current global settings into an empty ini through SaveMainSettings and returns
// the text, so two calls can be compared byte for byte to show whether any key changed in between.
QByteArray Saved()
{
    IniFile out = IniFile::fromText(QByteArray());
    SaveMainSettings(out, true);
    return out.text();
}

// Each test gets its own temporary directory, settings reloaded from kIni, and a host whose
// callbacks only record what the dialog asks of the application: saves, broadcasts and sign
// previews.
class SysForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The XDG variables point into the temporary directory, so any folder the code derives
        // from them lands there and not in the user's own profile.
        qputenv("XDG_DATA_HOME", (tmp.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        qputenv("XDG_DATA_DIRS", (tmp.path() + "/sys").toUtf8());
        // Clears what an earlier test left before kIni is loaded on top.
        ResetMainSettings();
        // ProfileFolderChoices starts from this "not personal" state.
        MultiUsers = false;
        LoadMainSettings(IniFile::fromText(QByteArray(kIni)));
        // Counts every settings write; with failSave set the write throws IniWriteError, which is
        // how FailedSettingsWriteKeepsTheDialogOpen reaches the error prompt.
        host.SaveSettings = [this] {
            ++saves;
            if (failSave)
                throw IniWriteError(QStringLiteral("/ro/fractal.ini"));
        };
        host.Broadcast = [this](int message) { broadcasts.push_back(message); };
        // With activeWindow false, PreviewSign gets a prompt and never reaches host.PreviewSign.
        host.HasActiveWindow = [this] { return activeWindow; };
        host.PreviewSign = [this](const TSignOptions &sign) { previews.push_back(sign); };
    }
    void TearDown() override
    {
        // Resets again so the values a test changed do not reach later suites.
        ResetMainSettings();
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }
    // Builds the dialog with no parent and the fixture's host, then runs FormShow by hand; the
    // clamps checked in ClampsOnShow happen there.
    std::unique_ptr<TSysForm> Open()
    {
        auto f = std::make_unique<TSysForm>(nullptr, host);
        f->FormShow();
        return f;
    }

    QTemporaryDir tmp;
    // Answers prompts, file choosers and dialogs in the order they were queued, and records each
    // prompt's text and icon; a chooser with nothing queued counts as cancelled.
    ScriptedPrompts script;
    TSysFormHost host;
    int saves = 0;
    bool failSave = false;
    bool activeWindow = false;
    std::vector<int> broadcasts;
    std::vector<TSignOptions> previews;
};

TEST_F(SysForm, OpeningAndClosingChangesNoKey)
{
    // Snapshot taken before the dialog exists.
    const QByteArray before = Saved();
    auto f = Open();
    // Values outside the lists show no entry.
    EXPECT_EQ(f->ComboBox2->currentIndex(), -1);
    EXPECT_EQ(f->cFormat->currentIndex(), -1);
    EXPECT_EQ(f->ComboBox3->currentIndex(), -1);
    EXPECT_EQ(f->ComboBox5->currentIndex(), -1);
    EXPECT_EQ(f->ComboBox1->currentIndex(), -1); // 300 x 200 is not a listed square
    EXPECT_TRUE(f->CheckBox24->isChecked());     // SaveToolbars as stored
    EXPECT_TRUE(f->CheckBox24->isEnabled());
    f->reject(); // Esc and the title bar come here too
    EXPECT_EQ(f->result(), QDialog::Rejected);
    // Reject still saves once and broadcasts UM_RECOLOR, so every way of closing runs the same
    // close path.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(broadcasts, std::vector<int>{UM_RECOLOR});
    // Unchanged text: values the combo boxes could not show are written back as loaded, not
    // replaced by an index or a default.
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(DefaultImageWidth, 300);
    EXPECT_EQ(DefaultImageHeight, 200);
}

TEST_F(SysForm, MnemonicLabelsHaveTheirBuddies)
{
    auto f = Open();
    EXPECT_EQ(LabelsWithoutBuddy(f.get()).join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(SysForm, NowControlsApplyAtOnceCloseControlsAtClose)
{
    auto f = Open();
    // setCurrentIndex does not emit activated in Qt; only a user's pick does, so the test emits it
    // itself.
    f->ComboBox2->setCurrentIndex(3);
    emit f->ComboBox2->activated(3);
    EXPECT_EQ(FractalSettings().Precision, 3);
    // The slider shows quality divided by 5: position 19 gives 19 x 5 = 95.
    f->TrackBar2->setValue(19);
    EXPECT_EQ(FractalSettings().JpegQuality, 95);
    // Level 50 is shown as 50 / 100 with two decimals, "0.50".
    f->ScrollBar1->setValue(50);
    EXPECT_EQ(FractalSettings().AntialiasingLevel, 50);
    EXPECT_EQ(f->StaticText1->text(), QStringLiteral("0.50"));
    f->Edit1->setText(QStringLiteral("/X/New.frs"));
    EXPECT_EQ(StartSpot(), QStringLiteral("/X/New.frs"));
    // Entry 3 is the 200 x 200 square; picking a size also turns "get from spot" off.
    f->ComboBox1->setCurrentIndex(3);
    emit f->ComboBox1->activated(3);
    EXPECT_FALSE(FRSSize());
    EXPECT_EQ(DefaultImageWidth, 200);
    EXPECT_EQ(DefaultImageHeight, 200);
    // "Get from spot" keeps the size for later.
    emit f->ComboBox1->activated(0);
    EXPECT_TRUE(FRSSize());
    EXPECT_EQ(DefaultImageWidth, 200);

    // These four controls apply only at close: until FormClose the globals still hold kIni's
    // AlwDefPrec=1, WheelForZoom=0 and MaxUNDOlevels=2000.
    f->CheckBox22->setChecked(false);
    f->CheckBox27->setChecked(true);
    f->SpinEdit5->setValue(64);
    f->cFormat->setCurrentIndex(2);
    EXPECT_TRUE(FractalSettings().AlwDefPrec);
    EXPECT_FALSE(MainSettings().WheelForZoom);
    EXPECT_EQ(FractalFormOptions().MaxUNDOlevels, 2000);
    EXPECT_TRUE(f->FormClose());
    EXPECT_FALSE(FractalSettings().AlwDefPrec);
    EXPECT_TRUE(MainSettings().WheelForZoom);
    EXPECT_EQ(FractalFormOptions().MaxUNDOlevels, 64);
    // SpotNameFormat takes cFormat's index directly.
    EXPECT_EQ(SpotNameFormat, 2);
}

TEST_F(SysForm, ClampsOnShow)
{
    // Both values lie above the controls' ranges before the dialog is shown.
    FractalSettings().AntialiasingLevel = 150;
    FractalSettings().PriorityClass = 9;
    auto f = Open();
    // AntialiasingLevel is clamped and written back during FormShow, while PriorityClass 9 is only
    // shown as 4 and reaches the variable at FormClose.
    EXPECT_EQ(FractalSettings().AntialiasingLevel, 100); // at once
    EXPECT_EQ(f->ScrollBar1->value(), 100);
    EXPECT_EQ(f->StaticText1->text(), QStringLiteral("1.00"));
    EXPECT_EQ(f->TrackBar1->value(), 4);
    f->FormClose();
    EXPECT_EQ(FractalSettings().PriorityClass, 4);

    // The JPEG slider shows quality div 5; the quality stays until the slider moves.
    struct Case { int quality, position; } cases[] = {{80, 16}, {83, 16}, {95, 19}, {5, 1}};
    // 83 div 5 = 16 and 5 div 5 = 1; showing the slider never rounds JpegQuality to a multiple of
    // 5.
    for (const Case &c : cases) {
        FractalSettings().JpegQuality = c.quality;
        auto g = Open();
        EXPECT_EQ(g->TrackBar2->value(), c.position) << c.quality;
        EXPECT_EQ(FractalSettings().JpegQuality, c.quality);
    }
}

TEST_F(SysForm, EditableDigitsBuildTheFloatFormat)
{
    DecimalDigits = 4;
    // In both cases the field width is the digit count plus 6: 8 gives "%14.8f", 2 gives "%8.2f";
    // FloatFormat is rebuilt at FormClose.
    for (auto [digits, format] : {std::pair{8, "%14.8f"}, std::pair{2, "%8.2f"}}) {
        auto f = Open();
        f->RxSpinEdit1->setValue(digits);
        f->FormClose();
        EXPECT_EQ(DecimalDigits, digits);
        EXPECT_EQ(FloatFormat, QString::fromLatin1(format));
    }
}

TEST_F(SysForm, AutosaveOffClearsItsDependantsAndWritesNothing)
{
    auto f = Open();
    // Unchecking CheckBox13 both unchecks and disables CheckBox7 and CheckBox24.
    f->CheckBox13->setChecked(false);
    EXPECT_FALSE(f->CheckBox7->isChecked());
    EXPECT_FALSE(f->CheckBox7->isEnabled());
    EXPECT_FALSE(f->CheckBox24->isChecked());
    EXPECT_FALSE(f->CheckBox24->isEnabled());
    EXPECT_TRUE(f->FormClose());
    EXPECT_FALSE(Autosave());
    EXPECT_FALSE(SaveLastPos());
    EXPECT_FALSE(SaveToolbars());
    // With autosave off, closing writes no settings but still broadcasts UM_RECOLOR.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(broadcasts, std::vector<int>{UM_RECOLOR});
}

TEST_F(SysForm, FailedSettingsWriteKeepsTheDialogOpen)
{
    failSave = true;
    auto f = Open();
    // Shown for real, so isVisible tells whether the failed write kept it open.
    f->show();
    f->CheckBox27->setChecked(true);
    // The save throws: the dialog stays, nothing is broadcast, and the prompt text is built from
    // the path carried by IniWriteError.
    f->reject();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_TRUE(MainSettings().WheelForZoom); // the variables hold the new values
    ASSERT_FALSE(script.calls().empty());
    EXPECT_EQ(script.calls().back().text, QStringLiteral("Unable to write to /ro/fractal.ini"));
    failSave = false;
    // Once the write succeeds, the same reject closes and broadcasts exactly once.
    f->reject();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(broadcasts, std::vector<int>{UM_RECOLOR});
}

TEST_F(SysForm, EnablingFollowsTheSwitches)
{
    auto f = Open();
    // Each switch toggles its dependants at once, with no close needed.
    f->CheckBox15->setChecked(false);
    EXPECT_FALSE(f->SpinEdit5->isEnabled());
    f->CheckBox19->setChecked(false);
    EXPECT_FALSE(f->CheckBox23->isEnabled());
    // CheckBox25 disables Edit2 and BitBtn4 but never itself.
    f->CheckBox25->setChecked(false);
    EXPECT_FALSE(f->Edit2->isEnabled());
    EXPECT_FALSE(f->BitBtn4->isEnabled());
    EXPECT_TRUE(f->CheckBox25->isEnabled());
    // Edit3 stays hidden until the personal-folder radio button is chosen.
    EXPECT_TRUE(f->Edit3->isHidden());
    f->RadioButton2->setChecked(true);
    EXPECT_FALSE(f->Edit3->isHidden());
    // Quick FR3 loading shows its count list only while on.
    f->CheckBox3->setChecked(false);
    EXPECT_TRUE(f->ComboBox5->isHidden());
    // Quick FR3 loading is applied when toggled, not at close.
    EXPECT_FALSE(MainSettings().QuickFR3);
}

TEST_F(SysForm, ProfileFolderChoices)
{
    auto f = Open();
    f->RadioButton2->setChecked(true);
    // The chooser returns the folder without a trailing slash; the edit gets one appended.
    script.file(tmp.path() + "/Profile");
    f->ChooseProfileFolder();
    EXPECT_EQ(f->Edit3->text(), tmp.path() + "/Profile/");
    f->FormClose();
    EXPECT_TRUE(MultiUsers);
    EXPECT_EQ(ProfileFolder, tmp.path() + "/Profile/");
    // "Not personal" stores the default folder, whatever the edit shows.
    auto g = Open();
    g->RadioButton1->setChecked(true);
    g->FormClose();
    EXPECT_FALSE(MultiUsers);
    // DefaultProfileFolder is whatever the redirected XDG variables yield.
    EXPECT_EQ(ProfileFolder, DefaultProfileFolder());
}

TEST_F(SysForm, ChosenPathsKeepTheirCase)
{
    auto f = Open();
    // Queued in call order: the first answers ChooseStartSpot, the second ChooseWallpaper(2).
    script.file(QStringLiteral("/Spots/My Start.FRS")).file(QStringLiteral("/Pics/Back.BMP"));
    f->ChooseStartSpot();
    f->ChooseWallpaper(2);
    EXPECT_EQ(f->Edit1->text(), QStringLiteral("/Spots/My Start.FRS"));
    // The start spot applies at once; Wallpapers2 only at close.
    EXPECT_EQ(StartSpot(), QStringLiteral("/Spots/My Start.FRS"));
    f->FormClose();
    EXPECT_EQ(FractalFormOptions().Wallpapers2, QStringLiteral("/Pics/Back.BMP"));
    // A cancelled chooser changes nothing.
    auto g = Open();
    g->ChooseStartSpot();
    EXPECT_EQ(g->Edit1->text(), QStringLiteral("/Spots/My Start.FRS"));
}

TEST_F(SysForm, ChosenTempFolderHoldsAPrivateFolder)
{
    const QString shared = tmp.path() + "/Shared";
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    auto f = Open();
    script.file(shared);
    f->ChooseTempFolder();
    EXPECT_EQ(f->Edit6->text(), shared + "/");
    f->FormClose();
    // The setting keeps the chosen folder, while TempFolder and FractalFormOptions().TempFolder
    // get a subfolder inside it with a fixed prefix.
    EXPECT_EQ(MainSettings().TempFolderSetting, shared + "/");
    ASSERT_TRUE(TempFolder.startsWith(shared + "/morvelle-")) << TempFolder.toStdString();
    EXPECT_EQ(FractalFormOptions().TempFolder, TempFolder);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(TempFolder).constData(), &st), 0);
    // Only the owner may read, write or enter the subfolder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SysForm, SignPreviewAndSignRecord)
{
    auto f = Open();
    // No active window: a prompt and no preview.
    f->PreviewSign();
    ASSERT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(script.calls()[0].text, QStringLiteral("No fractal window to preview the signature !"));
    EXPECT_TRUE(previews.empty());

    activeWindow = true;
    // 7 + 300 = 307 characters; the text handed to the preview is capped at 255.
    f->Edit2->setText(QString(300, QLatin1Char('x')).prepend(QStringLiteral("%year% ")));
    f->SignPositions[2]->setChecked(true);
    EXPECT_EQ(DefaultSignOptions.Position, 2); // the position at once
    // The colour dialog is accepted untouched, so FontColor still reads 77 after close.
    script.dialog([](QDialog &) { return int(QDialog::Accepted); });
    f->Shape2->ChooseColor();
    f->PreviewSign();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].Position, 2);
    EXPECT_LE(previews[0].Text.size(), 255);
    f->ComboBox8->setCurrentIndex(0);
    f->FormClose();
    EXPECT_TRUE(MainSettings().SignDefaultVal);
    EXPECT_EQ(DefaultSignOptions.Position, 2);
    EXPECT_EQ(DefaultSignOptions.FontColor, 77);
    // BrushStyle 5 and ImageWidth 100 from kIni survive because their controls were never changed.
    EXPECT_EQ(DefaultSignOptions.BrushStyle, 5);   // none of the list chosen: kept
    EXPECT_EQ(DefaultSignOptions.ImageWidth, 100); // not moved: kept
}

TEST_F(SysForm, WheelStepsOfTheSpinEdits)
{
    auto f = Open();
    // The step per notch depends on spin and modifier: SpinEdit5 8, 16 with Ctrl, 2 with Shift;
    // SpinEdit6 25, 50, 10; ShiftEdits[0] 4 with Ctrl; RxSpinEdit1 1 with Shift. 120 is one wheel
    // notch in Qt's angle delta.
    struct Case { QSpinBox *spin; int start; Qt::KeyboardModifiers mods; int delta, expected; } cases[] = {
        {f->SpinEdit5, 100, Qt::NoModifier, 120, 108},
        {f->SpinEdit5, 100, Qt::ControlModifier, -120, 84},
        {f->SpinEdit5, 100, Qt::ShiftModifier, 120, 102},
        {f->SpinEdit6, 1000, Qt::NoModifier, 120, 1025},
        {f->SpinEdit6, 1000, Qt::ControlModifier, 120, 1050},
        {f->SpinEdit6, 1000, Qt::ShiftModifier, -120, 990},
        {f->ShiftEdits[0], 10, Qt::ControlModifier, 120, 14},
        {f->ShiftEdits[0], 10, Qt::NoModifier, 0, 10}, // no turn, no step
        {f->RxSpinEdit1, 4, Qt::ShiftModifier, 120, 5},
    };
    for (const Case &c : cases) {
        c.spin->setValue(c.start);
        // The wheel event goes to point (5, 5) inside the spin box with the case's modifiers.
        Wheel(c.spin, QPoint(5, 5), c.delta, c.mods);
        EXPECT_EQ(c.spin->value(), c.expected) << c.spin->objectName().toStdString() << " " << c.start;
    }
}

TEST_F(SysForm, PagesAndHelp)
{
    auto f = Open();
    // Seven top-level tree items lead to 15 pages; the dialog opens on page 1.
    EXPECT_EQ(f->MenuTree->topLevelItemCount(), 7);
    EXPECT_EQ(f->SetupPages->count(), 15);
    EXPECT_EQ(f->CurrentPage(), 1);
    QTreeWidgetItem *selection = f->MenuTree->findItems(QStringLiteral("Selection"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(selection, nullptr);
    f->MenuTree->setCurrentItem(selection);
    EXPECT_EQ(f->CurrentPage(), 14);
    // Page 16 does not exist, so the current page stays 14.
    f->ShowPage(16);
    EXPECT_EQ(f->CurrentPage(), 14);
    EXPECT_TRUE(f->RichEdit1->toPlainText().contains(QStringLiteral("Home")));
}

TEST_F(SysForm, SelectionPreviewDrag)
{
    auto f = Open();
    TSelectionPreview *p = f->PaintPanel1;
    // The box starts with its corner at (32, 32).
    EXPECT_EQ(p->Corner(), QPoint(32, 32));
    p->Press(QPoint(34, 40)); // on the frame, not inside
    EXPECT_FALSE(p->Dragging());
    p->Press(QPoint(40, 40));
    ASSERT_TRUE(p->Dragging());
    // The corner moves with the pointer: (+10, -10) takes (32, 32) to (42, 22).
    p->Move(QPoint(50, 30));
    EXPECT_EQ(p->Corner(), QPoint(42, 22));
    // A far move is clamped: x to 63, y to 0.
    p->Move(QPoint(500, -500));
    EXPECT_EQ(p->Corner(), QPoint(63, 0));
    p->Release();
    // After Release, moves no longer shift the box.
    p->Move(QPoint(0, 0));
    EXPECT_EQ(p->Corner(), QPoint(63, 0));
}

TEST_F(SysForm, AssociationPage)
{
    // The program folder holds a library file and a copy of the built icon file, which the
    // association page looks for.
    TAssociationPlaces places = TAssociationPlaces::FromEnvironment();
    places.ProgramFolder = tmp.path() + "/prog/";
    places.ProgramPath = places.ProgramFolder + "mv";
    QDir().mkpath(places.ProgramFolder);
    QFile(places.ProgramFolder + "mv_ogl_l.so").open(QIODevice::WriteOnly);
    QFile::copy(QStringLiteral(MV_BIN_DIR "/mvicons.ico"), places.ProgramFolder + "mvicons.ico");
    auto f = Open();
    f->Associations() = TFileAssociations(places);
    f->Associations().RunTool = nullptr;
    f->ReadAssociations();
    // Nothing associated yet: only Button1 is usable.
    EXPECT_TRUE(f->Button1->isEnabled());
    EXPECT_FALSE(f->Button2->isEnabled());

    // With no box checked, SetAssociations only prompts.
    f->SetAssociations();
    EXPECT_EQ(script.calls().back().text, QStringLiteral("Nothing is choosen for association !"));
    for (QCheckBox *b : f->AssocBoxes)
        b->setChecked(true);
    f->SetAssociations();
    EXPECT_EQ(script.calls().back().text, QStringLiteral("Now file associations updated !"));
    EXPECT_EQ(script.calls().back().icon, PromptIcon::Information);
    // Associated types stay checked and become disabled; Button1 and Button2 swap.
    for (QCheckBox *b : f->AssocBoxes) {
        EXPECT_TRUE(b->isChecked());
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_FALSE(f->Button1->isEnabled());
    EXPECT_TRUE(f->Button2->isEnabled());

    // A click on an image: the chooser starts on the program's icons; Save takes the icon.
    script.dialog([](QDialog &d) {
        auto &chooser = dynamic_cast<TSelectIconForm &>(d);
        EXPECT_TRUE(chooser.Edit1->text().endsWith(QStringLiteral("/prog/mvicons.ico")));
        // The chooser's scroll position is the icon index, stored as the icon module plus ",3".
        chooser.ScrollBar1->setValue(3);
        return int(QDialog::Accepted);
    });
    f->ChooseAssociationIcon(1);
    EXPECT_EQ(DesktopEntryValue(f->Associations().DesktopFile(0), QStringLiteral("X-Morvelle-DefaultIcon")),
              f->Associations().IconModule() + QStringLiteral(",3"));
    EXPECT_FALSE(f->AssocImages[0]->pixmap().isNull());

    // Clearing unchecks and re-enables every box and disables Button2.
    f->ClearAssociations();
    EXPECT_EQ(script.calls().back().text, QStringLiteral("Now file associations deleted !"));
    for (QCheckBox *b : f->AssocBoxes) {
        EXPECT_FALSE(b->isChecked());
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_FALSE(f->Button2->isEnabled());
}

// The main window's Preferences command reaches the registered dialog, which applies and
// writes what it shows into the profile folder.
class SysFormInMainWindow : public MainWindowTest
{
};

TEST_F(SysFormInMainWindow, PreferencesCommandAppliesAndSaves)
{
    // XDG_DATA_HOME points at the fixture's dir, where the profile folder is expected.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    // Registers the dialog as the preferences service that System1Click looks up.
    RegisterPreferences();
    TMVMainForm *main = NewMainForm();
    // The scripted dialog changes one control and rejects; reject still applies and saves.
    prompts.dialog([](QDialog &d) {
        auto &f = dynamic_cast<TSysForm &>(d);
        f.WndListHeight->setValue(7);
        f.reject();
        return int(QDialog::Rejected);
    });
    main->System1Click();
    EXPECT_TRUE(prompts.allAnswersUsed());
    // The window list picks up the new height at once.
    EXPECT_EQ(main->WindowList()->MaxVisibleItems(), 7);
    EXPECT_EQ(ProfileFolder, profile);
    // Read back from the file, proving the write reached the profile folder.
    EXPECT_EQ(IniFile(profile + "fractal.ini").readInteger("Window", "WndListHeight", 0), 7);
    CloseMainForm();
    // Unregisters the service so later tests do not find this dialog.
    RegisterService<IPreferencesDialog>(nullptr);
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
