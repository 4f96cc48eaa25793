// The quaternion window, its selection dialog and the dialog's lights, offscreen, with real
// quaternion renders of small images: camera limits, keys, wheel, panning, the default view,
// render commands, the dialog's formula rows, number rules, step counts, Reset, "Open as new",
// Cancel and the recovery file, and the lights with their pad messages.
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/services.h"
#include "app/spinbutton.h"
#include "app/windowkinds.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "engine/threadmanager.h"
#include "app/quathelpform.h"
#include "kinds/lightpad.h"
#include "kinds/quatform.h"
#include "kinds/quatlightspage.h"
#include "kinds/selectquat.h"
#include "kinds/userquatpage.h"
#include "platform/inifile.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QWindow>
#include <QTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a quaternion window, its formula-selection dialog with that dialog's preview document,
// and the dialog's lights page through method calls, custom messages and synthesized input, then
// checks camera values, block fields, control texts, status panels, undo counts and recovery
// files. The fixture builds one window per test on 16-pixel images with 20 steps and 4 iterations
// so that real renders finish quickly, and OpenDialog sets the dialog up as the window does but
// without a modal loop. Most checks act, stop the document or preview that the action started
// rendering, then compare. RowOf finds a formula number's row in QuatFormulaTable by linear
// search, or returns -1.
int RowOf(int id)
{
    for (int i = 0; i < kQuatFormulaCount; ++i)
        if (QuatFormulaTable[i].Number == id)
            return i;
    return -1;
}

// A pad that records what the page tells it.
class FakePad : public ILightPad
{
public:
    bool IsShown() const override { return shown; }
    // Marker numbers are 1-based, so marker n lands in markers[n - 1], and only 1 to 4 fit the
    // array.
    void SetMarker(int n, float x, float y, bool visible) override { markers[n - 1] = {x, y, visible}; }
    void SetReceiver(TWindowHandle h) override { receiver = h; }
    void ShowPad() override { shown = true; }
    void PlaceMarkers() override { ++placed; }
    // Closing both hides the pad and counts into the test's own counter, so closed must be set
    // before the page can close a pad.
    void ClosePad() override { shown = false; ++*closed; }
    struct Marker
    {
        float x = 0, y = 0;
        bool visible = false;
    };
    Marker markers[4];
    TWindowHandle receiver = 0;
    bool shown = false;
    int placed = 0;
    // Points at a counter owned by the test, so it survives the pad being destroyed when the page
    // closes it.
    int *closed = nullptr;
};

class QuatWindow : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        // Set before NewWindow so the new document is 16 pixels wide; the pan test's pixel size 3
        // / Width relies on this.
        DefaultImageWidth = DefaultImageHeight = 16;
        // Off by default so only the tests that turn it on write recovery files.
        FractalFormOptions().AutoRecovery = false;
        form = NewWindow<T_QuatForm>();
        doc = form->Document();
        ASSERT_NE(doc, nullptr);
        // Small step and iteration counts keep every real render short; the status panel later
        // shows them as "20/4".
        doc->Block.StepBig = 20;
        doc->Block.MaxIter = 4;
    }
    void TearDown() override
    {
        // The dialog was made for this window's document, so it goes first, before the base class
        // tears the window down.
        dialog.reset();
        FractalWindowTest::TearDown();
        // Cleared so a later test gets the real light pad rather than a FakePad factory that
        // captured this test's locals.
        LightPadFactory() = nullptr;
    }
    void Render()
    {
        doc->Calculate();
        WaitForRender(doc);
    }
    // The dialog as the window shows it, without the modal loop.
    void OpenDialog()
    {
        // FormShow starts the preview render, and waiting for it leaves the preview idle before
        // each test acts.
        dialog = TSelectQForm::CreateForFractal(doc, form);
        preview = dialog->Preview();
        ASSERT_NE(preview, nullptr);
        dialog->FormShow();
        WaitForRender(preview);
    }
    // FastSaving on makes the window write the "sav" file, and FastSaving off makes the dialog's
    // edits write the "fr4" file as an ini file.
    QString RecoveryPath(const char *ext) const { return FractalFormOptions().TempFolder + "recovery_4d." + ext; }

    TRecordingHost host;
    // A QPointer, so it reads null if the window is destroyed during a test.
    QPointer<T_QuatForm> form;
    TQuatFractal *doc = nullptr;
    std::unique_ptr<TSelectQForm> dialog;
    TQuatFractal *preview = nullptr;
};

} // namespace

// ---- the window ----------------------------------------------------------------------------------

TEST_F(QuatWindow, ANewWindowLooksFromDistanceThreeAndTakesTheQuaternionKind)
{
    // A new document sits at distance 3 on the origin; the Home command returns to these same
    // values.
    EXPECT_EQ(doc->ViewW, 3.0L);
    EXPECT_EQ(doc->ViewX, 0);
    EXPECT_FALSE(doc->KeepFloatData);
    EXPECT_EQ(std::string(form->FormClass.ClassName), "T_QuatForm");
    EXPECT_EQ(form->NormalIconName, "N1_QUATNORMAL");
    EXPECT_EQ(form->SpotFilter, "Quaternion spots (*.fr4);;All files (*)");
    EXPECT_EQ(form->RecoveryStem, "recovery_4d");
    EXPECT_EQ(form->RecoveryExtension, "fr4");
    // The main window's rotation bar knows the kind: degrees, and "back to centre" zeroes the angles.
    const TRotationKind *rot = RotationKindOf(form);
    ASSERT_NE(rot, nullptr);
    EXPECT_TRUE(rot->Degrees);
    doc->Block.Rx = 10;
    doc->Block.Rz = -5;
    rot->ResetAngles(*doc);
    EXPECT_EQ(doc->Block.Rx, 0);
    EXPECT_EQ(doc->Block.Rz, 0);
    // The message answers with Block.MaxIter, the 4 set in SetUp.
    EXPECT_EQ(SendUmMessage(form->Handle(), UM_GET_MAX_ITER), 4);
}

