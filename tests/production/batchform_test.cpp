// The batch window: scheduler, command rules, group.ini, drops, sorting, job properties and
// the job options dialog, offscreen through the prompts seam.
#include "production/batchform.h"
#include "tests/support/scriptedprompts.h"
#include "production/joboptionsform.h"

#include "app/desktopopener.h"
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "batchfakes.h"
#include "tests/support/guitest.h"
#include "engine/imagesave.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Registers the fake document kinds and the thread manager once, before any test runs.
class Env : public ::testing::Environment
{
public:
    void SetUp() override { RegisterFakeDocuments(); }
};
// gtest owns the environment; the variable exists only so the call runs during static
// initialisation.
[[maybe_unused]] ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Non-owning pointers; jobs must outlive the returned vector.
std::vector<TJob *> Ptrs(std::vector<std::unique_ptr<TJob>> &jobs)
{
    std::vector<TJob *> v;
    for (auto &j : jobs)
        v.push_back(j.get());
    return v;
}

// Jobs are named /s/j0.frs, /s/j1.frs, and so on. Starting a day ahead keeps Scheduled jobs from
// being due.
std::vector<std::unique_ptr<TJob>> MakeJobs(std::initializer_list<JobState> states)
{
    std::vector<std::unique_ptr<TJob>> v;
    int i = 0;
    for (JobState s : states) {
        v.push_back(std::make_unique<TJob>(QStringLiteral("/s/j%1.frs").arg(i++)));
        v.back()->State = s;
        v.back()->Data.StartDateTime = QDateTime::currentDateTime().addDays(1);
    }
    return v;
}

// A minimal spot: a 100 x 100 draw size and a sign text whose %name% becomes the spot's base name,
// "Alpha" for Alpha.frs.
void WriteSpot(const QString &path)
{
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("DrawSize"), QStringLiteral("X_Size"), 100);
    ini.writeInteger(QStringLiteral("DrawSize"), QStringLiteral("Y_Size"), 100);
    ini.writeString(QStringLiteral("Main"), QStringLiteral("SignText"), QStringLiteral("by me: %name%"));
}

// fractal.ini in dir with the given list of image widths.
QString WidthList(const QTemporaryDir &dir, const QStringList &widths)
{
    const QString ini = dir.filePath(QStringLiteral("fractal.ini"));
    IniFile f(ini);
    f.writeInteger(QStringLiteral("ImageSize"), QStringLiteral("WItemsCount"), static_cast<int>(widths.size()));
    for (int i = 0; i < widths.size(); ++i)
        f.writeString(QStringLiteral("ImageSize"), QStringLiteral("WItem%1").arg(i + 1), widths[i]);
    return ini;
}

class FormTest : public ::testing::Test
{
protected:
    // The fake documents log into process-wide vectors, so each test starts with them empty and
    // with slow and failing loads turned off.
    void SetUp() override { FakeDocLog::clear(); }
    QString spot(const QString &name)
    {
        const QString p = dir.filePath(name);
        WriteSpot(p);
        return p;
    }
    QTemporaryDir dir;
};

} // namespace

TEST(BatchRules, SchedulerStartsOneQueuedJobAtATime)
{
    // Idle, Queued, Scheduled for tomorrow, Queued.
    auto jobs = MakeJobs({JobState::Idle, JobState::Queued, JobState::Scheduled, JobState::Queued});
    std::vector<TJob *> v = Ptrs(jobs);
    std::vector<TJob *> started;
    // Marks the job Running by hand, so no render thread is involved.
    auto start = [&](TJob &j) {
        started.push_back(&j);
        j.State = JobState::Running; // hand-driven: no thread
    };
    const QDateTime now = QDateTime::currentDateTime();
    // Of the two queued jobs only the first starts.
    SchedulerTick(v, now, start);
    EXPECT_EQ(started, std::vector<TJob *>{v[1]});
    EXPECT_EQ(v[2]->State, JobState::Scheduled); // its time has not come
    SchedulerTick(v, now, start);
    EXPECT_EQ(started.size(), 1u); // never beside the running one
    // With job 1 finished and job 2 due a second ago, the next tick has to choose between job 2
    // and job 3.
    v[1]->State = JobState::Done;
    v[2]->Data.StartDateTime = now.addSecs(-1);
    SchedulerTick(v, now, start);
    // The due job was queued first and is first in list order.
    EXPECT_EQ(started, (std::vector<TJob *>{v[1], v[2]}));
    EXPECT_EQ(v[3]->State, JobState::Queued);
}

