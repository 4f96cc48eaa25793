// The attractor window, offscreen, with real renders of small images: the search and its
// status texts, the iteration, zoom, rotation and drag rules, the command states and the tool
// window's life.
#include "app/fractalformclasses.h"
#include "tests/support/scriptedprompts.h"
#include "app/mainsettings.h"
#include "app/windowkinds.h"
#include "app/paintpanel.h"
#include "app/services.h"
#include "engine/3dfractal.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kinds/attractorform.h"
#include "kinds/attractortool.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QDir>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Passes every status text on to the recording base, and also keeps the full sequence written to
// the time panel. Without that sequence, a transient text such as "Searching attractor..." could
// not be checked, because a later write overwrites it in the base's panel map.
class AttrHost : public TRecordingHost
{
public:
    void SetStatusText(int panel, const QString &text) override
    {
        TRecordingHost::SetStatusText(panel, text);
        if (panel == kStatusPanelTime)
            timeLog << text;
    }

    QStringList timeLog;
};

// The form reads its modifier state through KeyModifiers, not from the keyboard, so a test can
// pick it. The zoom cases set mods before each UM_ZOOM because the message carries only the
// command, and the factor depends on the modifiers.
class TestAttrForm : public T_AttrForm
{
public:
    using T_AttrForm::T_AttrForm;
    Qt::KeyboardModifiers mods = Qt::NoModifier;

protected:
    Qt::KeyboardModifiers KeyModifiers() const override { return mods; }
};

// sendEvent delivers the key press synchronously, so the form's handler has already run when Key
// returns, and the assertions right after it can read the document.
void Key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &e);
}

// Records which attractor dialog was asked for and with which window and document. The clip and
// parameter entries do nothing.
class RecordingAnimations : public IAnimationDialogs
{
public:
    void IterationClip(TCustomFractalForm *, TCustomFractal *) override {}
    void ParamsAnimation(TCustomFractalForm *, TCustomFractal *) override {}
    void AttractorMorph(TCustomFractalForm *w, TCustomFractal *d) override { calls << QStringLiteral("morph"), window = w, doc = d; }
    void RotationClip(TCustomFractalForm *w, TCustomFractal *d) override { calls << QStringLiteral("rotation"), window = w, doc = d; }
    QStringList calls;
    TCustomFractalForm *window = nullptr;
    TCustomFractal *doc = nullptr;
};

// The exact prompt text of a failed search, which NotFoundMessages matches character for
// character. Any change in wording makes the failed-search test miss it.
const QString kNotFound = QStringLiteral("3D attractor not found: timeout or L=0.");

class AttrForm : public FractalWindowTest
{
protected:
    // Settings come before the window is created because its first search already uses them. The
    // 30000 of QuickFR3iter shows up as DefaultPointCount, and AutoRecovery plus the tmp directory
    // let the UM_CHANGED test see that no file appears.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        FractalFormOptions().AutoRecovery = true;
        QDir().mkpath(dir.path() + "/tmp");
        MainSettings().QuickFR3iter = 30000;
        // The 24 x 16 size is built into the tests: the zoom test takes the height as W * 16 / 24,
        // and the drag test takes one pixel as W / 24.
        form = NewSizedWindow<TestAttrForm>(24, 16);
        doc = form->Document();
        ASSERT_NE(doc, nullptr);
        Settle();
        // Taken after the first render has settled, so the tests count only the snapshots their
        // own messages store.
        undoAtStart = UndoCount();
    }
    using FractalWindowTest::Settle;
    // The using declaration keeps the base's Settle overloads visible beside this shortcut for the
    // window's own document.
    void Settle() { Settle(doc); }
    QWidget *panel() const { return form->PaintBox1; }
    // UndoIndex is -1 when nothing is stored, so this counts snapshots from 0. The new-window test
    // expects that -1.
    int UndoCount() const { return form->UndoIndex + 1; }
    TAttrView View() const { return {doc->ViewX, doc->ViewY, doc->ViewW}; }
    // Tests compare this count with its value before their message, so prompts from earlier
    // searches do not matter.
    int NotFoundMessages() const
    {
        int n = 0;
        for (const auto &c : prompts.calls())
            n += c.text == kNotFound;
        return n;
    }

    AttrHost host;
    QPointer<TestAttrForm> form;
    T3dFractal *doc = nullptr;
    int undoAtStart = 0;
};

} // namespace

