#pragma once
// TDragPan: panning a 3D view by dragging its image with the left button. Once the pointer has
// gone far enough from the press, the render stops and the panel shows the image shifted under
// the pointer with the uncovered strips black; the release pans the view when the pointer ended
// far enough from the press. A drag that ends without a pan - released too close to its start,
// or cancelled with Esc - shows the image as it was and starts again the render that its
// preview stopped, so no shifted or half-drawn image is left behind.
//
// The window owns one, hands it its panel's presses, moves and releases and the Esc key, paints
// the preview from PaintPreview, and applies the pan itself (the view maths differ by kind).
#include <QPoint>
#include <Qt>

class QPainter;
class TCustomFractal;

struct TDragPanRules
{
    // The preview starts (and stops the render) once the pointer is this many pixels from the
    // press on either axis.
    int PreviewFrom = 3;
    // A release pans once the pointer is this many pixels from the press on either axis.
    int PanFrom = 2;
    // A drag starts only while the panel, counted with a 2-pixel edge on each side (the image
    // plus 4), is narrower and lower than this.
    int PanLimit = 644;
};

// Starts again a render that a drag preview stopped (nothing when stopped is false).
void RestartStoppedRender(TCustomFractal &document, bool stopped);

class TDragPan
{
public:
    explicit TDragPan(TDragPanRules rules = {}) : Rules(rules) {}

    TDragPanRules Rules;

    enum class TRelease {
        NotDragging, // no drag was under way
        NoPan,       // the drag ended too close to its start: nothing to pan
        Pan,         // pan by Shift: (press - release) in pixels
    };

    // A press at (x, y) on an image panel of width x height pixels: a left press starts a drag
    // on images below the limit. True when a drag started.
    bool Press(Qt::MouseButton button, int width, int height, int x, int y);
    // A move while dragging: from the threshold on, stops the document's render and shifts the
    // preview. True when the panel must be repainted.
    bool Move(TCustomFractal &document, int x, int y);
    // The release at (x, y): ends the drag. TRelease::Pan gives the pan in PanBy (press minus
    // release, pixels); on TRelease::NoPan a render the preview stopped starts again. The panel
    // is to be repainted in both cases.
    TRelease Release(TCustomFractal &document, int x, int y);
    // Esc: ends a drag without panning and starts again a render its preview stopped. True when
    // a drag was under way (the key is then used and the panel is to be repainted).
    bool Cancel(TCustomFractal &document);

    bool Dragging() const { return dragging_; }
    bool Previewing() const { return dragging_ && previewing_; }
    bool StoppedRender() const { return stopped_; }
    QPoint Start() const { return start_; }
    QPoint Shift() const { return shift_; }
    QPoint PanBy;

    // Draws the shifted image and blackens the uncovered strips; false (nothing drawn) when no
    // preview is shown.
    bool PaintPreview(QPainter &painter, const TCustomFractal &document) const;
    // The panel's paint: the shifted preview while a drag shows one, else the document's image.
    void Paint(QPainter &painter, const TCustomFractal &document) const;

private:
    void End(TCustomFractal &document, bool restart);

    bool dragging_ = false;
    bool previewing_ = false;
    bool stopped_ = false; // the preview stopped a running render
    QPoint start_, shift_;
};
