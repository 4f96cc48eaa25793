/*
 * Runs the batch rendering window: a list whose rows each own one render job, commands that start,
 * schedule, stop, delete and inspect the selected jobs, and free rule functions that decide which
 * jobs change state. A timer calls Tick one second after each show and every ten seconds after
 * that. Each tick queues the scheduled jobs that are due and starts the first queued job when none
 * is running, so jobs run one at a time in list order. The job list goes to group.ini after list
 * changes and on close, and the window's settings go to fractal.ini on close when Autosave is on.
 * The window records which program windows lie above it, to decide whether the batch command hides
 * it or brings it forward, and it goes to the tray when minimised on its own and a tray exists.
 * One instance is made on demand, held by a guarded pointer and offered to the main window as a
 * service.
 */
#include "production/batchform.h"

#include "app/desktopopener.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/pictograms.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/services.h"
#include "app/topmostmanager.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "production/joboptionsform.h"
#include "production/jobthread.h"

#include <QHash>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <algorithm>

// ---- rules ----------------------------------------------------------------------------------

void SchedulerTick(const std::vector<TJob *> &jobs, const QDateTime &now, const std::function<void(TJob &)> &start)
{
    // Three passes in this order: every scheduled job whose start time has come is queued, any
    // running job then ends the tick, and otherwise only the first queued job in list order is
    // started. Rows [Running, Scheduled and due] leave the second one Queued; a tick after the
    // first one has left Running starts it.
    for (TJob *j : jobs)
        if (j->State == JobState::Scheduled && now >= j->Data.StartDateTime)
            j->Enqueue();
    for (TJob *j : jobs)
        if (j->State == JobState::Running)
            return;
    for (TJob *j : jobs)
        if (j->State == JobState::Queued) {
            start(*j);
            return;
        }
}

void StartJobs(const std::vector<TJob *> &selected)
{
    // Running, queued and error jobs are left as they are; a done job is queued again.
    for (TJob *j : selected)
        if (j->State == JobState::Idle || j->State == JobState::Scheduled || j->State == JobState::Done)
            j->Enqueue();
}

void ScheduleJobs(const std::vector<TJob *> &selected, const QDateTime &now)
{
    // Idle and queued jobs get Schedule(now); a running or done job gets it only when it is the
    // whole selection.
    for (TJob *j : selected)
        if (j->State == JobState::Idle || j->State == JobState::Queued)
            j->Schedule(now);
    if (selected.size() == 1 &&
        (selected[0]->State == JobState::Running || selected[0]->State == JobState::Done))
        selected[0]->Schedule(now);
}

void StopJobs(const std::vector<TJob *> &selected)
{
    // Scheduled, queued and done jobs are stopped; a single selected job is stopped whatever its
    // state, which is the only way a running job gets stopped here.
    for (TJob *j : selected)
        if (j->State == JobState::Scheduled || j->State == JobState::Queued || j->State == JobState::Done)
            j->Stop();
    if (selected.size() == 1)
        selected[0]->Stop();
}

bool IsSpotFileName(const QString &path)
{
    // Paths over 256 characters are refused. The extension test looks for the text anywhere in the
    // upper-cased path, so both name.frs and name.frs.bak pass.
    if (path.size() > 256)
        return false;
    const QString u = path.toUpper();
    for (const char *ext : {".FRS", ".FRI", ".FR4", ".FR3", ".FRO"})
        if (u.contains(QLatin1String(ext)))
            return true;
    return false;
}

namespace {
const QString kFileGroup = QStringLiteral("File Group");
const QString kGroupForm = QStringLiteral("GroupForm");
const QString kSaveFailed =
    QStringLiteral("Unable to save list of jobs. Access denied or GROUP.INI file marked read only.");
} // namespace

void WriteJobList(const QString &path, const std::vector<TJob *> &jobs)
{
    IniFile ini(path);
    // With auto-flush off, the erasures and writes stay in memory until updateFile. Every old
    // section is erased so that entries past the new count do not linger.
    ini.setAutoFlush(false);
    for (const QString &s : ini.readSections())
        ini.eraseSection(s);
    ini.writeInteger(kFileGroup, QStringLiteral("Count"), static_cast<int>(jobs.size()));
    // Sections are numbered from zero: three jobs give File0 to File2 under Count 3.
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i]->SaveToIni(ini, QStringLiteral("File%1").arg(i));
    ini.updateFile(); // a new file in place of the old one, or the old one untouched
}

std::vector<std::unique_ptr<TJob>> ReadJobList(const QString &path)
{
    std::vector<std::unique_ptr<TJob>> jobs;
    const IniFile ini(path);
    // A missing Count reads as -1 and loads nothing; the count is capped at 100000 so a corrupt
    // value cannot make the loop run for long. Missing sections are skipped, not taken as the end.
    const int count = ini.readInteger(kFileGroup, QStringLiteral("Count"), -1);
    for (int i = 0; i < std::min(count, 100000); ++i) {
        const QString section = QStringLiteral("File%1").arg(i);
        if (!ini.sectionExists(section))
            continue;
        auto job = std::make_unique<TJob>(QString());
        job->LoadFromIni(ini, section);
        // A section that yields no spot name is dropped.
        if (!job->SpotName.isEmpty())
            jobs.push_back(std::move(job));
    }
    return jobs;
}

// ---- rows ---------------------------------------------------------------------------------------

