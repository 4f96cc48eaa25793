// The main window: creation with its settings, the recovery offer, the start spot, the exit
// sequence, the second-instance hand-off and the memory figures.
#include "app/fractalformclasses.h"
#include "tests/support/scriptedprompts.h"
#include "app/kowindowlist2.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/paintpanel.h"
#include "app/services.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/singleinstance.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "tests/app/fractalformfakes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenuBar>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "tests/support/mainwindowtest.h"

namespace {

// Writes the bytes, replacing any earlier content. A failed open ends only this helper, because
// gtest's fatal assertion returns from the function it is in; the test that called it carries on
// and fails later on what it checks.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// ---- the main window ------------------------------------------------------------------------

class MainForm : public MainWindowTest
{
protected:
    // Each test starts with SpotNameFormat at 0. TTestForm is registered as the window class for
    // the Mandel kind, so the spots these tests open come up in test forms. No other kind gets a
    // class here.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SpotNameFormat = 0;
        RegisterFractalFormClass(TDocumentKind::Mandel, TCustomFractalForm::ClassOf<TTestForm>("TTestForm"));
    }
    // The main window is closed first, while the test's window class and any batch service are
    // still registered. Both registrations are then reset so that no later test sees them.
    void TearDown() override
    {
        CloseMainForm();
        RegisterFractalFormClass(TDocumentKind::Mandel, TFractalFormClass());
        RegisterService<IBatchWindow>(nullptr);
        MainWindowTest::TearDown();
    }
    // The name is appended as it stands, so RecoveryFolder() must end with a separator for the
    // file to land inside that folder.
    QString Recovery(const QString &name) const { return RecoveryFolder() + name; }
    // A document stream of a test document whose comment is text.
    static QByteArray Stream(const QString &text)
    {
        // The document has no parent and is written through BinWriter. Tests can then compare a
        // recovery file byte for byte against Stream(text), as the command-line test does.
        TTestFractal doc(nullptr);
        doc.Comment = text;
        BinWriter w;
        doc.SaveToStream(w);
        return w.data();
    }
    QString Spot(const QString &name)
    {
        // Writes a minimal spot: fractal number 0 with a 200 x 100 draw size. Any file already at
        // that path is overwritten. The full path is returned because FileName, captions and the
        // MRU list all hold the full path.
        const QString path = dir.filePath(name);
        WriteFile(path, "[Fractal]\nNumber=0\n[DrawSize]\nX_Size=200\nY_Size=100\n");
        return path;
    }
    // Windows closed through Qt are deleted later. Delivering the pending DeferredDelete events
    // here destroys them now, so QPointer guards and window counts reflect the close.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(MainForm, CreationCaptionStatusBarAndSettings)
{
    // Geometry, undo depth and one recent file are given, so each can be traced from the settings
    // file to the window, the form options and the MRU menu.
    WriteIni("[Window]\nLeft=40\nTop=50\nWidth=700\nHeight=500\n[Options]\nMaxUNDOlevels=9\n"
             "[MRUList]\nItem_0=/a/b.frs\n");
    TMVMainForm *f = NewMainForm();
    EXPECT_EQ(f->windowTitle(), "Morvelle 2.02 ");
    EXPECT_EQ(ProfileFolder, profile);
    // 540 x 420 is the smallest size; the status panel test and the unusable-settings test both
    // depend on it.
    EXPECT_EQ(f->minimumSize(), QSize(540, 420));
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1000);
    EXPECT_EQ(f->geometry(), QRect(40, 50, 700, 500)); // fits the test screen, so it stays put
    EXPECT_EQ(FractalFormOptions().MaxUNDOlevels, 9);
    // At 900 pixels every panel is there with at least its designed width (the time panel
    // gives up what its texts do not need to the memory panel).
    f->resize(900, 700);
    f->show();
    QCoreApplication::processEvents();
    // These are the designed widths by panel index. The indices in the if must match exactly.
    // Panel 7, the time panel, is left unchecked because it gives its slack away. Every other
    // panel only needs at least its width.
    const int widths[] = {64, 4, 56, 4, 20, 4, 21, 300, 4, 160, 4, 50};
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(f->StatusPanel(i)->isVisible()) << i;
        if (i == 1 || i == 3 || i == 4 || i == 5 || i == 6 || i == 8 || i == 10) {
            EXPECT_EQ(f->StatusPanel(i)->width(), widths[i]) << i;
        } else if (i != 7) {
            EXPECT_GE(f->StatusPanel(i)->width(), widths[i]) << i;
        }
    }
    // The iteration panel has room for its longest texts.
    QLabel *iterations = f->StatusPanel(0);
    EXPECT_GE(iterations->width(), widths[0]);
    // contentsRect leaves out the frame, so each text must fit inside the panel's margins, not
    // just its outer width.
    for (const char *text : {"MI=10000", "MI=10000000", "1 000 000", "1 000 000 000", "1000/100000"})
        EXPECT_GE(iterations->contentsRect().width(), iterations->fontMetrics().horizontalAdvance(text)) << text;
    // With no document open, panel 4 shows a question mark.
    EXPECT_EQ(f->StatusPanel(4)->text(), "?");
    // The single Item_0 in the settings file becomes exactly one action in the recent-files
    // submenu.
    EXPECT_EQ(f->Menu("MRU Files")->actions().size(), 1);
    for (const char *m : {"File", "Edit", "Fractal", "Attractor", "Animation", "Size", "View", "Window", "Help"})
        EXPECT_NE(f->Menu(m), nullptr) << m;
    EXPECT_NE(f->ToolBar("3D rotation"), nullptr);
    EXPECT_FALSE(f->Command("tbStop")->isEnabled()); // no document yet
    // The main window answers UM_IDENTIFY on its handle with kIdentifyAnswer, which lets it be
    // recognised by that message alone.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_IDENTIFY), kIdentifyAnswer);
    // Creating the form also makes it the global fractal form host.
    EXPECT_EQ(&FractalFormHost(), static_cast<IFractalFormHost *>(f));
    // Creating the window with usable settings asks the user nothing.
    EXPECT_EQ(prompts.calls().size(), 0u);
}

