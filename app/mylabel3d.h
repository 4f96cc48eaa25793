#pragma once
// TmyLabel3d: a label whose caption can be drawn sunk in, raised or with a shadow, and that
// reports when the pointer leaves it (OnMouseOut).
#include <QColor>
#include <QLabel>
#include <functional>

enum class T3DEffect { Normal3d, Resit3d, Raised3d, Shadowed3d };

class TmyLabel3d : public QLabel
{
    Q_OBJECT
public:
    explicit TmyLabel3d(QWidget *parent = nullptr);
    explicit TmyLabel3d(const QString &caption, QWidget *parent = nullptr);

    T3DEffect AStyle3D() const { return style3D_; }
    void SetAStyle3D(T3DEffect value);
    QColor AShadeRightBottom() const { return shadeRightBottom_; }
    void SetAShadeRightBottom(const QColor &value);
    QColor AShadeLeftTop() const { return shadeLeftTop_; }
    // Changes the upper-left shade only while AShadeLTSet is false.
    void SetAShadeLeftTop(const QColor &value);
    int AHShadeOffSet() const { return hOffset_; }
    void SetAHShadeOffSet(int value);
    int AVShadeOffSet() const { return vOffset_; }
    void SetAVShadeOffSet(int value);
    // True locks the upper-left shade to white, saving the colour it had; false brings the
    // saved colour back.
    bool AShadeLTSet() const { return shadeLTSet_; }
    void SetAShadeLTSet(bool value);
    // Fill the background with the label's colour when false.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

    std::function<void(TmyLabel3d *sender)> OnMouseOut;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void Init();
    int TextFlags() const;
    QString MeasuredText() const;

    T3DEffect style3D_ = T3DEffect::Normal3d;
    QColor shadeRightBottom_{128, 128, 128};
    QColor shadeLeftTop_{255, 255, 255};
    QColor savedLeftTop_{255, 255, 255};
    int hOffset_ = 5;
    int vOffset_ = -5;
    bool shadeLTSet_ = false;
    bool transparent_ = true;
    bool capturing_ = false;
};
