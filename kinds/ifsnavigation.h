#pragma once
// The IFS window's navigation as a plain controller: the zoom box (draw, move, resize, zoom
// into), Ctrl-drag panning with a shifted preview, double-click, key and wheel zooms, key pans,
// the C/H/V recentring keys, the main window's zoom commands and the coordinate and value
// readout. The maths is app/zoombox.h; the controller only drives it and talks to its window
// through INavigationWindow, so tests can drive it with a stand-in window.
//
// Policy of the IFS window: pans (keys and drag) store an undo snapshot and move the view but
// write no recovery file; every zoom goes through the window's SetView (snapshot, new view,
// UM_CHANGED); Insert stores a snapshot of its own before the home view stores another.
#include "app/zoombox.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QPainter;
class TBaseFractal;

class INavigationWindow
{
public:
    virtual ~INavigationWindow() = default;
    virtual TBaseFractal *NavigatedDocument() const = 0;
    // The image panel's size in pixels.
    virtual QSize PanelSize() const = 0;
    // PushUndo; the document's SetCoords (which renders again); UM_CHANGED to the window.
    virtual void SetView(long double x, long double y, long double w) = 0;
    virtual void PushUndo() = 0;
    // The home view: UM_ZOOM 3.
    virtual void HomeView() = 0;
    // Repaints the area of the panel (an empty rectangle: the whole panel).
    virtual void RepaintPanel(const QRect &area = QRect()) = 0;
    virtual void SetPanelCursor(Qt::CursorShape shape) = 0;
    // The pointer in panel coordinates (also outside the panel), and moving it there.
    virtual QPoint PointerPos() const = 0;
    virtual void MovePointer(const QPoint &pos) = 0;
    virtual void SetStatusText(int panel, const QString &text) = 0;
    virtual void SetStatusImage(int panel, int image) = 0;
};

class TNavigationController
{
public:
    explicit TNavigationController(INavigationWindow &window) : window_(window) {}

    TZoomBox Box;

    // Pointer events in panel coordinates; the mouse events consume what they get.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void MouseMove(Qt::KeyboardModifiers mods, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    // True when the wheel zoomed (then the panel does not scroll).
    bool Wheel(int delta, Qt::KeyboardModifiers mods, int x, int y);
    // Keys: true when the key was the controller's.
    bool KeyDown(int key, Qt::KeyboardModifiers mods);
    bool KeyPress(QChar ch);
    // UM_ZOOM 1 (in) and 2 (out) about the image centre.
    void ZoomCentre(bool in);

    // Draws the box over the image when it is shown; the panning preview instead of the image
    // while this window pans. Returns true when it drew the preview (the image is drawn).
    bool PaintOver(QPainter &painter);
    bool Panning() const { return panning_; }
    // Asks for a repaint of the box's area.
    void DrawZoomBox();
    // Box state 0 and the box's status panel emptied; repaints nothing.
    void CancelBox();
    void ZoomIntoBox();
    // The cursor the box asks for (Default: the panel's own).
    TBoxCursor ScreenCursor() const { return screenCursor_; }

private:
    void SetScreenCursor(TBoxCursor cursor);
    void Readout(int x, int y);
    void KeyPan(long double dx, long double dy);

    INavigationWindow &window_;
    TBoxCursor screenCursor_ = TBoxCursor::Default;
    bool panning_ = false;
    bool panStoppedRender_ = false;
    int panStartX_ = 0, panStartY_ = 0, panDx_ = 0, panDy_ = 0;
};
