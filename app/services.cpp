/*
 * Keeps one type-erased shared_ptr per interface type in a static map made on first use. Put
 * replaces an entry, or removes it when given an empty pointer. Get returns the raw pointer, or
 * nullptr when there is no entry.
 */
#include "app/services.h"

#include <QWidget>

#include <map>

namespace {

std::map<std::type_index, std::shared_ptr<void>> &Services()
{
    static std::map<std::type_index, std::shared_ptr<void>> services;
    return services;
}

} // namespace

void services_detail::Put(std::type_index type, std::shared_ptr<void> service)
{
    if (service)
        Services()[type] = std::move(service);
    else
        Services().erase(type);
}

void *services_detail::Get(std::type_index type)
{
    const auto it = Services().find(type);
    return it == Services().end() ? nullptr : it->second.get();
}

void KeepResetPaletteOf(QWidget *paletteEditor)
{
    if (auto *editor = dynamic_cast<IPaletteEditorTool *>(paletteEditor))
        editor->KeepResetPalette();
}
