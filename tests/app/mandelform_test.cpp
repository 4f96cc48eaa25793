// The escape-time window, offscreen, with real 32 x 32 renders: the new window's view, the
// zoom box, panning, the wheel, keys and double clicks with their undo snapshots and render
// restarts, the Julia preview, the render commands and the status readouts.
#include "app/aboutbox.h"
#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/paintpanel.h"
#include "engine/fpal.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/imagesave.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "platform/numeric.h"
#include "tests/engine/escapedocfixtures.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

// The main window's extra services, recorded.
class EscapeHost : public TRecordingHost
{
public:
    // Counts requests for the landscape library dialog; CommandTableAndMessagesWithoutTheirModules
    // checks it.
    void ShowLandscapeLibraryDialog() override { ++landscapeDialogs; }

    int landscapeDialogs = 0;
};

// The window with the pointer under the test's control.
class TestMandelForm : public T_MandelForm
{
public:
    using T_MandelForm::T_MandelForm;
    // Returned as the pointer position, so key zooms and "C" work about a point the test chooses.
    QPoint pointer{0, 0};
    // Records the last MovePointer call. The start value (-1, -1) shows whether the call was made
    // at all.
    QPoint movedTo{-1, -1};

protected:
    QPoint PointerPos() const override { return pointer; }
    void MovePointer(const QPoint &pos) override { movedTo = pos; }
};

class MandelForm : public FractalWindowTest
{
protected:
    // Every window in these tests is 32 x 32 and waits for its first render, so each test starts
    // with an idle document and a known view.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        DefaultImageWidth = DefaultImageHeight = 32;
        SpotNameFormat = 0;
        form = NewWindow<TestMandelForm>();
        doc = form->Document();
        ASSERT_NE(doc, nullptr);
        // From here on, renders counts each render the document starts, so a test can tell whether
        // an action restarted one.
        CountRenders(doc, renders);
        WaitForRender(doc);
    }
    // NavigationMouse is shared by all windows. It is reset so that a test left in panning or
    // colour-pick mode does not change the next one.
    void TearDown() override
    {
        FractalWindowTest::TearDown();
        NavigationMouse() = TNavigationMouse{};
    }
    QWidget *panel() const { return form->PaintBox1; }
    TView View() const { return {doc->ViewX, doc->ViewY, doc->ViewW}; }
    // The view width of one pixel. For the 32-pixel window, the zoom box test uses W / 31 for it.
    long double PixelSizeNow() const { return PixelSize(doc->ViewW, doc->Width); }
    // Draws a box from a to b with the left button.
    void DrawBox(QPoint a, QPoint b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, a, mods);
        Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, b, mods);
        Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, b, mods);
    }
    // UndoIndex is -1 for a new window, so the count starts at 0 and each snapshot adds one.
    int UndoCount() const { return form->UndoIndex + 1; }

    EscapeHost host;
    QPointer<TestMandelForm> form;
    TMandelFractal *doc = nullptr;
    int renders = 0;
};

// A new window shows formula 0 in the view from -2.2, 1.4 with width 2.8, keeps its float data,
// and finishes its first render.
TEST_F(MandelForm, NewWindowRendersFormulaZeroInTheDefaultView)
{
    EXPECT_EQ(doc->GetNumber(), 0);
    EXPECT_EQ(doc->Width, 32);
    EXPECT_EQ(double(doc->ViewX), double(-2.2L));
    EXPECT_EQ(double(doc->ViewY), double(1.4L));
    EXPECT_EQ(double(doc->ViewW), double(2.8L));
    EXPECT_TRUE(doc->KeepFloatData);
    ASSERT_NE(doc->FloatData, nullptr); // kept from the first render on
    EXPECT_EQ(form->RecoveryStem, "recovery");
    EXPECT_EQ(form->RecoveryExtension, "frs");
    EXPECT_STREQ(form->FormClass.ClassName, "T_MandelForm");
    EXPECT_EQ(form->CurrentIconName(), "N1_MANDELNORMAL");
    // The first render reported to the window: the start/stop command is back at "start".
    EXPECT_EQ(host.stopCaption, "Start rendering");
    EXPECT_EQ(host.panels.value(kStatusPanelProgress), "Done");
    // The image is not blank: the point -2.2, 1.4 escapes, the centre of the set does not.
    const QImage img = doc->ToImage();
    EXPECT_NE(img.pixel(0, 0), img.pixel(23, 16));
}

TEST_F(MandelForm, WindowCreatedAtASizeKeepsTheViewCentreAndRenders)
{
    // A 48 x 24 window gets the square view's centre, with its width fitted to the new aspect.
    QPointer<TestMandelForm> wide = TCustomFractalForm::CreateSized<TestMandelForm>(48, 24);
    TMandelFractal *d = wide->Document();
    EXPECT_EQ(d->Width, 48);
    EXPECT_TRUE(d->ThreadSlot >= 0); // rendering at the new size
    // The vertical centre stays at 0 (the square view's centre), the window's aspect is taken.
    long double re, im;
    // Pixel (24, 12) is the middle of a 48 x 24 image, so its imaginary part is the view's
    // vertical centre.
    d->PixelToPoint(24, 12, re, im);
    EXPECT_NEAR(double(im), 0.0, 1e-15);
    WaitForRender(d);
    // Back to the previous size through the main window's "last size" command.
    wide->LastImageWidth = 32;
    wide->LastImageHeight = 32;
    SendUmMessage(wide->Handle(), UM_ZOOM, 4);
    EXPECT_EQ(d->Width, 32);
    WaitForRender(d);
    // The window is closed as unmodified.
    wide->Modified = false;
    delete wide.data();
}

