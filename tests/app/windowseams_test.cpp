// The seams a new window kind plugs into, proven with kinds that app/ does not know: a window
// class derived from the escape-time window over a sibling document (as the orbit window is),
// and a whole test kind with its own document, descriptor and navigation.
#include "app/commandtable.h"
#include "tests/support/scriptedprompts.h"
#include "app/fractalformclasses.h"
#include "app/fractalnavigator.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/mvmainform.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "app/windowkinds.h"
#include "engine/basefractal.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/binstream.h"
#include "tests/app/fractalformfakes.h"
#include "tests/support/mainwindowtest.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// An escape-time sibling document that renders nothing: it counts starts and stops.
class TSiblingFractal : public TBaseFractal
{
public:
    // Sets the same view that TSiblingForm::SetDefaultView applies, so a fresh document and a
    // reset one agree.
    explicit TSiblingFractal(IPaintPanel *panel) : TBaseFractal(panel)
    {
        Extension = QStringLiteral("fro");
        SetView(600, -2, 2, 4);
    }
    // Inside this destructor the virtual call runs this class's Stop, so destroying the document
    // adds one more to stops.
    ~TSiblingFractal() override { Stop(); }
    void Recolor() override {}
    // Counts a start instead of rendering, so the test proves a start command reached the document
    // by reading the counter.
    void Calculate() override { ++starts; }
    // Counts first, then runs the base Stop, so the escape-time stop behaviour still happens
    // around the count.
    void Stop() override
    {
        ++stops;
        TBaseFractal::Stop();
    }
    // The test reads these just before each command and compares against that snapshot, so starts
    // or stops made while the window is built do not affect the checks.
    int starts = 0, stops = 0;
};

// A window class derived from the escape-time window for that document.
class TSiblingForm : public T_MandelForm
{
public:
    using T_MandelForm::T_MandelForm;
    // The downcast is unchecked; it relies on Fractal holding the document that NewEscapeDocument
    // below creates.
    TSiblingFractal *Doc() const { return static_cast<TSiblingFractal *>(Fractal.get()); }

protected:
    // The override swaps the document type while keeping the escape-time window's commands and
    // navigation; the document draws on the window's PaintBox1.
    std::unique_ptr<TBaseFractal> NewEscapeDocument() override { return std::make_unique<TSiblingFractal>(PaintBox1); }
    void SetDefaultView(TBaseFractal &document) override { document.SetView(600, -2, 2, 4); }
};

} // namespace

// Builds a 16 x 16 window with no main window, so command states and button states go to the
// recording host.
TEST(WindowSeams, AWindowDerivedFromTheEscapeTimeWindowRendersASiblingDocument)
{
    // The UM_ message identifiers must be set up before SendUmMessage is used below.
    InitWindowMessages();
    ScriptedPrompts prompts;
    TRecordingHost host;
    QTemporaryDir dir;
    // The trailing slash is kept because the folder is used as a prefix for file names.
    FractalFormOptions().TempFolder = dir.path() + "/";
    QPointer<TSiblingForm> form = TCustomFractalForm::CreateSized<TSiblingForm>(16, 16);
    ASSERT_NE(form->EscapeDocument(), nullptr);
    EXPECT_EQ(form->Document(), nullptr); // not a TMandelFractal
    TSiblingFractal *doc = form->Doc();

    // Start (5) must call Calculate exactly once; stop (6) only has to raise the stop count, since
    // more than one Stop call along the way is allowed.
    const int starts = doc->starts;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 5); // start
    EXPECT_EQ(doc->starts, starts + 1);
    const int stops = doc->stops;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 6); // stop
    EXPECT_GT(doc->stops, stops);

    // Smoothing follows the main window's button, with an undo snapshot.
    host.down_["tbSmooth"] = true;
    // Command 1 reads the host's tbSmooth state rather than toggling it, so it is sent twice with
    // the button set down and then up.
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 1);
    EXPECT_TRUE(doc->Params.Smoothing);
    // UndoIndex is zero-based, so 0 means one undo snapshot was taken before the smoothing change.
    EXPECT_EQ(form->UndoIndex, 0);
    host.down_["tbSmooth"] = false;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 1);
    EXPECT_FALSE(doc->Params.Smoothing);

    // Antialiasing: the mode changes and the image is rendered again; the same mode does not.
    const int before = doc->starts;
    // The mode travels as the second message argument; sending the same mode again must leave the
    // start count unchanged, which shows a re-render happens only on a change.
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 4, 2);
    EXPECT_EQ(doc->AntialiasMode, 2);
    EXPECT_EQ(doc->starts, before + 1);
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 4, 2);
    EXPECT_EQ(doc->starts, before + 1);
    // The command states follow the document.
    form->UpdateCommandStates();
    // Mode 2 must show as the tbAntiAlias2 button held down in the host.
    EXPECT_TRUE(host.down_.value("tbAntiAlias2"));

    // The navigation works on it too: a wheel notch zooms in about the centre.
    const long double w = doc->ViewW;
    // 120 is one wheel notch and (8, 8) is the centre of the 16 x 16 panel; the call returns true
    // when the navigation took the event.
    EXPECT_TRUE(form->MouseWheel(120, Qt::NoModifier, 8, 8));
    EXPECT_LT(doc->ViewW, w);

    form->Modified = false;
    // Deleting the form destroys the document it owns, whose destructor calls Stop once more.
    delete form.data();
}