TEST_F(MainForm, StatusPanelsShowTheirLongestTextsWholeAtTheSmallestSize)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    // The window is shrunk to its minimum and events are processed, so the status bar layout is
    // measured at the smallest size allowed.
    f->resize(f->minimumSize());
    QCoreApplication::processEvents();
    // Guards the premise: if the window were wider than 540, the fit checks below would not test
    // the hardest case.
    ASSERT_EQ(f->width(), 540);
    const struct
    {
        int panel;
        const char *text;
    } longest[] = {
        {0, "1 000 000 000"},
        {0, "MI=10000000"},
        {2, "undefined"},
        {7, "Elapsed time: 99999.999 sec."},
        {7, "Saving settings. Please, wait..."},
        {9, "9999x9999  [9999:9999]"},
        {11, "999 999 999 bytes in 999 999 blocks"},
    };
    // The panels up to the time panel are there; a panel further right is there whole or not
    // at all, and none lies over another.
    for (int i = 0; i <= 7; ++i)
        EXPECT_TRUE(f->StatusPanel(i)->isVisible()) << i;
    // Only panels that are shown are checked against their longest texts. Panel 9 needs 20 pixels
    // beyond its text's advance.
    for (const auto &c : longest) {
        const QLabel *p = f->StatusPanel(c.panel);
        if (!p->isVisible())
            continue;
        const int glyph = c.panel == 9 ? 20 : 0;
        EXPECT_GE(p->contentsRect().width(), glyph + p->fontMetrics().horizontalAdvance(QString::fromLatin1(c.text)))
            << c.text;
    }
    // Scans left to right. right holds the previous panel's right edge, and gone records that a
    // hidden panel was passed. A visible panel after a hidden one, an overlap, or a right edge
    // past the window all fail.
    int right = 0;
    bool gone = false;
    for (int i = 0; i < 12; ++i) {
        const QLabel *p = f->StatusPanel(i);
        if (!p->isVisible()) {
            gone = true;
            continue;
        }
        EXPECT_FALSE(gone) << i; // only the right end is left out
        EXPECT_GE(p->x(), right) << i;
        EXPECT_LE(p->mapTo(f, QPoint(p->width(), 0)).x(), f->width()) << i;
        right = p->x() + p->width();
    }
    // The real texts of the issue fit where they are shown.
    f->StatusPanel(7)->setText(QStringLiteral("Elapsed time: 0.046 sec."));
    // A real elapsed-time text must also fit, not just the longest invented one.
    EXPECT_GE(f->StatusPanel(7)->contentsRect().width(),
              f->StatusPanel(7)->fontMetrics().horizontalAdvance(f->StatusPanel(7)->text()));
    // A wide window shows every panel.
    f->resize(1200, 600);
    QCoreApplication::processEvents();
    // At 1200 pixels nothing is hidden, and the memory panel holds its longest figure whole.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(f->StatusPanel(i)->isVisible()) << i;
    EXPECT_GE(f->StatusPanel(11)->contentsRect().width(),
              f->StatusPanel(11)->fontMetrics().horizontalAdvance(QStringLiteral("999 999 999 bytes in 999 999 blocks")));
}

TEST_F(MainForm, UnusableSettingsFileGivesDefaultsAndTheExitGoesOn)
{
    // A folder with the settings file's name makes the file impossible to read or write, so
    // creation must fall back to defaults.
    QFile::remove(profile + "fractal.ini");
    QDir().mkpath(profile + "fractal.ini"); // a folder where the file should be
    TMVMainForm *f = NewMainForm();
    // Autosave defaults to on, which is why the exit below tries to write and fails.
    EXPECT_TRUE(MainSettings().Autosave);
    EXPECT_EQ(f->geometry().size(), QSize(540, 420)); // 320 x 360 grown to the minimum
    // Writing the settings fails at exit: the user is told once and the exit completes.
    WriteFile(Recovery("recovery.sav"), Stream("s"));
    // close() still returns true. The failed write produces exactly one error prompt naming the
    // settings path, and the recovery file is removed anyway.
    EXPECT_TRUE(f->close());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(prompts.calls()[0].text.contains("settings could not be saved")) << prompts.calls()[0].text.toStdString();
    EXPECT_TRUE(prompts.calls()[0].text.contains(profile + "fractal.ini")) << prompts.calls()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(Recovery("recovery.sav")));
}

