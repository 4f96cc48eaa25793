/*
 * Holds the process-wide table of document window kinds: the engine kinds are built on first use,
 * and other kinds can be registered later. Each entry carries file extensions, open and save
 * filters, recovery-file naming and order, and the New command's caption, picture and shortcut.
 * Registering replaces an entry of the same kind or appends one. Unregistering an engine kind only
 * clears its form class, so its file and recovery data stay, while any other kind is removed. The
 * lookups find a kind, a form's rotation data or a file's kind in this table, and the engine's own
 * extension test is asked first.
 */
#include "app/windowkinds.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

// Question text shared by the escape-time and orbit recoveries.
const QString kFoundQuestion = QStringLiteral("Fractal recovery spot was found. Do you want to load this spot ?");

// The five kinds the engine itself handles; None and any other value count as not an engine kind.
bool IsEngineKind(TDocumentKind kind)
{
    switch (kind) {
    case TDocumentKind::Mandel:
    case TDocumentKind::IFS:
    case TDocumentKind::Orbit:
    case TDocumentKind::Attractor:
    case TDocumentKind::Quat:
        return true;
    case TDocumentKind::None:
        break;
    }
    return false;
}

// Builds the engine kinds in a fixed order; fields a kind does not set keep TWindowKind's
// defaults, e.g. the attractor sets no recovery fields and the orbit no shortcut or hint.
std::vector<TWindowKind> BuiltInKinds()
{
    std::vector<TWindowKind> kinds;
    {
        TWindowKind k;
        k.Kind = TDocumentKind::Mandel;
        k.Name = QStringLiteral("escape-time");
        k.Extensions = {QStringLiteral(".FRS")};
        k.SpotFilter = QStringLiteral("Fractal spots (*.frs);;All files (*)");
        k.OpenFilter = QStringLiteral("Fractal spots (*.frs)");
        k.RecoveryStem = QStringLiteral("recovery");
        k.RecoveryExtension = QStringLiteral("frs");
        k.RecoveryQuestion = kFoundQuestion;
        // RecoveryOrder values across the table: quaternion 1, escape-time 2, orbit 3, IFS 4.
        k.RecoveryOrder = 2;
        k.RecentreRecoveredStream = true;
        k.NewCommand = QStringLiteral("sbNewMandel");
        k.NewIcon = QStringLiteral("mv-new-escape");
        k.NewCaption = QStringLiteral("New fractal");
        k.NewShortcut = QKeySequence(Qt::Key_F3);
        k.NewHint = QStringLiteral("New 2D fractal (Mandelbrot, Julia, ets...)");
        k.NewDescription = QStringLiteral("New 2D fractal (Mandelbrot/Julia class)");
        k.NewOnCustomBar = true;
        k.NormalIconName = QStringLiteral("N1_MANDELNORMAL");
        k.ChangedIconName = QStringLiteral("N1_MANDELCHANGED");
        kinds.push_back(k);
    }
    {
        TWindowKind k;
        k.Kind = TDocumentKind::IFS;
        k.Name = QStringLiteral("IFS");
        k.Extensions = {QStringLiteral(".FRI")};
        k.SpotFilter = QStringLiteral("IFS spots (*.fri);;All files (*)");
        k.OpenFilter = QStringLiteral("IFS spots (*.fri)");
        k.RecoveryStem = QStringLiteral("recovery_ifs");
        k.RecoveryExtension = QStringLiteral("fri");
        k.RecoveryQuestion = QStringLiteral("IFS recovery spot was found. Do you want to load this spot ?");
        k.RecoveryOrder = 4;
        k.NewCommand = QStringLiteral("sbNewIFS");
        k.NewIcon = QStringLiteral("mv-new-ifs");
        k.NewCaption = QStringLiteral("New IFS");
        k.NewShortcut = QKeySequence(Qt::Key_F7);
        k.NewDescription = QStringLiteral("New IFS");
        k.NewOnCustomBar = true;
        k.NormalIconName = QStringLiteral("N1_IFSNORMAL");
        k.ChangedIconName = QStringLiteral("N1_IFSCHANGED");
        kinds.push_back(k);
    }
    {
        TWindowKind k;
        k.Kind = TDocumentKind::Attractor;
        k.Name = QStringLiteral("3D attractor");
        k.Extensions = {QStringLiteral(".FR3")};
        k.SpotFilter = QStringLiteral("3D attractors (*.fr3);;All files (*)");
        k.OpenFilter = QStringLiteral("3D attractors (*.fr3)");
        k.NewCommand = QStringLiteral("sbNew3D");
        k.NewIcon = QStringLiteral("mv-new-attractor");
        k.NewCaption = QStringLiteral("New attractor");
        k.NewShortcut = QKeySequence(Qt::Key_F5);
        // The guillemets are written as Unicode escapes in a UTF-8 literal.
        k.NewDescription = QString::fromUtf8("New 3D \u00ABstrange\u00BB attractor");
        kinds.push_back(k);
    }
    {
        TWindowKind k;
        k.Kind = TDocumentKind::Quat;
        k.Name = QStringLiteral("quaternion");
        k.Extensions = {QStringLiteral(".FR4")};
        k.SpotFilter = QStringLiteral("4D quaternions (*.fr4);;All files (*)");
        k.OpenFilter = QStringLiteral("4D quaternions (*.fr4)");
        k.RecoveryStem = QStringLiteral("recovery_4d");
        k.RecoveryExtension = QStringLiteral("fr4");
        k.RecoveryQuestion = QStringLiteral("Quaternion recovery spot was found. Do you want to load this spot ?");
        k.RecoveryOrder = 1;
        k.NewCommand = QStringLiteral("sbNew4D");
        k.NewIcon = QStringLiteral("mv-new-quaternion");
        k.NewCaption = QStringLiteral("New quaternion");
        k.NewShortcut = QKeySequence(Qt::Key_F4);
        k.NewDescription = QStringLiteral("New 4D-fractal (quaternion)");
        kinds.push_back(k);
    }
    {
        TWindowKind k;
        k.Kind = TDocumentKind::Orbit;
        k.Name = QStringLiteral("orbit");
        k.Extensions = {QStringLiteral(".FRO")};
        k.SpotFilter = QStringLiteral("Orbita fractals (*.fro);;All files (*)");
        k.OpenFilter = QStringLiteral("Orbita fractals (*.fro)");
        // The orbit window keeps recovery files of its own, so an orbit stream is never handed
        // to an escape-time window; "recovery.fro" is the name earlier versions wrote.
        k.RecoveryStem = QStringLiteral("recovery_orbit");
        k.RecoveryExtension = QStringLiteral("fro");
        k.OldRecoveryNames = {QStringLiteral("recovery.fro")};
        k.RecoveryQuestion = kFoundQuestion;
        k.RecoveryOrder = 3;
        k.RecentreRecoveredStream = true;
        k.NewCommand = QStringLiteral("tbNewOrbit");
        k.NewIcon = QStringLiteral("mv-new-orbit");
        k.NewCaption = QStringLiteral("New orbita");
        kinds.push_back(k);
    }
    return kinds;
}

