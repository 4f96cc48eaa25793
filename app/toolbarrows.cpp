/*
 * Wraps the main window's top toolbars into rows that fit its width, and saves or restores the bar
 * layout without those width-driven breaks. Arrange does the work: it walks the visible docked top
 * bars in screen order and adds or removes only the breaks recorded in breaks_, leaving breaks it
 * did not insert alone. SaveState and RestoreState strip the recorded breaks around Qt's saveState
 * and restoreState and then arrange again. LoadFrom and SaveTo carry that state as base64 in one
 * ini section.
 */
#include "app/toolbarrows.h"

#include "platform/inifile.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QToolBar>

#include <algorithm>

void TToolBarRows::Arrange()
{
    QList<QToolBar *> bars;
    // Only direct children docked at the top, not hidden and not floating, take part; bars in
    // other areas keep their places.
    for (QToolBar *bar : window_->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (window_->toolBarArea(bar) == Qt::TopToolBarArea && !bar->isHidden() && !bar->isFloating())
            bars << bar;
    // In their present order: row by row, left to right.
    std::sort(bars.begin(), bars.end(), [](const QToolBar *a, const QToolBar *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    // At least 1, so a window of zero width still gives every bar after the first a row of its
    // own.
    const int available = std::max(window_->width(), 1);
    int used = 0;
    for (QToolBar *bar : bars) {
        const int needed = bar->sizeHint().width();
        const bool ours = breaks_.contains(bar);
        // A break the user made restarts the count at this bar's width, so its row is measured
        // from here.
        if (window_->toolBarBreak(bar) && !ours) {
            used = needed; // a row the user began stays
            continue;
        }
        // The first bar of a row never wraps because used is 0; e.g. available 800, used 500,
        // needed 400 gives 900 > 800, so this bar starts a new row.
        const bool wrap = used > 0 && used + needed > available;
        if (wrap && !ours) {
            window_->insertToolBarBreak(bar);
            breaks_.insert(bar);
        } else if (!wrap && ours) {
            window_->removeToolBarBreak(bar);
            breaks_.remove(bar);
        }
        // After a wrap this bar opens the new row, so used becomes just its width.
        used = (wrap ? 0 : used) + needed;
    }
}

// The breaks from Arrange are removed before saving so the stored layout holds only the user's
// rows; Arrange then puts them back for the present width.
QByteArray TToolBarRows::SaveState()
{
    for (QToolBar *bar : std::as_const(breaks_))
        window_->removeToolBarBreak(bar);
    breaks_.clear();
    const QByteArray state = window_->saveState();
    Arrange();
    return state;
}

bool TToolBarRows::RestoreState(const QByteArray &state)
{
    bool restored = false;
    // An empty state skips restoreState but the present bars are still arranged.
    if (!state.isEmpty()) {
        for (QToolBar *bar : std::as_const(breaks_))
            window_->removeToolBarBreak(bar);
        breaks_.clear();
        restored = window_->restoreState(state);
    }
    Arrange();
    return restored;
}

bool TToolBarRows::LoadFrom(const QString &toolbarsFile, const QString &section)
{
    if (!QFileInfo::exists(toolbarsFile))
        return false;
    const IniFile bars(toolbarsFile);
    return RestoreState(
        QByteArray::fromBase64(bars.readString(section, QStringLiteral("State"), QString()).toLatin1()));
}

void TToolBarRows::SaveTo(const QString &toolbarsFile, const QString &section)
{
    IniFile bars(toolbarsFile);
    bars.writeString(section, QStringLiteral("State"), QString::fromLatin1(SaveState().toBase64()));
}
