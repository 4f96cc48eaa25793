#pragma once
// The main window's commands, declared once: each command's id (also the object name of its
// action), caption, shortcut, hint, description, enabling group, whether it is checkable, the
// window message it sends to the active fractal window (if any) and its toolbar icon. The
// main window's command builder makes the actions from this table and places them; window
// kinds name commands by these ids in their enable tables; an id that is not in the table is
// an error (FindCommand finds nothing, RequireCommand throws).
//
// The New command of each window kind is declared by the kind's descriptor
// (app/windowkinds.h) and found here too.
#include <QKeySequence>
#include <QSize>
#include <QStringList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>
#include <vector>

// When a command is enabled.
enum class TCommandGroup {
    Always,   // needs no window (its module may still gate it)
    Document, // on while a fractal window is active, off when none is
    Kind,     // switched on and off by the active window's kind; off when none is active
};

struct TCommandSpec
{
    QString Id;
    QString Caption;
    QKeySequence Shortcut;
    QString Hint;        // the tool tip; empty: the caption without "&" and trailing dots
    QString Description; // the "What's this" text
    TCommandGroup Group = TCommandGroup::Always;
    bool Checkable = false;
    // The window message the command sends to the active fractal window; 0: its own handler.
    int Message = 0;
    qintptr WParam = 0, LParam = 0;
    // The icon: a name of the freedesktop icon theme (a drawn stand-in when the theme has
    // none); empty for commands that only live in menus.
    QString Icon;

    // The tool tip the command shows.
    QString ToolTip() const;
};

// Every command of the table, in declaration order (without the kinds' New commands).
const std::vector<TCommandSpec> &CommandTable();
// The command with the id (the table's, then the window kinds' New commands); none for an
// unknown id.
std::optional<TCommandSpec> FindCommand(const QString &id);
// As FindCommand; an unknown id throws std::invalid_argument naming it.
TCommandSpec RequireCommand(const QString &id);

// What a window kind does to one command when its window is activated.
struct TKindCommandState
{
    const char *Id;
    bool Enabled;
    bool Release = false; // its down state is released
};

// The image sizes of the Size menu ("64 x 64" ...), in menu order.
const std::vector<QSize> &SizeMenuSizes();
// The attractor formulas of the Attractor menu, 1..13.
const QStringList &AttractorFormulaNames();
// The 3D rotation buttons' tags in the bar's 3 x 3 order.
std::span<const int> RotationButtonTags();
