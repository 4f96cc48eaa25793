/*
 * Keeps each document kind's window class in that kind's TWindowKind entry, so registration,
 * lookup and the kind's name all go through the window kind table.
 */
#include "app/fractalformclasses.h"

#include "app/windowkinds.h"

#include <stdexcept>


// An empty class for an unknown kind does nothing. Otherwise the kind's existing entry is copied,
// so its other fields are kept, and only FormClass is replaced.
void RegisterFractalFormClass(TDocumentKind kind, TFractalFormClass formClass)
{
    const TWindowKind *known = WindowKindOf(kind);
    if (!known && !formClass)
        return;
    TWindowKind descriptor = known ? *known : TWindowKind();
    descriptor.Kind = kind;
    descriptor.FormClass = std::move(formClass);
    RegisterWindowKind(std::move(descriptor));
}

const TFractalFormClass *FractalFormClassOf(TDocumentKind kind)
{
    const TWindowKind *k = WindowKindOf(kind);
    return k && k->FormClass ? &k->FormClass : nullptr;
}

const TFractalFormClass &RequireFractalFormClass(TDocumentKind kind)
{
    if (const TFractalFormClass *c = FractalFormClassOf(kind))
        return *c;
    throw std::logic_error(QStringLiteral("Internal error: no window class of the %1 kind is registered.")
                               .arg(FractalKindName(kind))
                               .toStdString());
}

QString FractalKindName(TDocumentKind kind)
{
    const TWindowKind *k = WindowKindOf(kind);
    return k ? k->Name : QString();
}

