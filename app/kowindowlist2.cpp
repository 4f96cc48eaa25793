/*
 * Implements the window list as a QListWidget whose items hold a pointer to their window under a
 * custom data role; a private delegate draws them. WindowChanged is the single entry point for
 * adding, selecting, removing and renaming items. Each add also connects the window's destroyed
 * signal so that the item disappears with the window. UpdateSize recomputes the fixed height and
 * the visibility after every change of the items, the row limit or the enabled state. Activation
 * and the popup commands act on the window's MDI sub-window when it has one.
 */
#include "app/kowindowlist2.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

namespace {

// Data role holding each item's window as a QObject pointer, read back with qobject_cast by
// WindowOf.
constexpr int kWindowRole = Qt::UserRole + 1;

// Draws an item: the list's colour when selected or focused, else the button face with a
// raised edge; the window's small icon, then its caption, bold when selected.
class WindowItemDelegate : public QStyledItemDelegate
{
public:
    explicit WindowItemDelegate(TKoWindowList2 *list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Every row is kItemHeight tall whatever the font, which UpdateSize relies on when sizing
        // the list.
        return QSize(option.rect.width(), TKoWindowList2::kItemHeight);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        // The focused item counts as selected, so the keyboard's current item is also drawn
        // highlighted and bold.
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        const QPalette &pal = list_->palette();
        p->save();
        if (selected) {
            p->fillRect(r, pal.color(QPalette::Base));
        } else {
            p->fillRect(r, pal.color(QPalette::Button));
            qDrawShadePanel(p, r, pal, false, 1);
        }
        // Margin that centres the 16-pixel icon vertically. With a 20-pixel row, b = 2: the icon
        // sits at left + 4, top + 2, and the text runs from left + 23 to right - 2.
        const int b = std::max(0, (r.height() - 16) / 2);
        // The icon is looked up from the window at each paint, not taken from the item's stored
        // icon.
        QWidget *window = list_->WindowOf(list_->item(index.row()));
        TKoWindowList2::WindowIcon(window).paint(p, QRect(r.left() + b + 2, r.top() + b, 16, 16));
        QFont f = list_->font();
        f.setBold(selected);
        p->setFont(f);
        p->setPen(pal.color(QPalette::ButtonText));
        const QRect textRect(QPoint(r.left() + b + 21, r.top()), QPoint(r.right() - b, r.bottom()));
        // A caption wider than the text area is cut with an ellipsis on the right.
        const QString text = QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        p->restore();
    }

private:
    TKoWindowList2 *list_;
};

} // namespace

TKoWindowList2::TKoWindowList2(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // The delegate is parented to the list and is freed with it.
    setItemDelegate(new WindowItemDelegate(this));
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    menu_ = new QMenu(this);
    // The separators divide the commands into groups. Show is the menu's default action, which the
    // menu displays in bold.
    const struct { const char *text; TMenuCommand cmd; bool separatorBefore; } entries[] = {
        {"Show", cmShow, false},          {"Close", cmClose, false},
        {"Minimize", cmMinimize, true},   {"Maximize", cmMaximize, false},
        {"Restore", cmRestore, false},    {"Close all", cmCloseAll, true},
        {"Minimize all", cmMinimizeAll, false}, {"Restore all", cmRestoreAll, false},
    };
    for (const auto &e : entries) {
        if (e.separatorBefore)
            menu_->addSeparator();
        QAction *a = menu_->addAction(QString::fromLatin1(e.text));
        const TMenuCommand cmd = e.cmd;
        // Each command reads menuPos_ when it is triggered, the point saved by contextMenuEvent,
        // to find its item.
        connect(a, &QAction::triggered, this, [this, cmd] { RunMenuCommand(cmd, menuPos_); });
        if (cmd == cmShow)
            menu_->setDefaultAction(a);
    }
    // Hidden until the first window arrives.
    setVisible(false);
}

QWidget *TKoWindowList2::WindowOf(const QListWidgetItem *item) const
{
    if (!item)
        return nullptr;
    return qobject_cast<QWidget *>(item->data(kWindowRole).value<QObject *>());
}

QListWidgetItem *TKoWindowList2::ItemOf(const QWidget *window) const
{
    if (!window)
        return nullptr;
    // Linear search by stored pointer. WindowChanged adds an item only when this finds none, so
    // each window has at most one item.
    for (int i = 0; i < count(); ++i)
        if (WindowOf(item(i)) == window)
            return item(i);
    return nullptr;
}

void TKoWindowList2::WindowChanged(QWidget *window, int state)
{
    if (!window)
        return;
    QListWidgetItem *it = ItemOf(window);
    switch (state) {
    case 0:
        if (!it) {
            // Giving the list as parent appends the item at the end.
            it = new QListWidgetItem(window->windowTitle(), this);
            it->setIcon(WindowIcon(window));
            it->setData(kWindowRole, QVariant::fromValue<QObject *>(window));
            it->setToolTip(window->windowTitle());
            // A window destroyed without notice leaves the list too.
            connect(window, &QObject::destroyed, this, [this](QObject *gone) {
                // Compares raw pointers because the object is already being destroyed. Walks
                // backward so that taking an item does not shift rows still to be checked.
                for (int i = count() - 1; i >= 0; --i)
                    if (item(i)->data(kWindowRole).value<QObject *>() == gone)
                        delete takeItem(i);
                UpdateSize();
            });
            UpdateSize();
        }
        setCurrentItem(it);
        break;
    case 1:
        if (it)
            setCurrentItem(it);
        break;
    case 2:
        if (it) {
            // Removes this list's destroyed connections for the window, so the lambda no longer
            // runs for an item already taken out.
            disconnect(window, &QObject::destroyed, this, nullptr);
            delete takeItem(row(it));
            UpdateSize();
        }
        break;
    case 3:
        if (it) {
            // The icon is part of the item, so a new one (a modified marker) repaints the
            // item at once even when the caption stays.
            it->setIcon(WindowIcon(window));
            it->setText(window->windowTitle());
            it->setToolTip(window->windowTitle());
            UpdateSize();
        }
        break;
    default:
        break;
    }
}

