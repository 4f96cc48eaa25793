// The palette editor driven through a fake owner: the change protocol, palette types, curve
// handles, gradient nodes, colour picking, rotation, wheel routing and the quick slots.
#include "app/mainsettings.h"
#include "tests/support/scriptedprompts.h"
#include "app/fractalformhost.h"
#include "app/profilefolder.h"
#include "engine/fpal.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "production/optionsform.h"
#include "production/paletteeditorlogic.h"
#include "tests/support/guitest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QColorDialog>
#include <QPushButton>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace PaletteEditor;

namespace {

// Kept outside FakeOwner so the test can still read the counts after the form takes ownership of
// the owner. `pickModes` records each SetColorPickMode argument in call order.
struct FakeOwnerLog
{
    int recolors = 0, undos = 0, repaints = 0, changed = 0, closed = 0, raises = 0, syncs = 0;
    std::vector<bool> pickModes;
};

// Holds the palette by reference, so every change the editor makes shows directly in the test's
// TFPal.
class FakeOwner : public IPaletteEditorOwner
{
public:
    FakeOwner(TFPal &pal, FakeOwnerLog &log) : pal_(pal), log_(log) {}
    TFPal &Palette() override { return pal_; }
    // The editor builds its title from this name ("Palette: untitled 1").
    QString DocumentName() const override { return QStringLiteral("untitled 1"); } // a new window's caption
    int DocumentNumber() const override { return number; }
    QSize ImageSize() const override { return size; }
    bool IsRendering() const override { return rendering; }
    void Recolor() override { ++log_.recolors; }
    void PushUndo() override { ++log_.undos; }
    void RepaintSelection() override { ++log_.repaints; }
    void Changed() override { ++log_.changed; }
    void ToolClosed() override { ++log_.closed; }
    void SetColorPickMode(bool on) override { log_.pickModes.push_back(on); }
    void RaiseOwner() override { ++log_.raises; }
    // Counts the broadcast and then runs `onSync`, so a test can pass UM_PALETTE_SYNC on to the
    // other open editors.
    void BroadcastPaletteSync() override
    {
        ++log_.syncs;
        if (onSync)
            onSync();
    }

    // These values can be changed before opening, through Open's setup callback, or afterwards
    // through OwnerOf; SizeGuard sets number and size.
    int number = 0;
    QSize size{300, 300};
    bool rendering = false;
    std::function<void()> onSync;

private:
    TFPal &pal_;
    FakeOwnerLog &log_;
};

class PaletteEditorTest : public ::testing::Test
{
protected:
    // The profile and the quick slot folder both live in the temporary folder. FastSaving starts
    // off, so Changed follows the once-every-twenty rule unless a test turns it on.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ProfileFolder = dir.path() + QStringLiteral("/");
        QDir(dir.path()).mkdir(QStringLiteral("slots"));
        TOptionsForm::SetQuickSlotFolder(dir.path() + QStringLiteral("/slots/"));
        ResetMainSettings();
        FractalFormOptions().FastSaving = false;
    }
    // Forms are deleted by hand because Open turns off delete-on-close. Clearing the slot folder
    // sends QuickSlotFolder back to its default, as
    // SlotsLiveInAPrivateUserFolderAndOldOnesMoveThere relies on.
    void TearDown() override
    {
        for (TOptionsForm *f : forms)
            delete f;
        TOptionsForm::SetQuickSlotFolder(QString());
        FractalFormOptions() = TFractalFormOptions();
        ResetMainSettings();
    }
    // An editor shown (as its owner does) on pal.
    TOptionsForm *Open(TFPal &p, FakeOwnerLog &l, std::function<void(FakeOwner &)> setup = {})
    {
        // The callback runs before the form is built, so number and size are in place when the
        // form first asks the owner.
        auto owner = std::make_unique<FakeOwner>(p, l);
        if (setup)
            setup(*owner);
        auto *f = new TOptionsForm(std::move(owner));
        // Without this, close() in ActivationPushesUndoAndCloseReports would free the form that
        // TearDown later deletes.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->show();
        forms.push_back(f);
        return f;
    }
    // The static_cast holds because every form comes from Open with a FakeOwner.
    FakeOwner &OwnerOf(TOptionsForm *f) { return static_cast<FakeOwner &>(f->Owner()); }

    QTemporaryDir dir;
    TFPal pal;
    FakeOwnerLog log;
    std::vector<TOptionsForm *> forms;
};

// ---- change protocol ------------------------------------------------------------------------

TEST_F(PaletteEditorTest, ShowingSchedulesNothingAndTakesTheResetCopy)
{
    TOptionsForm *f = Open(pal, log);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Palette: untitled 1"));
    // Showing takes the reset copy but schedules no recolour.
    EXPECT_FALSE(f->ChangeTimerActive());
    EXPECT_EQ(log.recolors, 0);
    pal.Brightness = 50;
    // Reset brings back the copy taken at show time (brightness 0) and schedules a recolour like
    // any other change.
    f->BitBtn5->click(); // Reset
    EXPECT_EQ(pal.Brightness, 0);
    EXPECT_TRUE(f->ChangeTimerActive());
}