TEST_F(MandelForm, NewImageSizeStartsAtTheTopLeftCorner)
{
    form->showMaximized(); // a maximized window keeps its size: a large image scrolls
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 1000, 800);
    // Stops the render that the size change starts, so the scroll checks need no finished image.
    doc->Stop();
    QScrollBar *h = form->ScrollBox1->horizontalScrollBar(), *v = form->ScrollBox1->verticalScrollBar();
    ASSERT_GT(h->maximum(), 100);
    ASSERT_GT(v->maximum(), 100);
    h->setValue(100);
    v->setValue(100);
    // After scrolling to 100, 100, a second size change must bring both scroll bars back to 0.
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 1010, 810);
    doc->Stop();
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
}

TEST_F(MandelForm, SaveBitmapWritesTheDocumentsImageFile)
{
    const QString path = dir.path() + "/shot.bmp", reference = dir.path() + "/reference.bmp";
    form->SaveBitmap(path);
    // The window's bitmap must equal the document's own writer output byte for byte.
    ASSERT_TRUE(SaveImage(*doc, 0, reference, -1).Ok);
    QFile a(path), b(reference);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll()) << "the document's own BMP writer, without filter";
    // A folder that does not exist makes SaveBitmap throw.
    EXPECT_THROW(form->SaveBitmap(dir.path() + "/no/such/folder/shot.bmp"), std::exception);
}

TEST_F(MandelForm, ValueAndCoordinateReadoutFollowThePointer)
{
    // Inside the set: "infinity"; outside: the escape value; outside the image: empty.
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(23, 16));
    EXPECT_EQ(host.panels.value(kStatusPanelProgress), "infinity");
    EXPECT_TRUE(host.panels.value(kStatusPanelTime).startsWith("X=-0.1"));
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(0, 0));
    // Pixel 0, 0 lies outside the set, so its value is non-zero and is shown as text.
    EXPECT_NE(doc->GetPixelValue(0, 0), 0.0f);
    EXPECT_EQ(host.panels.value(kStatusPanelProgress), PixelValueText(doc->GetPixelValue(0, 0)));
    EXPECT_EQ(host.panels.value(kStatusPanelTime), "X=-2.200, Y=1.400"); // Round (log10 (31 / 2.8) + 2) = 3
    // Column 40 is past the 32-pixel image, so the value panel is cleared.
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(40, 5));
    EXPECT_EQ(host.panels.value(kStatusPanelProgress), "");
    // A view of width 0 shows no coordinates.
    doc->ViewW = 0;
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(3, 3));
    EXPECT_EQ(host.panels.value(kStatusPanelTime), "");
}

// Drawing a box changes nothing. A right click inside the persistent box zooms into it with one
// render and one snapshot, and one Undo restores the view.
TEST_F(MandelForm, PersistentBoxZoomsOnRightClickAndUndoesInOneStep)
{
    const TView before = View();
    const int undo = UndoCount();
    // A 16-pixel horizontal drag gives a 16 x 16 box, because the image is square. The box stays
    // idle until it is used.
    DrawBox(QPoint(4, 6), QPoint(20, 6));
    ASSERT_EQ(form->Box.BoxState, kBoxIdle);
    EXPECT_EQ(form->Box.BoxWidth, 16);
    EXPECT_EQ(form->Box.BoxHeight, 16);
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(10, 10));
    // The panel shows the box's left and top, then its width and height.
    EXPECT_EQ(host.panels.value(kStatusPanelZoomBox), "4x6  [16:16]");
    EXPECT_EQ(host.panelImages.value(kStatusPanelZoomBox), kPanelImageZoomBox);
    EXPECT_EQ(form->PanelCursor(), Qt::PointingHandCursor);
    EXPECT_EQ(UndoCount(), undo); // drawing changes nothing

    const int rendersBefore = renders;
    Mouse(panel(), QEvent::MouseButtonPress, Qt::RightButton, QPoint(10, 10));
    Mouse(panel(), QEvent::MouseButtonRelease, Qt::RightButton, QPoint(10, 10));
    EXPECT_EQ(form->Box.BoxState, kBoxNone);
    EXPECT_EQ(host.panels.value(kStatusPanelZoomBox), "");
    // The box centre is pixel (12, 14), which is 4 + 8 and 6 + 8. The new view's width is 16 / 32
    // of the old one: 2.8 gives 1.4. It starts 8 pixels of W / 31 left of the centre, and its top
    // is 8 pixels above it.
    const long double s = before.W / 31;
    long double cre = before.X + 12 * before.W / 32, cim = before.Y - 14 * before.W / 32;
    EXPECT_NEAR(double(doc->ViewX), double(cre - 8 * s), 1e-15);
    EXPECT_NEAR(double(doc->ViewY), double(cim + 8 * s), 1e-15);
    EXPECT_NEAR(double(doc->ViewW), double(16 * before.W / 32), 1e-15);
    EXPECT_EQ(renders, rendersBefore + 1); // restarted at once
    EXPECT_TRUE(doc->ThreadSlot >= 0);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_TRUE(form->Modified);
    WaitForRender(doc);

    form->Undo();
    WaitForRender(doc);
    EXPECT_EQ(double(doc->ViewX), double(before.X));
    EXPECT_EQ(double(doc->ViewW), double(before.W));
}

