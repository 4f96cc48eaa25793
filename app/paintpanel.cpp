#include "app/paintpanel.h"

#include <QPaintEvent>
#include <QPainter>

TPaintPanel::TPaintPanel(QWidget *parent) : QWidget(parent)
{
    // Black, without bevel: what the panel shows outside the image is its own colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Double clicks arrive as QEvent::MouseButtonDblClick; the panel accepts them like any
    // other mouse event, so the window's event filter sees them.
}

void TPaintPanel::InvalidateImage(const QRect &area)
{
    if (area.isNull())
        update();
    else
        update(area);
}

void TPaintPanel::paintEvent(QPaintEvent *)
{
    if (!OnPaint)
        return;
    QPainter painter(this);
    OnPaint(this, painter);
}