// Thousands are grouped with a no-break space (U+00A0), and 0 gives an empty string rather than
// "0".
TEST(AttractorTexts, PointCountsGroupedAndRightAligned)
{
    const QChar sep(0x00A0);
    EXPECT_EQ(PointCountText(200000), QStringLiteral("200") + sep + "000");
    EXPECT_EQ(PointCountText(10000), QStringLiteral("10") + sep + "000");
    EXPECT_EQ(PointCountText(999999999), QStringLiteral("999") + sep + "999" + sep + "999");
    EXPECT_EQ(PointCountText(0), QString());
    // Eleven places; each place left empty is two spaces.
    EXPECT_EQ(IterationBoxText(200000), QStringLiteral("        200") + sep + "000");
    // Nine digits and two separators fill all eleven places with no padding. For 200 000, seven
    // places are used and four are empty, which gives the eight spaces above.
    EXPECT_EQ(IterationBoxText(999999999), QStringLiteral("999") + sep + "999" + sep + "999");
}

// Stage 1 formats elapsed and estimated milliseconds as hh:mm:ss: 61000 ms is 00:01:01 and 3723000
// ms is 1 h 2 min 3 s. Stages past 3 give an empty text.
TEST(AttractorTexts, StageTexts)
{
    EXPECT_EQ(AttractorStageText(0, 0, 0), "calc compensation...");
    EXPECT_EQ(AttractorStageText(1, 61000, 3723000), "step 1: calculation    Elaps: 00:01:01  Estimat: 01:02:03");
    EXPECT_EQ(AttractorStageText(2, 0, 0), "step 2: rendering");
    EXPECT_EQ(AttractorStageText(3, 0, 0), "step 3: drawing");
    EXPECT_EQ(AttractorStageText(4, 0, 0), "");
}

TEST(AttractorTexts, RotationStepsAndViews)
{
    // Steps are in radians: Ctrl+Shift gives 5 degrees, Shift alone 1 degree, and no modifier 2.5
    // degrees.
    EXPECT_FLOAT_EQ(AttractorRotationStep(Qt::ControlModifier | Qt::ShiftModifier), 0.08726646f);
    EXPECT_FLOAT_EQ(AttractorRotationStep(Qt::ShiftModifier), 0.017453292f);
    EXPECT_FLOAT_EQ(AttractorRotationStep(Qt::NoModifier), 0.04363323f);
    // Each default view is left X, top Y and width W; type 13 shares the view of type 2.
    const struct
    {
        int type;
        double x, y, w;
    } views[] = {{1, -1, 1, 2}, {8, -4, 4, 8}, {2, -2, 2, 4}, {13, -2, 2, 4}};
    for (const auto &v : views) {
        const TAttrView d = DefaultAttractorView(v.type);
        EXPECT_EQ(double(d.X), v.x) << v.type;
        EXPECT_EQ(double(d.Y), v.y) << v.type;
        EXPECT_EQ(double(d.W), v.w) << v.type;
    }
    // Scaling keeps the centre: (-2, 2, 4) on a 40 x 20 image has its centre at (0, 1).
    const TAttrView z = ScaleAttractorView({-2, 2, 4}, 40, 20, 0.5L);
    // The height is W * 20 / 40 = 2, so the centre is at y = 2 - 1 = 1. Halving gives W = 2 and
    // height 1, so X = 0 - 1 = -1 and Y = 1 + 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(double(z.W), 2);
    EXPECT_DOUBLE_EQ(double(z.X), -1);
    EXPECT_DOUBLE_EQ(double(z.Y), 1.5);
}