TEST_F(MainForm, RecoveryOfferYesRestoresEveryKindThatHasAWindow)
{
    // Three recovery rows are prepared: a document stream, a copy of a spot, and an orbit stream.
    // The orbit kind has no window class registered in this test program. A start spot is set so
    // the test can show it is skipped.
    TMVMainForm *f = NewMainForm();
    WriteFile(Recovery("recovery.sav"), Stream("from the stream"));
    Spot("x.frs");
    QFile::copy(dir.filePath("x.frs"), Recovery("recovery.frs"));
    WriteFile(Recovery("recovery_orbit.sav"), Stream("orbit"));
    MainSettings().StartSpot = Spot("start.frs");
    // ScriptedPrompts hands its queued answers out in order, one per question.
    prompts.answer(PromptAnswer::Yes).answer(PromptAnswer::Yes).answer(PromptAnswer::Yes);
    f->FormShow();

    // The first question is the fractal stream offer, a Yes/No question with the question icon.
    ASSERT_GE(prompts.calls().size(), 3u);
    EXPECT_EQ(prompts.calls()[0].text, "Fractal recovery spot was found. Do you want to load this spot ?");
    EXPECT_EQ(prompts.calls()[0].caption, "Morvelle");
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Question);
    EXPECT_EQ(prompts.calls()[0].buttons, PromptButtons::YesNo);
    // The orbit row is offered, and its missing window is reported instead of opening the
    // stream in an escape-time window.
    ASSERT_EQ(prompts.calls().size(), 4u);
    EXPECT_TRUE(prompts.calls()[3].text.contains("orbit"));

    const QList<TCustomFractalForm *> windows = f->FractalWindows();
    // Exactly two windows open, from the stream and from the spot copy. Because recovery opened
    // windows, the start spot stays closed.
    ASSERT_EQ(windows.size(), 2); // no start spot: windows were opened
    QStringList comments;
    for (TCustomFractalForm *w : windows) {
        // Recovered windows carry a fixed name rather than the temporary file's path, and they
        // stay modified, so closing them later asks whether to save.
        EXPECT_EQ(w->Fractal->FileName, "Recovered spot");
        EXPECT_EQ(w->windowTitle(), "Recovered spot");
        EXPECT_TRUE(w->Modified); // unsaved work: the close query asks
        comments << w->Fractal->Comment;
    }
    EXPECT_TRUE(comments.contains("from the stream"));
    EXPECT_TRUE(MainSettings().MRUFiles.isEmpty()); // the temporary file is not a recent file
    // The memory figures timer runs once FormShow has finished.
    EXPECT_TRUE(f->MemInfoTimer()->isActive());
}

TEST_F(MainForm, RecoveryOfferNoOpensTheStartSpot)
{
    // Both offers are answered No, so the start spot opens instead of any recovery row.
    TMVMainForm *f = NewMainForm();
    WriteFile(Recovery("recovery.sav"), Stream("s"));
    WriteFile(Recovery("recovery_ifs.sav"), Stream("i"));
    MainSettings().StartSpot = Spot("start.frs");
    prompts.answer(PromptAnswer::No).answer(PromptAnswer::No);
    f->FormShow();
    // The second question belongs to the IFS row, which shows that each recovery file present is
    // offered in turn.
    ASSERT_EQ(prompts.calls().size(), 2u);
    EXPECT_EQ(prompts.calls()[1].text, "IFS recovery spot was found. Do you want to load this spot ?");
    const QList<TCustomFractalForm *> windows = f->FractalWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Fractal->FileName, dir.filePath("start.frs"));
    EXPECT_FALSE(windows[0]->Modified);
    // A spot opened by path, unlike a recovered one, enters the recent-files list.
    EXPECT_EQ(MainSettings().MRUFiles, QStringList({dir.filePath("start.frs")}));
    // The files stay for the next start; FormShow runs once.
    EXPECT_TRUE(QFile::exists(Recovery("recovery.sav")));
    // A second FormShow must not open the start spot again; the window count stays at one.
    f->FormShow();
    EXPECT_EQ(f->FractalWindows().size(), 1);
}

// Records how many fractal windows were open at each question.
class CountingPrompts : public ScriptedPrompts
{
public:
    // Keeps a reference to the caller's pointer, not a copy, so the pointer can be filled after
    // this object exists. The pointer must outlive this object.
    explicit CountingPrompts(TMVMainForm *&main) : main_(main) {}
    PromptAnswer message(const QString &caption, const QString &text, PromptIcon icon, PromptButtons buttons,
                         std::optional<PromptAnswer> defaultButton = std::nullopt) override
    {
        // Records -1 while the main window pointer is still null, then lets the scripted base give
        // the answer.
        windowsAtQuestion.push_back(main_ ? main_->FractalWindows().size() : -1);
        return ScriptedPrompts::message(caption, text, icon, buttons, defaultButton);
    }
    // Holds one entry per question, in the order the questions were asked.
    std::vector<qsizetype> windowsAtQuestion;

private:
    TMVMainForm *&main_;
};

TEST_F(MainForm, RecoveryOfferComesBeforeTheCommandLineFile)
{
    TMVMainForm *f = nullptr;
    // f is still null at this point, so any question asked before NewMainForm returns would be
    // recorded as -1.
    CountingPrompts counting(f);
    f = NewMainForm();
    WriteFile(Recovery("recovery.sav"), Stream("crashed"));
    f->CommandLineArgs = {Spot("picture.frs")};
    counting.answer(PromptAnswer::No);
    f->FormShow();
    ASSERT_EQ(counting.windowsAtQuestion.size(), 1u);
    EXPECT_EQ(counting.windowsAtQuestion[0], 0); // no window could have written over it yet
    EXPECT_EQ(f->FractalWindows().size(), 1);
    QFile rf(Recovery("recovery.sav"));
    ASSERT_TRUE(rf.open(QIODevice::ReadOnly));
    // After the No answer and the command-line file opening, the recovery file still holds exactly
    // the crashed document's bytes.
    EXPECT_EQ(rf.readAll(), Stream("crashed"));
}

