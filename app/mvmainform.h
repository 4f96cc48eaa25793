#pragma once
// TMVMainForm: the program's main window. It is the MDI parent of every fractal window, owns
// the menus, toolbars, status bar and window list, keeps the program-wide settings (read at
// creation, written at exit), offers the recovery files an abnormal end left behind, answers a
// second program instance and closes everything in order at exit, so that no changed work is
// lost.
//
// The fractal windows reach it through IFractalFormHost, which it installs while it exists.
// Fractal windows are created through the classes registered in app/fractalformclasses.h.
#include "app/customfractalform.h"
#include "app/fractalformhost.h"
#include "app/mandelform.h"
#include "engine/customfractal.h"
#include "engine/messages.h"
#include "app/mvrecovery.h"
#include "app/toolbarrows.h"

#include <QColor>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class TInstanceServer;
class TKoWindowList2;
class TMVFileOpener;
class TMVRecovery;

class TMVMainForm : public QMainWindow, public IFractalFormHost
{
    Q_OBJECT
public:
    // Runs the creation sequence: caption, profile folder, settings, status bar, menus.
    explicit TMVMainForm(QWidget *parent = nullptr);
    ~TMVMainForm() override;

    static constexpr int kStatusPanels = 12;
    static const QString kCaption; // "Morvelle 2.02 "

    // ---- start-up and settings --------------------------------------------------------------
    // The command-line arguments without the program's name (QCoreApplication's by default).
    QStringList CommandLineArgs;
    // The first show: the command-line file, the recovery offer, the start spot and the
    // memory figures. Runs once (later calls do nothing); the first showEvent queues it.
    void FormShow();
    // Asks each recovery row whose file exists in the temporary folder; Yes opens it.
    void OfferRecovery();
    // Reads toolbars.ini and the given fractal.ini (missing keys give their defaults) and
    // applies them to the window. Reports a read error with "Unable to read the settings !..."
    // and returns false.
    bool LoadSettings(const QString &iniFile);
    // Writes toolbars.ini and fractal.ini in ProfileFolder by the rules of the settings. A
    // failed write throws IniWriteError.
    void SaveSettings();
    // The Preferences command: the preferences dialog (when one is registered), then every
    // fractal window applies the settings and rebuilds its background.
    void System1Click();

    // ---- opening files -----------------------------------------------------------------------
    // The one entry point for opening a file (command line, hand-off, recovery, start spot,
    // recent files, later the Open command and the browser). Spot files open in a window of
    // their kind; a kind without a registered window gets a message saying so. Returns the new
    // window, or nullptr when none was made.
    TCustomFractalForm *OpenFile(const QString &path);
    // Opens a recovery file in the document stream form into a new window of the kind.
    TCustomFractalForm *OpenRecoveryStream(const QString &fileName, TDocumentKind kind);
    // The kind of window for a file: ".FRS", ".FRI", ".FRO", ".FR3", ".FR4" in the file name,
    // the last that matches wins; a ".frs" with [Fractal] Number 500..999 is an orbit spot.
    static TDocumentKind FormKindForFile(const QString &path);
    // The registered window class for FormKindForFile, or nullptr (none, or not built yet).
    static const TFractalFormClass *FormClassForFile(const QString &path);
    // The window size for a spot file: [DrawSize] X_Size and Y_Size (300 each when absent)
    // with FRSSize on; else the smaller default side as width and the spot's proportions.
    static QSize SpotWindowSize(const QString &path);
    // Puts a fractal window into the MDI area and shows it (maximized when it asked to be).
    QMdiSubWindow *AddChild(TCustomFractalForm *form);
    void AddRecentFile(const QString &path);
    // Drops a path from the recent files (without regard to case).
    void RemoveRecentFile(const QString &path);
    // The Open command: the spot open dialog, then OpenFile; a file that is gone gets
    // "File <path> does not exist !".
    void OpenSpotCommand();
    // A click on a recent-files entry: OpenFile when the file exists, else the entry goes.
    void OpenRecentFile(const QString &path);
    // Files dropped onto the main window (local file URLs), each through OpenFile.
    void OpenDroppedUrls(const QList<QUrl> &urls);

    // ---- new and duplicate windows -------------------------------------------------------------
    // A new untitled window of the kind at the default size; nullptr (with a message) when the
    // kind has no window in this version.
    TCustomFractalForm *NewFractalWindow(TDocumentKind kind);
    // A copy of the active fractal window's document in a new window of its class.
    TCustomFractalForm *DuplicateActive();

