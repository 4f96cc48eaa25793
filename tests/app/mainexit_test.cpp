// The program's own exit: File > Exit on the shown main window ends the event loop, and what the
// application frees as it quits (the hint window among it) goes cleanly. A program of its own,
// since the event loop of its application ends here; the sanitizer build runs it like every
// other test, so a fault on this road fails there.
#include "app/hintwindow.h"
#include "tests/support/mainwindowtest.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using MainExit = MainWindowTest;

TEST_F(MainExit, FileExitEndsTheProgramWithItsHintWindow)
{
    InstallHintWindow();
    QPointer<TMVHintWindow> hint = ApplicationHintWindow();
    ASSERT_TRUE(hint);
    NewMainForm();
    form->show();
    // A hint is up for one of the window's buttons, as it would be under the pointer.
    QToolButton *button = nullptr;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (!b->toolTip().isEmpty()) {
            button = b;
            break;
        }
    ASSERT_NE(button, nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &tip);
    ASSERT_TRUE(hint->isVisible());

    QTimer::singleShot(0, form.data(), [this] {
        form->Command(QStringLiteral("mnExit"))->trigger();
        // A window still shown would keep the loop running: end it with a code of its own.
        for (const QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::ToolTip)
                QCoreApplication::exit(2);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(hint);
    EXPECT_EQ(ApplicationHintWindow(), nullptr);
}