TEST_F(PaletteEditorTest, MnemonicLabelsHaveTheirBuddies)
{
    TOptionsForm *f = Open(pal, log);
    // An empty joined list means every label with a mnemonic has a buddy.
    EXPECT_EQ(LabelsWithoutBuddy(f).join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(PaletteEditorTest, BurstOfChangesGivesOneRecolour)
{
    TOptionsForm *f = Open(pal, log);
    // Each change restarts the same timer, so five quick changes give a single recolour and
    // repaint on one tick.
    for (int v : {5, 10, 15, 20, 25})
        f->TrackBar2->setValue(v);
    EXPECT_EQ(pal.Brightness, 25);
    EXPECT_TRUE(f->ChangeTimerActive());
    f->ChangeTimerTick();
    EXPECT_FALSE(f->ChangeTimerActive());
    EXPECT_EQ(log.recolors, 1);
    EXPECT_EQ(log.repaints, 1);
}

TEST_F(PaletteEditorTest, RecolourWaitsWhileTheDocumentRenders)
{
    TOptionsForm *f = Open(pal, log);
    // While the owner renders, a tick leaves the timer running, and the next tick after rendering
    // ends does the recolour.
    OwnerOf(f).rendering = true;
    f->TrackBar3->setValue(40);
    f->ChangeTimerTick();
    EXPECT_EQ(log.recolors, 0);
    EXPECT_TRUE(f->ChangeTimerActive()); // it tries again
    OwnerOf(f).rendering = false;
    f->ChangeTimerTick();
    EXPECT_EQ(log.recolors, 1);
}

TEST_F(PaletteEditorTest, ChangedEveryTwentiethRecolourOrEveryOneWithFastSaving)
{
    for (bool fast : {false, true}) {
        FractalFormOptions().FastSaving = fast;
        TFPal p;
        FakeOwnerLog l;
        TOptionsForm *f = Open(p, l);
        std::vector<int> changedAt;
        for (int i = 1; i <= 40; ++i) {
            // Switching between 5 and 10 makes every call a real change of value, so each tick has
            // something to recolour.
            f->TrackBar2->setValue(i % 2 ? 5 : 10);
            f->ChangeTimerTick();
            if (l.changed != static_cast<int>(changedAt.size()))
                changedAt.push_back(i);
        }
        // Without fast saving, Changed fires on the 20th and 40th recolour; with it, Changed fires
        // on every one.
        if (fast)
            EXPECT_EQ(changedAt.size(), 40u);
        else
            EXPECT_EQ(changedAt, (std::vector<int>{20, 40}));
    }
}

TEST_F(PaletteEditorTest, SizeGuard)
{
    struct Case
    {
        int number, w, h;
        bool recolours;
    };
    // An image over 1024 in either side withholds the recolour for document numbers 0, 2000 and
    // 3000, but not for 500, 999 or 1001; only these points are checked.
    for (const Case &c : {Case{0, 1024, 1024, true}, Case{0, 1025, 300, false}, Case{0, 300, 1025, false},
                          Case{3000, 1025, 300, false}, Case{500, 1025, 300, true}, Case{999, 2000, 2000, true},
                          Case{1001, 1025, 300, true}, Case{2000, 1025, 10, false}}) {
        TFPal p;
        FakeOwnerLog l;
        TOptionsForm *f = Open(p, l, [&](FakeOwner &o) {
            o.number = c.number;
            o.size = QSize(c.w, c.h);
        });
        f->TrackBar4->setValue(150);
        EXPECT_EQ(p.Saturation, 150); // the palette keeps the change in any case
        EXPECT_EQ(f->ChangeTimerActive(), c.recolours) << c.number << " " << c.w << "x" << c.h;
        // The warning is shown exactly when the recolour is withheld.
        EXPECT_EQ(f->SizeWarningShown(), !c.recolours);
    }
}

TEST_F(PaletteEditorTest, ActivationPushesUndoAndCloseReports)
{
    TOptionsForm *f = Open(pal, log);
    // Activating the window pushes an undo point and raises the owner once.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(f, &activate);
    EXPECT_EQ(log.undos, 1);
    EXPECT_EQ(log.raises, 1);
    f->close();
    EXPECT_EQ(log.closed, 1);
}

TEST_F(PaletteEditorTest, SettingsFollowAutosaveAndSaveLastPos)
{
    const QString ini = ProfileFolder + QStringLiteral("fractal.ini");
    {
        // With Autosave off, closing writes no fractal.ini at all.
        MainSettings().Autosave = false;
        TOptionsForm *f = Open(pal, log);
        f->close();
        EXPECT_FALSE(QFile::exists(ini));
    }
    {
        MainSettings().Autosave = true;
        // With Autosave on but SaveLastPos off, the cycle speed (ScrollBar4) is saved while the
        // window position is not; the next editor reads the 12 back.
        MainSettings().SaveLastPos = false;
        TOptionsForm *f = Open(pal, log);
        f->ScrollBar4->setValue(12);
        f->close();
        const IniFile file(ini);
        EXPECT_EQ(file.readInteger(QStringLiteral("Options"), QStringLiteral("CycleSpeed"), 0), 12);
        EXPECT_FALSE(file.valueExists(QStringLiteral("Options"), QStringLiteral("Left")));
        EXPECT_TRUE(file.valueExists(QStringLiteral("Options"), QStringLiteral("QuickPaletteLoading")));
    }
    TOptionsForm *next = Open(pal, log);
    EXPECT_EQ(next->ScrollBar4->value(), 12);
}

// ---- rotation --------------------------------------------------------------------------------

TEST_F(PaletteEditorTest, RotationArithmetic)
{
    // Red shifts wrap with a period of 510: 200 + 80 = 280 becomes 280 − 510 = −230, and −280
    // becomes 230. The gradient shift wraps at 360 (350 + 20 gives 10, 5 − 20 gives 345), and 360
    // is kept rather than folded to 0.
    EXPECT_EQ(RotateShift(200, 80), -230);
    EXPECT_EQ(RotateShift(-200, -80), 230);
    EXPECT_EQ(RotateShift(10, 5), 15);
    EXPECT_EQ(RotateGradientShift(350, 20), 10);
    EXPECT_EQ(RotateGradientShift(5, -20), 345);
    EXPECT_EQ(RotateGradientShift(360, 0), 360);
}

TEST_F(PaletteEditorTest, RotationStepMovesShiftsWithoutUndoOrChanged)
{
    FractalFormOptions().FastSaving = true;
    pal.RedShift = 200;
    TOptionsForm *f = Open(pal, log);
    f->ScrollBar4->setValue(80);
    // Direction 1 checks BitBtn3. One step at speed 80 moves RedShift from 200 to −230, updates
    // the edit and recolours directly, with no undo, no Changed and no timer.
    f->RotateButtonClick(1);
    EXPECT_TRUE(f->Rotating());
    EXPECT_TRUE(f->BitBtn3->isChecked());
    f->RotateStep();
    EXPECT_EQ(pal.RedShift, -230);
    EXPECT_EQ(f->ShiftEdits[0]->value(), -230);
    EXPECT_EQ(log.recolors, 1);
    EXPECT_EQ(log.undos, 0);
    EXPECT_EQ(log.changed, 0);
    EXPECT_FALSE(f->ChangeTimerActive());
    // Either button while rotating stops; the next press starts the other way.
    f->RotateButtonClick(-1);
    EXPECT_FALSE(f->Rotating());
    EXPECT_FALSE(f->BitBtn2->isChecked());
    EXPECT_FALSE(f->BitBtn3->isChecked());
}

TEST_F(PaletteEditorTest, RotationOnTheGradientPageMovesTheShiftSlider)
{
    // On the gradient page, the rotation step moves TrackBar1 and NodeRotation instead of the
    // colour shifts: 350 + 20 wraps to 10.
    pal.SetPaletteType(TFPal::ptGradient);
    TOptionsForm *f = Open(pal, log);
    ASSERT_EQ(f->TabbedNotebook1->currentWidget(), f->GradientPage);
    f->TrackBar1->setValue(350);
    f->ScrollBar4->setValue(20);
    f->RotateButtonClick(1);
    f->RotateStep();
    EXPECT_EQ(f->TrackBar1->value(), 10);
    EXPECT_EQ(pal.NodeRotation, 10);
}

// ---- wheel -----------------------------------------------------------------------------------

TEST_F(PaletteEditorTest, WheelRoutingAndNotches)
{
    TOptionsForm *f = Open(pal, log);
    auto centre = [](QWidget *w) { return w->mapToGlobal(w->rect().center()); };
    // Starting from brightness 0, one Ctrl notch adds 8, one Shift+Ctrl notch back takes 1 away,
    // and one plain notch adds 4; on a step edit a Ctrl notch adds 2.
    f->RouteWheel(centre(f->TrackBar2), 120, Qt::ControlModifier);
    EXPECT_EQ(f->TrackBar2->value(), 8);
    f->RouteWheel(centre(f->TrackBar2), -120, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(f->TrackBar2->value(), 7);
    // Touchpad steps add up to whole notches.
    for (int i = 0; i < 3; ++i)
        f->RouteWheel(centre(f->TrackBar2), 30, Qt::NoModifier);
    EXPECT_EQ(f->TrackBar2->value(), 7);
    f->RouteWheel(centre(f->TrackBar2), 30, Qt::NoModifier);
    EXPECT_EQ(f->TrackBar2->value(), 11);
    // Number edits only with WheelForNumbers.
    MainSettings().WheelForNumbers = false;
    const int before = f->StepEdits[0]->value();
    f->RouteWheel(centre(f->StepEdits[0]), 120, Qt::NoModifier);
    EXPECT_EQ(f->StepEdits[0]->value(), before);
    MainSettings().WheelForNumbers = true;
    f->RouteWheel(centre(f->StepEdits[0]), 120, Qt::ControlModifier);
    EXPECT_EQ(f->StepEdits[0]->value(), before + 2);
    EXPECT_EQ(pal.RedStep, before + 2);
}

// ---- folding sections ------------------------------------------------------------------------

TEST_F(PaletteEditorTest, SectionsFoldAndTheWindowFollows)
{
    TOptionsForm *f = Open(pal, log);
    // At first, section 0 (advanced controls) is open and section 2 (palette browser) is closed.
    // Toggling a section shows or hides its body, resizes the window and flips the button's
    // tooltip.
    EXPECT_TRUE(f->SectionOpen(0));
    EXPECT_FALSE(f->SectionOpen(2));
    EXPECT_FALSE(f->PalBrowser->isVisible());
    const int h = f->height();
    f->ToggleSection(2);
    EXPECT_TRUE(f->PalBrowser->isVisible());
    EXPECT_GT(f->height(), h);
    EXPECT_EQ(f->SectionButtons[2]->toolTip(), QStringLiteral("Hide palette browser"));
    f->ToggleSection(0);
    EXPECT_EQ(f->SectionButtons[0]->toolTip(), QStringLiteral("Open advanced controls"));
    EXPECT_FALSE(f->TrackBar2->isVisible());
}

// ---- palette types and curves ----------------------------------------------------------------

TEST_F(PaletteEditorTest, CurveTypesShowHandlesAndStopRotation)
{
    TOptionsForm *f = Open(pal, log);
    // Choosing a curve type while rotating stops the rotation and disables the rotate button; the
    // curve boxes replace Panel6 until a non-curve type is chosen again.
    f->RotateButtonClick(1);
    f->ComboBox2->setCurrentIndex(2); // "02. Parabolic"
    EXPECT_EQ(pal.PaletteType, 2);
    EXPECT_FALSE(f->Rotating());
    EXPECT_FALSE(f->BitBtn3->isEnabled());
    EXPECT_TRUE(f->CurveBoxes[0]->isVisible());
    EXPECT_FALSE(f->Panel6->isVisible());
    // Type 2 has three handles in the first curve box.
    EXPECT_EQ(CurveHandles(2, 0).size(), 3u);
    f->ComboBox2->setCurrentIndex(5); // "05. Sine Smoothing"
    EXPECT_TRUE(f->BitBtn3->isEnabled());
    EXPECT_TRUE(f->Panel6->isVisible());
    EXPECT_FALSE(f->CurveBoxes[0]->isVisible());
}

TEST_F(PaletteEditorTest, DraggingAParabolaEndHandleToTheTopGives255)
{
    pal.SetPaletteType(TFPal::ptParabola);
    TOptionsForm *f = Open(pal, log);
    // Handle 9 is the parabola's right end. Dragging above the box clamps to 255, and dragging
    // below gives 0; the left end, handle 7, moves with it.
    const QPoint right = pal.CurveHandlePos(9, kCurveBoxWidth, kCurveBoxHeight);
    f->CurveMouseDown(0, right.x(), right.y());
    ASSERT_EQ(f->DraggedHandle(), 9);
    f->CurveMouseMove(0, -20);
    EXPECT_EQ(pal.CurveParam(7), 255); // both ends carry value 1
    EXPECT_EQ(pal.CurveParam(9), 255);
    f->CurveMouseMove(0, 500);
    EXPECT_EQ(pal.CurveParam(7), 0);
    f->CurveMouseUp();
    // Farther than 5 pixels from every handle: nothing is dragged.
    const QPoint left = pal.CurveHandlePos(7, kCurveBoxWidth, kCurveBoxHeight);
    // DraggedHandle 0 means no handle is held; six pixels off is outside the five-pixel catch
    // distance.
    f->CurveMouseDown(0, left.x() + 6, left.y());
    EXPECT_EQ(f->DraggedHandle(), 0);
}

TEST_F(PaletteEditorTest, CurveYToValue)
{
    struct Case
    {
        int y, value;
    };
    // For a box 34 high, y ≤ 0 gives 255 and y ≥ 34 gives 0. The cases in between match 255·(34 −
    // y)/34 rounded with halves to even: 17 gives 127.5 → 128, 31 gives 22.5 → 22, 33 gives 7.5 →
    // 8.
    for (const Case &c : {Case{-5, 255}, Case{0, 255}, Case{33, 8}, Case{31, 22}, Case{34, 0}, Case{90, 0}, Case{17, 128}})
        EXPECT_EQ(CurveValueFromY(c.y, 34), c.value) << c.y;
}

TEST_F(PaletteEditorTest, ShiftEditBarAndZeroLabelStayInStep)
{
    TOptionsForm *f = Open(pal, log);
    // The edit, the bar and pal.RedShift follow each other in both directions. A press on the zero
    // label sets all three back to 0.
    f->ShiftEdits[0]->setValue(100);
    EXPECT_EQ(f->ShiftBars[0]->value(), 100);
    EXPECT_EQ(pal.RedShift, 100);
    f->ShiftBars[0]->setValue(-40);
    EXPECT_EQ(f->ShiftEdits[0]->value(), -40);
    EXPECT_EQ(pal.RedShift, -40);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(f->ZeroLabels[0], &press);
    EXPECT_EQ(pal.RedShift, 0);
    EXPECT_EQ(f->ShiftEdits[0]->value(), 0);
}

TEST_F(PaletteEditorTest, TypeWithoutAListItemIsNeverWrittenBack)
{
    // Type 12 has no entry in the list, so the combo shows no selection. Other edits and
    // ShowPalette must then leave the type at 12.
    pal.SetPaletteType(12);
    TOptionsForm *f = Open(pal, log);
    EXPECT_EQ(f->ComboBox2->currentIndex(), -1);
    f->TrackBar2->setValue(30);
    f->ShowPalette();
    EXPECT_EQ(pal.PaletteType, 12);
    // From the gradient page back to "Color palette" with no selection: standard.
    f->TabbedNotebook1->setCurrentWidget(f->GradientPage);
    EXPECT_EQ(pal.PaletteType, TFPal::ptGradient);
    // Blocking signals clears the selection without running the type-change handler. Returning to
    // the colour page with nothing chosen then sets type 0.
    f->ComboBox2->blockSignals(true);
    f->ComboBox2->setCurrentIndex(-1);
    f->ComboBox2->blockSignals(false);
    f->TabbedNotebook1->setCurrentWidget(f->ColorPage);
    EXPECT_EQ(pal.PaletteType, 0);
}

// ---- gradient nodes ----------------------------------------------------------------------------

class GradientTest : public PaletteEditorTest
{
protected:
    void SetUp() override
    {
        PaletteEditorTest::SetUp();
        // Four grey nodes at x 0, 100, 200 and 300. The gradient is built before the form opens,
        // so its entries exist when the form draws.
        pal.SetPaletteType(TFPal::ptGradient);
        pal.Nodes.clear();
        for (int x : {0, 100, 200, 300})
            pal.Nodes.push_back(TFPalNode{x, 100, 100, 100, {}});
        pal.BuildGradient();
        f = Open(pal, log);
    }
    TOptionsForm *f = nullptr;
};

TEST_F(GradientTest, DragClamp)
{
    std::vector<TFPalNode> nodes = pal.Nodes;
    struct Case
    {
        int index, x, expect;
    };
    // A node stays strictly between its neighbours: node 1 is held to 1..199 by nodes at 0 and
    // 200, node 0 stops at 0, and the last node stops at 359.
    for (const Case &c : {Case{1, 250, 199}, Case{1, 150, 150}, Case{0, -30, 0}, Case{3, 400, 359}, Case{1, -5, 1}})
        EXPECT_EQ(ClampDragX(nodes, c.index, c.x), c.expect) << c.index << " " << c.x;
}

TEST_F(GradientTest, DragInTheGreenBoxChangesGreenOnly)
{
    // Area 1 is the green box. Dragging far up gives green 255 and far down gives 0, while red and
    // blue keep 100. At the same time x is held to 199, and releasing schedules a recolour.
    const int y = NodeMarkerY(100);
    f->GradientMouseDown(1, 100, y);
    ASSERT_EQ(f->SelectedNode(), 1);
    f->GradientMouseMove(100, -100);
    EXPECT_EQ(pal.Nodes[1].g, 255);
    EXPECT_EQ(pal.Nodes[1].r, 100);
    EXPECT_EQ(pal.Nodes[1].b, 100);
    f->GradientMouseMove(400, 500);
    EXPECT_EQ(pal.Nodes[1].g, 0);
    EXPECT_EQ(pal.Nodes[1].x, 199);
    f->GradientMouseUp();
    EXPECT_TRUE(f->ChangeTimerActive());
}

TEST_F(GradientTest, InsertAtAClickAndPickItUp)
{
    const TPalColor there = pal.Gradient[150];
    // Once armed, a click at x 150 inserts the node between 100 and 200, so it takes index 2. Its
    // red and green come from the gradient at that point, it becomes the selected node, and the
    // insert mode turns off.
    f->ArmInsert();
    f->GradientMouseDown(2, 150, 0);
    ASSERT_EQ(pal.NodeCount(), 5);
    EXPECT_EQ(pal.Nodes[2].x, 150);
    EXPECT_EQ(pal.Nodes[2].r, there.r);
    EXPECT_EQ(pal.Nodes[2].g, there.g);
    EXPECT_EQ(pal.Nodes[2].b, 255);
    EXPECT_EQ(f->SelectedNode(), 2);
    EXPECT_FALSE(f->InsertArmed());
}

TEST_F(GradientTest, OverlappingMarkersSelectTheHigherIndex)
{
    // Markers at 100 and 103 both cover a click at 101; the higher index, 2, is selected.
    pal.Nodes[2].x = 103;
    pal.BuildGradient();
    f->GradientMouseDown(0, 101, NodeMarkerY(100));
    EXPECT_EQ(f->SelectedNode(), 2);
}

TEST_F(GradientTest, NodeLimitsOfTheMenus)
{
    pal.Nodes.clear();
    // At kMaxMenuNodes, insert is disabled both in the menu and through keypad plus, but a colour
    // pick still adds a node. The node menu shows at most kNodeMenuItems entries.
    for (int i = 0; i < kMaxMenuNodes; ++i)
        pal.Nodes.push_back(TFPalNode{i * 3, 0, 0, 0, {}});
    pal.BuildGradient();
    f->UpdateNodeMenus();
    EXPECT_FALSE(f->mnIns1->isEnabled());
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    QCoreApplication::sendEvent(f, &plus);
    EXPECT_FALSE(f->InsertArmed());
    // A pick still inserts the 121st node.
    f->ColorPick(4, 2);
    EXPECT_EQ(pal.NodeCount(), kMaxMenuNodes + 1);
    // The node menu lists 25 nodes at most.
    int visible = 0;
    for (QAction *a : f->UFpointsPopupMenu->actions())
        visible += a->isVisible();
    EXPECT_EQ(visible, kNodeMenuItems);
    // A single node cannot be deleted.
    pal.Nodes.resize(1);
    f->UpdateNodeMenus();
    EXPECT_FALSE(f->mnDel1->isEnabled());
    f->DeleteSelectedNode();
    EXPECT_EQ(pal.NodeCount(), 1);
}

TEST_F(GradientTest, DensitySteps)
{
    struct Case
    {
        const char *text;
        double step;
        const char *expect;
    };
    // Density stays within 0.01..99.99 and is shown with two decimals. Empty or non-numeric text
    // counts as 0 before the step is added, so "" + 1 gives 1.00 and "abc" + 0.01 gives 0.01.
    for (const Case &c : {Case{"99.95", 0.1, "99.99"}, Case{"0.05", -0.1, "0.01"}, Case{"", 1, "1.00"},
                          Case{"abc", 0.01, "0.01"}, Case{"4.00", 1, "5.00"}}) {
        f->Edit3->setText(QString::fromLatin1(c.text));
        f->DensitySpin(c.step);
        EXPECT_EQ(f->Edit3->text(), QString::fromLatin1(c.expect)) << c.text;
        EXPECT_FLOAT_EQ(pal.UFDensity, QString::fromLatin1(c.expect).toFloat());
    }
}

TEST_F(GradientTest, BitmapColumnsAreGradientEntries)
{
    const QImage &img = f->GradientBitmap();
    ASSERT_EQ(img.width(), 360);
    for (int x : {0, 1, 99, 180, 359}) {
        // Column x of the 360-wide bitmap shows Gradient[x + 1], so the gradient entries in use
        // start at index 1.
        const TPalColor c = pal.Gradient[static_cast<size_t>(x + 1)];
        EXPECT_EQ(img.pixel(x, 10), qRgb(c.r, c.g, c.b)) << x;
    }
}

TEST_F(GradientTest, PickPositionsWrapAndInsert)
{
    struct Case
    {
        long long p;
        int expect;
    };
    // Positions fold into 1..360, while exact zero stays 0: 725 → 5, 720 → 360, 361 → 1, −10 →
    // 350, −360 → 0. The 2^40 case checks a 64-bit value without overflow.
    for (const Case &c : {Case{725, 5}, Case{360, 360}, Case{720, 360}, Case{361, 1}, Case{-10, 350}, Case{-360, 0},
                          Case{0, 0}, Case{1LL << 40, static_cast<int>(((1LL << 40) - 1) % 360 + 1)}})
        EXPECT_EQ(WrapGradientPosition(c.p), c.expect) << c.p;
    f->ClrPickerBtn->click();
    ASSERT_EQ(log.pickModes, std::vector<bool>{true});
    const TPalColor there = pal.Gradient[5];
    // The pick is posted the way the owner sends it, and sendPostedEvents delivers it before the
    // checks. Position 725 wraps to 5, so the new node takes index 1, between the nodes at 0 and
    // 100.
    QCoreApplication::postEvent(f, new UmEvent(UM_COLOR_PICK, 4, 725));
    QCoreApplication::sendPostedEvents(f);
    ASSERT_EQ(pal.NodeCount(), 5);
    EXPECT_EQ(pal.Nodes[1].x, 5);
    EXPECT_EQ(pal.Nodes[1].r, there.r);
    EXPECT_FALSE(f->ClrPickerBtn->isChecked());
    EXPECT_EQ(log.pickModes.size(), 1u); // the owner left pick mode itself
}

// ---- quick slots and files -----------------------------------------------------------------------

TEST_F(PaletteEditorTest, SavingASlotWithTheProposedName)
{
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &) { return int(QDialog::Accepted); });
    pal.SetPaletteType(5);
    TOptionsForm *f = Open(pal, log);
    const QDateTime before = QDateTime::currentDateTime();
    f->SaveSlot(3);
    const QString caption = f->SaveSlotItems[3]->text();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Palette slot 3  (")));
    // The time part changes from run to run, so only the prefix and the length are compared with a
    // sample caption.
    EXPECT_EQ(caption.size(), QStringLiteral("Palette slot 3  (14/12/2026  16:05:09)").size());
    EXPECT_EQ(f->LoadSlotItems[3]->text(), caption);
    EXPECT_TRUE(f->LoadSlotItems[3]->isChecked());
    const QString file = TOptionsForm::QuickSlotFolder() + QStringLiteral("p_slot3.frp");
    ASSERT_TRUE(QFile::exists(file));
    // The caption is stored under SlotInfo/SlotName in p_slot3.frp, and the save is broadcast once
    // to other editors.
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("SlotInfo"), QStringLiteral("SlotName"), QString()), caption);
    EXPECT_EQ(log.syncs, 1);
    (void)before;
}

