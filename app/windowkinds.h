#pragma once
// One descriptor per kind of fractal window: what the main window and the window base need to
// know of a kind - its name, spot files, recovery files and question, New command and icons,
// and its window class once the kind's window is built in. The window registry
// (RegisterFractalFormClass), the file opening, the recovery offer, the recovery deletion and
// the New commands all read these descriptors; nothing else lists the kinds.
//
// The five kinds whose documents the engine knows are described here from the start, so that
// their files and recovery files are recognised (and a kind without a window gets its "comes
// later" message); a kind's window module attaches its window class with
// RegisterFractalFormClass. A kind of its own registers a whole descriptor with
// RegisterWindowKind before the main window is created.
#include "app/customfractalform.h"
#include "engine/customfractal.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// How the 3D rotation buttons turn a kind's document. Degrees: the document's Rotate takes
// degrees (else radians, with the horizontal angle negated). ResetAngles sets the document's
// three rotation angles to 0; empty for a kind that cannot be turned.
struct TRotationKind
{
    bool Degrees = false;
    std::function<void(TCustomFractal &document)> ResetAngles;
};

struct TWindowKind
{
    TDocumentKind Kind = TDocumentKind::None;
    // The user-visible name ("escape-time", "IFS", "orbit", "3D attractor", "quaternion").
    QString Name;
    // Spot-file extensions, upper case with the dot (".FRS"). The engine's own kinds are
    // decided by its rule (DocumentKindForFile); these extensions decide for other kinds.
    QStringList Extensions;
    // The spot save dialog's filter, and the kind's entry in the open dialog's filter.
    QString SpotFilter;
    QString OpenFilter;
    // Recovery files: <stem>.sav (document stream) and <stem>.<RecoveryExtension> (spot);
    // OldRecoveryNames are names earlier versions wrote, removed with the others at exit.
    QString RecoveryStem;
    QString RecoveryExtension;
    QStringList OldRecoveryNames;
    QString RecoveryQuestion;
    int RecoveryOrder = 0; // rows are offered in ascending order
    // A recovered stream keeps its view centre for the new window's size and renders at once.
    bool RecentreRecoveredStream = false;
    // The New command: its id (also the object name of its action), caption, shortcut, hint
    // and description, and whether the "Custom 1" bar carries it too.
    QString NewCommand;
    QString NewCaption;
    // The pictogram of the New command (see app/pictograms.h).
    QString NewIcon;
    QKeySequence NewShortcut;
    QString NewHint;
    QString NewDescription;
    bool NewOnCustomBar = false;
    // Icon resource names of the clean and the modified window.
    QString NormalIconName, ChangedIconName;
    // The window class; empty until the kind's window is built in.
    TFractalFormClass FormClass;
    // The 3D rotation buttons (the "3D rotation" bar is shown for kinds that can be turned).
    TRotationKind Rotation;

    // The two recovery file names, stream first.
    QString RecoveryStreamName() const { return RecoveryStem + QStringLiteral(".sav"); }
    QString RecoverySpotName() const { return RecoveryStem + QLatin1Char('.') + RecoveryExtension; }
    // The image size kept beside the stream (RecoverySizeFile of app/customfractalform.h).
    QString RecoverySizeName() const { return RecoveryStem + QStringLiteral(".size"); }
};

// Adds a kind, or replaces the descriptor of a kind already there (keeping its place).
void RegisterWindowKind(TWindowKind kind);
// Removes a kind that is not one of the engine's five (those stay, without a window class).
void UnregisterWindowKind(TDocumentKind kind);
// The descriptor of a kind, or nullptr.
const TWindowKind *WindowKindOf(TDocumentKind kind);
// Every kind in the order of the New commands.
std::vector<const TWindowKind *> WindowKinds();

// The rotation of the window's kind (found by its window class), or nullptr when the kind
// cannot be turned.
const TRotationKind *RotationKindOf(const TCustomFractalForm *form);

// The kind for a spot file name: the engine's rule first, then the other kinds' extensions
// (the file name only, without regard to case). None when nothing matches.
TDocumentKind WindowKindForFile(const QString &path);
// True when the upper-cased file name carries a spot extension of a kind that is not one of
// the engine's five.
bool HasOtherKindExtension(const QString &upperName);