TEST(BatchRules, SelectionRulesOfStartScheduleAndStop)
{
    using S = JobState;
    const S I = S::Idle, Sc = S::Scheduled, R = S::Running, Q = S::Queued, D = S::Done, E = S::Error;
    struct Case { const char *cmd; std::vector<S> before, after; };
    // A mixed selection leaves Running and Error jobs as they are, while a single selected one is
    // changed: stop turns a lone Running or Error job Idle, and schedule turns a lone Running one
    // Scheduled.
    const Case table[] = {
        {"start", {I, Sc, R, Q, D, E}, {Q, Q, R, Q, Q, E}},
        {"start", {R}, {R}},
        {"schedule", {I, Sc, R, Q, D, E}, {Sc, Sc, R, Sc, D, E}},
        {"schedule", {R}, {Sc}},
        {"schedule", {D}, {Sc}},
        {"schedule", {E}, {E}},
        {"stop", {I, Sc, R, Q, D, E}, {I, I, R, I, I, E}},
        {"stop", {R}, {I}},
        {"stop", {E}, {I}},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.cmd);
        std::vector<std::unique_ptr<TJob>> jobs;
        for (S s : c.before) {
            jobs.push_back(std::make_unique<TJob>(QStringLiteral("/s/x.frs")));
            jobs.back()->State = s;
            jobs.back()->Data.StartDateTime = QDateTime::currentDateTime().addDays(1);
        }
        const std::string cmd = c.cmd;
        if (cmd == "start")
            StartJobs(Ptrs(jobs));
        else if (cmd == "schedule")
            ScheduleJobs(Ptrs(jobs));
        else
            StopJobs(Ptrs(jobs));
        for (size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(static_cast<int>(jobs[i]->State), static_cast<int>(c.after[i])) << i;
    }
}

TEST_F(FormTest, JobListSurvivesARestartWithRunningJobsQueued)
{
    const QString a = spot(QStringLiteral("Alpha.frs")), b = spot(QStringLiteral("Beta.fri")),
                  c = spot(QStringLiteral("Gamma.fr3"));
    {
        TGroupForm f(dir.path());
        f.AddJob(a)->State = JobState::Done;
        f.AddJob(b)->State = JobState::Error;
        // Running is set by hand; no thread stands behind it.
        TJob *run = f.AddJob(c);
        run->State = JobState::Running; // as if its thread ran
        EXPECT_EQ(f.Jobs()[0]->Data.SignText, QStringLiteral("by me: Alpha"));
        // The list is written while a job shows Running.
        ASSERT_TRUE(f.SaveJobList());
        run->State = JobState::Idle;
    }
    const QByteArray text = [&] {
        QFile file(dir.filePath(QStringLiteral("group.ini")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // Either line ending is accepted; the section header and Count must open the file.
    EXPECT_TRUE(text.startsWith("[File Group]\r\nCount=3") || text.startsWith("[File Group]\nCount=3")) << text.left(40).toStdString();
    // The keys of a job come in a fixed order.
    EXPECT_LT(text.indexOf("Name="), text.indexOf("State="));
    EXPECT_LT(text.indexOf("JpegImage="), text.indexOf("StartDate="));
    TGroupForm g(dir.path());
    const std::vector<TJob *> jobs = g.Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0]->State, JobState::Done);
    EXPECT_EQ(jobs[1]->State, JobState::Error);
    // A job saved as Running comes back Queued, so it runs again after the restart.
    EXPECT_EQ(jobs[2]->State, JobState::Queued);
    EXPECT_EQ(jobs[1]->SpotName, b); // case kept
    // The path keeps its case, and the second column names the kind, .fri being an IFS spot.
    EXPECT_EQ(g.List()->topLevelItem(1)->text(0), b);
    EXPECT_EQ(g.List()->topLevelItem(1)->text(1), QStringLiteral("IFS spot"));
    EXPECT_EQ(g.StatusPanel(1)->text(), QStringLiteral("Total: 3"));
}

TEST_F(FormTest, AFailedRewriteKeepsTheListAndSaysSo)
{
    TGroupForm f(dir.path());
    f.AddJob(spot(QStringLiteral("a.frs")));
    // A folder named group.ini makes the write fail.
    QDir(dir.path()).mkdir(QStringLiteral("group.ini")); // cannot be replaced by a file
    ScriptedPrompts p;
    EXPECT_FALSE(f.SaveJobList());
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].text,
              QStringLiteral("Unable to save list of jobs. Access denied or GROUP.INI file marked read only."));
    // The failed write leaves the jobs in memory.
    EXPECT_EQ(f.Jobs().size(), 1u);
}

TEST_F(FormTest, DeleteKeepsRunningJobsAndDropsAddOnlySpots)
{
    TGroupForm f(dir.path());
    ScriptedPrompts p;
    // Four paths go in and three jobs come out. The first need not exist on disk and keeps its
    // upper case.
    f.DropFiles({dir.filePath(QStringLiteral("A/B.FRS")), dir.filePath(QStringLiteral("x.frp")),
                 spot(QStringLiteral("c.fr4")), spot(QStringLiteral("d.fro"))});
    ASSERT_EQ(f.Jobs().size(), 3u);
    EXPECT_EQ(f.List()->topLevelItem(0)->text(0), dir.filePath(QStringLiteral("A/B.FRS")));
    EXPECT_EQ(f.Jobs()[0]->SpotName, dir.filePath(QStringLiteral("A/B.FRS")));

    f.Jobs()[1]->State = JobState::Running;
    f.Select({1});
    // A Running job alone: refused with a message, no confirmation asked.
    f.DeleteCommand();
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].text, QStringLiteral("Unable to delete job while executing !"));
    // Answers Yes to the confirmation of the next delete.
    p.answer(PromptAnswer::Yes);
    f.Select({0, 1, 2});
    // Of the three selected, the Running one stays.
    f.DeleteCommand();
    ASSERT_EQ(f.Jobs().size(), 1u);
    EXPECT_EQ(f.Jobs()[0]->State, JobState::Running);
    f.Jobs()[0]->State = JobState::Idle;
    // Deleting rewrites group.ini with the one job left.
    EXPECT_EQ(ReadJobList(f.GroupIniFile()).size(), 1u);
}

