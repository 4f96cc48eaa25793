#include "app/pictograms.h"

#include <QDir>

namespace {

const QString kResourceFolder = QStringLiteral(":/pictograms/");

// Desktops without an icon theme of their own (or with one lacking a name) get the standard
// pictures of the theme the program installs.
void UseFallbackTheme()
{
    static const bool done = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

} // namespace

QIcon Pictogram(const QString &name)
{
    const QIcon own(kResourceFolder + name + QStringLiteral(".svg"));
    if (name.startsWith(QLatin1String("mv-")))
        return own;
    UseFallbackTheme();
    return QIcon::fromTheme(name, own);
}

QStringList PictogramNames()
{
    QStringList names;
    for (const QString &file : QDir(kResourceFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}