TEST_F(AttrForm, NewWindowSearchesWithItsStatusTexts)
{
    EXPECT_STREQ(form->FormClass.ClassName, "T_AttrForm");
    EXPECT_EQ(form->CurrentIconName(), "N1_ATTRACTNORMAL");
    EXPECT_TRUE(form->RecoveryStem.isEmpty());
    // The first search runs with type 1, a quick load and the point count from QuickFR3iter.
    EXPECT_EQ(doc->FracData->AttractorType, 1);
    EXPECT_EQ(doc->QuickLoad, 1);
    EXPECT_EQ(doc->DefaultPointCount, 30000);
    ASSERT_GE(host.timeLog.size(), 2);
    EXPECT_EQ(host.timeLog[0], "Searching attractor...");
    EXPECT_EQ(host.timeLog[1], ""); // emptied when the search ends
    EXPECT_EQ(doc->Width, 24);
    EXPECT_EQ(doc->Height, 16);
}

TEST_F(AttrForm, FailedSearchSaysSoAndLeavesTheWindowUsable)
{
    // Type 0 cannot be found. Even so, the type is stored with one snapshot and exactly one
    // kNotFound prompt, and type 8 then works in the same window with its menu item down.
    const int before = NotFoundMessages();
    SendUmMessage(form->Handle(), UM_ATTR_FORMULA, 0); // type 0 has nothing to search
    EXPECT_EQ(NotFoundMessages(), before + 1);
    EXPECT_EQ(doc->FracData->AttractorType, 0);
    EXPECT_EQ(UndoCount(), undoAtStart + 1);
    SendUmMessage(form->Handle(), UM_ATTR_FORMULA, 8);
    Settle();
    EXPECT_EQ(doc->FracData->AttractorType, 8);
    EXPECT_TRUE(host.down_.value("mnAttr08"));
    // The default of true makes a missing entry fail the check instead of passing as false.
    EXPECT_FALSE(host.down_.value("mnAttr01", true));

    // A number outside the table changes nothing and stores nothing.
    const int undo = UndoCount();
    SendUmMessage(form->Handle(), UM_ATTR_FORMULA, 14);
    EXPECT_EQ(doc->FracData->AttractorType, 8);
    EXPECT_EQ(UndoCount(), undo);
}

TEST_F(AttrForm, IterationMessagesOutsideTheRangeChangeNothing)
{
    const int current = doc->GetMaxIter();
    // Rejected values: the current value (nothing changes, so no snapshot), zero, a negative
    // value, and one and two thousand million. Each leaves the count and the undo list as they
    // were.
    for (qintptr n : {qintptr(current), qintptr(0), qintptr(-5), qintptr(1000000000), qintptr(2000000000)}) {
        SendUmMessage(form->Handle(), UM_ATTR_ITERATIONS, n);
        EXPECT_EQ(doc->GetMaxIter(), current) << n;
        EXPECT_EQ(UndoCount(), undoAtStart) << n;
    }
    SendUmMessage(form->Handle(), UM_ATTR_ITERATIONS, 50000);
    EXPECT_EQ(doc->GetMaxIter(), 50000);
    EXPECT_EQ(UndoCount(), undoAtStart + 1);
    EXPECT_EQ(SendUmMessage(form->Handle(), UM_GET_MAX_ITER), 50000);
    const QString text = QStringLiteral("50") + QChar(0x00A0) + "000";
    EXPECT_EQ(host.panels[kStatusPanelIterations], text);
    EXPECT_EQ(host.texts["tbAttrIter"], IterationBoxText(50000));
    // The document keeps at least 10 000 points.
    SendUmMessage(form->Handle(), UM_ATTR_ITERATIONS, 500);
    EXPECT_EQ(doc->GetMaxIter(), 10000);
    Settle();
}