TEST_F(PaletteEditorTest, CancelOnAnEmptySlotWritesAndTicksNothing)
{
    // With no answer queued, the name box is rejected. The slot then stays "Empty slot", with no
    // file, no tick and no broadcast.
    ScriptedPrompts prompts; // the name box is rejected
    TOptionsForm *f = Open(pal, log);
    f->SaveSlotItems[2]->trigger(); // as chosen in the menu
    EXPECT_TRUE(f->SaveSlotItems[2]->text().startsWith(QStringLiteral("Palette slot 2")));
    EXPECT_FALSE(f->SaveSlotItems[2]->isChecked());
    EXPECT_EQ(f->LoadSlotItems[2]->text(), QStringLiteral("Empty slot"));
    EXPECT_FALSE(QFile::exists(TOptionsForm::QuickSlotFolder() + QStringLiteral("p_slot2.frp")));
    EXPECT_EQ(log.syncs, 0);

    // After a saved slot, a cancelled one leaves the tick on the saved one.
    prompts.dialog([](QDialog &) { return int(QDialog::Accepted); });
    f->SaveSlotItems[4]->trigger();
    ASSERT_TRUE(f->SaveSlotItems[4]->isChecked());
    f->SaveSlotItems[2]->trigger();
    EXPECT_TRUE(f->SaveSlotItems[4]->isChecked());
    EXPECT_FALSE(f->SaveSlotItems[2]->isChecked());
}

