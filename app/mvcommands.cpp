// The main window's command set: menus, toolbars, their enabled states, and the handlers that
// create windows, open files and send the program's window messages to the active window.
#include "app/aboutbox.h"
#include "app/customfractalform.h"
#include "app/fractalformclasses.h"
#include "app/kowindowlist2.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/pictograms.h"
#include "app/toolwindows.h"
#include "app/commandtable.h"
#include "app/mvcommandsbuilder.h"
#include "app/services.h"
#include "app/windowkinds.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "platform/numeric.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <QUrl>
#include <QWidgetAction>
#include <cmath>

// ---- the JPEG quality popup -------------------------------------------------------------------

namespace {

// A frameless popup with a vertical slider that edits the JPEG quality setting directly in steps
// of 5, labelled 0, 50 and 100. It frees itself when closed.
class TJpegQualityPopup : public QWidget
{
public:
    explicit TJpegQualityPopup(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("JpegQualityForm"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(80, 196);
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
        auto *bar = new QSlider(Qt::Vertical, this);
        bar->setObjectName(QStringLiteral("TrackBar1"));
        bar->setGeometry(8, 8, 44, 180);
        bar->setRange(0, 20);
        // 0 at the top, 100 at the bottom, as the labels beside it say.
        bar->setInvertedAppearance(true);
        // With the appearance inverted, the wheel and the keys are inverted too, so the handle
        // moves the way it is drawn.
        bar->setInvertedControls(true);
        bar->setTickPosition(QSlider::TicksBothSides);
        // The slider holds the quality divided by 5. A quality of 73 gives 14.6, rounded to 15,
        // and moving the slider writes v * 5 back, so any change snaps the setting to a multiple
        // of 5 (15 gives 75).
        bar->setValue(static_cast<int>(RoundHalfEven(FractalSettings().JpegQuality * 0.2L)));
        connect(bar, &QSlider::valueChanged, this, [](int v) { FractalSettings().JpegQuality = v * 5; });
        const int tops[] = {14, 91, 168};
        const char *texts[] = {"0", "50", "100"};
        for (int i = 0; i < 3; ++i) {
            auto *label = new QLabel(QString::fromLatin1(texts[i]), this);
            label->move(54, tops[i]);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor colours[] = {Qt::black, Qt::white, Qt::gray};
        for (int i = 0; i < 3; ++i) {
            p.setPen(colours[i]);
            // Draws three one-pixel frames, each inset one pixel further: black outside, then
            // white, then gray. The extra -1 keeps each outline inside the widget, since a drawn
            // rectangle covers one pixel more than its size.
            p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
        }
    }
};

} // namespace

void TMVMainForm::CreateCommands()
{
    TMVCommandsBuilder(*this).Build();
}

// ---- enabled states -------------------------------------------------------------------------------

void TMVMainForm::SetStartStopCommand(const QString &caption, const QKeySequence &shortcut, int image)
{
    // The image is stored even when tbStop is missing. Only the stop-rendering image gets the stop
    // icon; any other value gets the start icon.
    stopImage_ = image;
    if (QAction *stop = Command(QStringLiteral("tbStop"))) {
        stop->setText(caption);
        stop->setShortcut(shortcut);
        stop->setIcon(Pictogram(image == kImageStopRendering ? QStringLiteral("media-playback-stop")
                                                             : QStringLiteral("media-playback-start")));
    }
}

void TMVMainForm::SetCommandEnabled(TDocumentCommand command, bool enabled)
{
    // Undo maps to tbUndo, and every other command value maps to tbRedo.
    if (QAction *a = Command(command == TDocumentCommand::Undo ? QStringLiteral("tbUndo") : QStringLiteral("tbRedo")))
        a->setEnabled(enabled);
}

void TMVMainForm::EnableDocumentCommands()
{
    // Only the document commands are enabled here; the kind commands that DisableDocumentCommands
    // also turns off are left as they are.
    for (QAction *a : documentCommands_)
        a->setEnabled(true);
    // The 3D rotation bar comes back with a window that can be turned (when it is wanted).
    UpdateRotationBar();
}

void TMVMainForm::DisableDocumentCommands()
{
    // Clears the iterations, progress and time panels, resets the spot info panel to bold white
    // with no hint, and removes the render image, so no figures from the last window remain.
    for (int i : {kStatusPanelIterations, kStatusPanelProgress, kStatusPanelTime})
        SetStatusText(i, QString());
    panels_[kStatusPanelSpotInfo]->setToolTip(QString());
    panels_[kStatusPanelSpotInfo]->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: white; }"));
    SetStatusImage(kStatusPanelRender, -1);
    for (QAction *a : documentCommands_)
        a->setEnabled(false);
    for (QAction *a : kindCommands_)
        a->setEnabled(false);
    // These toggles are unchecked as well as disabled, so a window that arrives later starts with
    // all of them up.
    for (const char *name : {"tbSmooth", "tbJuliaWind", "tbAntiAlias0", "tbAntiAlias1", "tbAntiAlias2",
                             "tbAntiAlias3", "tbMedian", "tbCentering"})
        SetCommandDown(QString::fromLatin1(name), false);
    if (QToolBar *rotation = ToolBar(QStringLiteral("3D rotation")))
        rotation->hide();
}

QAction *TMVMainForm::KnownCommand(const QString &item) const
{
    // For an id not in the command table this returns null after calling RequireCommand, so every
    // caller still tests the pointer.
    QAction *a = Command(item);
    if (!a)
        RequireCommand(item); // an id that is not in the command table is an error, never ignored
    return a;
}

void TMVMainForm::SetCommandState(const QString &item, bool enabled)
{
    if (QAction *a = KnownCommand(item))
        a->setEnabled(enabled);
}

void TMVMainForm::SetCommandDown(const QString &item, bool down)
{
    QAction *a = KnownCommand(item);
    if (!a || !a->isCheckable())
        return;
    if (!down && a->actionGroup() && a->isChecked()) {
        // An optional group lets its checked item go; an exclusive one keeps one checked.
        a->setChecked(false);
        return;
    }
    a->setChecked(down);
}

bool TMVMainForm::CommandDown(const QString &item) const
{
    const QAction *a = KnownCommand(item);
    return a && a->isChecked();
}

void TMVMainForm::SetCommandText(const QString &item, const QString &text)
{
    // The iteration count lives in the editable combo on the toolbar, not in an action. Its text
    // is set directly and nothing is looked up; with no combo the call does nothing.
    if (item == QLatin1String("tbAttrIter")) {
        if (iterationsCombo_)
            iterationsCombo_->setEditText(text);
        return;
    }
    if (QAction *a = KnownCommand(item))
        a->setText(text);
}

void TMVMainForm::SetToolbarVisible(int toolbar, bool visible)
{
    // Only the rotation toolbar is handled. The bar is shown only while it is wanted and mnTools
    // is checked, so an unchecked tools command keeps it hidden.
    if (toolbar != kToolbarRotation)
        return;
    QToolBar *rotation = ToolBar(QStringLiteral("3D rotation"));
    const QAction *tools = Command(QStringLiteral("mnTools"));
    if (rotation)
        rotation->setVisible(visible && tools && tools->isChecked());
}

void TMVMainForm::UpdateRotationBar()
{
    SetToolbarVisible(kToolbarRotation, RotationKindOf(ActiveFractalForm()) != nullptr);
}

void TMVMainForm::SetStatusHint(int panel, const QString &hint, const QColor &font)
{
    if (QLabel *label = StatusPanel(panel)) {
        label->setToolTip(hint);
        // The colour goes into a bold label style sheet by its name, in #rrggbb form.
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: %1; }").arg(font.name()));
    }
}