// ---- a window kind that app/ does not know ------------------------------------------------------

namespace {

// A kind value cast into TDocumentKind; TestKind gives it a name, extensions, recovery names and a
// window class once it is registered.
const TDocumentKind kTestKind = static_cast<TDocumentKind>(77);

// The test kind's enable table.
constexpr TKindCommandState kStates[] = {{"tbSmooth", true, true}, {"tbPSize", true}, {"tbAnim1", false}};

// The test kind's window: the test document, the shared navigation, the zoom commands.
class TTestKindForm : public TCustomFractalForm
{
public:
    using TCustomFractalForm::TCustomFractalForm;
    // The navigator keeps a reference to this form; it is a member, so it is built after the base
    // form and destroyed before it.
    TFractalNavigator Navigator{*this};
    // The downcast is unchecked; it relies on CreateDocument below making a TTestFractal.
    TTestFractal *Doc() const { return static_cast<TTestFractal *>(Fractal.get()); }
    int changes = 0; // UM_CHANGED deliveries

protected:
    // The base creation runs first, then the class and the kind descriptor are set, then the
    // navigator is reset. TakeKindDescriptor needs kTestKind to be registered already, so every
    // test registers it before creating a window.
    void FormCreate() override
    {
        TCustomFractalForm::FormCreate();
        FormClass = ClassOf<TTestKindForm>("TTestKindForm");
        TakeKindDescriptor(kTestKind);
        Navigator.Reset();
    }
    void CreateDocument() override { Fractal = std::make_unique<TTestFractal>(PaintBox1); }
    // The constexpr array converts to a span, so the window hands out the static table without
    // copying it.
    std::span<const TKindCommandState> KindCommandStates() const override { return kStates; }
    // Every panel event goes to the shared navigator, and its return value tells whether the event
    // was handled.
    bool PaintBoxWndProc(QEvent *e) override { return Navigator.HandlePanelEvent(e); }
    void PaintImage(QPainter &painter) override { Navigator.Paint(painter); }
    // UM_CHANGED is only counted and then falls through to the base handler. UM_ZOOM is consumed
    // here: its wParam selects the navigator's zoom command, and result 1 plus returning true keep
    // the base from handling it too.
    bool HandleMessage(UmEvent &m) override
    {
        if (m.message() == UM_CHANGED)
            ++changes;
        if (m.message() == UM_ZOOM) {
            Navigator.ZoomCommand(static_cast<int>(m.wParam));
            m.result = 1;
            return true;
        }
        return TCustomFractalForm::HandleMessage(m);
    }
};

// Builds the descriptor that RegisterWindowKind takes; the fixture and the navigation-policy test
// register it and remove it again afterwards.
TWindowKind TestKind()
{
    TWindowKind k;
    k.Kind = kTestKind;
    k.Name = QStringLiteral("test");
    // The extension is upper case, yet the test that opens picture.tkd expects that name to map to
    // this kind.
    k.Extensions = {QStringLiteral(".TKD")};
    k.SpotFilter = QStringLiteral("Test kind spots (*.tkd)");
    k.OpenFilter = QStringLiteral("Test kind spots (*.tkd)");
    // The stem and extension give the spot file recovery_tkd.tkd; the recovery test also expects a
    // stream row named recovery_tkd.sav from the same stem.
    k.RecoveryStem = QStringLiteral("recovery_tkd");
    k.RecoveryExtension = QStringLiteral("tkd");
    k.RecoveryQuestion = QStringLiteral("Test recovery spot was found. Do you want to load this spot ?");
    // The recovery test expects this kind's two rows to come after every other kind's rows.
    k.RecoveryOrder = 9;
    k.NewCommand = QStringLiteral("tbNewTestKind");
    k.NewCaption = QStringLiteral("New test fractal");
    k.NewShortcut = QKeySequence(Qt::CTRL | Qt::Key_F11);
    k.NormalIconName = QStringLiteral("TKD_NORMAL");
    k.ChangedIconName = QStringLiteral("TKD_CHANGED");
    // This must be the same class FormCreate assigns, so that a window made from the descriptor is
    // a TTestKindForm.
    k.FormClass = TCustomFractalForm::ClassOf<TTestKindForm>("TTestKindForm");
    return k;
}

// A failed open ends only this helper, because gtest's ASSERT returns from the enclosing void
// function; the calling test goes on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class TestKindSeams : public MainWindowTest
{
protected:
    // The kind is registered before the main window is built, so the main window creates the
    // kind's New command.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RegisterWindowKind(TestKind());
        NewMainForm();
    }
    // The main window is closed before the kind is unregistered, the reverse order of SetUp.
    void TearDown() override
    {
        CloseMainForm();
        UnregisterWindowKind(kTestKind);
        MainWindowTest::TearDown();
    }
};

} // namespace

