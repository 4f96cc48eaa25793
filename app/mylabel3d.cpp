/*
 * Draws a label's caption up to three times: first the shade copies, moved one pixel either way or
 * by the shadow offsets, then the caption itself in the palette's text colour on top. Each setter
 * ignores a value equal to the current one and otherwise repaints. sizeHint measures the caption
 * unwrapped and adds room for the shade. Mouse moves grab the pointer so that leaving is found by
 * comparing coordinates, after which the grab ends and OnMouseOut is called.
 */
#include "app/mylabel3d.h"

#include <QMouseEvent>
#include <QPainter>

TmyLabel3d::TmyLabel3d(QWidget *parent) : QLabel(parent)
{
    Init();
}

TmyLabel3d::TmyLabel3d(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    Init();
}

void TmyLabel3d::Init()
{
    // Auto fill is off so the parent shows through; paintEvent fills the background itself only
    // when transparent_ is false. Mouse tracking delivers moves without a pressed button, which
    // mouseMoveEvent needs to notice the pointer at all.
    transparent_ = true;
    setAutoFillBackground(false);
    setMouseTracking(true);
}

void TmyLabel3d::SetAStyle3D(T3DEffect value)
{
    if (value == style3D_)
        return;
    style3D_ = value;
    update();
}

void TmyLabel3d::SetAShadeRightBottom(const QColor &value)
{
    if (value == shadeRightBottom_)
        return;
    shadeRightBottom_ = value;
    update();
}

void TmyLabel3d::SetAShadeLeftTop(const QColor &value)
{
    // While the lock is on, the new colour is dropped rather than saved, so switching the lock off
    // brings back the colour saved when the lock began.
    if (shadeLTSet_ || value == shadeLeftTop_)
        return;
    shadeLeftTop_ = value;
    update();
}

void TmyLabel3d::SetAHShadeOffSet(int value)
{
    if (value == hOffset_)
        return;
    hOffset_ = value;
    update();
}

void TmyLabel3d::SetAVShadeOffSet(int value)
{
    if (value == vOffset_)
        return;
    vOffset_ = value;
    update();
}

void TmyLabel3d::SetAShadeLTSet(bool value)
{
    if (value == shadeLTSet_)
        return;
    shadeLTSet_ = value;
    if (value) {
        // The colour is saved before white overwrites it; in the other order the saved value would
        // be white.
        savedLeftTop_ = shadeLeftTop_;
        shadeLeftTop_ = Qt::white;
    } else {
        shadeLeftTop_ = savedLeftTop_;
    }
    update();
}

void TmyLabel3d::SetTransparent(bool value)
{
    if (value == transparent_)
        return;
    transparent_ = value;
    update();
}

int TmyLabel3d::TextFlags() const
{
    int flags = static_cast<int>(alignment()) | Qt::TextExpandTabs | Qt::TextWordWrap;
    // A plain-text label shows no accelerators: its "&" is an ordinary character.
    if (textFormat() != Qt::PlainText)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QString TmyLabel3d::MeasuredText() const
{
    const QString t = text();
    // An empty caption still takes the height of one line.
    if (t.isEmpty() || (t == QLatin1String("&") && textFormat() != Qt::PlainText))
        return QStringLiteral(" ");
    return t;
}

QSize TmyLabel3d::sizeHint() const
{
    const QFontMetrics fm(font());
    // Word wrap is removed so the hint is the caption's natural width, broken only at its own line
    // breaks.
    QRect r = fm.boundingRect(QRect(0, 0, 2000, 2000), TextFlags() & ~Qt::TextWordWrap, MeasuredText());
    // Room for the shade of the chosen effect.
    int extraW = 0, extraH = 0;
    // Example: a 40x13 caption with Shadowed3d and the default offsets 5 and -5 gives 40+5+2 by
    // 13+5+2, that is 47x20; Resit3d or Raised3d add 2 each way for the one-pixel copies on both
    // sides.
    if (style3D_ == T3DEffect::Resit3d || style3D_ == T3DEffect::Raised3d)
        extraW = extraH = 2;
    else if (style3D_ == T3DEffect::Shadowed3d) {
        extraW = std::abs(hOffset_);
        extraH = std::abs(vOffset_);
    }
    return QSize(r.width() + extraW + 2, r.height() + extraH + 2);
}

void TmyLabel3d::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!transparent_)
        p.fillRect(rect(), palette().color(QPalette::Window));
    p.setFont(font());
    const QRect r = contentsRect();
    const int flags = TextFlags();
    const QString t = text();
    auto drawAt = [&](int dx, int dy, const QColor &c) {
        p.setPen(c);
        p.drawText(r.translated(dx, dy), flags, t);
    };
    // Resit3d puts the upper-left colour below right and the lower-right colour above left, which
    // looks sunk; Raised3d swaps them.
    switch (style3D_) {
    case T3DEffect::Resit3d:
        drawAt(1, 1, shadeLeftTop_);
        drawAt(-1, -1, shadeRightBottom_);
        break;
    case T3DEffect::Raised3d:
        drawAt(1, 1, shadeRightBottom_);
        drawAt(-1, -1, shadeLeftTop_);
        break;
    case T3DEffect::Shadowed3d:
        drawAt(hOffset_, vOffset_, shadeRightBottom_);
        break;
    case T3DEffect::Normal3d:
        break;
    }
    drawAt(0, 0, isEnabled() ? palette().color(QPalette::WindowText)
                             : palette().color(QPalette::Disabled, QPalette::WindowText));
}

void TmyLabel3d::mouseMoveEvent(QMouseEvent *event)
{
    // The label keeps the pointer until it leaves, so it notices leaving even when the
    // pointer moves fast; the move itself is not passed on.
    // Taken again on every move: a popup or another control may have taken it meanwhile.
    if (QWidget::mouseGrabber() != this)
        grabMouse();
    capturing_ = true;
    const QPoint pos = event->position().toPoint();
    // The grab keeps moves arriving outside the label; a position left of or above 0, or past
    // width() or height(), counts as out.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > width() || pos.y() > height()) {
        releaseMouse();
        capturing_ = false;
        if (OnMouseOut)
            OnMouseOut(this);
    }
    event->accept();
}
