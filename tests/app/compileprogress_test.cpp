// The compile wait with its progress window, and the real compile runner's outcomes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/captionwidth.h"
#include "app/compileprogress.h"
#include "app/profilefolder.h"
#include "engine/compilewindow.h"

#include <QTemporaryDir>
#include <functional>

namespace {

struct InstalledProgress
{
    InstalledProgress() { InstallCompileProgress(); }
    ~InstalledProgress() { SetCompileWait(nullptr); }
};

TEST(CompileProgress, CancelStopsTheCompiler)
{
    InstalledProgress installed;
    // Cancel as soon as the wait's event loop runs.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w)) {
                EXPECT_EQ(d->windowTitle(), QStringLiteral("Formula compiling"));
                EXPECT_GE(d->width(), CaptionWidth(d->windowTitle())); // the caption is not cut
                const auto buttons = d->findChildren<QPushButton *>();
                ASSERT_EQ(buttons.size(), 1);
                buttons[0]->click();
            }
    });
    TProcessCompileRunner runner;
    const TCompileOutcome out = runner.run(QStringLiteral("sleep"), {QStringLiteral("60")}, QStringLiteral("/"));
    EXPECT_EQ(out.status, TCompileOutcome::Cancelled);
}

TEST(CompileProgress, FinishedProcessGivesItsOutputAndExitCode)
{
    InstalledProgress installed;
    TProcessCompileRunner runner;
    const TCompileOutcome out =
        runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo hello; exit 3")}, QStringLiteral("/"));
    EXPECT_EQ(out.status, TCompileOutcome::Finished);
    EXPECT_EQ(out.exitCode, 3);
    EXPECT_EQ(out.output.trimmed(), QStringLiteral("hello"));
}

// Runs the shell command through the real runner with the compile window set not to close by
// itself; the window's button is clicked the first time `ready` says its label and button text
// are what the test waits for. Gives the outcome and the label seen then.
std::pair<TCompileOutcome, QString> RunWithOutputWindow(const QString &command,
                                                         std::function<bool(const QString &, const QString &)> ready)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString savedProfile = ProfileFolder;
    ProfileFolder = dir.path() + "/";
    EXPECT_TRUE(WriteCompileWindow(QString(), ProfileFolder, false));
    InstalledProgress installed;
    QString seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible()) {
                const auto buttons = d->findChildren<QPushButton *>();
                if (buttons.size() != 1 || !ready(d->labelText(), buttons[0]->text()))
                    continue;
                seen = d->labelText();
                watch.stop();
                buttons[0]->click();
            }
    });
    watch.start(0);
    TProcessCompileRunner runner;
    const TCompileOutcome out = runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), command}, QStringLiteral("/"));
    ProfileFolder = savedProfile;
    return {out, seen};
}

TEST(CompileProgress, WindowSettingShowsTheCompilerOutput)
{
    // Cancelled as soon as the compiler's lines are in the window.
    const auto [out, seen] = RunWithOutputWindow(
        QStringLiteral("echo first line; echo second line; sleep 30"),
        [](const QString &label, const QString &) { return label.contains("second line"); });
    EXPECT_EQ(out.status, TCompileOutcome::Cancelled);
    EXPECT_TRUE(seen.contains("first line\nsecond line")) << seen.toStdString();
    EXPECT_EQ(out.output, "first line\nsecond line\n"); // the runner still gets all of it
}

TEST(CompileProgress, WindowThatDoesNotCloseByItselfStaysAfterTheCompile)
{
    // The process ends at once; the window is still there, with its lines and "Close".
    const auto [out, seen] = RunWithOutputWindow(
        QStringLiteral("echo warning: unused; exit 1"),
        [](const QString &, const QString &button) { return button == QStringLiteral("Close"); });
    EXPECT_EQ(out.status, TCompileOutcome::Finished);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_TRUE(seen.contains("warning: unused")) << seen.toStdString();
}

TEST(CompileRunner, MissingProgramAndTimeLimit)
{
    TProcessCompileRunner runner;
    const TCompileOutcome missing =
        runner.run(QStringLiteral("/nonexistent/fpc-not-here"), {}, QStringLiteral("/"));
    EXPECT_EQ(missing.status, TCompileOutcome::FailedToStart);
    EXPECT_FALSE(missing.errorText.isEmpty());

    TProcessCompileRunner limited(100);
    const TCompileOutcome late = limited.run(QStringLiteral("sleep"), {QStringLiteral("60")}, QStringLiteral("/"));
    EXPECT_EQ(late.status, TCompileOutcome::TimedOut);
    EXPECT_EQ(late.errorText, QStringLiteral("the compiler did not finish within the time limit of 1 s."));
}

} // namespace
