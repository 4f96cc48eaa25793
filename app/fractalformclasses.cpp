#include "app/fractalformclasses.h"

#include "app/windowkinds.h"

namespace {

TIFSFileLoader &Loader()
{
    static TIFSFileLoader loader;
    return loader;
}

std::function<bool()> &BatchTest()
{
    static std::function<bool()> test;
    return test;
}

} // namespace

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

void RegisterIFSFileLoader(TIFSFileLoader loader)
{
    Loader() = std::move(loader);
}

const TIFSFileLoader &IFSFileLoader()
{
    return Loader();
}

void RegisterBatchRenderingTest(std::function<bool()> test)
{
    BatchTest() = std::move(test);
}

bool BatchIsRendering()
{
    return BatchTest() && BatchTest()();
}

namespace {
std::function<void(QWidget *)> &Preferences()
{
    static std::function<void(QWidget *)> show;
    return show;
}
} // namespace

void RegisterPreferencesDialog(std::function<void(QWidget *parent)> show)
{
    Preferences() = std::move(show);
}

const std::function<void(QWidget *parent)> &PreferencesDialog()
{
    return Preferences();
}
