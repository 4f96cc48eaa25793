#pragma once
// The colour swatch of the tool windows and dialogs, and the conversions between a stored
// colour value (red in the low byte, then green, then blue) and a QColor.
#include <QColor>
#include <QWidget>
#include <cstdint>

QColor ColorValueToQColor(uint32_t value);
uint32_t QColorToColorValue(const QColor &colour);

// A swatch that shows a colour and reports a mouse press while enabled. Its owner decides what
// a press does (usually ChooseColor); Tag tells the owner's swatches apart.
class TColorShape : public QWidget
{
    Q_OBJECT
public:
    enum class TOutline { Rectangle, Circle };
    explicit TColorShape(QWidget *parent = nullptr, TOutline outline = TOutline::Rectangle);
    int Tag = 0;
    // Writes the colour's components into the tool tip on every SetColor.
    bool ColorInToolTip = false;
    QColor Color() const { return color_; }
    void SetColor(const QColor &colour);
    // The colour dialog starting at the swatch's colour; true when a colour was taken (and
    // shown).
    bool ChooseColor();
signals:
    void Pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor color_ = Qt::black;
    TOutline outline_;
};