// A box is kept or dropped on release depending on the drag direction, the PersistentBlock setting
// and the box size.
TEST_F(MandelForm, BoxStatesOnReleaseDependOnPersistenceAndSize)
{
    // A box dragged to the left of its start leaves nothing.
    DrawBox(QPoint(20, 20), QPoint(10, 20));
    EXPECT_EQ(form->Box.BoxState, kBoxNone);

    // A left double click inside a persistent box zooms into it.
    DrawBox(QPoint(4, 4), QPoint(24, 4));
    ASSERT_EQ(form->Box.BoxState, kBoxIdle);
    // A press inside an idle box starts moving it, and the release leaves it idle at its new
    // place.
    Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(12, 12)); // inside: move
    EXPECT_EQ(form->Box.BoxState, kBoxMoving);
    Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(12, 12));
    EXPECT_EQ(form->Box.BoxState, kBoxIdle);
    const long double w = doc->ViewW;
    Mouse(panel(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(12, 12));
    // The box is 20 pixels wide (4 to 24), so the view shrinks to 20 / 32 of its width.
    EXPECT_NEAR(double(doc->ViewW), double(w * 20 / 32), 1e-15);
    WaitForRender(doc);

    // Without persistence, releasing the left button zooms at once; a tiny box never does.
    MainSettings().PersistentBlock = false;
    const int undo = UndoCount();
    // A 3-pixel box makes no zoom and no snapshot. A 10-pixel box zooms on release at once and
    // leaves no box.
    DrawBox(QPoint(4, 4), QPoint(7, 4));
    EXPECT_EQ(UndoCount(), undo);
    DrawBox(QPoint(4, 4), QPoint(14, 4));
    EXPECT_EQ(form->Box.BoxState, kBoxNone);
    EXPECT_EQ(UndoCount(), undo + 1);
    WaitForRender(doc);
}

// Ctrl with the left button pans. While dragging, only the shown image shifts. The release moves
// the view, renders again and stores one snapshot.
TEST_F(MandelForm, CtrlDragPansWithAShiftedPreviewAndRestartsOnRelease)
{
    const TView before = View();
    const long double ps = PixelSizeNow();
    const int undo = UndoCount();
    Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), Qt::ControlModifier);
    EXPECT_EQ(NavigationMouse().MouseMode, kMousePanning);
    Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, QPoint(18, 14), Qt::ControlModifier);
    // The preview: the image 8 right and 4 down, the uncovered strips black.
    const QImage shot = form->PaintBox1->grab().toImage();
    const QImage img = doc->ToImage();
    EXPECT_EQ(QColor(shot.pixel(3, 20)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(20, 2)), QColor(Qt::black));
    // With the image shifted 8 right and 4 down, screen pixel (28, 30) shows image pixel (20, 26).
    EXPECT_EQ(QColor(shot.pixel(28, 30)).rgb(), QColor(img.pixel(20, 26)).rgb());
    EXPECT_EQ(double(doc->ViewX), double(before.X)); // nothing changes while dragging

    const int rendersBefore = renders;
    Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(18, 14), Qt::ControlModifier);
    EXPECT_EQ(NavigationMouse().MouseMode, kMouseNormal);
    // Moving the picture right and down shows what lay left and above, so X falls by 8 pixel sizes
    // and Y rises by 4.
    EXPECT_NEAR(double(doc->ViewX), double(before.X - 8 * ps), 1e-15);
    EXPECT_NEAR(double(doc->ViewY), double(before.Y + 4 * ps), 1e-15);
    EXPECT_EQ(renders, rendersBefore + 1);
    EXPECT_EQ(UndoCount(), undo + 1);
    WaitForRender(doc);

    // A drag shorter than 2 pixels on both axes changes nothing and stores nothing.
    const TView now = View();
    Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), Qt::ControlModifier);
    // The drag of 1 right and 1 up stays under 2 pixels on both axes.
    Mouse(panel(), QEvent::MouseMove, Qt::LeftButton, QPoint(11, 9), Qt::ControlModifier);
    Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(11, 9), Qt::ControlModifier);
    EXPECT_EQ(double(doc->ViewX), double(now.X));
    EXPECT_EQ(UndoCount(), undo + 1);
    WaitForRender(doc);

    // Only images below 640 pixels on both axes pan; a Ctrl press on a larger one starts a box.
    const std::tuple<int, int, bool> sizes[] = {{639, 8, true}, {640, 8, false}, {8, 640, false}};
    for (const auto &[w, h, pans] : sizes) {
        SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, w, h);
        WaitForRender(doc);
        Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2), Qt::ControlModifier);
        EXPECT_EQ(NavigationMouse().MouseMode == kMousePanning, pans) << w << " x " << h;
        Mouse(panel(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2), Qt::ControlModifier);
        WaitForRender(doc);
    }
}