TEST_F(PaletteEditorTest, ASlotWhoseFileCannotBeWrittenKeepsItsOldPaletteAndName)
{
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &) { return int(QDialog::Accepted); });
    TOptionsForm *f = Open(pal, log);
    const int32_t typeBefore = f->SlotPalette(1).PaletteType;
    ASSERT_NE(typeBefore, 5);
    // A folder where the slot's file belongs: no write can take its place.
    const QString file = TOptionsForm::QuickSlotFolder() + QStringLiteral("p_slot1.frp");
    // A folder at the slot file's path makes the write fail, so SaveSlot throws. The slot keeps
    // its earlier state: no tick, the empty caption, the old palette type and no broadcast.
    ASSERT_TRUE(QDir().mkpath(file));
    pal.SetPaletteType(5);
    EXPECT_ANY_THROW(f->SaveSlot(1));
    QDir(file).removeRecursively();
    EXPECT_FALSE(f->SaveSlotItems[1]->isChecked());
    EXPECT_FALSE(f->LoadSlotItems[1]->isChecked());
    EXPECT_EQ(f->LoadSlotItems[1]->text(), QStringLiteral("Empty slot"));
    EXPECT_EQ(f->SlotPalette(1).PaletteType, typeBefore);
    EXPECT_EQ(log.syncs, 0);
}