TEST_F(TestKindSeams, NewCommandOpensAWindowOfTheKind)
{
    QAction *fresh = form->Command("tbNewTestKind");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->text(), "New test fractal");
    EXPECT_EQ(fresh->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F11));
    // The New command must be reachable from both the File menu and the File toolbar.
    EXPECT_TRUE(form->Menu("File")->actions().contains(fresh));
    EXPECT_TRUE(form->ToolBar("File")->actions().contains(fresh));
    EXPECT_TRUE(fresh->isEnabled());
    fresh->trigger();
    // Exactly one window opens, and the active window must be of the test class.
    ASSERT_EQ(form->FractalWindows().size(), 1);
    auto *w = dynamic_cast<TTestKindForm *>(form->ActiveFractalForm());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentIconName(), "TKD_NORMAL");
    EXPECT_EQ(w->RecoveryStem, "recovery_tkd");
    EXPECT_EQ(FractalKindName(kTestKind), "test");
}

TEST_F(TestKindSeams, FilesOfTheKindOpenByTheirExtension)
{
    const QString path = dir.filePath("picture.tkd");
    // The test only needs the extension to pick the kind; the content is a minimal file for the
    // window to open.
    WriteBytes(path, "[DrawSize]\nX_Size=40\nY_Size=30\n");
    EXPECT_EQ(TMVMainForm::FormKindForFile(path), kTestKind);
    EXPECT_EQ(TMVMainForm::FormKindForFile(dir.filePath("a.frs")), TDocumentKind::Mandel); // the engine's rule first
    TCustomFractalForm *w = form->OpenFile(path);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<TTestKindForm *>(w), nullptr);
    EXPECT_EQ(w->Fractal->FileName, path);
    // A file that was opened goes to the front of the recent-files list.
    EXPECT_EQ(MainSettings().MRUFiles.value(0), path);
    // The hand-off of a second start takes it too.
    form->HandOffOpenFile(path);
    EXPECT_EQ(form->FractalWindows().size(), 2);
}