TEST_F(FormTest, CommandStatesFollowTheSelection)
{
    TGroupForm f(dir.path());
    for (int i = 0; i < 3; ++i)
        f.AddJob(spot(QStringLiteral("s%1.frs").arg(i)));
    auto on = [&](const char *n) { return f.Command(QLatin1String(n))->isEnabled(); };
    // With nothing selected only the list-wide commands are on.
    f.Select({});
    EXPECT_FALSE(on("btStart") || on("btStop") || on("btDraw") || on("grmnProp") || on("mnViewTb"));
    EXPECT_TRUE(on("btAdd") && on("btRemove") && on("btDefaults"));
    f.Jobs()[0]->State = JobState::Running;
    f.Select({0});
    EXPECT_FALSE(on("btStart"));
    EXPECT_FALSE(on("btDelete"));
    EXPECT_TRUE(on("btStop") && on("grmnStop") && on("btShedule") && on("btDraw") && on("mnViewFl"));
    // Panel 4 shows the job's image size, not the spot's 100 x 100.
    EXPECT_EQ(f.StatusPanel(4)->text(), QStringLiteral("800x800"));
    EXPECT_TRUE(f.StatusPanel(2)->isEnabled());
    f.Jobs()[0]->State = JobState::Idle;
    f.Select({0});
    // For an Idle job the toolbar's stop is off, while the menu's stop stays on.
    EXPECT_FALSE(on("btStop"));
    EXPECT_TRUE(on("grmnStop"));
    // With two jobs selected the single-job commands turn off and the size panel empties.
    f.Select({0, 2});
    EXPECT_TRUE(on("btStart") && on("btJob"));
    EXPECT_FALSE(on("btDraw") || on("mnViewTb") || on("mnViewFl"));
    EXPECT_TRUE(f.StatusPanel(4)->text().isEmpty());
}

TEST_F(FormTest, SortingByImageThenTextAndReversing)
{
    TGroupForm f(dir.path());
    // Rows show the paths in their own case and sort without regard to it.
    f.AddJob(spot(QStringLiteral("B.FRS")));
    f.AddJob(spot(QStringLiteral("a.fri")));
    f.AddJob(spot(QStringLiteral("c.frs")))->Enqueue(); // image 4
    f.AddJob(spot(QStringLiteral("b.frs")));
    auto names = [&] {
        QStringList l;
        for (int i = 0; i < f.List()->topLevelItemCount(); ++i)
            l << QFileInfo(f.List()->topLevelItem(i)->text(0)).fileName();
        return l;
    };
    // Case is ignored: B.FRS and b.frs tie and keep the order they were added in.
    f.SortByColumn(0);
    EXPECT_EQ(names(), (QStringList{"a.fri", "B.FRS", "b.frs", "c.frs"}));
    // A second click on the same column reverses the whole order, the tied pair included.
    f.SortByColumn(0);
    EXPECT_EQ(names(), (QStringList{"c.frs", "b.frs", "B.FRS", "a.fri"}));
    f.SortByColumn(1); // "Fractal spot" < "IFS spot"
    EXPECT_EQ(names().last(), QStringLiteral("a.fri"));
}

