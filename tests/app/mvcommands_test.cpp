// The main window's opening of files and its command set: the extension table, new, duplicate
// and recent files, the Open command and drops, the commands' messages and enabled states,
// the Size and Window menus, and the 3D rotation buttons.
#include "app/desktopopener.h"
#include "app/fractalformclasses.h"
#include "tests/support/scriptedprompts.h"
#include "app/kowindowlist2.h"
#include "app/mandelform.h"
#include "app/mainsettings.h"
#include "app/mvfileopener.h"
#include "app/mvmainform.h"
#include "app/windowkinds.h"
#include "app/services.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/selectform.h"
#include "app/toolwindows.h"
#include "engine/attractormaps.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "tests/app/fractalformfakes.h"
#include "tests/support/mainwindowtest.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QStyle>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Gives a kind's descriptor the 3D rotation (an empty one: the kind cannot be turned).
void SetRotation(TDocumentKind kind, TRotationKind rotation)
{
    // Copies the registered descriptor, swaps only its rotation and registers it again, so every
    // other field of the kind stays as it was; TearDown calls this with an empty rotation to undo
    // what a test set.
    TWindowKind k = *WindowKindOf(kind);
    k.Rotation = std::move(rotation);
    RegisterWindowKind(std::move(k));
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A file that cannot be opened fails the test here; the bytes are then written as given, with
    // no line ending added.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A test window that records the messages the main window sends it; with swallow on it
// handles the commands itself (so that no dialog of the base runs).
class TRecForm : public TTestForm
{
public:
    using TTestForm::TTestForm;
    // Each entry is (message, wParam, lParam) in arrival order; the tests clear it before a
    // command and expect exactly one entry afterwards.
    std::vector<std::tuple<int, qintptr, qintptr>> received;
    bool swallow = false;

protected:
    // Sets FormClass to this class so that windows the main window makes from it, such as
    // duplicates, are TRecForm again.
    void FormCreate() override
    {
        TTestForm::FormCreate();
        FormClass = ClassOf<TRecForm>("TRecForm");
    }
    bool HandleMessage(UmEvent &m) override
    {
        const int n = m.message();
        // Render progress, repaint, background and modified traffic is left out of the record, so
        // a single command leaves a single entry however much rendering it starts.
        if (n != UM_RENDER_STARTED && n != UM_RENDER_PROGRESS && n != UM_RENDER_DONE && n != UM_SET_BACKGROUND &&
            n != UM_IS_MODIFIED && n != UM_CHANGED && n != UM_PAINT_ALL && n != UM_COLUMNS_READY)
            received.emplace_back(n, m.wParam, m.lParam);
        // The size query, the undo pair and the modified query still go to the base with swallow
        // on, so image sizes, undo history and the modified flag keep working while other commands
        // are only recorded.
        if (swallow && n != UM_GET_IMAGE_SIZE && n != UM_PUSH_UNDO && n != UM_UNDO && n != UM_IS_MODIFIED) {
            // A nonzero result with true marks the message as handled, so the base's handler, and
            // any dialog it would open, never runs.
            m.result = 1;
            return true;
        }
        return TTestForm::HandleMessage(m);
    }
};

// A document that turns: the angles go into the view, which the document stream keeps, so
// an undo snapshot sees them.
class TRotFractal : public TTestFractal
{
public:
    using TTestFractal::TTestFractal;
    // Adds the angles to ViewX and ViewY, the fields that the undo snapshot keeps;
    // RotationButtonsCanBeUndone checks these sums and their undo.
    void Rotate(float a, float b) override
    {
        ViewX += a;
        ViewY += b;
    }
};

class TRotForm : public TTestForm
{
public:
    using TTestForm::TTestForm;

protected:
    void FormCreate() override
    {
        TTestForm::FormCreate();
        // Duplicates of this window are TRotForm windows as well.
        FormClass = ClassOf<TRotForm>("TRotForm");
    }
    // Each window of this class gets a turning document drawn into its own paint box.
    void CreateDocument() override { Fractal = std::make_unique<TRotFractal>(PaintBox1); }
};

// A window around the real escape-time document, for the spot reader's own error handling.
class TEscapeDocForm : public TTestForm
{
public:
    using TTestForm::TTestForm;

protected:
    // The real escape-time document reads the spot itself, so a broken value gives that document's
    // own error message.
    void CreateDocument() override { Fractal = std::make_unique<TMandelFractal>(PaintBox1); }
};

class Commands : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Only the escape-time kind has a window class at first, and it counts each window it
        // creates under "mandel".
        RegisterFractalFormClass(TDocumentKind::Mandel, Counting("mandel", TCustomFractalForm::ClassOf<TRecForm>("TRecForm")));
        // A new main window for each test, shown so that activation and visibility checks work.
        NewMainForm();
        form->show();
    }
    void TearDown() override
    {
        CloseMainForm();
        // All five kinds go back to no window class, so that a class registered by one test does
        // not reach the next.
        for (TDocumentKind k : {TDocumentKind::Mandel, TDocumentKind::IFS, TDocumentKind::Orbit,
                                TDocumentKind::Attractor, TDocumentKind::Quat})
            RegisterFractalFormClass(k, TFractalFormClass());
        // The size dialog service and the attractor rotation are reset for the same reason.
        RegisterService<IImageSizeDialog>(nullptr);
        SetRotation(TDocumentKind::Attractor, TRotationKind());
        MainWindowTest::TearDown();
    }
    // A class whose windows are counted under a name when created.
    TFractalFormClass Counting(const QString &name, TFractalFormClass c)
    {
        // The original factories are copied into the lambdas; calling c.Create inside them would
        // call the wrapper again.
        auto sized = c.CreateSized;
        auto plain = c.Create;
        // Both creation paths are wrapped, so a window is counted whether the main window asks for
        // a size or not.
        c.CreateSized = [this, name, sized](int w, int h) {
            created << name;
            return sized(w, h);
        };
        c.Create = [this, name, plain] {
            created << name;
            return plain();
        };
        return c;
    }
    // Writes a minimal spot, formula 0 with a 200 x 100 drawing size, into the test folder and
    // returns its path; more is added after the size section.
    QString Spot(const QString &name, const QByteArray &more = QByteArray())
    {
        const QString path = dir.filePath(name);
        // The same content serves every extension, so only the file name decides which window kind
        // opens.
        WriteFile(path, "[Fractal]\nNumber=0\n[DrawSize]\nX_Size=200\nY_Size=100\n" + more);
        return path;
    }
    // Null when the active window is not a TRecForm, for example one made from another registered
    // class.
    TRecForm *Active() const { return dynamic_cast<TRecForm *>(form->ActiveFractalForm()); }
    void Activate(TCustomFractalForm *w)
    {
        // A fractal window is the widget of its MDI subwindow, so its parent is the subwindow to
        // activate.
        form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    }
    bool Enabled(const char *name) const { return form->Command(QString::fromLatin1(name))->isEnabled(); }
    // Runs the pending deferred deletions, so windows that were closed are really gone before the
    // window lists are compared.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The message boxes shown so far (file requests left out).
    QStringList Messages() const
    {
        QStringList out;
        // File requests are also recorded as calls; only message boxes are kept here.
        for (const ScriptedPrompts::Call &c : prompts.calls())
            if (c.kind == ScriptedPrompts::Call::Message)
                out << c.text;
        return out;
    }

    QStringList created;
};