QSize TMVMainForm::AvailableClientSize() const
{
    // The MDI viewport's size is the room a child window can have inside the main form.
    return mdiArea_->viewport()->size();
}

// ---- opening ---------------------------------------------------------------------------------------

void TMVMainForm::OpenDroppedUrls(const QList<QUrl> &urls)
{
    // Only local files are opened, one at a time in URL order, each inside its own RunGuarded
    // call; other URLs are skipped.
    for (const QUrl &url : urls)
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            RunGuarded([&] { OpenFile(path); });
        }
}

void TMVMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // The drag is taken when at least one URL is a local file. The other URLs of a mixed drag are
    // filtered out later in OpenDroppedUrls.
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    event->ignore();
}

void TMVMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    // Move events follow only a drag that dragEnterEvent accepted, so every move is accepted.
    event->acceptProposedAction();
}

void TMVMainForm::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened after the drop has ended, so that no question or message runs inside the drag.
    const QList<QUrl> urls = data->urls();
    QPointer<TMVMainForm> self(this);
    QTimer::singleShot(0, this, [self, urls] {
        if (self)
            self->OpenDroppedUrls(urls);
    });
}

// ---- commands with their own handling ------------------------------------------------------------

double TMVMainForm::RotationStep(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        return 0.08726646; // 5 degrees
    if (modifiers & Qt::ShiftModifier)
        return 0.017453292; // 1 degree
    return 0.04363323; // 2.5 degrees
}

