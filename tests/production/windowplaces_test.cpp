// Every window and dialog that remembers its place comes back where the user left it, use after
// use. The place a window is given before it is shown is its client area's corner: that is how
// X11 takes a position set before the first show, so a window placed by its frame corner climbs
// by its caption's height per use.
#include "app/formulaform.h"
#include "app/fracsize.h"
#include "app/paramplane.h"
#include "app/previewform.h"
#include "app/selectform.h"
#include "engine/ifsfractal.h"
#include "engine/mandelfractal.h"
#include "engine/quatfractal.h"
#include "engine/threadmanager.h"
#include "kinds/attractorinfo.h"
#include "kinds/ifsbuilder.h"
#include "kinds/ifsconstructor.h"
#include "kinds/lightpad.h"
#include "kinds/selectorbit.h"
#include "kinds/selectquat.h"
#include "production/avi3dattr.h"
#include "production/aviparamform.h"
#include "production/avisetup.h"
#include "production/imageprocessingform.h"
#include "production/joboptionsform.h"
#include "production/sysform.h"
#include "tests/support/mainwindowtest.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

// Lets gtest show a QPoint in a failed EXPECT_EQ as "(x, y)" rather than as raw bytes. It sits at
// global scope, next to QPoint, so gtest's lookup finds it.
void PrintTo(const QPoint &p, std::ostream *os) { *os << "(" << p.x() << ", " << p.y() << ")"; }

