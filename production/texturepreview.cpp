/*
 * Draws the held picture over a dark fill, either at its own size and centred or stretched to the
 * whole control. Each mouse press, move and release goes to whichever callback the window has set,
 * and setting the picture or the stretch flag repaints.
 */
#include "production/texturepreview.h"

#include <QMouseEvent>
#include <QPainter>

TTexturePreview::TTexturePreview(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(128, 128);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TTexturePreview::SetPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void TTexturePreview::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void TTexturePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (picture_.isNull())
        return;
    if (stretch_) {
        p.drawImage(rect(), picture_);
    } else {
        // A picture larger than the control gets a negative corner, so it stays centred with equal
        // parts cut off on each side.
        const QPoint at((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
        p.drawImage(at, picture_);
    }
}

void TTexturePreview::mousePressEvent(QMouseEvent *event)
{
    if (OnMousePress)
        OnMousePress(event);
}

void TTexturePreview::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

void TTexturePreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseRelease)
        OnMouseRelease(event);
}
