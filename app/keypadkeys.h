#pragma once
// Shortcuts on the numeric keypad (Ctrl + gray +, Ctrl + gray -, Ctrl + gray *).
//
// Qt's shortcut matching on X11 never matches a key sequence that carries the keypad modifier,
// so an action with such a shortcut is registered here instead: one application-wide key filter
// maps a key press with the keypad modifier to the registered action of the window that has the
// focus (any window for an application-wide shortcut) and triggers it, when it is enabled. The
// action keeps its shortcut, so menus and hints show it. Registering an action whose shortcut is
// not on the keypad does nothing.
class QAction;
class QKeyEvent;
class QObject;

void RegisterKeypadShortcut(QAction *action);

// The filter's rule: triggers the action registered for this key press at receiver; true when
// one was triggered (the key press is then used up).
bool DispatchKeypadShortcut(QObject *receiver, const QKeyEvent &event);
