#include "app/modaldialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {

bool IsPassingWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen;
}

// A window the dialog opened beside itself (the parameter plane, the light position pad): a
// top-level window made with the dialog as its parent, not a dialog of its own.
bool IsWindowOfTheDialog(const QWidget *w, const QWidget *dialog)
{
    return w != dialog && w->isWindow() && w->parentWidget() && w->parentWidget()->window() == dialog &&
           !qobject_cast<const QDialog *>(w) && !IsPassingWindow(w);
}

// The windows that go down and come back with a modal dialog: the program's other visible
// top-level windows, without the small passing ones (menus, hints), without the dialog's own
// windows (they are part of it) and without dialogs, except the modal dialogs the dialog runs
// above (a builder under its constructor).
bool FollowsTheDialog(const QWidget *w, const QWidget *dialog)
{
    if (w == dialog || !w->isVisible() || IsPassingWindow(w) || IsWindowOfTheDialog(w, dialog))
        return false;
    if (qobject_cast<const QDialog *>(w))
        return w->windowModality() != Qt::NonModal;
    return true;
}

// Marks a window of a dialog hidden because the dialog went down.
const char *const kHiddenWithDialog = "morvelleHiddenWithDialog";

// The dialog's own windows are hidden while it is down and shown again when it comes back. Not
// minimized: they have no task bar entry to come back from, and a window manager that
// iconifies a window's whole family would take the program down again when one of them is
// shown iconic.
void HideOrShowWindowsOfTheDialog(QWidget *dialog, bool hide)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!IsWindowOfTheDialog(w, dialog))
            continue;
        if (hide && w->isVisible()) {
            w->setProperty(kHiddenWithDialog, true);
            w->hide();
        } else if (!hide && w->property(kHiddenWithDialog).toBool()) {
            // Beside the dialog, which keeps the activation.
            w->setProperty(kHiddenWithDialog, QVariant());
            const bool quiet = w->testAttribute(Qt::WA_ShowWithoutActivating);
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            // The window manager may have iconified it with the dialog: shown iconic it would
            // take the dialog down again.
            if (w->isMinimized())
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
            w->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        }
    }
}

// Brings a minimized modal dialog back when the program is restored by another road: a window
// of the program de-iconified (its task bar entry, the window manager's window list) or the
// program made active again. While the dialog stays iconic the program's windows take no input,
// so the dialog has to come back above them. Lives while the dialog is minimized.
class TRestoreWatch : public QObject
{
public:
    explicit TRestoreWatch(QWidget *dialog) : QObject(dialog), dialog_(dialog) { qApp->installEventFilter(this); }

    bool Stopped() const { return stopped_; }

    void Stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        qApp->removeEventFilter(this);
        if (dialog_)
            dialog_->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (stopped_ || !dialog_)
            return false;
        if (closed_) {
            // The show event comes before the window is mapped: a dialog shown again comes up
            // where the user can see it, not iconic, where it would block the program unseen.
            if (watched == dialog_ && event->type() == QEvent::Show) {
                QPointer<QWidget> dialog = dialog_;
                Stop();
                if (dialog->isMinimized())
                    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::WindowStateChange: {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w != dialog_ && w->isWindow() && !w->isMinimized() &&
                (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized))
                RestoreDialog();
            break;
        }
        case QEvent::ApplicationStateChange:
            // A window that the window manager still activates while it is being minimized
            // with the dialog does not count.
            if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() == Qt::ApplicationActive)
                if (const QWindow *focus = QGuiApplication::focusWindow();
                    !focus || !(focus->windowStates() & Qt::WindowMinimized))
                    RestoreDialog();
            break;
        case QEvent::Hide:
            // Closed while minimized: nothing to bring back. (Minimizing itself sends a
            // spontaneous hide.)
            if (watched == dialog_ && !event->spontaneous())
                Closed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Closed while minimized (from the task bar): the windows that went down with the dialog
    // come back, and the watch waits for the dialog's next show. A dialog made for one use is
    // freed before the restore runs, so the restore keeps what it needs itself.
    void Closed()
    {
        closed_ = true;
        qApp->removeEventFilter(this);
        dialog_->installEventFilter(this);
        // Its own windows went with it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (IsWindowOfTheDialog(w, dialog_))
                w->setProperty(kHiddenWithDialog, QVariant());
        QList<QPointer<QWidget>> down;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (FollowsTheDialog(w, dialog_) && w->isMinimized())
                down.append(w);
        // Once the hide is done: restoring a window while the dialog is still going away would
        // map the dialog's window again.
        QMetaObject::invokeMethod(
            qApp,
            [dialog = dialog_, down] {
                // Shown again meanwhile, the dialog comes up restored and brings them back.
                if (dialog && dialog->isVisible())
                    return;
                for (const QPointer<QWidget> &w : down)
                    if (w && w->isMinimized())
                        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            },
            Qt::QueuedConnection);
    }

