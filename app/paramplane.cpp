/*
 * Shows a small always-on-top window with a grid of the complex plane and up to five coloured
 * squares, one for the Julia point and four for P1 to P4. Refresh reads the values from the
 * document and places the squares through PlaneSquareCorner; dragging a square maps its corner
 * back through PlaneSquareValue and passes the value to ChangeCallback and the document. Dragging
 * the background moves the offsets, which Mapping shares with painting and square placement. The
 * window hides and returns with its dialog and with the application's active state, and on close
 * stores its position and clears ParameterPlane.
 */
#include "app/paramplane.h"

#include "app/mainsettings.h"
#include "app/screenplace.h"
#include "engine/basefractal.h"
#include "engine/messages.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

// The QPointer becomes null by itself once the form is deleted, which WA_DeleteOnClose does after
// closing.
QPointer<TDragForm> ParameterPlane;

namespace {
struct SquareInfo
{
    QColor Colour;
    const char *Hint;
};
// The order is the square index: 0 is the Julia point, 1 to 4 are P1 to P4, matching PlaneValues
// and ApplySquare.
const SquareInfo kSquares[5] = {
    {QColor(0, 255, 0), "Julie parameters"},
    {QColor(255, 0, 0), "Parameter P1"},
    {QColor(192, 192, 192), "Parameter P2"},
    {QColor(255, 255, 0), "Parameter P3"},
    {QColor(0, 128, 255), "Parameter P4"},
};
struct ScaleInfo
{
    int Tag;
    const char *Caption;
};
// A tag is the scale in thousandths: SetScaleTag(20) gives PlaneScale 0.020, as in the caption.
const ScaleInfo kScales[5] = {
    {50, "[-5.0,5.0]   Scale: 0.050"}, {20, "[-2.0,2.0]   Scale: 0.020"}, {10, "[-1.0,1.0]   Scale: 0.010"},
    {5, "[-0.5,0.5]   Scale: 0.005"},  {1, "[-0.1,0.1]   Scale: 0.001"},
};
} // namespace

TDragForm *TDragForm::CreateForFractal(TBaseFractal *document, TPlaneChange change, qintptr ownerWindow,
                                       QWidget *parent)
{
    auto *plane = new TDragForm(parent);
    plane->Document = document;
    plane->ChangeCallback = std::move(change);
    plane->OwnerWindow = ownerWindow;
    return plane;
}

// The plane never takes the activation: a click or a drag on it leaves the owner dialog active
// (its caption stays lit and its focused edit keeps the keyboard).
TDragForm::TDragForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus)
{
    // Closing deletes the form; it is shown without taking the activation, as the comment above
    // requires.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("   "));
    setFixedSize(200, 200);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(9);
    setFont(f);
    setToolTip(QStringLiteral("Press down left mouse button and drag the axes.\r\n \r\nClick right mouse button for "
                              "popup menu with additional options.\r\n"));
    for (int i = 0; i < 5; ++i) {
        auto *sq = new QFrame(this);
        sq->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sq->setLineWidth(1);
        sq->setFixedSize(5, 5);
        sq->setAutoFillBackground(true);
        QPalette sp = sq->palette();
        sp.setColor(QPalette::Window, kSquares[i].Colour);
        sq->setPalette(sp);
        sq->setCursor(Qt::PointingHandCursor);
        sq->setToolTip(QString::fromLatin1(kSquares[i].Hint));
        // The tag is index plus one so a watched object without the property reads 0 and maps to
        // -1 in eventFilter.
        sq->setProperty("tag", i + 1);
        // The plane filters each square's mouse events and routes them to SquarePress, SquareMove
        // and SquareRelease.
        sq->installEventFilter(this);
        Squares[i] = sq;
    }
    PopupMenu = new QMenu(this);
    auto *group = new QActionGroup(this);
    for (int i = 0; i < 5; ++i) {
        QAction *a = PopupMenu->addAction(QString::fromLatin1(kScales[i].Caption));
        a->setCheckable(true);
        // The action group keeps one scale checked; 20 is the one checked at the start.
        a->setChecked(kScales[i].Tag == 20);
        a->setData(kScales[i].Tag);
        group->addAction(a);
        const int tag = kScales[i].Tag;
        connect(a, &QAction::triggered, this, [this, tag] { SetScaleTag(tag); });
        ScaleItems[i] = a;
    }
    PopupMenu->addSeparator();
    mnCenter = PopupMenu->addAction(QStringLiteral("Move to center"));
    connect(mnCenter, &QAction::triggered, this, &TDragForm::MoveToCenter);

    // The saved position, kept on the screen.
    RestorePlace(this, KeptOnScreen(MainSettings().DragFormLeft, MainSettings().DragFormTop));
    handle_ = RegisterWindow(this);
    // The plane disappears while another program is active. It is part of its dialog: it goes
    // down with the dialog and comes back with it (eventFilter).
    appState_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
        if (st == Qt::ApplicationActive && !DialogDown())
            ShowBesideDialog();
        else if (st == Qt::ApplicationInactive || st == Qt::ApplicationHidden)
            hide();
    });
    // The filter on the dialog's top-level window lets eventFilter see its minimize and restore.
    if (parent)
        parent->window()->installEventFilter(this);
    // With no document yet, PlaceSquares hides every square.
    PlaceSquares();
}