TEST_F(QuatWindow, ForwardIsRefusedAtTheNearLimitButTakesItsSnapshot)
{
    // Undo is switched on so the snapshot can be counted in UndoList.
    FractalFormOptions().UNDOenabled = true;
    doc->ViewW = 0.28L;
    const int before = form->UndoList.size();
    form->ZoomCommand(kZoomIn, Qt::NoModifier); // 0.28 is not above 0.30
    EXPECT_EQ(doc->ViewW, 0.28L);
    // The snapshot is taken before the limit check, so even the refused step adds one undo entry.
    EXPECT_EQ(form->UndoList.size(), before + 1);
    // Shift picks the smaller step: 0.28 - 0.1 = 0.18.
    form->ZoomCommand(kZoomIn, Qt::ShiftModifier); // step 0.1
    EXPECT_NEAR(static_cast<double>(doc->ViewW), 0.18, 1e-12);
    form->ZoomCommand(kZoomOut, Qt::ControlModifier);
    // Ctrl zooms out by 0.5: 0.18 + 0.5 = 0.68.
    EXPECT_NEAR(static_cast<double>(doc->ViewW), 0.68, 1e-12);
    doc->ViewW = 400; // UM_ZOOM backward has no far limit
    form->ZoomCommand(kZoomOut, Qt::NoModifier);
    // The plain step is 0.25: 400 + 0.25 = 400.25.
    EXPECT_EQ(doc->ViewW, 400.25L);
    // Each zoom command starts a render, which is stopped before the fixture tears down.
    doc->Stop();
}