void TKoWindowList2::SetMaxVisibleItems(int value)
{
    if (value == maxVisibleItems_)
        return;
    maxVisibleItems_ = value;
    // Disabling sends EnabledChange, so changeEvent also runs UpdateSize and the list hides.
    if (value == 0)
        setEnabled(false);
    UpdateSize();
}

void TKoWindowList2::UpdateSize()
{
    // Twelve windows with a limit of 8 give 8 x 20 + 4 = 164 pixels, and three windows give 64. A
    // negative limit counts as 0 rows.
    const int rows = std::min(maxVisibleItems_, count());
    setFixedHeight(std::max(0, rows) * kItemHeight + 4);
    // WA_Disabled is set when the list is disabled directly or through a disabled ancestor.
    setVisible(count() > 0 && !testAttribute(Qt::WA_Disabled));
}

void TKoWindowList2::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        UpdateSize();
}

QIcon TKoWindowList2::WindowIcon(const QWidget *window)
{
    if (window && !window->windowIcon().isNull())
        return window->windowIcon();
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
    return QApplication::style()->standardIcon(QStyle::SP_TitleBarMenuButton);
}

QWidget *TKoWindowList2::FrameOf(QWidget *window)
{
    // A window hosted in an MDI area has its QMdiSubWindow as its direct parent; any other window
    // is its own frame. window must be non-null.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return sub;
    return window;
}

bool TKoWindowList2::IsTopmost(QWidget *window)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(FrameOf(window));
    if (!sub || !sub->mdiArea())
        return false;
    const QList<QMdiSubWindow *> order = sub->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // The stacking order runs bottom to top, so the last entry is the one on top. A hidden
    // sub-window never counts as topmost.
    return !order.isEmpty() && order.last() == sub && sub->isVisible();
}

void TKoWindowList2::ActivateItem(QListWidgetItem *item)
{
    QWidget *window = WindowOf(item);
    if (!window)
        return;
    QWidget *frame = FrameOf(window);
    auto *sub = qobject_cast<QMdiSubWindow *>(frame);
    // A minimised window is restored and activated, and the topmost one is minimised, so repeated
    // activations toggle a window.
    if (frame->isMinimized()) {
        frame->showNormal();
        if (sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        else
            frame->activateWindow();
    } else if (IsTopmost(window)) {
        frame->showMinimized();
    } else {
        frame->show();
        frame->raise();
        if (sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        else
            frame->activateWindow();
    }
}

void TKoWindowList2::SetWindowState(QWidget *window, Qt::WindowState state)
{
    QWidget *frame = FrameOf(window);
    switch (state) {
    case Qt::WindowMinimized: frame->showMinimized(); break;
    case Qt::WindowMaximized: frame->showMaximized(); break;
    default: frame->showNormal(); break;
    }
}

void TKoWindowList2::RunMenuCommand(TMenuCommand command, const QPoint &menuScreenPos)
{
    // The item comes from the saved screen position, not from the current item, so commands apply
    // to the row that was right-clicked.
    QListWidgetItem *it = itemAt(viewport()->mapFromGlobal(menuScreenPos));
    if (!it)
        return;
    setCurrentItem(it);
    QWidget *window = WindowOf(it);
    // The windows are gathered into guarded pointers first, because closing a window can destroy
    // it and remove items while the loops run.
    QList<QPointer<QWidget>> all;
    for (int i = 0; i < count(); ++i)
        if (QWidget *w = WindowOf(item(i)))
            all << w;
    switch (command) {
    case cmShow: ActivateItem(it); break;
    case cmClose: if (window) FrameOf(window)->close(); break;
    case cmMinimize: if (window) SetWindowState(window, Qt::WindowMinimized); break;
    case cmMaximize: if (window) SetWindowState(window, Qt::WindowMaximized); break;
    case cmRestore: if (window) SetWindowState(window, Qt::WindowNoState); break;
    case cmCloseAll:
        for (const QPointer<QWidget> &w : all)
            if (w)
                FrameOf(w)->close();
        break;
    case cmMinimizeAll:
        for (const QPointer<QWidget> &w : all)
            if (w)
                SetWindowState(w, Qt::WindowMinimized);
        break;
    case cmRestoreAll:
        for (const QPointer<QWidget> &w : all)
            if (w)
                SetWindowState(w, Qt::WindowNoState);
        break;
    }
}

void TKoWindowList2::keyReleaseEvent(QKeyEvent *event)
{
    // Acts on the release of Return or Enter, and that release is not passed on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ActivateItem(currentItem());
        return;
    }
    QListWidget::keyReleaseEvent(event);
}

void TKoWindowList2::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class runs first, so its selection handling finishes before the window is
    // activated.
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (QListWidgetItem *it = itemAt(event->position().toPoint())) {
        setCurrentItem(it);
        ActivateItem(it);
    }
}

void TKoWindowList2::contextMenuEvent(QContextMenuEvent *event)
{
    // Saved so that the menu commands can find the item under the point where the menu opened.
    menuPos_ = event->globalPos();
    menu_->popup(menuPos_);
}