TDragForm::~TDragForm()
{
    UnregisterWindow(handle_);
}

TPlaneMapping TDragForm::Mapping() const
{
    TPlaneMapping m;
    m.OffsetX = PlaneOffsetX;
    m.OffsetY = PlaneOffsetY;
    m.Scale = PlaneScale;
    m.Width = width();
    m.Height = height();
    return m;
}

void TDragForm::Refresh()
{
    // Without a document PlaneValues keep their last values and only the positions are computed
    // again.
    if (Document) {
        const TFormulaParams &P = Document->Params;
        PlaneValues[0] = {P.PJreal, P.PJimag};
        PlaneValues[1] = {P.P1real, P.P1imag};
        PlaneValues[2] = {P.P2real, P.P2imag};
        PlaneValues[3] = {P.P3real, P.P3imag};
        PlaneValues[4] = {P.P4real, P.P4imag};
    }
    PlaceSquares();
}

void TDragForm::PlaceSquares()
{
    const TPlaneMapping m = Mapping();
    for (int i = 0; i < 5; ++i) {
        Squares[i]->move(PlaneSquareCorner(m, PlaneValues[i].real, PlaneValues[i].imag));
        bool shown = false;
        if (Document)
            shown = i == 0 ? Document->Params.JulieSet : Document->ShownParamCount >= i;
        Squares[i]->setVisible(shown);
    }
}

void TDragForm::SetScaleTag(int tag)
{
    PlaneScale = static_cast<float>(tag * 0.001);
    // The matching action is checked here too, so a call from outside the menu keeps the menu in
    // step.
    for (QAction *a : ScaleItems)
        if (a->data().toInt() == tag)
            a->setChecked(true);
    Refresh();
    update();
}

void TDragForm::MoveToCenter()
{
    PlaneOffsetX = 0;
    PlaneOffsetY = 0;
    Refresh();
    update();
}

void TDragForm::SquarePress(int index, QPoint global)
{
    if (index < 0 || index >= 5)
        return;
    draggedSquare_ = index;
    squareDragPos_ = global;
    // The square holds the pointer so the drag goes on when the pointer leaves its 5x5 area.
    Squares[index]->grabMouse();
}

void TDragForm::SquareMove(int index, QPoint global)
{
    if (index != draggedSquare_)
        return;
    QFrame *sq = Squares[index];
    // The square moves by the pointer's movement since the last event; the reference then becomes
    // the square's own middle in global coordinates, so the next step is measured from where the
    // square really ended up after clamping.
    DragSquareTo(index, sq->x() + (global.x() - squareDragPos_.x()), sq->y() + (global.y() - squareDragPos_.y()));
    squareDragPos_ = sq->mapToGlobal(QPoint(2, 2));
}