// ---- opening files ---------------------------------------------------------------------------------

TEST_F(Commands, ExtensionTableChoosesTheWindowKindFromTheFileNameOnly)
{
    // A folder named like a spot file: only the last part of the path counts, and readme.txt
    // inside it is no fractal.
    QDir().mkpath(dir.filePath("spots.frs"));
    WriteFile(dir.filePath("spots.frs/readme.txt"), "[Fractal]\nNumber=0\n");
    struct Case
    {
        const char *name;
        const char *number;
        TDocumentKind kind;
    } cases[] = {
        {"a.frs", "0", TDocumentKind::Mandel},
        {"UPPER.FRS", "0", TDocumentKind::Mandel},
        {"b.fri", "0", TDocumentKind::IFS},
        {"c.fro", "0", TDocumentKind::Orbit},
        {"d.fr3", "0", TDocumentKind::Attractor},
        {"e.Fr4", "0", TDocumentKind::Quat},
        // Every match replaces the earlier one in the order FRS, FRI, FRO, FR3, FR4.
        {"f.fri.frs", "0", TDocumentKind::IFS},
        {"g.frs.fro", "0", TDocumentKind::Orbit},
        {"h.frs.bak", "0", TDocumentKind::Mandel},
        // An orbit formula stored in a spot file.
        {"i.frs", "750", TDocumentKind::Orbit},
        {"j.frs", "500", TDocumentKind::Orbit},
        {"k.frs", "999", TDocumentKind::Orbit},
        {"l.frs", "1000", TDocumentKind::Mandel},
        {"m.frs", "499", TDocumentKind::Mandel},
        {"n.ifs", "0", TDocumentKind::None},
        {"o.frp", "0", TDocumentKind::None},
        {"spots.frs/readme.txt", "0", TDocumentKind::None},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.name);
        // Each file is rewritten with its case's formula number before it is classified, so the
        // number inside a .frs can change the kind.
        WriteFile(path, QByteArray("[Fractal]\nNumber=") + c.number + "\n");
        // Formula numbers 500 to 999 in a .frs make an orbit window, while 499 and 1000 stay with
        // the escape-time kind, as the cases show.
        EXPECT_EQ(TMVMainForm::FormKindForFile(path), c.kind) << c.name;
    }
    // A window class exists only for kinds registered by the fixture, so the IFS file has a known
    // kind but no class.
    EXPECT_NE(TMVMainForm::FormClassForFile(dir.filePath("a.frs")), nullptr);
    EXPECT_EQ(TMVMainForm::FormClassForFile(dir.filePath("b.fri")), nullptr); // no IFS window yet
}

TEST_F(Commands, EveryKnownKindOpensAndAMissingWindowClassIsAProgrammingError)
{
    // Orbit gets a counted class for this test only, so b.frs.fro must open through it.
    RegisterFractalFormClass(TDocumentKind::Orbit, Counting("orbit", TCustomFractalForm::ClassOf<TRecForm>("TRecForm")));
    struct Case
    {
        const char *name;
        const char *window; // the class that made the window, or nullptr
        bool missing;       // this test program registers no window or service for it
    } cases[] = {
        {"a.FRS", "mandel", false},  {"b.frs.fro", "orbit", false}, {"c.fri", nullptr, true},
        {"d.fr3", nullptr, true},    {"e.fr4", nullptr, true},      {"f.ifs", nullptr, true},
        {"g.fra", nullptr, true},    {"h.tvx", nullptr, true},      {"i.txt", nullptr, false},
    };
    for (const Case &c : cases) {
        created.clear();
        // The count before each case lets a case that opens nothing prove that no window was
        // added.
        const int windows = static_cast<int>(form->FractalWindows().size());
        TCustomFractalForm *w = nullptr;
        if (c.missing) {
            // A kind the program knows but that has no registered window class throws instead of
            // showing a message.
            EXPECT_THROW(form->OpenFile(Spot(c.name)), std::logic_error) << c.name;
        } else {
            w = form->OpenFile(Spot(c.name));
        }
        if (c.window) {
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_EQ(created, QStringList{c.window}) << c.name;
            EXPECT_EQ(form->ActiveFractalForm(), w);
            // The caption keeps the path as written, so "a.FRS" stays upper case.
            EXPECT_EQ(w->windowTitle(), dir.filePath(c.name)); // the path in its own case
            EXPECT_FALSE(w->Modified);
        } else {
            EXPECT_EQ(w, nullptr) << c.name;
            EXPECT_TRUE(created.isEmpty()) << c.name;
            EXPECT_EQ(form->FractalWindows().size(), windows) << c.name;
        }
    }
    // No case shows a message box, not even i.txt, which is simply not opened.
    EXPECT_TRUE(prompts.calls().empty());
}

