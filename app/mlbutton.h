#pragma once
// TMLButton: a push button whose caption wraps onto several lines, centred both ways, with
// events for the pointer entering and leaving.
#include <QPushButton>
#include <functional>

class TMLButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TMLButton(QWidget *parent = nullptr);
    explicit TMLButton(const QString &caption, QWidget *parent = nullptr);

    std::function<void(TMLButton *sender)> OnMouseEnter;
    std::function<void(TMLButton *sender)> OnMouseLeave;

    QSize sizeHint() const override;
    // The caption's rectangle inside the button, wrapped to the width available.
    QRect CaptionRect(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