TEST_F(PaletteEditorTest, SlotsLiveInAPrivateUserFolderAndOldOnesMoveThere)
{
    QTemporaryDir config, runtime;
    // The runtime folder is made owner-only before PrivateTempFolder looks for a place inside it.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Kept so the real environment can be restored at the end; a variable that was empty is unset
    // rather than set to "".
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // A slot an earlier version kept in the temporary folder, and one the new folder has already.
    const QString oldPlace = PrivateTempFolder();
    ASSERT_TRUE(oldPlace.startsWith(runtime.path()));
    TFPal warm;
    warm.Brightness = 40;
    warm.SaveToFile(SlotFileName(oldPlace, 5));
    IniFile old5(SlotFileName(oldPlace, 5));
    old5.writeString(QStringLiteral("SlotInfo"), QStringLiteral("SlotName"), QStringLiteral("Warm"));
    old5.updateFile();
    const QString folder = config.path() + QStringLiteral("/Morvelle/PaletteSlots/");
    ASSERT_TRUE(QDir().mkpath(folder));
    TFPal().SaveToFile(SlotFileName(folder, 6));
    TFPal().SaveToFile(SlotFileName(oldPlace, 6));

    // An empty folder makes QuickSlotFolder choose its default under XDG_CONFIG_HOME; that folder
    // must have no group or other permission bits.
    TOptionsForm::SetQuickSlotFolder(QString());
    TOptionsForm *f = Open(pal, log);
    EXPECT_EQ(TOptionsForm::QuickSlotFolder(), folder);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                                 QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    // Slot 5 existed only in the old place: its palette and name are taken over, it is copied to
    // the new folder and removed from the old one. Slot 6 already existed in the new folder, so
    // its old file is left alone.
    EXPECT_EQ(f->LoadSlotItems[5]->text(), QStringLiteral("Warm"));
    EXPECT_EQ(f->SlotPalette(5).Brightness, 40);
    EXPECT_TRUE(QFile::exists(SlotFileName(folder, 5)));
    EXPECT_FALSE(QFile::exists(SlotFileName(oldPlace, 5))); // read once
    EXPECT_TRUE(QFile::exists(SlotFileName(oldPlace, 6)));  // the newer slot 6 stays

    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
}