TEST_F(Commands, AFileThatCannotBeReadOpensNothingAndDisturbsNothing)
{
    RegisterFractalFormClass(TDocumentKind::Orbit, TCustomFractalForm::ClassOf<TRecForm>("TRecForm"));
    // The escape-time kind uses the real document here, so a broken spot fails inside its own
    // loading code.
    RegisterFractalFormClass(TDocumentKind::Mandel, TCustomFractalForm::ClassOf<TEscapeDocForm>("TEscapeDocForm"));
    TCustomFractalForm *open = form->OpenFile(Spot("orbit.frs", "[Fractal]\nNumber=750\n"));
    ASSERT_NE(open, nullptr);
    // The recent list as it stands before the failures; neither failure may add an entry.
    const QStringList recent = MainSettings().MRUFiles;

    // A spot whose coordinates are no numbers: the document's own message, and no window.
    const QString broken = dir.filePath("broken.frs");
    // X_Coord holds text where a number belongs, so the document cannot load it.
    WriteFile(broken, "[Fractal]\nNumber=0\nX_Coord=left of zero\n[DrawSize]\nX_Size=16\nY_Size=16\n");
    EXPECT_EQ(form->OpenFile(broken), nullptr);
    // Exactly one error message, the document's own; the main window adds none of its own.
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(prompts.calls()[0].text.endsWith("Unable to load the project !"));

    // A file that is gone.
    const QString gone = dir.filePath("gone.frs");
    EXPECT_EQ(form->OpenFile(gone), nullptr);
    ASSERT_EQ(prompts.calls().size(), 2u);
    // A missing file is reported by the main window before any window is made.
    EXPECT_EQ(prompts.calls()[1].text, "File " + gone + " does not exist !");
    EXPECT_EQ(prompts.calls()[1].caption, "Morvelle");
    EXPECT_EQ(prompts.calls()[1].icon, PromptIcon::Error);

    // A window made and then dropped for the broken file may still be waiting for deletion; the
    // lists are checked only after that.
    FlushDeletes();
    EXPECT_EQ(form->FractalWindows(), QList<TCustomFractalForm *>{open});
    EXPECT_EQ(form->ActiveFractalForm(), open);
    EXPECT_EQ(form->WindowList()->count(), 1);
    EXPECT_EQ(MainSettings().MRUFiles, recent);
}

