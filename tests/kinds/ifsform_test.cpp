// The IFS window, offscreen, with real 32 x 32 chaos-game renders: the new window's status and
// command table, the render commands, the recovery file, ".ifs" files with the formula picker,
// and the navigation (double clicks, the box, the wheel, keys, UM_ZOOM, the readout).
#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/fractalnavigator.h"
#include "app/mvmainform.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "engine/colornormalizator.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/ifsfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "app/histogramsform.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "kinds/ifsform.h"
#include "platform/binstream.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A window whose pointer position is a field the tests set. Moving the pointer does nothing, so
// navigation that would warp the cursor leaves the real cursor alone.
class TestIFSForm : public T_IFSForm
{
public:
    using T_IFSForm::T_IFSForm;
    QPoint pointer{0, 0};

protected:
    QPoint PointerPos() const override { return pointer; }
    void MovePointer(const QPoint &) override {}
};

// sendEvent delivers the key press at once, so the window's handler has run when this returns.
void Key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// A fatal assertion here returns only from this helper. The bytes are flushed when f is closed at
// the end of scope.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Two formulas whose names overlap ("fern" is part of "fern2", which comes first) and a
// repeated name.
const QByteArray kFormulas =
    "; test formulas\r\n"
    "fern2 {\r\n"
    "  0.5 0 0 0.5 0 0 0.5\r\n"
    "  0.5 0 0 0.5 0.5 0 0.5\r\n"
    "}\r\n"
    "fern {\r\n"
    "  0 0 0 .16 0 0 .01\r\n"
    "  .85 .04 -.04 .85 0 1.6 .85\r\n"
    "  .2 -.26 .23 .22 0 1.6 .07\r\n"
    "  -.15 .28 .26 .24 0 .44 .07 }\r\n"
    "fern {\r\n"
    "  0.3 0 0 0.3 0 0 1\r\n"
    "}\r\n";

class IFSForm : public FractalWindowTest
{
protected:
    // Images are 32 x 32 so each chaos-game render finishes quickly. Auto-recovery with fast
    // saving makes zooms write tmp/recovery_ifs.sav. CountRenders makes renders count every render
    // of the document.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        DefaultImageWidth = DefaultImageHeight = 32;
        SpotNameFormat = 0;
        FractalFormOptions().AutoRecovery = true;
        FractalFormOptions().FastSaving = true;
        form = NewWindow<TestIFSForm>();
        doc = form->Document();
        ASSERT_NE(doc, nullptr);
        CountRenders(doc, renders);
        // What "New IFS" does after creating the window.
        doc->KeepViewCentre(300, 300, doc->Width, doc->Height);
        doc->Calculate();
        // Modified is cleared after the first Calculate, so each test starts from an unchanged
        // window, which the picker test relies on.
        form->SetModified(false);
        // The first render is finished before any test body runs, so tests see a finished image.
        WaitForRender(doc);
    }
    QWidget *panel() const { return form->PaintBox1; }
    // UndoIndex is an index, so one is added to count snapshots; an index of -1 gives 0.
    int UndoCount() const { return form->UndoIndex + 1; }
    // Recovery files go to tmp under the test's own folder.
    QString Recovery(const char *name) const { return dir.path() + "/tmp/" + name; }
    // Writes the given bytes as an ".ifs" file in the test folder and returns its path.
    QString IfsFile(const QByteArray &bytes, const char *name = "set.ifs")
    {
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }

    // Records what the window writes to the status panels and which commands it enables, presses
    // or hides.
    TRecordingHost host;
    // Held by QPointer so the pointer goes null if the window is deleted.
    QPointer<TestIFSForm> form;
    TIFSFractal *doc = nullptr;
    int renders = 0;
};

