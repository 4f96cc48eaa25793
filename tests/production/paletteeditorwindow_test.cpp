// The palette editor on a real escape-time window (32 x 32 renders): opened through the tool
// registry, recolouring the image live, undo points, colour picking from the image and quick
// slots reaching another window's editor.
#include "app/mainsettings.h"
#include "app/services.h"
#include "app/mandelform.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "engine/fpal.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "production/optionsform.h"
#include "production/paletteeditorowner.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QAction>
#include <gtest/gtest.h>

#include <cstring>
#include "tests/support/windowtest.h"

namespace {

class PaletteEditorWindow : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        RegisterEscapeTimeDocuments();
        RegisterMandelForm();
        RegisterPaletteEditor();
        // Set ahead of OpenWindow, which comes last in SetUp so the new window opens with these
        // sizes, the profile folder and the quick slot folder already in place.
        DefaultImageWidth = DefaultImageHeight = 32;
        ProfileFolder = dir.path() + QStringLiteral("/");
        FractalFormOptions().FastSaving = false;
        // The quick slot folder handed to TOptionsForm next points inside this directory, so the
        // directory is created first.
        QDir(dir.path()).mkdir(QStringLiteral("slots"));
        TOptionsForm::SetQuickSlotFolder(dir.path() + QStringLiteral("/slots/"));
        form = OpenWindow<T_MandelForm>();
    }
    void TearDown() override
    {
        // The base teardown runs first, and then the global quick slot folder and the palette
        // editor registration are cleared so the next test starts without this fixture's settings.
        FractalWindowTest::TearDown();
        TOptionsForm::SetQuickSlotFolder(QString());
        RegisterToolWindow(TToolWindow::PaletteEditor, {});
    }
    // Asks the window to show its palette editor through UM_COLOR_CONTROL, then reads the window's
    // PaletteEditor pointer back; the result is null when that pointer is empty or is not a
    // TOptionsForm, which callers catch with ASSERT_NE.
    TOptionsForm *Editor(T_MandelForm *f)
    {
        SendUmMessage(f->Handle(), UM_COLOR_CONTROL);
        return qobject_cast<TOptionsForm *>(f->PaletteEditor.data());
    }

    T_MandelForm *form = nullptr;
};

TEST_F(PaletteEditorWindow, EditsThePaletteLiveAndUndoesInOneStep)
{
    TOptionsForm *editor = Editor(form);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // The window retakes the reset copy after its saves through the tool interface.
    EXPECT_NE(dynamic_cast<IPaletteEditorTool *>(form->PaletteEditor.data()), nullptr);
    TCustomFractal *doc = form->Fractal.get();
    // Raw pixel bytes are copied now so the recoloured image can be compared byte for byte.
    const QByteArray before(reinterpret_cast<const char *>(doc->Bits), doc->ImageBytes());

    // Activation sets the visit's undo point, so the undo index is read only after it; the slider
    // moves that follow must not add another point.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(editor, &activate); // the visit's undo point
    const int undoAfterActivate = form->UndoIndex;
    editor->TrackBar2->setValue(120);
    editor->TrackBar3->setValue(60);
    // Brightness reaches the palette at once, but the image is recoloured only when the change
    // timer fires, so the tick is driven by hand.
    EXPECT_EQ(doc->Palette->Brightness, 120);
    ASSERT_TRUE(editor->ChangeTimerActive());
    editor->ChangeTimerTick();
    const QByteArray after(reinterpret_cast<const char *>(doc->Bits), doc->ImageBytes());
    EXPECT_NE(before, after); // recoloured without a render
    EXPECT_EQ(form->UndoIndex, undoAfterActivate);

    // A single undo takes brightness from 120 back to 0, covering both slider moves together.
    SendUmMessage(form->Handle(), UM_UNDO);
    EXPECT_EQ(form->Fractal->Palette->Brightness, 0);
    EXPECT_EQ(editor->TrackBar2->value(), 0); // the editor reloaded the palette
}

TEST_F(PaletteEditorWindow, CaptionFollowsTheNameOfEachSave)
{
    TOptionsForm *editor = Editor(form);
    ASSERT_NE(editor, nullptr);
    // Each "Save project as..." gives the window a new name, and the editor caption must follow
    // every save, not only the first.
    for (const char *name : {"First.frs", "Second.frs"}) {
        prompts.file(dir.filePath(QString::fromLatin1(name)));
        SendUmMessage(form->Handle(), UM_SAVE_SPOT, 2); // "Save project as..."
        // The path in its own case: on this system another case names another file.
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Palette: ") + dir.filePath(QString::fromLatin1(name)));
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Palette: ") + form->windowTitle());
    }
}

TEST_F(PaletteEditorWindow, PicksAColourFromTheImage)
{
    TOptionsForm *editor = Editor(form);
    ASSERT_NE(editor, nullptr);
    TCustomFractal *doc = form->Fractal.get();
    // Showing the gradient page leaves the palette as a gradient, which the picked colour is added
    // to as a node.
    editor->TabbedNotebook1->setCurrentWidget(editor->GradientPage);
    EXPECT_EQ(doc->Palette->PaletteType, TFPal::ptGradient);
    const int nodes = doc->Palette->NodeCount();
    editor->ClrPickerBtn->click();
    // The form's posted events are delivered first so that pick mode is in force before the press
    // reaches the paint box.
    QCoreApplication::sendPostedEvents(form, 0);
    Mouse(form->PaintBox1, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
    // The editor's posted events are delivered so the pick is applied: one node is added and the
    // picker button is released after a single pick.
    QCoreApplication::sendPostedEvents(editor, 0);
    EXPECT_EQ(doc->Palette->NodeCount(), nodes + 1);
    EXPECT_FALSE(editor->ClrPickerBtn->isChecked());
}

TEST_F(PaletteEditorWindow, ClosingTellsTheWindowAndASlotReachesAnotherWindow)
{
    TOptionsForm *first = Editor(form);
    T_MandelForm *second = OpenWindow<T_MandelForm>();
    TOptionsForm *other = Editor(second);
    ASSERT_TRUE(first && other);
    // The slot name prompt is answered with "Blue hour" and accepted.
    prompts.dialog([](QDialog &d) {
        static_cast<QInputDialog &>(d).setTextValue(QStringLiteral("Blue hour"));
        return int(QDialog::Accepted);
    });
    first->SaveSlot(6);
    // Slot 6 was saved from the first window's editor, yet its name shows up in the menu of the
    // second window's editor.
    EXPECT_EQ(other->LoadSlotItems[6]->text(), QStringLiteral("Blue hour"));

    QPointer<TOptionsForm> gone(first);
    first->close();
    // Deferred deletions are flushed so the closed editor is destroyed; the QPointer then reads
    // null, and so does the window's own PaletteEditor pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(form->PaletteEditor);
}

} // namespace