TEST_F(Commands, OpenCommandRecentFilesAndDrops)
{
    // Open: the chosen file opens; the open and save folders follow it.
    const QString a = Spot("a.frs");
    // The next file request is answered with a, as if the user had chosen it.
    prompts.file(a);
    form->Command("mnLoadSpot")->trigger();
    ASSERT_EQ(form->FractalWindows().size(), 1);
    // Both the open and the save folder become the folder of the file just opened.
    EXPECT_EQ(MainSettings().SpotOpenPath, dir.path());
    EXPECT_EQ(MainSettings().SpotSavePath, dir.path());
    // The same file twice gives two windows and one recent entry; another case of the same
    // path moves it to the top.
    const QString b = Spot("b.frs");
    form->OpenFile(b);
    // Opening a again adds a third window, but the recent list keeps one entry for it, moved back
    // to the top: {a, b}.
    form->OpenFile(a);
    EXPECT_EQ(form->FractalWindows().size(), 3);
    EXPECT_EQ(MainSettings().MRUFiles, QStringList({a, b}));
    // Five more files push the list past its limit: it keeps five, the newest first.
    for (int i = 0; i < 5; ++i)
        form->OpenFile(Spot(QString("m%1.frs").arg(i)));
    EXPECT_EQ(MainSettings().MRUFiles.size(), 5);
    EXPECT_EQ(MainSettings().MRUFiles.first(), dir.filePath("m4.frs"));
    // The recent files menu is rebuilt with one action for each entry.
    EXPECT_EQ(form->Menu("MRU Files")->actions().size(), 5);
    // A recent entry whose file is gone leaves the list without a word.
    QFile::remove(dir.filePath("m4.frs"));
    // A recent entry whose file is gone is dropped from the list with no message box.
    form->OpenRecentFile(dir.filePath("m4.frs"));
    EXPECT_EQ(MainSettings().MRUFiles.size(), 4);
    EXPECT_FALSE(MainSettings().MRUFiles.contains(dir.filePath("m4.frs")));
    EXPECT_TRUE(Messages().isEmpty());
    // A chosen file that is gone by then.
    prompts.file(dir.filePath("m4.frs"));
    // The same missing file, chosen through the Open command, gets the "does not exist" message
    // instead.
    form->Command("mnLoadSpot")->trigger();
    EXPECT_EQ(Messages(), QStringList{"File " + dir.filePath("m4.frs") + " does not exist !"});

    // A file dropped onto the main window opens once the drop has ended.
    const int before = static_cast<int>(form->FractalWindows().size());
    const QString dropped = Spot("dropped.frs");
    QMimeData data;
    // One local file and one web address: only the local file becomes a window.
    data.setUrls({QUrl::fromLocalFile(dropped), QUrl("https://example.org/x.frs")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &enter);
    // The drag is accepted on entry; without that no drop event would follow.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &drop);
    // The file opens only after the drop has returned, so posted events must run before the count
    // is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(form->FractalWindows().size(), before + 1);
    EXPECT_EQ(form->ActiveFractalForm()->Fractal->FileName, dropped);
}

TEST_F(Commands, TheFirstOpenFilterShowsEveryFractalTheProgramOpens)
{
    // Filters are separated by ";;"; the first one is the filter covering every fractal type.
    const QString all = TMVFileOpener::OpenFilter().split(";;").first();
    ASSERT_TRUE(all.startsWith("All types of fractals ("));
    // Takes the text between the first "(" and the final ")" and splits it into glob patterns such
    // as "*.frs".
    const QStringList patterns = all.mid(all.indexOf('(') + 1).chopped(1).split(' ');
    // The list also covers extensions that the window kind table maps to no kind, such as .fra,
    // .ifs and .tvx.
    for (const char *name : {"a.frs", "a.fri", "a.fro", "a.fr3", "a.fr4", "a.fra", "a.ifs", "a.tvx"}) {
        EXPECT_TRUE(TMVFileOpener::IsOpenable(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << name;
    }
}

TEST_F(Commands, PlayingAMovieSaysWhenNoProgramPlaysIt)
{
    const QString movie = dir.filePath("clip.avi");
    WriteFile(movie, "RIFF");
    QStringList handed;
    bool playerFound = true;
    // A fake desktop opener records the file and calls failed only when no player is found, in
    // place of the system's handler.
    SetDesktopOpener([&](const QString &file, std::function<void()> failed) {
        handed << file;
        if (!playerFound)
            failed();
    });
    prompts.file(movie);
    form->Command("mnPlayMovie")->trigger();
    EXPECT_EQ(handed, QStringList{movie});
    EXPECT_TRUE(Messages().isEmpty());
    playerFound = false;
    prompts.file(movie);
    form->Command("mnPlayMovie")->trigger();
    EXPECT_EQ(Messages(), QStringList{"Unable to play " + movie + " !"});
    // An empty opener is put back so that later tests do not use this fake.
    SetDesktopOpener({});
}

TEST_F(Commands, NewAndDuplicateWindows)
{
    // Every New command is available with no fractal window open.
    for (const char *name : {"sbNewMandel", "sbNewIFS", "sbNew3D", "sbNew4D", "tbNewOrbit"})
        EXPECT_TRUE(Enabled(name)) << name;
    form->Command("sbNewMandel")->trigger();
    ASSERT_EQ(form->FractalWindows().size(), 1);
    // A new window starts unmodified, so closing it asks nothing.
    EXPECT_FALSE(form->ActiveFractalForm()->Modified);
    TCustomFractalForm *first = form->OpenFile(Spot("a.frs"));
    ASSERT_NE(first, nullptr);

    first->Fractal->Comment = "the original";
    // With FRSSize on, the duplicate takes the size of the original, here 120 x 80.
    first->Fractal->SetSize(120, 80);
    MainSettings().FRSSize = true;
    form->Command("tbDuplicate")->trigger();
    ASSERT_EQ(form->FractalWindows().size(), 3);
    TCustomFractalForm *copy = form->ActiveFractalForm();
    ASSERT_NE(copy, first);
    EXPECT_EQ(copy->Fractal->Comment, "the original");
    EXPECT_EQ(QSize(copy->Fractal->Width, copy->Fractal->Height), QSize(120, 80));
    // The duplicate gets its own untitled caption and is not a second window of the same file.
    EXPECT_NE(copy->windowTitle(), first->windowTitle()); // its own untitled caption
    EXPECT_FALSE(copy->Modified);
    // With FRSSize off the copy has the default size.
    MainSettings().FRSSize = false;
    // The copy made just before is active; the original is activated again so that it is the one
    // duplicated.
    Activate(first);
    form->Command("tbDuplicate")->trigger();
    int w = 0, h = 0;
    // With FRSSize off the copy gets the default size, read from the same function the program
    // uses.
    GetDefaultImageSize(w, h);
    EXPECT_EQ(QSize(form->ActiveFractalForm()->Fractal->Width, form->ActiveFractalForm()->Fractal->Height), QSize(w, h));
    EXPECT_TRUE(prompts.calls().empty());
}

TEST_F(Commands, OpenAsNewOfTheSelectionDialogAddsAWindowToTheMdiArea)
{
    const int savedW = DefaultImageWidth, savedH = DefaultImageHeight;
    // A 16 x 16 default keeps the real windows' renders small; the old values are put back at the
    // end.
    DefaultImageWidth = DefaultImageHeight = 16;
    RegisterMandelForm();
    RegisterSelectionDialog();
    form->Command("sbNewMandel")->trigger();
    TCustomFractalForm *first = form->ActiveFractalForm();
    ASSERT_NE(first, nullptr);
    // The dialog runs; the user picks "Open as new" and then cancels the dialog.
    prompts.dialog([](QDialog &d) {
        auto &dialog = static_cast<TSelectForm &>(d);
        dialog.Preview->Params.MaxIter = 8;
        dialog.BitBtn1->click();
        return int(QDialog::Rejected);
    });
    // The selection request goes to the first window as a message, the same way the tbSelect
    // command sends it.
    SendUmMessage(first->Handle(), UM_SELECT_FRACTAL);
    EXPECT_TRUE(prompts.allAnswersUsed());
    ASSERT_EQ(form->MdiArea()->subWindowList().size(), 2);
    TCustomFractalForm *added = form->ActiveFractalForm();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, first);
    EXPECT_TRUE(form->FractalWindows().contains(added));
    // The new window is the MDI area's current subwindow, so it has really been added and
    // activated there.
    EXPECT_EQ(qobject_cast<QMdiSubWindow *>(added->parentWidget()), form->MdiArea()->currentSubWindow());
    EXPECT_TRUE(Enabled("mnSaveImage")); // the document commands follow the new window
    // The preview is stopped and the dialog freed before the service is unregistered, and the
    // default size is put back last.
    SelectionDialog()->Preview->Stop();
    FreeSelectionDialog();
    RegisterService<IEscapeTimeDialogs>(nullptr);
    DefaultImageWidth = savedW;
    DefaultImageHeight = savedH;
}

// ---- commands ----------------------------------------------------------------------------------------

TEST_F(Commands, CommandStatesFollowTheActiveWindow)
{
    // These need some fractal window; kind items stay off until a window's kind switches them on;
    // the tools work with none.
    const char *documentItems[] = {"mnSaveSpot2", "mnSaveSpot", "mnSigntext", "mnSaveImage", "tbExport",
                                   "mnClipboard", "mnPrint", "tbStop", "tbFullSet", "tbZoomIn", "tbZoomOut",
                                   "tbDuplicate", "tbSelect", "tbTextures", "tbFilters", "mnSize640x480",
                                   "tbLastDim", "mnCustomSize", "mnWlpTile"};
    const char *kindItems[] = {"tbUndo", "tbRedo", "tbSmooth", "tbColorCtrl", "tbLoadPalette", "tbSavePalette",
                               "tbLandscape", "tbJuliaWind", "tbAntiAlias0", "tbHistogram", "tbMedian", "mnAttr01",
                               "tbAttrIter", "tbPSize", "tbCentering", "tbRotate1", "tbRotate50", "tbAnim1", "tbAnim9"};
    // The tools of the main window need no fractal window.
    const char *toolItems[] = {"tbFileBrowser", "tbBatchRender", "mnPlayMovie", "mnLoadSpot"};
    auto expectAll = [&](bool documentOn) {
        for (const char *n : documentItems)
            EXPECT_EQ(Enabled(n), documentOn) << n;
        for (const char *n : kindItems)
            EXPECT_FALSE(Enabled(n)) << n;
        for (const char *n : toolItems)
            EXPECT_TRUE(Enabled(n)) << n;
        // The whole Size menu is enabled or disabled with the document commands.
        EXPECT_EQ(form->Menu("Size")->menuAction()->isEnabled(), documentOn);
    };
    expectAll(false);

    TCustomFractalForm *a = form->OpenFile(Spot("a.frs"));
    expectAll(true);
    // A kind switches its own commands on and sets their down state.
    form->SetCommandState("tbSmooth", true);
    form->SetCommandDown("tbSmooth", true);
    form->SetCommandState("tbAntiAlias2", true);
    form->SetCommandDown("tbAntiAlias2", true);
    EXPECT_TRUE(Enabled("tbSmooth"));
    EXPECT_TRUE(form->CommandDown("tbSmooth"));
    form->SetCommandDown("tbAntiAlias2", false);
    EXPECT_FALSE(form->CommandDown("tbAntiAlias2"));
    // Left down so that the next activation must release it.
    form->SetCommandDown("tbAntiAlias2", true);

    // Another window becomes active: the first one's kind commands are gone and released.
    TCustomFractalForm *b = form->OpenFile(Spot("b.frs"));
    EXPECT_EQ(form->ActiveFractalForm(), b);
    expectAll(true);
    // Activating another window releases the down state that the first window's kind had set.
    EXPECT_FALSE(form->CommandDown("tbSmooth"));
    EXPECT_FALSE(form->CommandDown("tbAntiAlias2"));
    // Undo follows the active window's history.
    a->PushUndo();
    Activate(a);
    EXPECT_TRUE(Enabled("tbUndo"));
    Activate(b);
    EXPECT_FALSE(Enabled("tbUndo"));

    // The last window closes: everything off, the status panels cleared.
    for (TCustomFractalForm *w : form->FractalWindows()) {
        // Marked unmodified so that closing does not ask about saving.
        w->Modified = false;
        qobject_cast<QMdiSubWindow *>(w->parentWidget())->close();
    }
    FlushDeletes();
    expectAll(false);
    // Status panel 7 is emptied when the last window closes.
    EXPECT_TRUE(form->StatusPanel(7)->text().isEmpty());
}

TEST_F(Commands, CommandsReachTheActiveWindowWithTheirMessages)
{
    struct Case
    {
        const char *item;
        int message;
        qintptr wParam, lParam;
        bool kindItem; // switched on by the window kind
    } cases[] = {
        {"mnSaveSpot2", UM_SAVE_SPOT, 1, 0, false},     {"mnSaveSpot", UM_SAVE_SPOT, 2, 0, false},
        {"mnSigntext", UM_PROJECT_INFO, 0, 0, false},   {"mnSaveImage", UM_SAVE_IMAGE, 0, 0, false},
        {"tbExport", UM_EXPORT_GRAYMAP, 0, 0, false},   {"mnClipboard", UM_COPY_IMAGE, 0, 0, false},
        {"mnPrint", UM_PRINT, 0, 0, false},             {"tbSelect", UM_SELECT_FRACTAL, 0, 0, false},
        {"tbTextures", UM_TEXTURES, 0, 0, false},       {"tbFilters", UM_FILTERS, 0, 0, false},
        {"tbZoomIn", UM_ZOOM, 1, 0, false},             {"tbZoomOut", UM_ZOOM, 2, 0, false},
        {"tbFullSet", UM_ZOOM, 3, 0, false},            {"tbLastDim", UM_ZOOM, 4, 0, false},
        {"tbStop", UM_RENDER_COMMAND, 5, 0, false},     {"mnSize1024x768", UM_SET_IMAGE_SIZE, 1024, 768, false},
        {"mnSize64x64", UM_SET_IMAGE_SIZE, 64, 64, false},
        {"tbSmooth", UM_RENDER_COMMAND, 1, 0, true},    {"tbMedian", UM_RENDER_COMMAND, 2, 0, true},
        {"tbHistogram", UM_RENDER_COMMAND, 3, 0, true}, {"tbAntiAlias0", UM_RENDER_COMMAND, 4, 0, true},
        {"tbAntiAlias3", UM_RENDER_COMMAND, 4, 3, true},
        {"tbColorCtrl", UM_COLOR_CONTROL, 0, 0, true},  {"tbLoadPalette", UM_LOAD_PALETTE, 0, 0, true},
        {"tbSavePalette", UM_SAVE_PALETTE, 0, 0, true}, {"tbLandscape", UM_LANDSCAPE, 0, 0, true},
        {"tbJuliaWind", UM_JULIA_WINDOW, 0, 0, true},   {"mnAttr07", UM_ATTR_FORMULA, 7, 0, true},
        {"mnAttr13", UM_ATTR_FORMULA, 13, 0, true},     {"tbCentering", UM_CENTERING, 1, 0, true},
        {"tbPSize", UM_POINT_SIZE, 0, 0, true},         {"tbAnim1", UM_ZOOM_ANIMATION, 0, 0, true},
        {"tbAnim2", UM_ITERATION_CLIP, 0, 0, true},     {"tbAnim5", UM_PARAMS_ANIMATION, 0, 0, true},
        {"tbAnim6", UM_IFS_ANIMATION, 0, 0, true},      {"tbAnim7", UM_QUAT_ROTATION, 0, 0, true},
        {"tbAnim8", UM_ATTR_ROTATION, 0, 0, true},      {"tbAnim9", UM_ATTR_MORPH, 0, 0, true},
        {"tbRedo", UM_REDO, 0, 0, true},
    };
    // Returns 0 when there is no active window to send to.
    EXPECT_EQ(form->SendToActive(UM_ZOOM, 1), 0); // no window: nothing to send to
    form->OpenFile(Spot("a.frs"));
    TRecForm *other = Active();
    form->OpenFile(Spot("b.frs"));
    TRecForm *w = Active();
    ASSERT_TRUE(w && other && w != other);
    // With swallow on, each command is recorded and answered here, so no dialog or save runs.
    w->swallow = true;
    for (const Case &c : cases) {
        w->received.clear();
        // Kind commands are off until a kind switches them on; a disabled action would not fire.
        if (c.kindItem)
            form->SetCommandState(c.item, true);
        form->Command(c.item)->trigger();
        // Each command sends exactly one recorded message, and only to the active window.
        ASSERT_EQ(w->received.size(), 1u) << c.item;
        EXPECT_EQ(w->received[0], std::make_tuple(c.message, c.wParam, c.lParam)) << c.item;
    }
    // The inactive window got nothing from the commands; all it holds are the render commands that
    // followed its opening.
    for (const auto &r : other->received)
        EXPECT_EQ(std::get<0>(r), int(UM_RENDER_COMMAND)); // only the refresh after opening

    // A double click on the sign panel edits the project information.
    w->received.clear();
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Status panel 4 is the sign panel; a double click on it sends the project information
    // request.
    QCoreApplication::sendEvent(form->StatusPanel(4), &click);
    ASSERT_EQ(w->received.size(), 1u);
    EXPECT_EQ(w->received[0], std::make_tuple(int(UM_PROJECT_INFO), qintptr(0), qintptr(0)));

    // The stop image turns Start into Stop.
    form->SetStartStopCommand("Stop rendering", QKeySequence(Qt::Key_Escape), kImageStopRendering);
    w->received.clear();
    form->Command("tbStop")->trigger();
    ASSERT_EQ(w->received.size(), 1u);
    EXPECT_EQ(w->received[0], std::make_tuple(int(UM_RENDER_COMMAND), qintptr(6), qintptr(0)));

    // Iteration counts from the attractor combo.
    const std::pair<QString, int> counts[] = {{"     200 000", 200000},
                                             {QString::fromUtf8("  1\u00A0000 000"), 1000000},
                                             {"1,500", 1500},
                                             {"many", 200000},
                                             {"", 200000}};
    for (const auto &[text, value] : counts)
        EXPECT_EQ(TMVMainForm::IterationsFromText(text), value) << text.toStdString();
    form->SetCommandState("tbAttrIter", true);
    EXPECT_TRUE(form->IterationsCombo()->isEnabled());
    // The combo has 17 entries and starts at 200000.
    EXPECT_EQ(form->IterationsCombo()->count(), 17);
    EXPECT_EQ(TMVMainForm::IterationsFromText(form->IterationsCombo()->currentText()), 200000);
    w->received.clear();
    // activated is emitted by hand because setCurrentIndex does not send it; entry 7 sends 1000000
    // iterations.
    form->IterationsCombo()->setCurrentIndex(7);
    emit form->IterationsCombo()->activated(7);
    ASSERT_EQ(w->received.size(), 1u);
    EXPECT_EQ(w->received[0], std::make_tuple(int(UM_ATTR_ITERATIONS), qintptr(1000000), qintptr(0)));
}

TEST_F(Commands, CtrlKeypadKeysReachTheZoomCommands)
{
    // Key presses as X11 delivers them (with the keypad modifier), to the active window.
    form->show();
    form->OpenFile(Spot("a.frs"));
    TRecForm *w = Active();
    ASSERT_NE(w, nullptr);
    w->swallow = true;
    const std::pair<Qt::Key, qintptr> keys[] = {{Qt::Key_Plus, 1}, {Qt::Key_Minus, 2}};
    for (const auto &[key, zoom] : keys) {
        w->received.clear();
        // Ctrl with the keypad modifier is the form a keypad key arrives in, and it reaches the
        // zoom command from inside the fractal window.
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::KeypadModifier);
        QCoreApplication::sendEvent(w, &press);
        ASSERT_EQ(w->received.size(), 1u) << key;
        EXPECT_EQ(w->received[0], std::make_tuple(int(UM_ZOOM), zoom, qintptr(0)));
    }
    // The main row's "+" is no zoom command; nor is a keypad key of a disabled command.
    w->received.clear();
    // Ctrl and "+" from the main row carry no keypad modifier and do not zoom.
    QKeyEvent mainRow(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &mainRow);
    // With tbZoomIn disabled, its keypad key sends nothing either.
    form->Command("tbZoomIn")->setEnabled(false);
    QKeyEvent disabled(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QCoreApplication::sendEvent(w, &disabled);
    for (const auto &r : w->received)
        EXPECT_NE(std::get<0>(r), int(UM_ZOOM));
    form->hide();
}

TEST_F(Commands, TheEscapeTimeWindowSwitchesItsOwnCommandsOn)
{
    // The real escape-time window class, so the kind's own command switching is tested.
    RegisterFractalFormClass(TDocumentKind::Mandel, T_MandelForm::Class());
    // FRSSize on lets the spot's 16 x 16 drawing size apply.
    MainSettings().FRSSize = true;
    const QString spot = dir.filePath("small.frs");
    WriteFile(spot, "[Fractal]\nNumber=0\nMaxIter=20\n[DrawSize]\nX_Size=16\nY_Size=16\n");
    TCustomFractalForm *w = form->OpenFile(spot);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(QSize(w->Fractal->Width, w->Fractal->Height), QSize(16, 16));
    for (const char *on : {"tbStop", "tbSmooth", "tbColorCtrl", "tbLoadPalette", "tbJuliaWind", "tbAntiAlias0",
                           "tbHistogram", "tbMedian", "tbAnim1", "tbAnim2", "tbAnim5"})
        EXPECT_TRUE(Enabled(on)) << on;
    // Attractor and quaternion commands stay off for an escape-time window.
    for (const char *off : {"tbAttrIter", "tbPSize", "tbCentering", "tbAnim6", "tbAnim9", "tbRotate1", "mnAttr01"})
        EXPECT_FALSE(Enabled(off)) << off;
    // The smoothing item's down state is what the window gives its document.
    auto *doc = dynamic_cast<TMandelFractal *>(w->Fractal.get());
    ASSERT_NE(doc, nullptr);
    // Smoothing is read before triggering, so the check works whatever the document starts with.
    const bool before = doc->Params.Smoothing;
    form->Command("tbSmooth")->trigger();
    EXPECT_EQ(doc->Params.Smoothing, !before);
    // The down state matches the document's flag after the toggle.
    EXPECT_EQ(form->CommandDown("tbSmooth"), doc->Params.Smoothing);

    // A broken spot through the real window: the document's message, no second window.
    const QString broken = dir.filePath("broken.frs");
    // W_Coord holds text where a number belongs.
    WriteFile(broken, "[Fractal]\nNumber=0\nW_Coord=wide\n[DrawSize]\nX_Size=16\nY_Size=16\n");
    EXPECT_EQ(form->OpenFile(broken), nullptr);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].endsWith("Unable to load the project !"));
    FlushDeletes();
    EXPECT_EQ(form->FractalWindows(), QList<TCustomFractalForm *>{w});
    // The failed load leaves the existing window's commands as they were.
    EXPECT_TRUE(Enabled("tbSmooth"));
    // The real document may still be rendering; it is stopped before the window is torn down.
    w->Fractal->Stop();
}

