#pragma once
// The tools and services that modules built on top of app/ (the animation, batch, palette,
// preferences and file-browser modules, the IFS window, outside libraries) offer to the main
// window and the fractal windows. Each is a typed interface; a module registers its
// implementation once with RegisterService<Interface>(...) at start-up (program/main.cpp
// calls every folder's registration), and callers ask RequireService<Interface>(). Every
// interface has its implementation in the program: one that is missing is a programming error
// (a registration routine was not called), which RequireService reports by throwing.
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>

class QWidget;
class TCustomFractal;
class TCustomFractalForm;
class TMandelFractal;
class TMVMainForm;

// ---- the registry -----------------------------------------------------------------------------

namespace services_detail {
void Put(std::type_index type, std::shared_ptr<void> service);
void *Get(std::type_index type);
} // namespace services_detail

// Registers (or, with nullptr, removes) the implementation of an interface.
template <class Interface>
void RegisterService(std::shared_ptr<Interface> service)
{
    services_detail::Put(std::type_index(typeid(Interface)), std::static_pointer_cast<void>(std::move(service)));
}
// The registered implementation, or nullptr.
template <class Interface>
Interface *Service()
{
    return static_cast<Interface *>(services_detail::Get(std::type_index(typeid(Interface))));
}
// The registered implementation; none registered throws std::logic_error naming the interface.
template <class Interface>
Interface &RequireService()
{
    if (Interface *service = Service<Interface>())
        return *service;
    throw std::logic_error(std::string("Internal error: no implementation of ") + typeid(Interface).name() +
                           " is registered.");
}

// ---- the interfaces ---------------------------------------------------------------------------

// The image size dialog: shown modally with the active window's size in width and height;
// returns 1 (apply to the active window), 10 (apply to every fractal window) or anything else
// (cancelled), with the chosen size in width and height.
class IImageSizeDialog
{
public:
    virtual ~IImageSizeDialog() = default;
    virtual int Run(QWidget *parent, int &width, int &height) = 0;
};

// Sets the current image of a document as the desktop wallpaper (mode 0 tile, 1 centre,
// 2 stretch).
class IWallpaperService
{
public:
    virtual ~IWallpaperService() = default;
    virtual void SetWallpaper(TCustomFractal *document, int mode) = 0;
    // Sets a picture file (BMP, GIF, JPEG, PNG) as the wallpaper, after the caller's question.
    virtual void SetWallpaperFromPicture(const QString &pictureFile, int mode) = 0;
};

// The "Filters" dialog on a document's image, created, shown modally and freed by the call
// (the fractal windows' UM_FILTERS).
class IFiltersDialog
{
public:
    virtual ~IFiltersDialog() = default;
    virtual void ShowFilters(TCustomFractal *document) = 0;
};

// The file browser panel.
class IFileBrowser
{
public:
    virtual ~IFileBrowser() = default;
    virtual void SetBrowserVisible(bool visible) = 0;
    // The main window the panel lives in, told when the window is made (before its settings
    // are applied) and when it goes (nullptr).
    virtual void AttachMainWindow(TMVMainForm *mainWindow) = 0;
    // The main window's exit: the preview stops and a shown panel writes its settings.
    virtual void MainWindowClosing() = 0;
    // The file list stops watching its folder for changes (false), or watches its current
    // folder again (true): the animation writer's frame runs rest it while they write.
    virtual void SetFileListWatch(bool watching) = 0;
};

// The batch window: shown or hidden; whether a job is rendering (asked at exit); a saved spot
// added as a stopped job (the spot save dialog's "Add spot to batch rendering list"); at the
// program's exit the window, when there is one, is closed when open and freed.
class IBatchWindow
{
public:
    virtual ~IBatchWindow() = default;
    virtual void SetBatchVisible(bool visible) = 0;
    // The batch command: hides the window when the user can see it, else brings it to the
    // front (also a minimised or covered one). Returns whether it is shown now.
    virtual bool ToggleBatchWindow() = 0;
    virtual bool IsRendering() const = 0;
    virtual void CloseAtExit() = 0;
    virtual void AddSpotJob(const QString &spotFile) = 0;
};

// The Preferences dialog, shown modally.
class IPreferencesDialog
{
public:
    virtual ~IPreferencesDialog() = default;
    virtual void ShowPreferences(QWidget *parent) = 0;
};

// Opens a landscape project.
class ILandscapeService
{
public:
    virtual ~ILandscapeService() = default;
    virtual void OpenLandscapeProject(const QString &path) = 0;
};

// Reads a zoom-animation project into the editor of the window (which the window opened on
// UM_ZOOM_ANIMATION).
class IZoomProjectLoader
{
public:
    virtual ~IZoomProjectLoader() = default;
    virtual void LoadZoomProject(TCustomFractalForm *window, const QString &path) = 0;
};

// The IFS window's LoadIFSFile: reads the formula blocks of a text IFS file into the window;
// throws on a missing or unreadable file.
class IIFSFileLoader
{
public:
    virtual ~IIFSFileLoader() = default;
    virtual void LoadIFSFile(TCustomFractalForm *window, const QString &fileName) = 0;
};

// The formula selection dialog of the escape-time window.
class IEscapeTimeDialogs
{
public:
    virtual ~IEscapeTimeDialogs() = default;
    // The formula selection dialog (created on first use, kept for the run): its preview
    // document, or nullptr when it cannot be made.
    virtual TMandelFractal *SelectionPreview() = 0;
    // Shows the selection dialog modally; true when it ended with OK.
    virtual bool RunSelection() = 0;
};

// The animation set-up dialogs of the production module, each created, shown modally and
// freed by the call; the window is the one whose command opened it and the document its
// document. Windows ask for it when their animation command arrives.
class IAnimationDialogs
{
public:
    virtual ~IAnimationDialogs() = default;
    virtual void IterationClip(TCustomFractalForm *window, TCustomFractal *document) = 0;
    virtual void ParamsAnimation(TCustomFractalForm *window, TCustomFractal *document) = 0;
    virtual void AttractorMorph(TCustomFractalForm *window, TCustomFractal *document) = 0;
    // The rotation clip of an attractor or quaternion document.
    virtual void RotationClip(TCustomFractalForm *window, TCustomFractal *document) = 0;
};

// What a palette editor window offers its owner (found on the tool window by dynamic_cast).
class IPaletteEditorTool
{
public:
    virtual ~IPaletteEditorTool() = default;
    // The editor keeps the document's current palette as its reset palette from now on
    // (after the spot or image was saved).
    virtual void KeepResetPalette() = 0;
};
// After a save: the owner's palette editor (a tool window, or nullptr) keeps the document's
// current palette as its reset palette.
void KeepResetPaletteOf(QWidget *paletteEditor);