namespace {

enum Column { ColName = 0, ColType = 1, ColDone = 2, ColState = 3 };

// A row that owns its job: deleting the row destroys the job.
class TJobItem : public QTreeWidgetItem
{
public:
    explicit TJobItem(std::unique_ptr<TJob> job) : Job(std::move(job)) {}
    std::unique_ptr<TJob> Job;
};

// The cast holds because every row is made by AppendRow as a TJobItem; SortByColumn only moves
// those same rows.
TJob *JobOf(QTreeWidgetItem *item)
{
    return item ? static_cast<TJobItem *>(item)->Job.get() : nullptr;
}

// The six state images: idle, done, scheduled, running, queued, error.
QIcon StateIcon(int image)
{
    static const QColor colours[] = {QColor(160, 160, 160), QColor(40, 170, 60), QColor(60, 110, 220),
                                     QColor(240, 150, 20), QColor(230, 210, 40), QColor(220, 40, 40)};
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Out-of-range images are clamped, so -1 draws the first colour and 9 the last.
    g.setBrush(colours[std::clamp(image, 0, 5)]);
    g.setPen(QColor(60, 60, 60));
    g.drawEllipse(2, 2, 12, 12);
    if (image == 3) { // running: a play mark
        g.setBrush(Qt::white);
        const QPointF tri[] = {{6, 5}, {12, 8}, {6, 11}};
        g.drawPolygon(tri, 3);
    }
    return QIcon(p);
}

} // namespace

// ---- the window -------------------------------------------------------------------------------