TEST_F(MainForm, DamagedRecoveryStreamLeavesNoWindow)
{
    TMVMainForm *f = NewMainForm();
    // A two-byte stream that the loader cannot turn into a document.
    WriteFile(Recovery("recovery.sav"), QByteArray("\x05\x00", 2));
    prompts.answer(PromptAnswer::Yes);
    f->FormShow();
    // A window made for the stream and then dropped is destroyed only after deferred deletes run.
    // Without this flush, the lists below could still see it.
    FlushDeletes();
    EXPECT_TRUE(f->FractalWindows().isEmpty());
    // No MDI sub-window is left behind either, not only no fractal form.
    EXPECT_TRUE(f->MdiArea()->subWindowList().isEmpty());
    ASSERT_EQ(prompts.calls().size(), 2u); // the question, then the error
    EXPECT_EQ(prompts.calls()[1].icon, PromptIcon::Error);
}

TEST_F(MainForm, CommandLineFileOpensAndTheStartSpotDoesNot)
{
    TMVMainForm *f = NewMainForm();
    // With AutoRecovery off, a recovery file that is present is never offered.
    FractalFormOptions().AutoRecovery = false;
    WriteFile(Recovery("recovery.sav"), Stream("s"));
    MainSettings().StartSpot = Spot("start.frs");
    // A name ending in .bak after .frs still opens as a spot, and its full path becomes both the
    // file name and the caption.
    const QString arg = Spot("picture.frs.bak");
    f->CommandLineArgs = {arg};
    f->FormShow();
    EXPECT_TRUE(prompts.calls().empty()); // no offer with AutoRecovery off
    const QList<TCustomFractalForm *> windows = f->FractalWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Fractal->FileName, arg);
    EXPECT_EQ(windows[0]->windowTitle(), arg);
}

TEST_F(MainForm, SpotWindowSizeFollowsFRSSize)
{
    NewMainForm();
    const QString spot = Spot("s.frs"); // 200 x 100
    MainSettings().FRSSize = true;
    // With FRSSize on, the window takes the file's own draw size.
    EXPECT_EQ(TMVMainForm::SpotWindowSize(spot), QSize(200, 100));
    MainSettings().FRSSize = false;
    DefaultImageWidth = 400;
    DefaultImageHeight = 300;
    // With FRSSize off, both results are 300 wide and keep the file's aspect: 300 * 100 / 200 =
    // 150 here, and 300 * 481 / 640 = 225.47 below.
    EXPECT_EQ(TMVMainForm::SpotWindowSize(spot), QSize(300, 150));
    WriteFile(spot, "[DrawSize]\nX_Size=640\nY_Size=481\n");
    EXPECT_EQ(TMVMainForm::SpotWindowSize(spot), QSize(300, 225)); // 225.47 rounds to 225
}

TEST_F(MainForm, AKindWithoutAWindowClassIsAProgrammingErrorAndOpensNothing)
{
    TMVMainForm *f = NewMainForm();
    const QString fri = dir.filePath("a.fri");
    WriteFile(fri, "[Fractal]\n");
    // The .fri file maps to a kind with no registered window class. That throws a logic_error, and
    // the user is not prompted.
    EXPECT_THROW(f->OpenFile(fri), std::logic_error); // this test program has no IFS window
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_TRUE(f->FractalWindows().isEmpty());
    // A file of no known kind returns null and produces no prompt at all.
    EXPECT_EQ(f->OpenFile(dir.filePath("notes.txt")), nullptr);
    EXPECT_TRUE(prompts.calls().empty()); // unknown files: nothing at all
}