TEST_F(FormTest, JobPropertiesGiveEverySelectedJobTheFirstJobsOptions)
{
    TGroupForm f(dir.path());
    // Each job gets its own sign so the copy from job 0 can be seen.
    for (int i = 0; i < 3; ++i)
        f.AddJob(spot(QStringLiteral("p%1.frs").arg(i)))->Data.SignText = QStringLiteral("sign %1").arg(i);
    f.Jobs()[2]->Schedule();
    f.Jobs()[2]->Data.StartDateTime = QDateTime::currentDateTime().addDays(3);
    f.Jobs()[2]->Schedule();
    // The dialog sets this date; every selected job must end with it.
    const QDate when = QDate::currentDate().addDays(2);
    ScriptedPrompts p;
    p.dialog([&](QDialog &d) {
        // The hook gets the dialog before it runs and returns its result.
        auto &o = static_cast<TGroupOptForm &>(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Setup selected jobs"));
        o.StartDate->setDate(when);
        o.Png->setChecked(true);
        return int(QDialog::Accepted);
    });
    f.SelectAll();
    f.JobProperties();
    // All three jobs take job 0's sign along with the date and format set in the dialog.
    for (TJob *j : f.Jobs()) {
        EXPECT_EQ(j->Data.SignText, QStringLiteral("sign 0"));
        EXPECT_EQ(j->Data.StartDateTime.date(), when);
        EXPECT_EQ(j->Data.ImageFormat, ifPNG);
    }
    EXPECT_EQ(f.Jobs()[2]->State, JobState::Scheduled);
    // The row's fourth column shows the new start time.
    EXPECT_EQ(f.List()->topLevelItem(2)->text(3), ScheduleText(f.Jobs()[2]->Data.StartDateTime));
    // Cancel keeps the records.
    p.dialog([](QDialog &d) {
        static_cast<TGroupOptForm &>(d).Bmp->setChecked(true);
        return int(QDialog::Rejected);
    });
    // The dialog ticks BMP but returns Rejected, so the job keeps PNG.
    f.JobProperties();
    EXPECT_EQ(f.Jobs()[0]->Data.ImageFormat, ifPNG);
}

TEST_F(FormTest, TheWindowRunsQueuedJobsOneAfterAnother)
{
    TGroupForm f(dir.path());
    TJob *a = f.AddJob(spot(QStringLiteral("one.fr4")));
    TJob *b = f.AddJob(spot(QStringLiteral("two.fr4")));
    for (TJob *j : {a, b}) {
        j->Data.SizeThumb = 0;
        // A 16 x 16 image keeps each render short.
        j->Data.SizeImageW = j->Data.SizeImageH = 16;
    }
    f.SelectAll();
    f.StartCommand(); // queues both and ticks once
    EXPECT_EQ(a->State, JobState::Running);
    EXPECT_EQ(b->State, JobState::Queued);
    EXPECT_TRUE(f.IsRendering());
    EXPECT_TRUE(f.TrayHint().startsWith(QStringLiteral("one.fr4")));
    // Serves the GUI thread until job a's thread reports back.
    ASSERT_TRUE(PumpUntil([&] { return a->State != JobState::Running; }));
    EXPECT_EQ(b->State, JobState::Queued);
    // The second job starts only on the next tick.
    f.Tick();
    EXPECT_EQ(b->State, JobState::Running);
    ASSERT_TRUE(PumpUntil([&] { return b->State != JobState::Running; }));
    EXPECT_EQ(a->State, JobState::Done);
    EXPECT_EQ(b->State, JobState::Done);
    // The two files are named onea.jpg and two.jpg.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("onea.jpg"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("two.jpg"))));
    // With no job running, the hint is the idle text again.
    EXPECT_EQ(f.TrayHint(), QStringLiteral("Morvelle: batch rendering"));
}

// Minimised to the tray the window hides but stays open: the scheduler goes on starting jobs.
// Its row shows "Saving" and the final "100%" as they come.
TEST_F(FormTest, TheSchedulerRunsInTheTrayAndRowsFollowEveryMessage)
{
    TGroupForm f(dir.path());
    f.UseTray = true;
    TJob *a = f.AddJob(spot(QStringLiteral("one.fr4")));
    f.show();
    // Minimising with the tray in use hides the window.
    f.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return !f.isVisible(); }));
    EXPECT_TRUE(f.InTray());
    // A tick while in the tray still keeps the scheduler timer going.
    f.Tick();
    EXPECT_TRUE(f.Sheduler()->isActive());

    QTreeWidgetItem *row = f.ItemOf(a);
    // The row's third column follows each message: "Saving", then "100%" when the render is done.
    a->Notify(UM_JOB_SAVING, 0, 0);
    EXPECT_EQ(row->text(2), QStringLiteral("Saving"));
    a->Notify(UM_RENDER_DONE, 0, 0);
    EXPECT_EQ(row->text(2), QStringLiteral("100%"));

    f.close(); // closed: no more ticks
    f.Tick();
    EXPECT_FALSE(f.Sheduler()->isActive());
}

