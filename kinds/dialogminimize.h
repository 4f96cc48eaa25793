#pragma once
// The kinds' modal dialogs (quaternion and orbit selection, IFS constructor and builder) stand
// for the whole program while they are up: minimizing one minimizes the program's windows.
class QEvent;
class QWidget;

// Minimizing a modal tool dialog minimizes the application's other visible top-level windows
// (dialogs excepted); restoring it restores them. Call from the dialog's changeEvent.
void FollowApplicationMinimize(QWidget *dialog, QEvent *event);