void TMVMainForm::RotateActive(int tag, Qt::KeyboardModifiers modifiers)
{
    TCustomFractalForm *form = ActiveFractalForm();
    const TRotationKind *kind = RotationKindOf(form);
    // Without an active fractal window, its document and a rotation kind, nothing is done and no
    // undo snapshot is taken.
    if (!form || !form->Fractal || !kind)
        return;
    TCustomFractal &document = *form->Fractal;
    const TWindowHandle handle = form->Handle();
    if (tag == 50) {
        // The snapshot first, so that the turn back to the centre can be undone.
        SendUmMessage(handle, UM_PUSH_UNDO);
        kind->ResetAngles(document);
        document.Calculate();
        PostUmMessage(handle, UM_CHANGED);
        return;
    }
    const double s = RotationStep(modifiers);
    // v and h are the two turn amounts for tags 1 to 8. With no modifier, tag 3 gives v = -0.0436
    // and h = 0.0436. Any other tag returns before an undo snapshot is pushed.
    double v = 0, h = 0;
    switch (tag) {
    case 1: v = -s; h = -s; break;
    case 2: v = -s; break;
    case 3: v = -s; h = s; break;
    case 4: h = s; break;
    case 5: h = -s; break;
    case 6: v = s; h = -s; break;
    case 7: v = s; break;
    case 8: v = s; h = s; break;
    default: return;
    }
    SendUmMessage(handle, UM_PUSH_UNDO);
    // Kinds that work in degrees get the step converted: 0.017453292 times 180/pi is 1 degree. The
    // other kinds take radians, with the horizontal sign flipped.
    if (kind->Degrees) {
        const double toDegrees = 180.0 / M_PI;
        document.Rotate(static_cast<float>(v * toDegrees), static_cast<float>(h * toDegrees));
    } else {
        document.Rotate(static_cast<float>(v), static_cast<float>(-h));
    }
    document.Calculate();
    if (kind->Degrees)
        PostUmMessage(handle, UM_CHANGED);
}

int TMVMainForm::IterationsFromText(const QString &text)
{
    // Spaces, commas and no-break spaces are removed before parsing, so "1 234 567" gives 1234567.
    // Text that is empty, not a number or beyond int range gives 200000.
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    digits.remove(QLatin1Char(','));
    digits.remove(QChar(0x00A0)); // the thousands separator of the number formatting
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 200000;
}

void TMVMainForm::UpdateSizeMenu()
{
    // Custom is checked first so it stays the choice when no active window answers or no fixed
    // size matches. The active window writes width and height into the two-int array through the
    // pointer; a reply of 640 x 480 checks the item whose data is QSize(640, 480).
    customSize_->setChecked(true);
    int size[2] = {0, 0};
    if (!SendToActive(UM_GET_IMAGE_SIZE, reinterpret_cast<qintptr>(size)))
        return;
    for (QAction *a : sizeItems_)
        if (a->data().toSize() == QSize(size[0], size[1])) {
            a->setChecked(true);
            break;
        }
}

