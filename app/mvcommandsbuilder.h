#pragma once
// TMVCommandsBuilder: makes the main window's menus, toolbars and actions from the command
// table (app/commandtable.h) and the window kinds' New commands, places them, and connects
// each command to its window message or its own handler. Used once, by the main window's
// constructor.
#include "app/commandtable.h"

#include <QIcon>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class TMVMainForm;

class TMVCommandsBuilder
{
public:
    explicit TMVCommandsBuilder(TMVMainForm &main);
    void Build();

private:
    // The action of a table command (made on first use), added to menu when given.
    QAction *Add(const QString &id, QMenu *menu = nullptr);
    QAction *Add(const char *id, QMenu *menu = nullptr) { return Add(QString::fromLatin1(id), menu); }
    QToolBar *Bar(const char *name) const;
    QMenu *Menu(const char *name) const;
    void BuildFile();
    void BuildEdit();
    void BuildFractal();
    void BuildAttractorAndAnimation();
    void BuildSize();
    void BuildView();
    void BuildWindowAndHelp();
    void BuildRotationBar();

    TMVMainForm &m_;
};

// The icon of a command: the freedesktop theme's icon of that name when the theme has one,
// else a drawn stand-in (a tile with the caption's first letters).
QIcon CommandIcon(const TCommandSpec &command);
