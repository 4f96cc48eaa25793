#include "app/fractalformclasses.h"

#include "app/windowkinds.h"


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

QString FractalKindName(TDocumentKind kind)
{
    const TWindowKind *k = WindowKindOf(kind);
    return k ? k->Name : QString();
}

