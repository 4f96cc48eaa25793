#pragma once
// What the file browser panel decides without its widgets: which names each filter shows,
// which file kinds each command accepts, the status and hint texts, the preview's shrink
// arithmetic, the popup menu's states, the clipboard's file lists, the editor command and the
// [BrowserForm] settings. app/browserform.h puts them on the screen.
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class IniFile;
class QMimeData;

// ---- file kinds -------------------------------------------------------------------------------
// Each test looks at the file's own name (not at the folders of the path), upper cased, for the
// extension text anywhere in it, so "a.frs.bak" counts as a spot. Paths keep their case.

// Files the program opens itself: ".FRS", ".FRI", ".FR3", ".FRO", ".FRP", ".FRA", ".IFS",
// ".TVX", ".FR4".
bool IsProgramFile(const QString &path);
// Spots whose [Main] keys make the list's hint: ".FRS", ".FR3", ".FR4", ".FRO", ".FRI".
bool IsHintSpot(const QString &path);
// "Load palette from selected spot": ".FRS", ".FRP", ".FRO".
bool IsPaletteSource(const QString &path);
// ".FRP" alone (a palette file opens through the main window).
bool IsPaletteFile(const QString &path);
// "View with Notepad": ".FRS", ".FRP", ".FRO", ".FR3", ".FR4", ".FRA", ".FRI".
bool IsTextSpot(const QString &path);
// Pictures: ".BMP", ".GIF", ".JP", ".PNG".
bool IsPictureFile(const QString &path);
// The reader format of a picture ("bmp", "gif", "jpeg", "png"), the last matching test
// winning in that order; empty for anything else.
QByteArray PictureFormat(const QString &path);

// ---- filters ------------------------------------------------------------------------------------
// The list's name patterns for filter 0 "Fractal files only", 1 "Fractals and images" or
// 2 "All files"; any other index counts as 0.
QStringList BrowserNameFilters(int filterIndex);

// The files (not folders) of a folder that the filter shows, hidden ones included.
struct TFolderTotals
{
    qint64 Count = 0;
    qint64 Bytes = 0;
};
TFolderTotals FolderTotals(const QString &folder, int filterIndex);

// ---- status texts ---------------------------------------------------------------------------------
// "<count> files (<bytes> bytes)"
QString FilesTotalText(qint64 count, qint64 bytes);
// "Selected <count> files (<bytes> bytes)"
QString SelectedTotalText(qint64 count, qint64 bytes);
// "<bytes>b"
QString FileSizeText(qint64 bytes);
// Whole kilobytes, rounded up (as the list's size column shows them).
qint64 KiloBytes(qint64 bytes);

// ---- hints ------------------------------------------------------------------------------------------
// The hint of a spot: [Main] SignText with its templates expanded for the file, CR LF,
// [Main] Comment ("no comments" when missing), CR LF, [Main] Renderer. Empty when the file
// cannot be read or is larger than kMaxHintSpotBytes.
constexpr qint64 kMaxHintSpotBytes = 4 * 1024 * 1024;
QString SpotHintText(const QString &path);
// The hint of a previewed picture: type, two blanks, "<w>x<h>", CR LF, "<bytes> b (<kb> KB)",
// CR LF, the modification time.
QString PictureHintText(const QString &type, const QSize &size, qint64 bytes, const QDateTime &modified);
// The list's time format.
QString ListTimeText(const QDateTime &time);

// ---- preview -------------------------------------------------------------------------------------------
// "Shrink to fit": a picture larger than the area in either direction is scaled to fit it with
// its proportions kept (the side that overflows more takes the area's size, the other is
// truncated, never below 1); a picture that fits keeps its size.
QSize ShrinkToFit(const QSize &picture, const QSize &area);
// The picture drawn stretched to size. A picture with a palette (1-bit, 8-bit) is made 32-bit
// first, so that the scaling mixes its colours instead of its palette indices.
QImage ShrunkPicture(const QImage &picture, const QSize &size);

// ---- popup menu -------------------------------------------------------------------------------------
struct TBrowserMenuState
{
    bool Rename = false;
    bool LoadPalette = false;
    bool ViewWithNotepad = false;
    bool Wallpaper = false;
    bool Delete = false; // also Cut and Copy
    bool Paste = false;
    QString PasteCaption = QStringLiteral("Paste");
};
// The states for the selected entries (the first one is the "selected entry") and the number
// of files on the clipboard.
TBrowserMenuState BrowserMenuState(const QStringList &selected, int clipboardFiles);

// ---- clipboard -----------------------------------------------------------------------------------------
// A file list for the clipboard or a drag: text/uri-list, the desktop's cut/copy marks
// (x-special/gnome-copied-files, application/x-kde-cutselection) and the paths as plain text.
QMimeData *FileListMimeData(const QStringList &paths, bool cut);
// The local files of a clipboard or drop, in order; cut tells whether they were cut (moved
// on paste). Other URLs are left out: those of another host and those without an absolute
// path. Several slashes in front of a path count as one ("file:////tmp/a.frs" is /tmp/a.frs).
QStringList FileListFromMimeData(const QMimeData *data, bool *cut = nullptr);

// ---- outside programs -----------------------------------------------------------------------------------
struct TExternalCommand
{
    QString Program; // empty: open the file with the desktop's opener
    QStringList Arguments;
};
// The editor for "View with Notepad": $VISUAL, else $EDITOR (each split into words the way a
// shell would split them, without a shell running), the file added as one last argument.
TExternalCommand EditorCommand(const QString &visual, const QString &editor, const QString &path);

// ---- settings --------------------------------------------------------------------------------------------
struct TBrowserSettings
{
    int Align = 1; // 1 left, 4 right
    int Width = 200;
    int Height = 480;
    int CWidth[5] = {140, 75, 100, 110, 48};
    QString ListDir;
    bool ImageViewer = true;
    int ViewerSize = 128;
    bool ImageShrink = true;
    bool SilentDel = false;
    bool Toolbar = true;
    int FileFilter = 0;
    int LastState = 3; // 0 icon, 1 small icon, 2 list, 3 report
    QString FontName = QStringLiteral("MS Sans Serif");
    int FontSize = 8;
    int FontColor = 0; // red in the low byte
    bool FontBold = false;
    bool FontItalic = false;

    // [BrowserForm] of the ini file; out-of-range values take their defaults, a missing ListDir
    // is defaultDir.
    void Load(const IniFile &ini, const QString &defaultDir);
    void Save(IniFile &ini) const;
};