TEST_F(IFSForm, NewWindowShowsThePointCountAndItsCommandTable)
{
    EXPECT_EQ(doc->Name, "Fern");
    EXPECT_EQ(doc->Count, 4);
    EXPECT_TRUE(doc->KeepFloatData);
    // Panel1 is the strip for picking a formula, and stays hidden while no ".ifs" file is loaded.
    EXPECT_TRUE(form->Panel1->isHidden());
    form->FormActivate();
    EXPECT_EQ(host.panels[kStatusPanelIterations], "MI=10000");
    // Each command the window sets for an IFS document, with whether it must be enabled; every
    // item must have been written.
    const struct
    {
        const char *item;
        bool enabled;
    } table[] = {
        {"tbSmooth", false}, {"tbCentering", true}, {"tbColorCtrl", true}, {"tbLoadPalette", true},
        {"tbSavePalette", true}, {"tbLandscape", false}, {"tbJuliaWind", false}, {"tbAntiAlias0", false},
        {"tbAntiAlias3", false}, {"tbHistogram", true}, {"tbMedian", true}, {"tbAttrIter", false},
        {"tbPSize", false}, {"tbAnim1", false}, {"tbAnim2", false}, {"tbAnim5", false}, {"tbAnim6", true},
        {"tbAnim7", false}, {"tbAnim8", false}, {"tbAnim9", false},
    };
    for (const auto &row : table) {
        ASSERT_TRUE(host.enabled_.contains(row.item)) << row.item;
        EXPECT_EQ(host.enabled_[row.item], row.enabled) << row.item;
    }
    // The default of true makes a missing entry for bar 5 fail as well as a shown bar.
    EXPECT_FALSE(host.bars.value(5, true));
    EXPECT_TRUE(host.hints[kStatusPanelSpotInfo].contains("Created with: "));
    // The change callback writes the same text.
    doc->SetMaxIter(250);
    // 250 shows as MI=25000, so the readout is 100 times the stored limit; the default shows as
    // MI=10000.
    EXPECT_EQ(host.panels[kStatusPanelIterations], "MI=25000");
    // Waits so no render is still running when the fixture is torn down.
    WaitForRender(doc);
}

TEST_F(IFSForm, RenderCommandsAndProgressTexts)
{
    const int undo = UndoCount();
    for (int code : {1, 4, 7}) {
        // The panel is cleared first, so the check shows the command itself wrote the text again.
        host.panels[kStatusPanelIterations].clear();
        SendUmMessage(form->Handle(), UM_RENDER_COMMAND, code);
        EXPECT_EQ(host.panels[kStatusPanelIterations], "MI=10000") << code; // the states were refreshed
        EXPECT_EQ(UndoCount(), undo) << code;
    }
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 2);
    // Command 2 turns the levels on and is the only one here that stores a snapshot.
    EXPECT_TRUE(doc->Levels->Active);
    EXPECT_EQ(UndoCount(), undo + 1);
    const int before = renders;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 5);
    EXPECT_EQ(renders, before + 1);
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 6);
    EXPECT_FALSE(doc->IsRunning());
    // 3: the colour histograms of this document, shown modally.
    TCustomFractal *shown = nullptr;
    // The modal dialog is caught here and closed with Rejected, after noting which document the
    // histograms belong to.
    prompts.dialog([&](QDialog &d) {
        if (auto *histograms = qobject_cast<THistogramsForm *>(&d))
            shown = histograms->Document;
        return int(QDialog::Rejected);
    });
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 3);
    EXPECT_EQ(shown, doc);
    // allAnswersUsed shows that the dialog really opened.
    EXPECT_TRUE(prompts.allAnswersUsed());
    // None of them writes the recovery file.
    EXPECT_FALSE(QFileInfo::exists(Recovery("recovery_ifs.sav")));

    // Progress: the estimate of a progress of 0 is zero; an inactive window shows nothing.
    SendUmMessage(form->Handle(), UM_RENDER_PROGRESS, 0);
    EXPECT_TRUE(host.panels[kStatusPanelTime].startsWith("Elaps: "));
    EXPECT_TRUE(host.panels[kStatusPanelTime].endsWith("  Estimat: 00:00:00"));
    // With activeAll false the host reports the window as inactive, and "kept" is a marker the
    // window must not overwrite.
    host.activeAll = false;
    host.panels[kStatusPanelTime] = "kept";
    SendUmMessage(form->Handle(), UM_RENDER_PROGRESS, 500);
    EXPECT_EQ(host.panels[kStatusPanelTime], "kept");
}

