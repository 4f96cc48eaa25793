// The fractal window base, offscreen: undo and redo, recovery files, the close query, render
// status and printing, with a document that paints at once instead of rendering in a thread.
#include "app/customfractalform.h"
#include "tests/support/scriptedprompts.h"
#include "app/paintpanel.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/binstream.h"
#include "tests/app/fractalformfakes.h"
#include "tests/support/windowtest.h"

#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FractalForm : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up ends the test here, before any window is made.
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        SpotNameFormat = 0; // new documents are "Untitled"
    }
    void TearDown() override
    {
        FractalWindowTest::TearDown();
        // PrinterSource is static and the print tests replace it, so it is set back to a plain
        // printer for the tests that follow.
        TCustomFractalForm::PrinterSource = [] { return std::make_unique<QPrinter>(); };
    }

    TTestForm *NewForm() { return NewWindow<TTestForm>(); }
    TTestForm *NewSizedForm(int w, int h) { return NewSizedWindow<TTestForm>(w, h); }
    // Closed windows are deleted later through posted events; this delivers those events so
    // QPointer guards and file checks see the result.
    static void FlushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sets the document's state marker and pushes the state before the change.
    static void Change(TTestForm *f, const QString &to)
    {
        f->PushUndo();
        f->Doc()->Comment = to;
    }
    // Recovery files are looked for in the tmp folder under the test's temporary folder.
    QString Recovery(const QString &name) const { return dir.path() + "/tmp/" + name; }

    TRecordingHost host;
};

TEST_F(FractalForm, CreationNamesSizesAndRegistersTheWindow)
{
    TTestForm *a = NewForm();
    // Untitled windows are numbered in order of creation: "untitled 1", then "untitled 2" below.
    EXPECT_EQ(a->windowTitle(), "untitled 1");
    EXPECT_EQ(a->Doc()->Width, 300);
    EXPECT_EQ(a->Doc()->Height, 300);
    EXPECT_EQ(a->PaintBox1->size(), QSize(300, 300));
    EXPECT_FALSE(a->Modified);
    EXPECT_EQ(a->CurrentIconName(), "TESTICON");
    EXPECT_EQ(a->Doc()->NotifyWindow, a->Handle());
    // Creating a window registers it with the host, and deleting one below logs "remove".
    EXPECT_EQ(host.log, QStringList{"add"});
    EXPECT_TRUE(a->FormClass);

    TTestForm *b = NewSizedForm(64, 48);
    EXPECT_EQ(b->windowTitle(), "untitled 2");
    EXPECT_EQ(b->Doc()->Width, 64);
    EXPECT_EQ(b->Doc()->Height, 48);
    EXPECT_EQ(b->PaintBox1->size(), QSize(64, 48));

    // A document with any other name keeps it as it is.
    SpotNameFormat = 7;
    TTestForm *c = NewForm();
    EXPECT_EQ(c->windowTitle(), c->Doc()->FileName);

    host.maximized = true;
    // A host that reports maximised windows makes a new form start maximised.
    EXPECT_TRUE(NewForm()->StartMaximized);

    delete b;
    EXPECT_EQ(host.log.last(), "remove");
}