TEST_F(MainForm, ExitAsksThenClosesEveryWindowThenDeletesRecovery)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    TCustomFractalForm *a = f->OpenFile(Spot("a.frs"));
    TCustomFractalForm *b = f->OpenFile(Spot("b.frs"));
    ASSERT_TRUE(a && b);
    // Both windows become modified. Opening b last leaves it active, so it is asked first at exit.
    a->PushUndo(); // both changed, b the active window
    b->PushUndo();
    WriteFile(Recovery("recovery.sav"), Stream("s"));
    WriteFile(Recovery("recovery_orbit.fro"), "x");
    QPointer<TCustomFractalForm> ga(a), gb(b);

    // 1. "No" to the exit question: nothing happens.
    prompts.answer(PromptAnswer::No);
    // Answering No to the exit question stops the close before any window is asked anything.
    EXPECT_FALSE(f->close());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].caption, "MV");
    EXPECT_EQ(prompts.calls()[0].text, "Do you want to close Morvelle ?");
    EXPECT_EQ(f->FractalWindows().size(), 2);

    // 2. Yes; No (give the change up) in b, then Cancel in a: every window was asked before
    // any closed, so the exit stops with both open and b keeping its change.
    prompts.answer(PromptAnswer::Yes).answer(PromptAnswer::No).answer(PromptAnswer::Cancel);
    // Yes to the exit, No for b, Cancel for a. Every window is asked before any window closes, so
    // the Cancel keeps both windows, b's change, the recovery file, and the visible main window.
    EXPECT_FALSE(f->close());
    FlushDeletes();
    ASSERT_EQ(prompts.calls().size(), 4u);
    EXPECT_EQ(prompts.calls()[2].text, "This fractal was changed. Do you want to save before closing?");
    EXPECT_EQ(prompts.calls()[2].caption, b->Fractal->FileName);
    EXPECT_EQ(prompts.calls()[3].caption, a->Fractal->FileName);
    ASSERT_TRUE(ga && gb);
    EXPECT_TRUE(a->Modified);
    EXPECT_TRUE(b->Modified);
    EXPECT_TRUE(QFile::exists(Recovery("recovery.sav")));
    EXPECT_FALSE(QFile::exists(profile + "fractal.ini.written"));
    EXPECT_TRUE(f->isVisible());
    // The answers given were taken back: closing b alone asks again.
    prompts.answer(PromptAnswer::Cancel);
    // The exit's answers were not remembered: closing b's sub-window by itself asks its save
    // question again, and Cancel keeps it open.
    EXPECT_FALSE(qobject_cast<QMdiSubWindow *>(b->parentWidget())->close());
    ASSERT_EQ(prompts.calls().size(), 5u);

    // 3. Yes, then No in both: everything closes in order, each window asked once.
    prompts.answer(PromptAnswer::Yes).answer(PromptAnswer::No).answer(PromptAnswer::No);
    MainSettings().StartSpot = "/kept/start.frs";
    // Yes, then No twice. That is three more prompts, eight in all. Both windows close, the
    // recovery files go, and the settings are written.
    EXPECT_TRUE(f->close());
    FlushDeletes();
    EXPECT_EQ(prompts.calls().size(), 8u);
    EXPECT_FALSE(ga);
    EXPECT_FALSE(gb);
    EXPECT_FALSE(QFile::exists(Recovery("recovery.sav")));
    EXPECT_FALSE(QFile::exists(Recovery("recovery_orbit.fro")));
    IniFile ini(profile + "fractal.ini");
    EXPECT_EQ(ini.readString("SystemForm", "StartSpot", ""), "/kept/start.frs");
    // b was opened last, so it heads the recent-files list that is written at exit.
    EXPECT_EQ(ini.readString("MRUList", "Item_0", ""), dir.filePath("b.frs"));
    IniFile reg(dir.filePath("registry.ini"));
    // The profile path is also written to the registry file, separately from the profile's own
    // settings file.
    EXPECT_EQ(reg.readString("Morvelle", "ProfilePath", ""), profile);
    // The memory figures timer stops when the window closes.
    EXPECT_FALSE(f->MemInfoTimer()->isActive());
}

TEST_F(MainForm, FractalWindowsDriveTheCommandsStatusAndWindowList)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    TCustomFractalForm *w = f->OpenFile(Spot("Julia1.frs"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f->ActiveFractalForm(), w);
    EXPECT_TRUE(f->Command("tbStop")->isEnabled());
    // With a window open, the stop command is enabled and offers to start rendering.
    EXPECT_EQ(f->Command("tbStop")->text(), "Start rendering");
    EXPECT_FALSE(f->Command("tbUndo")->isEnabled());
    w->PushUndo();
    EXPECT_TRUE(f->Command("tbUndo")->isEnabled());
    // Progress is sent in tenths of a percent: 500 shows as "50.0%". The message handler returns
    // 0.
    EXPECT_EQ(SendUmMessage(w->Handle(), UM_RENDER_PROGRESS, 500), 0);
    EXPECT_EQ(f->StatusPanel(2)->text(), "50.0%");
    ASSERT_EQ(f->WindowList()->count(), 1);
    // The window list shows the path in the same case it was opened with.
    EXPECT_EQ(f->WindowList()->item(0)->text(), dir.filePath("Julia1.frs")); // the path in its own case
    EXPECT_EQ(f->Menu("MRU Files")->actions().size(), 1);

    // The window is marked unmodified, so closing it asks nothing.
    w->Modified = false;
    QPointer<TCustomFractalForm> guard(w);
    ASSERT_TRUE(qobject_cast<QMdiSubWindow *>(w->parentWidget())->close());
    FlushDeletes();
    EXPECT_FALSE(guard);
    // Once the last window is gone, the commands, the progress panel and the window list all
    // return to their empty state.
    EXPECT_FALSE(f->Command("tbStop")->isEnabled());
    EXPECT_FALSE(f->Command("tbUndo")->isEnabled());
    EXPECT_TRUE(f->StatusPanel(2)->text().isEmpty());
    EXPECT_EQ(f->WindowList()->count(), 0);
}