// A tool window like the program's other tool windows: above the main window, with the main
// window's commands reachable from it.
TGroupForm::TGroupForm(const QString &profileFolder, QWidget *parent)
    : QMainWindow(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinMaxButtonsHint),
      folder_(profileFolder.isEmpty() ? ProfileFolder : profileFolder)
{
    // A trailing slash lets the ini file names be appended directly, as in GroupIniFile.
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
    setWindowTitle(QStringLiteral("Batch rendering"));
    setObjectName(QStringLiteral("GroupForm"));
    // The same minimum LoadDefaults enforces on the stored size.
    setMinimumSize(519, 200);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(kColumns);
    list_->setHeaderLabels({QStringLiteral("Spot name"), QStringLiteral("Type"), QStringLiteral("%Done"),
                            QStringLiteral("State")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting is done by hand in SortByColumn on header clicks, keeping the widget's own sorting
    // out of it.
    list_->setSortingEnabled(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->headerItem()->setTextAlignment(ColDone, Qt::AlignRight | Qt::AlignVCenter);
    list_->header()->setSectionsClickable(true);
    setCentralWidget(list_);

    // The commands in three bars, which wrap into rows when the window is narrow.
    auto newBar = [this](const QString &name) {
        QToolBar *b = addToolBar(QStringLiteral("Batch rendering"));
        b->setObjectName(name);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return b;
    };
    QToolBar *bar = newBar(QStringLiteral("BatchToolbar"));
    // Each command with its picture; the hint names it.
    const QHash<QString, QString> pictures = {
        {QStringLiteral("btAdd"), QStringLiteral("mv-batch-add")},
        {QStringLiteral("btRemove"), QStringLiteral("mv-batch-remove-finished")},
        {QStringLiteral("btStart"), QStringLiteral("media-playback-start")},
        {QStringLiteral("btShedule"), QStringLiteral("mv-schedule")},
        {QStringLiteral("btStop"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("btDelete"), QStringLiteral("edit-delete")},
        {QStringLiteral("btDraw"), QStringLiteral("mv-draw-spot")},
        {QStringLiteral("btJob"), QStringLiteral("document-properties")},
        {QStringLiteral("btDefaults"), QStringLiteral("mv-defaults")}};
    // Makes a toolbar command: registered through AddCommand so Command and OwnKeyCommand find it,
    // given the picture from the table (an empty name for an unknown command), and run through
    // RunGuarded.
    auto add = [&](const QString &name, const QString &text, const QString &hint, void (TGroupForm::*slot)()) {
        QAction *a = AddCommand(name, text, hint);
        a->setIcon(Pictogram(pictures.value(name)));
        connect(a, &QAction::triggered, this, [this, slot] { RunGuarded([this, slot] { (this->*slot)(); }); });
        bar->addAction(a);
        return a;
    };
    add(QStringLiteral("btAdd"), QStringLiteral("New jobs"), QStringLiteral("Add spots to job list"), &TGroupForm::NewJobs);
    add(QStringLiteral("btRemove"), QStringLiteral("Remove finished"), QStringLiteral("Delete finished jobs"),
        &TGroupForm::RemoveFinished);
    bar = newBar(QStringLiteral("BatchJobsToolbar"));
    add(QStringLiteral("btStart"), QStringLiteral("Start"), QStringLiteral("Start selected jobs"), &TGroupForm::StartCommand);
    add(QStringLiteral("btShedule"), QStringLiteral("Shedule"), QStringLiteral("Shedule selected jobs"),
        &TGroupForm::ScheduleCommand);
    add(QStringLiteral("btStop"), QStringLiteral("Stop"), QStringLiteral("Stop selected jobs"), &TGroupForm::StopCommand);
    add(QStringLiteral("btDelete"), QStringLiteral("Delete"), QStringLiteral("Remove selected spots from the joblist"),
        &TGroupForm::DeleteCommand);
    add(QStringLiteral("btDraw"), QStringLiteral("Draw"), QStringLiteral("Open selected spot in the main window"),
        &TGroupForm::DrawCommand);
    bar = newBar(QStringLiteral("BatchSettingsToolbar"));
    add(QStringLiteral("btJob"), QStringLiteral("Settings"), QStringLiteral("Settings of the selected jobs"),
        &TGroupForm::JobProperties);
    add(QStringLiteral("btDefaults"), QStringLiteral("Defaults"), QStringLiteral("Setup new job defaults"),
        &TGroupForm::DefaultsCommand);

    popup_ = new QMenu(this);
    auto item = [&](const QString &name, const QString &text, const QKeySequence &key, void (TGroupForm::*slot)()) {
        QAction *a = AddCommand(name, text, QString());
        a->setShortcut(key);
        // The shortcut fires only while the focus is in this window; adding the action to the
        // window as well makes Delete, Insert and Ctrl+A work without the menu being open.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, slot] { RunGuarded([this, slot] { (this->*slot)(); }); });
        popup_->addAction(a);
        addAction(a);
        return a;
    };
    item(QStringLiteral("grmnStart"), QStringLiteral("Start selected jobs"), {}, &TGroupForm::StartCommand);
    item(QStringLiteral("grmnShedule"), QStringLiteral("Shedule selected jobs"), {}, &TGroupForm::ScheduleCommand);
    item(QStringLiteral("grmnStop"), QStringLiteral("Stop selected jobs"), {}, &TGroupForm::StopCommand);
    item(QStringLiteral("grmnDelete"), QStringLiteral("&Delete selected jobs"), QKeySequence(Qt::Key_Delete),
         &TGroupForm::DeleteCommand);
    item(QStringLiteral("grmnDraw"), QStringLiteral("&Draw selected spot"), QKeySequence(Qt::Key_Insert),
         &TGroupForm::DrawCommand);
    popup_->addSeparator();
    QAction *prop = item(QStringLiteral("grmnProp"), QStringLiteral("Job properties"), {}, &TGroupForm::JobProperties);
    QFont bold = prop->font();
    bold.setBold(true);
    prop->setFont(bold);
    popup_->addSeparator();
    item(QStringLiteral("Selectall1"), QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A), &TGroupForm::SelectAll);
    item(QStringLiteral("Invertselection1"), QStringLiteral("Invert selection"), {}, &TGroupForm::InvertSelection);
    popup_->addSeparator();
    item(QStringLiteral("mnViewTb"), QStringLiteral("View thumbnail"), {}, &TGroupForm::ViewThumbnail);
    item(QStringLiteral("mnViewFl"), QStringLiteral("View full image"), {}, &TGroupForm::ViewFullImage);

    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popup_->popup(list_->viewport()->mapToGlobal(p)); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { JobProperties(); }); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommandStates(); });
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });

    const QStringList hints = {QString(), QStringLiteral("Count of the jobs in list"),
                               QStringLiteral("Shows a condition of the thumbnail: is rendering enabled or disabled"),
                               QStringLiteral("Shows a condition of the full size image: is rendering enabled or disabled"),
                               QStringLiteral("The requested size of image is shown here")};
    for (int i = 0; i < 5; ++i) {
        auto *l = new QLabel(this);
        l->setToolTip(hints[i]);
        l->setMinimumWidth(i == 1 ? 80 : i == 4 ? 90 : 16);
        statusBar()->addWidget(l, i == 0 ? 1 : 0);
        panels_.push_back(l);
    }
    panels_[2]->setText(QStringLiteral("T"));
    panels_[3]->setText(QStringLiteral("I"));

    // Starts at one second; Tick switches it to ten seconds and showEvent back to one.
    sheduler_ = new QTimer(this);
    sheduler_->setInterval(1000);
    connect(sheduler_, &QTimer::timeout, this, [this] { RunGuarded([this] { Tick(); }); });

    trayHint_ = QStringLiteral("Morvelle: batch rendering");
    // Without a system tray, minimising never hides the window into it (see changeEvent).
    UseTray = QSystemTrayIcon::isSystemTrayAvailable();
    // The tray icon uses the running state's image.
    tray_ = new QSystemTrayIcon(StateIcon(3), this);
    tray_->setToolTip(trayHint_);
    auto *trayMenu = new QMenu(this);
    connect(trayMenu->addAction(QStringLiteral("Restore \"Batch Rendering\"")), &QAction::triggered, this,
            [this] { RestoreFromTray(); });
    tray_->setContextMenu(trayMenu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            RestoreFromTray();
    });

    // Windows of the program shown, raised or activated after this one come above it; being
    // activated puts it on top. Its own show does not: after a restore of the whole program the
    // window manager's order is not known, so the windows shown again with it still count as
    // above it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        // Activation means it is on top, so no recorded window covers it any longer.
        if (w && w == windowHandle())
            windowsAbove_.clear();
        else
            NoteWindowAbove(w);
    });
    // Filtering the whole application lets eventFilter see windows that are shown or restacked
    // without taking the focus.
    qApp->installEventFilter(this);

    TopMostAdd(this); // before its place is set: it may become a window of the main window
    LoadDefaults();
    // Set after LoadDefaults, so a saved start time is replaced by the present one for new jobs.
    DefaultGroupData.StartDateTime = QDateTime::currentDateTime();
    setAcceptDrops(true);
    // Rows come before UpdateCommandStates so the Total panel counts them.
    LoadJobList();
    UpdateCommandStates();
}