// A wheel turn zooms one step about a fixed amount, whatever the turn's size, and only while
// WheelForZoom is on.
TEST_F(MandelForm, WheelZoomsOneStepPerTurnOnlyWhenSwitchedOn)
{
    const TView before = View();
    const long double ps = PixelSizeNow();
    const int rendersBefore = renders;
    // Zooming in by one step narrows the view by 8 pixel sizes, and X moves in by 4 of them.
    Wheel(panel(), QPoint(10, 10), 240); // one step, like 120
    EXPECT_NEAR(double(doc->ViewX), double(before.X + 4 * ps), 1e-15);
    EXPECT_NEAR(double(doc->ViewW), double(before.W - 8 * ps), 1e-15);
    EXPECT_EQ(renders, rendersBefore + 1);
    WaitForRender(doc);

    const TView in = View();
    // Ctrl with a backward turn widens the view by 16 pixels at the current pixel size.
    Wheel(panel(), QPoint(10, 10), -120, Qt::ControlModifier);
    EXPECT_NEAR(double(doc->ViewW), double(in.W + 16 * PixelSize(in.W, 32)), 1e-15);
    WaitForRender(doc);

    MainSettings().WheelForZoom = false;
    const TView off = View();
    Wheel(panel(), QPoint(10, 10), 120);
    EXPECT_EQ(double(doc->ViewW), double(off.W));
    // Only the two zooms above stored snapshots. The wheel turn with zoom off stored none.
    EXPECT_EQ(UndoCount(), 2);
}

// Arrow keys pan, keypad plus zooms about the pointer, "C" centres, and Insert goes home. Each
// action stores exactly one snapshot.
TEST_F(MandelForm, KeysPanZoomAndGoHomeWithOneSnapshotEach)
{
    const TView home = View();
    const long double ps = PixelSizeNow();
    // Sends one key press to the panel and waits for the render it starts.
    auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString()) {
        QKeyEvent e(QEvent::KeyPress, k, mods, text);
        QCoreApplication::sendEvent(panel(), &e);
        WaitForRender(doc);
    };
    key(Qt::Key_Right, Qt::AltModifier);
    // The shifts equal the defaults AltShift=100 and ShiftShift=1 from the settings table: 100
    // pixels right and 1 pixel down, so Y falls by one pixel size.
    EXPECT_NEAR(double(doc->ViewX), double(home.X + 100 * ps), 1e-15);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(double(doc->ViewY), double(home.Y - 1 * ps), 1e-15);
    EXPECT_EQ(UndoCount(), 2);

    // Keypad plus about the pointer: the point under it stays.
    form->pointer = QPoint(8, 24);
    long double re, im;
    doc->PixelToPoint(8, 24, re, im);
    key(Qt::Key_Plus, Qt::KeypadModifier);
    long double re2, im2;
    doc->PixelToPoint(8, 24, re2, im2);
    EXPECT_NEAR(double(re2), double(re), 1e-15);
    EXPECT_NEAR(double(im2), double(im), 1e-15);
    EXPECT_EQ(UndoCount(), 3);

    // "C" centres the point under the pointer and moves the pointer to the middle.
    form->pointer = QPoint(4, 4);
    doc->PixelToPoint(4, 4, re, im);
    key(Qt::Key_C, Qt::NoModifier, "c");
    doc->PixelToPoint(16, 16, re2, im2);
    EXPECT_NEAR(double(re2), double(re), 1e-15);
    EXPECT_NEAR(double(im2), double(im), 1e-15);
    EXPECT_EQ(form->movedTo, QPoint(16, 16));
    EXPECT_EQ(UndoCount(), 4);

    // Insert: back home with one snapshot, not two.
    doc->Rotation = 30;
    key(Qt::Key_Insert);
    EXPECT_EQ(double(doc->ViewX), double(home.X));
    EXPECT_EQ(double(doc->ViewW), double(home.W));
    EXPECT_EQ(doc->Rotation, 0.0f);
    EXPECT_EQ(UndoCount(), 5);
    // One Undo goes back to the view before Insert, which proves that Insert stored a single
    // snapshot.
    form->Undo();
    WaitForRender(doc);
    EXPECT_NE(double(doc->ViewX), double(home.X));
}

