#pragma once
// What the window tests share: waiting for a document's render, mouse and wheel events sent
// straight to a widget (offscreen, without a real pointer), and whether a bar command is in view.
#include "engine/customfractal.h"
#include "engine/fractalthread.h"
#include "engine/threadmanager.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolBar>
#include <QWheelEvent>
#include <QWidget>

// Waits until the document's render thread has ended (the thread is joined, nothing is timed)
// and delivers what it posted.
inline void WaitForRender(TCustomFractal *doc)
{
    if (TThreadManager *m = ThreadManager())
        if (TCustomFractalThread *t = m->GetThread(doc->ThreadSlot))
            t->WaitFor();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

inline void Mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint p,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

inline void Wheel(QWidget *w, QPoint p, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Whether a toolbar of window shows the action's button whole, inside the window (not behind the
// bar's overflow arrow or past the window's edge).
inline bool ActionInView(QWidget *window, QAction *action)
{
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        QWidget *button = bar->widgetForAction(action);
        if (!button || !button->isVisible() || button->geometry().right() >= bar->width())
            continue;
        const QRect inWindow(bar->mapTo(window, button->geometry().topLeft()), button->size());
        if (window->rect().contains(inWindow))
            return true;
    }
    return false;
}