TEST_F(Commands, SizeMenuMarksTheActiveSizeAndTheCustomSizeDialog)
{
    TCustomFractalForm *a = form->OpenFile(Spot("a.frs"));
    TCustomFractalForm *b = form->OpenFile(Spot("b.frs"));
    // 333 x 333 is no menu entry, so the custom item is checked.
    SendUmMessage(b->Handle(), UM_SET_IMAGE_SIZE, 333, 333);
    form->UpdateSizeMenu();
    EXPECT_TRUE(form->Command("mnCustomSize")->isChecked());
    SendUmMessage(b->Handle(), UM_SET_IMAGE_SIZE, 640, 480);
    form->UpdateSizeMenu();
    EXPECT_TRUE(form->Command("mnSize640x480")->isChecked());
    EXPECT_FALSE(form->Command("mnCustomSize")->isChecked());

    // The dialog starts from the active window's size; 1 sizes that window, 10 every window.
    QSize shown;
    int answer = 1;
    // A fake size dialog: it records the size it is shown, answers 500 x 400 and returns the
    // chosen code.
    struct SizeDialog : IImageSizeDialog
    {
        std::function<int(int &, int &)> run;
        int Run(QWidget *, int &w, int &h) override { return run(w, h); }
    };
    auto dialog = std::make_shared<SizeDialog>();
    dialog->run = [&](int &w, int &h) {
        shown = QSize(w, h);
        w = 500;
        h = 400;
        return answer;
    };
    RegisterService<IImageSizeDialog>(dialog);
    // Disabling and enabling again recomputes the Custom item now that a dialog service is
    // registered.
    form->DisableDocumentCommands();
    form->EnableDocumentCommands();
    ASSERT_TRUE(Enabled("mnCustomSize"));
    form->Command("mnCustomSize")->trigger();
    // The dialog starts from the active window b, last set to 640 x 480.
    EXPECT_EQ(shown, QSize(640, 480));
    EXPECT_EQ(QSize(b->Fractal->Width, b->Fractal->Height), QSize(500, 400));
    // Answer 1 sizes only the active window, so a keeps its own size.
    EXPECT_NE(QSize(a->Fractal->Width, a->Fractal->Height), QSize(500, 400));
    // Answer 10 sizes every window, so a becomes 500 x 400 as well.
    answer = 10;
    form->Command("mnCustomSize")->trigger();
    EXPECT_EQ(QSize(a->Fractal->Width, a->Fractal->Height), QSize(500, 400));
    // Answer 0 is a cancel: b keeps the 64 x 64 it was just given.
    answer = 0;
    SendUmMessage(b->Handle(), UM_SET_IMAGE_SIZE, 64, 64);
    form->Command("mnCustomSize")->trigger();
    EXPECT_EQ(QSize(b->Fractal->Width, b->Fractal->Height), QSize(64, 64));
}

