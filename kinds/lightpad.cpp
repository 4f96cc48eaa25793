/*
 * A small always-on-top pad on which the user drags light markers, each a child QFrame whose mouse
 * events reach the pad through its event filter. A marker drag moves the frame and keeps that
 * marker's light position in Markers current, and the release posts the position in hundredths to
 * Receiver. Dragging the pad's background moves the whole window instead. One function-local
 * static holds the last pad's place: the constructor reads it and the destructor writes it. A pad
 * hides while the application is inactive and comes back only if it was this pad's own handler
 * that hid it.
 */
#include "kinds/lightpad.h"

#include "app/screenplace.h"
#include "platform/numeric.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// Shared by every pad; it starts at (0, 0) and outlives each pad.
QPoint &Remembered()
{
    static QPoint where(0, 0);
    return where;
}

struct TMarkerLook
{
    QColor Color;
    const char *Hint;
    bool Visible;
};

const TMarkerLook kMarkerLooks[4] = {
    {QColor(255, 255, 128), "First light source", true},
    {QColor(0, 255, 0), "Second light source", true},
    {QColor(255, 0, 0), "Third light source", false},
    {QColor(0, 0, 255), "Fourth light source", false},
};

// The centre of the light (0, 0) on the pad, and pixels per unit.
constexpr int kAxisX = 100, kAxisY = 101, kUnit = 10;

} // namespace

QPoint TAttractorLightForm::RememberedPosition()
{
    return Remembered();
}

void TAttractorLightForm::SetRememberedPosition(QPoint position)
{
    Remembered() = position;
}

QPoint TAttractorLightForm::MarkerPosition(float x, float y)
{
    // The 5-pixel marker's centre (left + 2, top + 2) lands on the axis pixel: x = 0 gives left
    // 98, so centre 100 = kAxisX; y = 0 gives top 201 - 102 = 99, so centre 101 = kAxisY. x = 2.5
    // gives left 123, and MarkerX(123) is 2.5 again.
    const int left = RoundToInt32(static_cast<long double>(x) * 10 + 98);
    const int top = kPadSize - RoundToInt32(static_cast<long double>(y) * 10 + 102);
    return {left, top};
}

TAttractorLightForm::TAttractorLightForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Light source position"));
    setFixedSize(kPadSize, kPadSize);

    // The remembered place, kept on the screen.
    RestorePlace(this, KeptOnScreen(Remembered().x(), Remembered().y()));

    for (int i = 0; i < 4; ++i) {
        auto *p = new QFrame(this);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setLineWidth(1);
        p->setGeometry(0, 0, kMarkerSize, kMarkerSize);
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, kMarkerLooks[i].Color);
        p->setPalette(pal);
        p->setCursor(Qt::PointingHandCursor);
        p->setToolTip(QString::fromLatin1(kMarkerLooks[i].Hint));
        p->setVisible(kMarkerLooks[i].Visible);
        // Makes the pad's eventFilter see this frame's mouse events first, which is where marker
        // drags are handled.
        p->installEventFilter(this);
        Panels[i] = p;
        Markers[i].Visible = kMarkerLooks[i].Visible;
    }

    // This pad's own connection: it ends with this pad and touches no other.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TAttractorLightForm::ApplicationStateChanged);
}

TAttractorLightForm::~TAttractorLightForm()
{
    Remembered() = StoredPlace(this);
}

void TAttractorLightForm::ApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // Only a pad this handler hid comes back; a pad its owner hid stays hidden.
        if (hiddenByDeactivation_) {
            hiddenByDeactivation_ = false;
            show();
        }
    } else if (isVisible()) {
        hiddenByDeactivation_ = true;
        hide();
    }
}

void TAttractorLightForm::PlaceMarkers()
{
    for (int i = 0; i < 4; ++i) {
        TMarker &m = Markers[i];
        m.X = std::clamp(m.X, -10.0f, 10.0f);
        m.Y = std::clamp(m.Y, -10.0f, 10.0f);
        Panels[i]->move(MarkerPosition(m.X, m.Y));
        Panels[i]->setVisible(m.Visible);
    }
}

void TAttractorLightForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    raise();
    PlaceMarkers();
    // Each showing starts without a marker drag, whatever an earlier showing left.
    dragging_ = false;
}