TEST_F(AttrForm, ZoomCommandsKeepTheCentreAndStopAtTheLimit)
{
    const struct
    {
        int command;
        Qt::KeyboardModifiers mods;
        double factor;
    } cases[] = {
        {kZoomIn, Qt::NoModifier, 0.667}, {kZoomIn, Qt::ControlModifier, 0.5}, {kZoomIn, Qt::ShiftModifier, 0.909},
        {kZoomOut, Qt::NoModifier, 1.5},  {kZoomOut, Qt::ControlModifier, 2}, {kZoomOut, Qt::ShiftModifier, 1.1},
    };
    for (const auto &c : cases) {
        const TAttrView before = View();
        // The centre is X + W / 2 across and Y - H / 2 down, with H = W * 16 / 24 for this image.
        // Each case checks that it stays put while W is scaled by the case's factor.
        const double cx = double(before.X + before.W / 2), cy = double(before.Y - before.W * 16 / 24 / 2);
        const int undo = UndoCount();
        form->mods = c.mods;
        // UM_ZOOM returns 1 when it handled the command.
        EXPECT_EQ(SendUmMessage(form->Handle(), UM_ZOOM, c.command), 1);
        EXPECT_NEAR(double(doc->ViewW), double(before.W) * c.factor, 1e-12);
        EXPECT_NEAR(double(doc->ViewX + doc->ViewW / 2), cx, 1e-12);
        EXPECT_NEAR(double(doc->ViewY - doc->ViewW * 16 / 24 / 2), cy, 1e-12);
        EXPECT_EQ(UndoCount(), undo + 1);
        Settle();
    }
    // Below a width of 0.01 zooming in does nothing and stores nothing.
    form->mods = Qt::NoModifier;
    // 0.014 * 0.667 is about 0.0093, under 0.01, and the width stays 0.014. The limit therefore
    // applies to the width the zoom would produce.
    doc->SetCoords(-0.007L, 0.007L, 0.014L);
    Settle();
    const int undo = UndoCount();
    SendUmMessage(form->Handle(), UM_ZOOM, kZoomIn);
    EXPECT_EQ(double(doc->ViewW), double(0.014L));
    EXPECT_EQ(UndoCount(), undo);
    // Zooming out has no limit.
    doc->SetCoords(-1e30L, 1e30L, 2e30L);
    Settle();
    SendUmMessage(form->Handle(), UM_ZOOM, kZoomOut);
    // 2e30 * 1.5 = 3e30: the plain zoom-out factor, with no upper cap.
    EXPECT_EQ(double(doc->ViewW), double(3e30L));
    Settle();
}

TEST_F(AttrForm, DefaultViewPerTypeResetsAnglesAndLights)
{
    for (int type : {1, 8, 5}) {
        // The render is stopped before the fields are written directly. Angles, light positions
        // and the view are then spoiled so Home visibly restores the per-type view, zero angles
        // and fixed light positions while keeping the intensity.
        doc->Stop();
        doc->SetView(type, 0, 0, 0);
        doc->ViewX = 7;
        doc->ViewW = 1;
        doc->A1 = doc->A2 = doc->A3 = 1;
        doc->Lights[0].X = 9;
        doc->Lights[1].Z = 9;
        doc->Lights[0].Intensity = 77;
        const int undo = UndoCount();
        SendUmMessage(form->Handle(), UM_ZOOM, kZoomHome);
        const TAttrView v = DefaultAttractorView(type);
        EXPECT_EQ(double(doc->ViewX), double(v.X)) << type;
        EXPECT_EQ(double(doc->ViewY), double(v.Y)) << type;
        EXPECT_EQ(double(doc->ViewW), double(v.W)) << type;
        EXPECT_EQ(doc->A1, 0);
        EXPECT_EQ(doc->A3, 0);
        EXPECT_EQ(doc->Lights[0].X, 2);
        EXPECT_EQ(doc->Lights[0].Y, 2);
        EXPECT_EQ(doc->Lights[0].Z, -4);
        EXPECT_EQ(doc->Lights[1].X, -2);
        EXPECT_EQ(doc->Lights[1].Z, -4);
        EXPECT_EQ(doc->Lights[0].Intensity, 77); // the other fields kept
        EXPECT_EQ(UndoCount(), undo + 1);
        Settle();
    }
}