// The batch command hides only a window the user can see; a window not shown yet, hidden,
// minimised (no tray), covered by a window of the program shown, raised or activated later, or
// closed comes to the front.
// Hiding and minimising keep the scheduler running; only closing stops it and writes the list.
TEST_F(FormTest, TheBatchCommandBringsBackWhatTheUserCannotSee)
{
    const QString groupIni = dir.filePath(QStringLiteral("group.ini"));
    TGroupForm f(dir.path());
    f.UseTray = false;
    f.AddJob(spot(QStringLiteral("one.frs")));
    // Each road must end with the window shown, not minimised, seen by the user and still
    // scheduling.
    auto expectInFront = [&](const char *road) {
        SCOPED_TRACE(road);
        EXPECT_TRUE(f.ToggleByCommand());
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.isMinimized());
        EXPECT_TRUE(f.SeenByUser());
        EXPECT_TRUE(f.Sheduler()->isActive());
    };
    auto expectSchedulerRuns = [&] {
        f.Tick();
        EXPECT_TRUE(f.IsOpen());
        EXPECT_TRUE(f.Sheduler()->isActive());
    };
    expectInFront("not shown yet");
    // A visible window that the user sees is hidden instead; the call returns false.
    EXPECT_FALSE(f.ToggleByCommand()); // seen: hidden, still open
    EXPECT_FALSE(f.isVisible());
    expectSchedulerRuns();
    // Hiding does not write the job list; only closing does.
    EXPECT_FALSE(QFile::exists(groupIni));
    expectInFront("hidden");

    f.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return f.isMinimized(); }));
    EXPECT_FALSE(f.SeenByUser());
    expectSchedulerRuns();
    expectInFront("minimised");
    f.showMinimized();
    f.hide(); // hidden while minimised: shown again it must not come back iconic
    // Hidden while minimised, the window must come back shown normally.
    expectInFront("hidden while minimised");

    QWidget other; // a window of the program over it: shown after it, or activated
    // Exactly over the form: it is no longer seen.
    other.setGeometry(f.geometry());
    other.show();
    EXPECT_FALSE(f.SeenByUser());
    // Moved 50 pixels past the form's right edge it no longer covers it, so the form counts as
    // seen.
    other.move(f.frameGeometry().right() + 50, f.frameGeometry().top());
    EXPECT_TRUE(f.SeenByUser()); // beside it, not over it
    other.move(f.pos());
    expectInFront("covered by a window shown later");
    other.activateWindow();
    // Activation is asynchronous, so the test waits until the other window has the focus.
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }));
    expectInFront("covered by a window activated later");
    other.raise(); // as the program raises a fractal window's tool windows
    expectInFront("covered by a window raised later");
    // Both shown again, as when the program comes back from the task bar: the order is not
    // known, so the command brings it to the front.
    f.hide();
    other.hide();
    other.show();
    f.show();
    // Shown again in an unknown order, the form does not count as seen.
    EXPECT_FALSE(f.SeenByUser());
    expectInFront("shown again with a window over it");
    // Now in front and seen, the next command hides it.
    EXPECT_FALSE(f.ToggleByCommand());

    f.show();
    // Closing stops the scheduler even after a tick and writes group.ini.
    f.close();
    f.Tick();
    EXPECT_FALSE(f.Sheduler()->isActive());
    EXPECT_EQ(ReadJobList(groupIni).size(), 1u);
    expectInFront("closed");
}

// At the default width every command of the bars is in view (the bars wrap into rows).
TEST_F(FormTest, EveryToolbarCommandIsReachableAtTheDefaultWidth)
{
    TGroupForm f(dir.path());
    // 519 pixels wide, the width at which the bars must wrap every command into view.
    f.resize(519, 200);
    f.show();
    QCoreApplication::processEvents();
    for (const char *name : {"btAdd", "btRemove", "btStart", "btShedule", "btStop", "btDelete", "btDraw", "btJob",
                             "btDefaults"}) {
        SCOPED_TRACE(name);
        QAction *a = f.Command(QLatin1String(name));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(ActionInView(&f, a));
    }
}

TEST_F(FormTest, DrawAndViewSayWhatIsMissing)
{
    TGroupForm f(dir.path());
    const QString s = spot(QStringLiteral("Here.frs"));
    f.AddJob(s);
    f.AddJob(dir.filePath(QStringLiteral("Gone.frs")));
    QStringList opened, shown;
    // The hooks record the paths instead of opening a window or a viewer.
    f.OpenSpot = [&](const QString &p) { opened << p; };
    f.OpenDocument = [&](const QString &p) { shown << p; };
    ScriptedPrompts p;
    f.Select({0});
    f.DrawCommand();
    EXPECT_EQ(opened, QStringList{s});
    // An empty file is enough for the thumbnail to count as present.
    QFile(dir.filePath(QStringLiteral("Herea.jpg"))).open(QIODevice::WriteOnly);
    f.ViewThumbnail();
    EXPECT_EQ(shown, QStringList{dir.filePath(QStringLiteral("Herea.jpg"))});
    // No Here.jpg exists, so this gives the first prompt.
    f.ViewFullImage();
    f.Select({1});
    // Gone.frs was never written, so this gives the second prompt.
    f.DrawCommand();
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].text, QStringLiteral("Image not found !\r\n[") + dir.filePath(QStringLiteral("Here.jpg")) + "]");
    EXPECT_EQ(p.calls()[1].text, QStringLiteral("File ") + dir.filePath(QStringLiteral("Gone.frs")) + " not found !!!");
}

TEST_F(FormTest, ViewSaysWhenNoProgramShowsTheFile)
{
    TGroupForm f(dir.path());
    f.AddJob(spot(QStringLiteral("Here.frs")));
    f.Select({0});
    const QString thumb = dir.filePath(QStringLiteral("Herea.jpg")), image = dir.filePath(QStringLiteral("Here.jpg"));
    QFile(thumb).open(QIODevice::WriteOnly);
    QFile(image).open(QIODevice::WriteOnly);
    QStringList handed;
    // The stub reports failure at once, so each view prompts.
    SetDesktopOpener([&](const QString &file, std::function<void()> failed) {
        handed << file;
        failed();
    });
    ScriptedPrompts p;
    f.ViewThumbnail();
    f.ViewFullImage();
    // Restores the default opener for later tests.
    SetDesktopOpener({});
    EXPECT_EQ(handed, QStringList({thumb, image}));
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].text, "No program to open " + thumb + " was found.");
    EXPECT_EQ(p.calls()[1].text, "No program to open " + image + " was found.");
    EXPECT_EQ(p.calls()[1].icon, PromptIcon::Error);
}