// Ctrl with a left double click divides the view width by 3, and Shift with a right double click
// multiplies it by 1.5. Each keeps the point under the pointer fixed.
TEST_F(MandelForm, DoubleClicksZoomAboutThePointerByTheirFactors)
{
    long double re, im;
    doc->PixelToPoint(6, 20, re, im);
    const long double w = doc->ViewW;
    Mouse(panel(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(6, 20), Qt::ControlModifier);
    EXPECT_NEAR(double(doc->ViewW), double(w / 3), 1e-15);
    long double re2, im2;
    doc->PixelToPoint(6, 20, re2, im2);
    EXPECT_NEAR(double(re2), double(re), 1e-15);
    EXPECT_NEAR(double(im2), double(im), 1e-15);
    WaitForRender(doc);
    Mouse(panel(), QEvent::MouseButtonDblClick, Qt::RightButton, QPoint(6, 20), Qt::ShiftModifier);
    EXPECT_NEAR(double(doc->ViewW), double(w / 3 * 1.5L), 1e-15);
    WaitForRender(doc);
}

TEST_F(MandelForm, ZoomCommandsFromTheMainWindow)
{
    const TView home = View();
    // UM_ZOOM with 1 halves the width about the centre, so X moves in by a quarter of the old
    // width. UM_ZOOM with 2 doubles the width. Twice from W / 2 gives 2W.
    SendUmMessage(form->Handle(), UM_ZOOM, 1);
    EXPECT_NEAR(double(doc->ViewW), double(home.W / 2), 1e-15);
    EXPECT_NEAR(double(doc->ViewX), double(home.X + home.W / 4), 1e-15);
    WaitForRender(doc);
    SendUmMessage(form->Handle(), UM_ZOOM, 2);
    SendUmMessage(form->Handle(), UM_ZOOM, 2);
    EXPECT_NEAR(double(doc->ViewW), double(home.W * 2), 1e-15);
    WaitForRender(doc);
    // Three zoom commands, three snapshots.
    EXPECT_EQ(UndoCount(), 3);
}

// The Julia preview is a separate document: 120 pixels wide, a view 6 wide, 50 iterations. It
// follows the point under the pointer. Enter swaps the main document to the Julia set and back
// without a snapshot.
TEST_F(MandelForm, JuliaPreviewFollowsThePointerAndEnterSwitchesToIt)
{
    SendUmMessage(form->Handle(), UM_JULIA_WINDOW);
    ASSERT_TRUE(form->JuliaPanelVisible());
    ASSERT_TRUE(form->JuliaPreview);
    EXPECT_TRUE(host.down_.value("tbJuliaWind"));
    TMandelFractal *preview = form->JuliaPreview.get();
    EXPECT_TRUE(preview->Params.JulieSet);
    EXPECT_EQ(preview->GetMaxIter(), 50);
    EXPECT_EQ(preview->Width, 120);
    EXPECT_EQ(double(preview->ViewW), 6.0);

    // Moving the pointer makes the point under it the preview's Julia constant.
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(20, 12));
    long double re, im;
    doc->PixelToPoint(20, 12, re, im);
    EXPECT_EQ(double(preview->Params.PJreal), double(re));
    EXPECT_EQ(double(preview->Params.PJimag), double(im));
    WaitForRender(preview);
    EXPECT_NE(preview->ToImage().pixel(60, 60), preview->ToImage().pixel(0, 0));

    // Enter: the document shows the previewed Julia set, and Enter again goes back; the
    // iterations panel follows both ways.
    doc->SetMaxIter(150);
    WaitForRender(doc);
    const TView mandel = View();
    const int undo = UndoCount();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(panel(), &enter);
    EXPECT_TRUE(doc->Params.JulieSet);
    EXPECT_EQ(double(doc->Params.PJreal), double(re));
    EXPECT_EQ(double(doc->ViewW), 6.0);
    EXPECT_EQ(host.panels[kStatusPanelIterations], "MI=50");
    WaitForRender(doc);
    QCoreApplication::sendEvent(panel(), &enter);
    EXPECT_EQ(host.panels[kStatusPanelIterations], "MI=150");
    WaitForRender(doc);
    EXPECT_FALSE(doc->Params.JulieSet);
    EXPECT_EQ(doc->GetMaxIter(), 150);
    EXPECT_EQ(double(doc->ViewW), double(mandel.W));
    EXPECT_FALSE(form->JuliaSwitchStream);
    EXPECT_EQ(UndoCount(), undo); // the switch stores no snapshot

    // A new iteration count, then hiding: the choice is kept for fractal.ini.
    form->mnIter200->trigger();
    EXPECT_EQ(form->JuliaPreview->GetMaxIter(), 200);
    SendUmMessage(form->Handle(), UM_JULIA_WINDOW);
    EXPECT_FALSE(form->JuliaPanelVisible());
    EXPECT_FALSE(form->JuliaPreview);
    EXPECT_EQ(MainSettings().JMaxIter, 200);
    EXPECT_EQ(MainSettings().JSoften, 0);
    SendUmMessage(form->Handle(), UM_JULIA_WINDOW);
    ASSERT_TRUE(form->JuliaPreview);
    EXPECT_EQ(form->JuliaPreview->GetMaxIter(), 200); // the menu keeps its state
    WaitForRender(form->JuliaPreview.get());
}

// A user formula that is refused at the prompt starts no render. The status line says so until a
// formula renders.
TEST_F(MandelForm, AUserFormulaRefusedIsReportedWhereTheWindowShowsItsState)
{
    FakeLibraryManager lib;
    const QString spot = dir.filePath("user.frs");
    QFile f(spot);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Fractal]\nNumber=3000\n[UserFrm]\nStringCount=1\nStr0=z:=z*z+c\n");
    f.close();
    // Answers No to the prompt that LoadFromFile raises for the user formula.
    prompts.answer(PromptAnswer::No);
    const int before = renders;
    doc->LoadFromFile(spot);
    EXPECT_EQ(renders, before);
    EXPECT_EQ(host.panels[kStatusPanelTime], "Not rendered: formula refused");
    // Coming back to the window says it again; a formula that renders ends it.
    form->UpdateCommandStates();
    EXPECT_EQ(host.panels[kStatusPanelTime], "Not rendered: formula refused");
    doc->SetView(0, -2.2L, 1.4L, 2.8L);
    WaitForRender(doc);
    form->UpdateCommandStates();
    EXPECT_EQ(host.panels[kStatusPanelTime], "");
}