TEST_F(FractalForm, UndoAndRedoWalkTheWholeHistory)
{
    TTestForm *f = NewForm();
    f->Doc()->Comment = "s0";
    Change(f, "s1");
    Change(f, "s2");
    Change(f, "s3");
    // The three calls push s0, s1 and s2, and the index points at the newest entry, 2.
    ASSERT_EQ(f->UndoList.size(), 3);
    EXPECT_EQ(f->UndoIndex, 2);
    EXPECT_TRUE(f->Modified);
    EXPECT_EQ(f->CurrentIconName(), "TESTICON_CHANGED");
    EXPECT_TRUE(host.undoEnabled);
    EXPECT_FALSE(host.redoEnabled);

    // Undo appends the current state, then goes back one state at a time.
    const char *back[] = {"s2", "s1", "s0"};
    for (int i = 0; i < 3; ++i) {
        // The first undo appends the current s3, giving 4 entries, and restores entry 2 (s2) with
        // the index at 1. The next undos restore s1 and s0 as the index drops to 0 and then -1.
        EXPECT_EQ(SendUmMessage(f->Handle(), UM_UNDO), 1);
        EXPECT_EQ(f->Doc()->Comment, back[i]);
        EXPECT_EQ(f->UndoIndex, 1 - i);
        EXPECT_EQ(f->changes.size(), size_t(i + 1)) << "each step reports the change";
    }
    EXPECT_EQ(f->UndoList.size(), 4);
    EXPECT_FALSE(f->Modified) << "back at the first state";
    EXPECT_FALSE(host.undoEnabled);
    EXPECT_TRUE(host.redoEnabled);
    // At index -1 there is nothing older, so the comment stays s0.
    f->Undo(); // nothing left
    EXPECT_EQ(f->Doc()->Comment, "s0");
    EXPECT_EQ(f->UndoIndex, -1);

    const char *forward[] = {"s1", "s2", "s3"};
    for (int i = 0; i < 3; ++i) {
        // Redo restores the entry at index + 2 and then raises the index: from -1 it gets s1 at
        // entry 1, and it ends with s3 at index 2.
        EXPECT_EQ(SendUmMessage(f->Handle(), UM_REDO), 1);
        EXPECT_EQ(f->Doc()->Comment, forward[i]);
        EXPECT_TRUE(f->Modified);
    }
    EXPECT_EQ(f->UndoIndex, 2);
    EXPECT_FALSE(host.redoEnabled);
    // At index 2 the entry 2 + 2 does not exist, so nothing changes.
    f->Redo(); // nothing newer
    EXPECT_EQ(f->Doc()->Comment, "s3");
    EXPECT_EQ(f->UndoIndex, 2);

    // Undo again from the top does not append a second copy of the current state.
    f->Undo();
    EXPECT_EQ(f->Doc()->Comment, "s2");
    // The list already holds the current state past the index, so undoing from here restores s2
    // and appends nothing.
    EXPECT_EQ(f->UndoList.size(), 4);
}

TEST_F(FractalForm, PushAfterUndoDropsTheNewerStates)
{
    TTestForm *f = NewForm();
    f->Doc()->Comment = "s0";
    Change(f, "s1");
    Change(f, "s2");
    // Two undos: the first appends s2 to give [s0, s1, s2], and the index ends at -1 with s0
    // restored.
    f->Undo();
    f->Undo();
    ASSERT_EQ(f->Doc()->Comment, "s0");
    ASSERT_EQ(f->UndoList.size(), 3);
    // A push at index -1 drops every later entry and then stores s0, so the list is [s0] with
    // index 0.
    Change(f, "t1");
    EXPECT_EQ(f->UndoList.size(), 1);
    EXPECT_EQ(f->UndoIndex, 0);
    EXPECT_FALSE(host.redoEnabled);
    // There is no entry past the current one, so t1 stays.
    f->Redo();
    EXPECT_EQ(f->Doc()->Comment, "t1") << "no way back to s1 and s2";
    f->Undo();
    EXPECT_EQ(f->Doc()->Comment, "s0");
}

TEST_F(FractalForm, HistoryKeepsAtMostMaxUndoLevels)
{
    TTestForm *f = NewForm();
    for (int i = 0; i < 129; ++i)
        Change(f, QString::number(i + 1)); // pushes the states "" and 1..128
    // 129 states were pushed but only 128 are kept; the first one, "", was dropped, so undoing as
    // far as possible stops at "1".
    EXPECT_EQ(f->UndoList.size(), 128);
    EXPECT_EQ(f->UndoIndex, 127);
    for (int i = 0; i < 200; ++i)
        f->Undo();
    EXPECT_EQ(f->Doc()->Comment, "1") << "the oldest state was dropped";
}

