// A modal dialog minimized with the program comes back whichever road restores the program, and
// comes back above the windows it blocks.
#include "app/modaldialogs.h"
#include "app/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A modal dialog as the program's dialogs are: it follows the application's minimize.
class TFollowingDialog : public QDialog
{
public:
    explicit TFollowingDialog(QWidget *parent) : QDialog(parent) { setWindowModality(Qt::ApplicationModal); }

protected:
    void changeEvent(QEvent *event) override
    {
        QDialog::changeEvent(event);
        FollowApplicationMinimize(this, event);
    }
};

// The window system's own reports of each change are delivered before the next step, as a
// window manager's come long before the user acts again.
void Settle() { QCoreApplication::processEvents(); }
void Minimize(QWidget *w)
{
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
    Settle();
}
void Restore(QWidget *w)
{
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    Settle();
}

void ApplicationActivated()
{
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QCoreApplication::sendEvent(qApp, &active);
    Settle();
}

// The window manager gives the focus to window.
void FocusGoesTo(QWidget *window)
{
    window->activateWindow();
    Settle();
    ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
}

class ModalDialogMinimize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = std::make_unique<QWidget>();
        main->setWindowTitle(QStringLiteral("main"));
        main->show();
        loose = new QDialog(main.get());
        loose->show();
        dialog = new TFollowingDialog(main.get());
        dialog->show();
        Settle();
    }

    // A window of the dialog, as the parameter plane (it never takes the activation).
    QWidget *AddOwnWindow()
    {
        auto *own = new QWidget(dialog, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        own->show();
        Settle();
        return own;
    }

    struct RestoreRoad
    {
        const char *name;
        std::function<void()> restore;
    };
    std::vector<RestoreRoad> Roads()
    {
        return {
            {"the dialog restored", [this] { Restore(dialog); }},
            {"the main window de-iconified", [this] { Restore(main.get()); }},
            {"the main window activated (the window manager restores it first)",
             [this] {
                 Restore(main.get());
                 main->activateWindow();
             }},
            {"the program made active from a window that stayed up",
             [this] {
                 ASSERT_NO_FATAL_FAILURE(FocusGoesTo(loose));
                 ApplicationActivated();
             }},
        };
    }

    std::unique_ptr<QWidget> main;
    TFollowingDialog *dialog = nullptr;
    QDialog *loose = nullptr; // a dialog that is not modal stays up
};

TEST_F(ModalDialogMinimize, TheProgramRestoredByAnyRoadBringsTheDialogBackAboveIt)
{
    for (const RestoreRoad &road : Roads()) {
        Minimize(dialog);
        ASSERT_TRUE(main->isMinimized()) << road.name;
        road.restore();
        EXPECT_FALSE(dialog->isMinimized()) << road.name;
        EXPECT_FALSE(main->isMinimized()) << road.name;
        EXPECT_TRUE(dialog->isVisible()) << road.name;
        EXPECT_EQ(QApplication::activeWindow(), dialog) << road.name;
    }
}

// The dialog's own windows are part of it: hidden while it is down (never iconic on their own,
// never up without it) and shown again when it comes back, by any road; one the user had
// closed stays closed.
TEST_F(ModalDialogMinimize, TheDialogsOwnWindowsGoDownAndComeBackWithIt)
{
    QWidget *own = AddOwnWindow();
    QWidget *closed = AddOwnWindow();
    closed->hide();
    for (const RestoreRoad &road : Roads()) {
        Minimize(dialog);
        EXPECT_FALSE(own->isVisible()) << road.name;
        road.restore();
        EXPECT_FALSE(dialog->isMinimized()) << road.name;
        EXPECT_TRUE(own->isVisible()) << road.name;
        EXPECT_FALSE(own->isMinimized()) << road.name;
        EXPECT_FALSE(closed->isVisible()) << road.name;
    }
    // Closed while down, the dialog takes them with it: shown again later, it comes alone.
    Minimize(dialog);
    dialog->reject();
    Settle();
    dialog->show();
    Minimize(dialog);
    Restore(dialog);
    EXPECT_FALSE(own->isVisible());
}