TEST_F(TestKindSeams, RecoveryIsOfferedAndDeletedForTheKind)
{
    // An empty folder would turn the file names below into relative paths, so the test stops
    // there.
    const QString folder = RecoveryFolder();
    ASSERT_FALSE(folder.isEmpty());
    // A document with no panel is enough for serializing the stream that recovery will load.
    TTestFractal doc(nullptr);
    doc.Comment = QStringLiteral("recovered");
    BinWriter writer;
    doc.SaveToStream(writer);
    WriteBytes(folder + "recovery_tkd.sav", writer.data());
    // The stream row, then the spot row, come after every other kind's rows.
    const std::vector<TRecoveryRow> rows = RecoveryRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].FileName, "recovery_tkd.sav");
    EXPECT_EQ(rows.back().FileName, "recovery_tkd.tkd");

    // The scripted answer is Yes, so the offered spot gets loaded.
    prompts.answer(PromptAnswer::Yes);
    form->OfferRecovery();
    // Only one question is asked, and it is this kind's recovery question.
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "Test recovery spot was found. Do you want to load this spot ?");
    ASSERT_EQ(form->FractalWindows().size(), 1);
    TCustomFractalForm *w = form->FractalWindows().first();
    EXPECT_EQ(w->Fractal->Comment, "recovered");
    // A recovered window counts as modified even though it came from a file.
    EXPECT_TRUE(w->Modified);

    WriteBytes(folder + "recovery_tkd.tkd", "x");
    WriteBytes(folder + "recovery_orbit.fro", "x"); // every kind's names go, the orbit spot too
    // The orbit spot is deleted too, so deletion covers the names of every kind, not just this
    // one.
    DeleteRecoveryFiles();
    EXPECT_FALSE(QFile::exists(folder + "recovery_orbit.fro"));
    EXPECT_FALSE(QFile::exists(folder + "recovery_tkd.sav"));
    EXPECT_FALSE(QFile::exists(folder + "recovery_tkd.tkd"));
}

TEST_F(TestKindSeams, NavigationAndCommandsReachTheKindsWindow)
{
    form->Command("tbNewTestKind")->trigger();
    auto *w = dynamic_cast<TTestKindForm *>(form->ActiveFractalForm());
    ASSERT_NE(w, nullptr);
    TTestFractal *doc = w->Doc();
    // The kind's enable table switched its commands.
    EXPECT_TRUE(form->Command("tbSmooth")->isEnabled());
    EXPECT_TRUE(form->Command("tbPSize")->isEnabled());
    EXPECT_FALSE(form->Command("tbAnim1")->isEnabled());
    EXPECT_FALSE(form->Command("tbJuliaWind")->isEnabled()); // not the kind's
    // The main window's zoom command goes through the kind's navigation.
    const long double width = doc->ViewW;
    // The main window's zoom-in command must halve the view width and take one undo snapshot.
    form->Command("tbZoomIn")->trigger();
    EXPECT_NEAR(static_cast<double>(doc->ViewW), static_cast<double>(width / 2), 1e-12);
    EXPECT_EQ(w->UndoIndex, 0);
    // A wheel notch on the panel zooms in too.
    const long double before = doc->ViewW;
    // An angle delta of (0, 120) is one notch upward, sent at panel point (4, 4).
    QWheelEvent wheel(QPointF(4, 4), w->PaintBox1->mapToGlobal(QPointF(4, 4)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->PaintBox1, &wheel);
    EXPECT_LT(doc->ViewW, before);
    // A box drawn with the left button stays for adjustment (persistent by default).
    auto mouse = [&](QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), w->PaintBox1->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w->PaintBox1, &e);
    };
    mouse(QEvent::MouseButtonPress, QPoint(2, 2));
    mouse(QEvent::MouseMove, QPoint(40, 40));
    mouse(QEvent::MouseButtonRelease, QPoint(40, 40));
    // Once the box is drawn, the box state must be idle, not an ongoing drawing.
    EXPECT_EQ(w->Navigator.Box.BoxState, kBoxIdle);
}

// ---- every command declared once -------------------------------------------------------------------