TEST_F(IFSForm, SavingTellsThePaletteEditorToKeepItsResetPalette)
{
    // A palette editor that only counts calls to KeepResetPalette.
    struct FakeEditor : QWidget, IPaletteEditorTool
    {
        int kept = 0;
        void KeepResetPalette() override { ++kept; }
    };
    QPointer<QWidget> made;
    FakeEditor *editor = nullptr;
    // UM_COLOR_CONTROL builds its editor through this factory. Deleting on close lets made go null
    // if the editor closes itself.
    RegisterToolWindow(TToolWindow::PaletteEditor, [&](TCustomFractalForm *, TCustomFractal *) -> QWidget * {
        editor = new FakeEditor;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        made = editor;
        return editor;
    });
    SendUmMessage(form->Handle(), UM_COLOR_CONTROL);
    // The factory is removed at once, so later tests build no fake editor.
    RegisterToolWindow(TToolWindow::PaletteEditor, {});
    ASSERT_NE(editor, nullptr);
    prompts.file(dir.filePath("saved.fri"));
    SendUmMessage(form->Handle(), UM_SAVE_SPOT, 2);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("saved.fri")));
    // Saving the spot calls KeepResetPalette on the open editor exactly once.
    EXPECT_EQ(editor->kept, 1);
    if (made)
        made->close();
}

TEST_F(IFSForm, ZoomsWriteTheRecoveryFilePansDoNot)
{
    // With fast saving off, the recovery file is written in the ".fri" form. With it on, the wheel
    // zoom below writes the ".sav" form.
    FractalFormOptions().FastSaving = false;
    Key(panel(), Qt::Key_Left);
    WaitForRender(doc);
    // A pan by arrow key writes no recovery file; the double-click zoom next does.
    EXPECT_FALSE(QFileInfo::exists(Recovery("recovery_ifs.fri")));
    Mouse(panel(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(16, 16));
    WaitForRender(doc);
    EXPECT_TRUE(QFileInfo::exists(Recovery("recovery_ifs.fri")));
    FractalFormOptions().FastSaving = true;
    Wheel(panel(), QPoint(16, 16), 120);
    WaitForRender(doc);
    EXPECT_TRUE(QFileInfo::exists(Recovery("recovery_ifs.sav")));
}

TEST_F(IFSForm, IfsFileShowsTheStripAndTheFirstFormula)
{
    form->show();
    // The window is shown so its layout and sizes are real; the image is set to 300 x 200.
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 300, 200);
    WaitForRender(doc);
    form->LoadIFSFile(IfsFile(kFormulas));
    WaitForRender(doc);
    EXPECT_FALSE(form->Panel1->isHidden());
    QCoreApplication::processEvents(); // the layout settles
    // The strip adds 33 pixels below the image, while the scroll viewport keeps exactly the image
    // size.
    EXPECT_EQ(form->size(), QSize(300, 200 + 33));
    EXPECT_EQ(form->ScrollBox1->viewport()->size(), QSize(300, 200));
    // The duplicate "fern" is listed twice, and the first block in the file, fern2, is loaded.
    EXPECT_EQ(form->Names, (QStringList{"fern2", "fern", "fern"}));
    EXPECT_EQ(doc->Name, "fern2");
    EXPECT_EQ(doc->Count, 2);
    EXPECT_EQ(doc->ViewX, -6);
    EXPECT_EQ(doc->ViewY, 6);
    EXPECT_EQ(doc->ViewW, 12);
    // Loading a formula does not count as a change.
    EXPECT_FALSE(form->Modified);
    // A new image size keeps room for the strip.
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 260, 180);
    WaitForRender(doc);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(260, 180 + 33));
}