TEST_F(MainForm, WindowsAreFittedToTheirImageWithinTheMdiArea)
{
    WriteIni("[Window]\nLeft=0\nTop=0\nWidth=1200\nHeight=900\n");
    TMVMainForm *f = NewMainForm();
    f->show();
    QCoreApplication::processEvents();
    const QSize area = f->AvailableClientSize();
    // The client area must be larger than the 640 x 480 case, so only the deliberately oversized
    // case is forced to maximise.
    ASSERT_GT(area.width(), 700);
    ASSERT_GT(area.height(), 560);
    TCustomFractalForm *w = f->OpenFile(Spot("a.frs"));
    ASSERT_NE(w, nullptr);
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    struct Case
    {
        QSize image;
        bool maximized;
    };
    // The first three images fit the area. The last is 100 pixels wider than the area, so its
    // window is maximised and scrolls.
    for (const Case &c : {Case{{200, 200}, false}, Case{{640, 480}, false}, Case{{300, 300}, false},
                          Case{{area.width() + 100, 400}, true}}) {
        SendUmMessage(w->Handle(), UM_SET_IMAGE_SIZE, c.image.width(), c.image.height());
        QCoreApplication::processEvents();
        const QString what = QString("%1 x %2").arg(c.image.width()).arg(c.image.height());
        EXPECT_EQ(sub->isMaximized(), c.maximized) << what.toStdString();
        QScrollArea *box = w->ScrollBox1;
        if (!c.maximized) {
            // The client area is the image (a small one grown to the window's smallest size).
            EXPECT_EQ(w->size(), c.image.expandedTo(w->minimumSize())) << what.toStdString();
            // The sub-window is the client size plus its own frame, which is taken from the
            // difference between its outer size and its contents rect.
            EXPECT_EQ(sub->size(), w->size() + (sub->size() - sub->contentsRect().size())) << what.toStdString();
            EXPECT_FALSE(box->horizontalScrollBar()->isVisible()) << what.toStdString();
            EXPECT_FALSE(box->verticalScrollBar()->isVisible()) << what.toStdString();
            // A small image stands in the middle.
            EXPECT_LE((w->PaintBox1->geometry().center() - box->viewport()->rect().center()).manhattanLength(), 1)
                << what.toStdString();
        } else {
            EXPECT_TRUE(box->horizontalScrollBar()->isVisible()); // wider than the area: it scrolls
        }
        // A maximised window is restored before the next case, so every case starts unmaximised.
        if (sub->isMaximized()) {
            sub->showNormal();
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(MainForm, NewWindowsOpenWhollyInView)
{
    // Six 400 x 400 windows in a 1400 pixel main window: each fits, so each opens wholly
    // visible in the work area (its size after the window strip took the new row), not behind
    // its scroll bars.
    WriteIni("[Window]\nLeft=0\nTop=0\nWidth=1400\nHeight=900\n");
    TMVMainForm *f = NewMainForm();
    f->show();
    QCoreApplication::processEvents();
    auto *area = f->findChild<QMdiArea *>("MDIClient");
    ASSERT_NE(area, nullptr);
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.filePath(QString("w%1.frs").arg(i));
        WriteFile(path, "[Fractal]\nNumber=0\n[DrawSize]\nX_Size=400\nY_Size=400\n");
        TCustomFractalForm *w = f->OpenFile(path);
        ASSERT_NE(w, nullptr);
        QCoreApplication::processEvents();
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        ASSERT_FALSE(sub->isMaximized()) << i;
        // Each 400 x 400 window must lie entirely within the MDI viewport, measured after any new
        // row of the window strip took its room.
        EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry()))
            << i << ": " << sub->x() << "," << sub->y() << " in " << area->viewport()->width() << " x "
            << area->viewport()->height();
    }
}

TEST(NewWindowPlace, WhollyInsideTheAreaWhenItFitsCoveringLeast)
{
    const QSize s400(400, 400);
    struct Case
    {
        const char *what;
        QSize size;
        QPoint proposed;
        QList<QRect> others;
        QRect area;
        QPoint expected;
    };
    // Worked examples: 800 + 400 overruns 1000, so x becomes 600. 300 + 400 overruns 583, so y
    // becomes 183. In the offset area, x -50 moves to 10 and y 700 moves to 20 + 600 - 400 = 220.
    // A window wider than the area goes to the left edge and keeps its y.
    const Case cases[] = {
        {"an empty area keeps the proposed place", s400, {0, 0}, {}, {0, 0, 1000, 600}, {0, 0}},
        {"past the right edge: moved in", s400, {800, 50}, {}, {0, 0, 1000, 600}, {600, 50}},
        {"past the bottom edge, where the scroll bar was left out", s400, {100, 300}, {}, {0, 0, 983, 583}, {100, 183}},
        {"beside two windows: the free place keeps its row", s400, {1000, 100},
         {{0, 0, 400, 400}, {400, 0, 400, 400}}, {0, 0, 1200, 600}, {800, 100}},
        {"no free place: the least covered one", {500, 300}, {0, 0}, {{0, 0, 600, 600}}, {0, 0, 1000, 600}, {500, 0}},
        {"free places on both sides: the highest, then the leftmost", {300, 300}, {300, 0},
         {{300, 0, 400, 300}}, {0, 0, 1000, 600}, {0, 0}},
        {"a proposed place that covers nothing stays", {300, 300}, {700, 300},
         {{300, 0, 400, 300}}, {0, 0, 1000, 600}, {700, 300}},
        {"wider than the area: at its left edge", {1200, 300}, {100, 50}, {}, {0, 0, 1000, 600}, {0, 50}},
        {"an area that does not start at 0", s400, {-50, 700}, {}, {10, 20, 800, 600}, {10, 220}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewWindowPlace(c.size, c.proposed, c.others, c.area), c.expected) << c.what;
}

TEST_F(MainForm, EveryShortcutHasOneOwner)
{
    // The whole shortcut table with a fractal window open: the commands, the sub-window's own
    // menu and the menu bar's mnemonics. A key that two of them claim does nothing at all.
    TMVMainForm *f = NewMainForm();
    f->show();
    ASSERT_NE(f->OpenFile(Spot("a.frs")), nullptr);
    QMap<QString, QStringList> owners; // key -> who claims it
    QSet<const QAction *> seen;
    for (const QAction *a : f->findChildren<QAction *>()) {
        // Submenu entries are skipped, and seen keeps any action from being counted twice.
        if (seen.contains(a) || a->menu())
            continue;
        seen.insert(a);
        // An action is named by its object name when it has one, otherwise by its text.
        const QString who = a->objectName().isEmpty() ? a->text() : a->objectName();
        for (const QKeySequence &k : a->shortcuts())
            if (!k.isEmpty())
                owners[k.toString(QKeySequence::PortableText)] << who;
    }
    for (const QAction *m : f->menuBar()->actions()) {
        // Menu bar mnemonics are added as owners, so a command's Alt key that clashes with a menu
        // title is caught.
        const QKeySequence k = QKeySequence::mnemonic(m->text());
        if (!k.isEmpty())
            owners[k.toString(QKeySequence::PortableText)] << "menu " + m->text();
    }
    // These keys must have an owner at all. The loop after it requires each key to have exactly
    // one owner.
    for (const char *key : {"Ctrl+W", "Alt+A", "Alt+T", "Alt+C", "Alt+X", "F3", "Ctrl+O"})
        EXPECT_TRUE(owners.contains(key)) << key;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(", ").toStdString();
}

TEST_F(MainForm, ModifiedMarkerFollowsAtOnce)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    TCustomFractalForm *w = f->OpenFile(Spot("a.frs"));
    ASSERT_NE(w, nullptr);
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    for (bool modified : {true, false}) {
        // The icon must change at once. The same cached pixmap is checked on the form, on its
        // sub-window caption and in the window list.
        w->SetModified(modified);
        EXPECT_EQ(w->CurrentIconName(), modified ? w->ChangedIconName : w->NormalIconName);
        const qint64 key = w->windowIcon().cacheKey();
        EXPECT_EQ(sub->windowIcon().cacheKey(), key) << "the MDI caption";
        ASSERT_EQ(f->WindowList()->count(), 1);
        EXPECT_EQ(f->WindowList()->item(0)->icon().cacheKey(), key) << "the window list";
    }
}

