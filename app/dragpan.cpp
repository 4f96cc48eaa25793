/*
 * Follows one left-button drag on a fractal panel through Press, Move and then Release or Cancel,
 * which share the drag flags, the press point and the shift. Move stops a running render once the
 * pointer passes PreviewFrom and records that it did so. End clears the state and, unless a pan
 * follows, starts that render again. PaintPreview draws the document's image translated by the
 * shift and blackens the strips PanStrips returns.
 */
#include "app/dragpan.h"

#include "app/zoombox.h"
#include "engine/customfractal.h"

#include <QPainter>
#include <cstdlib>

void RestartStoppedRender(TCustomFractal &document, bool stopped)
{
    if (stopped && !document.IsRunning())
        document.Calculate();
}

bool TDragPan::Press(Qt::MouseButton button, int width, int height, int x, int y)
{
    // With PanLimit 644, a 640-wide panel is refused (640 + 4 >= 644) and a 639-wide one is
    // accepted.
    if (button != Qt::LeftButton || width + 4 >= Rules.PanLimit || height + 4 >= Rules.PanLimit)
        return false;
    dragging_ = true;
    previewing_ = false;
    stopped_ = false;
    start_ = QPoint(x, y);
    shift_ = QPoint();
    return true;
}

bool TDragPan::Move(TCustomFractal &document, int x, int y)
{
    if (!dragging_)
        return false;
    // The move is ignored only while both axes stay below the threshold: with PreviewFrom 3, a
    // move of (2, 2) does nothing and a move of (3, 0) starts the preview.
    if (std::abs(x - start_.x()) < Rules.PreviewFrom && std::abs(y - start_.y()) < Rules.PreviewFrom)
        return false;
    // The preview draws from the image buffer: no render may write it meanwhile.
    if (document.IsRunning()) {
        document.Stop();
        stopped_ = true;
    }
    previewing_ = true;
    shift_ = QPoint(x - start_.x(), y - start_.y());
    return true;
}

void TDragPan::End(TCustomFractal &document, bool restart)
{
    // Copied before the reset, because the restart decision needs the value that the next line
    // clears.
    const bool stopped = stopped_;
    dragging_ = previewing_ = stopped_ = false;
    shift_ = QPoint();
    if (restart)
        RestartStoppedRender(document, stopped);
}

TDragPan::TRelease TDragPan::Release(TCustomFractal &document, int x, int y)
{
    if (!dragging_)
        return TRelease::NotDragging;
    if (std::abs(x - start_.x()) < Rules.PanFrom && std::abs(y - start_.y()) < Rules.PanFrom) {
        End(document, true);
        return TRelease::NoPan;
    }
    // Press minus release: dragging 10 pixels to the right gives PanBy.x = -10. The render is left
    // stopped for the caller's pan.
    PanBy = QPoint(start_.x() - x, start_.y() - y);
    End(document, false);
    return TRelease::Pan;
}

bool TDragPan::Cancel(TCustomFractal &document)
{
    if (!dragging_)
        return false;
    End(document, true);
    return true;
}

bool TDragPan::PaintPreview(QPainter &painter, const TCustomFractal &document) const
{
    if (!Previewing())
        return false;
    painter.save();
    painter.translate(shift_);
    document.DrawToDC(&painter);
    painter.restore();
    for (const QRect &r : PanStrips(shift_.x(), shift_.y(), document.Width, document.Height))
        painter.fillRect(r, Qt::black);
    return true;
}

void TDragPan::Paint(QPainter &painter, const TCustomFractal &document) const
{
    if (!PaintPreview(painter, document))
        document.DrawToDC(&painter);
}
