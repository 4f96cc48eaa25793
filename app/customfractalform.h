#pragma once
// TCustomFractalForm: the base of every fractal window. A fractal window is an MDI child of
// the main window (a QWidget that the main window places in a QMdiSubWindow) showing one
// document in a scrollable image panel. The base owns the document and what every kind
// shares: creation at an image size and registration in the window list, the modified flag
// shown by the window icon, the undo history of whole-document snapshots, the recovery file,
// printing, the render status on the main window, the background behind a small image and the
// close query. It talks to the main window only through IFractalFormHost.
//
// Creation runs in two steps, because the kind's document comes from a virtual operation:
// construct the window, then Initialize(). The helpers Create<Kind>() and
// CreateSized<Kind>(w, h) do both.
#include <QPixmap>
#include "app/commandtable.h"
#include "app/fractalformhost.h"
#include "app/toolwindows.h"
#include "engine/customfractal.h"

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class TFPal;
class QPrinter;
class QScrollArea;
class TPaintPanel;
class UmEvent;

// The "class" of a fractal window: how the main window makes another window of the same kind
// (duplicate, recovery, open).
struct TFractalFormClass
{
    const char *ClassName = "";
    std::function<TCustomFractalForm *()> Create;
    std::function<TCustomFractalForm *(int width, int height)> CreateSized;
    explicit operator bool() const { return static_cast<bool>(Create); }
};

class TCustomFractalForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomFractalForm(QWidget *parent = nullptr);
    // Frees the textures window and the document (which stops its render), leaves the
    // window list and drops the undo history. Kinds free their own tools first.
    ~TCustomFractalForm() override;

    // ---- construction ------------------------------------------------------------------------
    // The rest of the creation: the kind's FormCreate (document, callbacks, size, caption),
    // then the background request, the clean icon and the window list.
    void Initialize();
    // Creation at the default image size. A failed creation frees the window and passes the
    // error on.
    template <class Form, class... Args>
    static Form *Create(Args &&...args)
    {
        auto *form = new Form(std::forward<Args>(args)...);
        try {
            form->Initialize();
        } catch (...) {
            delete form;
            throw;
        }
        return form;
    }
    // Creation at a given image size.
    template <class Form, class... Args>
    static Form *CreateSized(int width, int height, Args &&...args)
    {
        auto *form = Create<Form>(std::forward<Args>(args)...);
        form->ApplyInitialSize(width, height);
        return form;
    }
    template <class Form>
    static TFractalFormClass ClassOf(const char *className)
    {
        TFractalFormClass c;
        c.ClassName = className;
        c.Create = [] { return static_cast<TCustomFractalForm *>(Create<Form>()); };
        c.CreateSized = [](int w, int h) {
            return static_cast<TCustomFractalForm *>(CreateSized<Form>(w, h));
        };
        return c;
    }

    // ---- fields ------------------------------------------------------------------------------
    std::unique_ptr<TCustomFractal> Fractal; // the owned document
    TFractalFormClass FormClass;             // set by every kind's FormCreate
    bool Modified = false;
    QString SpotFilter;                      // filter of the spot save dialog (Qt form)
    QString NormalIconName, ChangedIconName; // icons of the clean and the modified state
    // The kind's recovery file: UM_CHANGED writes TempFolder + stem + ".sav" (or + "." +
    // extension with FastSaving off). An empty stem: the kind keeps no recovery file.
    QString RecoveryStem, RecoveryExtension;
    int LastImageWidth = 0, LastImageHeight = 0;
    int InitialWidth = 0, InitialHeight = 0;
    QDateTime RenderStartTime;               // when the last UM_RENDER_STARTED arrived
    QList<QByteArray> UndoList;              // document streams, oldest first
    int UndoIndex = -1;
    QPointer<QWidget> TexturesForm;          // the texture toolkit, created on first use
    // True when the window was created while the active child was maximized: the main window
    // shows it maximized.
    bool StartMaximized = false;

    QScrollArea *ScrollBox1 = nullptr;
    TPaintPanel *PaintBox1 = nullptr;

    // ---- operations --------------------------------------------------------------------------
    // Caption := text as given (a path keeps its case); the window list learns the new caption.
    void SetCaption(const QString &text);
    virtual void SetModified(bool flag);
    // The close question asked ahead of the close, for closing several windows together: a Yes
    // saves at once, and a window that agreed closes later without asking again. False (a
    // Cancel, or a save that failed or was cancelled) leaves the window as it was.
    bool AgreeToClose();
    // Takes back an agreement to close when another window refused: the next close asks again.
    void WithdrawCloseAgreement() { closeAgreed_ = false; }
    virtual void ClearUndo();
    virtual void PushUndo();
    virtual void Undo();
    virtual void Redo();
    // Writes the recovery file (stem, extension): nothing unless AutoRecovery is on. A write
    // error is thrown to the caller (the message handler reports it; the change stands).
    virtual void WriteRecovery(const QString &stem, const QString &extension);
    // Deletes this window's recovery file when this window wrote it last.
    void RemoveOwnRecovery();
    virtual void SaveBitmap(const QString &fileName);
    virtual void LoadPaletteFile(const QString &fileName);
    // Gives the document the size and fits the panel to it, remembering the previous size.
    virtual void ResizeImage(int width, int height);
    // Fits the window to its image while it is neither maximized nor minimized: the client
    // area becomes NeededClientSize(); a window in the MDI area that would not fit into it
    // (with a 32 pixel margin) is maximized instead, and its image scrolls.
    void FitWindow();
    // The client size that shows the whole image: the image, plus what the kind shows beside it.
    virtual QSize NeededClientSize() const;
    // After ResizeImage: shows the new size from its top-left corner and, when the size
    // differs from the one the view was last rendered at (viewSize), keeps the view's centre,
    // notes the change and renders again. True when it rendered again.
    bool ShowResizedImage(QSize &viewSize);
    // A new window's palette: "default.frp" of the profile folder when it can be read, else
    // the built-in palette.
    static void LoadDefaultPalette(TFPal &palette);
    // The pointer in PaintBox1 client coordinates (also outside the panel), and moving it
    // (tests stand in for the pointer here).
    virtual QPoint PointerPos() const;
    virtual void MovePointer(const QPoint &pos);
    QSize sizeHint() const override { return NeededClientSize(); }
    virtual void UpdateCommandStates();
    // The document commands on, the undo commands from the history, then the kind's enable
    // table (KindCommandStates) applied.
    virtual void EnableCommands();
    // What the kind's activation does to the main window's commands, by command id.
    virtual std::span<const TKindCommandState> KindCommandStates() const { return {}; }
    // Activation and deactivation as a child window. The window follows its QMdiSubWindow's
    // active state (or its own, standing alone) and calls these itself.
    virtual void FormActivate();
    virtual void FormDeactivate();

    // Prints the document's image on printer, scaled from screen to printer resolution. On
    // an error shows "Can not print image !..." and aborts the job. Returns true when printed.
    bool PrintImage(QPrinter &printer);
    // The printed size: printer dpi x size / screen dpi, rounded to the nearest integer.
    static QSize PrintedSize(int width, int height, int printerDpiX, int printerDpiY,
                             int screenDpiX, int screenDpiY);
    // Where UM_PRINT prints: by default the system's default printer; tests set a PDF file.
    static std::function<std::unique_ptr<QPrinter>()> PrinterSource;

    // Names of the icons that are shown now (for the window list and tests).
    QString CurrentIconName() const { return currentIconName_; }
    // The window's integer handle (messages from render threads and tools arrive through it).
    TWindowHandle Handle() const { return handle_; }
    // The window's program-wide icon for a resource name: a picture from the program's
    // resources (":/icons/<name>.png") when present, else a drawn stand-in.
    static QIcon FormIcon(const QString &name);