TEST_F(FormTest, DefaultsComeFromTheSettingsAndGoBack)
{
    {
        TGroupForm f(dir.path());
        // A fresh form reads these defaults from the settings.
        EXPECT_EQ(f.DefaultGroupData.SizeThumb, 2);
        EXPECT_TRUE(f.DefaultGroupData.Thumbnails && f.DefaultGroupData.PutSign);
        EXPECT_EQ(f.DefaultGroupData.IterCount, 100000);
        f.DefaultGroupData.ImageFormat = ifGIF;
        f.DefaultGroupData.NameThumb = QStringLiteral("tb_");
        // Writes the defaults, which the next form reads back.
        f.SaveDefaults();
    }
    TGroupForm g(dir.path());
    EXPECT_EQ(g.DefaultGroupData.ImageFormat, ifGIF);
    EXPECT_EQ(g.DefaultGroupData.NameThumb, QStringLiteral("tb_"));
    const IniFile ini(g.SettingsFile());
    // ifGIF is stored as the number 2.
    EXPECT_EQ(ini.readInteger(QStringLiteral("GroupForm"), QStringLiteral("ImageFormat"), 0), 2);
    // The start date is not among the stored defaults.
    EXPECT_FALSE(ini.valueExists(QStringLiteral("GroupForm"), QStringLiteral("StartDate")));
}

// ---- the options dialog ------------------------------------------------------------------------

TEST(JobOptions, IterationEntriesByRange)
{
    const struct { int count, index; } table[] = {
        {0, 0}, {15000, 0}, {15001, 1}, {120000, 3}, {300000, 5}, {450000000, 15}, {460000000, 16}, {-5, 16}};
    for (const auto &c : table)
        EXPECT_EQ(TGroupOptForm::IterationIndex(c.count), c.index) << c.count;
    EXPECT_EQ(TGroupOptForm::IterationCounts()[3], 100000);
    // Spaces are trimmed; unreadable text gives 300.
    EXPECT_EQ(TGroupOptForm::SizeFromText(QStringLiteral(" 640 ")), 640);
    EXPECT_EQ(TGroupOptForm::SizeFromText(QStringLiteral("abc")), 300);
}

TEST(JobOptions, HugeImagesOnlyAsBmpAndSizeListsAreKept)
{
    QTemporaryDir dir;
    // "zero" cannot be read as a size.
    const QString ini = WidthList(dir, {QStringLiteral("640"), QStringLiteral("zero"), QStringLiteral("1024")});
    TGroupOptForm d(ini);
    d.Data = GroupFormDefaults();
    d.Data.IterCount = 120000;
    d.FormShow();
    EXPECT_EQ(d.Widths->count(), 2);   // the unreadable entry is skipped
    EXPECT_EQ(d.Heights->count(), 1);  // none stored: "300"
    EXPECT_EQ(d.Iterations->currentIndex(), 3);
    EXPECT_TRUE(d.PutSignCheck->isChecked());
    // A width over 10000 forces BMP, turns JPEG off and clears the sign.
    d.Widths->setEditText(QStringLiteral("12000"));
    EXPECT_TRUE(d.Bmp->isChecked());
    EXPECT_FALSE(d.Jpeg->isEnabled());
    EXPECT_FALSE(d.PutSignCheck->isChecked());
    // The image's JPEG quality controls, its Low/High buttons with them; back below the limit
    // they follow "Create image" again.
    const std::initializer_list<QWidget *> quality = {d.ImageQuality, d.ImageQualityLabel, d.ImageLow, d.ImageHigh};
    for (QWidget *w : quality)
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    d.Widths->setEditText(QStringLiteral("640"));
    for (QWidget *w : quality)
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    d.Widths->setEditText(QStringLiteral("12000"));
    // With "Create image" off, dropping back below the limit leaves the quality controls off.
    d.ImageCheck->setChecked(false);
    d.Widths->setEditText(QStringLiteral("500"));
    EXPECT_FALSE(d.ImageQuality->isEnabled());

    // Letters typed into a size list are swallowed.
    d.ImageCheck->setChecked(true);
    d.Widths->setEditText(QStringLiteral("12"));
    d.Widths->lineEdit()->setCursorPosition(2);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(d.Widths->lineEdit(), &letter);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(d.Widths->lineEdit(), &digit);
    // The letter is swallowed and the digit goes in after "12".
    EXPECT_EQ(d.Widths->currentText(), QStringLiteral("125"));

    // Cancel still puts the typed sizes first and writes them.
    d.Widths->setEditText(QStringLiteral(" 1024 "));
    d.reject();
    const IniFile back(ini);
    EXPECT_EQ(back.readInteger(QStringLiteral("ImageSize"), QStringLiteral("WItemsCount"), 0), 2);
    EXPECT_EQ(back.readString(QStringLiteral("ImageSize"), QStringLiteral("WItem1"), {}), QStringLiteral("1024"));
    EXPECT_EQ(back.readString(QStringLiteral("ImageSize"), QStringLiteral("WItem2"), {}), QStringLiteral("640"));
}

