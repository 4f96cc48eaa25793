/*
 * Builds two auto-repeating, focusless arrow buttons of 15 x 10 each, stacked with no margin or
 * spacing into a fixed 15 x 20 widget. Each button's clicked signal is relayed to UpClick or
 * DownClick, so holding a button down repeats its signal.
 */
#include "app/spinbutton.h"

#include <QToolButton>
#include <QVBoxLayout>

TSpinButton::TSpinButton(QWidget *parent, int tag) : QWidget(parent), Tag(tag)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto make = [this, layout](Qt::ArrowType arrow) {
        auto *b = new QToolButton(this);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(15, 10);
        b->setIconSize(QSize(7, 5));
        layout->addWidget(b);
        return b;
    };
    UpButton = make(Qt::UpArrow);
    DownButton = make(Qt::DownArrow);
    connect(UpButton, &QToolButton::clicked, this, &TSpinButton::UpClick);
    connect(DownButton, &QToolButton::clicked, this, &TSpinButton::DownClick);
    setFixedSize(15, 20);
}
