#pragma once
// The picture control of the texture windows: shows a picture at its own size, centred, or
// stretched to the control; passes mouse presses, moves and releases on to its window.
#include <QImage>
#include <QWidget>

#include <functional>

class TTexturePreview : public QWidget
{
public:
    explicit TTexturePreview(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return picture_; }
    void SetStretch(bool on);
    bool Stretch() const { return stretch_; }

    std::function<void(QMouseEvent *)> OnMousePress, OnMouseMove, OnMouseRelease;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage picture_;
    bool stretch_ = false;
};
