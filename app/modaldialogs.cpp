#include "app/modaldialogs.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindowStateChangeEvent>

void FollowApplicationMinimize(QWidget *dialog, QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool minimized = dialog->isMinimized();
    if (minimized == bool(change->oldState() & Qt::WindowMinimized))
        return;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == dialog || !w->isVisible() || qobject_cast<QDialog *>(w))
            continue;
        if (minimized && !w->isMinimized())
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
        else if (!minimized && w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    }
}