TEST_F(QuatWindow, KeysMoveTheCameraWithinLimitsAndRotate)
{
    doc->ViewW = 50;
    // The key counts as handled even though the camera does not move.
    EXPECT_TRUE(form->KeyDown(Qt::Key_End, Qt::NoModifier));
    EXPECT_EQ(doc->ViewW, 50); // only while below 50
    doc->ViewW = 49.9L;
    form->KeyDown(Qt::Key_End, Qt::NoModifier);
    // The limit is checked before the step, so 49.9 + 0.25 = 50.15 may end above 50.
    EXPECT_NEAR(static_cast<double>(doc->ViewW), 50.15, 1e-12);
    doc->ViewW = 0.3L;
    // With the plain step 0.25, 0.3 is not above the near limit 0.30, so nothing moves.
    form->KeyDown(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(doc->ViewW, 0.3L);
    form->KeyDown(Qt::Key_Home, Qt::ShiftModifier);
    // The Shift step 0.1 is allowed: 0.3 - 0.1 = 0.2.
    EXPECT_NEAR(static_cast<double>(doc->ViewW), 0.2, 1e-12);

    // Ctrl+Right turns Ry by 5 degrees.
    form->KeyDown(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(doc->Block.Ry, 5.0f);
    // A plain Up turns Rx by -2.5, and Shift+Down then adds 1, giving -1.5.
    form->KeyDown(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(doc->Block.Rx, -2.5f);
    form->KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(doc->Block.Rx, -1.5f);
    // No snapshot and no change note for keys.
    EXPECT_FALSE(form->Modified);
    doc->Stop();
}

TEST_F(QuatWindow, TheWheelStopsAtFiftyAndAtTheNearLimit)
{
    MainSettings().WheelForZoom = true;
    // The wheel's step is measured in pixels of the paint box, so its width must be known and
    // positive.
    const int w = form->PaintBox1->width();
    ASSERT_GT(w, 0);
    doc->ViewW = 50;
    EXPECT_TRUE(form->Wheel(-120, Qt::NoModifier, 1, 1)); // 50 <= 50 still moves
    // Backward at 50 still moves, because the wheel's far limit is "at most 50". Worked: 4 pixel
    // sizes of 50 / w each.
    EXPECT_NEAR(static_cast<double>(doc->ViewW), 50 + 4 * 50.0 / w, 1e-9);
    doc->ViewW = 50.1L;
    // Above 50 the wheel is refused and reports the event as not handled.
    EXPECT_FALSE(form->Wheel(-120, Qt::NoModifier, 1, 1));
    EXPECT_EQ(doc->ViewW, 50.1L);
    doc->ViewW = 1;
    EXPECT_TRUE(form->Wheel(120, Qt::ShiftModifier | Qt::ControlModifier, 1, 1)); // Shift wins: x 2
    // With both modifiers only Shift's factor 2 applies: 1 - 2 * 1 / w.
    EXPECT_NEAR(static_cast<double>(doc->ViewW), 1 - 2.0 / w, 1e-9);
    // A point left of the panel, a zero delta and WheelForZoom off all return false without
    // zooming.
    EXPECT_FALSE(form->Wheel(120, Qt::NoModifier, -5, 1)); // outside the panel
    EXPECT_FALSE(form->Wheel(0, Qt::NoModifier, 1, 1));
    MainSettings().WheelForZoom = false;
    EXPECT_FALSE(form->Wheel(120, Qt::NoModifier, 1, 1));
    doc->Stop();
}

TEST_F(QuatWindow, DefaultViewResetsOnlyViewAnglesAndTheFirstTwoLightPositions)
{
    // Both options are on, so the Home command must write the "sav" recovery file checked at the
    // end.
    FractalFormOptions().AutoRecovery = true;
    FractalFormOptions().FastSaving = true;
    doc->ViewX = 1;
    doc->ViewY = 2;
    doc->ViewW = 7;
    doc->Block.Rx = doc->Block.Ry = doc->Block.Rz = 30;
    doc->Block.C.r = 0.5f;
    // Light 1 is reset to a default light with its own intensity, to show that Home restores only
    // its position.
    doc->Lights[0] = TLightSource{};
    doc->Lights[0].Intensity = 55;
    doc->Lights[1].X = 9;
    doc->Lights[2].X = 7;
    form->ZoomCommand(kZoomHome, Qt::NoModifier);
    doc->Stop();
    EXPECT_EQ(doc->ViewX, 0);
    EXPECT_EQ(doc->ViewY, 0);
    EXPECT_EQ(doc->ViewW, 3);
    EXPECT_EQ(doc->Block.Rx, 0);
    EXPECT_EQ(doc->Block.Rz, 0);
    EXPECT_EQ(doc->Lights[0].X, 2);
    EXPECT_EQ(doc->Lights[0].Z, -4);
    EXPECT_EQ(doc->Lights[0].Intensity, 55);
    EXPECT_EQ(doc->Lights[1].X, -2);
    // Light 3 and the formula's C keep their values: Home touches only the view, the angles and
    // the first two lights.
    EXPECT_EQ(doc->Lights[2].X, 7);
    EXPECT_EQ(doc->Block.C.r, 0.5f);
    EXPECT_TRUE(QFile::exists(RecoveryPath("sav")));
}

TEST_F(QuatWindow, PanningByDragAndTheShortDragThatRestartsTheRender)
{
    // Large counts keep the render running while the drag moves, so the test can see the render
    // stop.
    doc->Block.StepBig = 2000;
    doc->Block.MaxIter = 60;
    int starts = 0;
    // Counts render starts, so the restart after a short drag can be seen.
    doc->OnStart = [&](TCustomFractal *) { ++starts; };
    // The drag starts before the render, so the move below has a running render to stop.
    form->PanelMouseDown(Qt::LeftButton, 5, 5);
    ASSERT_TRUE(form->Dragging());
    doc->Calculate();
    ASSERT_EQ(starts, 1);
    form->PanelMouseMove(7, 5); // 2 pixels: the shifted image, the render stopped
    EXPECT_EQ(form->DragOffset(), QPoint(2, 0));
    EXPECT_FALSE(doc->IsRunning());
    form->PanelMouseUp(7, 5); // less than 3: no pan, the render goes on
    EXPECT_FALSE(form->Dragging());
    EXPECT_EQ(doc->ViewX, 0);
    // The short drag restarts the render, which is the second start.
    EXPECT_EQ(starts, 2);
    doc->Stop();
    doc->OnStart = nullptr;
    // Restored to the fixture's small counts so the remaining renders finish quickly.
    doc->Block.StepBig = 20;
    doc->Block.MaxIter = 4;

    // A real pan: X and Y move by the pixel size W / width.
    form->PanelMouseDown(Qt::LeftButton, 2, 2);
    form->PanelMouseMove(10, 6);
    form->PanelMouseUp(10, 6);
    // Worked: with W 3 and width 16, k = 0.1875, so the drag of (8, 4) pixels gives ViewX -1.5 and
    // ViewY 0.75; X moves against the drag and Y with it.
    const long double k = 3.0L / doc->Width;
    EXPECT_NEAR(static_cast<double>(doc->ViewX), static_cast<double>(-8 * k), 1e-12);
    EXPECT_NEAR(static_cast<double>(doc->ViewY), static_cast<double>(4 * k), 1e-12);
    EXPECT_TRUE(form->Modified);
    doc->Stop();

    // Esc during a drag: no pan.
    form->PanelMouseDown(Qt::LeftButton, 2, 2);
    form->PanelMouseMove(12, 12);
    // Escape is handled during a drag and ends it, so the release below pans nothing.
    EXPECT_TRUE(form->KeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(form->Dragging());
    form->PanelMouseUp(12, 12);
    EXPECT_NEAR(static_cast<double>(doc->ViewX), static_cast<double>(-8 * k), 1e-12);
    doc->Stop();

    // No drag on images of 640 pixels or more, nor with the right button.
    form->PanelMouseDown(Qt::RightButton, 2, 2);
    EXPECT_FALSE(form->Dragging());
    // A width of 640 is already too wide to drag.
    doc->SetSize(640, 16);
    form->PanelMouseDown(Qt::LeftButton, 2, 2);
    EXPECT_FALSE(form->Dragging());
}

TEST_F(QuatWindow, RenderCommandsAndProgress)
{
    Render();
    doc->SetAntialiasMode(2);
    // The mode equals the current one, so no new render starts.
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderAntialias, 2);
    EXPECT_FALSE(doc->IsRunning()); // the current mode: no new render
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderAntialias, 0);
    EXPECT_EQ(doc->AntialiasMode, 0);
    WaitForRender(doc);
    // The host records the toolbar's down states, and only the new mode's button is down.
    EXPECT_TRUE(host.down_.value("tbAntiAlias0"));
    EXPECT_FALSE(host.down_.value("tbAntiAlias2"));
    // Shows StepBig over MaxIter, the fixture's 20 and 4.
    EXPECT_EQ(host.panels.value(kStatusPanelIterations), "20/4");

    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderAutoLevels);
    EXPECT_TRUE(doc->Levels->Active);
    EXPECT_TRUE(form->Modified);

    // The host treats every window as active, so the progress message updates the time panel.
    host.activeAll = true;
    // At progress 0 both the elapsed and estimated times read zero.
    SendUmMessage(form->Handle(), UM_RENDER_PROGRESS, 0);
    EXPECT_EQ(host.panels.value(kStatusPanelTime), "Elaps: 00:00:00  Estimat: 00:00:00");
    host.panels.clear();
    host.activeAll = false;
    host.active = nullptr;
    SendUmMessage(form->Handle(), UM_RENDER_PROGRESS, 500);
    EXPECT_TRUE(host.panels.isEmpty()); // an inactive window changes no panel
}

namespace {
// Records only the window and document handed to RotationClip; the other dialogs do nothing.
class RecordingAnimations : public IAnimationDialogs
{
public:
    void IterationClip(TCustomFractalForm *, TCustomFractal *) override {}
    void ParamsAnimation(TCustomFractalForm *, TCustomFractal *) override {}
    void AttractorMorph(TCustomFractalForm *, TCustomFractal *) override {}
    void RotationClip(TCustomFractalForm *w, TCustomFractal *d) override
    {
        window = w;
        document = d;
    }
    TCustomFractalForm *window = nullptr;
    TCustomFractal *document = nullptr;
};
} // namespace

TEST_F(QuatWindow, TheRotationClipComesFromTheAnimationModule)
{
    auto clips = std::make_shared<RecordingAnimations>();
    RegisterService<IAnimationDialogs>(clips);
    SendUmMessage(form->Handle(), UM_QUAT_ROTATION);
    // Unregistered before the checks, so a failed check cannot leave the service to later tests.
    RegisterService<IAnimationDialogs>(nullptr);
    EXPECT_EQ(clips->window, form.data());
    EXPECT_EQ(clips->document, doc);
}

// ---- the dialog ----------------------------------------------------------------------------------

TEST_F(QuatWindow, FormulaRowsResetAndHideWhatTheFormulaDoesNotUse)
{
    OpenDialog();
    dialog->ListBox1Click(RowOf(4020)); // QF21: two functions, one parameter
    // Choosing a formula starts a preview render; it is stopped before the parameters are changed.
    preview->Stop();
    for (int code : {73, 74, 77, 78})
        preview->SetParam(code, 0.5);
    preview->SetParam(81, 3);
    preview->SetParam(82, 4);
    preview->Stop();
    dialog->ListBox1Click(RowOf(4019)); // QF20 keeps P1, P2 and Fn1 but zeroes Fn2
    preview->Stop();
    EXPECT_EQ(preview->GetNumber(), 4019);
    EXPECT_EQ(preview->Block.Fn1, 3);
    EXPECT_EQ(preview->Block.Fn2, 0);
    EXPECT_EQ(preview->Block.P1.r, 0.5f);
    EXPECT_EQ(preview->Block.P2.i, 0.5f);
    // The controls shown follow what QF20 keeps: the first function's combo and the second
    // parameter's controls stay visible, the second function's combo is hidden.
    EXPECT_TRUE(dialog->ComboBox2->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->ComboBox3->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->P2Controls.front()->isVisibleTo(dialog.get()));

    // Moved off centre to show that choosing a formula also resets the camera.
    preview->ViewX = 5;
    dialog->ListBox1Click(RowOf(4001)); // QF02: no functions, no parameters
    preview->Stop();
    EXPECT_EQ(preview->Block.Fn1, 0);
    EXPECT_EQ(preview->Block.P1.r, 0);
    EXPECT_EQ(preview->Block.P2.i, 0);
    // The zeroed first parameter reads "0.0000" in its edit, four decimals.
    EXPECT_EQ(dialog->Edit11->text(), "0.0000");
    EXPECT_FALSE(dialog->ComboBox2->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->P1Controls.front()->isVisibleTo(dialog.get()));
    EXPECT_EQ(preview->ViewX, 0);
    EXPECT_EQ(preview->ViewW, 3);
    // Each formula brings its own camera distance, set as soon as the row is clicked.
    const std::pair<int, long double> distances[] = {{4003, 8}, {4004, 6}, {4010, 4}};
    for (const auto &[id, w] : distances) {
        dialog->ListBox1Click(RowOf(id));
        EXPECT_EQ(preview->ViewW, w) << id;
    }
    preview->Stop();
}

// After the formula editor's formula, back on "Internal": a click on the highlighted formula sets
// it up again (formula, camera distance, the controls of its functions and parameters).
TEST_F(QuatWindow, AClickOnTheHighlightedFormulaChoosesItAgain)
{
    OpenDialog();
    // Shown, so the list has item rectangles the mouse press can hit.
    dialog->show();
    dialog->ListBox1Click(RowOf(4000)); // QF01: one function, one parameter
    preview->Stop();
    preview->Block.Number = 4800; // as after a compile on the editor's tab, which shows everything
    preview->Block.Fn2 = 4;
    preview->Block.P2.r = 0.5f;
    preview->ViewW = 7;
    // Going to the editor's tab and back leaves row QF01 highlighted while the preview still holds
    // the editor's formula, with every control shown.
    dialog->TabControl2->setCurrentIndex(1);
    dialog->TabControl2->setCurrentIndex(0);
    ASSERT_EQ(dialog->ListBox1->currentRow(), RowOf(4000));
    EXPECT_TRUE(dialog->ComboBox3->isVisibleTo(dialog.get()));
    // The press falls on the row that is already current, so no current-row change is signalled,
    // and the click alone has to choose it again.
    Mouse(dialog->ListBox1->viewport(), QEvent::MouseButtonPress, Qt::LeftButton,
          dialog->ListBox1->visualItemRect(dialog->ListBox1->currentItem()).center());
    preview->Stop();
    EXPECT_EQ(preview->GetNumber(), 4000);
    EXPECT_EQ(preview->ViewW, 3);
    EXPECT_EQ(preview->Block.Fn2, 0);
    EXPECT_EQ(preview->Block.P2.r, 0);
    EXPECT_FALSE(dialog->ComboBox3->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->Edit15->isVisibleTo(dialog.get()));

    // Another row is chosen as before.
    dialog->ListBox1->setCurrentRow(RowOf(4020)); // QF21: two functions
    preview->Stop();
    EXPECT_EQ(preview->GetNumber(), 4020);
    EXPECT_EQ(preview->ViewW, 4);
    EXPECT_TRUE(dialog->ComboBox3->isVisibleTo(dialog.get()));
    dialog->hide();
}

TEST_F(QuatWindow, NumberRulesOfTheDialog)
{
    struct Case
    {
        const char *text;
        const char *shown;
    };
    const Case rotations[] = {{"725", "5.0"}, {"-0.05", "0.0"}, {"-725", "-5.0"}, {"", "0.0"}, {"x", "0.0"},
                              {"360", "360.0"}};
    for (const Case &c : rotations)
        EXPECT_EQ(QuatRotationText(QuatRotationFromText(c.text)), c.shown) << c.text;
    OpenDialog();
    dialog->Edit5->setText("12345");
    dialog->EditExit(dialog->Edit5);
    // Values are clamped to ±10000 and shown with four decimals.
    EXPECT_EQ(dialog->Edit5->text(), "10000.0000");
    EXPECT_EQ(preview->Block.C.r, 10000.0f);
    dialog->Edit6->setText("0.00005");
    dialog->EditExit(dialog->Edit6);
    // Below the four shown decimals the value snaps to 0.
    EXPECT_EQ(dialog->Edit6->text(), "0.0000");
    dialog->Edit8->setText("725");
    dialog->EditExit(dialog->Edit8);
    EXPECT_EQ(dialog->Edit8->text(), "5.0");
    EXPECT_EQ(preview->Block.Rx, 5.0f);
    // The rotation spin buttons step past 360 without wrapping.
    dialog->Edit9->setText("358");
    TSpinButton *coarse = nullptr;
    // The coarse button of the Y rotation is found by its tag, since the dialog keeps all spin
    // buttons in one list.
    for (TSpinButton *b : dialog->SpinButtons)
        if (b->Tag == 56)
            coarse = b;
    ASSERT_NE(coarse, nullptr);
    dialog->SpinClick(coarse, true);
    // One coarse click adds 5: 358 + 5 = 363, with no wrap, unlike a typed 363.
    EXPECT_EQ(dialog->Edit9->text(), "363.0");
    EXPECT_EQ(preview->Block.Ry, 363.0f);
    // The key filter.
    EXPECT_TRUE(QuatEditAcceptsKey("1.5", QLatin1Char('7')));
    // A second decimal point and an exponent letter are both refused.
    EXPECT_FALSE(QuatEditAcceptsKey("1.5", QLatin1Char('.')));
    EXPECT_FALSE(QuatEditAcceptsKey("1", QLatin1Char('e')));
    preview->Stop();
}

// What leaving each number edit of the dialog does to a typed text, through the edit's own
// focus-out: the clamps (a spin edit's value below its range comes up to the minimum instead of
// going back to the previous value), the snap to 0 and the rotation wrap.
TEST_F(QuatWindow, LeavingANumberEditClampsIt)
{
    OpenDialog();
    // The line edit inside a spin box, where the typed text goes.
    const auto textOf = [](QSpinBox *box) { return box->findChild<QLineEdit *>(); };
    const auto maxIter = [this] { return (long double)preview->Block.MaxIter; };
    const auto bailout = [this] { return (long double)preview->Block.Bailout; };
    // Each case gives the widget that loses focus, the line edit typed into, the text typed, the
    // text expected afterwards, a getter for the stored value and that value. The spin edits'
    // minimums show here: 2 for iterations, 1 for bailout and 20 for the step count, and an empty
    // text also comes up to the minimum.
    CheckLeavingCases({
        {dialog->Edit4, dialog->Edit4, "-20000", "-10000.0000", [this] { return (long double)preview->Block.W; }, -10000},
        {dialog->Edit5, dialog->Edit5, "12345", "10000.0000", [this] { return (long double)preview->Block.C.r; }, 10000},
        {dialog->Edit11, dialog->Edit11, "0.00005", "0.0000", [this] { return (long double)preview->Block.P1.r; }, 0},
        {dialog->Edit18, dialog->Edit18, "-99999", "-10000.0000", [this] { return (long double)preview->Block.P2.k; },
         -10000},
        {dialog->Edit10, dialog->Edit10, "-725", "-5.0", [this] { return (long double)preview->Block.Rz; }, -5},
        {dialog->SpinEdit3, textOf(dialog->SpinEdit3), "1", "2", maxIter, 2},
        {dialog->SpinEdit3, textOf(dialog->SpinEdit3), "", "2", maxIter, 2},
        {dialog->SpinEdit3, textOf(dialog->SpinEdit3), "30", "30", maxIter, 30},
        {dialog->SpinEdit2, textOf(dialog->SpinEdit2), "0", "1", bailout, 1},
        {dialog->SpinEdit1, textOf(dialog->SpinEdit1), "5", "20", [this] { return (long double)dialog->SpinEdit1->value(); },
         20},
    });
    // Typing stops at 10 characters (the dialog itself may show more).
    dialog->Edit5->setText("1234.56789");
    // The cursor is put at the end so the key would append; the text already has 10 characters, so
    // it is refused.
    dialog->Edit5->end(false);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QCoreApplication::sendEvent(dialog->Edit5, &digit);
    EXPECT_EQ(dialog->Edit5->text(), "1234.56789");
    preview->Stop();
}

TEST_F(QuatWindow, OkGivesTheDocumentTheStepCountOfTheDialogCancelKeepsIt)
{
    doc->Block.StepBig = 300;
    doc->Block.C.r = 0.25f;
    Render();
    // Cancel: nothing changes, and the recovery file describes the window's own document again.
    FractalFormOptions().AutoRecovery = true;
    FractalFormOptions().FastSaving = true;
    // prompts.dialog runs this callback in place of the modal loop and takes its return value as
    // the result.
    prompts.dialog([](QDialog &d) {
        auto &q = static_cast<TSelectQForm &>(d);
        // The preview renders with its own 200 steps, while SpinEdit1 shows the document's 300.
        EXPECT_EQ(q.Preview()->Block.StepBig, 200); // the preview renders with 200 steps
        EXPECT_EQ(q.SpinEdit1->value(), 300);
        q.Edit5->setText("0.75");
        q.EditExit(q.Edit5);
        return int(QDialog::Rejected);
    });
    form->SelectFractal();
    EXPECT_EQ(doc->Block.C.r, 0.25f);
    EXPECT_EQ(doc->Block.StepBig, 300);
    {
        // A separate document reads the "sav" file back to prove that it describes the window's
        // document, not the dialog's edited C.
        TQuatFractal probe(nullptr);
        QFile f(RecoveryPath("sav"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        probe.LoadStreamBytes(f.readAll());
        EXPECT_EQ(probe.Block.C.r, 0.25f);
    }
    // OK: the preview with SpinEdit1's step count and StepSmall 10, one undo step.
    FractalFormOptions().UNDOenabled = true;
    const int undo = form->UndoList.size();
    prompts.dialog([](QDialog &d) {
        auto &q = static_cast<TSelectQForm &>(d);
        // The preview's own step count is not what OK passes on; the document takes SpinEdit1's
        // 1000.
        q.SetPreviewSteps(500);
        q.SpinEdit1->setValue(1000);
        q.Edit5->setText("0.5");
        q.EditExit(q.Edit5);
        return int(QDialog::Accepted);
    });
    form->SelectFractal();
    doc->Stop();
    EXPECT_EQ(doc->Block.C.r, 0.5f);
    EXPECT_EQ(doc->Block.StepBig, 1000);
    EXPECT_EQ(doc->Block.StepSmall, 10);
    // Accepting adds exactly one undo step.
    EXPECT_EQ(form->UndoList.size(), undo + 1);
    // The window no longer reports an open selection dialog once SelectFractal returns.
    EXPECT_EQ(T_QuatForm::ActiveSelectDialog(), nullptr);
}

TEST_F(QuatWindow, ResetOpenAsNewAndTheRecoveryWritesOfTheDialog)
{
    FractalFormOptions().AutoRecovery = true;
    // With FastSaving off, each edit in the dialog writes the "fr4" recovery file, an ini file
    // with a [Quaternion] section.
    FractalFormOptions().FastSaving = false;
    doc->Block.C.k = 0.125f;
    OpenDialog();
    dialog->SpinEdit1->setValue(700);
    dialog->Edit22->setText("0.5");
    dialog->EditExit(dialog->Edit22);
    ASSERT_TRUE(QFile::exists(RecoveryPath("fr4")));
    // The edit's value is stored under CK, the same field the new window's Block.C.k reads below.
    EXPECT_EQ(IniFile(RecoveryPath("fr4")).readString("Quaternion", "CK", ""), "0.5");
    dialog->ListBox1Click(RowOf(4005));
    preview->Stop();

    // "Open as new" makes a window from the preview as it stands: formula 4005, the edited C.k and
    // the preview's step count.
    TCustomFractalForm *opened = dialog->BitBtn5Click();
    ASSERT_NE(opened, nullptr);
    Keep(opened);
    auto *newDoc = static_cast<T_QuatForm *>(opened)->Document();
    newDoc->Stop();
    EXPECT_EQ(newDoc->GetNumber(), 4005);
    EXPECT_EQ(newDoc->Block.C.k, 0.5f);
    EXPECT_EQ(newDoc->Block.StepBig, 200); // the preview's, not SpinEdit1's
    EXPECT_TRUE(newDoc->Comment.isEmpty());

    // Reset copies the window's document back into the preview: its formula 4000, its C.k 0.125
    // and the edit texts.
    dialog->ResetBtnClick();
    preview->Stop();
    EXPECT_EQ(preview->GetNumber(), 4000);
    EXPECT_EQ(preview->Block.C.k, 0.125f);
    EXPECT_EQ(dialog->Edit22->text(), "0.1250");
    EXPECT_EQ(dialog->SpinEdit1->value(), 700); // Reset keeps it
    dialog->FormClose();
    // The edits went only to the preview, so closing the dialog leaves the window's document
    // unchanged.
    EXPECT_EQ(doc->Block.C.k, 0.125f); // the window's document is untouched
}

TEST_F(QuatWindow, PreviewCameraButtonsAndWheel)
{
    OpenDialog();
    preview->ViewW = 0.3L;
    // Worked: 0.3 - 0.25 = 0.05. The dialog allows a forward step when ViewW is at least step +
    // 0.05, where the window needs it above.
    dialog->BitBtn1Click(Qt::NoModifier); // 0.3 >= 0.25 + 0.05
    EXPECT_NEAR(static_cast<double>(preview->ViewW), 0.05, 1e-12);
    dialog->BitBtn1Click(Qt::NoModifier);
    // At 0.05 no further forward step fits, so the button is disabled.
    EXPECT_FALSE(dialog->BitBtn1->isEnabled());
    preview->ViewW = 50.5L;
    // Beyond 50 the backward step is refused and its button is disabled, while forward is enabled
    // again.
    dialog->BitBtn2Click(Qt::NoModifier);
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
    EXPECT_FALSE(dialog->BitBtn2->isEnabled());
    EXPECT_EQ(preview->ViewW, 50.5L);
    preview->ViewW = 4;
    MainSettings().WheelForZoom = true;
    // The point is mapped to global coordinates inside the preview panel, the area where the wheel
    // zooms.
    EXPECT_TRUE(dialog->MouseWheel(120, Qt::ControlModifier, dialog->Fpb->mapToGlobal(QPoint(5, 5))));
    // Worked: Ctrl's factor 8 over 96 pixels gives 4 - 8 * 4 / 96 ≈ 3.667.
    EXPECT_NEAR(static_cast<double>(preview->ViewW), 4 - 8 * 4.0 / 96, 1e-9);
    EXPECT_TRUE(dialog->BitBtn2->isEnabled());
    preview->Stop();
}

// ---- the lights ----------------------------------------------------------------------------------

TEST_F(QuatWindow, LightTabsClampsAndIntensities)
{
    OpenDialog();
    TQuatLightsPage *page = dialog->LightsPage;
    EXPECT_FALSE(page->CheckBox4->isVisibleTo(dialog.get()));
    EXPECT_TRUE(page->Shape1->isVisibleTo(dialog.get()));
    // Tab 2 shows light 3, Lights[2], whose on/off box replaces Shape1 on that tab.
    page->TabControl1->setCurrentIndex(2);
    EXPECT_TRUE(page->CheckBox4->isVisibleTo(dialog.get()));
    EXPECT_FALSE(page->Shape1->isVisibleTo(dialog.get()));
    EXPECT_EQ(page->Edit1->property("code").toInt(), 83);
    EXPECT_EQ(page->SpinButton40->Tag, 195);

    page->Edit1->setText("25");
    page->PositionEditExit(page->Edit1);
    // A typed position is clamped to 20 and shown with one decimal.
    EXPECT_EQ(page->Edit1->text(), "20.0");
    EXPECT_EQ(preview->Lights[2].X, 20.0f);
    // The spin button steps by 1 past the typed limit: 20 → 21.
    page->PositionSpin(page->SpinButton1, true); // spins may go beyond 20
    EXPECT_EQ(page->Edit1->text(), "21.0");
    page->Edit2->setText("0.05");
    page->PositionEditExit(page->Edit2);
    EXPECT_EQ(page->Edit2->text(), "0.0");

    page->Edit19->setText("1.5");
    page->IntensityEditExit();
    // Intensity is clamped to 1 and shown with two decimals, and it is stored multiplied by 100:
    // 1.00 → 100.
    EXPECT_EQ(page->Edit19->text(), "1.00");
    EXPECT_EQ(preview->Lights[2].Intensity, 100);
    page->Edit19->setText("0.004");
    page->IntensityEditExit();
    // 0.004 rounds to 0.00 and is stored as 0.
    EXPECT_EQ(page->Edit19->text(), "0.00");
    EXPECT_EQ(preview->Lights[2].Intensity, 0);

    // Switching the light off disables its controls, not the tab.
    page->CheckBox4->setChecked(false);
    // setChecked alone runs no handler here, so the click handler is called to apply it.
    page->CheckBox4Click();
    EXPECT_EQ(preview->Lights[2].Enabled, 0);
    EXPECT_FALSE(page->Edit1->isEnabled());
    EXPECT_FALSE(page->Shape2->isEnabled());
    EXPECT_TRUE(page->TabControl1->isEnabled());
    // The label toggles the same light back on and re-enables its controls.
    page->Label25Click();
    EXPECT_EQ(preview->Lights[2].Enabled, 1);
    EXPECT_TRUE(page->Edit19->isEnabled());

    // A colour from the colour dialog, by the shape's tag (light 3's diffuse).
    prompts.dialog([](QDialog &d) {
        static_cast<QColorDialog &>(d).setCurrentColor(QColor(10, 20, 30));
        return int(QDialog::Accepted);
    });
    page->ShapeClick(page->Shape2);
    // The colour is packed with red in the low byte: 10 + 20·256 + 30·65536 = 1971210.
    EXPECT_EQ(preview->GetLight3Diffuse(), 10u | (20u << 8) | (30u << 16));
    // A rejected colour dialog is run through Shape4's click as well.
    prompts.dialog([](QDialog &) { return int(QDialog::Rejected); });
    page->ShapeClick(page->Shape4);
    preview->Stop();
}

TEST_F(QuatWindow, PadMessagesMergeModesAndLoadingLights)
{
    int closed = 0;
    FakePad *made = nullptr;
    // Each pad the page asks for is a FakePad that counts its closes in closed; made points at the
    // last one.
    LightPadFactory() = [&] {
        auto p = std::make_unique<FakePad>();
        p->closed = &closed;
        made = p.get();
        return p;
    };
    OpenDialog();
    TQuatLightsPage *page = dialog->LightsPage;
    // Light 3 is off before the pad opens, so its marker must be hidden.
    preview->Lights[2].Enabled = 0;
    page->LightPadClick();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->shown);
    EXPECT_TRUE(made->markers[0].visible);
    EXPECT_FALSE(made->markers[2].visible);
    EXPECT_NE(made->receiver, 0);

    // Light 3 moved while "Ls 1" is shown: light 3 changes, the edits of light 1 stay.
    const QString light1X = page->Edit1->text();
    // The pad posts positions in hundredths, so 350 and -120 become 3.5 and -1.2; sendPostedEvents
    // delivers the message now.
    PostUmMessage(made->receiver, UM_LIGHT3_MOVED, 350, -120);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FLOAT_EQ(preview->Lights[2].X, 3.5f);
    EXPECT_FLOAT_EQ(preview->Lights[2].Y, -1.2f);
    EXPECT_EQ(page->Edit1->text(), light1X);
    // A move of 0.1 or less changes nothing and does not render.
    preview->Stop();
    // Both changes are 0.05, not above 0.1, so the light stays and no render starts.
    page->LightMoved(3, 355, -115);
    EXPECT_FLOAT_EQ(preview->Lights[2].X, 3.5f);
    EXPECT_FALSE(preview->IsRunning());

    // The merge mode from the combo and "opposite"; the alpha.
    page->ComboBox5->setCurrentIndex(3);
    page->CheckBox3->setChecked(true);
    // The combo index and the "opposite" box together give one merge mode code.
    page->MergeModeChange();
    EXPECT_EQ(preview->Block.MergeMode, 19);
    page->ComboBox1->setCurrentIndex(7); // "0.3"
    // The alpha combo's text is the stored alpha in tenths: "0.3" ↔ 3, like the loaded 7 shown as
    // "0.7".
    page->AlphaClick();
    EXPECT_EQ(preview->Block.MergeModeAlpha, 3);
    EXPECT_EQ(MergeModeCode(0, false), 0);

    // Loading lights from a project.
    const QString fixture = dir.path() + "/lights.fr4";
    {
        QFile f(fixture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A minimal project that sets light 1's position and intensity, switches light 3 on and
        // gives merge mode 18 and alpha 7.
        f.write("[Quaternion]\nLx=1.5\nLy=-2\nLz=-6\nLitSrc3=1\nIntensity1=40\nMergeMode=18\nMergeModeAlpha=7\n"
                "DiffuseClR=255\n");
    }
    // The next file prompt answers with this path.
    prompts.file(fixture);
    page->Button1Click();
    preview->Stop();
    EXPECT_EQ(preview->Lights[0].X, 1.5f);
    EXPECT_EQ(preview->Lights[0].Intensity, 40);
    EXPECT_EQ(preview->Lights[2].Enabled, 1);
    // The loaded mode 18 is shown as combo index 2 with "opposite" ticked.
    EXPECT_EQ(page->ComboBox5->currentIndex(), 2);
    EXPECT_TRUE(page->CheckBox3->isChecked());
    EXPECT_EQ(page->ComboBox1->currentText(), "0.7");
    // Edit1 shows the current tab's light, now light 1 again, with its loaded X.
    EXPECT_EQ(page->Edit1->text(), "1.5");
    // Loading moves the open pad's markers.
    EXPECT_GT(made->placed, 0);

    // A second click closes the pad; closing the dialog closes an open one.
    page->LightPadClick();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(page->LightPad(), nullptr);
    // A third click opens a fresh pad, which FormClose must close, bringing the count to 2.
    page->LightPadClick();
    dialog->FormClose();
    EXPECT_EQ(closed, 2);
}

TEST_F(QuatWindow, TheLightPadReportsItsMarkersToTheDialog)
{
    OpenDialog();
    TQuatLightsPage *page = dialog->LightsPage;
    preview->Lights[1].X = 2;
    preview->Lights[1].Y = 2;
    preview->Lights[1].Enabled = 1;
    page->LightPadClick();
    TAttractorLightForm *pad = nullptr;
    // The real pad is a visible top-level window, found by its type.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TAttractorLightForm *>(w); p && p->isVisible())
            pad = p;
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->Markers[1].X, 2.0f);
    EXPECT_TRUE(pad->Markers[1].Visible);
    // Marker 2's panel at this spot stands for light 2 at (2, 2).
    EXPECT_EQ(pad->Panels[1]->pos(), QPoint(118, 79));
    // The user drags marker 2 one pixel to the right and lets go.
    pad->Panels[1]->move(128, 79);
    pad->MarkerMouseUp(1);
    // The pad reports by a posted message, delivered here.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FLOAT_EQ(preview->Lights[1].X, 3.0f);
    EXPECT_FLOAT_EQ(preview->Lights[1].Y, 2.0f);
    preview->Stop();
    // Closing the dialog frees the pad.
    QPointer<TAttractorLightForm> watch(pad);
    dialog->FormClose();
    // The pad was destroyed by the close, not merely hidden.
    EXPECT_TRUE(watch.isNull());
}

namespace {
// A mouse event as the window system delivers it: to the window, which hands it to the widget
// under the pointer unless a modal dialog blocks the window. pos is in target's coordinates.
void WindowMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Events go to the top-level window's QWindow, so Qt routes them to the widget under the
    // pointer and applies modal blocking, as for real input.
    QWidget *top = target->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    const QPointF local = target->mapTo(top, pos);
    const QPointF global = target->mapToGlobal(pos);
    // The changing button is left for a press or release and none for a move, while buttons
    // carries what is held down.
    QMouseEvent e(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &e);
}

// Counts the presses that reach a widget.
class PressCounter : public QObject
{
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Counts presses only and returns false, so the event still reaches the widget.
        presses += e->type() == QEvent::MouseButtonPress;
        return false;
    }
};
} // namespace