TEST_F(PaletteEditorTest, ASlotSavedInOneEditorReachesAnother)
{
    TFPal otherPal;
    FakeOwnerLog otherLog;
    // The other editor is opened first, so it is already in `forms` when the saving editor's
    // broadcast sends UM_PALETTE_SYNC to every open form, the saver included.
    TOptionsForm *other = Open(otherPal, otherLog);
    TOptionsForm *f = Open(pal, log, [&](FakeOwner &o) {
        o.onSync = [&] {
            for (TOptionsForm *e : forms) {
                UmEvent sync(UM_PALETTE_SYNC);
                QCoreApplication::sendEvent(e, &sync);
            }
        };
    });
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &d) {
        static_cast<QInputDialog &>(d).setTextValue(QStringLiteral("Sunset"));
        return int(QDialog::Accepted);
    });
    pal.SetPaletteType(7);
    pal.RedStep = 17;
    f->SaveSlot(1);
    EXPECT_EQ(other->LoadSlotItems[1]->text(), QStringLiteral("Sunset"));
    EXPECT_EQ(other->SlotPalette(1).RedStep, 17);
    // Loading it pushes an undo point and replaces the palette; Reset goes back to the reset copy.
    other->LoadSlot(1);
    EXPECT_EQ(otherLog.undos, 1);
    EXPECT_EQ(otherPal.PaletteType, 7);
    EXPECT_EQ(otherPal.RedStep, 17);
    other->BitBtn5->click();
    EXPECT_EQ(otherPal.PaletteType, 0);
    // A new editor reads the slot files at creation; a blank name kept the caption shown.
    TFPal thirdPal;
    FakeOwnerLog thirdLog;
    TOptionsForm *third = Open(thirdPal, thirdLog);
    EXPECT_EQ(third->SaveSlotItems[1]->text(), QStringLiteral("Sunset"));
}