TEST_F(Commands, WindowMenuAndCloseAllInactive)
{
    TCustomFractalForm *a = form->OpenFile(Spot("a.frs"));
    form->OpenFile(Spot("b.frs"));
    TCustomFractalForm *c = form->OpenFile(Spot("c.frs"));
    // a is modified, so its entry ends with "*".
    a->SetModified(true);
    Activate(c);
    form->RebuildWindowMenu();
    QStringList entries;
    bool firstChecked = false;
    const QList<QAction *> actions = form->Menu("Window")->actions();
    for (QAction *act : actions)
        if (act->text().startsWith('&') && act->text().at(1).isDigit()) {
            if (entries.isEmpty())
                firstChecked = act->isChecked();
            entries << act->text();
        }
    const QList<TCustomFractalForm *> order = form->FractalWindows();
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i], QString("&%1  %2%3").arg(i).arg(order[i]->windowTitle(), order[i] == a ? "*" : ""));
    EXPECT_TRUE(firstChecked);
    // A second rebuild replaces the entries, so the action count stays the same.
    form->RebuildWindowMenu(); // rebuilt, not appended
    EXPECT_EQ(form->Menu("Window")->actions().size(), actions.size());

    // No leaves everything; Yes closes every window but the active one (a changed one asks).
    prompts.answer(PromptAnswer::No);
    form->CloseAllInactive();
    EXPECT_EQ(form->FractalWindows().size(), 3);
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "Do you want to close all unactive windows ?");
    EXPECT_EQ(prompts.calls()[0].caption, "Morvelle 2.02 ");
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Question);
    // Yes closes the inactive windows; the following No answers the save question for the modified
    // a, which then closes unsaved.
    prompts.answer(PromptAnswer::Yes).answer(PromptAnswer::No); // No: do not save a
    form->CloseAllInactive();
    FlushDeletes();
    EXPECT_EQ(form->FractalWindows(), QList<TCustomFractalForm *>{c});
    EXPECT_EQ(form->ActiveFractalForm(), c);
    // With only the active window left, Yes closes nothing more.
    prompts.answer(PromptAnswer::Yes);
    form->CloseAllInactive();
    FlushDeletes();
    EXPECT_EQ(form->FractalWindows(), QList<TCustomFractalForm *>{c});
}

