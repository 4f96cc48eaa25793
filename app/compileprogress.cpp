#include "app/compileprogress.h"

#include "app/captionwidth.h"
#include "app/profilefolder.h"
#include "engine/compilewindow.h"
#include "engine/globals.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

namespace {
constexpr int kOutputLines = 12;
} // namespace

bool TCompileProgressWait::wait(QProcess &process, int timeoutMs)
{
    // Unless the window closes by itself (the "Window" setting), it comes up at once, shows
    // what the compiler prints (the last lines, read without taking them from the runner) and
    // stays after the compile until the user closes it.
    const bool showOutput = !ReadCompileWindow(ProgramFolder(), ProfileFolder).ClosesByItself;
    if (process.state() == QProcess::NotRunning && (!showOutput || process.error() == QProcess::FailedToStart))
        return true;
    QProgressDialog dialog(QStringLiteral("Compiling the user formula ..."), QStringLiteral("Cancel"), 0, 0,
                           QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Formula compiling"));
    KeepCaptionWhole(&dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(showOutput ? 0 : 300);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);

    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    const QMetaObject::Connection cancel = QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    const auto showLines = [&] {
        QStringList lines = QString::fromLocal8Bit(process.peek(process.bytesAvailable()))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() > kOutputLines)
            lines = lines.mid(lines.size() - kOutputLines);
        dialog.setLabelText(QStringLiteral("Compiling the user formula ...\n\n") + lines.join(QLatin1Char('\n')));
    };
    if (showOutput)
        QObject::connect(&process, &QProcess::readyRead, &dialog, showLines);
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
    if (showOutput && !cancelled && process.state() == QProcess::NotRunning &&
        process.error() != QProcess::FailedToStart) {
        // The compile is over: the window keeps its lines until the user closes it.
        QObject::disconnect(cancel);
        tick.stop();
        showLines();
        dialog.setRange(0, 1);
        dialog.setValue(1);
        dialog.setCancelButtonText(QStringLiteral("Close"));
        dialog.show();
        QEventLoop closed;
        QObject::connect(&dialog, &QProgressDialog::canceled, &closed, &QEventLoop::quit);
        closed.exec();
    }
    return !cancelled;
}

void InstallCompileProgress()
{
    static TCompileProgressWait wait;
    SetCompileWait(&wait);
}
