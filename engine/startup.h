#pragma once
// Start-up and shutdown of the engine's process-wide modules, as explicit ordered calls:
//   1 program-wide variables and tables, 2 topmost-window list, 3 global settings,
//   4 thread manager, 5 engine (kernel placeholders, plug-in binding, fault mask,
//   temporary folder, formula-library manager).
// Shutdown runs in the reverse order; before anything of module 5 is freed, every render thread
// still registered is stopped, so no render outlives a formula library.
#include <QString>
#include <functional>

// The plug-in library bound at start-up (null when absent).
extern void *PluginLibraryHandle;

// Loads "<folder>/vardok01.so" by its absolute path when the file is there and looks up its
// two exports (a missing export leaves its entry null). Silent when absent or unloadable.
// Returns true when the library was loaded.
bool BindPluginLibrary(const QString &programFolder);
void FreePluginLibrary();

// The engine's temporary folder (the private per-user folder; the main window may replace it
// from the settings).
extern QString TempFolder;

void StartEngineModules(const QString &programFolder);
void StopEngineModules();

// Records the shutdown steps as they happen (for diagnostics and tests); null by default.
extern std::function<void(const char *step)> EngineShutdownObserver;
