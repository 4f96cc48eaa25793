// Every command reaches its tool: the whole program's modules registered as mv registers them,
// a window of every kind, and every enabled command of the main window's menus and toolbars
// triggered on it. The prompts answer nothing (every question is refused, every file request
// and dialog cancelled), so nothing blocks. A command fails the walk when it says that
// something comes later or reports a missing registration, or when it does nothing at all that
// the user could see (an empty service method).
#include "app/appmodules.h"
#include "app/customfractalform.h"
#include "app/mvmainform.h"
#include "app/services.h"
#include "engine/basefractal.h"
#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/threadmanager.h"
#include "kinds/kindsmodules.h"
#include "production/productionmodules.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSet>
#include <QToolBar>
#include <QUrl>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// Takes what QDesktopServices would hand to an outside program (the help file).
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Commands the walk does not trigger, each with its reason.
bool Skipped(const QString &id)
{
    return id == "mnExit"; // ends the program (its own tests run the exit road)
}

// Commands that, from a freshly rendered window, may leave nothing to see: they do their work
// only in another state, which their own tests cover.
bool MayShowNothing(const QString &id)
{
    static const QSet<QString> ids = {
        "mnCloseWnd",   // with one window there is no inactive one to close
        "tbFullSet",    // the window already shows its default view
        "tbLastDim",    // there is no earlier image size to go back to
        "tbAntiAlias0", // antialiasing is already off
        "tbRedo",       // nothing was undone
        "mnTile",       // one window: tiling and cascading may leave it where it is
        "mnCascade",
        "tbResetToolbar", // the bars already stand in their design layout
    };
    return ids.contains(id);
}

// What a user could see of the program: compared before and after a command.
struct Snapshot
{
    size_t prompts = 0;
    QSet<QWidget *> windows; // visible top-level windows
    QByteArray document;     // the document stream
    QSize image;
    bool running = false;
    int renders = 0;
    int undo = 0;
    bool modified = false;
    QList<bool> checked;     // every command's check state
    QList<bool> shown;       // the main window's bars and panels
    QList<QRect> subWindows; // the MDI sub-windows' places and states
    qint64 clipboard = 0;
    int urls = 0;

    bool operator==(const Snapshot &o) const
    {
        return prompts == o.prompts && windows == o.windows && document == o.document && image == o.image &&
               running == o.running && renders == o.renders && undo == o.undo && modified == o.modified && checked == o.checked &&
               shown == o.shown && subWindows == o.subWindows && clipboard == o.clipboard && urls == o.urls;
    }
};

