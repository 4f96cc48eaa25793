#pragma once
// T_MandelForm: the window of escape-time fractals (the formula table, the constructor formula
// 1000, user formulas 3000 and plug-in formulas 3100). Every ".frs" spot file, the start spot
// and the "new Mandelbrot" command open one. On top of the fractal window base it adds:
// - its document, a TMandelFractal with the kind's default view and palette;
// - the Julia preview panel below the image, with a document and render of its own that
//   follows the pointer;
// - the handlers of the main window's escape-time commands (formula selection, render
//   commands, palettes, palette editor, zoom animation, iteration clip, parameter animation,
//   landscape export) and the kind's recovery file;
// - navigation: the zoom box (draw, move, resize, zoom into), panning by Ctrl-drag with a
//   shifted-image preview, double-click, key and wheel zooms, key pans and centring, the
//   Enter switch to the previewed Julia set, colour picking for the palette editor, and the
//   coordinate and value readout.
//
// The zoom box is overlay state (app/zoombox.h): pointer events change it and ask for a
// repaint; the panel's paint draws the image and then the box. Every change of the view goes
// through SetView, which stores an undo snapshot and restarts the render at once.
//
// The main window (command buttons, the status hint, the palette dialogs, the landscape
// dialog, its client size) is reached through IFractalFormHost, as every window kind does. The modal dialogs of
// other modules (formula selection, histograms, iteration clip, parameter animation) register
// in EscapeFormDialogs(); until one is registered its command does nothing.
#include "app/customfractalform.h"
#include "app/fractalnavigator.h"
#include "app/zoombox.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QMenu;
class TBaseFractal;
class TFPal;
class TMandelFractal;


// Where the landscape library is looked for, and the page to get it from.
QString LandscapeLibraryPath();
extern const char *const kLandscapeDownloadAddress;

class T_MandelForm : public TCustomFractalForm, protected INavigationHooks
{
    Q_OBJECT
public:
    explicit T_MandelForm(QWidget *parent = nullptr);
    // Frees the preview and the switch stream, closes and frees the palette editor and the
    // zoom-animation editor, then the base.
    ~T_MandelForm() override;

    // The kind's class (for the main window's registry of window classes).
    static TFractalFormClass Class();

    // ---- components --------------------------------------------------------------------
    QFrame *JuliaPanel = nullptr;   // bottom panel, 126 high, hidden at first
    QFrame *Panel1 = nullptr;       // 124 x 124, centred in JuliaPanel
    TPaintPanel *JuliaArea = nullptr; // 120 x 120, the preview's panel
    QMenu *RxPopupMenu1 = nullptr;
    QAction *mnIter50 = nullptr, *mnIter100 = nullptr, *mnIter200 = nullptr, *mnIter500 = nullptr;
    QAction *mnSmoothCalc = nullptr;

    // ---- fields ------------------------------------------------------------------------
    // The main document's stream taken when Enter switched to the previewed Julia set.
    std::optional<QByteArray> JuliaSwitchStream;
    // The navigation of the image panel, and its zoom box.
    TFractalNavigator Navigator;
    TZoomBox &Box;
    std::unique_ptr<TMandelFractal> JuliaPreview; // exists exactly while the panel is shown
    QPointer<QWidget> PaletteEditor;
    QPointer<QWidget> ZoomAnimationEditor;

    // The escape-time document (nullptr when the document is another escape-time kind).
    // Everything but precision reaches the document through EscapeDocument.
    TMandelFractal *Document() const;
    // The document as the escape-time document base: every render command, the readouts and
    // colour picking work through it, so a window class derived from this one for a sibling
    // document (the orbit window) gets them all.
    TBaseFractal *EscapeDocument() const;