// The bar layout is kept in toolbars.ini ([GroupForm]); a damaged value changes nothing.
TEST_F(FormTest, TheBarLayoutGoesToToolbarsIniAndComesBack)
{
    const bool saved = MainSettings().SaveToolbars;
    // The setting is process-wide, so it is restored at 1107.
    MainSettings().SaveToolbars = true;
    const QString bars = dir.filePath(QStringLiteral("toolbars.ini"));
    {
        TGroupForm f(dir.path());
        f.show();
        // Moves the settings bar to the bottom so the saved layout differs from the default.
        f.addToolBar(Qt::BottomToolBarArea, f.findChild<QToolBar *>(QStringLiteral("BatchSettingsToolbar")));
        f.close();
    }
    MainSettings().SaveToolbars = saved;
    EXPECT_TRUE(IniFile(bars).valueExists(QStringLiteral("GroupForm"), QStringLiteral("State")));
    {
        TGroupForm g(dir.path());
        g.show();
        EXPECT_EQ(g.toolBarArea(g.findChild<QToolBar *>(QStringLiteral("BatchSettingsToolbar"))),
                  Qt::BottomToolBarArea);
    }
    // An unreadable layout leaves the bar at its default place at the top.
    IniFile(bars).writeString(QStringLiteral("GroupForm"), QStringLiteral("State"), QStringLiteral("%%not a layout"));
    TGroupForm h(dir.path());
    h.show();
    EXPECT_EQ(h.toolBarArea(h.findChild<QToolBar *>(QStringLiteral("BatchSettingsToolbar"))), Qt::TopToolBarArea);
}

// Typing a width keys by key: the list's "10100" is offered, not put in, so "10" never forces
// BMP; a size above 10000 forces BMP and clears the sign only while it lasts.
TEST(JobOptions, TypedWidthsAreNotCompletedAndTheFormatComesBack)
{
    QTemporaryDir dir;
    // A single entry, 10100, which typing "10" must not complete to.
    const QString ini = WidthList(dir, {QStringLiteral("10100")});
    TGroupOptForm d(ini);
    d.Data = GroupFormDefaults();
    d.Data.ImageFormat = ifPNG;
    d.Data.PutSign = true;
    d.FormShow();
    d.show();
    QApplication::setActiveWindow(&d); // the completer works on the focused field only
    d.Widths->setFocus();
    ASSERT_TRUE(d.Widths->lineEdit()->hasFocus());
    d.Widths->lineEdit()->clear();
    // Each key is sent on its own and checked, so an accepted completion at any step would show as
    // BMP.
    for (QChar ch : QStringLiteral("1024")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (ch.unicode() - '0'), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(d.Widths->lineEdit(), &key);
        EXPECT_FALSE(d.Bmp->isChecked()) << d.Widths->currentText().toStdString();
    }
    EXPECT_EQ(d.Widths->currentText(), QStringLiteral("1024"));
    EXPECT_TRUE(d.Png->isChecked());
    EXPECT_TRUE(d.PutSignCheck->isChecked());

    // A height over 10000 forces BMP as well.
    d.Heights->setEditText(QStringLiteral("12000"));
    EXPECT_TRUE(d.Bmp->isChecked());
    EXPECT_FALSE(d.PutSignCheck->isChecked());
    d.Widths->setEditText(QStringLiteral("20000")); // both sides too large: still BMP
    d.Heights->setEditText(QStringLiteral("800"));
    EXPECT_TRUE(d.Bmp->isChecked());
    // With both sides back within the limit, the earlier format and sign return.
    d.Widths->setEditText(QStringLiteral("800"));
    EXPECT_TRUE(d.Png->isChecked());
    EXPECT_TRUE(d.PutSignCheck->isChecked());
    EXPECT_TRUE(d.Jpeg->isEnabled());
    // Writes the dialog into Data: PNG and the sign remain.
    d.CloseQuery();
    EXPECT_EQ(d.Data.ImageFormat, ifPNG);
    EXPECT_TRUE(d.Data.PutSign);
}

