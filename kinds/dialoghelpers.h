#pragma once
// What the kinds' modal dialogs (quaternion and orbit selection with their pages, IFS
// constructor and builder) share.
#include <QString>

class QEvent;
class QWidget;

// The dialogs stand for the whole program while they are up: minimizing one minimizes the
// application's other visible top-level windows (dialogs excepted); restoring it restores them.
// Call from the dialog's changeEvent.
void FollowApplicationMinimize(QWidget *dialog, QEvent *event);

// A control's hint from its UTF-8 text, "\r\n" line breaks made "\n".
QString DialogHint(const char *text);