// The preview starts at 3 pixels along one axis but not after (2, 0) or (1, 1). A release 1 pixel
// from the start pans nothing and stores nothing.
TEST_F(AttrForm, DragThresholds)
{
    const struct
    {
        QPoint move, release;
        bool preview, pan;
    } cases[] = {
        {{2, 0}, {2, 0}, false, true},  // 2 pixels: no stop, and the release pans
        {{3, 0}, {3, 0}, true, true},   // 3 pixels: the preview starts
        {{0, 3}, {1, 1}, true, false},  // released 1 pixel from the start: no pan
        {{1, 1}, {1, 0}, false, false},
        {{-5, 4}, {-5, 4}, true, true},
    };
    for (const auto &c : cases) {
        const TAttrView before = View();
        const int undo = UndoCount();
        const QPoint start(10, 8);
        Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, start);
        EXPECT_TRUE(form->Drag.Dragging());
        Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, start + c.move);
        EXPECT_EQ(form->Drag.Previewing(), c.preview) << c.move.x() << "," << c.move.y();
        Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, start + c.release);
        EXPECT_FALSE(form->Drag.Dragging());
        if (c.pan) {
            const double p = double(before.W / 24);
            // One pixel is W / 24 of the view. Dragging right moves X left, and dragging down
            // raises the top Y, each by the pixels released times that size.
            EXPECT_NEAR(double(doc->ViewX), double(before.X) - c.release.x() * p, 1e-12);
            EXPECT_NEAR(double(doc->ViewY), double(before.Y) + c.release.y() * p, 1e-12);
            EXPECT_EQ(UndoCount(), undo + 1);
        } else {
            EXPECT_EQ(double(doc->ViewX), double(before.X));
            EXPECT_EQ(UndoCount(), undo);
        }
        Settle();
    }
    // Only the left button drags, and only images below 640 pixels.
    Mouse(panel(), QEvent::MouseButtonPress, Qt::RightButton, QPoint(3, 3));
    EXPECT_FALSE(form->Drag.Dragging());
    // Setting the width to 640 disables dragging altogether, so the left press after it starts
    // nothing.
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 640, 16);
    Settle();
    Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
    EXPECT_FALSE(form->Drag.Dragging());
}

TEST_F(AttrForm, ADragWithoutPanRestartsTheRenderItStopped)
{
    for (bool escape : {false, true}) {
        // A point count this large keeps the render running until it is stopped, so it is still
        // running when the drag preview stops it.
        doc->FracData->PointCount = 999999999;
        doc->Calculate(); // runs until stopped
        ASSERT_TRUE(doc->IsRunning());
        Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 8));
        Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, QPoint(14, 8));
        EXPECT_FALSE(doc->IsRunning()); // the preview stopped it
        const int undo = UndoCount();
        // Whether cancelled with Escape or released 1 pixel from the start, the drag pans nothing.
        // The stopped render must be started again, and no snapshot is stored.
        if (escape) {
            Key(panel(), Qt::Key_Escape);
        } else {
            Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, QPoint(11, 8));
            Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(11, 8));
        }
        EXPECT_FALSE(form->Drag.Dragging());
        EXPECT_TRUE(doc->IsRunning()) << escape; // started again
        EXPECT_EQ(UndoCount(), undo);
        doc->Stop();
        doc->FracData->PointCount = 30000;
    }
}