// The Julia panel adds 126 pixels to the window's height, so the 300 x 300 image still fits with
// no scroll bars.
TEST_F(MandelForm, JuliaPanelGrowsTheWindowByItsHeightAndTheImageStillFits)
{
    form->show();
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, 300, 300);
    doc->Stop();
    SendUmMessage(form->Handle(), UM_JULIA_WINDOW);
    doc->Stop();
    ASSERT_TRUE(form->JuliaPanelVisible());
    QCoreApplication::processEvents(); // the layout settles
    EXPECT_EQ(form->size(), QSize(300, 300 + 126));
    EXPECT_EQ(form->ScrollBox1->viewport()->size(), QSize(300, 300)) << "no gap above the panel";
    EXPECT_FALSE(form->ScrollBox1->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form->ScrollBox1->verticalScrollBar()->isVisible());
}

TEST_F(MandelForm, JuliaPanelOnlyForFormulasWithAJuliaForm)
{
    // Formulas 1000 and 600 have no Julia form, so the command opens neither the panel nor the
    // preview.
    for (int number : {1000, 600}) {
        doc->SetNumber(number);
        SendUmMessage(form->Handle(), UM_JULIA_WINDOW);
        EXPECT_FALSE(form->JuliaPanelVisible()) << number;
        EXPECT_FALSE(form->JuliaPreview) << number;
    }
}

// The main window's start/stop caption follows UM_RENDER_STARTED and UM_RENDER_DONE. Render
// commands change the document and store snapshots.
TEST_F(MandelForm, RenderCommandStatesFollowTheRenderMessages)
{
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 5); // calculate
    // Delivers the posted start message. The render may already be done, so the caption is checked
    // only while it runs.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    // The thread reported its start: the command offers "stop" until the render is done.
    if (doc->IsRunning()) {
        EXPECT_EQ(host.stopCaption, "Stop rendering");
    }
    WaitForRender(doc);
    EXPECT_EQ(host.stopCaption, "Start rendering");
    EXPECT_EQ(host.panels.value(kStatusPanelProgress), "Done");

    PerformUmMessage(form, UM_RENDER_STARTED);
    EXPECT_EQ(host.stopCaption, "Stop rendering");
    PerformUmMessage(form, UM_RENDER_DONE, 5);
    EXPECT_EQ(host.stopCaption, "Start rendering");

    // The time estimate: 250 per mille after 10 seconds is 40 seconds in all.
    form->RenderStartTime = QDateTime::currentDateTime().addSecs(-10);
    PerformUmMessage(form, UM_RENDER_PROGRESS, 250);
    EXPECT_EQ(host.panels.value(kStatusPanelTime), "Elaps: 00:00:10  Estimat: 00:00:40");

    // Smoothing follows the main window's button, with one snapshot.
    const int undo = UndoCount();
    // Smoothing takes the host's tbSmooth down state, not a value carried in the message.
    host.down_["tbSmooth"] = true;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 1);
    EXPECT_TRUE(doc->Params.Smoothing);
    EXPECT_EQ(UndoCount(), undo + 1);
    WaitForRender(doc);
    EXPECT_TRUE(host.down_.value("tbSmooth"));

    // Supersampling mode 2 renders again; stop ends the render at once.
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 4, 2);
    EXPECT_EQ(doc->AntialiasMode, 2);
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 6);
    EXPECT_FALSE(doc->IsRunning());
    EXPECT_EQ(host.stopCaption, "Start rendering");
    EXPECT_TRUE(host.down_.value("tbAntiAlias2"));
    QCoreApplication::sendPostedEvents(nullptr, 0);

    // Automatic levels: a snapshot and the levels on; not while a render runs.
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 2);
    EXPECT_TRUE(doc->Levels->Active);
    EXPECT_EQ(UndoCount(), undo + 2);
}

TEST_F(MandelForm, CommandTableAndMessagesWithoutTheirModules)
{
    // Centering and animation 6 are disabled for formula 0, while smoothing and animation 5 are
    // enabled.
    form->EnableCommands();
    EXPECT_TRUE(host.enabled_.value("tbSmooth"));
    EXPECT_FALSE(host.enabled_.value("tbCentering"));
    EXPECT_FALSE(host.enabled_.value("tbAnim6"));
    EXPECT_TRUE(host.enabled_.value("tbAnim5"));

    // Formula 1000 cannot be edited in the selection dialog.
    doc->SetNumber(1000);
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_TRUE(prompts.calls()[0].text.startsWith("This spot created with Fractal Constructor."));
    // Without the dialog's registration the programming error is reported.
    doc->SetNumber(0);
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    ASSERT_EQ(prompts.calls().size(), 2u);
    EXPECT_TRUE(prompts.calls()[1].text.startsWith("Internal error: no implementation of"));
    // Formula 0 has no parameters: the parameter animation refuses outside Julia form.
    SendUmMessage(form->Handle(), UM_PARAMS_ANIMATION);
    ASSERT_EQ(prompts.calls().size(), 3u);
    EXPECT_TRUE(prompts.calls()[2].text.startsWith("Selected fractal has no numeric parameters."));
    // The landscape library is missing: the main window's dialog, nothing loaded.
    if (!QFileInfo::exists(LandscapeLibraryPath())) {
        SendUmMessage(form->Handle(), UM_LANDSCAPE);
        EXPECT_EQ(host.landscapeDialogs, 1);
    }
}

