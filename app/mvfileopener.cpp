/*
 * Opens files, recovery streams, new windows and duplicates as fractal windows of the main window.
 * OpenFile sorts a file by the upper-cased name's extension: spot kinds go through OpenSpotKind,
 * and IFS files, zoom-animation projects, palettes and landscape projects each have their own
 * path. A new window is made at its size and its document is read before AddChild, so a failed
 * read deletes the window before anyone sees it. After AddChild comes a refresh render message,
 * the modified flag and, for files, the recent-file list. MainSettings supplies the remembered
 * folders and the FRSSize choice, which decides whether windows take the spot's own size.
 */
#include "app/mvfileopener.h"

#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "app/windowkinds.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/singleinstance.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numeric.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

TMVFileOpener::TMVFileOpener(TMVMainForm &main) : main_(main) {}

namespace {

// This is a substring test, not a suffix test: "A.FRS.BAK" contains ".FRS" and counts. The name
// must already be upper-cased to match the upper-case extensions.
bool NameContains(const QString &upperName, const char *extension)
{
    return upperName.contains(QLatin1String(extension));
}

// The file kinds OpenFile knows, by the upper-cased file name.
bool HasKnownKind(const QString &upperName)
{
    for (const char *ext : {".FRS", ".FRI", ".FRO", ".FR3", ".FR4", ".IFS", ".FRA", ".FRP", ".TVX"})
        if (NameContains(upperName, ext))
            return true;
    return HasOtherKindExtension(upperName);
}

} // namespace

// Returns null for a file that no window kind claims.
const TFractalFormClass *TMVFileOpener::FormClassForFile(const QString &path)
{
    const TDocumentKind kind = FormKindForFile(path);
    return kind == TDocumentKind::None ? nullptr : FractalFormClassOf(kind);
}

TCustomFractalForm *TMVFileOpener::OpenSpotKind(const QString &path, TDocumentKind kind, bool zoomProject)
{
    const TFractalFormClass &cls = RequireFractalFormClass(kind);
    // The zoom-project service is required before the window exists, so its absence fails before
    // any window is made.
    IZoomProjectLoader *zoomLoader = zoomProject ? &RequireService<IZoomProjectLoader>() : nullptr;
    const QSize size = SpotWindowSize(path);
    TCustomFractalForm *form = cls.CreateSized(size.width(), size.height());
    // The document reads the file before the window is shown. A spot is read whole or not at
    // all: a file the document refuses (it reports why) leaves no window behind, whatever its
    // kind, and the window that was active stays active.
    if (form->Fractal) {
        form->Fractal->FileName = path;
        const bool ok = RunGuarded([&] { form->Fractal->LoadFromFile(path); });
        if (!ok || form->Fractal->LoadFailed) {
            // The flag is cleared directly before the delete, so the discarded window is not taken
            // for unsaved work.
            form->Modified = false;
            delete form;
            return nullptr;
        }
    }
    form->SetCaption(path);
    main_.AddChild(form);
    // UM_ZOOM_ANIMATION goes first so the window has its editor open before the loader reads the
    // project into it.
    if (zoomLoader) {
        SendUmMessage(form->Handle(), UM_ZOOM_ANIMATION);
        zoomLoader->LoadZoomProject(form, path);
    }
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderRefresh);
    // A zoom project keeps whatever modified state the loader left; a plain spot starts
    // unmodified.
    if (!zoomProject)
        form->SetModified(false);
    main_.AddRecentFile(path);
    return form;
}