TEST_F(FractalForm, DisabledUndoStillMarksTheChange)
{
    FractalFormOptions().UNDOenabled = false;
    TTestForm *f = NewForm();
    // With undo turned off the push still returns 1 and marks the window changed, but nothing is
    // stored and the undo command stays off.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_PUSH_UNDO), 1);
    EXPECT_TRUE(f->Modified);
    EXPECT_TRUE(f->UndoList.isEmpty());
    EXPECT_FALSE(host.undoEnabled);
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_IS_MODIFIED), 1);
}

TEST_F(FractalForm, RecoveryFileFollowsChangesAndGoesOnNormalClose)
{
    TTestForm *f = NewForm();
    f->Doc()->Comment = "work";
    f->PushUndo();
    // A change message writes the recovery file, whose bytes equal the document's own stream.
    PerformUmMessage(f, UM_CHANGED);
    const QString sav = Recovery("recovery_test.sav");
    ASSERT_TRUE(QFile::exists(sav));
    QFile file(sav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), f->Doc()->SaveStreamBytes());
    file.close();

    // The recovery file loads back into a document.
    TTestForm *g = NewForm();
    QFile again(sav);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    g->Doc()->LoadStreamBytes(again.readAll());
    EXPECT_EQ(g->Doc()->Comment, "work");

    QPointer<TTestForm> guard(f);
    // The document was pushed, so closing asks first; answering No closes without saving and
    // removes the recovery file.
    prompts.answer(PromptAnswer::No);
    EXPECT_TRUE(f->close());
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(QFile::exists(sav));
}

TEST_F(FractalForm, RecoveryFileOfAnotherWindowSurvivesAClose)
{
    TTestForm *a = NewForm();
    TTestForm *b = NewForm();
    PerformUmMessage(a, UM_CHANGED);
    // Neither window was pushed, so a closes without a question and leaves b's file alone.
    PerformUmMessage(b, UM_CHANGED); // b wrote last: the file holds b's state
    EXPECT_TRUE(a->close());
    FlushDeletes();
    EXPECT_TRUE(QFile::exists(Recovery("recovery_test.sav")));
}

TEST_F(FractalForm, RecoverySettings)
{
    TTestForm *f = NewForm();
    FractalFormOptions().AutoRecovery = false;
    PerformUmMessage(f, UM_CHANGED);
    // With auto-recovery off, a change writes no file.
    EXPECT_FALSE(QFile::exists(Recovery("recovery_test.sav")));

    // Without fast saving the recovery is a spot file; writing it does not count as saving.
    FractalFormOptions().AutoRecovery = true;
    FractalFormOptions().FastSaving = false;
    f->PushUndo();
    PerformUmMessage(f, UM_CHANGED);
    EXPECT_TRUE(QFile::exists(Recovery("recovery_test.tst")));
    EXPECT_TRUE(f->Modified);
    // The .tst spot file is written, yet the window stays marked changed and keeps the changed
    // icon.
    EXPECT_EQ(f->CurrentIconName(), "TESTICON_CHANGED");
}

