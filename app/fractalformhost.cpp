#include "app/fractalformhost.h"

#include "app/windowkinds.h"

#include "app/customfractalform.h"
#include "app/mainservices.h"
#include "app/services.h"
#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "platform/privatefolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <stdexcept>

// ---- the stand-in host ---------------------------------------------------------------------

void IFractalFormHost::SetStartStopCommand(const QString &, const QKeySequence &, int) {}
void IFractalFormHost::SetStatusText(int, const QString &) {}
void IFractalFormHost::SetStatusImage(int, int) {}
void IFractalFormHost::SetCommandEnabled(TDocumentCommand, bool) {}
void IFractalFormHost::EnableDocumentCommands() {}
void IFractalFormHost::DisableDocumentCommands() {}

// A form outside any sub-window, or in one not placed in an MDI area, counts as active; a null
// form never does.
bool IFractalFormHost::IsActiveChild(const TCustomFractalForm *form) const
{
    if (!form)
        return false;
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    if (!sub || !sub->mdiArea())
        return true;
    return sub->mdiArea()->currentSubWindow() == sub;
}

bool IFractalFormHost::ActiveChildMaximized() const
{
    return false;
}

// Collects the captions of every live TCustomFractalForm in the application, wherever it sits.
QString IFractalFormHost::NextUntitledName() const
{
    QStringList captions;
    const auto widgets = QApplication::allWidgets();
    for (QWidget *w : widgets)
        if (auto *form = qobject_cast<TCustomFractalForm *>(w))
            captions << form->windowTitle();
    return NextUntitledNameAmong(captions);
}

void IFractalFormHost::ActivateMainWindow() {}
void IFractalFormHost::ShowNewWindow(TCustomFractalForm *form)
{
    form->show();
}
void IFractalFormHost::WindowListAdd(TCustomFractalForm *) {}
void IFractalFormHost::WindowListSelect(TCustomFractalForm *) {}
void IFractalFormHost::WindowListRemove(TCustomFractalForm *) {}
void IFractalFormHost::WindowListRename(TCustomFractalForm *) {}

// Installed main services do the whole job. Otherwise an empty or "UNTITLED" name falls back to
// DefaultDocumentName, and a folder is offered only when the name holds a '/'. A cancelled dialog
// or a No to overwriting returns false before anything is written.
bool IFractalFormHost::SaveSpotAs(TCustomFractal *document, const QString &filter,
                                  const QString &defaultExt)
{
    if (TMainServices *services = InstalledMainServices())
        return services->SaveSpotAs(document, filter, defaultExt);
    if (!document)
        return false;
    FileRequest request;
    request.caption = QStringLiteral("Save current project (spot)...");
    QString name = document->FileName.trimmed();
    if (name.compare(QLatin1String("UNTITLED"), Qt::CaseInsensitive) == 0 || name.isEmpty())
        name = DefaultDocumentName();
    const QFileInfo info(name);
    request.fileName = SpotNameOfKind(info.fileName(), defaultExt);
    if (name.contains(QLatin1Char('/')))
        request.folder = info.path();
    request.filter = filter;
    request.defaultSuffix = defaultExt;
    request.mustExist = false;
    QString chosen = prompts().saveFileName(request);
    if (chosen.isEmpty() || !TakeSpotNameOfKind(chosen, defaultExt))
        return false;
    HourglassGuard wait;
    // The document takes the new name only once its file is written.
    document->SaveToFile(chosen, document->Width, document->Height);
    document->FileName = chosen;
    return true;
}

// The extension test ignores case, so "a.SPT" with ext "spt" is kept as it is; an empty ext leaves
// every name unchanged.
QString SpotNameOfKind(const QString &name, const QString &ext)
{
    if (ext.isEmpty() || name.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive))
        return name;
    return ChangeFileExtension(name, QLatin1Char('.') + ext);
}

// chosen is changed only when the file may be written over, so after a No it stays as typed.
bool TakeSpotNameOfKind(QString &chosen, const QString &ext)
{
    const QString spot = SpotNameOfKind(chosen, ext);
    if (!MayWriteOver(spot))
        return false;
    chosen = spot;
    return true;
}

namespace {
// The main window's services; they are registered at start-up, so none is a programming error.
TMainServices &RequireMainServices()
{
    if (TMainServices *services = InstalledMainServices())
        return *services;
    throw std::logic_error("Internal error: the main window's services are not registered.");
}
} // namespace

void IFractalFormHost::SaveImage(TCustomFractal *document)
{
    RequireMainServices().SaveImage(document);
}

void IFractalFormHost::CopyImageToClipboard(TCustomFractal *document)
{
    RequireMainServices().CopyImageToClipboard(document);
}

void IFractalFormHost::EditProjectInfo(TCustomFractal *document)
{
    RequireMainServices().EditProjectInfo(document);
}

void IFractalFormHost::ShowFilters(TCustomFractal *document)
{
    RequireService<IFiltersDialog>().ShowFilters(document);
}

bool IFractalFormHost::LoadPalette(TFPal &palette)
{
    return RequireMainServices().LoadPalette(palette);
}

void IFractalFormHost::SavePalette(TFPal &palette)
{
    RequireMainServices().SavePalette(palette);
}

void IFractalFormHost::ShowLandscapeLibraryDialog()
{
    RequireMainServices().ShowLandscapeLibraryDialog();
}

void IFractalFormHost::ExportGraymap(TCustomFractal *document)
{
    RequireMainServices().ExportGraymap(document);
}

namespace {
IFractalFormHost g_standIn;
IFractalFormHost *g_host = nullptr;
TFractalFormOptions g_options;
} // namespace

IFractalFormHost &FractalFormHost()
{
    return g_host ? *g_host : g_standIn;
}

IFractalFormHost *SetFractalFormHost(IFractalFormHost *host)
{
    IFractalFormHost *previous = g_host;
    g_host = host;
    return previous;
}

// Always ends, since the captions are finite; with {"Untitled 1", "untitled 2"} it returns
// "Untitled 3".
QString NextUntitledNameAmong(const QStringList &captions)
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Untitled %1").arg(n);
        if (!captions.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

TFractalFormOptions &FractalFormOptions()
{
    return g_options;
}

// An empty TempFolder means PrivateTempFolder. A folder that is set gets a trailing '/' and is
// made private, and if that fails the result is empty.
QString RecoveryFolder()
{
    QString folder = g_options.TempFolder;
    if (folder.isEmpty())
        return PrivateTempFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!EnsurePrivateFolder(folder))
        return QString();
    return folder;
}

// Kinds with an empty RecoveryStem have no recovery files and add no names.
QStringList RecoveryFileNames()
{
    QStringList names;
    for (const TWindowKind *k : WindowKinds()) {
        if (k->RecoveryStem.isEmpty())
            continue;
        names << k->RecoverySpotName() << k->RecoveryStreamName() << k->RecoverySizeName() << k->OldRecoveryNames;
    }
    return names;
}

// Nothing is removed when no folder can be had; removing a name with no file behind it just fails,
// and that result is ignored.
void DeleteRecoveryFiles()
{
    const QString folder = RecoveryFolder();
    if (folder.isEmpty())
        return;
    for (const QString &name : RecoveryFileNames())
        QFile::remove(folder + name);
}
