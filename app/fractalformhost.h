#pragma once
// What a fractal window needs of the main window, and the program-wide preferences it reads.
//
// The fractal windows (TCustomFractalForm and its kinds) never include the main window: they
// talk to it through IFractalFormHost, which the main window implements and installs with
// SetFractalFormHost at start-up. Without one installed, a stand-in answers: it has no status
// bar or commands, keeps no window list, and its spot "save as" asks for a name through the
// prompts interface and writes the spot file, so a window also works on its own (tests).
#include <QColor>
#include <QKeySequence>
#include <QSize>
#include <QString>
#include <QStringList>

class TCustomFractal;
class TCustomFractalForm;
class TFPal;

// Toolbars a fractal window shows or hides (SetToolbarVisible).
enum : int { kToolbarRotation = 5 };

// Main-window commands whose state the fractal windows set.
enum class TDocumentCommand { Undo, Redo };

// The main window's status bar panels.
enum : int {
    kStatusPanelIterations = 0, // "MI=250"
    kStatusPanelProgress = 2,   // "12.5%", "Done"
    kStatusPanelSpotInfo = 4,   // hint: sign, comment, renderer
    kStatusPanelRender = 6,     // image 0 while rendering, 1 when idle
    kStatusPanelTime = 7,       // "Elapsed time: 1.234 sec." and time estimates
    kStatusPanelZoomBox = 9,    // image 2 and "LxT  [W:H]" while a zoom box is shown
    kStatusPanelMemory = 11,    // the memory figures
};

// Images of the start/stop command and of the render panel.
enum : int {
    kImageStartRendering = 23,
    kImageStopRendering = 24,
    kPanelImageRendering = 0,
    kPanelImageIdle = 1,
};

class IFractalFormHost
{
public:
    virtual ~IFractalFormHost() = default;

    // ---- status bar and commands -----------------------------------------------------------
    // The start/stop command (tbStop): caption, shortcut and image.
    virtual void SetStartStopCommand(const QString &caption, const QKeySequence &shortcut, int image);
    virtual void SetStatusText(int panel, const QString &text);
    virtual void SetStatusImage(int panel, int image);
    virtual void SetCommandEnabled(TDocumentCommand command, bool enabled);
    // The commands that need a document: on when a fractal window is activated, off when it
    // is deactivated or closed.
    virtual void EnableDocumentCommands();
    virtual void DisableDocumentCommands();

    // ---- child windows ---------------------------------------------------------------------
    // True when form is the active child. The stand-in: the current sub-window of the form's
    // QMdiArea when it sits in one, else true (a window on its own is the active one).
    virtual bool IsActiveChild(const TCustomFractalForm *form) const;
    // True when the active child is maximized (a new window then starts maximized).
    virtual bool ActiveChildMaximized() const;
    // "Untitled n" with the lowest n that no open fractal window uses as caption.
    virtual QString NextUntitledName() const;
    // Brings the main window to the front (a fractal window was activated); not while a modal
    // dialog runs or the main window is minimized.
    virtual void ActivateMainWindow();
    // Shows a fractal window made outside the main window's own commands (the "Open as new" of
    // the selection dialogs, the IFS builder's new window): the main window puts it into its
    // MDI area like every other fractal window; the stand-in shows it on its own.
    virtual void ShowNewWindow(TCustomFractalForm *form);

    // Window list hooks: a window was created, activated, destroyed or renamed.
    virtual void WindowListAdd(TCustomFractalForm *form);
    virtual void WindowListSelect(TCustomFractalForm *form);
    virtual void WindowListRemove(TCustomFractalForm *form);
    virtual void WindowListRename(TCustomFractalForm *form);

    // ---- services with a document ------------------------------------------------------------
    // The spot "save as" dialog with the window's filter and default extension; writes the
    // spot and returns true when it was saved; false when the user cancelled. A failed write
    // throws (the caller reports it and keeps the window's changes).
    virtual bool SaveSpotAs(TCustomFractal *document, const QString &filter, const QString &defaultExt);
    virtual void SaveImage(TCustomFractal *document);
    virtual void CopyImageToClipboard(TCustomFractal *document);
    virtual void EditProjectInfo(TCustomFractal *document);
    virtual void ShowFilters(TCustomFractal *document);
    virtual void ExportGraymap(TCustomFractal *document);

