#include "app/fractalformclasses.h"

#include <map>

namespace {

std::map<TDocumentKind, TFractalFormClass> &Classes()
{
    static std::map<TDocumentKind, TFractalFormClass> classes;
    return classes;
}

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
    if (formClass)
        Classes()[kind] = std::move(formClass);
    else
        Classes().erase(kind);
}

const TFractalFormClass *FractalFormClassOf(TDocumentKind kind)
{
    const auto it = Classes().find(kind);
    return it == Classes().end() ? nullptr : &it->second;
}

QString FractalKindName(TDocumentKind kind)
{
    switch (kind) {
    case TDocumentKind::Mandel: return QStringLiteral("escape-time");
    case TDocumentKind::IFS: return QStringLiteral("IFS");
    case TDocumentKind::Orbit: return QStringLiteral("orbit");
    case TDocumentKind::Attractor: return QStringLiteral("3D attractor");
    case TDocumentKind::Quat: return QStringLiteral("quaternion");
    case TDocumentKind::None: break;
    }
    return QString();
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
