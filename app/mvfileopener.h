#pragma once
// TMVFileOpener: how the main window opens files and makes windows - spot files of every kind
// in a window of their kind, IFS definition files, zoom-animation projects, palettes and
// landscape projects, the Open command, new and duplicate windows and recovered document
// streams. The kinds come from their descriptors (app/windowkinds.h); the opener never names
// a kind's window class.
#include "app/customfractalform.h"
#include "engine/customfractal.h"

#include <QSize>
#include <QString>

class TMVMainForm;

class TMVFileOpener
{
public:
    explicit TMVFileOpener(TMVMainForm &main);

    // The one entry point for opening a file; the new window, or nullptr when none was made.
    TCustomFractalForm *OpenFile(const QString &path);
    // A document stream (a recovery file) in a new window of the kind.
    TCustomFractalForm *OpenRecoveryStream(const QString &fileName, TDocumentKind kind);
    // The Open command's dialog, then OpenFile.
    void OpenSpotCommand();
    // A new untitled window of the kind; nullptr (with a message) when it has no window yet.
    TCustomFractalForm *NewFractalWindow(TDocumentKind kind);
    // A copy of the active window's document in a new window of its class.
    TCustomFractalForm *DuplicateActive();

    // The kind of window for a file (the descriptors' rule), and its registered class.
    static TDocumentKind FormKindForFile(const QString &path);
    static const TFractalFormClass *FormClassForFile(const QString &path);
    // The window size for a spot file.
    static QSize SpotWindowSize(const QString &path);
    // True when the file name carries an extension this program opens.
    static bool IsOpenable(const QString &path);
    // The open dialog's filter: every kind's entry with the other files this program opens.
    static QString OpenFilter();

private:
    TCustomFractalForm *OpenSpotKind(const QString &path, TDocumentKind kind, bool zoomProject);

    TMVMainForm &main_;
};
