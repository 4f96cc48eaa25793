#pragma once
// The services the main window gives the fractal windows: the image, spot and palette file
// dialogs, the clipboard, project information, height-field export, the sign preview, the
// wallpaper and the landscape projects. The fractal windows call them through their host
// (app/fractalformhost.h), whose default operations pass here once RegisterImageServices()
// has run; TMainServices keeps the shared dialogs and no other state of its own beyond the
// program-wide settings it reads and updates.
#include "engine/signoptions.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TCustomFractal;
class TCustomFractalForm;
class TFPal;
class TMVSaveDialog;
class TMVSaveSpotDialog;

// The image save dialog's filters.
extern const char *const kImageFilter;    // JPEG, BMP, GIF, PNG
extern const char *const kBigImageFilter; // BMP alone
// The extension and image format for a filter index 1..4 (JPEG, BMP, GIF, PNG).
QString ExtensionOfFilterIndex(int filterIndex);
int FormatOfFilterIndex(int filterIndex);

// The thumbnail's file name (without its extension) for an image file: the image's folder and
// its base name (its real last extension taken off) with the affix before or after it.
QString ThumbnailBaseName(const QString &imageFile, const QString &affix, bool prefix);
// The thumbnail's size for size index 0..2 (150, 200, 300 wide) and the image's size; the
// height keeps the image's proportions (truncated, at least 1).
QSize ThumbnailSize(int sizeIndex, int imageWidth, int imageHeight);

// The wallpaper: the program to run for a desktop (the XDG_CURRENT_DESKTOP text) and an image
// file in mode 0 tile, 1 centre, 2 stretch; empty when the desktop offers no known way.
struct TWallpaperCommand
{
    QString Program;
    QStringList Arguments;
};
std::vector<TWallpaperCommand> WallpaperCommands(const QString &desktop, const QString &file, int mode);
// Where the wallpaper image is kept: the user's pictures folder + "Fractal Wallpaper.bmp".
QString WallpaperFile();

class TMainServices
{
public:
    TMainServices();
    ~TMainServices();

    // ---- what the main window lends (each may be empty) ------------------------------------
    // The file browser's current folder (untitled documents start there).
    std::function<QString()> BrowserFolder;
    // Puts a file on top of the recent-files list.
    std::function<void(const QString &)> AddRecentFile;
    // The active fractal window.
    std::function<TCustomFractalForm *()> ActiveForm;
    // Adds a spot file to the batch rendering list as an idle job and shows the batch window;
    // without it the option is disabled.
    std::function<void(const QString &)> AddSpotToBatch;
    // Sets the wallpaper through the desktop; true when it was set. The default runs
    // WallpaperCommands for the current desktop.
    std::function<bool(const QString &file, int mode)> ApplyWallpaper;

    // ---- the shared dialogs --------------------------------------------------------------
    TMVSaveDialog &BMPSaveDlg();
    TMVSaveSpotDialog &SpotSaveDlg();
    // Frees the two save dialogs (made again on their next use); the application's end does it
    // while the application still exists.
    void FreeDialogs();

    // ---- services --------------------------------------------------------------------------
    void SaveImage(TCustomFractal *document);
    // Saves the document's spot for an image saved with "Auto spot saving"; false when nothing
    // was saved (the user kept an existing spot).
    bool AutoSaveSpot(TCustomFractal &document, const QString &spotName);
    void SaveThumbnail(const QString &imageName, int filterIndex, TCustomFractal &document);
    // The spot "save as" dialog; true when the spot was written. A failed write throws.
    bool SaveSpotAs(TCustomFractal *document, const QString &filter, const QString &defaultExt);
    bool LoadPalette(TFPal &palette);
    void SavePalette(TFPal &palette);
    void LoadPaletteToActive(const QString &fileName);
    void CopyImageToClipboard(TCustomFractal *document);
    void EditProjectInfo(TCustomFractal *document);
    void ExportGraymap(TCustomFractal *document);
    void PreviewSign(const TSignOptions &sign);
    // The wallpaper command for the active window's image (mode 0 tile, 1 centre, 2 stretch).
    void SetWallpaper(TCustomFractal *document, int mode);
    // A picture file (BMP, GIF, JPEG, PNG) as the wallpaper, kept as WallpaperFile(); the caller
    // has asked the user. A picture that cannot be read or written gets an error box.
    void SetWallpaperFromPicture(const QString &pictureFile, int mode);
    void OpenLandscapeProject(const QString &fileName);
    void ShowLandscapeLibraryDialog();

private:
    // Hands the written wallpaper file to the desktop; where the desktop cannot take it, tells
    // the user where the image was saved.
    void ApplyWallpaperFile(const QString &file, int mode);

    std::unique_ptr<TMVSaveDialog> bmpSaveDlg_;
    std::unique_ptr<TMVSaveSpotDialog> spotSaveDlg_;
    QString lastPaletteSaved_; // the path "Save palette" wrote last
};

// The one instance (made on first use).
TMainServices &MainServices();
// The instance when the services are registered, else nullptr (the hosts' defaults then do
// what they did before).
TMainServices *InstalledMainServices();
// Installs the services and joins them to the main window's commands: the image size dialog,
// the wallpaper commands and landscape projects.
void RegisterImageServices();
// Takes them off again (tests).
void UnregisterImageServices();
