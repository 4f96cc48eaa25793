/*
 * Draws a push button whose caption wraps and stays centred: the style paints the button with an
 * empty caption, and the text is then drawn inside a 6-pixel margin. sizeHint keeps the base
 * width, or the current width when it is wider, and grows the height to fit the wrapped caption at
 * that width. Enter and leave go to the callbacks when they are set, otherwise to QPushButton.
 */
#include "app/mlbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kMargin = 6;
constexpr int kFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
} // namespace

TMLButton::TMLButton(QWidget *parent) : QPushButton(parent) {}

TMLButton::TMLButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

QRect TMLButton::CaptionRect(int width) const
{
    // The very tall rectangle lets boundingRect report the full wrapped height. The width is kept
    // at least 1, so a button narrower than its two margins still gives a valid rectangle.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * kMargin), 10000), kFlags,
                                      text());
}

QSize TMLButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    // Example: a base width of 80 and a current width of 200 give 200, while a width of 0 before
    // layout gives 80.
    const int w = std::max(base.width(), width() > 0 ? width() : base.width());
    const QRect r = CaptionRect(w);
    return QSize(w, std::max(base.height(), r.height() + 2 * kMargin));
}

void TMLButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The caption is cleared so the style does not draw it a second time, on one line, under the
    // wrapped text.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(area, kFlags, caption);
}

void TMLButton::enterEvent(QEnterEvent *event)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
    else
        QPushButton::enterEvent(event);
}

void TMLButton::leaveEvent(QEvent *event)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    else
        QPushButton::leaveEvent(event);
}