TEST_F(IFSForm, PickingAFormulaAsksFirstWhenChangedAndLoadsItsOwnBlock)
{
    form->LoadIFSFile(IfsFile(kFormulas));
    WaitForRender(doc);
    // Not changed: no question.
    form->RxSpeedButton1->click();
    EXPECT_TRUE(prompts.calls().empty());
    ASSERT_NE(T_IFSForm::PickerList(), nullptr);
    EXPECT_EQ(T_IFSForm::PickerList()->count(), 3);
    EXPECT_EQ(T_IFSForm::PickerList()->toolTip(), "Select the IFS formula with mouse double click");
    // The second "fern" is its own block, not the first name that contains it.
    T_IFSForm::PickerList()->setCurrentRow(2);
    const int before = renders;
    // Loading the picked row closes the picker and sets off exactly one render.
    form->SelectIFSFormula(T_IFSForm::PickerList());
    WaitForRender(doc);
    EXPECT_EQ(T_IFSForm::Picker(), nullptr);
    EXPECT_EQ(doc->Name, "fern");
    EXPECT_EQ(doc->Count, 1);
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(doc->Maps[0].A), 0.3);
    EXPECT_EQ(renders, before + 1);

    // After a zoom the question comes first; No keeps everything.
    Mouse(panel(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(16, 16));
    WaitForRender(doc);
    ASSERT_TRUE(form->Modified);
    // The window's icon name follows Modified.
    EXPECT_EQ(form->CurrentIconName(), "N1_IFSCHANGED");
    prompts.answer(PromptAnswer::No);
    form->RxSpeedButton1->click();
    ASSERT_EQ(prompts.calls().size(), 1u);
    // The question's text is compared word for word, so it may not be reworded without changing
    // this test.
    EXPECT_EQ(prompts.calls()[0].text, "Image was changed. Do you want to select another formula and lost the changes?");
    EXPECT_EQ(prompts.calls()[0].defaultButton, PromptAnswer::No); // Enter keeps the changes
    // Answering No leaves the picker closed and the image unchanged.
    EXPECT_EQ(T_IFSForm::Picker(), nullptr);
    prompts.answer(PromptAnswer::Yes);
    form->RxSpeedButton1->click();
    ASSERT_NE(T_IFSForm::PickerList(), nullptr);
    T_IFSForm::PickerList()->setCurrentRow(1);
    form->SelectIFSFormula(T_IFSForm::PickerList());
    WaitForRender(doc);
    EXPECT_EQ(doc->Count, 4);
    EXPECT_DOUBLE_EQ(doc->Maps[3].F, .44);
    // Loading a formula clears Modified and brings back the normal icon.
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->CurrentIconName(), "N1_IFSNORMAL");
}

TEST_F(IFSForm, PickerKeysAndItsTwentyRows)
{
    QByteArray many;
    // 25 one-map formulas named f1 to f25, more than the picker shows at once.
    for (int i = 1; i <= 25; ++i)
        many += "f" + QByteArray::number(i) + " {\n0.5 0 0 0.5 0 0 1\n}\n";
    form->show();
    form->LoadIFSFile(IfsFile(many));
    WaitForRender(doc);
    form->RxSpeedButton1->click();
    QListWidget *list = T_IFSForm::PickerList();
    ASSERT_NE(list, nullptr);
    const int row = list->sizeHintForRow(0);
    // The picker is 20 rows high plus 3 pixels, even with 25 names, and as wide as its button.
    EXPECT_EQ(T_IFSForm::Picker()->height(), row * 20 + 3);
    EXPECT_EQ(T_IFSForm::Picker()->width(), form->RxSpeedButton1->width());
    // Enter without a choice does nothing; with one it loads that formula.
    list->setCurrentRow(-1);
    Key(list, Qt::Key_Return);
    // The name is still f1, the formula loaded first.
    EXPECT_EQ(doc->Name, "f1");
    // Row 23 counts from zero, so it is f24.
    list->setCurrentRow(23);
    Key(list, Qt::Key_Return);
    WaitForRender(doc);
    EXPECT_EQ(doc->Name, "f24");
    EXPECT_EQ(T_IFSForm::Picker(), nullptr);
    // Esc closes the picker and changes nothing.
    form->RxSpeedButton1->click();
    ASSERT_NE(T_IFSForm::Picker(), nullptr);
    QPointer<QWidget> picker = T_IFSForm::Picker();
    Key(T_IFSForm::PickerList(), Qt::Key_Escape);
    // Deferred deletes are flushed, because Esc may delete the picker later rather than at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome passes: the picker deleted or only hidden.
    EXPECT_TRUE(picker.isNull() || !picker->isVisible());
    EXPECT_EQ(doc->Name, "f24");
}

