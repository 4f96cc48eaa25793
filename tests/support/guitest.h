#pragma once
// What the window tests share: waiting for a document's render, mouse and wheel events sent
// straight to a widget (offscreen, without a real pointer), tables of number edits left after
// typing, whether a bar command is in view, and the pictures of the bars.
#include "engine/customfractal.h"
#include "engine/fractalthread.h"
#include "engine/threadmanager.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QWheelEvent>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

// Waits until the document's render thread has ended (the thread is joined, nothing is timed)
// and delivers what it posted.
inline void WaitForRender(TCustomFractal *doc)
{
    if (TThreadManager *m = ThreadManager())
        if (TCustomFractalThread *t = m->GetThread(doc->ThreadSlot))
            t->WaitFor();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Qt's own road for a key press of the window system (QtTest takes it too): the focused control
// may take the key over, else the shortcuts of the active window get it. True when a shortcut
// took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text = QString(), bool autorep = false,
                                               ushort count = 1);

// A key press delivered to a control as the window system delivers it: shortcuts first, then
// the control itself.
inline void DeliverKey(QWidget *focus, int key, Qt::KeyboardModifiers mods)
{
    if (qt_sendShortcutOverrideEvent(focus, 0, key, mods))
        return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(focus, &release);
}

inline void Mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint p,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

inline void Wheel(QWidget *w, QPoint p, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// The plain-text labels under root whose text marks a mnemonic ("&X", not "&&") but that have
// no buddy: such a label shows the ampersand instead of underlining the letter.
inline QStringList LabelsWithoutBuddy(const QWidget *root)
{
    QStringList found;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        const QString t = label->text();
        if (label->buddy() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(t))
            continue;
        for (qsizetype i = 0; i + 1 < t.size(); ++i) {
            if (t[i] != QLatin1Char('&'))
                continue;
            if (t[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            found << t;
            break;
        }
    }
    return found;
}

// One number edit left after typing: the control that loses the focus, the line edit that holds
// its text (the control itself, or a spin box's editor), the typed text, the text shown after
// leaving and the value the document then holds.
struct TLeavingCase
{
    QWidget *control;
    QLineEdit *text;
    const char *typed;
    const char *shown;
    std::function<long double()> value;
    long double expected;
};

// Types each case's text and leaves the control as the Tab key does, then checks the case.
inline void CheckLeavingCases(std::initializer_list<TLeavingCase> cases)
{
    for (const TLeavingCase &c : cases) {
        ASSERT_NE(c.text, nullptr) << c.typed;
        c.text->setText(QString::fromLatin1(c.typed));
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c.control, &leave);
        EXPECT_EQ(c.text->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(c.value(), c.expected) << c.typed;
    }
}

// Whether a toolbar of window shows the action's button whole, inside the window (not behind the
// bar's overflow arrow or past the window's edge).
inline bool ActionInView(QWidget *window, QAction *action)
{
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        QWidget *button = bar->widgetForAction(action);
        if (!button || !button->isVisible() || button->geometry().right() >= bar->width())
            continue;
        const QRect inWindow(bar->mapTo(window, button->geometry().topLeft()), button->size());
        if (window->rect().contains(inWindow))
            return true;
    }
    return false;
}

// A picture at one size, or a null image when nothing is drawn there.
inline QImage DrawnPicture(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return image;
    return QImage();
}

// What is wrong with the pictures of the toolbars under root: a command without a picture at 16
// or 32 px, or two commands of one bar with the same picture. Empty when all is well.
inline QStringList ToolbarPictureProblems(const QWidget *root)
{
    QStringList problems;
    for (const QToolBar *bar : root->findChildren<QToolBar *>()) {
        std::vector<std::pair<QString, QImage>> seen;
        auto check = [&](const QString &name, const QIcon &icon) {
            const QImage small = DrawnPicture(icon, 16), large = DrawnPicture(icon, 32);
            if (small.isNull() || large.isNull()) {
                problems << bar->objectName() + ": " + name + " has no picture";
                return;
            }
            for (const auto &[other, picture] : seen)
                if (picture == large)
                    problems << bar->objectName() + ": " + name + " looks like " + other;
            seen.emplace_back(name, large);
        };
        for (QAction *a : bar->actions())
            if (!a->isSeparator() && !qobject_cast<QWidgetAction *>(a) && a->isVisible())
                check(a->text(), a->icon());
        // Buttons placed on the bar as widgets.
        for (const QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (!b->defaultAction() && !b->objectName().startsWith(QLatin1String("qt_")))
                check(b->text(), b->icon());
    }
    return problems;
}