// Each command sent here raises exactly one error prompt.
TEST_F(MandelForm, ToolsWithoutTheirRegistrationAreReportedAsProgrammingErrors)
{
    // This test program registers no tools and no main-window services: every command that
    // needs one says so in the error box instead of doing nothing.
    const int messages[] = {UM_COLOR_CONTROL, UM_ZOOM_ANIMATION, UM_ITERATION_CLIP, UM_TEXTURES, UM_SAVE_IMAGE,
                            UM_COPY_IMAGE,    UM_EXPORT_GRAYMAP, UM_PROJECT_INFO,   UM_FILTERS};
    for (const int message : messages) {
        const size_t before = prompts.calls().size();
        SendUmMessage(form->Handle(), message);
        ASSERT_EQ(prompts.calls().size(), before + 1) << message;
        EXPECT_TRUE(prompts.calls().back().text.startsWith("Internal error: ")) << message;
        EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error) << message;
    }
    // Asking for the colour control opened no palette editor.
    EXPECT_TRUE(form->PaletteEditor.isNull());
}

TEST_F(MandelForm, AboutBoxPictureTurns)
{
    // After each of three ticks, the about box's preview reads rotations 0, 2 and 4.
    TAboutBox box;
    box.show();
    auto *preview = dynamic_cast<TMandelFractal *>(box.Preview());
    ASSERT_NE(preview, nullptr);
    std::vector<float> turns;
    for (int i = 0; i < 3; ++i) {
        WaitForRender(preview);
        box.Tick();
        turns.push_back(preview->Rotation);
    }
    EXPECT_EQ(turns, (std::vector<float>{0, 2, 4}));
    WaitForRender(preview);
    box.hide();
}

// Ctrl with keypad plus halves the width and Ctrl with keypad minus doubles it. Both keep the
// image centre fixed even with the pointer far outside the image.
TEST_F(MandelForm, CtrlKeypadZoomsAboutTheImageCentre)
{
    form->pointer = QPoint(5000, -3000); // far outside the image
    for (auto [key, factor] : {std::pair{Qt::Key_Plus, 0.5L}, std::pair{Qt::Key_Minus, 2.0L}}) {
        long double cre0, cim0, cre1, cim1;
        doc->PixelToPoint(doc->Width * 0.5L, doc->Height * 0.5L, cre0, cim0);
        const long double w0 = doc->ViewW;
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier | Qt::KeypadModifier,
                    key == Qt::Key_Plus ? "+" : "-");
        QCoreApplication::sendEvent(panel(), &e);
        WaitForRender(doc);
        doc->PixelToPoint(doc->Width * 0.5L, doc->Height * 0.5L, cre1, cim1);
        EXPECT_NEAR(double(doc->ViewW), double(w0 * factor), 1e-12);
        EXPECT_NEAR(double(cre1), double(cre0), 1e-12);
        EXPECT_NEAR(double(cim1), double(cim0), 1e-12);
    }
}

// Making a window at a size other than the default neither overwrites nor creates the recovery
// file. A later size change by the user writes it.
TEST_F(MandelForm, WindowMadeAtAnotherSizeWritesNoRecoveryFile)
{
    // The window's own size change while it is made is no work of the user's: neither a
    // crashed session's recovery file nor a missing one is touched.
    const QString path = dir.path() + "/tmp/recovery.sav";
    QDir().mkpath(dir.path() + "/tmp");
    for (bool crashed : {true, false}) {
        QFile::remove(path);
        if (crashed) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("crashed work");
        }
        QPointer<TestMandelForm> other = TCustomFractalForm::CreateSized<TestMandelForm>(20, 20);
        WaitForRender(other->Document());
        EXPECT_EQ(other->Document()->Width, 20);
        if (crashed) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("crashed work"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(path));
        }
        // A size the user chooses is a change: it is recovered.
        SendUmMessage(other->Handle(), UM_SET_IMAGE_SIZE, 24, 20);
        WaitForRender(other->Document());
        EXPECT_TRUE(QFileInfo::exists(path));
        // The crashed text is 12 bytes, so any other size shows the file was rewritten.
        EXPECT_NE(QFileInfo(path).size(), qint64(12));
        other->Modified = false;
        delete other.data();
    }
}

// A double-click zoom writes the recovery file below the test folder's tmp folder.
TEST_F(MandelForm, ChangesWriteTheKindsRecoveryFile)
{
    Mouse(panel(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(16, 16));
    WaitForRender(doc);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/tmp/recovery.sav"));
}

} // namespace