TGroupForm::~TGroupForm()
{
    // Every job stops its thread as its row goes.
    list_->clear();
}

// Every command is kept in commands_ for Command and OwnKeyCommand; the tool tip falls back to the
// text when there is no hint.
QAction *TGroupForm::AddCommand(const QString &name, const QString &text, const QString &hint)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    a->setToolTip(hint.isEmpty() ? text : hint);
    a->setStatusTip(hint);
    commands_.push_back(a);
    return a;
}

// Linear search by object name, null for an unknown name; UpdateCommandStates uses the result
// directly, so every name it passes must be one registered in the constructor.
QAction *TGroupForm::Command(const QString &name) const
{
    for (QAction *a : commands_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QLabel *TGroupForm::StatusPanel(int i) const
{
    // Null for an index outside the five panels.
    return i >= 0 && i < static_cast<int>(panels_.size()) ? panels_[static_cast<size_t>(i)] : nullptr;
}

QString TGroupForm::GroupIniFile() const { return folder_ + QStringLiteral("group.ini"); }
QString TGroupForm::SettingsFile() const { return folder_ + QStringLiteral("fractal.ini"); }

// Display order, also after SortByColumn; SchedulerTick starts the first queued job in this order.
std::vector<TJob *> TGroupForm::Jobs() const
{
    std::vector<TJob *> v;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        v.push_back(JobOf(list_->topLevelItem(i)));
    return v;
}

std::vector<TJob *> TGroupForm::SelectedJobs() const
{
    std::vector<TJob *> v;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            v.push_back(JobOf(list_->topLevelItem(i)));
    return v;
}

void TGroupForm::Select(const std::vector<int> &rows)
{
    // Rows past the end are ignored.
    list_->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem *it = list_->topLevelItem(r))
            it->setSelected(true);
    UpdateCommandStates();
}

QTreeWidgetItem *TGroupForm::ItemOf(const TJob *job) const
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (JobOf(list_->topLevelItem(i)) == job)
            return list_->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *TGroupForm::AppendRow(std::unique_ptr<TJob> job)
{
    auto *item = new TJobItem(std::move(job));
    item->setTextAlignment(ColDone, Qt::AlignRight | Qt::AlignVCenter);
    list_->addTopLevelItem(item);
    // The job reports its changes through this callback to its own row; the direct call after it
    // fills the new row's texts and icon at once.
    item->Job->OnStateChange = [this, item](TJob &j) { ListStateChanged(item, j); };
    ListStateChanged(item, *item->Job);
    return item;
}

void TGroupForm::ListStateChanged(QTreeWidgetItem *item, TJob &job)
{
    item->setText(ColName, job.Row.Text);
    item->setText(ColType, job.Row.Type);
    item->setText(ColDone, job.Row.Done);
    item->setText(ColState, job.Row.State);
    item->setIcon(ColName, StateIcon(job.Row.Image));
    // Each change resets the tray hint, and only a running row sets it to its file name, done text
    // and state; a change in another row after that gives the generic hint back.
    trayHint_ = QStringLiteral("Morvelle: batch rendering");
    if (job.Row.Image == StateImage(JobState::Running))
        trayHint_ = QFileInfo(job.Row.Text).fileName() + QLatin1Char(' ') + job.Row.Done + QLatin1Char(' ') +
                    job.Row.State;
    tray_->setToolTip(trayHint_);
}

TJob *TGroupForm::AddJob(const QString &spotPath)
{
    auto job = std::make_unique<TJob>(spotPath);
    // A new job starts from the new-job defaults; its sign text comes from the spot file's Main
    // section, expanded for that path.
    job->Data = DefaultGroupData;
    const IniFile spot(spotPath);
    job->Data.SignText = ExpandSignTemplate(spot.readString(QStringLiteral("Main"), QStringLiteral("SignText"), QString()),
                                            spotPath);
    TJob *j = job.get();
    AppendRow(std::move(job));
    // Stop runs after AppendRow, so any state change it reports reaches an existing row.
    j->Stop();
    UpdateCommandStates();
    return j;
}

bool TGroupForm::IsRendering() const
{
    for (TJob *j : Jobs())
        if (j->State == JobState::Running)
            return true;
    return false;
}

bool TGroupForm::SaveJobList()
{
    // Only IniWriteError is caught and shown as a warning, giving false; other exceptions pass to
    // the caller.
    HourglassGuard wait;
    try {
        WriteJobList(GroupIniFile(), Jobs());
        return true;
    } catch (const IniWriteError &) {
        prompts().message(QStringLiteral("Morvelle"), kSaveFailed, PromptIcon::Warning, PromptButtons::Ok);
        return false;
    }
}

void TGroupForm::LoadJobList()
{
    for (auto &job : ReadJobList(GroupIniFile())) {
        TJob *j = job.get();
        AppendRow(std::move(job));
        // A job saved as Scheduled is scheduled again once its row exists.
        if (j->State == JobState::Scheduled)
            j->Schedule();
    }
}

void TGroupForm::LoadDefaults()
{
    const IniFile ini(SettingsFile());
    const int left = ini.readInteger(kGroupForm, QStringLiteral("Left"), 80);
    const int top = ini.readInteger(kGroupForm, QStringLiteral("Top"), 30);
    const int height = ini.readInteger(kGroupForm, QStringLiteral("Height"), 200);
    const int width = ini.readInteger(kGroupForm, QStringLiteral("Width"), 519);
    // Stored sizes below the 519 x 200 minimum are raised to it.
    RestorePlace(this, QPoint(left, top), QSize(std::max(width, 519), std::max(height, 200)));
    const int widths[] = {270, 80, 52, 104};
    // Column widths are clamped to 8..2000: a stored 0 becomes 8, so no column can vanish.
    for (int c = 0; c < kColumns; ++c)
        list_->setColumnWidth(c, std::clamp(ini.readInteger(kGroupForm, QStringLiteral("Column%1").arg(c), widths[c]), 8, 2000));
    LastFolder = ini.readString(kGroupForm, QStringLiteral("LastFolder"), ProgramFolder());
    DefaultGroupData = ReadGroupData(ini, kGroupForm, GroupFormDefaults(), false);
}

void TGroupForm::SaveDefaults()
{
    IniFile ini(SettingsFile());
    ini.setAutoFlush(false);
    // The window's place and size are written only with SaveLastPos; column widths, the last
    // folder and the new-job defaults always are.
    if (MainSettings().SaveLastPos) {
        const QPoint place = StoredPlace(this);
        ini.writeInteger(kGroupForm, QStringLiteral("Left"), place.x());
        ini.writeInteger(kGroupForm, QStringLiteral("Top"), place.y());
        ini.writeInteger(kGroupForm, QStringLiteral("Height"), height());
        ini.writeInteger(kGroupForm, QStringLiteral("Width"), width());
    }
    for (int c = 0; c < kColumns; ++c)
        ini.writeInteger(kGroupForm, QStringLiteral("Column%1").arg(c), list_->columnWidth(c));
    ini.writeString(kGroupForm, QStringLiteral("LastFolder"), LastFolder);
    WriteGroupData(ini, kGroupForm, DefaultGroupData, false);
    // Nothing is caught here; closeEvent reports an IniWriteError.
    ini.updateFile();
}

// ---- commands -----------------------------------------------------------------------------------

void TGroupForm::UpdateCommandStates()
{
    // Panels 2 to 4 are cleared first and filled only for a single selection.
    panels_[2]->setEnabled(false);
    panels_[3]->setEnabled(false);
    panels_[4]->clear();
    const std::vector<TJob *> sel = SelectedJobs();
    const QStringList selectionCommands = {
        QStringLiteral("btStart"),  QStringLiteral("btShedule"), QStringLiteral("btStop"),
        QStringLiteral("btDelete"), QStringLiteral("btDraw"),    QStringLiteral("btJob"),
        QStringLiteral("grmnStart"), QStringLiteral("grmnShedule"), QStringLiteral("grmnStop"),
        QStringLiteral("grmnDelete"), QStringLiteral("grmnDraw"), QStringLiteral("mnViewTb"),
        QStringLiteral("mnViewFl"), QStringLiteral("grmnProp")};
    // Every selection command is first enabled exactly when something is selected; the branches
    // below then narrow this.
    for (const QString &n : selectionCommands)
        Command(n)->setEnabled(!sel.empty());
    // For one selected job: a running one cannot be started or deleted, a scheduled one cannot be
    // scheduled again, and an idle one cannot be stopped from the toolbar.
    if (sel.size() == 1) {
        const TJob *j = sel[0];
        for (const char *n : {"btStart", "grmnStart"})
            Command(QLatin1String(n))->setEnabled(j->State != JobState::Running);
        for (const char *n : {"btShedule", "grmnShedule"})
            Command(QLatin1String(n))->setEnabled(j->State != JobState::Scheduled);
        Command(QStringLiteral("btStop"))->setEnabled(j->State != JobState::Idle);
        for (const char *n : {"btDelete", "grmnDelete"})
            Command(QLatin1String(n))->setEnabled(j->State != JobState::Running);
        panels_[2]->setEnabled(j->Data.Thumbnails);
        panels_[3]->setEnabled(j->Data.Images);
        panels_[4]->setText(QStringLiteral("%1x%2").arg(j->Data.SizeImageW).arg(j->Data.SizeImageH));
    } else if (sel.size() > 1) {
        // Drawing and viewing act on one job, so they are off for several.
        for (const char *n : {"btDraw", "grmnDraw", "mnViewTb", "mnViewFl"})
            Command(QLatin1String(n))->setEnabled(false);
    }
    panels_[1]->setText(QStringLiteral("Total: %1").arg(list_->topLevelItemCount()));
}

void TGroupForm::NewJobs()
{
    FileRequest r;
    r.caption = QStringLiteral("Select fractal-spot files");
    r.folder = LastFolder;
    r.filter = QStringLiteral("Fractal spots (*.frs *.fri *.fr3 *.fr4 *.fro)");
    r.defaultSuffix = QStringLiteral("frs");
    r.mustExist = true;
    const QStringList files = prompts().openFileNames(r);
    for (const QString &f : files)
        AddJob(f);
    // The folder of the first chosen file is remembered only with Autosave; the list is saved even
    // when nothing was chosen.
    if (!files.isEmpty() && MainSettings().Autosave)
        LastFolder = QFileInfo(files.first()).path();
    SaveJobList();
    UpdateCommandStates();
}

void TGroupForm::RemoveFinished()
{
    if (!AskYesNo(QStringLiteral("Remove all finished jobs ?")))
        return;
    // Walking backwards keeps the indices of the rows not yet visited valid as rows are taken out;
    // deleting a row destroys its job.
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
        const TJob *j = JobOf(list_->topLevelItem(i));
        if (j->State == JobState::Done || j->State == JobState::Error)
            delete list_->takeTopLevelItem(i);
    }
    if (list_->topLevelItemCount() > 0)
        Select({0});
    SaveJobList();
    UpdateCommandStates();
}