TEST_F(IFSForm, SavingAnIfsWindowAsksForANewSpotAndLeavesTheIfsFile)
{
    const QString ifs = IfsFile(kFormulas);
    // The document's file name is the ".ifs" path itself.
    doc->FileName = ifs;
    form->LoadIFSFile(ifs);
    WaitForRender(doc);
    const QString fri = dir.filePath("chosen.fri");
    // Save command 1 must ask for a ".fri" path, given here, and not write over the ".ifs" file.
    prompts.file(fri);
    SendUmMessage(form->Handle(), UM_SAVE_SPOT, 1);
    ASSERT_TRUE(QFileInfo::exists(fri));
    QFile original(ifs);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The ".ifs" bytes are unchanged after the save.
    EXPECT_EQ(original.readAll(), kFormulas);
    // Reading the saved spot into a separate document checks that the maps and name were written.
    TIFSFractal copy(nullptr);
    copy.LoadFromFile(fri);
    copy.Stop();
    EXPECT_EQ(copy.Count, 2);
    EXPECT_EQ(copy.Name, "fern2");
}

TEST_F(IFSForm, FileWithoutFormulasOrUnreadableLeavesTheWindowAsItWas)
{
    // The only "{" is inside a comment, and the number line comes before any header.
    const QString path = IfsFile("; nothing here { but a comment\r\n1 2 3 4 5 6 7\r\n");
    form->LoadIFSFile(path);
    ASSERT_EQ(prompts.calls().size(), 1u);
    // The message is the path, then CR LF, then the text.
    EXPECT_EQ(prompts.calls()[0].text, path + "\r\nNo IFS found in this file !");
    EXPECT_EQ(doc->Name, "Fern");
    EXPECT_EQ(doc->Count, 4);
    EXPECT_TRUE(form->Panel1->isHidden());
    // With no names, the picker button does nothing.
    form->RxSpeedButton1Click(); // no names: nothing
    EXPECT_EQ(T_IFSForm::Picker(), nullptr);
    // A missing file throws, and the document keeps its four maps.
    EXPECT_THROW(form->LoadIFSFile(dir.filePath("missing.ifs")), std::exception);
    EXPECT_EQ(doc->Count, 4);
}

TEST_F(IFSForm, DoubleClicksKeepThePointUnderThePointer)
{
    const struct
    {
        Qt::KeyboardModifiers mods;
        long double factor;
    } rows[] = {{Qt::NoModifier, 2}, {Qt::ControlModifier, 3}, {Qt::ShiftModifier, 1.5},
                {Qt::ShiftModifier | Qt::ControlModifier, 1.5}};
    const QPoint p(10, 21);
    for (const auto &row : rows) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            long double re0, im0, re1, im1;
            doc->PixelToPoint(p.x(), p.y(), re0, im0);
            const long double w = doc->ViewW;
            const int undo = UndoCount();
            Mouse(panel(), QEvent::MouseButtonDblClick, button, p, row.mods);
            WaitForRender(doc);
            const long double expected = button == Qt::LeftButton ? w / row.factor : w * row.factor;
            // The width is checked as a ratio, so the tolerance does not depend on the zoom depth.
            EXPECT_NEAR(static_cast<double>(doc->ViewW / expected), 1.0, 1e-12);
            doc->PixelToPoint(p.x(), p.y(), re1, im1);
            // The point under the pointer must stay put within a billionth of the old width.
            EXPECT_NEAR(static_cast<double>(re1 - re0), 0.0, 1e-9 * static_cast<double>(w));
            EXPECT_NEAR(static_cast<double>(im1 - im0), 0.0, 1e-9 * static_cast<double>(w));
            // Each double click stores exactly one snapshot.
            EXPECT_EQ(UndoCount(), undo + 1);
        }
    }
}