namespace {

// A stand-in palette editor that records the messages it gets.
class RecordingTool : public QWidget
{
public:
    // Each message and its wParam, in order of arrival.
    std::vector<std::pair<int, qintptr>> got; // message, wParam
    qintptr lastL = 0;

protected:
    // Records and accepts every UM message; other events go on to QWidget.
    bool event(QEvent *e) override
    {
        if (UmEvent *m = AsUmEvent(e)) {
            got.emplace_back(m->message(), m->wParam);
            lastL = m->lParam;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(MandelForm, ColourPickingReportsToThePaletteEditor)
{
    QPointer<RecordingTool> tool;
    // The palette editor's factory hands out a RecordingTool, so UM_COLOR_CONTROL creates it and
    // the window keeps it as PaletteEditor.
    RegisterToolWindow(TToolWindow::PaletteEditor, [&](TCustomFractalForm *, TCustomFractal *) {
        tool = new RecordingTool;
        return tool.data();
    });
    SendUmMessage(form->Handle(), UM_COLOR_CONTROL);
    ASSERT_TRUE(tool);
    EXPECT_EQ(form->PaletteEditor.data(), tool.data());

    DrawBox(QPoint(4, 4), QPoint(24, 4));
    // Colour pick mode drops the box drawn just before.
    PerformUmMessage(form, UM_COLOR_PICK, 1);
    EXPECT_EQ(form->Box.BoxState, kBoxNone);
    EXPECT_EQ(NavigationMouse().MouseMode, kMouseColorPick);
    Mouse(panel(), QEvent::MouseMove, Qt::NoButton, QPoint(0, 0));
    Mouse(panel(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(0, 0));
    // Delivers the messages the pick posted to the tool.
    QCoreApplication::sendPostedEvents(tool, 0);
    // The expected colour index is the pixel value times the palette's UFDensity, rounded.
    const qintptr index = RoundToInt32(static_cast<long double>(doc->GetPixelValue(0, 0)) * doc->Palette->UFDensity);
    ASSERT_EQ(tool->got.size(), 2u);
    // The pick sends two UM_COLOR_PICK messages, with wParam 3 and then 4. The last one carries
    // the colour index in lParam.
    EXPECT_EQ(tool->got[0], std::make_pair(int(UM_COLOR_PICK), qintptr(3)));
    EXPECT_EQ(tool->got[1], std::make_pair(int(UM_COLOR_PICK), qintptr(4)));
    EXPECT_EQ(tool->lastL, index);
    EXPECT_EQ(NavigationMouse().MouseMode, kMouseNormal);
    EXPECT_EQ(form->Box.BoxState, kBoxNone); // the pick drew no box

    // The editor closes itself: the window forgets it.
    delete tool.data();
    // UM_TOOL_CLOSED with the tool's kind makes the window drop its pointer to the editor.
    PerformUmMessage(form, UM_TOOL_CLOSED, static_cast<qintptr>(TToolWindow::PaletteEditor));
    EXPECT_FALSE(form->PaletteEditor);
    // Clears the factory so later tests find no palette editor registered.
    RegisterToolWindow(TToolWindow::PaletteEditor, {});
}

} // namespace

namespace {

// Opens a spot file, then zooms with a box, the wheel, a key and a Ctrl pan. Each step moves X and
// stores a snapshot. Undoing them in turn gives back every earlier view and leaves the window
// unmodified.
TEST_F(MandelForm, OpenedSpotFileIsExploredAndEveryStepUndone)
{
    // A spot file written by a document of its own, opened the way the main window opens one.
    const QString spot = dir.path() + "/spot.frs";
    {
        // A separate document writes the spot file with the view starting at -1.5, 1.0 and 2.0
        // wide.
        TMandelFractal source(nullptr);
        source.SetSize(32, 32);
        source.SetView(0, -1.5L, 1.0L, 2.0L);
        source.Stop();
        source.SaveToFile(spot, 32, 32);
    }
    const TFractalFormClass *cls = FractalFormClassOf(TDocumentKind::Mandel);
    ASSERT_NE(cls, nullptr);
    // Created through the class table, just as the main window opens a spot.
    QPointer<TCustomFractalForm> opened = cls->CreateSized(32, 32);
    auto *w = qobject_cast<T_MandelForm *>(opened.data());
    ASSERT_NE(w, nullptr);
    TMandelFractal *d = w->Document();
    d->LoadFromFile(spot);
    WaitForRender(d);
    EXPECT_EQ(double(d->ViewX), double(-1.5L));
    EXPECT_NE(d->ToImage().pixel(0, 0), d->ToImage().pixel(31, 16));

    QWidget *p = w->PaintBox1;
    std::vector<TView> views{{d->ViewX, d->ViewY, d->ViewW}};
    // Records the view after each step. Each step must move X, or the undo checks below would
    // prove nothing.
    auto step = [&] {
        WaitForRender(d);
        views.push_back({d->ViewX, d->ViewY, d->ViewW});
        EXPECT_NE(double(views.back().X), double(views[views.size() - 2].X));
    };
    Mouse(p, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(8, 8));
    Mouse(p, QEvent::MouseMove, Qt::LeftButton, QPoint(24, 8));
    Mouse(p, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(24, 8));
    // A right release with no press zooms into the persistent box just drawn.
    Mouse(p, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(16, 16));
    step();
    Wheel(p, QPoint(16, 16), 120);
    step();
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &left);
    step();
    Mouse(p, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), Qt::ControlModifier);
    Mouse(p, QEvent::MouseMove, Qt::LeftButton, QPoint(20, 10), Qt::ControlModifier);
    Mouse(p, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(20, 10), Qt::ControlModifier);
    step();
    // Opening the Julia preview and moving the pointer store no snapshots, so the undo walk below
    // is unchanged.
    SendUmMessage(w->Handle(), UM_JULIA_WINDOW);
    Mouse(p, QEvent::MouseMove, Qt::NoButton, QPoint(5, 5));
    ASSERT_TRUE(w->JuliaPreview);
    WaitForRender(w->JuliaPreview.get());

    // Runs i from views.size() - 2 down to 0, with one Undo per recorded step.
    for (size_t i = views.size() - 1; i-- > 0;) {
        w->Undo();
        WaitForRender(d);
        EXPECT_EQ(double(d->ViewX), double(views[i].X)) << i;
        EXPECT_EQ(double(d->ViewY), double(views[i].Y)) << i;
        EXPECT_EQ(double(d->ViewW), double(views[i].W)) << i;
    }
    EXPECT_FALSE(w->Modified);
    delete opened.data();
}

} // namespace