    // ---- second instance --------------------------------------------------------------------
    // Wires the server's validated requests to HandOffOpenFile and BringToFront; the server
    // takes hand-offs only while AcceptsHandOff says so and stops listening at exit.
    void AttachInstanceServer(TInstanceServer *server);
    // True while the window is shown and not closing: a hidden or closing instance refuses a
    // second start, which then runs on its own.
    bool AcceptsHandOff() const;
    // WM_COPYDATA: opens the path when it carries one of the nine accepted extensions.
    void HandOffOpenFile(const QString &path);
    // UM_BRING_TO_FRONT: the application and this window come to the front, above the
    // topmost tool windows, without staying topmost.
    void BringToFront();

    // ---- memory figures ---------------------------------------------------------------------
    // Status panel 11 from the process's resident memory (UM_MEMORY_INFO).
    void UpdateMemoryInfo();
    // "<bytes> bytes in <blocks> blocks", digits grouped in threes by single spaces.
    static QString MemoryInfoText(qint64 bytes, qint64 blocks);
    // Resident bytes and pages of this process, from /proc/self/status; false when unknown.
    static bool ReadMemoryFigures(qint64 &bytes, qint64 &pages);
    QTimer *MemInfoTimer() const { return memInfoTimer_; }

    // ---- windows ----------------------------------------------------------------------------
    QMdiArea *MdiArea() const { return mdiArea_; }
    // The file browser's place (Panel1) and the splitter between it and the MDI area.
    QWidget *BrowserPanel() const { return browserPanel_; }
    QSplitter *BrowserSplitter() const { return splitter_; }
    TKoWindowList2 *WindowList() const { return windowList_; }
    // The fractal windows in window order (topmost first).
    QList<TCustomFractalForm *> FractalWindows() const;
    TCustomFractalForm *ActiveFractalForm() const;
    // Sends the message to every fractal window, first child first.
    void BroadcastToChildren(int message, qintptr wParam = 0, qintptr lParam = 0);
    // Sends the message to the active fractal window; 0 when there is none.
    qintptr SendToActive(int message, qintptr wParam = 0, qintptr lParam = 0);
    TWindowHandle Handle() const { return handle_; }

    // ---- commands ---------------------------------------------------------------------------------
    // The 3D rotation buttons: tag 1..8 (a step in the button's direction) or 50 (back to the
    // centre), the step chosen by the modifier keys (Ctrl 5 degrees, else Shift 1 degree, else
    // 2.5 degrees). The undo snapshot is taken before the document is turned.
    void RotateActive(int tag, Qt::KeyboardModifiers modifiers);
    static double RotationStep(Qt::KeyboardModifiers modifiers);
    // The iteration count of the attractor combo's text: blanks, commas and the thousands
    // separator removed; 200000 when the rest is not a number.
    static int IterationsFromText(const QString &text);
    QComboBox *IterationsCombo() const { return iterationsCombo_; }
    // The Size menu opens: marks "&Custom..." and then the item of the active window's size.
    void UpdateSizeMenu();
    // "&Custom...": the image size dialog for the active window (or every window).
    void CustomSizeCommand();
    // The Window menu opens: the open-window list in window order, modified ones marked "*".
    void RebuildWindowMenu();
    // "Close &all inactive": asks, then closes every fractal window but the active one.
    void CloseAllInactive();
    // The JPEG quality popup at the given global position.
    QWidget *ShowJpegQualityPopup(const QPoint &globalPos);
    // The 3D rotation bar follows "&3D rotation tools" and the active window's kind.
    void UpdateRotationBar();

    // ---- IFractalFormHost: what a fractal window sets on the commands, by command id ----------
    void SetCommandState(const QString &item, bool enabled) override;
    void SetCommandDown(const QString &item, bool down) override;
    bool CommandDown(const QString &item) const override;
    void SetCommandText(const QString &item, const QString &text) override;
    // Toolbar 5 is the 3D rotation bar.
    void SetToolbarVisible(int toolbar, bool visible) override;
    void SetStatusHint(int panel, const QString &hint, const QColor &font) override;
    QSize AvailableClientSize() const override;
    // Menus by name: "File", "Edit", "Fractal", "Attractor", "Animation", "Size", "View",
    // "Window", "Help"; "MRU Files" is the recent-files submenu of File.
    QMenu *Menu(const QString &name) const { return menus_.value(name); }
    // Toolbars by name: "File", "Fractal", "Edit", "Navigation", "View", "3D rotation",
    // "Custom 1", "Custom 2".
    QToolBar *ToolBar(const QString &name) const { return toolBars_.value(name); }
    // Commands by their object name (e.g. "tbStop", "tbUndo", "tbRedo", "mnExit").
    QAction *Command(const QString &name) const { return commands_.value(name); }
    // Registers a command under its object name; with documentCommand it follows
    // EnableDocumentCommands and DisableDocumentCommands.
    QAction *AddCommand(const QString &name, const QString &text, QMenu *menu,
                        bool documentCommand = false);
    QLabel *StatusPanel(int index) const;
    // The MDI background: a tiled bitmap, or the grey brush for a null pixmap.
    void SetBackgroundBitmap(const QPixmap &bitmap);
    // The background from the settings: Wallpapers or the built-in tile, or grey.
    void ApplyBackgroundSetting();
    // The Reset toolbar command: the bars as they were designed, before toolbars.ini.
    void ResetToolbarLayout();
    // The shown toolbars of the top area in rows: a bar that would not fit beside the bars
    // before it starts a new row, so no button hides behind an overflow arrow while the
    // window is wide enough for each bar on its own.
    void ArrangeToolbars();