TEST_F(AttrForm, KeysRotateAndZoom)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        float a1, a2;
    } cases[] = {
        {Qt::Key_Left, Qt::NoModifier, 0.04363323f, 0},
        {Qt::Key_Right, Qt::ControlModifier, -0.08726646f, 0},
        {Qt::Key_Up, Qt::ShiftModifier, 0, 0.017453292f},
        {Qt::Key_Down, Qt::NoModifier, 0, -0.04363323f},
    };
    for (const auto &c : cases) {
        doc->A1 = doc->A2 = 0;
        const int undo = UndoCount();
        Key(panel(), c.key, c.mods);
        EXPECT_FLOAT_EQ(doc->A1, c.a1) << c.key;
        EXPECT_FLOAT_EQ(doc->A2, c.a2) << c.key;
        EXPECT_EQ(UndoCount(), undo + 1);
        Settle();
    }
    // Home stores a snapshot of its own before the zoom's.
    const double w = double(doc->ViewW);
    const int undo = UndoCount();
    Key(panel(), Qt::Key_Home);
    // Home zooms in by 0.667 and End zooms out by 1.5, like the zoom commands. Home stores two
    // snapshots where the command stores one.
    EXPECT_NEAR(double(doc->ViewW), w * 0.667, 1e-12);
    EXPECT_EQ(UndoCount(), undo + 2);
    Settle();
    Key(panel(), Qt::Key_End);
    EXPECT_NEAR(double(doc->ViewW), w * 0.667 * 1.5, 1e-12);
    Settle();
}

TEST_F(AttrForm, WheelZoomsOnlyWhenAllowed)
{
    const double w = double(doc->ViewW);
    Wheel(panel(), QPoint(5, 5), 120);
    // Wheel up zooms in by 0.909, and Ctrl with wheel down zooms out by 1.25.
    EXPECT_NEAR(double(doc->ViewW), w * 0.909, 1e-12);
    Settle();
    Wheel(panel(), QPoint(5, 5), -120, Qt::ControlModifier);
    EXPECT_NEAR(double(doc->ViewW), w * 0.909 * 1.25, 1e-12);
    Settle();
    const int undo = UndoCount();
    const double now = double(doc->ViewW);
    // A zero delta, and any delta once WheelForZoom is off, leaves the width and the undo list as
    // they are.
    Wheel(panel(), QPoint(5, 5), 0);
    MainSettings().WheelForZoom = false;
    Wheel(panel(), QPoint(5, 5), 120);
    EXPECT_EQ(double(doc->ViewW), now);
    EXPECT_EQ(UndoCount(), undo);
}

TEST_F(AttrForm, CommandStatesAndTexts)
{
    doc->Stop();
    // Set before FormActivate because activation publishes the command states and the point-count
    // texts checked below.
    doc->FracData->PointCount = 200000;
    form->FormActivate();
    const struct
    {
        const char *item;
        bool enabled;
    } table[] = {
        {"tbSmooth", false},  {"tbLoadPalette", false}, {"tbJuliaWind", false}, {"tbLandscape", false},
        {"tbAntiAlias2", false}, {"tbAnim1", false},    {"tbAnim7", false},     {"tbCentering", true},
        {"tbColorCtrl", true}, {"tbHistogram", true},   {"tbMedian", true},     {"mnAttr13", true},
        {"tbAttrIter", true}, {"tbPSize", true},        {"tbRotate50", true},   {"tbRotate8", true},
        {"tbAnim8", true},    {"tbAnim9", true},
    };
    for (const auto &row : table) {
        ASSERT_TRUE(host.enabled_.contains(row.item)) << row.item;
        EXPECT_EQ(host.enabled_[row.item], row.enabled) << row.item;
    }
    EXPECT_TRUE(host.bars.value(kToolbarRotation));
    EXPECT_TRUE(host.down_.value("mnAttr01"));
    EXPECT_FALSE(host.down_.value("tbCentering", true));
    EXPECT_EQ(host.panels[kStatusPanelIterations], QStringLiteral("200") + QChar(0x00A0) + "000");
    EXPECT_EQ(host.texts["tbAttrIter"], QStringLiteral("        200") + QChar(0x00A0) + "000");
    EXPECT_TRUE(host.hints[kStatusPanelSpotInfo].contains("Created with: "));

    // The centering message sets the field at once, but the button shows it as down only after the
    // refresh command.
    SendUmMessage(form->Handle(), UM_CENTERING, 1);
    EXPECT_EQ(doc->Centering, 1);
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderRefresh);
    EXPECT_TRUE(host.down_.value("tbCentering"));
    Settle();
}