    void RestoreDialog()
    {
        QPointer<QWidget> dialog = dialog_;
        Stop();
        if (!dialog->isVisible() || !dialog->isMinimized())
            return;
        // Restoring the dialog restores the other windows (FollowApplicationMinimize).
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        if (!dialog)
            return;
        // The dialog that takes the input now comes to the front: the innermost modal one.
        QWidget *front = QApplication::activeModalWidget();
        if (!front || !front->isVisible())
            front = dialog;
        front->raise();
        front->activateWindow();
    }

    QPointer<QWidget> dialog_;
    bool stopped_ = false;
    bool closed_ = false;
};

TRestoreWatch *WatchOf(QWidget *dialog)
{
    for (QObject *child : dialog->children())
        if (auto *watch = dynamic_cast<TRestoreWatch *>(child); watch && !watch->Stopped())
            return watch;
    return nullptr;
}

// Watches a dialog while it runs modally: it follows the application's minimize, and notes
// whether it closed with the keyboard (shown, not minimized, the program active).
class TModalRun : public QObject
{
public:
    explicit TModalRun(QWidget *dialog) : dialog_(dialog) { dialog->installEventFilter(this); }

    bool ClosedActive() const { return closedActive_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == dialog_ && event->type() == QEvent::WindowStateChange)
            FollowApplicationMinimize(dialog_, event);
        else if (watched == dialog_ && event->type() == QEvent::Hide && !event->spontaneous())
            // The active window is already gone then; the program still is the active one.
            closedActive_ = !dialog_->isMinimized() &&
                            QGuiApplication::applicationState() == Qt::ApplicationActive;
        return false;
    }

private:
    QWidget *dialog_;
    bool closedActive_ = false;
};

} // namespace

int ExecModal(QDialog &dialog)
{
    // The window the dialog was opened from: its parent's window, else the active one.
    QPointer<QWidget> opener = dialog.parentWidget() ? dialog.parentWidget()->window() : QApplication::activeWindow();
    if (opener == &dialog)
        opener = nullptr;
    TModalRun run(&dialog);
    const int result = dialog.exec();
    // A dialog closed with the keyboard gives it back to that window. The window manager may
    // hand it to another window of the program (the main window under the batch window).
    // Not to a window that another modal dialog still blocks.
    const QWidget *modal = QApplication::activeModalWidget();
    if (run.ClosedActive() && opener && opener->isVisible() && !opener->isMinimized() && (!modal || modal == opener))
        opener->activateWindow();
    return result;
}

void FollowApplicationMinimize(QWidget *dialog, QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool minimized = dialog->isMinimized();
    if (minimized == bool(change->oldState() & Qt::WindowMinimized))
        return;
    TRestoreWatch *watch = WatchOf(dialog);
    if (minimized && !watch)
        new TRestoreWatch(dialog);
    else if (!minimized && watch)
        watch->Stop();
    HideOrShowWindowsOfTheDialog(dialog, minimized);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!FollowsTheDialog(w, dialog))
            continue;
        if (minimized && !w->isMinimized())
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
        else if (!minimized && w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    }
}