    // ---- IFractalFormHost -------------------------------------------------------------------
    void SetStartStopCommand(const QString &caption, const QKeySequence &shortcut, int image) override;
    void SetStatusText(int panel, const QString &text) override;
    void SetStatusImage(int panel, int image) override;
    void SetCommandEnabled(TDocumentCommand command, bool enabled) override;
    void EnableDocumentCommands() override;
    void DisableDocumentCommands() override;
    bool IsActiveChild(const TCustomFractalForm *form) const override;
    bool ActiveChildMaximized() const override;
    QString NextUntitledName() const override;
    void ActivateMainWindow() override;
    void ShowNewWindow(TCustomFractalForm *form) override { AddChild(form); }
    void WindowListAdd(TCustomFractalForm *form) override;
    void WindowListSelect(TCustomFractalForm *form) override;
    void WindowListRemove(TCustomFractalForm *form) override;
    void WindowListRename(TCustomFractalForm *form) override;

    // ---- exit -------------------------------------------------------------------------------
    // The exit questions: "Do you want to close Morvelle ?" (ConfirmExit and a fractal window
    // active), then the batch question when a job renders. True allows closing.
    bool FormCloseQuery();
    // Closes every fractal window: first each window's own close question in window order,
    // then, when all have agreed, the closes. False, with every window still open, as soon as
    // one refuses.
    bool CloseFractalWindows();
    // The rest of the exit sequence once every window is closed: the batch window closed and
    // freed, no more hand-offs, registry values, settings, memory figures stopped, recovery
    // files deleted last. Closing the main window then ends the event loop.
    void FormClose();

protected:
    bool event(QEvent *event) override;
    // Hints of every widget are shown only with ShowHints on. Also: a double click on status
    // panel 4 edits the project information; closing the 3D rotation bar releases its toggle.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The toolbars wrap to the window's width (ArrangeToolbars).
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TMVCommandsBuilder;
    void CreateStatusBar();
    void CreateCommands();
    void RebuildRecentMenu();
    void ApplyWindowSettings();
    void CollectWindowSettings();
    QString ToolbarsFile() const;
    // The action of a command id; an id unknown to the command table throws.
    QAction *KnownCommand(const QString &item) const;
    void SendSized(TCustomFractalForm *form, int width, int height);

    std::unique_ptr<TMVFileOpener> opener_;
    std::unique_ptr<TMVRecovery> recovery_;
    TWindowHandle handle_ = 0;
    IFractalFormHost *previousHost_ = nullptr;
    QMdiArea *mdiArea_ = nullptr;
    QSplitter *splitter_ = nullptr;
    QWidget *browserPanel_ = nullptr; // Panel1: the file browser's place
    TKoWindowList2 *windowList_ = nullptr;
    QList<QLabel *> panels_;
    QTimer *memInfoTimer_ = nullptr;
    QMap<QString, QMenu *> menus_;
    QMap<QString, QToolBar *> toolBars_;
    QMap<QString, QAction *> commands_;
    QList<QAction *> documentCommands_; // enabled by EnableDocumentCommands
    QList<QAction *> kindCommands_;     // only disabled by DisableDocumentCommands
    QList<QAction *> sizeItems_;
    QAction *customSize_ = nullptr;
    QAction *windowListStart_ = nullptr;
    QList<QAction *> windowEntries_;
    QComboBox *iterationsCombo_ = nullptr;
    int stopImage_ = kImageStartRendering;
    std::unique_ptr<TCustomFractal> browserPreviewDocument_;
    QByteArray designState_; // toolbar layout before toolbars.ini
    TToolBarRows barRows_{this};  // the bars wrapped to the width, their layout in toolbars.ini
    bool shown_ = false;
    bool closing_ = false; // the exit questions and the closing of the windows run
    bool closed_ = false;
    QPointer<TInstanceServer> instanceServer_;
};
