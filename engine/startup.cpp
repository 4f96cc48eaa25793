/*
 * Starts and stops the engine's process-wide modules in a fixed order, with one flag so that
 * repeated calls do nothing. Start-up sets the globals, the thread manager, the kernel
 * placeholders, the optional plug-in library, the temporary folder, the formula libraries and the
 * document kinds. Shutdown stops the renders before freeing the libraries they call into, and
 * reports each step to EngineShutdownObserver.
 */
#include "engine/startup.h"

#include "engine/3dfractal.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/ifsfractal.h"
#include "engine/libmanager.h"
#include "engine/mandelfractal.h"
#include "engine/orbitfractal.h"
#include "engine/quatfractal.h"
#include "engine/threadmanager.h"
#include "kernels/kernel.h"
#include "kernels/pluginlink.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

void *PluginLibraryHandle = nullptr;
QString TempFolder;
std::function<void(const char *step)> EngineShutdownObserver;

namespace {

bool gStarted = false;

void note(const char *step)
{
    if (EngineShutdownObserver)
        EngineShutdownObserver(step);
}

} // namespace

bool BindPluginLibrary(const QString &programFolder)
{
    // Freeing first means a repeated bind replaces the earlier library instead of leaving its
    // handle open.
    FreePluginLibrary();
    const QString path = QDir(programFolder).absoluteFilePath(QString::fromLatin1(PluginLibraryFileName));
    if (!QFileInfo(path).isFile())
        return false;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
    // rather than during a render; RTLD_LOCAL keeps its symbols out of later symbol lookups.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    PluginLibraryHandle = h;
    PluginTotalProc = reinterpret_cast<TPluginTotalProc>(dlsym(h, PluginTotalExportName));
    PluginFormulaProc = reinterpret_cast<TPluginFormulaProc>(dlsym(h, PluginFormulaExportName));
    return true;
}

void FreePluginLibrary()
{
    PluginFormulaProc = nullptr;
    PluginTotalProc = nullptr;
    if (PluginLibraryHandle) {
        dlclose(PluginLibraryHandle);
        PluginLibraryHandle = nullptr;
    }
}

void StartEngineModules(const QString &programFolder)
{
    if (gStarted)
        return;
    gStarted = true;
    // 1-3: program-wide variables, default signature, affinity; the settings object.
    InitProgramGlobals();
    // 4: render-thread slots.
    InitThreadManager();
    // 5: the engine proper.
    CurrentCalcFormula = &NullCalcFormula;
    CurrentApplyFilter = &NullApplyFilter;
    BindPluginLibrary(programFolder);
    FPUMask = false;
    SetKernelFaultsMasked(false);
    TempFolder = PrivateTempFolder();
    // The formula-library manager (user formulas compiled into the temporary folder).
    StartFormulaLibraries(programFolder);
    // The document kinds, explicitly and in one place.
    RegisterEscapeTimeDocuments();
    RegisterIFSDocuments();
    RegisterOrbitDocuments();
    RegisterQuaternionDocuments();
    RegisterAttractorDocuments();
}

void StopEngineModules()
{
    if (!gStarted)
        return;
    // Cleared first, so a repeated call returns at once.
    gStarted = false;
    // No render may outlive the libraries it calls into.
    if (TThreadManager *tm = ThreadManager())
        tm->StopAll();
    note("renders stopped");
    StopFormulaLibraries();
    note("formula libraries freed");
    FreePluginLibrary();
    note("plug-in library freed");
    TempFolder.clear();
    DoneThreadManager();
    note("thread manager freed");
}