TEST_F(IFSForm, PersistentAndPlainBoxes)
{
    // A drag with the left button: press at a, move to b, release at b.
    auto draw = [&](QPoint a, QPoint b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, a, mods);
        Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, b, mods);
        Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, b, mods);
    };
    const long double w0 = doc->ViewW;
    // Persistent (the default): the box stays; a right-button release zooms into it.
    draw(QPoint(4, 4), QPoint(20, 20));
    EXPECT_EQ(form->Navigator.Box.BoxState, kBoxIdle);
    EXPECT_EQ(doc->ViewW, w0);
    EXPECT_EQ(host.panels[kStatusPanelZoomBox], BoxStatusText(form->Navigator.Box));
    // A right-button release inside the waiting box zooms into it and removes it.
    Mouse(panel(), QEvent::MouseButtonRelease, Qt::RightButton, QPoint(10, 10));
    WaitForRender(doc);
    EXPECT_EQ(form->Navigator.Box.BoxState, kBoxNone);
    EXPECT_LT(doc->ViewW, w0);
    // Shift at the release zooms at once.
    const long double w1 = doc->ViewW;
    draw(QPoint(4, 4), QPoint(20, 20), Qt::ShiftModifier);
    WaitForRender(doc);
    EXPECT_EQ(form->Navigator.Box.BoxState, kBoxNone);
    EXPECT_LT(doc->ViewW, w1);
    // Not persistent: a box of 5 x 5 or more zooms at release, a smaller one is dropped.
    MainSettings().PersistentBlock = false;
    const long double w2 = doc->ViewW;
    // From (4, 4) to (6, 6) is under 5 pixels a side, so the box is dropped without a zoom.
    draw(QPoint(4, 4), QPoint(6, 6));
    EXPECT_EQ(doc->ViewW, w2);
    EXPECT_EQ(form->Navigator.Box.BoxState, kBoxNone);
    draw(QPoint(4, 4), QPoint(24, 24));
    WaitForRender(doc);
    EXPECT_LT(doc->ViewW, w2);
}

TEST_F(IFSForm, WheelStepsKeysAndZoomCommands)
{
    // Pixel size of the current view, in the same units as ViewW.
    auto ps = [&] { return PixelSize(doc->ViewW, doc->Width); };
    const struct
    {
        Qt::KeyboardModifiers mods;
        int pixels;
    } rows[] = {{Qt::NoModifier, 4}, {Qt::ControlModifier, 8}, {Qt::ShiftModifier, 2},
                {Qt::ShiftModifier | Qt::ControlModifier, 2}};
    for (const auto &row : rows) {
        const long double w = doc->ViewW, step = row.pixels * ps(), x = doc->ViewX;
        Wheel(panel(), QPoint(5, 5), 120, row.mods);
        WaitForRender(doc);
        // One notch of 120 narrows the width by two steps and moves ViewX right by one. So the
        // zoom keeps the view centre and not the pointer: with a step of 4 pixels, the width loses
        // 8 pixel sizes.
        EXPECT_NEAR(static_cast<double>(doc->ViewW), static_cast<double>(w - 2 * step), 1e-12);
        EXPECT_NEAR(static_cast<double>(doc->ViewX), static_cast<double>(x + step), 1e-12);
    }
    const long double w = doc->ViewW;
    Wheel(panel(), QPoint(5, 5), -120);
    WaitForRender(doc);
    // A negative delta widens the view.
    EXPECT_GT(doc->ViewW, w);
    MainSettings().WheelForZoom = false;
    const long double w2 = doc->ViewW;
    Wheel(panel(), QPoint(5, 5), 120);
    // With WheelForZoom off the wheel does not zoom, so there is no render to wait for.
    EXPECT_EQ(doc->ViewW, w2);

    // Insert: one snapshot of its own and one of the home view.
    const int undo = UndoCount();
    Key(panel(), Qt::Key_Insert);
    WaitForRender(doc);
    // Insert stores two snapshots, one of its own and one of the home view, and returns to the
    // home width.
    EXPECT_EQ(UndoCount(), undo + 2);
    EXPECT_EQ(doc->ViewW, doc->HomeW);
    // An arrow key pans by the step and stores a snapshot.
    const long double x = doc->ViewX;
    Key(panel(), Qt::Key_Right);
    WaitForRender(doc);
    // An arrow key pans by 10 pixel sizes.
    EXPECT_NEAR(static_cast<double>(doc->ViewX - x), static_cast<double>(10 * ps()), 1e-12);
    EXPECT_EQ(UndoCount(), undo + 3);

    // UM_ZOOM 1 and 2 about the centre; 4 brings back the last image size, once.
    const long double w3 = doc->ViewW;
    // UM_ZOOM 1 returns 1 when handled, halves the width about the centre, and 2 doubles it back.
    EXPECT_EQ(SendUmMessage(form->Handle(), UM_ZOOM, 1), 1);
    EXPECT_NEAR(static_cast<double>(doc->ViewW), static_cast<double>(w3 / 2), 1e-12);
    SendUmMessage(form->Handle(), UM_ZOOM, 2);
    EXPECT_NEAR(static_cast<double>(doc->ViewW), static_cast<double>(w3), 1e-12);
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 40, 24);
    WaitForRender(doc);
    ASSERT_EQ(doc->Width, 40);
    // Command 4 swaps the current size with the last one: 40 x 24 goes back to 32 x 32, and a
    // second call returns to 40 x 24 and renders again.
    EXPECT_EQ(SendUmMessage(form->Handle(), UM_ZOOM, 4), 1);
    WaitForRender(doc);
    EXPECT_EQ(doc->Width, 32);
    EXPECT_EQ(doc->Height, 32);
    const int r = renders;
    SendUmMessage(form->Handle(), UM_ZOOM, 4); // back to 40 x 24: the last size is the other one
    WaitForRender(doc);
    EXPECT_EQ(doc->Width, 40);
    EXPECT_GT(renders, r);
}

