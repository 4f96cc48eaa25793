/*
 * A clickable colour swatch drawn as a filled rectangle or circle, plus conversions to and from a
 * colour value with red in the low byte. SetColor stores the colour, refreshes the optional tool
 * tip and repaints. ChooseColor runs Qt's own colour dialog and calls SetColor only when the
 * dialog is accepted.
 */
#include "app/colorshape.h"

#include "engine/prompts.h"

#include <QColorDialog>
#include <QPainter>

QColor ColorValueToQColor(uint32_t value)
{
    // The top byte is ignored: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

uint32_t QColorToColorValue(const QColor &colour)
{
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

TColorShape::TColorShape(QWidget *parent, TOutline outline) : QWidget(parent), outline_(outline)
{
    setCursor(Qt::PointingHandCursor);
}

void TColorShape::SetColor(const QColor &colour)
{
    color_ = colour;
    if (ColorInToolTip)
        setToolTip(QString::asprintf("R=%-3d\r\nG=%-3d\r\nB=%-3d", colour.red(), colour.green(), colour.blue()));
    update();
}

bool TColorShape::ChooseColor()
{
    QColorDialog dialog(color_, this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    SetColor(dialog.currentColor());
    return true;
}

void TColorShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (outline_ == TOutline::Circle) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(isEnabled() ? Qt::black : Qt::gray);
        // A disabled circle gets a grey edge and a lighter fill; the rectangle outline draws the
        // same either way.
        p.setBrush(isEnabled() ? color_ : color_.lighter(160));
        p.drawEllipse(rect().adjusted(1, 1, -2, -2));
        return;
    }
    p.fillRect(rect(), color_);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorShape::mousePressEvent(QMouseEvent *)
{
    if (isEnabled())
        emit Pressed();
}