TEST_F(PaletteEditorTest, ALongSlotNameIsShortenedInTheMenusOnly)
{
    // A name of over 3000 characters: the menus show it shortened below 200 characters, keeping
    // its start and end. The slot file keeps it whole, the next save offers it whole, and an
    // editor reading the file shortens it again.
    const QString name = QStringLiteral("Dusk ") + QString(3000, QLatin1Char('x')) + QStringLiteral(" end");
    ScriptedPrompts prompts;
    QStringList offered;
    const auto nameBox = [&](QDialog &d) {
        auto &box = static_cast<QInputDialog &>(d);
        offered << box.textValue();
        box.setTextValue(name);
        return int(QDialog::Accepted);
    };
    prompts.dialog(nameBox).dialog(nameBox);
    TOptionsForm *f = Open(pal, log);
    f->SaveSlot(5);
    for (QAction *item : {f->SaveSlotItems[5], f->LoadSlotItems[5]}) {
        EXPECT_LT(item->text().size(), 200);
        EXPECT_TRUE(item->text().startsWith(QStringLiteral("Dusk ")));
        EXPECT_TRUE(item->text().endsWith(QStringLiteral(" end")));
    }
    // The whole name is what the slot file keeps and what the next save offers.
    const QString file = TOptionsForm::QuickSlotFolder() + QStringLiteral("p_slot5.frp");
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("SlotInfo"), QStringLiteral("SlotName"), QString()), name);
    f->SaveSlot(5);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1], name);
    TFPal otherPal;
    FakeOwnerLog otherLog;
    TOptionsForm *other = Open(otherPal, otherLog);
    EXPECT_LT(other->LoadSlotItems[5]->text().size(), 200);
}