// Counts the events that tell of a window being taken down: hidden, or its native surface
// destroyed.
class TakeDownCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Hide, native surface changes and reparenting all mean the window was taken down or
        // moved. The filter only counts them and returns false, so every event is still delivered.
        if (e->type() == QEvent::Hide || e->type() == QEvent::PlatformSurface || e->type() == QEvent::ParentChange)
            ++count;
        return false;
    }
};

TEST_F(MainForm, BringingToTheFrontKeepsTheNativeWindow)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    QWindow *native = f->windowHandle();
    ASSERT_NE(native, nullptr);
    f->showMinimized();
    TakeDownCounter counter;
    f->installEventFilter(&counter);
    native->installEventFilter(&counter);
    // Raising the minimised window must send no take-down event, keep the same QWindow, leave it
    // restored and visible, and leave no stay-on-top flag behind.
    SendUmMessage(f->Handle(), UM_BRING_TO_FRONT);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(f->windowHandle(), native);
    EXPECT_FALSE(f->isMinimized());
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A fractal window activated brings the main window up, but never while a modal dialog takes
// the input or the main window goes down with it: the window manager would bring the main
// window back up, visible and taking no input.
TEST_F(MainForm, AnActivatedFractalWindowActivatesTheMainWindowOnlyWhenItCanTakeInput)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    QWidget elsewhere; // the window that has the activation
    elsewhere.show();
    auto activate = [](QWidget *w) {
        w->activateWindow();
        QCoreApplication::processEvents();
    };
    activate(&elsewhere);
    ASSERT_EQ(QApplication::activeWindow(), &elsewhere);
    f->ActivateMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), f);

    activate(&elsewhere);
    // While minimised, the call must not take activation from the other window.
    f->setWindowState(f->windowState() | Qt::WindowMinimized);
    f->ActivateMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &elsewhere) << "minimized";
    f->setWindowState(f->windowState() & ~Qt::WindowMinimized);

    // An application-modal dialog owns the input, so activation must stay with the dialog.
    QDialog modal(f);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    activate(&modal);
    f->ActivateMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &modal) << "a modal dialog up";
}

TEST_F(MainForm, ClosingOtherWindowsLeavesTheActiveWindowsCommands)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    // "Close all inactive": the window that stays keeps its commands and its history.
    TCustomFractalForm *a = f->OpenFile(Spot("a.frs"));
    f->OpenFile(Spot("b.frs"));
    TCustomFractalForm *c = f->OpenFile(Spot("c.frs"));
    ASSERT_TRUE(a && c);
    // c is active, has an undo step, and keeps both once the inactive windows are closed.
    c->PushUndo();
    ASSERT_EQ(f->ActiveFractalForm(), c);
    for (TCustomFractalForm *w : f->FractalWindows())
        w->Modified = false;
    prompts.answer(PromptAnswer::Yes);
    // Closing the inactive windows asks one question. Yes closes a and b and leaves c.
    f->Command("mnCloseWnd")->trigger();
    FlushDeletes();
    ASSERT_EQ(f->FractalWindows().size(), 1);
    EXPECT_TRUE(f->Command("tbStop")->isEnabled());
    EXPECT_TRUE(f->Command("tbUndo")->isEnabled());

    // Closing a window with history: the window that becomes active keeps its own Undo.
    TCustomFractalForm *d = f->OpenFile(Spot("d.frs"));
    ASSERT_NE(d, nullptr);
    d->PushUndo();
    d->Modified = false;
    // When d closes, c becomes active again. The commands follow c's own history: Undo is enabled
    // and Redo is not.
    ASSERT_TRUE(qobject_cast<QMdiSubWindow *>(d->parentWidget())->close());
    FlushDeletes();
    ASSERT_EQ(f->ActiveFractalForm(), c);
    EXPECT_TRUE(f->Command("tbStop")->isEnabled());
    EXPECT_TRUE(f->Command("tbUndo")->isEnabled());
    EXPECT_FALSE(f->Command("tbRedo")->isEnabled());
}