// Checks run in order: an unknown name returns null with no message, then a missing path or a
// directory, then a file that cannot be opened for reading (the probe closes at the end of its
// block). Only then is the file dispatched.
TCustomFractalForm *TMVFileOpener::OpenFile(const QString &path)
{
    const QFileInfo info(path);
    const QString upper = info.fileName().toUpper();
    if (!HasKnownKind(upper))
        return nullptr; // not a file of this program: nothing happens
    if (!info.exists() || info.isDir()) {
        ShowError(QStringLiteral("File %1 does not exist !").arg(path));
        return nullptr;
    }
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            ShowError(QStringLiteral("File %1 can not be read !").arg(path));
            return nullptr;
        }
    }
    // 1. Spot files of every kind.
    const TDocumentKind kind = FormKindForFile(path);
    if (kind != TDocumentKind::None)
        return OpenSpotKind(path, kind, false);
    // 2. The other kinds; each test stands on its own.
    TCustomFractalForm *opened = nullptr;
    // The tests below are not exclusive: a name such as "X.IFS.FRA" opens an IFS window and then a
    // zoom project, and the zoom project's window is returned. .FRP and .TVX leave opened
    // unchanged.
    if (NameContains(upper, ".IFS")) {
        const TFractalFormClass &cls = RequireFractalFormClass(TDocumentKind::IFS);
        IIFSFileLoader &loader = RequireService<IIFSFileLoader>();
        int w = 300, h = 300;
        GetDefaultImageSize(w, h);
        TCustomFractalForm *form = cls.CreateSized(w, h);
        if (form->Fractal)
            form->Fractal->FileName = path;
        // A loader exception deletes the unshown window and passes the exception on to the caller.
        try {
            loader.LoadIFSFile(form, path);
        } catch (...) {
            form->Modified = false;
            delete form;
            throw;
        }
        form->SetCaption(path);
        main_.AddChild(form);
        SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderRefresh);
        form->SetModified(false);
        main_.AddRecentFile(path);
        opened = form;
    }
    if (NameContains(upper, ".FRA"))
        if (TCustomFractalForm *form = OpenSpotKind(path, TDocumentKind::Mandel, true))
            opened = form;
    if (NameContains(upper, ".FRP"))
        if (TCustomFractalForm *active = main_.ActiveFractalForm())
            active->LoadPaletteFile(path);
    if (NameContains(upper, ".TVX"))
        RequireService<ILandscapeService>().OpenLandscapeProject(path);
    return opened;
}

TCustomFractalForm *TMVFileOpener::OpenRecoveryStream(const QString &fileName, TDocumentKind kind)
{
    const TFractalFormClass &cls = RequireFractalFormClass(kind);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(fileName).toStdString());
    const QByteArray data = file.readAll();
    file.close();
    // The window comes back at the image size kept beside the stream, else at the default.
    const QSize kept = ReadRecoverySize(fileName);
    // A valid kept size is used only when the class has a CreateSized; otherwise the class's
    // default Create is used.
    TCustomFractalForm *form =
        kept.isValid() && cls.CreateSized ? cls.CreateSized(kept.width(), kept.height()) : cls.Create();
    // The stream is read before the window is shown: a damaged stream leaves no window.
    if (form->Fractal) {
        try {
            BinReader reader(data);
            form->Fractal->LoadFromStream(reader);
        } catch (...) {
            form->Modified = false;
            delete form;
            throw;
        }
        form->Fractal->FileName = QStringLiteral("Recovered spot");
        form->SetCaption(form->Fractal->FileName);
    }
    // A window whose class has no document is still added and returned, with no recentring and no
    // modified flag set.
    main_.AddChild(form);
    if (!form->Fractal)
        return form;
    const TWindowKind *descriptor = WindowKindOf(kind);
    if (descriptor && descriptor->RecentreRecoveredStream) {
        // The view is recentred from the kept size, or from 300 by 300 when none was kept, to the
        // new document's size before it is recalculated.
        const QSize from = kept.isValid() ? kept : QSize(300, 300);
        form->Fractal->KeepViewCentre(from.width(), from.height(), form->Fractal->Width, form->Fractal->Height);
        SendUmMessage(form->Handle(), UM_RENDER_COMMAND, kRenderRefresh);
        form->Fractal->Calculate();
    }
    // Recovered work is unsaved work: the close query asks before it is given up.
    form->SetModified(true);
    return form;
}


TDocumentKind TMVFileOpener::FormKindForFile(const QString &path)
{
    return WindowKindForFile(path);
}

