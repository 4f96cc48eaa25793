#pragma once
// TGroupForm: the "Batch rendering" window. A list of jobs with their type, progress and
// state, the commands on them, a scheduler that starts one queued job at a time, the job list
// file group.ini, the options new jobs start from ([GroupForm] in fractal.ini) and a tray icon
// while minimised (where the desktop has a tray; else the window just minimises).
//
// The rules of the commands and the scheduler are plain functions over jobs, so they can be
// driven without the window.
#include "app/toolbarrows.h"
#include "production/batchjob.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWindow;

// ---- rules ----------------------------------------------------------------------------------

// One scheduler tick: every scheduled job whose start has come is queued; then, when no job
// runs, the first queued one is started (start). At most one job runs.
void SchedulerTick(const std::vector<TJob *> &jobs, const QDateTime &now,
                   const std::function<void(TJob &)> &start);
// Start: idle, scheduled and done jobs are queued.
void StartJobs(const std::vector<TJob *> &selected);
// Schedule: idle and queued jobs; with one job selected also a running or done one.
void ScheduleJobs(const std::vector<TJob *> &selected, const QDateTime &now = QDateTime::currentDateTime());
// Stop: scheduled, queued and done jobs; with one job selected that job whatever its state.
void StopJobs(const std::vector<TJob *> &selected);
// Whether a dropped file names a spot (.frs, .fri, .fr3, .fr4, .fro in its name).
bool IsSpotFileName(const QString &path);

// Writes group.ini: [File Group] Count and one section per job, replacing the old file in one
// step (a failed write leaves the old file as it was). Throws IniWriteError.
void WriteJobList(const QString &path, const std::vector<TJob *> &jobs);
// Reads the jobs of group.ini in order (a damaged or missing file gives fewer or none).
std::vector<std::unique_ptr<TJob>> ReadJobList(const QString &path);

// ---- the window -------------------------------------------------------------------------------

class TGroupForm : public QMainWindow
{
    Q_OBJECT
public:
    // profileFolder holds group.ini and fractal.ini ("" = the program's profile folder).
    explicit TGroupForm(const QString &profileFolder = QString(), QWidget *parent = nullptr);
    ~TGroupForm() override;

    static constexpr int kColumns = 4;

    TGroupData DefaultGroupData;
    QString LastFolder;
    // Opens a spot in the main window (Draw); set by whoever shows this window.
    std::function<void(const QString &path)> OpenSpot;
    // Called when the window is closed (hidden).
    std::function<void()> OnClosed;

    QString GroupIniFile() const;
    QString SettingsFile() const;
    QString ToolbarsFile() const;

    TJob *AddJob(const QString &spotPath);
    bool IsRendering() const;
    // Rewrites group.ini; false (after the message) when it cannot be written.
    bool SaveJobList();
    void LoadJobList();
    void LoadDefaults();
    void SaveDefaults();

    // Jobs in list order, and the selected ones.
    std::vector<TJob *> Jobs() const;
    std::vector<TJob *> SelectedJobs() const;
    void Select(const std::vector<int> &rows);
    QTreeWidget *List() const { return list_; }
    QTreeWidgetItem *ItemOf(const TJob *job) const;

    // Commands.
    void NewJobs();
    void RemoveFinished();
    void StartCommand();
    void ScheduleCommand();
    void StopCommand();
    void DeleteCommand();
    void DrawCommand();
    void JobProperties();
    void DefaultsCommand();
    void ViewThumbnail();
    void ViewFullImage();
    void SelectAll();
    void InvertSelection();
    void DropFiles(const QStringList &paths);
    void SortByColumn(int column);
    void Tick();
    void UpdateCommandStates();

    QAction *Command(const QString &name) const;
    QLabel *StatusPanel(int i) const;
    QTimer *Sheduler() const { return sheduler_; }
    QString TrayHint() const { return trayHint_; }

    // Minimising hides the window behind a tray icon (where the desktop has a tray).
    bool UseTray = false;
    bool InTray() const { return inTray_; }

    // Open: shown and not closed since (also while hidden, minimised or in the tray). The
    // scheduler runs while the window is open.
    bool IsOpen() const { return open_; }
    // Whether the user can see the window: shown, not minimised or in the tray, and not covered
    // by a window of the program shown, raised or activated after it.
    bool SeenByUser() const;
    // Shows the window restored (a minimised one keeps its maximised state), raised and active.
    void BringToFront();
    // The main window's batch command: hides a window the user can see (it stays open) and
    // brings any other to the front. Returns whether the window is shown now.
    bool ToggleByCommand();

    // Shows a file (View commands); empty: the desktop's program for it, which reports when
    // there is none.
    std::function<void(const QString &file)> OpenDocument;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void ListStateChanged(QTreeWidgetItem *item, TJob &job);
    QTreeWidgetItem *AppendRow(std::unique_ptr<TJob> job);
    void ViewFile(bool thumbnail);
    void RestoreFromTray();
    void NoteWindowAbove(QWindow *w);
    QAction *OwnKeyCommand(const QKeyEvent &e) const;
    QAction *AddCommand(const QString &name, const QString &text, const QString &hint);

    QString folder_;
    QTreeWidget *list_ = nullptr;
    QMenu *popup_ = nullptr;
    QTimer *sheduler_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    QString trayHint_;
    bool inTray_ = false; // minimised to the tray: hidden, but open
    bool open_ = false;
    // Windows of the program shown, raised or activated since this one was last active or
    // brought to the front (they may cover it).
    QList<QPointer<QWindow>> windowsAbove_;
    TToolBarRows barRows_{this};
    std::vector<QLabel *> panels_;
    std::vector<QAction *> commands_;
    int sortColumn_ = -1;
    bool ascending_ = true;
};

// Creates the batch window on first use and hooks it into the main window: the batch toggle,
// "Add spot to batch", the exit question about running jobs, Draw through the main window.
void RegisterBatchRendering();
// The batch window once made, else nullptr.
TGroupForm *BatchForm();
// "Add spot to batch rendering list": adds the spot as an idle job and shows the window (the
// job list file is not rewritten then).
void AddSpotToBatch(const QString &path);
