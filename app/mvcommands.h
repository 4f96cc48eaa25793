#pragma once
// Hooks through which windows and dialogs of later modules join the main window's commands.
// Until a module registers, the command that needs it stays disabled (or, when a file of its
// kind is opened, the main window says that this version cannot open it yet).
#include <QString>
#include <functional>

class QWidget;
class TCustomFractal;
class TCustomFractalForm;

// The image size dialog: shown modally with the active window's size in width and height;
// returns 1 (apply to the active window), 10 (apply to every fractal window) or anything else
// (cancelled), with the chosen size in width and height.
using TImageSizeDialog = std::function<int(QWidget *parent, int &width, int &height)>;
void RegisterImageSizeDialog(TImageSizeDialog dialog);
const TImageSizeDialog &ImageSizeDialog();

// A window kind that the 3D rotation buttons turn, by its window class name ("T_AttrForm",
// "T_QuatForm"). Degrees: the document's Rotate takes degrees (else radians, with the
// horizontal angle negated). ResetAngles sets the document's three rotation angles to 0.
struct TRotationKind
{
    bool Degrees = false;
    std::function<void(TCustomFractal &document)> ResetAngles;
};
void RegisterRotationKind(const QString &formClassName, TRotationKind kind);
const TRotationKind *RotationKindOf(const TCustomFractalForm *form);

// Reads a zoom-animation project into the editor of the window (which the window opened on
// UM_ZOOM_ANIMATION). Registered by the zoom-animation editor; without it, projects cannot be
// opened.
using TZoomProjectLoader = std::function<void(TCustomFractalForm *window, const QString &path)>;
void RegisterZoomProjectLoader(TZoomProjectLoader loader);
const TZoomProjectLoader &ZoomProjectLoader();

// Opens a landscape project. Registered by the landscape service; without it such projects
// cannot be opened.
using TLandscapeProjectOpener = std::function<void(const QString &path)>;
void RegisterLandscapeProjectOpener(TLandscapeProjectOpener opener);
const TLandscapeProjectOpener &LandscapeProjectOpener();

// Shows or hides the file browser and the batch window; registered by their modules.
void RegisterFileBrowserToggle(std::function<void(bool visible)> toggle);
const std::function<void(bool visible)> &FileBrowserToggle();
void RegisterBatchWindowToggle(std::function<void(bool visible)> toggle);
const std::function<void(bool visible)> &BatchWindowToggle();
// "Add spot to batch rendering list" of the spot save dialog: queues the saved spot as a new
// batch job; registered by the batch window's module.
void RegisterBatchAddSpot(std::function<void(const QString &path)> add);
const std::function<void(const QString &path)> &BatchAddSpot();

// Sets the current image of a document as the desktop wallpaper (mode 0 tile, 1 centre,
// 2 stretch); registered by the wallpaper service.
void RegisterWallpaperService(std::function<void(TCustomFractal *document, int mode)> service);
const std::function<void(TCustomFractal *document, int mode)> &WallpaperService();
