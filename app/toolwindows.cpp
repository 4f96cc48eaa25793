#include "app/toolwindows.h"

#include "app/fractalformhost.h"

#include "engine/globals.h"

#include <map>

void GetDefaultImageSize(int &width, int &height)
{
    width = DefaultImageWidth;
    height = DefaultImageHeight;
}

namespace {
std::map<int, TToolWindowFactory> &Factories()
{
    static std::map<int, TToolWindowFactory> factories;
    return factories;
}
} // namespace

void RegisterToolWindow(TToolWindow tool, TToolWindowFactory factory)
{
    if (factory)
        Factories()[static_cast<int>(tool)] = std::move(factory);
    else
        Factories().erase(static_cast<int>(tool));
}

const TToolWindowFactory &ToolWindowFactory(TToolWindow tool)
{
    static const TToolWindowFactory none;
    const auto it = Factories().find(static_cast<int>(tool));
    return it == Factories().end() ? none : it->second;
}

QWidget *CreateToolWindow(TToolWindow tool, TCustomFractalForm *owner, TCustomFractal *document)
{
    const TToolWindowFactory &factory = ToolWindowFactory(tool);
    if (factory)
        return factory(owner, document);
    static const char *const names[] = {"The tool window", "The texture toolkit", "The palette editor",
                                        "The zoom-animation editor", "The IFS morph animation",
                                        "The attractor tool window"};
    const int i = static_cast<int>(tool);
    ShowComesLater(QString::fromLatin1(names[i >= 1 && i <= 5 ? i : 0]));
    return nullptr;
}