TEST_F(FractalForm, CloseQueryAnswers)
{
    struct Case
    {
        const char *name;
        std::vector<PromptAnswer> answers;
        bool scriptFile;    // a file name for the save dialog
        bool failSave;      // the spot write fails
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", {PromptAnswer::Cancel}, false, false, false, false},
        {"no", {PromptAnswer::No}, false, false, true, false},
        {"yes and saved", {PromptAnswer::Yes}, true, false, true, true},
        {"yes, save dialog cancelled", {PromptAnswer::Yes}, false, false, false, false},
        {"yes, save failed", {PromptAnswer::Yes}, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set of scripted answers is used for each case, so answers left over from one
        // case never reach the next.
        ScriptedPrompts p;
        TTestForm *f = NewForm();
        Change(f, "changed");
        f->Doc()->failSave = c.failSave;
        const QString name = f->Doc()->FileName;
        for (PromptAnswer a : c.answers)
            p.answer(a);
        const QString spot = dir.path() + "/" + c.name + ".tst";
        // Without a scripted file the save dialog gets no name, which the "save dialog cancelled"
        // case counts on.
        if (c.scriptFile)
            p.file(spot);
        QPointer<TTestForm> guard(f);
        EXPECT_EQ(f->close(), c.closes);
        FlushDeletes();
        EXPECT_EQ(guard.isNull(), c.closes);
        EXPECT_EQ(QFile::exists(spot), c.saved);
        ASSERT_FALSE(p.calls().empty());
        EXPECT_EQ(p.calls()[0].text, "This fractal was changed. Do you want to save before closing?");
        EXPECT_EQ(p.calls()[0].buttons, PromptButtons::YesNoCancel);
        // A close that was stopped keeps the changed document, its old file name and a title
        // without the spot name.
        if (!c.closes) {
            EXPECT_TRUE(f->Modified) << "the changes stay";
            EXPECT_EQ(f->Doc()->Comment, "changed");
            EXPECT_EQ(f->Doc()->FileName, name) << "no new name without a written file";
            EXPECT_FALSE(f->windowTitle().contains(QFileInfo(spot).fileName(), Qt::CaseInsensitive));
        }
        if (c.failSave) {
            // A failed write shows the question, then the save dialog, then an error prompt.
            ASSERT_EQ(p.calls().size(), 3u); // question, save dialog, error
            EXPECT_EQ(p.calls()[2].icon, PromptIcon::Error);
        }
    }
}

TEST_F(FractalForm, CloseWithoutQuestion)
{
    TTestForm *clean = NewForm();
    // A window that was never changed closes without a question; with ConfirmProj off, even a
    // changed one does.
    EXPECT_TRUE(clean->close());
    FractalFormOptions().ConfirmProj = false;
    TTestForm *changed = NewForm();
    Change(changed, "x");
    EXPECT_TRUE(changed->close());
    EXPECT_TRUE(prompts.calls().empty());
    // Each close gives the document commands up, so there are at least two disables.
    EXPECT_GE(host.disables, 2);
}

TEST_F(FractalForm, CloseQueryInsideMdiArea)
{
    QMdiArea area;
    area.resize(800, 600);
    TTestForm *f = NewForm();
    QMdiSubWindow *sub = area.addSubWindow(f);
    area.show();
    QPointer<QMdiSubWindow> subGuard(sub);
    Change(f, "x");
    prompts.answer(PromptAnswer::Cancel);
    // Closing the sub-window runs the form's close query, and Cancel keeps both the sub-window and
    // the form.
    EXPECT_FALSE(sub->close());
    FlushDeletes();
    EXPECT_FALSE(subGuard.isNull());
    EXPECT_EQ(area.subWindowList().size(), 1);
    prompts.answer(PromptAnswer::No);
    // No closes the sub-window, and it leaves the area's list once the deletions are delivered.
    sub->close();
    FlushDeletes();
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(FractalForm, MinimizedWindowKeepsItsSizeWhenTheImageIsResized)
{
    QMdiArea area;
    area.resize(800, 600);
    TTestForm *f = NewSizedForm(40, 30);
    QMdiSubWindow *sub = area.addSubWindow(f);
    area.show();
    sub->show();
    sub->showMinimized();
    const QSize minimized = sub->size();
    // The image and the paint box take the new size while the minimised sub-window keeps its size.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SET_IMAGE_SIZE, 200, 150), 1);
    EXPECT_EQ(f->Doc()->Width, 200);
    EXPECT_EQ(f->PaintBox1->size(), QSize(200, 150));
    EXPECT_TRUE(sub->isMinimized());
    EXPECT_EQ(sub->size(), minimized);
    // Clears the changed mark, so closing the window at teardown asks nothing.
    f->Modified = false;
}

TEST_F(FractalForm, ActivationInsideMdiAreaDrivesTheDocumentCommands)
{
    QMdiArea area;
    area.resize(800, 600);
    TTestForm *a = NewForm();
    TTestForm *b = NewForm();
    QMdiSubWindow *subA = area.addSubWindow(a);
    QMdiSubWindow *subB = area.addSubWindow(b);
    area.show();
    subA->show();
    subB->show();
    area.setActiveSubWindow(subA);
    const int enables = host.enables, disables = host.disables;
    // Only b has a history, so the undo command follows whichever window is active.
    Change(b, "x");
    area.setActiveSubWindow(subB);
    // The switch enables b's commands once and disables a's once.
    EXPECT_EQ(host.enables, enables + 1);
    EXPECT_EQ(host.disables, disables + 1) << "the window left behind gives its commands up";
    EXPECT_TRUE(host.undoEnabled) << "the new active window's history counts";
    area.setActiveSubWindow(subA);
    EXPECT_FALSE(host.undoEnabled);

    // The stand-in host knows the active child from the area.
    IFractalFormHost standIn;
    EXPECT_TRUE(standIn.IsActiveChild(a));
    EXPECT_FALSE(standIn.IsActiveChild(b));
}

TEST_F(FractalForm, BackgroundBehindTheImage)
{
    TTestForm *f = NewSizedForm(16, 16);
    auto brush = [f] { return f->ScrollBox1->viewport()->palette().brush(QPalette::Window); };
    FractalFormOptions().BitmapBkgr = false;
    // With bitmap backgrounds off, the viewport behind the image gets a solid grey brush.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SET_BACKGROUND), 1);
    EXPECT_EQ(brush().style(), Qt::SolidPattern);
    EXPECT_EQ(brush().color(), QColor(0x80, 0x80, 0x80));

    FractalFormOptions().BitmapBkgr = true;
    const QString wallpaper = dir.path() + "/wall.png";
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(10, 20, 30));
    ASSERT_TRUE(tile.save(wallpaper));
    FractalFormOptions().Wallpapers2 = wallpaper;
    // With bitmap backgrounds on and a wallpaper file, the file becomes a tiled texture.
    SendUmMessage(f->Handle(), UM_SET_BACKGROUND);
    EXPECT_EQ(brush().style(), Qt::TexturePattern);
    EXPECT_EQ(brush().texture().toImage().pixelColor(0, 0), QColor(10, 20, 30));

    // A missing file still gives a texture, but not the file's colour.
    FractalFormOptions().Wallpapers2 = dir.path() + "/missing.png"; // the built-in tile
    SendUmMessage(f->Handle(), UM_SET_BACKGROUND);
    EXPECT_EQ(brush().style(), Qt::TexturePattern);
    EXPECT_NE(brush().texture().toImage().pixelColor(0, 0), QColor(10, 20, 30));
}

TEST_F(FractalForm, SaveSpotAsksForANameUnlessTheDocumentHasOneOfItsKind)
{
    TTestForm *f = NewForm();
    Change(f, "x");
    // Untitled: "save" becomes "save as".
    const QString first = dir.path() + "/First.tst";
    prompts.file(first);
    // The argument 1 asks for a save, and the message returns 1 once the file is written.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SAVE_SPOT, 1), 1);
    EXPECT_EQ(f->Doc()->FileName, first);
    EXPECT_EQ(f->windowTitle(), first); // the path in its own case
    EXPECT_FALSE(f->Modified);
    // Saved under its own kind's extension: saves without asking.
    Change(f, "y");
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SAVE_SPOT, 1), 1);
    EXPECT_EQ(f->Doc()->saves, 2);
    EXPECT_FALSE(f->Modified);
    // The name of another kind: asks again.
    f->Doc()->FileName = dir.path() + "/other.fri";
    // No file is scripted, so the second dialog is cancelled and the message returns 0; the count
    // of 2 shows the save under the document's own extension asked nothing.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SAVE_SPOT, 1), 0); // dialog cancelled
    EXPECT_EQ(prompts.calls().size(), 2u);
}