TEST_F(AttrForm, ChangedMessageWritesNoRecoveryFile)
{
    SendUmMessage(form->Handle(), UM_CHANGED);
    // Posted work is delivered first, so a recovery file written later by a posted event would
    // still be caught by the check.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_TRUE(QDir(dir.path() + "/tmp").entryList(QDir::Files).isEmpty());
}

TEST_F(AttrForm, PointSizePopupSetsTheSizeWithUndo)
{
    SendUmMessage(form->Handle(), UM_POINT_SIZE);
    QSlider *bar = T_AttrForm::PointSizeTrackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 20);
    EXPECT_EQ(bar->value(), 0);
    // The slider runs from 0 to 20, and the size is value / 20: 10 gives 0.5, with one snapshot.
    bar->setValue(10);
    EXPECT_FLOAT_EQ(doc->PointSize, 0.5f);
    EXPECT_EQ(UndoCount(), undoAtStart + 1);
    T_AttrForm::PointSizePopup()->close();
    // Closing schedules the popup's deletion; once it is delivered, the static accessor returns
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(T_AttrForm::PointSizePopup(), nullptr);
    Settle();
}

TEST_F(AttrForm, ToolWindowTogglesAndIsNeverFreedTwice)
{
    SendUmMessage(form->Handle(), UM_COLOR_CONTROL);
    QPointer<QWidget> tool = form->AttractorTool;
    ASSERT_NE(tool, nullptr);
    EXPECT_NE(qobject_cast<TSelect3DForm *>(tool.data()), nullptr);
    EXPECT_TRUE(tool->isVisible());
    // A second UM_COLOR_CONTROL frees the open tool window. The QPointer turns null when the
    // object is deleted, which is what proves the free.
    SendUmMessage(form->Handle(), UM_COLOR_CONTROL);
    EXPECT_EQ(tool, nullptr); // freed
    EXPECT_EQ(form->AttractorTool, nullptr);

    // Closed by the user: it frees itself and tells the window.
    SendUmMessage(form->Handle(), UM_COLOR_CONTROL);
    tool = form->AttractorTool;
    ASSERT_NE(tool, nullptr);
    tool->close();
    // The deferred delete frees the tool, and the next flush delivers whatever it posted. After
    // both, the window's own pointer must be null, or the window would free the tool again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_EQ(tool, nullptr);
    EXPECT_EQ(form->AttractorTool, nullptr);
    SendUmMessage(form->Handle(), UM_COLOR_CONTROL); // a new one
    ASSERT_NE(form->AttractorTool, nullptr);
    tool = form->AttractorTool;
    // Deleting the window must free its tool too.
    delete form.data(); // the window frees its tool
    EXPECT_EQ(tool, nullptr);
}

TEST_F(AttrForm, ClipCommandsReachTheAnimationDialogs)
{

    auto dialogs = std::make_shared<RecordingAnimations>();
    // The recorder is registered only around the two messages and unregistered before the checks,
    // so nothing else reaches it.
    RegisterService<IAnimationDialogs>(dialogs);
    SendUmMessage(form->Handle(), UM_ATTR_ROTATION);
    SendUmMessage(form->Handle(), UM_ATTR_MORPH);
    RegisterService<IAnimationDialogs>(nullptr);
    EXPECT_EQ(dialogs->calls, (QStringList{"rotation", "morph"}));
    EXPECT_EQ(dialogs->window, form.data());
    EXPECT_EQ(dialogs->doc, doc);
}