TEST_F(QuatWindow, WindowsTheModalDialogOpensTakeTheMouseWhileItRuns)
{
    OpenDialog();
    preview->Lights[1].X = 2;
    preview->Lights[1].Y = 2;
    preview->Lights[1].Enabled = 1;
    // The dialog runs modally, as the window shows it.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->LightsPage->LightPadClick();
    TAttractorLightForm *pad = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TAttractorLightForm *>(w); p && p->isVisible())
            pad = p;
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->isVisible());
    ASSERT_TRUE(pad->isWindow());

    // Marker 2 is dragged 10 pixels to the right: light 2 moves one unit.
    const QPoint at = pad->Panels[1]->geometry().center();
    WindowMouse(pad, QEvent::MouseButtonPress, at, Qt::LeftButton);
    WindowMouse(pad, QEvent::MouseMove, at + QPoint(5, 0), Qt::LeftButton);
    WindowMouse(pad, QEvent::MouseMove, at + QPoint(10, 0), Qt::LeftButton);
    // The release ends the drag and makes the pad post its move, delivered by the next line.
    WindowMouse(pad, QEvent::MouseButtonRelease, at + QPoint(10, 0), Qt::NoButton);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    // 10 pixels → one unit: X goes from 2 to 3, while Y stays.
    EXPECT_FLOAT_EQ(preview->Lights[1].X, 3.0f);
    EXPECT_FLOAT_EQ(preview->Lights[1].Y, 2.0f);
    preview->Stop();

    // The formula page's help window takes the mouse too.
    dialog->UserPage->ToolButton6Click();
    THelpForm *help = dialog->UserPage->HelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isVisible());
    PressCounter counter;
    QWidget *text = help->RichEdit1->viewport();
    text->installEventFilter(&counter);
    WindowMouse(text, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    WindowMouse(text, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    // The press reached the help text, so the modal dialog did not block the help window.
    EXPECT_EQ(counter.presses, 1);
    text->removeEventFilter(&counter);

    dialog->hide();
    // Modality is reset before closing so later tests are not blocked.
    dialog->setWindowModality(Qt::NonModal);
    QPointer<TAttractorLightForm> watchPad(pad);
    QPointer<THelpForm> watchHelp(help);
    // Closing the dialog destroys both the pad and the help window it opened.
    dialog->FormClose();
    EXPECT_TRUE(watchPad.isNull());
    EXPECT_TRUE(watchHelp.isNull());
}