void TGroupForm::StartCommand()
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    StartJobs(sel);
    // Ticking at once starts a queued job without waiting for the timer.
    Tick();
    UpdateCommandStates();
}

void TGroupForm::ScheduleCommand()
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    ScheduleJobs(sel);
    UpdateCommandStates();
}

void TGroupForm::StopCommand()
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    StopJobs(sel);
    UpdateCommandStates();
}

void TGroupForm::DeleteCommand()
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    // A single running job gets a message; in a larger selection, running jobs are kept without
    // one.
    if (sel.size() == 1 && sel[0]->State == JobState::Running) {
        prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Unable to delete job while executing !"),
                          PromptIcon::Information, PromptButtons::Ok);
        return;
    }
    if (!AskYesNo(QStringLiteral("Remove selected jobs ?")))
        return;
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *it = list_->topLevelItem(i);
        if (it->isSelected() && JobOf(it)->State != JobState::Running)
            delete list_->takeTopLevelItem(i);
    }
    if (list_->topLevelItemCount() > 0)
        Select({0});
    SaveJobList();
    UpdateCommandStates();
}

void TGroupForm::DrawCommand()
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    const QString path = sel[0]->SpotName; // the real path, as the row shows it
    if (QFileInfo(path).isFile()) {
        // OpenSpot is set only when a main window existed when the form was made (EnsureForm);
        // without it nothing opens.
        if (OpenSpot)
            OpenSpot(path);
    } else {
        prompts().message(QStringLiteral("Morvelle"), QStringLiteral("File ") + path + QStringLiteral(" not found !!!"),
                          PromptIcon::Error, PromptButtons::Ok);
    }
}