void TDragForm::SquareRelease(int index)
{
    if (index != draggedSquare_)
        return;
    draggedSquare_ = -1;
    Squares[index]->releaseMouse();
}

void TDragForm::DragSquareTo(int index, int left, int top)
{
    if (index < 0 || index >= 5)
        return;
    QFrame *sq = Squares[index];
    // On the 200x200 plane a 5x5 square keeps left and top within 0 to 195; std::max keeps the
    // upper bound from falling below 0.
    left = std::clamp(left, 0, std::max(0, width() - sq->width()));
    top = std::clamp(top, 0, std::max(0, height() - sq->height()));
    if (left != sq->x() || top != sq->y())
        sq->move(left, top);
    // The value is applied even when the clamp left the square where it was.
    ApplySquare(index);
}

void TDragForm::ApplySquare(int index)
{
    long double re, im;
    PlaneSquareValue(Mapping(), Squares[index]->x(), Squares[index]->y(), re, im);
    PlaneValues[index] = {re, im};
    // The Julia point reaches the callback as index 4, while P1 to P4 reach it as 0 to 3.
    if (index == 0) {
        if (ChangeCallback)
            ChangeCallback(4, re, im);
        if (Document)
            Document->SetJuliaPoint(re, im);
        return;
    }
    if (ChangeCallback)
        ChangeCallback(index - 1, re, im);
    if (!Document)
        return;
    const TFormulaParams &P = Document->Params;
    // All eight current values are copied and only the dragged pair replaced, so SetPValues leaves
    // the other parameters as they were; for P2 (index 2) these are v[2] and v[3].
    long double v[8] = {P.P1real, P.P1imag, P.P2real, P.P2imag, P.P3real, P.P3imag, P.P4real, P.P4imag};
    v[(index - 1) * 2] = re;
    v[(index - 1) * 2 + 1] = im;
    Document->SetPValues(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

bool TDragForm::event(QEvent *e)
{
    if (UmEvent *m = AsUmEvent(e)) {
        // A posted UM_DRAG_REFRESH message re-reads the document; other such messages go on to the
        // default handling.
        if (m->message() == UM_DRAG_REFRESH) {
            Refresh();
            return true;
        }
        return QWidget::event(e);
    }
    // Each show re-reads the document so the squares match values changed while hidden.
    if (e->type() == QEvent::Show)
        Refresh();
    return QWidget::event(e);
}

// A window manager that iconifies a window's whole family iconifies the plane with its dialog;
// shown iconic again, the plane would take the dialog and the program down with it.
void TDragForm::ShowBesideDialog()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

bool TDragForm::DialogDown() const
{
    return parentWidget() && parentWidget()->window()->isMinimized();
}

bool TDragForm::eventFilter(QObject *watched, QEvent *e)
{
    // Only the dialog's window is handled here, and false is returned so the dialog still
    // processes its own state change.
    if (e->type() == QEvent::WindowStateChange && parentWidget() && watched == parentWidget()->window()) {
        // Returning from minimized brings the plane back only while the application is active;
        // otherwise the application-state handler shows it later.
        const bool wasDown = static_cast<QWindowStateChangeEvent *>(e)->oldState() & Qt::WindowMinimized;
        if (DialogDown())
            hide();
        else if (wasDown && QGuiApplication::applicationState() == Qt::ApplicationActive)
            ShowBesideDialog();
        return false;
    }
    const int index = watched->property("tag").toInt() - 1;
    const QEvent::Type type = e->type();
    if (index >= 0 && index < 5 && watched == Squares[index] &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        const auto *me = static_cast<QMouseEvent *>(e);
        if (type == QEvent::MouseMove)
            SquareMove(index, me->globalPosition().toPoint());
        else if (me->button() == Qt::LeftButton && type == QEvent::MouseButtonPress)
            SquarePress(index, me->globalPosition().toPoint());
        else if (me->button() == Qt::LeftButton)
            SquareRelease(index);
        // Square mouse events are all consumed; a right-button press or release on a square does
        // nothing.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TDragForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), Qt::black);
    const QPoint o = PlaneAxesOrigin(Mapping());
    const int x0 = o.x(), y0 = o.y();
    // Grid line k lies k/PlaneScale pixels from the origin: at scale 0.02 one unit is 50 pixels,
    // so 200 pixels cover four units.
    const auto at = [this](int k) { return static_cast<int>(std::trunc(k / PlaneScale)); };
    QPen grid(QColor(128, 128, 128), 1, Qt::DotLine);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(9);
    f.setWeight(QFont::Light);
    p.setFont(f);
    const QFontMetrics fm(f);
    const auto vline = [&](int k) {
        const int x = x0 + at(k);
        p.setPen(grid);
        p.drawLine(x, 0, x, h);
        p.setPen(Qt::white);
        p.drawText(x + 2, fm.ascent(), QString::number(k));
    };
    const auto hline = [&](int k) {
        const int y = y0 - at(k);
        p.setPen(grid);
        p.drawLine(0, y, w, y);
        p.setPen(Qt::white);
        p.drawText(1, y + fm.ascent(), QString::number(k));
    };
    // Bounded loops: a far-away offset draws nothing rather than counting for long.
    for (int k = 0; k > -100000 && x0 + at(k) > 0; --k)
        vline(k);
    for (int k = 1; k < 100000 && x0 + at(k) < w; ++k)
        vline(k);
    // Screen y grows downward, so positive values are drawn above the origin by subtracting.
    for (int k = 0; k < 100000 && y0 - at(k) > 0; ++k)
        hline(k);
    for (int k = -1; k > -100000 && y0 - at(k) < h; --k)
        hline(k);
    // The axes are drawn last so they stay solid over the dotted grid.
    p.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    p.drawLine(x0, 0, x0, h);
    p.drawLine(0, y0, w, y0);
}

void TDragForm::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    grabMouse(Qt::ClosedHandCursor);
    axesDragging_ = true;
    axesLast_ = e->position().toPoint();
}

void TDragForm::mouseMoveEvent(QMouseEvent *e)
{
    if (!axesDragging_)
        return;
    const QPoint p = e->position().toPoint();
    // The offsets move by half the pointer's movement in plane units: 10 pixels right at scale
    // 0.02 lower OffsetX by 0.1. The y sign is opposite because screen y grows downward; Refresh
    // then moves the squares with the grid.
    PlaneOffsetX = PlaneOffsetX - (p.x() - axesLast_.x()) * PlaneScale * 0.5f;
    PlaneOffsetY = PlaneOffsetY + (p.y() - axesLast_.y()) * PlaneScale * 0.5f;
    Refresh();
    update();
    // The last point is updated after use so each move counts only its own step.
    axesLast_ = p;
}

void TDragForm::mouseReleaseEvent(QMouseEvent *)
{
    if (!axesDragging_)
        return;
    releaseMouse();
    axesDragging_ = false;
}

void TDragForm::contextMenuEvent(QContextMenuEvent *e)
{
    PopupMenu->popup(e->globalPos());
}

void TDragForm::closeEvent(QCloseEvent *e)
{
    // Cutting the connection stops an application-state change from showing the form again while
    // it closes.
    disconnect(appState_);
    // The owner learns of the close through a posted UM_DRAG_CLOSED message.
    if (OwnerWindow)
        PostUmMessage(OwnerWindow, UM_DRAG_CLOSED);
    const QPoint place = StoredPlace(this);
    MainSettings().DragFormLeft = place.x();
    MainSettings().DragFormTop = place.y();
    // The global is cleared only when it points at this form, so another form held there stays
    // reachable.
    if (ParameterPlane == this)
        ParameterPlane = nullptr;
    e->accept();
}
