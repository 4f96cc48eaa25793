#pragma once
// TBrowserForm: the file browser docked beside the main window's MDI area (inside its panel
// "Panel1"). A path line, the "FileBrowser" toolbar, the file list of one folder in four
// views (icon, small icon, list, report) with three filters, a small status bar and a preview
// area below: a spot is rendered into the browser's own preview document, a picture is shown
// (shrunk to fit when asked). Files open through the main window's OpenFile (or the
// desktop's opener for other files; nothing is ever run); cut, copy and paste use the
// desktop's file clipboard, delete goes to the trash, and files can be dragged out of the list
// and dropped onto it. The panel keeps its settings in [BrowserForm] of fractal.ini.
//
// The panel joins the main window as the IFileBrowser service (RegisterBrowserForm).
#include "app/browserlogic.h"

#include <QFileSystemModel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QAbstractItemView;
class QItemSelectionModel;
class TCustomFractal;
class TMVMainForm;
class TPaintPanel;
class TnvImage;

// The list's model: the file system with a fifth column "Attributes", sizes in KB, times as
// "yyyy-MM-dd HH:mm:ss", a spot's [Main] texts as the name's hint, and renaming in place
// through RenameEntry.
class TBrowserModel : public QFileSystemModel
{
    Q_OBJECT
public:
    explicit TBrowserModel(QObject *parent = nullptr);
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // "R" read-only, "H" hidden, "L" link, "X" executable.
    static QString AttributesText(const QFileInfo &fi);
};

class TBrowserForm : public QWidget
{
    Q_OBJECT
public:
    // The panel for the main window (nullptr in tests that drive the panel alone).
    explicit TBrowserForm(TMVMainForm *mainWindow, QWidget *parent = nullptr);
    ~TBrowserForm() override;

    // ---- parts -----------------------------------------------------------------------------
    QLabel *Panel4 = nullptr;          // the path line
    QToolBar *BrowserBar = nullptr;    // "FileBrowser"
    QStackedWidget *Views = nullptr;   // the report view and the other three
    QTreeView *Report = nullptr;
    QListView *Icons = nullptr;
    TBrowserModel *Model = nullptr;
    QLabel *StatusFiles = nullptr;     // panel 0: file totals
    QLabel *StatusSize = nullptr;      // panel 2: size of the selected file
    QLabel *StatusSelected = nullptr;  // panel 4: selection totals
    QSplitter *RxSplitter2 = nullptr;  // list above, preview area below
    QScrollArea *ScrollBox1 = nullptr; // the preview area
    TnvImage *Image1 = nullptr;        // picture preview
    TPaintPanel *FPreview = nullptr;   // spot preview, 128 x 128
    QTimer *Timer1 = nullptr;          // 250 ms after a click or selection change
    QMenu *PopupMenu = nullptr;        // the list's and the menu button's popup
    QMenu *PreviewMenu = nullptr;      // "Shrink to fit"
    std::unique_ptr<TCustomFractal> PreviewDocument;

    // The current state (what SaveBrowserSettings writes).
    TBrowserSettings Settings;

    // What the panel starts outside the program; tests replace them. StartProgram runs a
    // program with an argument list (no shell); OpenWithDesktop hands a file to the desktop's
    // opener (which reports itself when no program takes the file). Each returns false when
    // nothing could be started.
    std::function<bool(const QString &program, const QStringList &arguments)> StartProgram;
    std::function<bool(const QString &path)> OpenWithDesktop;
    // Opens a program file (defaults to the main window's OpenFile).
    std::function<void(const QString &path)> OpenInProgram;

    // ---- life --------------------------------------------------------------------------------
    // Reads the settings, applies them and shows the panel with the stored folder (the program
    // folder when that is gone).
    void ShowBrowser();
    // Stops the preview, writes the settings (errors ignored) and hides the panel.
    void HideBrowser();
    bool IsShown() const { return shown_; }
    // [BrowserForm] of the profile's fractal.ini (or of the given file).
    void LoadBrowserSettings(const QString &iniFile = QString());
    void SaveBrowserSettings(const QString &iniFile = QString());
    // The exit of the main window: the preview stops; the settings are written while shown.
    void MainWindowClosing();
    // 1 on the left, 4 on the right of the MDI area; other values do nothing.
    void SetBrowserAlign(int align);