TEST_F(IFSForm, ReadoutShowsInfinityWhereNoPointLanded)
{
    QPoint empty(-1, -1), hit(-1, -1);
    // Ends with the last pixel no point landed on and the last pixel some point did; both must
    // exist in the 32 x 32 image.
    for (int y = 0; y < doc->Height; ++y)
        for (int x = 0; x < doc->Width; ++x)
            (doc->GetPixelValue(x, y) == 0 ? empty : hit) = QPoint(x, y);
    ASSERT_NE(empty, QPoint(-1, -1));
    ASSERT_NE(hit, QPoint(-1, -1));
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, empty);
    // A pixel no point landed on reads "infinity"; a hit shows its value with two decimals.
    EXPECT_EQ(host.panels[kStatusPanelProgress], "infinity");
    EXPECT_TRUE(host.panels[kStatusPanelTime].startsWith("X="));
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, hit);
    EXPECT_EQ(host.panels[kStatusPanelProgress],
              QString::number(static_cast<double>(doc->GetPixelValue(hit.x(), hit.y())), 'f', 2));
}

TEST_F(IFSForm, CtrlDragPansWithoutWritingTheRecoveryFile)
{
    const long double x = doc->ViewX, y = doc->ViewY, ps = PixelSize(doc->ViewW, doc->Width);
    const int undo = UndoCount();
    // The pointer moves 5 pixels right and 3 up between press and release.
    Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), Qt::ControlModifier);
    Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, QPoint(15, 7), Qt::ControlModifier);
    EXPECT_TRUE(form->Navigator.Panning());
    Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(15, 7), Qt::ControlModifier);
    WaitForRender(doc);
    // The view moves against the drag in x and with the row number in y: ViewX falls by 5 pixel
    // sizes and ViewY by 3.
    EXPECT_NEAR(static_cast<double>(doc->ViewX - x), static_cast<double>(-5 * ps), 1e-12);
    EXPECT_NEAR(static_cast<double>(doc->ViewY - y), static_cast<double>(-3 * ps), 1e-12);
    EXPECT_EQ(UndoCount(), undo + 1);
    // The pan stores one snapshot but no recovery file, though auto-recovery is on.
    EXPECT_FALSE(QFileInfo::exists(Recovery("recovery_ifs.sav")));
}

TEST_F(IFSForm, CenteringToggleAndHomeView)
{
    SendUmMessage(form->Handle(), UM_CENTERING, 1);
    EXPECT_EQ(doc->Centering, 1);
    form->UpdateCommandStates();
    // The centering button shows pressed once the states are refreshed.
    EXPECT_TRUE(host.down_["tbCentering"]);
    SendUmMessage(form->Handle(), UM_CENTERING, 0);
    EXPECT_EQ(doc->Centering, 0);
    WaitForRender(doc);
    // The select command stores a snapshot, then shows the visual builder on the document.
    const int undo = UndoCount();
    QString caption;
    // The dialog is caught here, its caption kept, and closed with 0.
    prompts.dialog([&](QDialog &d) {
        caption = d.windowTitle();
        return 0;
    });
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    EXPECT_EQ(UndoCount(), undo + 1);
    // The caption ends with the document's name.
    EXPECT_EQ(caption, "Visual IFS builder: Fern");
}

} // namespace

