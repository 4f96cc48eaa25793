#include "app/editevents.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QSpinBox>
#include <QString>

bool LeavesEdit(const QEvent *focusOut)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(focusOut)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

bool TypedCharacter(const QEvent *keyPress, QChar &c)
{
    const auto *k = static_cast<const QKeyEvent *>(keyPress);
    const QString t = k->text();
    if (t.isEmpty() || (k->modifiers() & Qt::ControlModifier) || !t.at(0).isPrint())
        return false;
    c = t.at(0);
    return true;
}

void ClampOnLeaving(QSpinBox *box)
{
    // The spin box's own correction of a text it cannot take yet ("2" while the minimum is 4,
    // an empty text) then gives the nearest bound, not the previous value.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}
