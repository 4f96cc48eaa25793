#pragma once
// TPaintPanel: the surface every fractal document draws on. A plain widget that draws
// nothing itself: painting calls OnPaint when it is set. It is the GUI side of the engine's
// IPaintPanel, so a document created on it takes the panel's size and the render thread's
// "columns ready" requests end in a repaint of that area from the document's buffer.
#include "engine/paintpanel.h"

#include <QWidget>
#include <functional>

class QPainter;

class TPaintPanel : public QWidget, public IPaintPanel
{
    Q_OBJECT
public:
    // Paint handler: draws on the panel with the painter the panel opened for this paint.
    using TPaintEvent = std::function<void(TPaintPanel *sender, QPainter &painter)>;

    explicit TPaintPanel(QWidget *parent = nullptr);

    TPaintEvent OnPaint;

    // IPaintPanel
    int PanelWidth() const override { return width(); }
    int PanelHeight() const override { return height(); }
    void InvalidateImage(const QRect &area = QRect()) override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
