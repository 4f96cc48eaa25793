#pragma once
// What every modal dialog of the program does with the windows around it.
//
// A modal dialog stands for the whole program while it is up: minimizing it minimizes the
// program's other visible windows, and restoring it restores them.
//
// A window that a modal dialog opens beside itself without running it modally (the parameter
// plane, the light position pad, the quaternion help window) is a window of that dialog: it
// is made with the dialog as its parent, so it takes input while the dialog runs and goes
// with the dialog. A window without a parent could take no input then.
class QEvent;
class QWidget;

// Call from the dialog's changeEvent: minimizing the dialog minimizes the application's other
// visible top-level windows (dialogs excepted); restoring it restores them.
void FollowApplicationMinimize(QWidget *dialog, QEvent *event);