class CommandWalk : public MainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAppModules();
        RegisterKindsModules();
        RegisterProductionModules();
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        if (!ThreadManager())
            InitThreadManager();
        WriteIni("[PaintBox]\nWidth=24\nHeight=24\n");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        NewMainForm();
        form->show();
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        CloseExtraWindows(nullptr);
        CloseMainForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowTest::TearDown();
    }

    // Every command of the menus (with their submenus) and the toolbars, once each, in order.
    QList<QAction *> Commands() const
    {
        QList<QAction *> out;
        QSet<QAction *> seen;
        std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &actions) {
            for (QAction *a : actions) {
                if (a->isSeparator() || seen.contains(a))
                    continue;
                seen.insert(a);
                if (QMenu *m = a->menu()) {
                    walk(m->actions());
                } else if (!a->objectName().isEmpty()) {
                    out << a;
                }
            }
        };
        walk(form->menuBar()->actions());
        for (QToolBar *bar : form->findChildren<QToolBar *>())
            walk(bar->actions());
        return out;
    }

    Snapshot Take(TCustomFractalForm *window) const
    {
        Snapshot s;
        s.prompts = prompts.calls().size();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                s.windows.insert(w);
        if (TCustomFractal *d = window->Fractal.get()) {
            s.document = d->SaveStreamBytes();
            s.image = QSize(d->Width, d->Height);
            s.running = d->IsRunning();
        }
        s.renders = renders;
        s.undo = window->UndoIndex;
        s.modified = window->Modified;
        for (QAction *a : form->findChildren<QAction *>())
            s.checked << a->isChecked();
        for (QWidget *w : form->findChildren<QWidget *>())
            if (w->parentWidget() == form || qobject_cast<QToolBar *>(w))
                s.shown << w->isVisible();
        for (QMdiSubWindow *sub : form->MdiArea()->subWindowList())
            s.subWindows << QRect(sub->geometry().topLeft(), QSize(sub->width(), int(sub->windowState())));
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
        s.clipboard = clip ? QGuiApplication::clipboard()->image().cacheKey() + clip->formats().size() : 0;
        s.urls = static_cast<int>(urls.urls.size());
        return s;
    }

    // Closes what a command opened beside the window under test: other fractal windows and
    // other top-level windows (tool windows, popups), then makes the window active again.
    void CloseExtraWindows(TCustomFractalForm *keep)
    {
        if (!form)
            return;
        for (TCustomFractalForm *w : form->FractalWindows())
            if (w != keep) {
                if (w->Fractal)
                    w->Fractal->Stop();
                w->Modified = false;
                w->parentWidget()->close();
            }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != form && !w->isAncestorOf(form))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (keep)
            form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(keep->parentWidget()));
    }

    // Triggers every enabled command on a new window of the kind.
    void Walk(TDocumentKind kind)
    {
        TCustomFractalForm *window = form->NewFractalWindow(kind);
        ASSERT_NE(window, nullptr);
        QPointer<TCustomFractalForm> guard(window);
        // Renders that start and end within one command leave the image as it was: counted.
        if (auto *d = dynamic_cast<TBaseFractal *>(window->Fractal.get()))
            d->OnStart = [this, own = d->OnStart](TCustomFractal *doc) {
                if (own)
                    own(doc);
                ++renders;
            };
        int walked = 0;
        for (QAction *a : Commands()) {
            const QString id = a->objectName();
            if (Skipped(id))
                continue;
            ASSERT_TRUE(guard) << "the window went away before " << id.toStdString();
            if (window->Fractal) {
                window->Fractal->Stop();
                WaitForRender(window->Fractal.get());
            }
            if (!a->isEnabled())
                continue;
            ++walked;
            const Snapshot before = Take(window);
            Trigger(a);
            const Snapshot after = Take(window);
            for (size_t i = before.prompts; i < prompts.calls().size(); ++i) {
                const QString &text = prompts.calls()[i].text;
                EXPECT_FALSE(text.contains("comes later") || text.contains("yet:") ||
                             text.contains("does not have it yet") || text.startsWith("Internal error"))
                    << id.toStdString() << ": " << text.toStdString();
            }
            if (!MayShowNothing(id)) {
                EXPECT_FALSE(before == after) << id.toStdString() << " did nothing";
            }
            CloseExtraWindows(window);
        }
        EXPECT_GT(walked, 40);
        if (window->Fractal)
            window->Fractal->Stop();
    }

    // A command as the user gives it: a box on a toolbar (the attractor iterations) by choosing
    // another of its items, every other command by triggering it.
    static void Trigger(QAction *a)
    {
        auto *boxAction = qobject_cast<QWidgetAction *>(a);
        if (auto *box = boxAction ? qobject_cast<QComboBox *>(boxAction->defaultWidget()) : nullptr) {
            const int other = box->currentIndex() == 0 ? 1 : 0;
            box->setCurrentIndex(other);
            emit box->activated(other);
        } else {
            a->trigger();
        }
    }

    UrlCatcher urls;
    int renders = 0;
};

TEST_F(CommandWalk, EscapeTimeWindow) { Walk(TDocumentKind::Mandel); }
TEST_F(CommandWalk, IFSWindow) { Walk(TDocumentKind::IFS); }
TEST_F(CommandWalk, AttractorWindow) { Walk(TDocumentKind::Attractor); }
TEST_F(CommandWalk, QuaternionWindow) { Walk(TDocumentKind::Quat); }
TEST_F(CommandWalk, OrbitWindow) { Walk(TDocumentKind::Orbit); }

} // namespace

#include "commandwalk_test.moc"
