/*
 * Adapts a fractal window to the palette editor's owner interface. It keeps only a guarded pointer
 * to the window, so once the window is destroyed each call does nothing or returns an empty value,
 * except Palette, which throws. The document is fetched from the window on every call.
 * Notifications go to the window as window messages through PerformUmMessage, except colour-pick
 * mode, which is posted to the event queue.
 */
#include "production/paletteeditorowner.h"

#include "app/customfractalform.h"
#include "app/toolwindows.h"
#include "engine/customfractal.h"
#include "engine/fpal.h"
#include "engine/messages.h"
#include "production/optionsform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QFileInfo>
#include <stdexcept>

TFractalFormPaletteOwner::TFractalFormPaletteOwner(TCustomFractalForm *form, TCustomFractal *document)
    : form_(form)
{
    // The window's own document is read through the window each time.
    (void)document;
}

// The window's document now (a window may replace its document; the editor follows it).
TCustomFractal *TFractalFormPaletteOwner::Doc() const
{
    // The QPointer becomes null once the window is destroyed, which is what every method tests
    // through Doc.
    return form_ ? form_->Fractal.get() : nullptr;
}

TFPal &TFractalFormPaletteOwner::Palette()
{
    // A reference cannot be empty, so a missing window, document or palette is reported by
    // throwing.
    if (!Doc() || !Doc()->Palette)
        throw std::runtime_error("The palette's window has been closed.");
    return *Doc()->Palette;
}

QString TFractalFormPaletteOwner::DocumentName() const
{
    if (form_ && !form_->windowTitle().isEmpty())
        return form_->windowTitle();
    // A window with an empty title falls back to the file name without its last suffix:
    // "a/b.tar.frs" gives "b.tar".
    return Doc() ? QFileInfo(Doc()->FileName).completeBaseName() : QString();
}

int TFractalFormPaletteOwner::DocumentNumber() const
{
    return Doc() ? Doc()->GetNumber() : 0;
}

QSize TFractalFormPaletteOwner::ImageSize() const
{
    return Doc() ? QSize(Doc()->Width, Doc()->Height) : QSize();
}

bool TFractalFormPaletteOwner::IsRendering() const
{
    return Doc() && Doc()->IsRunning();
}

void TFractalFormPaletteOwner::Recolor()
{
    if (Doc())
        Doc()->Recolor();
}

void TFractalFormPaletteOwner::Send(int message, long long wParam)
{
    if (form_)
        PerformUmMessage(form_, message, static_cast<qintptr>(wParam), 0);
}

void TFractalFormPaletteOwner::PushUndo() { Send(UM_PUSH_UNDO); }
void TFractalFormPaletteOwner::RepaintSelection() { Send(UM_REPAINT_SELECTION); }
void TFractalFormPaletteOwner::Changed() { Send(UM_CHANGED); }
void TFractalFormPaletteOwner::ToolClosed() { Send(UM_TOOL_CLOSED, static_cast<int>(TToolWindow::PaletteEditor)); }

void TFractalFormPaletteOwner::SetColorPickMode(bool on)
{
    if (form_)
        QCoreApplication::postEvent(form_, new UmEvent(UM_COLOR_PICK, on ? 1 : 2, 0));
}

void TFractalFormPaletteOwner::RaiseOwner()
{
    if (!form_)
        return;
    // In an MDI area the frame must be raised, since raising the inner form would only reorder it
    // within its own frame; raise does not activate.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(form_->parentWidget());
    (frame ? frame : form_.data())->raise();
}

void TFractalFormPaletteOwner::BroadcastPaletteSync()
{
    // Every fractal window hears it; those that show an editor pass it on.
    const QList<QWidget *> all = QApplication::allWidgets();
    // The sending window is among the widgets, so it receives the message too.
    for (QWidget *w : all)
        if (auto *f = qobject_cast<TCustomFractalForm *>(w))
            PerformUmMessage(f, UM_PALETTE_SYNC);
}

void RegisterPaletteEditor()
{
    // The document argument is passed on, but the adapter's constructor ignores it and reads the
    // window's current document instead.
    RegisterToolWindow(TToolWindow::PaletteEditor, [](TCustomFractalForm *owner, TCustomFractal *document) -> QWidget * {
        return TOptionsForm::CreateForFractal(std::make_unique<TFractalFormPaletteOwner>(owner, document));
    });
}