void TAttractorLightForm::paintEvent(QPaintEvent *)
{
    // The pad's picture: a grid of one unit, the axes through (0, 0), the ends of the axes
    // labelled.
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 32, 48));
    p.setPen(QColor(48, 60, 84));
    for (int k = -10; k <= 10; ++k) {
        p.drawLine(kAxisX + k * kUnit, 0, kAxisX + k * kUnit, kPadSize - 1);
        p.drawLine(0, kAxisY - k * kUnit, kPadSize - 1, kAxisY - k * kUnit);
    }
    p.setPen(QColor(128, 144, 176));
    p.drawLine(kAxisX, 0, kAxisX, kPadSize - 1);
    p.drawLine(0, kAxisY, kPadSize - 1, kAxisY);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(kPadSize - 24, kAxisY + 2, 22, 12), Qt::AlignRight, QStringLiteral("X"));
    p.drawText(QRect(kAxisX + 3, 1, 12, 12), Qt::AlignLeft, QStringLiteral("Y"));
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- markers ------------------------------------------------------------------------------------

int TAttractorLightForm::MarkerIndex(QObject *object) const
{
    for (int i = 0; i < 4; ++i)
        if (Panels[i] == object)
            return i;
    // Not a marker: eventFilter passes the event on to QWidget.
    return -1;
}

void TAttractorLightForm::MarkerMouseDown(int marker, Qt::MouseButton button, QPoint global)
{
    if (marker < 0 || marker > 3 || button != Qt::LeftButton)
        return;
    dragging_ = true;
    last_ = global;
}

void TAttractorLightForm::MarkerMouseMove(int marker, QPoint global)
{
    if (marker < 0 || marker > 3 || !dragging_)
        return;
    QFrame *panel = Panels[marker];
    // The marker moves by the pointer's shift, clamped so the whole frame stays on the pad (left
    // and top within 0..196 on the 201-pixel pad).
    const int left = std::clamp(panel->x() + (global.x() - last_.x()), 0, width() - panel->width());
    const int top = std::clamp(panel->y() + (global.y() - last_.y()), 0, height() - panel->height());
    if (left != panel->x() || top != panel->y())
        panel->move(left, top);
    // The next shift is measured from the marker's centre rather than from the last pointer point,
    // so from the second move on the marker's centre sits under the pointer; a shift lost to
    // clamping is not carried over.
    last_ = panel->mapToGlobal(QPoint(2, 2));
    // Left 0 gives X -9.8 and left 196 gives 9.8; top 0 gives Y 9.9 and top 196 gives -9.7.
    Markers[marker].X = MarkerX(left);
    Markers[marker].Y = MarkerY(top);
}

void TAttractorLightForm::MarkerMouseUp(int marker)
{
    if (marker < 0 || marker > 3)
        return;
    // Posts on every release, also after a click that never moved the marker.
    dragging_ = false;
    const QFrame *panel = Panels[marker];
    // Left 123 gives 10 * 123 - 980 = 250, i.e. X 2.5 in hundredths.
    PostUmMessage(Receiver, UM_LIGHT1_MOVED + marker, MessageX(panel->x()), MessageY(panel->y()));
}

bool TAttractorLightForm::eventFilter(QObject *watched, QEvent *event)
{
    const int marker = MarkerIndex(watched);
    if (marker < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // A double-click starts a drag just like a press. Returning true keeps these events from the
    // frame, so they never propagate to the pad's own mouse handlers and move the whole pad.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *m = static_cast<QMouseEvent *>(event);
        MarkerMouseDown(marker, m->button(), m->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        MarkerMouseMove(marker, m->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        MarkerMouseUp(marker);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// ---- moving the pad by its background -----------------------------------------------------------

void TAttractorLightForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        movingPad_ = true;
        // The pointer's offset from the window frame's corner, kept so the grabbed point stays
        // under the pointer while the pad moves.
        padGrab_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void TAttractorLightForm::mouseMoveEvent(QMouseEvent *event)
{
    if (movingPad_)
        move(event->globalPosition().toPoint() - padGrab_);
}

void TAttractorLightForm::mouseReleaseEvent(QMouseEvent *)
{
    movingPad_ = false;
}
