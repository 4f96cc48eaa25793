#pragma once
// The toolbars at the top of a main window, wrapped into rows that fit the window's width
// (Qt keeps a bar that does not fit in its row and hides its last buttons behind an arrow), and
// the bar layout kept in toolbars.ini, one section per window.
#include <QByteArray>
#include <QSet>
#include <QString>

class QMainWindow;
class QToolBar;

class TToolBarRows
{
public:
    explicit TToolBarRows(QMainWindow *window) : window_(window) {}

    // Breaks the rows where the next bar would not fit (a row the user began stays).
    void Arrange();
    // The layout without the breaks that only follow the present width.
    QByteArray SaveState();
    // Puts a layout back (an empty or damaged one changes nothing) and arranges; false when
    // nothing was restored.
    bool RestoreState(const QByteArray &state);

    // toolbars.ini: [section] State = the layout in base64. Reading a missing file, section or
    // a damaged value changes nothing; writing throws IniWriteError.
    bool LoadFrom(const QString &toolbarsFile, const QString &section);
    void SaveTo(const QString &toolbarsFile, const QString &section);

private:
    QMainWindow *window_;
    QSet<QToolBar *> breaks_; // row breaks put in by Arrange
};