    // ---- navigation ----------------------------------------------------------------------
    // PushUndo; the document's SetCoords (which renders again when the view changed);
    // UM_CHANGED to the window.
    void SetView(long double x, long double y, long double w);
    // Shows the box again (a repaint of its area; the panel's paint draws it).
    void DrawZoomBox();
    // Box state 0, status panel 9 emptied. No repaint of the image.
    void HideZoomBox();
    // Zooms into the box (at least 5 x 5).
    void ZoomIntoBox();
    // The stretch animations of zooms: none on this platform (the render restarts at once).
    void ZoomInAnimation(int x, int y, int w, int h, int steps) override;
    void ZoomOutAnimation(int x, int y, int w, int h, int steps) override;
    // The cursor the panel shows now.
    Qt::CursorShape PanelCursor() const;

    // ---- the Julia preview -----------------------------------------------------------------
    bool JuliaPanelVisible() const;
    void ShowJuliaPanel();
    void HideJuliaPanel();
    // The iteration count of the ticked menu item (50, 100, 200 or 500).
    int JuliaIterations() const;

    // ---- overrides of the base ----------------------------------------------------------
    void Undo() override;
    void Redo() override;
    void LoadPaletteFile(const QString &fileName) override;
    void ResizeImage(int width, int height) override;
    QSize NeededClientSize() const override;
    void UpdateCommandStates() override;
    // The kind's enable table, then the 3D rotation bar hidden.
    void EnableCommands() override;
    std::span<const TKindCommandState> KindCommandStates() const override;
    // The escape-time window's enable table.
    static std::span<const TKindCommandState> CommandStates();
    void FormActivate() override;

    // ---- the window's own handlers (pointer in PaintBox1 client coordinates) -------------
    void PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void PaintBox1MouseMove(Qt::KeyboardModifiers mods, int x, int y);
    void PaintBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void PaintBox1DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    // A wheel turn of delta (only its sign counts) at the pointer (x, y); true when it zoomed
    // or was meant for zooming (then the panel does not scroll).
    bool MouseWheel(int delta, Qt::KeyboardModifiers mods, int x, int y);
    // Keys: true when the key was the window's.
    bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
    bool FormKeyPress(QChar ch);

protected:
    void FormCreate() override;
    // The document made by NewEscapeDocument, reporting to this window, keeping its floats,
    // with the default palette and the default view.
    void CreateDocument() override;
    // The kind's document on PaintBox1: a TMandelFractal here; a window class derived for a
    // sibling escape-time document (the orbit window) makes its own.
    virtual std::unique_ptr<TBaseFractal> NewEscapeDocument();
    // The view of a new document: formula 0's here.
    virtual void SetDefaultView(TBaseFractal &document);
    bool PaintBoxWndProc(QEvent *event) override;
    void PaintImage(QPainter &painter) override;
    bool HandleMessage(UmEvent &message) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // ---- navigation hooks ------------------------------------------------------------------
    void PointerOverPoint(long double re, long double im) override; // the Julia preview follows
    void PointerMoved(int x, int y) override;                       // colour picking
    bool EnterPressed() override;                                   // the Julia switch
    void HomeViewRestored() override;                               // rotation back to 0
    QPoint PanelPointerPos(const QWidget &panel) const override;
    void MovePanelPointer(const QWidget &panel, const QPoint &pos) override;

private:
    void SetPanelCursor(Qt::CursorShape shape);
    void SelectFractal();
    void RenderCommand(qintptr command, qintptr param);
    void ParamsAnimation();
    void Landscape();
    void PostToPaletteEditor(int message, qintptr wParam = 0, qintptr lParam = 0);
    void CreateJuliaPreview();
    void FreeJuliaPreview();
    void JuliaSwitch();
    void ZoomCommand(qintptr command);
    void IterationItemClicked(QAction *item);
    void SmoothCalcClicked();
    // Says in the time panel why the document's last Calculate rendered nothing.
    void ShowNoRender();

    QSize viewSize_;                 // the image size the view was last rendered at
    QString noRender_;               // why the last Calculate rendered nothing; empty once one renders
};

// Registers T_MandelForm as the window class of escape-time spot files (".frs") with the main
// window's class registry. Called at start-up; calling it again is harmless.
void RegisterMandelForm();
