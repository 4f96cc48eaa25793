/*
 * Keeps a process-wide list of actions that have a one-key keypad shortcut. On the first
 * registration it installs one filter on the application. The filter passes each key press to
 * DispatchKeypadShortcut. That function looks for a registered, enabled action bound to the key
 * that the receiving widget's window can reach. It tries exact modifiers first, then ignores
 * Shift, and triggers the first match.
 */
#include "app/keypadkeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

std::vector<QPointer<QAction>> &Registered()
{
    // Function-local static, created on first use. The entries are guarded, so deleted actions
    // read as null and are skipped.
    static std::vector<QPointer<QAction>> actions;
    return actions;
}

class TKeypadFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && DispatchKeypadShortcut(watched, *static_cast<QKeyEvent *>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

void InstallFilter()
{
    static QPointer<TKeypadFilter> filter;
    // One filter per application. Without qApp, installation waits for a later registration.
    if (filter || !qApp)
        return;
    filter = new TKeypadFilter(qApp);
    qApp->installEventFilter(filter);
}

// Whether the action's shortcut is this key with these modifiers (Shift aside when exact is
// false: the handlers read Shift themselves).
bool Matches(const QAction &action, int key, Qt::KeyboardModifiers mods, bool exact)
{
    for (const QKeySequence &sequence : action.shortcuts()) {
        if (sequence.count() != 1)
            continue;
        const QKeyCombination c = sequence[0];
        if (c.key() != key)
            continue;
        Qt::KeyboardModifiers want = c.keyboardModifiers();
        if (!exact) {
            want &= ~Qt::ShiftModifier;
            mods &= ~Qt::ShiftModifier;
        }
        // The keypad modifier is in both sets and must match like any other. Ctrl+Keypad+Plus
        // pressed with Shift matches only in the non-exact pass.
        if (want == mods)
            return true;
    }
    return false;
}

bool Reachable(const QAction &action, const QWidget &focus)
{
    if (!action.isEnabled())
        return false;
    // Application-wide shortcuts fire from any window. Otherwise the action's parent must be a
    // visible widget in the same top-level window as the receiver; an action without a widget
    // parent is never reached.
    if (action.shortcutContext() == Qt::ApplicationShortcut)
        return true;
    const auto *owner = qobject_cast<const QWidget *>(action.parent());
    return owner && owner->isVisible() && owner->window() == focus.window();
}

} // namespace

void RegisterKeypadShortcut(QAction *action)
{
    if (!action)
        return;
    bool keypad = false;
    for (const QKeySequence &sequence : action->shortcuts())
        keypad |= sequence.count() == 1 && (sequence[0].keyboardModifiers() & Qt::KeypadModifier);
    if (!keypad)
        return;
    auto &actions = Registered();
    // Drops null entries and any earlier registration of the same action, so registering again
    // moves the action to the end without duplicating it.
    std::erase_if(actions, [action](const QPointer<QAction> &a) { return !a || a == action; });
    actions.emplace_back(action);
    InstallFilter();
}

bool DispatchKeypadShortcut(QObject *receiver, const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    // Only key presses that carry the keypad modifier and are sent to widgets are considered.
    if (!(mods & Qt::KeypadModifier) || !receiver || !receiver->isWidgetType())
        return false;
    const auto &widget = *static_cast<const QWidget *>(receiver);
    // The exact pass covers every action first, so an exact match wins over an earlier
    // Shift-insensitive one.
    for (const bool exact : {true, false})
        for (const QPointer<QAction> &action : Registered())
            if (action && Matches(*action, event.key(), mods, exact) && Reachable(*action, widget)) {
                action->trigger();
                return true;
            }
    return false;
}
