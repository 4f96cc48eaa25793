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
// What the main window offers beyond IFractalFormHost (command buttons, the status hint, the
// palette dialogs, the landscape dialog, its client size) is reached through IEscapeFormHost;
// a main window implements both, and without it a stand-in does nothing. The modal dialogs of
// other modules (formula selection, histograms, iteration clip, parameter animation) register
// in EscapeFormDialogs(); until one is registered its command does nothing.
#include "app/customfractalform.h"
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
class TFPal;
class TMandelFractal;

// Status bar panels the escape-time window writes besides the base's.
enum : int {
    kStatusPanelIterations = 0, // "MI=250"
    kStatusPanelSpotInfo = 4,   // hint: sign, comment, renderer
    kStatusPanelZoomBox = 9,    // image 2 and "LxT  [W:H]" while a box is shown
};
constexpr int kPanelImageZoomBox = 2;

// The main window's services that only the escape-time window uses. A main window implements
// this beside IFractalFormHost; EscapeFormHost() finds it through the installed host.
class IEscapeFormHost
{
public:
    virtual ~IEscapeFormHost() = default;
    // Command items by their names ("tbSmooth", "tbJuliaWind", "tbAntiAlias0", ...).
    virtual void SetCommandState(const QString &item, bool enabled) { (void)item; (void)enabled; }
    virtual void SetCommandDown(const QString &item, bool down) { (void)item; (void)down; }
    virtual bool CommandDown(const QString &item) const { (void)item; return false; }
    // Toolbar 5 is the 3D rotation bar.
    virtual void SetToolbarVisible(int toolbar, bool visible) { (void)toolbar; (void)visible; }
    // The hint and font colour of a status panel.
    virtual void SetStatusHint(int panel, const QString &hint, const QColor &font)
    {
        (void)panel; (void)hint; (void)font;
    }
    // The palette open and save dialogs with the document's palette; true when one was loaded.
    // By default the main window's services (app/mainservices.h) when installed.
    virtual bool LoadPalette(TFPal &palette);
    virtual void SavePalette(TFPal &palette);
    // Tells the user where the landscape library comes from (it is not installed).
    virtual void ShowLandscapeLibraryDialog();
    // The client area a fractal window may fill (without the browser panel and the status
    // bar); an invalid size when there is no main window.
    virtual QSize AvailableClientSize() const { return QSize(); }
};
IEscapeFormHost &EscapeFormHost();

// Modal dialogs of other modules that the window opens; empty until their module registers.
struct TEscapeFormDialogs
{
    // The formula selection dialog (created on first use, kept for the run): its preview
    // document, or nullptr when it cannot be made.
    std::function<TMandelFractal *()> SelectionPreview;
    // Shows the selection dialog modally; true when it ended with OK.
    std::function<bool()> RunSelection;
    // The colour histograms, iteration clip and parameter animation dialogs for a document,
    // each created, shown modally and freed by the function.
    std::function<void(TCustomFractal *)> Histograms;
    std::function<void(TCustomFractal *)> IterationClip;
    std::function<void(TCustomFractal *)> ParamsAnimation;
};
TEscapeFormDialogs &EscapeFormDialogs();

// The navigation preferences in force: MainSettings()' [Options] keys as one record.
TNavigationOptions NavigationOptions();

// Where the landscape library is looked for, and the page to get it from.
QString LandscapeLibraryPath();
extern const char *const kLandscapeDownloadAddress;

class T_MandelForm : public TCustomFractalForm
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
    TZoomBox Box;
    std::unique_ptr<TMandelFractal> JuliaPreview; // exists exactly while the panel is shown
    QPointer<QWidget> PaletteEditor;
    QPointer<QWidget> ZoomAnimationEditor;

    TMandelFractal *Document() const;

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
    void ZoomInAnimation(int x, int y, int w, int h, int steps);
    void ZoomOutAnimation(int x, int y, int w, int h, int steps);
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
    void UpdateCommandStates() override;
    void EnableCommands() override;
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
    void CreateDocument() override;
    bool PaintBoxWndProc(QEvent *event) override;
    void PaintImage(QPainter &painter) override;
    void WindowResized() override;
    bool HandleMessage(UmEvent &message) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The pointer in PaintBox1 client coordinates (also outside the panel), and moving it.
    virtual QPoint PointerPos() const;
    virtual void MovePointer(const QPoint &pos);

private:
    void SetScreenCursor(TBoxCursor cursor);
    void SetPanelCursor(Qt::CursorShape shape);
    void ApplyCursor();
    void SelectFractal();
    void RenderCommand(qintptr command, qintptr param);
    void ParamsAnimation();
    void Landscape();
    void ShowToolWindow(TToolWindow tool, QPointer<QWidget> &window);
    void PostToPaletteEditor(int message, qintptr wParam = 0, qintptr lParam = 0);
    void CreateJuliaPreview();
    void FreeJuliaPreview();
    void JuliaSwitch();
    void ZoomCommand(qintptr command);
    void KeyPan(long double dx, long double dy);
    void FitWindow();
    void IterationItemClicked(QAction *item);
    void SmoothCalcClicked();
    void ReadoutAt(int x, int y);

    TBoxCursor screenCursor_ = TBoxCursor::Default;
    Qt::CursorShape panelCursor_ = Qt::ArrowCursor;
    bool panningHere_ = false;       // the panning preview belongs to this window
    bool panStoppedRender_ = false;  // the preview stopped a running render
    int panDx_ = 0, panDy_ = 0;      // the preview's shift
    QSize viewSize_;                 // the image size the view was last rendered at
};

// Registers T_MandelForm as the window class of escape-time spot files (".frs") with the main
// window's class registry. Called at start-up; calling it again is harmless.
void RegisterMandelForm();
