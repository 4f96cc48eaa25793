#pragma once
// What every modal dialog of the program does with the windows around it.
//
// A modal dialog stands for the whole program while it is up: minimizing it minimizes the
// program's other visible windows, and restoring it restores them. Restoring the program by
// another road (its main window de-iconified or activated from the task bar) restores the
// dialog above them too, since the windows under a modal dialog take no input.
//
// A window that a modal dialog opens beside itself without running it modally (the parameter
// plane, the light position pad, the quaternion help window) is a window of that dialog: it
// is made with the dialog as its parent, so it takes input while the dialog runs and goes
// with the dialog: hidden while the dialog is minimized, shown again when it comes back. A
// window without a parent could take no input then.
class QDialog;
class QEvent;
class QWidget;

// Call from the dialog's changeEvent: minimizing the dialog minimizes the application's other
// visible top-level windows (dialogs excepted, but for the modal dialogs it runs above) and
// hides its own windows; restoring it restores them and shows its own windows again. While
// the dialog is minimized, one of those windows coming back or the application becoming
// active brings the dialog back, raised and active.
void FollowApplicationMinimize(QWidget *dialog, QEvent *event);

// Runs dialog modally the way the program runs its dialogs and questions (the widget prompts):
// it follows the application's minimize as above whether or not its class calls
// FollowApplicationMinimize itself (a second call changes nothing), and when it closes with the
// keyboard, the window it was opened from (its parent's window, else the window active then)
// gets the keyboard back.
int ExecModal(QDialog &dialog);