TEST_F(Commands, RotationButtonsCanBeUndone)
{
    // Ctrl with Shift gives the largest step, Shift alone the smallest, and no modifier a step
    // between them.
    EXPECT_DOUBLE_EQ(TMVMainForm::RotationStep(Qt::ControlModifier | Qt::ShiftModifier), 0.08726646);
    EXPECT_DOUBLE_EQ(TMVMainForm::RotationStep(Qt::ShiftModifier), 0.017453292);
    EXPECT_DOUBLE_EQ(TMVMainForm::RotationStep(Qt::NoModifier), 0.04363323);

    RegisterFractalFormClass(TDocumentKind::Attractor, TCustomFractalForm::ClassOf<TRotForm>("TRotForm"));
    // The attractor kind becomes turnable; its reset function puts both view angles back to 0.
    SetRotation(TDocumentKind::Attractor, {false, [](TCustomFractal &d) {
                                               d.ViewX = 0;
                                               d.ViewY = 0;
                                           }});
    TCustomFractalForm *w = form->NewFractalWindow(TDocumentKind::Attractor);
    ASSERT_NE(w, nullptr);
    TCustomFractal &d = *w->Fractal;
    d.ViewX = 1;
    d.ViewY = 1;
    // The same value as the Ctrl-Shift step, as a float, since the view fields are floats.
    const float s = 0.08726646f;
    struct Case
    {
        int tag;
        float dx, dy; // vertical, minus horizontal
    } cases[] = {{1, -s, s}, {2, -s, 0}, {3, -s, -s}, {4, 0, -s}, {5, 0, s}, {6, s, s}, {7, s, 0}, {8, s, -s}};
    for (const Case &c : cases) {
        // The values before the turn are kept as they are, so the undo check compares exactly.
        const long double x = d.ViewX, y = d.ViewY;
        // Ctrl alone gives the step s here.
        form->RotateActive(c.tag, Qt::ControlModifier);
        EXPECT_EQ(d.ViewX, x + c.dx) << c.tag;
        EXPECT_EQ(d.ViewY, y + c.dy) << c.tag;
        // Undo gives back the state before the turn.
        SendUmMessage(w->Handle(), UM_UNDO);
        EXPECT_EQ(d.ViewX, x) << c.tag;
        EXPECT_EQ(d.ViewY, y) << c.tag;
    }
    // Tag 50 runs the kind's reset: ViewX goes from 1 to 0, and undo brings back 1.
    form->RotateActive(50, Qt::NoModifier);
    EXPECT_EQ(d.ViewX, 0);
    SendUmMessage(w->Handle(), UM_UNDO);
    EXPECT_EQ(d.ViewX, 1);

    // A window of another kind is not turned.
    TCustomFractalForm *m = form->NewFractalWindow(TDocumentKind::Mandel);
    const long double x = m->Fractal->ViewX;
    // The escape-time kind has an empty rotation, so it is neither turned nor given an undo step.
    form->RotateActive(2, Qt::NoModifier);
    EXPECT_EQ(m->Fractal->ViewX, x);
    EXPECT_TRUE(m->UndoList.isEmpty());
}

