#include "app/compileprogress.h"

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
    if (process.state() == QProcess::NotRunning)
        return true;
    QProgressDialog dialog(QStringLiteral("Compiling the user formula ..."), QStringLiteral("Cancel"), 0, 0,
                           QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Formula compiling"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // With the "Window" setting on, the window comes up at once and shows what the compiler
    // prints (the last lines), read without taking it from the runner.
    const bool showOutput = ReadCompileWindow(ProgramFolder(), ProfileFolder).Shown;
    dialog.setMinimumDuration(showOutput ? 0 : 300);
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
    if (showOutput) {
        QObject::connect(&process, &QProcess::readyRead, &dialog, [&] {
            QStringList lines = QString::fromLocal8Bit(process.peek(process.bytesAvailable()))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.size() > kOutputLines)
                lines = lines.mid(lines.size() - kOutputLines);
            dialog.setLabelText(QStringLiteral("Compiling the user formula ...\n\n") + lines.join(QLatin1Char('\n')));
        });
    }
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