void TGroupForm::ViewFile(bool thumbnail)
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    const TJob *j = sel[0];
    const QString file = thumbnail ? ThumbFileOf(j->SpotName, j->Data) : ImageFileOf(j->SpotName, j->Data);
    if (QFileInfo(file).isFile()) {
        auto failed = [file] {
            prompts().message(QStringLiteral("Morvelle"), QStringLiteral("No program to open %1 was found.").arg(file),
                              PromptIcon::Error, PromptButtons::Ok);
        };
        // The OpenDocument hook takes precedence; otherwise the desktop opens the file and calls
        // failed when nothing can.
        if (OpenDocument)
            OpenDocument(file);
        else
            OpenWithDesktop(file, failed);
    } else {
        prompts().message(QStringLiteral("Morvelle"),
                          (thumbnail ? QStringLiteral("Thumbnail not found !\r\n[") : QStringLiteral("Image not found !\r\n[")) +
                              file + QStringLiteral("]"),
                          PromptIcon::Error, PromptButtons::Ok);
    }
}

void TGroupForm::ViewThumbnail() { ViewFile(true); }
void TGroupForm::ViewFullImage() { ViewFile(false); }

void TGroupForm::JobProperties()
{
    const std::vector<TJob *> sel = SelectedJobs();
    if (sel.empty())
        return;
    TGroupOptForm dlg(SettingsFile(), this);
    dlg.setWindowTitle(QStringLiteral("Setup selected jobs"));
    // The dialog starts from the first selected job, and on acceptance its data goes to every
    // selected job.
    dlg.Data = sel[0]->Data;
    dlg.FormShow();
    const int result = RunModal(dlg);
    // CloseQuery runs whatever the dialog's result.
    dlg.CloseQuery();
    if (result == QDialog::Accepted) {
        for (TJob *j : sel) {
            j->Data = dlg.Data;
            // A scheduled row's state text is rebuilt from the possibly new start time, then the
            // callback repaints the row.
            if (j->State == JobState::Scheduled)
                j->Row.State = ScheduleText(j->Data.StartDateTime);
            if (j->OnStateChange)
                j->OnStateChange(*j);
        }
    }
    UpdateCommandStates();
}

void TGroupForm::DefaultsCommand()
{
    TGroupOptForm dlg(SettingsFile(), this);
    dlg.setWindowTitle(QStringLiteral("New job defaults"));
    dlg.Data = DefaultGroupData;
    dlg.FormShow();
    const int result = RunModal(dlg);
    dlg.CloseQuery();
    // Only jobs added later use the new defaults.
    if (result == QDialog::Accepted)
        DefaultGroupData = dlg.Data;
}

void TGroupForm::SelectAll()
{
    list_->selectAll();
    UpdateCommandStates();
}

void TGroupForm::InvertSelection()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        list_->topLevelItem(i)->setSelected(!list_->topLevelItem(i)->isSelected());
    UpdateCommandStates();
}

void TGroupForm::DropFiles(const QStringList &paths)
{
    // Dropped files that are not spot files are ignored.
    for (const QString &p : paths)
        if (IsSpotFileName(p))
            AddJob(p);
    SaveJobList();
    UpdateCommandStates();
}