std::vector<TWindowKind> &Kinds()
{
    // Built on first call from BuiltInKinds, and changed in place by later registrations; pointers
    // from WindowKindOf and WindowKinds point into this vector, so they hold only until the next
    // call that adds or removes an entry.
    static std::vector<TWindowKind> kinds = BuiltInKinds();
    return kinds;
}

} // namespace

void RegisterWindowKind(TWindowKind kind)
{
    // A None kind is ignored, so the table never holds an entry for None.
    if (kind.Kind == TDocumentKind::None)
        return;
    auto &kinds = Kinds();
    // An entry of the same kind is replaced whole but keeps its position; e.g. registering Orbit
    // again overwrites the built-in orbit entry in fifth place.
    for (TWindowKind &k : kinds)
        if (k.Kind == kind.Kind) {
            k = std::move(kind);
            return;
        }
    kinds.push_back(std::move(kind));
}

void UnregisterWindowKind(TDocumentKind kind)
{
    auto &kinds = Kinds();
    // Engine kinds stay in the table with an empty FormClass, so their extensions and recovery
    // data are still found; other kinds are erased.
    if (IsEngineKind(kind)) {
        for (TWindowKind &k : kinds)
            if (k.Kind == kind)
                k.FormClass = TFractalFormClass();
        return;
    }
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [&](const TWindowKind &k) { return k.Kind == kind; }),
                kinds.end());
}

const TWindowKind *WindowKindOf(TDocumentKind kind)
{
    for (const TWindowKind &k : Kinds())
        if (k.Kind == kind)
            return &k;
    return nullptr;
}

std::vector<const TWindowKind *> WindowKinds()
{
    std::vector<const TWindowKind *> result;
    for (const TWindowKind &k : Kinds())
        result.push_back(&k);
    return result;
}

const TRotationKind *RotationKindOf(const TCustomFractalForm *form)
{
    // A null form, or a form without a class name, gets no rotation data.
    if (!form || !form->FormClass.ClassName)
        return nullptr;
    // The first kind with a reset-angles handler and a form class whose class name equals the
    // form's, compared as C strings, supplies the rotation data.
    for (const TWindowKind &k : Kinds())
        if (k.Rotation.ResetAngles && k.FormClass && k.FormClass.ClassName &&
            std::strcmp(k.FormClass.ClassName, form->FormClass.ClassName) == 0)
            return &k.Rotation;
    return nullptr;
}

TDocumentKind WindowKindForFile(const QString &path)
{
    // The engine's own extension test wins; only when it finds nothing are the extensions of the
    // other kinds tried.
    const TDocumentKind engineKind = DocumentKindForFile(path);
    if (engineKind != TDocumentKind::None)
        return engineKind;
    // The match ignores case and may sit anywhere in the file name, not only at its end; e.g. an
    // extension ".ABC" also matches "X.ABC.BAK", while the folder part is never searched.
    const QString upper = QFileInfo(path).fileName().toUpper();
    for (const TWindowKind &k : Kinds()) {
        // Engine kinds are skipped here; their extensions were left to DocumentKindForFile above.
        if (IsEngineKind(k.Kind))
            continue;
        // Kinds are tried in table order, and the first one that matches wins.
        for (const QString &ext : k.Extensions)
            if (!ext.isEmpty() && upper.contains(ext.toUpper()))
                return k.Kind;
    }
    return TDocumentKind::None;
}

// The same test as the second half of WindowKindForFile, but the caller must pass a name that is
// already upper-cased.
bool HasOtherKindExtension(const QString &upperName)
{
    for (const TWindowKind &k : Kinds()) {
        if (IsEngineKind(k.Kind))
            continue;
        for (const QString &ext : k.Extensions)
            if (!ext.isEmpty() && upperName.contains(ext.toUpper()))
                return true;
    }
    return false;
}