TEST_F(ModalDialogMinimize, WindowsThatTheWindowManagerStillActivatesWhileGoingDownDoNotCount)
{
    Minimize(dialog);
    // The window manager may hand the focus to the main window after it was told to minimize.
    ASSERT_NO_FATAL_FAILURE(FocusGoesTo(main.get()));
    ApplicationActivated();
    EXPECT_TRUE(dialog->isMinimized());
    // A window going down again is no restore either.
    Minimize(main.get());
    EXPECT_TRUE(dialog->isMinimized());
    Restore(main.get());
    EXPECT_FALSE(dialog->isMinimized());
}

TEST_F(ModalDialogMinimize, ADialogClosedWhileMinimizedStaysClosed)
{
    Minimize(dialog);
    dialog->reject();
    Restore(main.get());
    EXPECT_FALSE(dialog->isVisible());
    ApplicationActivated();
    EXPECT_FALSE(dialog->isVisible());
    // Shown again (a dialog the program keeps), it comes up where the user can see it.
    dialog->show();
    Settle();
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ModalDialogMinimize, ClosingTheMinimizedDialogGivesTheProgramBack)
{
    Minimize(dialog);
    ASSERT_TRUE(main->isMinimized());
    dialog->reject();
    Settle();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ModalDialogMinimize, ADialogAboveAnotherGoesDownWithItAndTheInnerOneComesBackOnTop)
{
    // A builder that runs a constructor: both modal, both following.
    auto *inner = new TFollowingDialog(dialog);
    inner->show();
    Settle();
    ASSERT_EQ(QApplication::activeModalWidget(), inner);
    Minimize(inner);
    EXPECT_TRUE(dialog->isMinimized());
    EXPECT_TRUE(main->isMinimized());
    Restore(main.get());
    EXPECT_FALSE(inner->isMinimized());
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), inner);
    // A dialog that is not modal keeps its own state.
    Minimize(inner);
    EXPECT_FALSE(loose->isMinimized());
    Restore(inner);
}

// A dialog made for one use, run through the program's modal runner, minimized (the program
// goes down with it), closed from the task bar while minimized and freed at once: the program
// comes back by itself, whether or not the dialog's class follows the minimize itself.
TEST(OneUseModalDialog, ClosedWhileMinimizedAndFreedGivesTheProgramBack)
{
    WidgetPrompts runner;
    Prompts *before = SetPrompts(&runner);
    QWidget main;
    main.show();
    Settle();
    const struct
    {
        const char *name;
        std::function<QDialog *(QWidget *)> make;
    } kinds[] = {
        {"a plain dialog", [](QWidget *parent) { return new QDialog(parent); }},
        {"a dialog that follows the minimize itself", [](QWidget *parent) { return new TFollowingDialog(parent); }},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QDialog *once = kind.make(&main);
        bool programWentDown = false;
        QMetaObject::invokeMethod(
            once,
            [&] {
                Minimize(once);
                programWentDown = main.isMinimized();
                once->close(); // the task bar's close
            },
            Qt::QueuedConnection);
        RunModal(*once);
        delete once;
        EXPECT_TRUE(programWentDown);
        Settle();
        EXPECT_FALSE(main.isMinimized());
        Restore(&main);
    }
    SetPrompts(before);
}

// A dialog or a question that a window other than the main window opened (the batch window's
// job options, its questions) gives the keyboard back to that window when it closes, also when
// the window manager handed it to the main window meanwhile.
TEST(ModalRunner, TheWindowThatOpenedTheDialogGetsTheKeyboardBack)
{
    WidgetPrompts runner;
    Prompts *before = SetPrompts(&runner);
    QWidget main;
    main.show();
    QWidget opener; // as the batch window
    opener.show();
    Settle();
    // The user closes the dialog up then with the keyboard; the window manager gives the focus
    // to the main window.
    auto closeThenFocusTheMainWindow = [&main] {
        auto *up = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(up, nullptr);
        up->activateWindow();
        Settle();
        up->reject();
        main.activateWindow();
        Settle();
    };
    const struct
    {
        const char *name;
        std::function<void()> run;
    } ways[] = {
        {"a dialog",
         [&] {
             QDialog dialog(&opener);
             RunModal(dialog);
         }},
        {"a question", [] { AskYesNo(QStringLiteral("Delete?")); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        opener.activateWindow();
        Settle();
        QMetaObject::invokeMethod(qApp, closeThenFocusTheMainWindow, Qt::QueuedConnection);
        way.run();
        Settle();
        EXPECT_EQ(QApplication::activeWindow(), &opener);
    }
    SetPrompts(before);
}

} // namespace
