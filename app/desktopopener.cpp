#include "app/desktopopener.h"

#include "engine/prompts.h"

#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <utility>

namespace {

TDesktopOpener &StandIn()
{
    static TDesktopOpener opener;
    return opener;
}

} // namespace

void SetDesktopOpener(TDesktopOpener opener)
{
    StandIn() = std::move(opener);
}

void OpenWithDesktop(const QString &fileName, std::function<void()> failed)
{
    // An empty std::function tests false, so setting an empty opener sends calls back to the
    // desktop's programs.
    if (const TDesktopOpener &opener = StandIn())
        opener(fileName, std::move(failed));
    else
        OpenWithDesktopPrograms(fileName, std::move(failed));
}

void OpenWithDesktopPrograms(const QString &fileName, std::function<void()> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Here the failure is known synchronously, so failed runs before OpenWithDesktop returns.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)) && failed)
            failed();
        return;
    }
    // Not a child of any window: closing the window that asked must not end the program the
    // opener may still be waiting for.
    auto *process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers hold this one shared callback; exchanging it for nullptr before the call makes
    // any later report do nothing.
    auto once = std::make_shared<std::function<void()>>(std::move(failed));
    auto fail = [once] {
        if (*once)
            std::exchange(*once, nullptr)();
    };
    // A crash or any nonzero exit code counts as a failure; the process frees itself either way.
    QObject::connect(process, &QProcess::finished, process, [process, fail](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            RunGuarded(fail);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        // Other errors, such as a crash, are also followed by finished, which reports them and
        // frees the process.
        if (error != QProcess::FailedToStart)
            return;
        RunGuarded(fail);
        process->deleteLater();
    });
    // start returns at once; the outcome arrives later through the two handlers above.
    process->start(opener, {fileName});
}