// When the spot cannot be read, 300 by 300 stands in for its size. With FRSSize set, the spot's
// own size is used. Otherwise the width is the smaller default side and the height follows the
// spot's aspect ratio, rounded half to even. Default 640 by 480 with a 400 by 200 spot gives 480
// by 240; w = 300 with a 400 by 250 spot gives 187.5, which rounds to 188. An X_Size of 0 gives a
// square.
QSize TMVFileOpener::SpotWindowSize(const QString &path)
{
    int w = 300, h = 300;
    GetDefaultImageSize(w, h);
    int xs = 300, ys = 300;
    try {
        const IniFile spot(path);
        xs = spot.readInteger(QStringLiteral("DrawSize"), QStringLiteral("X_Size"), 300);
        ys = spot.readInteger(QStringLiteral("DrawSize"), QStringLiteral("Y_Size"), 300);
    } catch (...) {
    }
    if (MainSettings().FRSSize)
        return QSize(xs, ys);
    w = std::min(w, h);
    h = xs != 0 ? RoundToInt32(RoundHalfEven(static_cast<double>(w) * ys / xs)) : w;
    return QSize(w, h);
}



TCustomFractalForm *TMVFileOpener::NewFractalWindow(TDocumentKind kind)
{
    TCustomFractalForm *form = RequireFractalFormClass(kind).Create();
    main_.AddChild(form);
    if (form->Fractal) {
        // The view is centred as if drawn at 300 by 300, then carried over to the window's actual
        // size before the first calculation.
        form->Fractal->KeepViewCentre(300, 300, form->Fractal->Width, form->Fractal->Height);
        form->Fractal->Calculate();
    }
    form->SetModified(false);
    return form;
}

TCustomFractalForm *TMVFileOpener::DuplicateActive()
{
    TCustomFractalForm *active = main_.ActiveFractalForm();
    // Returns null when no fractal window is active or the active one has no document or form
    // class.
    if (!active || !active->Fractal || !active->FormClass)
        return nullptr;
    int w = 300, h = 300;
    GetDefaultImageSize(w, h);
    if (MainSettings().FRSSize) {
        w = active->Fractal->Width;
        h = active->Fractal->Height;
    }
    TCustomFractalForm *form = active->FormClass.CreateSized(w, h);
    main_.AddChild(form);
    if (form->Fractal) {
        // Assign copies the active document's state into the new one; the copy starts unmodified
        // and is calculated afresh.
        form->Fractal->Assign(*active->Fractal);
        form->SetModified(false);
        form->Fractal->Calculate();
    } else {
        form->SetModified(false);
    }
    return form;
}


void TMVFileOpener::OpenSpotCommand()
{
    FileRequest request;
    request.caption = QStringLiteral("Open project (spot)");
    request.folder = MainSettings().SpotOpenPath;
    request.filter = OpenFilter();
    request.mustExist = true;
    const QString path = prompts().openFileName(request);
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    // The chosen folder becomes both the open folder and the save folder for spots.
    MainSettings().SpotOpenPath = folder;
    MainSettings().SpotSavePath = folder;
    if (QFileInfo::exists(path))
        OpenFile(path);
    else
        ShowError(QStringLiteral("File %1 does not exist !").arg(path));
}


bool TMVFileOpener::IsOpenable(const QString &path)
{
    // Accepts names passing HasAcceptedExtension, or names another window kind claims by
    // extension.
    return HasAcceptedExtension(path) || HasOtherKindExtension(QFileInfo(path).fileName().toUpper());
}

QString TMVFileOpener::OpenFilter()
{
    QString filter = QStringLiteral(
        "All types of fractals (*.frs *.fri *.fro *.fr3 *.fr4 *.fra *.ifs *.tvx);;Fractal spots (*.frs);;"
        "3D attractors (*.fr3);;4D quaternions (*.fr4);;IFS spots (*.fri);;Orbita fractals (*.fro);;"
        "FractInt IFS file (*.ifs);;Fractal animation project (*.fra);;Terravel projects (*.tvx);;");
    // Kinds beyond the engine's own add their entries.
    for (const TWindowKind *k : WindowKinds())
        if (!k->OpenFilter.isEmpty() && !filter.contains(k->OpenFilter))
            filter += k->OpenFilter + QStringLiteral(";;");
    return filter + QStringLiteral("All files (*)");
}
