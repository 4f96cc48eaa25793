/*
 * Replaces the standard tooltip with one shared TMVHintWindow. InstallHintWindow creates the
 * window once and installs an application-wide HintFilter. That filter turns each QEvent::ToolTip
 * of a widget with its own tooltip text into a CalcHintRect call followed by ActivateHint at the
 * pointer. While the window is shown it also filters every application event itself and hides on
 * keys, buttons, the wheel, activation changes and context menus. At quit the filter is deleted
 * before the window, and the guarded pointer is cleared before the window is destroyed.
 */
#include "app/hintwindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <qdrawutil.h>

namespace {
// Shared by measuring and painting, so the computed size and the drawn text wrap the same way.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// Guarded pointer: it reads as null once the window is destroyed, and the filter checks it before
// every use.
QPointer<TMVHintWindow> g_hint;

// Shows the hint window for QEvent::ToolTip of any widget with a tooltip of its own.
class HintFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Until InstallHintWindow has run, or after quit has cleared the pointer, every event
        // passes through untouched.
        if (!g_hint)
            return false;
        // The hint belongs to the widget it was shown for: it goes when the pointer leaves it.
        if (event->type() == QEvent::Leave) {
            // owner_ is guarded, so a destroyed owner reads as null and never matches. A Leave of
            // any other widget is ignored.
            if (owner_ && watched == owner_ && g_hint->isVisible())
                g_hint->hide();
            return false;
        }
        if (event->type() != QEvent::ToolTip)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // Returning false here lets Qt handle the tooltip event in its usual way.
        if (!w || w->toolTip().isEmpty())
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        // The wrap width is 300, and the top-left goes 20 pixels below the pointer's global
        // position: a pointer at (500, 400) gives a top-left of (500, 420).
        QRect r = g_hint->CalcHintRect(300, w->toolTip());
        r.moveTopLeft(help->globalPos() + QPoint(0, 20));
        owner_ = w;
        g_hint->ActivateHint(r, w->toolTip());
        // Consuming the event keeps Qt from showing its standard tooltip as well.
        return true;
    }

private:
    QPointer<QWidget> owner_;
};
} // namespace

TMVHintWindow::TMVHintWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The hint must never take clicks or focus from the widget under it. Showing it without
    // activation keeps the active window active.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
}

TMVHintWindow::~TMVHintWindow()
{
    // The window may be destroyed while it is shown, so its filter is removed here as well as in
    // hideEvent.
    qApp->removeEventFilter(this);
}

QRect TMVHintWindow::CalcHintRect(int maxWidth, const QString &text) const
{
    // The height of 100000 leaves only the width to limit wrapping. max(1, ...) keeps a zero or
    // negative width usable. A text measuring 150 x 32 gives (0, 0, 156, 34).
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000),
                                               kTextFlags, text);
    return QRect(0, 0, r.width() + 6, r.height() + 2);
}

void TMVHintWindow::SetText(const QString &text)
{
    // An unchanged text skips the resize and the repaint.
    if (text == text_)
        return;
    text_ = text;
    // A new text first takes its single-line size.
    const QSize line = fontMetrics().size(Qt::TextSingleLine, text);
    // When this is called from ActivateHint, the single-line size is replaced by setGeometry right
    // after.
    resize(line.width() + 6, line.height() + 4);
    update();
}

QRect TMVHintWindow::FitOnScreen(QRect r, const QRect &screen)
{
    // Right and bottom are fitted before left, so a hint wider than the screen ends flush with the
    // left edge. The top is not adjusted. Example: screen 0..1919 and a 156-wide rect at left 1800
    // has right 1955; it moves to right 1919, left 1764.
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    return r;
}

void TMVHintWindow::ActivateHint(const QRect &rect, const QString &text)
{
    SetText(text);
    QRect r = rect;
    // The measured rect grows 4 pixels downward: 156 x 34 becomes 156 x 38.
    r.setBottom(r.bottom() + 4);
    // The screen is chosen by the hint's top-left. A point on no screen falls back to the primary
    // screen, and with no screen at all the rect is used unchanged.
    QScreen *screen = QGuiApplication::screenAt(r.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        r = FitOnScreen(r, screen->geometry());
    setGeometry(r);
    show();
    raise();
}

void TMVHintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A 1-pixel raised edge over the ToolTipBase background that the constructor auto-fills. The
    // text is inset 2 pixels to clear it.
    qDrawShadePanel(&p, rect(), palette(), false, 1);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawText(rect().adjusted(2, 2, -2, -2), kTextFlags, text_);
}

void TMVHintWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The application-wide filter runs only while the hint is visible.
    qApp->installEventFilter(this);
}

void TMVHintWindow::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool TMVHintWindow::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
    case QEvent::ApplicationStateChange:
    case QEvent::Shortcut:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::ContextMenu:
        hide();
        break;
    default:
        break;
    }
    // Never consumes the event, so the key press or click still reaches its widget after the hint
    // hides.
    return false;
}

void InstallHintWindow()
{
    // A second call does nothing while the window exists.
    if (g_hint)
        return;
    // Top-level with no parent; it is deleted explicitly at quit.
    g_hint = new TMVHintWindow;
    auto *filter = new HintFilter(qApp);
    qApp->installEventFilter(filter);
    // At the end the filter goes first: the window's own destruction sends events, and the
    // filter must not look at a window that is no longer a TMVHintWindow.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [filter] {
        qApp->removeEventFilter(filter);
        delete filter;
        TMVHintWindow *hint = g_hint.data();
        // Cleared before the delete, so ApplicationHintWindow returns null throughout the window's
        // destruction.
        g_hint.clear();
        delete hint;
    }, Qt::SingleShotConnection);
}

TMVHintWindow *ApplicationHintWindow()
{
    // Null before InstallHintWindow and again after quit, since g_hint is guarded.
    return g_hint;
}
