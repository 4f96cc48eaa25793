#pragma once
// Shows the hourglass (wait) cursor for the guard's lifetime and restores the previous cursor
// on every way out, exceptions included. Guards nest. Off the GUI thread, or without a GUI
// application, it does nothing.
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

class HourglassGuard
{
public:
    HourglassGuard()
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && qobject_cast<QGuiApplication *>(app) && QThread::currentThread() == app->thread()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            active_ = true;
        }
    }
    ~HourglassGuard()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;

private:
    bool active_ = false;
};