TEST_F(FractalForm, RenderStatusFollowsTheRenderMessages)
{
    TTestForm *f = NewForm();
    SendUmMessage(f->Handle(), UM_RENDER_STARTED);
    EXPECT_EQ(host.stopCaption, "Stop rendering");
    EXPECT_EQ(host.stopShortcut, QKeySequence(Qt::Key_Escape));
    // Starting a render switches the stop command to "Stop rendering" on Escape.
    EXPECT_EQ(host.stopImage, 24);
    EXPECT_EQ(host.panelImages[6], 0);
    EXPECT_TRUE(f->RenderStartTime.isValid());

    // Progress comes in tenths of a percent: 5 shows "0.5%" and 125 shows "12.5%".
    const std::pair<int, const char *> progress[] = {{0, "0.0%"}, {5, "0.5%"}, {125, "12.5%"},
                                                     {1000, "100.0%"}};
    for (const auto &[perMille, text] : progress) {
        // Posted, not sent, so sendPostedEvents has to deliver it before the panel is checked.
        PostUmMessage(f->Handle(), UM_RENDER_PROGRESS, perMille, 0);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(host.panels[2], text);
    }
    // The elapsed time is in milliseconds: 1234 shows "1.234 sec.".
    SendUmMessage(f->Handle(), UM_RENDER_DONE, 1234);
    EXPECT_EQ(host.stopCaption, "Start rendering");
    EXPECT_EQ(host.stopShortcut, QKeySequence(Qt::Key_F9));
    EXPECT_EQ(host.stopImage, 23);
    EXPECT_EQ(host.panels[2], "Done");
    EXPECT_EQ(host.panels[7], "Elapsed time: 1.234 sec.");
    EXPECT_EQ(host.panelImages[6], 1);

    // A window in the background shows its percentage but leaves the rest alone.
    host.activeAll = false;
    host.panels.clear();
    SendUmMessage(f->Handle(), UM_RENDER_STARTED);
    // A window in the background does not take the stop command over.
    EXPECT_EQ(host.stopCaption, "Start rendering");
    SendUmMessage(f->Handle(), UM_RENDER_PROGRESS, 500);
    EXPECT_EQ(host.panels[2], "50.0%");
    SendUmMessage(f->Handle(), UM_RENDER_DONE, 10);
    // Its Done neither replaces the percentage nor adds an elapsed time.
    EXPECT_EQ(host.panels[2], "50.0%");
    EXPECT_FALSE(host.panels.contains(7));
}

