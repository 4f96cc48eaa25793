#pragma once
// How the dialogs' number edits read their focus and key events.
#include <QChar>

class QEvent;
class QSpinBox;

// A focus-out that leaves the edit for another control of the same window. Losing the focus
// because the window lost the activation (another program, a message box) or a popup opened is
// no leaving: the edit keeps its text unapplied.
bool LeavesEdit(const QEvent *focusOut);

// The character a key press types, for the key filters of the number edits: false for a press
// that types nothing, one with Ctrl held (the editing shortcuts) and one whose first character
// is not printable; those keys are left to the edit.
bool TypedCharacter(const QEvent *keyPress, QChar &c);

// A spin edit that, on leaving (and on Enter), brings a typed value below its minimum up to the
// minimum instead of putting back the value it held before: typing 2 into a box of 4 .. 1000000
// gives 4. Values above the maximum cannot be typed.
void ClampOnLeaving(QSpinBox *box);
