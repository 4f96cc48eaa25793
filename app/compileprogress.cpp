#include "app/compileprogress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

bool TCompileProgressWait::wait(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QProgressDialog dialog(QStringLiteral("Compiling the user formula ..."), QStringLiteral("Cancel"), 0, 0,
                           QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Formula compiling"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(300);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);

    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    // The busy indicator moves while the window is up.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] { dialog.setValue(0); });
    tick.start(100);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return !cancelled;
}

void InstallCompileProgress()
{
    static TCompileProgressWait wait;
    SetCompileWait(&wait);
}
