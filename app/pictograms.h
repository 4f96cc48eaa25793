#pragma once
// The pictures of the program's commands.
//
// A name starting with "mv-" is one of the program's own pictograms (app/pictograms/, drawn by
// scripts/make_pictograms.py). Any other name is a freedesktop icon name: the desktop's icon theme
// draws it where it has that name (the Adwaita theme is the fallback), else the program's own
// picture of the same name does.

#include <QIcon>
#include <QString>
#include <QStringList>

QIcon Pictogram(const QString &name);

// Every pictogram the program ships (names without ".svg").
QStringList PictogramNames();
