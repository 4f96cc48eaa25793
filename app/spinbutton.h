#pragma once
// TSpinButton: a small pair of up and down arrow buttons beside an edit, stacked one above the
// other. It holds no value: a press of either half reports UpClick or DownClick, and Tag says
// what the owner steps with it.
#include <QWidget>

class QToolButton;

class TSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit TSpinButton(QWidget *parent = nullptr, int tag = 0);

    int Tag = 0;
    QToolButton *UpButton = nullptr;
    QToolButton *DownButton = nullptr;

    // The same as a press of the up or down half.
    void ClickUp() { emit UpClick(); }
    void ClickDown() { emit DownClick(); }

signals:
    void UpClick();
    void DownClick();
};