TEST(CommandTable, EveryCommandIsDeclaredOnceWithACaptionAndIsReachable)
{
    InitWindowMessages();
    ResetMainSettings();
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    // Settings go to a registry file in the temporary directory; the path is cleared again at the
    // end.
    SetProfileRegistryFile(dir.filePath("registry.ini"));
    QSet<QString> ids;
    // Each id must be non-empty and unique, and must have a caption and a tooltip.
    for (const TCommandSpec &c : CommandTable()) {
        EXPECT_FALSE(c.Id.isEmpty());
        EXPECT_FALSE(ids.contains(c.Id)) << c.Id.toStdString() << " declared twice";
        ids.insert(c.Id);
        EXPECT_FALSE(c.Caption.isEmpty()) << c.Id.toStdString();
        EXPECT_FALSE(c.ToolTip().isEmpty()) << c.Id.toStdString();
    }
    // A kind's New command is not in the table, so it is checked against the table ids and added
    // to the set separately.
    for (const TWindowKind *k : WindowKinds())
        if (!k->NewCommand.isEmpty()) {
            EXPECT_FALSE(ids.contains(k->NewCommand)) << k->NewCommand.toStdString();
            EXPECT_FALSE(k->NewCaption.isEmpty()) << k->NewCommand.toStdString();
            ids.insert(k->NewCommand);
        }

    // The main window is built only after every id is collected, so each id can be checked against
    // a real action.
    std::unique_ptr<TMVMainForm> main(new TMVMainForm);
    for (const QString &id : ids) {
        QAction *a = main->Command(id);
        ASSERT_NE(a, nullptr) << id.toStdString() << " has no action";
        const TCommandSpec c = RequireCommand(id);
        EXPECT_EQ(a->text(), c.Caption) << id.toStdString();
        EXPECT_EQ(a->shortcut(), c.Shortcut) << id.toStdString();
        // Reachable: it sits in a menu, a toolbar or a toolbar's button.
        bool placed = false;
        // An action counts as reachable if any associated widget is a menu, a toolbar or a tool
        // button.
        for (QObject *o : a->associatedObjects())
            placed = placed || qobject_cast<QMenu *>(o) || qobject_cast<QToolBar *>(o) ||
                     qobject_cast<QToolButton *>(o);
        EXPECT_TRUE(placed) << id.toStdString() << " is in no menu or toolbar";
    }
    // Nothing the main window holds is missing from the table.
    for (QAction *a : main->findChildren<QAction *>()) {
        // An action counts as held only if Command returns that same action for its object name;
        // other named QActions inside the window are skipped.
        if (!a->objectName().isEmpty() && main->Command(a->objectName()) == a) {
            EXPECT_TRUE(ids.contains(a->objectName())) << a->objectName().toStdString();
        }
    }

    // A window kind's enable table names only known commands.
    for (const TKindCommandState &s : T_MandelForm::CommandStates())
        EXPECT_TRUE(FindCommand(QString::fromLatin1(s.Id)).has_value()) << s.Id;
    for (const TKindCommandState &s : kStates)
        EXPECT_TRUE(FindCommand(QString::fromLatin1(s.Id)).has_value()) << s.Id;

    // An unknown command is an error, never a silent no-op.
    EXPECT_FALSE(FindCommand("tbNoSuchCommand").has_value());
    // Looking up an unknown id, or setting its enabled or down state, throws
    // std::invalid_argument.
    EXPECT_THROW(RequireCommand("tbNoSuchCommand"), std::invalid_argument);
    EXPECT_THROW(main->SetCommandState("tbNoSuchCommand", true), std::invalid_argument);
    EXPECT_THROW(main->SetCommandDown("tbNoSuchCommand", true), std::invalid_argument);
    // The main window is destroyed before the registry file path is cleared and the settings are
    // reset.
    main.reset();
    SetProfileRegistryFile(QString());
    ResetMainSettings();
}

// ---- a tool registered as a typed service ----------------------------------------------------------

TEST_F(TestKindSeams, AToolRegisteredAsAServiceIsCalledAndAMissingOneIsReported)
{
    // A fake service that records each call together with its document and mode.
    struct Wallpaper : IWallpaperService
    {
        void SetWallpaper(TCustomFractal *document, int mode) override { calls.push_back({document, mode}); }
        void SetWallpaperFromPicture(const QString &, int) override {}
        std::vector<std::pair<TCustomFractal *, int>> calls;
    };
    // The test assumes no wallpaper service is registered when it starts.
    EXPECT_EQ(Service<IWallpaperService>(), nullptr);
    form->Command("tbNewTestKind")->trigger();
    TCustomFractalForm *w = form->ActiveFractalForm();
    ASSERT_NE(w, nullptr);
    // The command is there with every window; without its service (a registration routine
    // was not called) it reports the programming error instead of doing nothing.
    ASSERT_TRUE(form->Command("mnWlpCenter")->isEnabled());
    form->Command("mnWlpCenter")->trigger();
    // With no service, the trigger produces one prompt starting with the internal-error text.
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_TRUE(prompts.calls()[0].text.startsWith("Internal error: no implementation of"));

    auto wallpaper = std::make_shared<Wallpaper>();
    RegisterService<IWallpaperService>(wallpaper);
    EXPECT_EQ(&RequireService<IWallpaperService>(), wallpaper.get());
    form->Command("mnWlpCenter")->trigger();
    ASSERT_EQ(wallpaper->calls.size(), 1u);
    // The service receives the active window's document, with mode 1 for mnWlpCenter.
    EXPECT_EQ(wallpaper->calls[0].first, w->Fractal.get());
    EXPECT_EQ(wallpaper->calls[0].second, 1);
    // Registering null clears the service, so the next test again starts without one.
    RegisterService<IWallpaperService>(nullptr);
}