void TGroupForm::SortByColumn(int column)
{
    if (column < 0 || column >= kColumns)
        return;
    // Clicking the sorted column again reverses the order; another column starts ascending.
    ascending_ = column == sortColumn_ ? !ascending_ : true;
    sortColumn_ = column;
    std::vector<QTreeWidgetItem *> items;
    // Rows are taken out and put back in sorted order; they keep their jobs.
    while (list_->topLevelItemCount() > 0)
        items.push_back(list_->takeTopLevelItem(0));
    // On the name column, rows order first by state image, then by path without case, then by
    // character codes; other columns compare only by character codes, so a text 10 comes before 9.
    // For A.frs and a.frs the case-blind step ties and A.frs comes first.
    auto less = [column](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        if (column == ColName) {
            const int ia = JobOf(a)->Row.Image, ib = JobOf(b)->Row.Image;
            if (ia != ib)
                return ia < ib;
        }
        if (column == ColName) {
            // Paths sort as their lower-case forms did: without regard to case first, then by
            // character codes, so that the order stays the same whatever case a path has.
            const int c = QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        return a->text(column) < b->text(column); // character codes
    };
    // A stable sort keeps rows with equal keys in their current order; descending swaps the
    // arguments rather than negating the result.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return ascending_ ? less(a, b) : less(b, a);
    });
    for (QTreeWidgetItem *it : items)
        list_->addTopLevelItem(it);
    UpdateCommandStates();
}

void TGroupForm::Tick()
{
    // Stopped while the tick runs and restarted afterwards at ten seconds.
    sheduler_->stop();
    SchedulerTick(Jobs(), QDateTime::currentDateTime(), [](TJob &j) { j.Start(); });
    sheduler_->setInterval(10000);
    // Hidden (by the batch command or in the tray) or minimised the window is still open: jobs
    // go on starting. Only closing stops them.
    if (open_)
        sheduler_->start();
    UpdateCommandStates();
}

void TGroupForm::RestoreFromTray()
{
    BringToFront();
}

void TGroupForm::BringToFront()
{
    // inTray_ goes false before anything else, so a hide still pending from changeEvent leaves the
    // window shown.
    inTray_ = false;
    tray_->hide();
    // A window shown again keeps the minimised state it was hidden with: clear it first, so it
    // is mapped restored (and maximised again when it was).
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // Now on top, so no recorded window covers it.
    windowsAbove_.clear();
}

bool TGroupForm::SeenByUser() const
{
    // Any visible, non-minimised recorded window whose frame overlaps this one counts as covering
    // it; windows above it that do not overlap leave it seen.
    if (!isVisible() || isMinimized() || inTray_)
        return false;
    const QRect mine = frameGeometry();
    for (const QPointer<QWindow> &w : windowsAbove_)
        if (w && w->isVisible() && w->visibility() != QWindow::Minimized && w->frameGeometry().intersects(mine))
            return false;
    return true;
}

// Returns true when the window ends up shown.
bool TGroupForm::ToggleByCommand()
{
    if (SeenByUser()) {
        hide(); // stays open: the scheduler goes on
        return false;
    }
    BringToFront();
    return true;
}

bool TGroupForm::eventFilter(QObject *watched, QEvent *e)
{
    // A window the program raises (a fractal window's tool windows when it is activated) covers
    // it as one shown over it does.
    if ((e->type() == QEvent::Show || e->type() == QEvent::ZOrderChange) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow())
        NoteWindowAbove(static_cast<QWidget *>(watched)->windowHandle());
    // Events are only observed, never consumed.
    return QMainWindow::eventFilter(watched, e);
}

void TGroupForm::NoteWindowAbove(QWindow *w)
{
    if (!w || w == windowHandle())
        return;
    // Popups close by themselves; the main window stays below this window.
    if (w->type() == Qt::Popup || w->type() == Qt::ToolTip ||
        (parentWidget() && w == parentWidget()->window()->windowHandle()))
        return;
    // Each window is kept once, the latest last, and entries of destroyed windows are dropped as
    // they become null pointers.
    windowsAbove_.removeAll(QPointer<QWindow>(w));
    windowsAbove_.removeAll(QPointer<QWindow>());
    windowsAbove_.append(w);
}

// The keys of this window's own commands (Del, Ins, Ctrl+A) stay here while it has the
// keyboard: the main window's commands reachable from a tool window must not take them.
QAction *TGroupForm::OwnKeyCommand(const QKeyEvent &e) const
{
    // Compares the whole combination with its modifiers; among these commands only Delete, Insert
    // and Ctrl+A have shortcuts.
    const QKeySequence key(e.keyCombination());
    for (QAction *a : commands_)
        if (!a->shortcut().isEmpty() && a->shortcut() == key)
            return a;
    return nullptr;
}