TEST_F(Commands, RotationBarFollowsItsToggleAndTheWindowKind)
{
    RegisterFractalFormClass(TDocumentKind::Attractor, TCustomFractalForm::ClassOf<TRotForm>("TRotForm"));
    SetRotation(TDocumentKind::Attractor, {false, [](TCustomFractal &) {}});
    QToolBar *bar = form->ToolBar("3D rotation");
    TCustomFractalForm *turnable = form->NewFractalWindow(TDocumentKind::Attractor);
    // The bar needs both a turnable active window and the mnTools toggle.
    EXPECT_FALSE(bar->isVisible()); // not wanted yet
    form->Command("mnTools")->trigger();
    EXPECT_TRUE(MainSettings().ToolsWindowVisible);
    EXPECT_TRUE(bar->isVisible());
    TCustomFractalForm *flat = form->NewFractalWindow(TDocumentKind::Mandel);
    // A flat window hides the bar while the toggle stays on; activating the turnable one shows it
    // again.
    EXPECT_FALSE(bar->isVisible());
    Activate(turnable);
    EXPECT_TRUE(bar->isVisible());
    // Closing the bar itself releases the toggle and the setting.
    bar->close();
    EXPECT_FALSE(form->Command("mnTools")->isChecked());
    EXPECT_FALSE(MainSettings().ToolsWindowVisible);
    Activate(flat);
    Activate(turnable);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(Commands, JpegQualityPopupSetsTheQualityInStepsOfFive)
{
    const int saved = FractalSettings().JpegQuality;
    FractalSettings().JpegQuality = 80;
    QPointer<QWidget> popup = form->ShowJpegQualityPopup(QPoint(10, 10));
    ASSERT_TRUE(popup);
    // The popup is 80 x 196.
    EXPECT_EQ(popup->size(), QSize(80, 196));
    auto *bar = popup->findChild<QSlider *>();
    ASSERT_NE(bar, nullptr);
    // The slider counts in steps of five: quality 80 shows as 16, and value 7 stores 35.
    EXPECT_EQ(bar->value(), 16);
    bar->setValue(7);
    EXPECT_EQ(FractalSettings().JpegQuality, 35);
    popup->close();
    FlushDeletes();
    // Closing deletes the popup once deferred deletions run, so the QPointer becomes null.
    EXPECT_FALSE(popup);
    FractalSettings().JpegQuality = 62; // 12.4 rounds to 12
    popup = form->ShowJpegQualityPopup(QPoint(10, 10));
    // 62 / 5 = 12.4, which shows as 12.
    EXPECT_EQ(popup->findChild<QSlider *>()->value(), 12);
    popup->close();
    // The stored quality is a shared setting, put back for later tests.
    FractalSettings().JpegQuality = saved;
}

TEST_F(Commands, PreferencesWithoutTheirDialogAreAProgrammingError)
{
    // No preferences dialog is registered, so the command shows an internal error message.
    form->Command("System1")->trigger();
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_TRUE(prompts.calls()[0].text.startsWith("Internal error: no implementation of"));
}

TEST_F(Commands, JpegQualitySliderStoresWhatItsLabelsSay)
{
    // "0" stands at the top of the slider, "100" at the bottom: a click at either end sets
    // the quality its label shows.
    const int saved = FractalSettings().JpegQuality;
    FractalSettings().JpegQuality = 50;
    QPointer<QWidget> popup = form->ShowJpegQualityPopup(QPoint(10, 10));
    ASSERT_TRUE(popup);
    auto *bar = popup->findChild<QSlider *>();
    ASSERT_NE(bar, nullptr);
    const auto click = [&](int y) {
        const QPoint p(bar->width() / 2, y);
        // The mouse button that this style uses to jump the slider to the click point.
        const Qt::MouseButton b = Qt::MouseButton(bar->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), bar->mapToGlobal(QPointF(p)), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), bar->mapToGlobal(QPointF(p)), b, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
    };
    // Near the bottom the slider stores 100 and at the top 0, the reverse of a plain vertical
    // slider.
    click(bar->height() - 2);
    EXPECT_EQ(FractalSettings().JpegQuality, 100);
    click(1);
    EXPECT_EQ(FractalSettings().JpegQuality, 0);
    popup->close();
    FractalSettings().JpegQuality = saved;
}

TEST_F(Commands, MenusHoldTheirItemsInOrder)
{
    auto texts = [&](const char *menu) {
        QStringList out;
        for (QAction *a : form->Menu(menu)->actions())
            out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    };
    EXPECT_EQ(texts("Edit"), QStringList({"&Undo", "R&edo", "|", "&Default view", "|", "Zoom in", "Zoom &out", "|",
                                          "Copy to clipboard", "Duplicate fractal"}));
    EXPECT_EQ(texts("Window").mid(0, 5), QStringList({"Close &all inactive", "|", "&Cascade", "&Tile", "|"}));
    const QStringList size = texts("Size");
    // 24 size entries, then a separator, Custom, another separator and the back-to-last-size item.
    ASSERT_EQ(size.size(), 28);
    EXPECT_EQ(size.first(), "64 x 64");
    EXPECT_EQ(size[23], "1600 x 1600");
    EXPECT_EQ(size.mid(24), QStringList({"|", "&Custom...", "|", "Back to last image size"}));
    // The Attractor menu's captions are the attractor map table's.
    const QList<QAction *> attractors = form->Menu("Attractor")->actions();
    ASSERT_EQ(attractors.size(), 13);
    for (int i = 0; i < 13; ++i) {
        // Captions come from the attractor map table, and AttractorFormulaNames returns the same
        // list in the same order.
        EXPECT_EQ(attractors[i]->text(), QString::fromLatin1(AttractorMapTable[i].Caption)) << i;
        EXPECT_EQ(AttractorFormulaNames()[i], attractors[i]->text()) << i;
    }
    EXPECT_EQ(attractors[12]->text(), "13. X*Cos + Y*Cos + Z*Cos + X*Y*Z");
    EXPECT_EQ(form->Command("mnSize200x200")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_2));
    EXPECT_EQ(form->Command("mnSigntext")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_EQ(form->Command("sbNewMandel")->toolTip(), "New 2D fractal (Mandelbrot, Julia, ets...)");
    EXPECT_EQ(form->Command("tbSelect")->toolTip(), "Select fractal");
    EXPECT_EQ(form->Command("mnPrnSetup")->toolTip(), "Printer setup");
    // The rotation bar starts hidden in a new main window.
    EXPECT_EQ(form->ToolBar("3D rotation")->isVisible(), false);
}

} // namespace