// ---- through the main window -----------------------------------------------------------------

namespace {

class IFSMainWindow : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        // The thread manager is created only if none exists yet.
        if (!ThreadManager())
            InitThreadManager();
        SpotNameFormat = 0;
        // The settings file sets the paint box to 48 x 48 before the main form reads it.
        WriteIni("[PaintBox]\nWidth=48\nHeight=48\n");
        NewMainForm();
    }
    void TearDown() override
    {
        // The main form is closed and deferred deletes flushed before the base tear-down, so no
        // window outlives the test.
        CloseMainForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowTest::TearDown();
    }
};

TEST_F(IFSMainWindow, NewIfsFriAndRecoveryOpenIFSWindowsThatRender)
{
    auto *made = qobject_cast<T_IFSForm *>(form->NewFractalWindow(TDocumentKind::IFS));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_FALSE(made->Modified);
    // A new IFS window neither asks a question nor counts as changed.
    WaitForRender(made->Fractal.get());

    // An ".ifs" file: the strip, the first formula, the path as caption and spot name.
    const QString ifs = dir.filePath("Set.IFS");
    WriteFile(ifs, kFormulas);
    auto *fromIfs = qobject_cast<T_IFSForm *>(form->OpenFile(ifs));
    ASSERT_NE(fromIfs, nullptr);
    WaitForRender(fromIfs->Fractal.get());
    EXPECT_FALSE(fromIfs->Panel1->isHidden());
    EXPECT_EQ(fromIfs->Document()->Name, "fern2");
    EXPECT_EQ(fromIfs->Fractal->FileName, ifs);
    EXPECT_FALSE(fromIfs->Modified);

    // Duplicating it makes another IFS window with the same maps.
    form->show();
    // The duplicate is taken from the active window, so it is checked only when the opened window
    // is that one.
    if (form->ActiveFractalForm() == fromIfs) {
        auto *copy = qobject_cast<T_IFSForm *>(form->DuplicateActive());
        ASSERT_NE(copy, nullptr);
        WaitForRender(copy->Fractal.get());
        EXPECT_EQ(copy->Document()->Count, 2);
        EXPECT_EQ(copy->Document()->Name, "fern2");
    } else {
        ADD_FAILURE() << "the opened window is not the active one";
    }

    // A ".fri" spot saved from it opens again with its maps.
    const QString fri = dir.filePath("saved.fri");
    fromIfs->Fractal->SaveToFile(fri, fromIfs->Fractal->Width, fromIfs->Fractal->Height);
    auto *fromFri = qobject_cast<T_IFSForm *>(form->OpenFile(fri));
    ASSERT_NE(fromFri, nullptr);
    WaitForRender(fromFri->Fractal.get());
    EXPECT_EQ(fromFri->Document()->Count, 2);
    // A window opened from a ".fri" spot has no formula list, so its strip stays hidden.
    EXPECT_TRUE(fromFri->Panel1->isHidden());

    // The recovery stream of an IFS window comes back as an IFS window and renders.
    const QString stream = dir.filePath("tmp/recovery_ifs.sav");
    {
        QFile f(stream);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The stream bytes are written where recovery files live, then opened as an IFS recovery.
        f.write(fromIfs->Fractal->SaveStreamBytes());
    }
    auto *recovered = qobject_cast<T_IFSForm *>(form->OpenRecoveryStream(stream, TDocumentKind::IFS));
    ASSERT_NE(recovered, nullptr);
    WaitForRender(recovered->Fractal.get());
    EXPECT_EQ(recovered->Document()->Count, 2);
    // A recovered window carries the name "Recovered spot" as its file name.
    EXPECT_EQ(recovered->Fractal->FileName, "Recovered spot");
    // "fern2" draws the segment from (0, 0) to (1, 0): hits on one or two rows, none of the fern's.
    QSet<int> rows;
    // Gathers each row that holds a hit; the fern would cover many rows.
    for (int y = 0; y < recovered->Fractal->Height; ++y)
        for (int x = 0; x < recovered->Fractal->Width; ++x)
            if (recovered->Document()->GetPixelValue(x, y) != 0)
                rows.insert(y);
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_LE(rows.size(), 2); // the segment may straddle two rows
}

} // namespace