bool TGroupForm::event(QEvent *e)
{
    // Accepting the override makes Qt deliver the key to keyPressEvent as a plain key press
    // instead of letting a shortcut elsewhere take it.
    if (e->type() == QEvent::ShortcutOverride && OwnKeyCommand(*static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QMainWindow::event(e);
}

void TGroupForm::keyPressEvent(QKeyEvent *e)
{
    if (QAction *a = OwnKeyCommand(*e)) {
        if (a->isEnabled())
            a->trigger();
        // A disabled command still consumes its key, so the key never reaches the main window's
        // commands.
        e->accept();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

// ---- window events ------------------------------------------------------------------------------

QString TGroupForm::ToolbarsFile() const { return folder_ + QStringLiteral("toolbars.ini"); }

void TGroupForm::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // After the base class has resized, the toolbar rows are rearranged for the new width.
    barRows_.Arrange();
}

void TGroupForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!isMinimized()) { // shown again by other means than the tray icon
        inTray_ = false;
        tray_->hide();
    }
    // Each show reloads the toolbar layout, enters the top-most list again and restarts the
    // scheduler at one second.
    barRows_.LoadFrom(ToolbarsFile(), QStringLiteral("GroupForm"));
    TopMostAdd(this);
    open_ = true;
    sheduler_->setInterval(1000);
    sheduler_->start();
    UpdateCommandStates();
}

void TGroupForm::closeEvent(QCloseEvent *e)
{
    TopMostRemove(this);
    setAcceptDrops(false);
    // Toolbar and defaults write errors are shown and the close goes on; the job list reports its
    // own failure.
    if (MainSettings().SaveToolbars) {
        try {
            barRows_.SaveTo(ToolbarsFile(), QStringLiteral("GroupForm"));
        } catch (const IniWriteError &err) {
            ShowError(QString::fromLocal8Bit(err.what()));
        }
    }
    SaveJobList();
    if (MainSettings().Autosave) {
        try {
            SaveDefaults();
        } catch (const IniWriteError &err) {
            ShowError(QString::fromLocal8Bit(err.what()));
        }
    }
    sheduler_->stop();
    // With open_ false, Tick no longer restarts the timer.
    open_ = false;
    inTray_ = false;
    tray_->hide();
    e->accept();
    // OnClosed unchecks the main window's batch command when a main window was there when the form
    // was made.
    if (OnClosed)
        OnClosed();
}

void TGroupForm::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // Minimised with the main window (the whole program) it comes back with it, not from the tray.
    const QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    // The tray takes the window only when it is minimised alone and a tray exists.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && UseTray && !(main && main->isMinimized())) {
        inTray_ = true;
        tray_->setToolTip(trayHint_);
        tray_->show();
        // The hide waits for the event loop, after this change is handled; a BringToFront in
        // between clears inTray_ and the window stays.
        QTimer::singleShot(0, this, [this] {
            if (inTray_)
                hide();
        });
    }
}

void TGroupForm::dragEnterEvent(QDragEnterEvent *e)
{
    // Only drags carrying URLs are accepted; dropEvent then keeps the local files.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TGroupForm::dropEvent(QDropEvent *e)
{
    QStringList paths;
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile())
            paths << u.toLocalFile();
    RunGuarded([&] { DropFiles(paths); });
    e->acceptProposedAction();
}

// ---- registration -------------------------------------------------------------------------------

namespace {
QPointer<TGroupForm> &FormSlot()
{
    // QPointer turns null when the form is deleted, so BatchForm then returns null and EnsureForm
    // makes a new one.
    static QPointer<TGroupForm> form;
    return form;
}

TMVMainForm *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TMVMainForm *>(w))
            return m;
    return nullptr;
}

TGroupForm *EnsureForm()
{
    QPointer<TGroupForm> &f = FormSlot();
    if (f)
        return f;
    // Made without a parent; the main window's hooks are set only when one is found.
    f = new TGroupForm();
    TMVMainForm *main = MainWindow();
    if (main) {
        // Freed with the main window, before the engine's modules stop (the jobs' threads end).
        QObject::connect(main, &QObject::destroyed, [] { delete FormSlot().data(); });
        f->OpenSpot = [main](const QString &path) { main->OpenFile(path); };
        f->OnClosed = [main] {
            if (QAction *a = main->Command(QStringLiteral("tbBatchRender")))
                a->setChecked(false);
        };
    }
    return f;
}
} // namespace

TGroupForm *BatchForm()
{
    return FormSlot().data();
}

void AddSpotToBatch(const QString &path)
{
    // Creates the window if needed and brings it forward with the new stopped job.
    TGroupForm *f = EnsureForm();
    TJob *job = f->AddJob(path);
    job->Stop();
    f->BringToFront();
}

namespace {
// The batch window as the main window's service.
class TBatchService : public IBatchWindow
{
public:
    void SetBatchVisible(bool visible) override
    {
        TGroupForm *f = EnsureForm();
        if (visible)
            f->BringToFront();
        else
            f->hide(); // hidden, not closed: the scheduler goes on
    }
    bool ToggleBatchWindow() override { return EnsureForm()->ToggleByCommand(); }
    // False when no window was ever made or it is gone.
    bool IsRendering() const override { return BatchForm() && BatchForm()->IsRendering(); }
    void CloseAtExit() override
    {
        TGroupForm *f = BatchForm();
        if (!f)
            return;
        // Open also when hidden by the batch command: closing writes the job list and the
        // settings, so job states reached meanwhile are kept.
        if (f->IsOpen())
            f->close();
        delete f; // the slot forgets it
    }
    void AddSpotJob(const QString &spotFile) override { AddSpotToBatch(spotFile); }
};
} // namespace

void RegisterBatchRendering()
{
    // The service is one shared object; it makes the window only when first asked.
    RegisterService<IBatchWindow>(std::make_shared<TBatchService>());
}