void TMVMainForm::SendSized(TCustomFractalForm *form, int width, int height)
{
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, width, height);
}

void TMVMainForm::CustomSizeCommand()
{
    TCustomFractalForm *active = ActiveFractalForm();
    if (!active)
        return;
    // The dialog starts from the active window's size. A result of 1 resizes only the active
    // window, 10 resizes every fractal window, and any other result changes nothing.
    IImageSizeDialog &dialog = RequireService<IImageSizeDialog>();
    int size[2] = {0, 0};
    SendUmMessage(active->Handle(), UM_GET_IMAGE_SIZE, reinterpret_cast<qintptr>(size));
    int w = size[0], h = size[1];
    const int result = dialog.Run(this, w, h);
    if (result == 1) {
        SendSized(active, w, h);
    } else if (result == 10) {
        for (TCustomFractalForm *form : FractalWindows())
            SendSized(form, w, h);
    }
}

void TMVMainForm::RebuildWindowMenu()
{
    QMenu *window = Menu(QStringLiteral("Window"));
    // Entries from the last build are removed and deleted first, so no entry for a closed window
    // stays in the menu.
    for (QAction *a : windowEntries_) {
        window->removeAction(a);
        delete a;
    }
    windowEntries_.clear();
    const QList<TCustomFractalForm *> forms = FractalWindows();
    constexpr int kMaxEntries = 25;
    // Forms are walked from last to first and each entry is prepended, so the list ends in
    // FractalWindows order. Once it passes 25 entries the last one is deleted, so with 30 windows
    // only forms 0 to 24 get entries. The & makes the index's first digit the mnemonic, a trailing
    // * marks a modified window, and the first entry is checked.
    for (int i = static_cast<int>(forms.size()) - 1; i >= 0; --i) {
        TCustomFractalForm *form = forms[i];
        QString text = QStringLiteral("&%1  %2").arg(i).arg(form->windowTitle());
        if (SendUmMessage(form->Handle(), UM_IS_MODIFIED) == 1)
            text += QLatin1Char('*');
        auto *entry = new QAction(text, window);
        entry->setCheckable(true);
        // The guarded pointer makes the entry of a window closed since this build do nothing.
        QPointer<TCustomFractalForm> target(form);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (auto *sub = qobject_cast<QMdiSubWindow *>(target->parentWidget()))
                mdiArea_->setActiveSubWindow(sub);
        });
        windowEntries_.prepend(entry);
        if (windowEntries_.size() > kMaxEntries)
            delete windowEntries_.takeLast();
    }
    for (QAction *entry : windowEntries_)
        window->addAction(entry);
    if (!windowEntries_.isEmpty())
        windowEntries_.first()->setChecked(true);
}

void TMVMainForm::CloseAllInactive()
{
    if (!AskYesNo(QStringLiteral("Do you want to close all unactive windows ?"), kCaption))
        return;
    TCustomFractalForm *active = ActiveFractalForm();
    for (TCustomFractalForm *form : FractalWindows()) {
        if (form == active)
            continue;
        // Each other window is closed through its MDI subwindow so the frame goes with it; a form
        // outside a subwindow is closed itself.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
            sub->close();
        else
            form->close();
    }
    // After the others close, a maximized active window is shown maximized again, made the active
    // subwindow and given focus.
    if (active)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(active->parentWidget())) {
            if (sub->isMaximized())
                sub->showMaximized();
            mdiArea_->setActiveSubWindow(sub);
            active->setFocus();
        }
}

QWidget *TMVMainForm::ShowJpegQualityPopup(const QPoint &globalPos)
{
    // The caller gets the popup, which Qt closes on a click outside it and which then frees
    // itself. The position is global because the popup is a top-level window.
    auto *popup = new TJpegQualityPopup(this);
    popup->move(globalPos);
    popup->show();
    return popup;
}