TEST_F(PaletteEditorTest, DamagedSlotFileLeavesTheSlotEmpty)
{
    QFile bad(TOptionsForm::QuickSlotFolder() + QStringLiteral("p_slot4.frp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A non-numeric type and a huge count make the slot read as empty, with a default palette,
    // even though the file has a name.
    bad.write("[Colors]\nPalette type=banana\nCount=999999999\n[SlotInfo]\nSlotName=Broken\n");
    bad.close();
    TOptionsForm *f = Open(pal, log);
    EXPECT_EQ(f->LoadSlotItems[4]->text(), QStringLiteral("Empty slot"));
    EXPECT_EQ(f->SlotPalette(4).PaletteType, TFPal().PaletteType);
}

TEST_F(PaletteEditorTest, DroppedFilesOnlyLoadPalettes)
{
    TFPal saved;
    saved.SetPaletteType(3);
    const QString good = dir.path() + QStringLiteral("/sunset.FRP");
    saved.SaveToFile(good);
    QDir(dir.path()).mkdir(QStringLiteral("old.frp"));
    QFile bmp(dir.path() + QStringLiteral("/image.frp.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
    bmp.write("BM");
    bmp.close();
    QFile broken(dir.path() + QStringLiteral("/broken.frp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[Colors]\nContrast=high\n");
    broken.close();

    TOptionsForm *f = Open(pal, log);
    ScriptedPrompts prompts;
    // Order matters. With the bitmap listed first nothing loads, but with the palette first it
    // loads. A folder ending in .frp is ignored without a prompt, while a palette file with a bad
    // value shows one message. Drops push no undo point.
    f->DropFiles({bmp.fileName(), good});
    f->DropFiles({dir.path() + QStringLiteral("/old.frp")});
    EXPECT_EQ(pal.PaletteType, 0);
    EXPECT_TRUE(prompts.calls().empty());
    f->DropFiles({broken.fileName()});
    EXPECT_EQ(pal.PaletteType, 0);
    EXPECT_EQ(prompts.calls().size(), 1u); // its message
    f->DropFiles({good, bmp.fileName()});
    EXPECT_EQ(pal.PaletteType, 3);
    EXPECT_EQ(log.undos, 0);
}

TEST_F(PaletteEditorTest, BrowserEntersFoldersAndLoadsPalettes)
{
    TFPal saved;
    saved.SetPaletteType(2);
    QDir(dir.path()).mkdir(QStringLiteral("old.frp"));
    saved.SaveToFile(dir.path() + QStringLiteral("/a.frp"));
    TOptionsForm *f = Open(pal, log);
    // Folders are listed in brackets. Opening a palette loads it and pushes an undo point, while
    // opening a folder only enters it.
    f->SetBrowserFolder(dir.path());
    auto find = [&](const QString &text) -> QListWidgetItem * {
        const auto items = f->PalBrowser->findItems(text, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.front();
    };
    ASSERT_TRUE(find(QStringLiteral("a.frp")));
    f->OpenBrowserItem(find(QStringLiteral("a.frp")));
    EXPECT_EQ(pal.PaletteType, 2);
    EXPECT_EQ(log.undos, 1);
    f->OpenBrowserItem(find(QStringLiteral("[old.frp]")));
    EXPECT_EQ(f->BrowserFolder(), dir.path() + QStringLiteral("/old.frp"));
    EXPECT_EQ(log.undos, 1);
}

TEST_F(PaletteEditorTest, SavePaletteWritesTheChosenFile)
{
    ScriptedPrompts prompts;
    const QString target = dir.path() + QStringLiteral("/mine.frp");
    // The queued file answer stands in for the save dialog's choice; the dialog's caption is
    // checked as well.
    prompts.file(target);
    pal.SetPaletteType(9);
    TOptionsForm *f = Open(pal, log);
    f->SavePaletteToFile();
    TFPal back;
    back.LoadFromFile(target);
    EXPECT_EQ(back.PaletteType, 9);
    ASSERT_FALSE(prompts.calls().empty());
    EXPECT_EQ(prompts.calls().back().caption, QStringLiteral("Save current palette..."));
}

TEST_F(PaletteEditorTest, BlankNameKeepsTheProposedCaption)
{
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &d) {
        // A name made only of spaces counts as blank, so the proposed timestamp caption is kept in
        // both menus.
        static_cast<QInputDialog &>(d).setTextValue(QStringLiteral("   "));
        return int(QDialog::Accepted);
    });
    TOptionsForm *f = Open(pal, log);
    f->SaveSlot(0);
    EXPECT_TRUE(f->SaveSlotItems[0]->text().startsWith(QStringLiteral("Palette slot 0  (")));
    EXPECT_EQ(f->LoadSlotItems[0]->text(), f->SaveSlotItems[0]->text());
}

TEST_F(PaletteEditorTest, ShowingAgainStopsRotationAndRetakesTheResetCopy)
{
    TOptionsForm *f = Open(pal, log);
    f->RotateButtonClick(-1);
    // Hiding does not stop rotation. Showing again stops it, unchecks the button and takes a new
    // reset copy, so Reset then restores the shifted value. KeepResetPalette takes a new copy in
    // the same way and updates the slider on Reset.
    f->hide(); // the owner was minimized: rotation goes on
    EXPECT_TRUE(f->Rotating());
    f->RotateStep();
    const int shifted = pal.RedShift;
    EXPECT_NE(shifted, 128);
    f->show();
    EXPECT_FALSE(f->Rotating());
    EXPECT_FALSE(f->BitBtn2->isChecked());
    pal.Brightness = 77;
    f->BitBtn5->click();
    EXPECT_EQ(pal.RedShift, shifted); // the copy taken when shown again
    // The owner's save retakes the copy as well.
    pal.Brightness = 33;
    f->KeepResetPalette();
    pal.Brightness = 99;
    f->BitBtn5->click();
    EXPECT_EQ(pal.Brightness, 33);
    EXPECT_EQ(f->TrackBar2->value(), 33);
}

TEST_F(PaletteEditorTest, ValueLabelsSetTheirSlider)
{
    TOptionsForm *f = Open(pal, log);
    // Double-clicking the value label reading "256" sets contrast to 256 and updates the caption.
    for (QLabel *l : f->AdvancBody->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("256")) {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(l, &dbl);
        }
    EXPECT_EQ(pal.Contrast, 256);
    EXPECT_EQ(f->ContrastLabel->text(), QStringLiteral("Contrast: 256"));
}

TEST_F(PaletteEditorTest, QuickLoadingLoadsEachSelectedPalette)
{
    for (int t : {2, 3}) {
        TFPal saved;
        saved.SetPaletteType(t);
        saved.SaveToFile(dir.path() + QStringLiteral("/p%1.frp").arg(t));
    }
    TOptionsForm *f = Open(pal, log);
    f->SetBrowserFolder(dir.path());
    // With quick loading checked, just selecting a browser item loads it, and each load pushes an
    // undo point, two in all.
    f->mnQPalLoad->setChecked(true);
    for (int t : {2, 3}) {
        const auto items = f->PalBrowser->findItems(QStringLiteral("p%1.frp").arg(t), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        f->PalBrowser->setCurrentItem(items.front());
        EXPECT_EQ(pal.PaletteType, t);
    }
    EXPECT_EQ(log.undos, 2);
}

TEST_F(PaletteEditorTest, InfinityColourFromTheColourDialog)
{
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &d) {
        static_cast<QColorDialog &>(d).setCurrentColor(QColor(10, 20, 30));
        return int(QDialog::Accepted);
    });
    TOptionsForm *f = Open(pal, log);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A press on Shape4 opens the colour dialog, and accepting it sets the infinity colour and
    // schedules a recolour. The second press has no queued answer, so the dialog is rejected and
    // the colour stays.
    QCoreApplication::sendEvent(f->Shape4, &press);
    EXPECT_EQ(pal.InfinityColor, PalColorRGB(10, 20, 30));
    EXPECT_TRUE(f->ChangeTimerActive());
    // Cancelled: nothing changes.
    QCoreApplication::sendEvent(f->Shape4, &press);
    EXPECT_EQ(pal.InfinityColor, PalColorRGB(10, 20, 30));
}

TEST(PaletteFiles, NamesAndSlotFolder)
{
    // The extension check ignores case and also accepts .fri. It looks only at the file name's own
    // extension, so a .frp folder in the path or .frpx does not count.
    EXPECT_TRUE(HasPaletteExtension(QStringLiteral("/x/y/Sun.FrP")));
    EXPECT_TRUE(HasPaletteExtension(QStringLiteral("spot.fri")));
    EXPECT_FALSE(HasPaletteExtension(QStringLiteral("/x/old.frp/image.bmp")));
    EXPECT_FALSE(HasPaletteExtension(QStringLiteral("a.frpx")));
    // Slot files are named p_slot<n>.frp inside the folder. The caption puts two spaces before the
    // bracket and two between the date and the time.
    EXPECT_EQ(SlotFileName(QStringLiteral("/p"), 3), QStringLiteral("/p/p_slot3.frp"));
    EXPECT_EQ(SlotDateCaption(3, QDateTime(QDate(2026, 12, 14), QTime(16, 5, 9))),
              QStringLiteral("Palette slot 3  (14/12/2026  16:05:09)"));
}

} // namespace