TEST_F(FractalForm, RenderEventsForAClosedWindowAreDropped)
{
    TTestForm *f = NewForm();
    const TWindowHandle h = f->Handle();
    EXPECT_TRUE(f->close());
    FlushDeletes();
    // The handle outlives the deleted window; a message posted to it reaches no window and changes
    // no panel.
    PostUmMessage(h, UM_RENDER_DONE, 5);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(host.panels.contains(7));
}

TEST_F(FractalForm, ImageSizeMessages)
{
    TTestForm *f = NewSizedForm(40, 30);
    // A sized creation starts from the default 300 × 300, so the last size recorded is 300.
    EXPECT_EQ(f->LastImageWidth, 300) << "the size before the sized creation";
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SET_IMAGE_SIZE, 40, 30), 1);
    EXPECT_EQ(f->LastImageWidth, 300) << "the same size changes nothing";
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_SET_IMAGE_SIZE, 64, 32), 1);
    EXPECT_EQ(f->Doc()->Width, 64);
    EXPECT_EQ(f->PaintBox1->size(), QSize(64, 32));
    // A real resize records the size it replaced, 40 × 30.
    EXPECT_EQ(f->LastImageWidth, 40);
    EXPECT_EQ(f->LastImageHeight, 30);
    int32_t size[2] = {0, 0};
    // The message writes width and height into the array whose address it receives.
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_GET_IMAGE_SIZE, reinterpret_cast<qintptr>(size)), 1);
    EXPECT_EQ(size[0], 64);
    EXPECT_EQ(size[1], 32);
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_GET_MAX_ITER), 200);
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_RECOLOR), 1);
    EXPECT_EQ(f->Doc()->recolors, 1);
}