protected:
    // ---- the kind's part ------------------------------------------------------------------
    // Every kind's FormCreate calls the base first, then sets FormClass, takes its icons,
    // spot filter and recovery names from its descriptor (TakeKindDescriptor) and sets its own
    // fields.
    virtual void FormCreate();
    // NormalIconName, ChangedIconName, SpotFilter, RecoveryStem and RecoveryExtension from the
    // kind's descriptor (app/windowkinds.h); nothing for a kind without one.
    void TakeKindDescriptor(TDocumentKind kind);
    // Creates the kind's document on PaintBox1 and stores it in Fractal.
    virtual void CreateDocument() = 0;
    // The paint panel's events (mouse, keys, double clicks) before the panel's own handling;
    // true consumes the event. Installed from FormCreate until the window closes.
    virtual bool PaintBoxWndProc(QEvent *event);
    // Draws the document's image on the panel (the panel's paint handler).
    virtual void PaintImage(QPainter &painter);
    virtual void WindowResized();
    // The window's messages; returns true when handled (result in message.result).
    virtual bool HandleMessage(UmEvent &message);
    // The close query: true allows closing.
    virtual bool FormCloseQuery();

    // Render status for UM_RENDER_STARTED / PROGRESS / DONE.
    void RenderStarted();
    void RenderProgress(qintptr perMille);
    void RenderDone(qintptr elapsedMs, bool failed = false);
    // Milliseconds since the last UM_RENDER_STARTED (0 before the first).
    double RenderElapsedMs() const;
    // UM_RENDER_PROGRESS in a kind that shows the render's times: only while this is the active
    // child, the progress panel as the base shows it, then the time panel with
    // text(elapsed ms, estimated whole duration in ms). The estimate scales the elapsed time by
    // the per-mille progress in wParam (0 while there is none).
    void ShowRenderProgress(UmEvent &message, const std::function<QString(double elapsedMs, float estimateMs)> &text);
    // The spot-info panel's hint: the expanded signature, the comment and the renderer.
    void ShowSpotInfoHint();
    // The status panels of a window that is not rendering: progress, time and zoom box empty,
    // then the spot-info hint.
    void ShowIdleStatus();
    // "tbMedian" is down while the document's colour levels narrow any channel.
    void ShowLevelsCommand();
    // The auto-levels command: refused (false, nothing changes) while the document renders;
    // else an undo step and the levels switched on or off.
    bool ToggleAutoLevels();
    // The colour histograms of the document (THistogramsForm), shown modally.
    void ShowHistograms();
    // The antialiasing command: a mode other than the document's is set and rendered.
    void ChangeAntialias(qintptr mode);
    // A double click on the image: the left button zooms in, the right one out (UM_ZOOM to this
    // window); other buttons do nothing.
    void DoubleClickZoom(Qt::MouseButton button);
    // Saves the spot (mode 1 save, 2 save as); true when it was written.
    bool SaveSpot(int mode);
    // The textures window: created on first use and shown.
    void ShowTextures();
    // Tool windows (texture toolkit, palette editor, animation set-ups, attractor tool): made
    // through the tool's registered factory and owned by this window: they stay above the main
    // window, hide while this window is minimized, come up when it is activated, and are closed
    // and freed when it closes. nullptr when the tool is not there.
    QWidget *OpenToolWindow(TToolWindow tool);
    // Opens the tool into slot the first time; then shows it, or raises a shown one without
    // activating it.
    void ShowToolWindow(TToolWindow tool, QPointer<QWidget> &slot);
    // Closes every tool window this window opened (each writes its settings and reports
    // UM_TOOL_CLOSED) and frees it.
    void CloseToolWindows();
    // Rebuilds the background behind the image.
    void SetBackground();
    // Pushes the enabled state of Undo and Redo to the main window.
    void UpdateUndoCommands();
    // Delivers UM_CHANGED synchronously to this window object.
    void PerformChanged();

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ApplyInitialSize(int width, int height);
    void ShowIcon(const QString &name);
    void LoadSnapshot(int index);

    TWindowHandle handle_ = 0;
    QString currentIconName_;
    bool initialized_ = false;
    // True while the window is being made (document, initial size): its document holds
    // nothing the user loaded or changed yet, so no recovery file is written for it.
    bool creating_ = true;
    bool closed_ = false;
    bool closeAgreed_ = false; // the close question was answered ahead of the close
    bool wasActive_ = false;
    QList<QPointer<QWidget>> toolWindows_;
    QMetaObject::Connection subWindowState_;
};

// "hh:mm:ss" of a duration in milliseconds, wrapped at a day; a negative or not finite one is 0.
QString RenderClockText(double ms);
// The time panel while a render runs: "Elaps: hh:mm:ss  Estimat: hh:mm:ss" (the estimate is the
// whole duration, not the time left).
QString RenderTimesText(double elapsedMs, double estimateMs);

// The background behind windows and small images: the bitmap file when it can be read, else
// the built-in tile.
QPixmap BackgroundBitmap(const QString &file);

// A recovery stream holds the document's stream alone; the image size it was made at is kept
// beside it, in the file of the same name with ".size" ("<width> <height>"), so the recovered
// window comes back at that size. Both are written aside and renamed over the old files, so a
// crash while writing never leaves a torn file behind.
QString RecoverySizeFile(const QString &streamPath);
void WriteRecoveryStream(const QString &streamPath, TCustomFractal &document);
// A recovery copy saved as a spot: written into a file of its own (so no key of an older
// recovery stays behind) that replaces the old one at path only when it was written whole.
// The document's saved state is not touched; a failure throws "Unable to write to <path>".
void WriteRecoverySpot(const QString &path, TCustomFractal &document);
// The size kept beside a recovery stream; an invalid size when there is none or it is damaged.
QSize ReadRecoverySize(const QString &streamPath);
