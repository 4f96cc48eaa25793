#pragma once
// TFractalNavigator: the navigation of a fractal window's image panel - the zoom box (draw,
// move, resize, zoom into), panning by Ctrl-drag with a shifted-image preview, double-click,
// key and wheel zooms, key pans and recentring, the main window's zoom commands (UM_ZOOM), the
// coordinate and value readout, and the panel's cursors. Any window kind with a plane view
// owns one and hands it its panel's events; the maths lives in app/zoombox.h.
//
// The window is reached as a TCustomFractalForm (document, panel, undo, UM_CHANGED); what
// differs between kinds is said by a TNavigationPolicy and by INavigationHooks, which the
// window implements where it adds something (the escape-time window: the Julia preview under
// the pointer, the Enter switch, colour picking, the rotation of the home view).
#include "app/zoombox.h"

#include <QPoint>
#include <Qt>

class QEvent;
class QPainter;
class QWidget;
class TCustomFractal;
class TCustomFractalForm;

// The navigation preferences in force: MainSettings()' [Options] keys as one record, read at
// each use so that a change in the preferences takes effect at once.
TNavigationOptions NavigationOptions();

// Where kinds differ in their navigation rules.
struct TNavigationPolicy
{
    // Insert stores a snapshot of its own before the default view's (which stores one more).
    bool InsertPushesUndo = false;
    // A key pan ends with UM_CHANGED to the window.
    bool KeyPanSendsChanged = true;
    // A pan drag ends with UM_CHANGED to the window.
    bool PanDragSendsChanged = true;
    // A pan drag too short to pan starts again a render that its preview stopped.
    bool RestartStoppedRender = true;
    // Ctrl-drag pans only while the panel plus 4 pixels is narrower and lower than this.
    int PanLimit = 644;
};

// What the navigator asks of the window beyond the window base. Every hook has a default.
class INavigationHooks
{
public:
    virtual ~INavigationHooks() = default;
    // The pointer moved over the plane point (re, im) (also while panning).
    virtual void PointerOverPoint(long double re, long double im) { (void)re; (void)im; }
    // A move that is not a pan drag, before the box follows it.
    virtual void PointerMoved(int x, int y) { (void)x; (void)y; }
    // The Enter key; true when the window used it.
    virtual bool EnterPressed() { return false; }
    // The default view was restored (before its vertical centre is kept).
    virtual void HomeViewRestored() {}
    // The readout's value of a pixel. Default: the escape-time document base's kept value
    // (0 for other documents). May throw: the readout then shows "undefined".
    virtual float PixelValue(const TCustomFractal &document, int x, int y) const;
    // The stretch animations of zooms (none on this platform by default).
    virtual void ZoomInAnimation(int x, int y, int w, int h, int steps);
    virtual void ZoomOutAnimation(int x, int y, int w, int h, int steps);
    // The pointer in the panel's client coordinates (also outside the panel), and moving it.
    virtual QPoint PanelPointerPos(const QWidget &panel) const;
    virtual void MovePanelPointer(const QWidget &panel, const QPoint &pos);
};

// The zoom box's status panel image (kStatusPanelZoomBox).
constexpr int kPanelImageZoomBox = 2;

class TFractalNavigator
{
public:
    // hooks may be nullptr (the defaults); when given it must outlive the navigator.
    explicit TFractalNavigator(TCustomFractalForm &form, INavigationHooks *hooks = nullptr,
                               TNavigationPolicy policy = {});
    TFractalNavigator(const TFractalNavigator &) = delete;
    TFractalNavigator &operator=(const TFractalNavigator &) = delete;

    TZoomBox Box;
    TNavigationPolicy Policy;

    // Every new window starts with no box and the shared mouse state normal; the panel takes
    // the focus and reports moves. Call from the kind's FormCreate.
    void Reset();

    // ---- the panel's events --------------------------------------------------------------
    // Mouse presses, moves, releases, double clicks, the wheel and keys of the panel; true
    // when the event was the navigator's. A window that adds to these calls the handlers
    // below instead.
    bool HandlePanelEvent(QEvent *event);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void MouseMove(Qt::KeyboardModifiers mods, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    // A wheel turn of delta (only its sign counts); true when it zoomed.
    bool Wheel(int delta, Qt::KeyboardModifiers mods, int x, int y);
    bool KeyDown(int key, Qt::KeyboardModifiers mods);
    bool KeyPress(QChar ch);

    // ---- operations ---------------------------------------------------------------------
    // PushUndo; the document's SetCoords (which renders again when the view changed);
    // UM_CHANGED to the window.
    void SetView(long double x, long double y, long double w);
    // UM_ZOOM: 1 zoom in, 2 zoom out, 3 default view, 4 back to the last image size.
    void ZoomCommand(int command);
    void ZoomIntoBox();
    // A repaint of the box's area (the panel's paint draws it).
    void DrawZoomBox();
    // Box state 0, the box's status panel emptied. No repaint.
    void HideZoomBox();
    // The image (or the pan preview) and the box, for the panel's paint handler.
    void Paint(QPainter &painter);

    // ---- cursors ------------------------------------------------------------------------
    // The cursor the panel shows: the box's when set, else the panel's own.
    Qt::CursorShape PanelCursor() const;
    void SetPanelCursor(Qt::CursorShape shape);
    void SetScreenCursor(TBoxCursor cursor);

    bool Panning() const { return panningHere_; }

private:
    TCustomFractal *Document() const;
    QWidget *Panel() const;
    INavigationHooks &Hooks() const;
    void Changed();
    void KeyPan(long double dx, long double dy);
    void ReadoutAt(int x, int y);
    void ApplyCursor();

    TCustomFractalForm &form_;
    INavigationHooks *hooks_;
    TBoxCursor screenCursor_ = TBoxCursor::Default;
    Qt::CursorShape panelCursor_ = Qt::ArrowCursor;
    bool panningHere_ = false;      // the panning preview belongs to this window
    bool panStoppedRender_ = false; // the preview stopped a running render
    int panDx_ = 0, panDy_ = 0;     // the preview's shift
};