TEST_F(MainForm, ExitQuestionsByTheirConditions)
{
    // ConfirmExit on, no window: no question. A rendering batch asks even with ConfirmExit off.
    TMVMainForm *f = NewMainForm();
    // With ConfirmExit at its default and no windows open, the close query passes without a
    // question.
    EXPECT_TRUE(f->FormCloseQuery());
    EXPECT_TRUE(prompts.calls().empty());
    MainSettings().ConfirmExit = false;
    // This fake batch reports rendering in progress, which forces a question even with ConfirmExit
    // off. A No answer stops the close.
    struct RenderingBatch : IBatchWindow
    {
        void SetBatchVisible(bool) override {}
        bool ToggleBatchWindow() override { return true; }
        bool IsRendering() const override { return true; }
        void AddSpotJob(const QString &) override {}
        void CloseAtExit() override {}
    };
    RegisterService<IBatchWindow>(std::make_shared<RenderingBatch>());
    prompts.answer(PromptAnswer::No);
    EXPECT_FALSE(f->FormCloseQuery());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "Batch Rendering has active jobs. Really quit ?");
    EXPECT_EQ(prompts.calls()[0].caption, "Morvelle");
}

TEST_F(MainForm, AutosaveOffLeavesTheSettingsAlone)
{
    // With autosave off, the settings file keeps its Top value. Left is never written,
    // SaveToolbars is written as "0", and no toolbars file is created.
    WriteIni("[Application]\nAutosave=0\n[Window]\nTop=77\n");
    TMVMainForm *f = NewMainForm();
    EXPECT_TRUE(f->close());
    IniFile ini(profile + "fractal.ini");
    EXPECT_EQ(ini.readString("Window", "Top", ""), "77");
    EXPECT_EQ(ini.readString("Application", "SaveToolbars", ""), "0");
    EXPECT_FALSE(ini.valueExists("Window", "Left"));
    EXPECT_FALSE(QFile::exists(profile + "toolbars.ini"));
}

TEST_F(MainForm, HandOffOpensOnlyAcceptedFiles)
{
    TMVMainForm *f = NewMainForm();
    // A file of no accepted kind is ignored, and an accepted spot opens one window.
    f->HandOffOpenFile(dir.filePath("notes.txt"));
    EXPECT_TRUE(f->FractalWindows().isEmpty());
    f->HandOffOpenFile(Spot("handed.frs"));
    EXPECT_EQ(f->FractalWindows().size(), 1);
}

TEST_F(MainForm, HandOffThroughTheSocket)
{
    TMVMainForm *f = NewMainForm();
    f->show();
    TInstanceServer server;
    f->AttachInstanceServer(&server);
    const QString name = QString("mv-test-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(server.Listen(name));
    const QString good = Spot("good.frs");
    const QString cwd = dir.path();
    // The hand-off runs on a separate thread while this thread pumps events, so the server in this
    // process can answer. result is read only after join, and the extra rounds let the handed-over
    // request open its window before the count is checked.
    const auto secondStart = [&](const QStringList &args) {
        std::atomic<bool> done{false};
        HandOffResult result = HandOffResult::NoAnswer;
        std::thread second([&] {
            result = HandOffToRunningInstance(args, cwd, name, 5000);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.join();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result;
    };

    // All three starts are handed over, but only good.frs opens a window. The text file and the
    // empty argument list add nothing.
    for (const QStringList &args : {QStringList{"good.frs"}, QStringList{"notes.txt"}, QStringList{}})
        EXPECT_EQ(secondStart(args), HandOffResult::HandedOver);
    const QList<TCustomFractalForm *> windows = f->FractalWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Fractal->FileName, good);

    // A hidden instance refuses, so the second start runs on its own; a closed one no longer
    // listens at all.
    f->hide();
    // A hidden instance refuses the hand-off. After FormClose it no longer listens, so the second
    // start finds no instance, and the earlier window stays.
    EXPECT_EQ(secondStart({"good.frs"}), HandOffResult::Refused);
    f->show();
    f->FormClose();
    EXPECT_EQ(secondStart({"good.frs"}), HandOffResult::NoInstance);
    EXPECT_EQ(f->FractalWindows().size(), 1);
}

TEST_F(MainForm, MemoryFigures)
{
    // Only the last two groups of three digits are split off: 1234567 becomes "1 234 567", but
    // 1234567890 becomes "1234 567 890".
    EXPECT_EQ(TMVMainForm::MemoryInfoText(1234567, 89), "1 234 567 bytes in 89 blocks");
    EXPECT_EQ(TMVMainForm::MemoryInfoText(0, 0), "0 bytes in 0 blocks");
    EXPECT_EQ(TMVMainForm::MemoryInfoText(1234567890, 1234567), "1234 567 890 bytes in 1234 567 blocks");
    TMVMainForm *f = NewMainForm();
    qint64 bytes = 0, pages = 0;
    // Reading the process's own memory figures must succeed with a positive byte count.
    // UM_MEMORY_INFO then writes them into panel 11.
    ASSERT_TRUE(TMVMainForm::ReadMemoryFigures(bytes, pages));
    EXPECT_GT(bytes, 0);
    SendUmMessage(f->Handle(), UM_MEMORY_INFO);
    EXPECT_TRUE(f->StatusPanel(11)->text().endsWith(" blocks"));
}

} // namespace