// ---- toolbars ------------------------------------------------------------------------------------------

TEST_F(TestKindSeams, ToolbarsWrapToANewRowInsteadOfHidingButtons)
{
    // The window must be shown and events processed before toolbar geometry means anything.
    form->resize(560, 420);
    form->show();
    QCoreApplication::processEvents();
    QSet<int> rows;
    int bars = 0;
    // Only direct children in the top area that are not hidden count; each distinct y value is one
    // row.
    for (QToolBar *bar : form->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (form->toolBarArea(bar) != Qt::TopToolBarArea || bar->isHidden())
            continue;
        ++bars;
        rows.insert(bar->y());
        // Every button is shown: the bar has the room it asks for.
        EXPECT_GE(bar->width(), bar->sizeHint().width()) << bar->objectName().toStdString();
    }
    // At 560 pixels wide, at least four bars must wrap onto more than one row, and each bar must
    // still be as wide as its size hint.
    EXPECT_GE(bars, 4);
    EXPECT_GT(rows.size(), 1);
    // Wide enough for all: one row again.
    form->resize(3000, 420);
    QCoreApplication::processEvents();
    rows.clear();
    for (QToolBar *bar : form->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (form->toolBarArea(bar) == Qt::TopToolBarArea && !bar->isHidden())
            rows.insert(bar->y());
    EXPECT_EQ(rows.size(), 1);
    form->hide();
}

// ---- navigation policy -----------------------------------------------------------------------------

TEST(NavigationPolicy, KindsChooseTheirInsertSnapshotsAndPanNotices)
{
    // Runs without a main window; the window's commands go to the recording host, and the kind is
    // registered just for this test.
    InitWindowMessages();
    ResetMainSettings();
    ScriptedPrompts prompts;
    TRecordingHost host;
    RegisterWindowKind(TestKind());
    // Each case gives the number of snapshots after Insert and the number of UM_CHANGED deliveries
    // from one arrow-key pan. With the default policy, Insert takes 1 snapshot and the pan sends 1
    // change; with the two policy flags flipped, Insert takes 2 and the pan sends none.
    struct Case
    {
        bool ifsRules;
        int insertSnapshots, keyPanChanges;
    } cases[] = {{false, 1, 1}, {true, 2, 0}};
    for (const Case &c : cases) {
        QPointer<TTestKindForm> w = TCustomFractalForm::CreateSized<TTestKindForm>(16, 16);
        // The flags are set after creation and before any key is sent.
        if (c.ifsRules) {
            w->Navigator.Policy.InsertPushesUndo = true;
            w->Navigator.Policy.KeyPanSendsChanged = false;
        }
        QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
        QCoreApplication::sendEvent(w->PaintBox1, &insert);
        EXPECT_EQ(w->UndoIndex + 1, c.insertSnapshots) << c.ifsRules;
        const int changes = w->changes;
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(w->PaintBox1, &left);
        EXPECT_EQ(w->changes - changes, c.keyPanChanges) << c.ifsRules;
        // Under either policy, the pan adds one undo snapshot.
        EXPECT_EQ(w->UndoIndex + 1, c.insertSnapshots + 1) << c.ifsRules; // the pan's snapshot
        w->Modified = false;
        delete w.data();
    }
    // Unregistering here mirrors the registration at the start, because no fixture does it for
    // this test.
    UnregisterWindowKind(kTestKind);
}