namespace {

// Declared ahead because the std::function members of PlaceCase name WindowPlaces before the
// fixture is defined.
class WindowPlaces;

// A window that keeps its place: how the user opens it (made and placed, not shown yet) and
// closes it (its place stored, the window gone).
struct PlaceCase
{
    // Used as the case's test name by the instantiation below and by PrintTo, so it must hold only
    // letters, digits and underscores, as gtest requires.
    const char *name;
    // Must return the window made and placed but not yet shown, because the test reads its place
    // before the first show; the test fails at once on null.
    std::function<QWidget *(WindowPlaces &)> open;
    // Gets the pointer that open returned and must leave the place stored and the window gone, so
    // the next open has to read the place back.
    std::function<void(WindowPlaces &, QWidget *)> close;
};

// Prints a case by its name alone, so failure output does not dump the two std::function members.
void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class WindowPlaces : public MainWindowTest, public ::testing::WithParamInterface<PlaceCase>
{
public:
    void SetUp() override
    {
        // Stops SetUp here if the base fixture's SetUp failed, so nothing below runs on a
        // half-built main window test.
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        // The thread manager is started only when none exists yet.
        if (!ThreadManager())
            InitThreadManager();
        // The profile folder is swapped for the fixture's own and restored in TearDown, so stored
        // places land in the test's folder and not in the user's.
        savedProfile = ProfileFolder;
        ProfileFolder = profile;
        // A window of the program is up, as when any of these opens: its frame tells the
        // frame a window not shown yet will get.
        standIn.setWindowTitle(QStringLiteral("Morvelle"));
        standIn.show();
    }
    void TearDown() override
    {
        // The three documents handed to the windows are stopped before the profile folder is
        // restored and the base fixture is torn down.
        mandel.Stop();
        ifs.Stop();
        quat.Stop();
        ProfileFolder = savedProfile;
        MainWindowTest::TearDown();
    }

    // The settings file that windows given an ini path (JobOptions) store their place in.
    QString Ini() const { return profile + "fractal.ini"; }
    TMVMainForm *OpenMain() { return NewMainForm(); }
    // Writes the settings as at exit and closes the main window.
    void ExitMain()
    {
        // Settings are saved while the main window still exists; CloseMainForm comes after, so the
        // place written is the one the test moved it to.
        form->SaveSettings();
        CloseMainForm();
    }

    // Documents handed to the windows that need one, each made without a parent.
    TMandelFractal mandel{nullptr};
    TIFSFractal ifs{nullptr};
    TQuatFractal quat{nullptr};
    // owner is the parent given to AVISetup; standIn is shown in SetUp and stays up for the whole
    // test.
    QWidget owner, standIn;
    // The editor that the FormulaEditor window is opened for.
    QPlainTextEdit formulaSource;
    // Owns the quaternion dialog between open and close; reset() in close destroys it.
    std::unique_ptr<TSelectQForm> quatDialog;

private:
    QString savedProfile;
};

// Close for windows whose close is only their destruction: the pointer is cast back to T before
// delete.
template <class T>
void Delete(WindowPlaces &, QWidget *w)
{
    delete static_cast<T *>(w);
}

// One entry per remembering window, each pairing how it is opened with how the user's close stores
// its place.
const PlaceCase kPlaces[] = {
    {"MainWindow", [](WindowPlaces &t) -> QWidget * { return t.OpenMain(); },
     [](WindowPlaces &t, QWidget *) { t.ExitMain(); }},
    {"RotationBar",
     [](WindowPlaces &t) -> QWidget * {
         // The main window is shown here so its toolbars exist on screen. The widget returned, and
         // so the place checked, is the "3D rotation" bar, and ExitMain stores it with the main
         // window's settings.
         TMVMainForm *main = t.OpenMain();
         main->show();
         return main->ToolBar(QStringLiteral("3D rotation"));
     },
     [](WindowPlaces &t, QWidget *) { t.ExitMain(); }},
    {"JobOptions",
     [](WindowPlaces &t) -> QWidget * {
         // Given the ini path, so its place goes to the test's own settings file.
         auto *d = new TGroupOptForm(t.Ini());
         d->Data = GroupFormDefaults();
         d->FormShow();
         return d;
     },
     [](WindowPlaces &, QWidget *w) {
         // Rejected before delete, as a user's Cancel would close it, so its place is stored on
         // that path.
         static_cast<TGroupOptForm *>(w)->reject();
         delete w;
     }},
    {"FormulaSelection", [](WindowPlaces &) -> QWidget * { return SelectionDialog(); },
     [](WindowPlaces &, QWidget *w) {
         // The shared dialog is freed after closing, so the next SelectionDialog() builds a new
         // one, whose place can only come from what was stored.
         static_cast<TSelectForm *>(w)->FormCloseQuery();
         w->hide();
         FreeSelectionDialog();
     }},
    {"OrbitSelection", [](WindowPlaces &) -> QWidget * { return TSelectOrbit::Instance(); },
     [](WindowPlaces &, QWidget *w) {
         // Same order as the formula dialog: the close query, hide, then the shared instance is
         // freed, so the next Instance() is a fresh window.
         static_cast<TSelectOrbit *>(w)->FormCloseQuery();
         w->hide();
         TSelectOrbit::FreeInstance();
     }},
    {"QuaternionSelection",
     [](WindowPlaces &t) -> QWidget * {
         // The fixture keeps ownership; open hands out only the raw pointer.
         t.quatDialog = TSelectQForm::CreateForFractal(&t.quat);
         return t.quatDialog.get();
     },
     [](WindowPlaces &t, QWidget *) {
         t.quatDialog->FormClose();
         t.quatDialog.reset();
     }},
    {"IFSBuilder", [](WindowPlaces &t) -> QWidget * { return new TIFSbuilder(&t.ifs, nullptr); },
     [](WindowPlaces &, QWidget *w) {
         // Closed first so the place is stored on the close path, then deleted.
         w->close();
         delete w;
     }},
    {"IFSConstructor", [](WindowPlaces &t) -> QWidget * { return new TIFSForm(&t.ifs); },
     [](WindowPlaces &, QWidget *w) {
         static_cast<TIFSForm *>(w)->reject();
         delete w;
     }},
    {"Filters",
     [](WindowPlaces &) -> QWidget * {
         auto *d = new TImageProcessingForm;
         d->FormShow();
         return d;
     },
     [](WindowPlaces &, QWidget *w) {
         static_cast<TImageProcessingForm *>(w)->FormClose();
         delete w;
     }},
    {"RotationClip", [](WindowPlaces &) -> QWidget * { return new TAVI3Dattr2(10, nullptr, nullptr); },
     Delete<TAVI3Dattr2>},
    {"FormulaEditor", [](WindowPlaces &t) -> QWidget * { return TFormulaForm::CreateForEditor(&t.formulaSource); },
     [](WindowPlaces &, QWidget *w) {
         static_cast<TFormulaForm *>(w)->reject();
         delete w;
     }},
    {"ImageSize",
     [](WindowPlaces &) -> QWidget * {
         auto *d = new TFracSize;
         d->FormShow();
         return d;
     },
     [](WindowPlaces &, QWidget *w) {
         // The dialog is ended with result code 2 before it is deleted.
         static_cast<QDialog *>(w)->done(2);
         delete w;
     }},
    {"ParameterPlane",
     [](WindowPlaces &t) -> QWidget * { return TDragForm::CreateForFractal(&t.mandel, {}, 0); },
     [](WindowPlaces &, QWidget *w) {
         // The QPointer turns null if close already destroyed the window, so the delete below is
         // then a no-op rather than a second delete.
         QPointer<QWidget> plane = w;
         w->close();
         delete plane.data();
     }},
    {"LightPad", [](WindowPlaces &) -> QWidget * { return new TAttractorLightForm; }, Delete<TAttractorLightForm>},
    {"AttractorFormulaInfo", [](WindowPlaces &) -> QWidget * { return new TAttractorInfoForm; },
     [](WindowPlaces &, QWidget *w) {
         w->close();
         delete w;
     }},
    {"ImagePreview",
     [](WindowPlaces &) -> QWidget * {
         auto *d = new TPreviewForm;
         d->FormShow();
         return d;
     },
     [](WindowPlaces &, QWidget *w) {
         static_cast<TPreviewForm *>(w)->FormClose();
         delete w;
     }},
    {"IterationAnimation", [](WindowPlaces &t) -> QWidget * { return new TIterForm(&t.mandel); }, Delete<TIterForm>},
    {"Preferences", [](WindowPlaces &) -> QWidget * { return new TSysForm; },
     [](WindowPlaces &, QWidget *w) {
         static_cast<TSysForm *>(w)->reject();
         delete w;
     }},
    {"AVISetup",
     [](WindowPlaces &t) -> QWidget * { return TAVISetup::CreateForFractal(&t.owner, &t.mandel); },
     [](WindowPlaces &, QWidget *w) {
         static_cast<TAVISetup *>(w)->reject();
         delete w;
     }},
};

TEST_P(WindowPlaces, ComesBackWhereItWasLeft)
{
    const PlaceCase &c = GetParam();
    QWidget *w = c.open(*this);
    ASSERT_TRUE(w);
    // Shown before the move, so the frame's size is known when the place is chosen.
    w->show();
    // The user moves it to a place where it fits on the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    // The corner is (120, 90) clamped so the whole frame fits. The std::max keeps clamp's low
    // bound at or below its high bound when the frame is wider or taller than the area. Example:
    // area x 0..1919 with a frame 800 wide gives a high of 1120, so x stays 120. A frame 2000 wide
    // gives -80, raised to 0, so x is 0.
    w->move(std::clamp(120, area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(90, area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    // The client area's corner, not the frame's, is the place compared from here on.
    const QPoint where = w->geometry().topLeft();
    c.close(*this, w);

    // Two reopenings, so a place that shifts by the caption's height on each use fails on the
    // second even if the first looked right.
    for (int use = 1; use <= 2; ++use) {
        w = c.open(*this);
        ASSERT_TRUE(w);
        // Checked before show: the window must already hold its place when first shown.
        EXPECT_EQ(w->geometry().topLeft(), where) << "placed before it is shown, use " << use;
        w->show();
        EXPECT_EQ(w->geometry().topLeft(), where) << "shown, use " << use;
        c.close(*this, w);
    }
}

// Runs the test once per entry of kPlaces, each named by its name field.
INSTANTIATE_TEST_SUITE_P(EveryPlacedWindow, WindowPlaces, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

} // namespace