    // ---- the list ------------------------------------------------------------------------------
    QString Folder() const;
    // Shows a folder (an existing one; anything else leaves the list as it was).
    bool SetFolder(const QString &folder);
    void Up();
    void Refresh();
    // The list stops watching its folder for changes (false), or watches its current folder
    // again and shows what was written meanwhile (true).
    void SetFileListWatch(bool watching);
    bool FileListWatching() const;
    void SetFilter(int index);
    void SetViewStyle(int style);
    // 0 name, 1 size, 2 type, 3 date.
    void SortBy(int column);
    // Column 2 "Type", 3 "Modified", 4 "Attributes" shown (64 pixels) or hidden.
    void SetColumnShown(int column, bool shown);
    QAbstractItemView *CurrentView() const;

    // ---- selection -------------------------------------------------------------------------------
    // The selected entries of the list's folder, sorted.
    QStringList SelectedPaths() const;
    // The current entry when it is selected, else the first selected one; empty when none.
    QString SelectedPath() const;
    // Selects the entries of the list's folder among the paths, and nothing else, in one step
    // (the first found becomes the current entry); the status follows once.
    void SelectPaths(const QStringList &paths);
    void SelectAll();
    void InvertSelection();

    // ---- commands --------------------------------------------------------------------------------
    // Double click, Enter and "Open selected file".
    void OpenSelected();
    // A folder is entered; a program file goes to OpenInProgram; any other file to the desktop's
    // opener, unless it is a program or a launcher, which are never run from here.
    void OpenEntry(const QString &path);
    void LoadPaletteFromSelected();
    void ViewWithNotepad();
    // mode 0 tile, 1 centred, 2 stretch
    void SetWallpaperFromSelected(int mode);
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelected();
    void RenameSelected();
    void NewFolder();
    void ChooseFont();
    // Enables the popup's items for the selection and the clipboard.
    void UpdatePopupMenu();
    QAction *Item(const QString &name) const;

    // ---- status and preview --------------------------------------------------------------------
    void UpdateTotals();
    // Sizes of the current entry and of the selection; emits SelectionStatusUpdated.
    void UpdateSelectionStatus();
    // Timer1: pictures are loaded at every firing, spots when another file is chosen or the
    // file has changed.
    void PreviewTimer();
    void ShowPreview();
    void SetPreviewVisible(bool visible);
    void SetShrink(bool on);

    // ---- drag and drop ------------------------------------------------------------------------------
    // The effect of files dragged over the list: copy when only copy is offered or Ctrl is held,
    // else move; a folder under the pointer becomes the only selected entry.
    Qt::DropAction DropEffect(Qt::DropActions offered, Qt::KeyboardModifiers modifiers) const;
    // The folder a drop or paste goes to: the folder under the point (or the selected folder
    // for paste), else the list's folder.
    QString DropTargetAt(QAbstractItemView *view, const QPoint &pos) const;
    // Moves or copies the files into the folder (BrowserFileOperation), then refreshes.
    void DropFiles(const QStringList &files, Qt::DropAction effect, const QString &target);

    // ---- hooks of the views (not for outside use) ------------------------------------------------
    bool ViewKey(QAbstractItemView *view, QKeyEvent *event);
    bool ViewShortcutOverride(QKeyEvent *event) const;
    void ViewDragMove(QAbstractItemView *view, QDragMoveEvent *event);
    void ViewDrop(QAbstractItemView *view, QDropEvent *event);
    void ViewStartDrag();

signals:
    void SelectionStatusUpdated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void ApplySettings();
    void CollectSettings();
    void ApplyFont();
    void FolderChanged(const QString &folder);
    // What follows a change of the selection: the status, the popup's items and the preview.
    void SelectionChanged();
    // Runs change with the selection's followers held; they run once afterwards when the
    // selection (or the folder) changed meanwhile.
    void ChangeSelection(const std::function<void()> &change);
    // The rows of the list's folder that are selected, by row.
    std::vector<bool> SelectedRows() const;
    // Selects exactly the marked rows in one step; current (when valid) becomes the current entry.
    void SelectRows(const std::vector<bool> &rows, const QModelIndex &current);
    QString ListFolderText() const;
    void StopPreviewDocument();
    bool ShowPicture(const QString &path);
    QString IniPath(const QString &iniFile) const;

    QPointer<TMVMainForm> main_;
    QMap<QString, QAction *> items_;
    QActionGroup *viewGroup_ = nullptr;
    QActionGroup *filterGroup_ = nullptr;
    QActionGroup *sortGroup_ = nullptr;
    QActionGroup *alignGroup_ = nullptr;
    QImage picture_;       // the picture shown, before shrinking
    QString lastPath_;     // the entry last previewed
    QString lastModified_; // and its modification time text
    bool shown_ = false;
    bool totalsQueued_ = false;
    bool selectionHeld_ = false;
    bool selectionDue_ = false;
};

// Registers the panel as the main window's IFileBrowser service and lends the main services
// the list's folder.
void RegisterBrowserForm();
