#pragma once
// Opening a file with the program the desktop gives its type (a video player, an image viewer).
// Every road that hands a file to the desktop goes through OpenWithDesktop, so each can tell the
// user when no program took the file.
#include <QString>
#include <functional>

// Opens fileName with the desktop's program for it. When none could be started, failed runs
// once, on the GUI thread; that may be known only after the call has returned (the desktop's
// opener reports it by its exit code).
void OpenWithDesktop(const QString &fileName, std::function<void()> failed);

// Stands in for the desktop (tests); an empty opener goes back to the desktop's own.
using TDesktopOpener = std::function<void(const QString &fileName, std::function<void()> failed)>;
void SetDesktopOpener(TDesktopOpener opener);

// The desktop's own opener: xdg-open when it is there (its failure reported when it ends), else
// the desktop services. OpenWithDesktop uses it unless a stand-in is set.
void OpenWithDesktopPrograms(const QString &fileName, std::function<void()> failed);
