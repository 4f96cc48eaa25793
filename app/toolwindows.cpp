/*
 * Keeps a process-wide map from a tool's number to its factory, filled at start-up by the windows
 * that provide the tools, and creates tools through it. It also copies the default image size out
 * of the program-wide globals.
 */
#include "app/toolwindows.h"

#include "engine/globals.h"

#include <map>
#include <stdexcept>
#include <string>

void GetDefaultImageSize(int &width, int &height)
{
    width = DefaultImageWidth;
    height = DefaultImageHeight;
}

namespace {
std::map<int, TToolWindowFactory> &Factories()
{
    // A function-local static is built on first call, so a registration made during other start-up
    // code finds the map constructed.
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
    // An empty static factory lets the lookup return a valid reference when the tool is not
    // registered.
    static const TToolWindowFactory none;
    const auto it = Factories().find(static_cast<int>(tool));
    return it == Factories().end() ? none : it->second;
}

QWidget *CreateToolWindow(TToolWindow tool, TCustomFractalForm *owner, TCustomFractal *document)
{
    const TToolWindowFactory &factory = ToolWindowFactory(tool);
    if (!factory)
        throw std::logic_error("Internal error: no factory of tool window " + std::to_string(static_cast<int>(tool)) +
                               " is registered.");
    return factory(owner, document);
}