TEST(JobOptions, OnlyElevenSizesAreWrittenButAllCounted)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("fractal.ini"));
    {
        IniFile f(ini);
        // Fifteen widths, 101 to 115.
        f.writeInteger(QStringLiteral("ImageSize"), QStringLiteral("WItemsCount"), 15);
        for (int i = 1; i <= 15; ++i)
            f.writeInteger(QStringLiteral("ImageSize"), QStringLiteral("WItem%1").arg(i), 100 + i);
    }
    TGroupOptForm d(ini);
    d.FormShow();
    d.CloseQuery();
    const IniFile back(ini);
    // 800 is put first and all 15 are counted, but only WItem1 to WItem11 are written: 800, then
    // 101 to 110.
    EXPECT_EQ(back.readInteger(QStringLiteral("ImageSize"), QStringLiteral("WItemsCount"), 0), 16); // 800 put first
    EXPECT_TRUE(back.valueExists(QStringLiteral("ImageSize"), QStringLiteral("WItem11")));
    EXPECT_EQ(back.readInteger(QStringLiteral("ImageSize"), QStringLiteral("WItem11"), 0), 110);
    // Reading skips what is missing.
    TGroupOptForm e(ini);
    // The count says 16, but WItem16 was never written, so only 15 entries are read.
    e.FormShow();
    EXPECT_EQ(e.Widths->count(), 15);
}

TEST(JobOptions, OkChecksTheSizesAndFoldersGetTheirSlash)
{
    QTemporaryDir dir;
    TGroupOptForm d(dir.filePath(QStringLiteral("fractal.ini")));
    d.Data = GroupFormDefaults();
    d.FormShow();
    ScriptedPrompts p;
    // Each row must stop OK with its message.
    const struct { QString w, h, msg; } table[] = {
        {"0", "300", "Image width not specified !"},
        {"12a", "300", "Can not convert string to number ! Please, check this value."},
        {"300", "", "Image height not specified !"},
    };
    for (const auto &c : table) {
        d.Widths->setEditText(c.w);
        d.Heights->setEditText(c.h);
        EXPECT_FALSE(d.OkClick());
        EXPECT_EQ(p.calls().back().text, c.msg);
    }
    d.ThumbPath->setText(dir.path());
    // Leaving an existing folder field adds a trailing slash.
    d.FolderExit(d.ThumbPath);
    EXPECT_EQ(d.ThumbPath->text(), dir.path() + "/");
    const size_t before = p.calls().size();
    d.ImagePath->setText(dir.filePath(QStringLiteral("missing")));
    // A missing folder is warned about, yet it still gets its slash, as the PathImage check below
    // shows.
    d.FolderExit(d.ImagePath);
    ASSERT_EQ(p.calls().size(), before + 1);
    EXPECT_EQ(p.calls().back().text, QStringLiteral("Specified path does not exist !"));
    EXPECT_EQ(p.calls().back().caption, QStringLiteral("Batch rendering"));
    d.Widths->setEditText(QStringLiteral("640"));
    // The leading space is trimmed before the number is read.
    d.Heights->setEditText(QStringLiteral(" 480"));
    EXPECT_TRUE(d.OkClick());
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.Data.SizeImageW, 640);
    EXPECT_EQ(d.Data.SizeImageH, 480);
    EXPECT_EQ(d.Data.PathImage, dir.filePath(QStringLiteral("missing")) + "/");
    // The iteration count left from the defaults.
    EXPECT_EQ(d.Data.IterCount, 100000);
}

TEST_F(FormTest, TheServiceShowsTheWindowAndTakesSavedSpots)
{
    const QString savedProfile = ProfileFolder;
    // Points the profile folder at the temporary directory so group.ini is written there; restored
    // at 1248.
    ProfileFolder = dir.path() + "/";
    RegisterBatchRendering();
    IBatchWindow *service = Service<IBatchWindow>();
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->IsRendering());
    const QString s = spot(QStringLiteral("Saved.frs"));
    // Adding a spot through the service opens the window and adds the spot as an Idle job.
    service->AddSpotJob(s);
    ASSERT_NE(BatchForm(), nullptr);
    EXPECT_TRUE(BatchForm()->isVisible());
    ASSERT_EQ(BatchForm()->Jobs().size(), 1u);
    EXPECT_EQ(BatchForm()->Jobs()[0]->SpotName, s);
    EXPECT_EQ(BatchForm()->Jobs()[0]->State, JobState::Idle);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("group.ini")))); // not rewritten then
    BatchForm()->Jobs()[0]->State = JobState::Running;
    EXPECT_TRUE(service->IsRendering());
    BatchForm()->Jobs()[0]->State = JobState::Idle;
    // Hidden but still open, so the list is not yet written.
    service->SetBatchVisible(false); // hidden, still open: the list is not written yet
    EXPECT_FALSE(BatchForm()->isVisible());
    EXPECT_TRUE(BatchForm()->IsOpen());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("group.ini"))));
    // Closes the hidden window at exit, writes the list and destroys the form.
    service->CloseAtExit(); // an open window, hidden too, is closed at exit: the list is written
    EXPECT_EQ(BatchForm(), nullptr);
    EXPECT_EQ(ReadJobList(dir.filePath(QStringLiteral("group.ini"))).size(), 1u);
    // Unregisters the service so later tests do not reach the destroyed form.
    RegisterService<IBatchWindow>(nullptr);
    ProfileFolder = savedProfile;
}