    // ---- commands by id (app/commandtable.h) -------------------------------------------------
    // A kind's command on or off, and its down state. The main window treats an id that is not
    // in the command table as an error.
    virtual void SetCommandState(const QString &item, bool enabled) { (void)item; (void)enabled; }
    virtual void SetCommandDown(const QString &item, bool down) { (void)item; (void)down; }
    virtual bool CommandDown(const QString &item) const { (void)item; return false; }
    // The text a command shows in its box (the attractor iteration box, "tbAttrIter").
    virtual void SetCommandText(const QString &item, const QString &text) { (void)item; (void)text; }
    // Toolbar 5 is the 3D rotation bar.
    virtual void SetToolbarVisible(int toolbar, bool visible) { (void)toolbar; (void)visible; }
    // The hint and font colour of a status panel.
    virtual void SetStatusHint(int panel, const QString &hint, const QColor &font)
    {
        (void)panel; (void)hint; (void)font;
    }

    // ---- services of the palette and the landscape ------------------------------------------
    // The palette open and save dialogs with the document's palette; true when one was loaded.
    // By default the main window's services (app/mainservices.h), as are the services with a
    // document above.
    virtual bool LoadPalette(TFPal &palette);
    virtual void SavePalette(TFPal &palette);
    // Tells the user where the landscape library comes from (it is not installed).
    virtual void ShowLandscapeLibraryDialog();
    // The client area a fractal window may fill (without the browser panel and the status
    // bar); an invalid size when there is no main window.
    virtual QSize AvailableClientSize() const { return QSize(); }
};

// The installed host; the stand-in when none is installed.
IFractalFormHost &FractalFormHost();
// Installs host (not owned; nullptr goes back to the stand-in). Returns the previous one.
IFractalFormHost *SetFractalFormHost(IFractalFormHost *host);

// The name a spot of the kind whose extension is ext (without its point) is saved under: name
// itself when it ends with that extension (in any case), else name with its own extension
// replaced by ext. No save writes a spot over a file of another kind (an ".ifs" definition
// file, a spot of another window kind, an image).
QString SpotNameOfKind(const QString &name, const QString &ext);
// After the save dialog (which asks nothing itself): chosen becomes the name of the kind; when a
// file of that name exists, the user is asked "Overwrite <name> ?" (once, about the file that is
// written). False when the user said No.
bool TakeSpotNameOfKind(QString &chosen, const QString &ext);

// "Untitled n" for the lowest n from 1 for which no caption equals "Untitled n" without
// regard to case.
QString NextUntitledNameAmong(const QStringList &captions);

// Program-wide preferences of the fractal windows, named like their fractal.ini keys. The main
// window reads them with its settings and writes them back at exit; the values below are the
// defaults in force until then.
struct TFractalFormOptions
{
    bool UNDOenabled = true;   // [Options] UNDOenabled
    int MaxUNDOlevels = 128;   // [Options] MaxUNDOlevels
    bool AutoRecovery = true;  // [Application] AutoRecovery
    bool FastSaving = true;    // [Application] FastSaving: recovery as document stream
    bool ConfirmProj = true;   // [Application] ConfirmProj: ask before closing a changed window
    bool BitmapBkgr = true;    // [SystemForm] BitmapBkgr: bitmap behind small images
    QString Wallpapers2;       // [Application] Wallpapers2: that bitmap's file
    int WinWidth = 320;        // [PaintBox] WinWidth, WinHeight: last fractal window size
    int WinHeight = 360;
    // The folder of recovery files, ending in "/". Empty: the private per-user temporary
    // folder (PrivateTempFolder). A folder set here is made private (0700) before use.
    QString TempFolder;
};
TFractalFormOptions &FractalFormOptions();

// The folder recovery files go to, ending in "/", created private; empty when none can be had.
QString RecoveryFolder();
// Removes every recovery file of every kind from RecoveryFolder (the main window calls it at
// a normal exit, so only an abnormal end leaves them behind).
void DeleteRecoveryFiles();
// The names of every kind's recovery files (app/windowkinds.h), old names included.
QStringList RecoveryFileNames();