TEST_F(FractalForm, PrintedSizeScalesFromScreenToPrinter)
{
    // Each side is the image side times the printer's dpi over the screen's: 300 × 600 / 96 =
    // 1875.
    EXPECT_EQ(TCustomFractalForm::PrintedSize(300, 300, 600, 600, 96, 96), QSize(1875, 1875));
    // 301 × 300 / 96 = 940.6, rounded to 941; 150 × 600 / 72 = 1250, with each axis using its own
    // dpi pair.
    EXPECT_EQ(TCustomFractalForm::PrintedSize(301, 150, 300, 600, 96, 72), QSize(941, 1250));
}

TEST_F(FractalForm, PrintsTheImageToAPdfPage)
{
    TTestForm *f = NewSizedForm(32, 24);
    f->Doc()->Calculate();
    const QString pdf = dir.path() + "/print.pdf";
    // Printing goes to a PDF file in place of a real printer, and the file is then read back to
    // look for a page and an image.
    TCustomFractalForm::PrinterSource = [pdf] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        return p;
    };
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_PRINT), 1);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_TRUE(data.startsWith("%PDF"));
    EXPECT_TRUE(data.contains("/Subtype /Image")) << "the page carries the image";
    EXPECT_TRUE(data.contains("/Type /Page"));
    EXPECT_TRUE(prompts.calls().empty());
}

TEST_F(FractalForm, PrintFailureIsReported)
{
    TTestForm *f = NewSizedForm(16, 16);
    TCustomFractalForm::PrinterSource = [this] {
        auto p = std::make_unique<QPrinter>();
        p->setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the PDF cannot be written and the error prompt shows.
        p->setOutputFileName(dir.path() + "/no/such/folder/print.pdf");
        return p;
    };
    EXPECT_EQ(SendUmMessage(f->Handle(), UM_PRINT), 1);
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_TRUE(prompts.calls()[0].text.startsWith("Can not print image !  Error message:\r\n"));
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
}

TEST_F(FractalForm, TexturesWindowComesFromItsFactory)
{
    TTestForm *f = NewForm();
    SendUmMessage(f->Handle(), UM_TEXTURES); // none registered: a programming error, reported
    EXPECT_TRUE(f->TexturesForm.isNull());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_TRUE(prompts.calls()[0].text.startsWith("Internal error: no factory of tool window 1"));
    int made = 0;
    RegisterToolWindow(TToolWindow::Textures, [&](TCustomFractalForm *owner, TCustomFractal *doc) {
        ++made;
        EXPECT_EQ(owner, f);
        EXPECT_EQ(doc, f->Fractal.get());
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    SendUmMessage(f->Handle(), UM_TEXTURES);
    // The factory runs only once: the second message reuses the open window.
    SendUmMessage(f->Handle(), UM_TEXTURES);
    EXPECT_EQ(made, 1);
    ASSERT_FALSE(f->TexturesForm.isNull());
    EXPECT_TRUE(f->TexturesForm->isVisible());
    QPointer<QWidget> tool = f->TexturesForm;
    // The close message clears the form's pointer without deleting the window, so the test deletes
    // it itself.
    SendUmMessage(f->Handle(), UM_TOOL_CLOSED, 1);
    EXPECT_TRUE(f->TexturesForm.isNull());
    delete tool.data();
    // The factory is unregistered so later tests find none again.
    RegisterToolWindow(TToolWindow::Textures, nullptr);
}

TEST_F(FractalForm, PanelDrawsTheDocumentImage)
{
    TTestForm *f = NewSizedForm(8, 8);
    f->Doc()->colour = TBGR{0, 255, 0};
    f->Doc()->Calculate();
    // After Calculate fills the image with green, the panel's centre pixel shows it.
    const QImage shot = f->PaintBox1->grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, 4), QColor(0, 255, 0));
}

} // namespace