TEST_F(AttrForm, RegisteredAsTheWindowOfAttractorSpotsWithItsRotation)
{
    const TFractalFormClass *cls = FractalFormClassOf(TDocumentKind::Attractor);
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->ClassName, "T_AttrForm");
    // An upper-case .FR3 extension still maps to the attractor kind.
    EXPECT_EQ(WindowKindForFile("/some/where/Spot.FR3"), TDocumentKind::Attractor);
    const TRotationKind *rotation = RotationKindOf(form);
    ASSERT_NE(rotation, nullptr);
    // The attractor rotation kind works in radians, and ResetAngles zeroes the angles.
    EXPECT_FALSE(rotation->Degrees);
    doc->Stop();
    doc->A1 = doc->A2 = doc->A3 = 1;
    rotation->ResetAngles(*doc);
    EXPECT_EQ(doc->A1, 0);
    EXPECT_EQ(doc->A3, 0);

    // A spot saved by one window opens in another with its type and view.
    doc->SetView(8, 0, 0, 0);
    doc->SetCoords(-3, 3, 6);
    Settle();
    const QString spot = dir.filePath("cloud.fr3");
    // Type 8 and a 6-wide view go through a saved file into a second window of the same class, and
    // both are read back there.
    doc->SaveToFile(spot, doc->Width, doc->Height);
    QPointer<TCustomFractalForm> other = cls->CreateSized(24, 16);
    auto *d2 = dynamic_cast<T3dFractal *>(other->Fractal.get());
    ASSERT_NE(d2, nullptr);
    WaitForRender(d2);
    d2->LoadFromFile(spot);
    WaitForRender(d2);
    EXPECT_EQ(d2->FracData->AttractorType, 8);
    EXPECT_EQ(double(d2->ViewW), 6.0);
    other->Modified = false;
    delete other.data();
}

// ---- a new window from the main window -------------------------------------------------------

namespace {

class AttrMain : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        // The thread manager is created only if an earlier test has not already created it.
        if (!ThreadManager())
            InitThreadManager();
        NewMainForm();
        form->show();
        // Set before sbNew3D so the new window gets the small 24 x 24 image and the 30000-point
        // quick search.
        DefaultImageWidth = DefaultImageHeight = 24;
        MainSettings().QuickFR3iter = 30000;
    }
};

} // namespace

TEST_F(AttrMain, NewWindowIsNotChangedAfterItsFirstRender)
{
    QAction *fresh = form->Command(QStringLiteral("sbNew3D"));
    ASSERT_NE(fresh, nullptr);
    fresh->trigger();
    auto *w = dynamic_cast<T_AttrForm *>(form->ActiveFractalForm());
    ASSERT_NE(w, nullptr);
    // Everything the first render and the activation post is delivered, twice over.
    for (int round = 0; round < 2; ++round) {
        WaitForRender(w->Fractal.get());
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(w->Fractal->IsRunning());
    EXPECT_FALSE(w->Modified);
    // The modified query must return 2, and UndoIndex must be -1, meaning nothing has been stored.
    EXPECT_EQ(SendUmMessage(w->Handle(), UM_IS_MODIFIED), 2);
    EXPECT_EQ(w->CurrentIconName(), QStringLiteral("N1_ATTRACTNORMAL"));
    EXPECT_EQ(w->UndoIndex, -1);
    // The MDI caption shows the clean icon too.
    QMdiSubWindow *sub = nullptr;
    // The MDI sub-window is found by walking up the parents, and its 16-pixel icon is compared
    // with the clean icon image.
    for (QWidget *p = w->parentWidget(); p && !sub; p = p->parentWidget())
        sub = qobject_cast<QMdiSubWindow *>(p);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(),
              TCustomFractalForm::FormIcon(QStringLiteral("N1_ATTRACTNORMAL")).pixmap(16).toImage());
}
