// The "Color palette" page of the palette editor: the palette-type list, the palette strip,
// the steps and shifts of the standard and formula types and the curve boxes of the linear,
// parabola and square types.
#include "production/optionsform.h"

#include "engine/prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace PaletteEditor;

namespace {

// A label that shows "0" and runs its stored action when clicked. It sits at the end of each shift
// row.
class TZeroLabel : public QLabel
{
public:
    TZeroLabel(std::function<void()> action, QWidget *parent) : QLabel(QStringLiteral("0"), parent), action_(std::move(action))
    {
        setToolTip(QStringLiteral("Click to set zero"));
    }

protected:
    // Only a left-button press runs the action; other buttons are ignored.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            action_();
    }

private:
    std::function<void()> action_;
};

// Colour of a channel's chip: 0 gives red, 1 gives green, and any other value, 2 included, gives
// blue.
QColor ChipColor(int c)
{
    return c == 0 ? QColor(255, 0, 0) : c == 1 ? QColor(0, 128, 0) : QColor(0, 0, 255);
}

} // namespace

// Builds the Color palette page and keeps its widgets in the form's members. The Steps and shifts
// panel and the curve panel share the space below the strip; the curve panel starts hidden, and
// ComboBox2Change later decides which of the two is shown.
QWidget *TOptionsForm::BuildColorPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    auto *typeRow = new QHBoxLayout;
    auto *typeLabel = new QLabel(QStringLiteral("P&alette type:"), page);
    ComboBox2 = new QComboBox(page);
    // The item's index is the palette type number that ComboBox2Change passes to SetPaletteType,
    // so the order of these twelve items must match the type numbers 0..11.
    ComboBox2->addItems({"00. Standard", "01. Linear", "02. Parabolic", "03. Quad square", "04. Sine Banding",
                         "05. Sine Smoothing", "06. Variation", "07. Variation II", "08. Variation III",
                         "09. Sine combine I", "10. Sine combine II", "11. Sine combine III"});
    // Fifteen visible rows let all twelve types show without a scroll bar.
    ComboBox2->setMaxVisibleItems(15);
    typeLabel->setBuddy(ComboBox2);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { ComboBox2Change(); }); });
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(ComboBox2, 1);
    v->addLayout(typeRow);

    auto *stripFrame = new QFrame(page);
    stripFrame->setFrameShape(QFrame::Panel);
    stripFrame->setFrameShadow(QFrame::Sunken);
    auto *sf = new QVBoxLayout(stripFrame);
    sf->setContentsMargins(1, 1, 1, 1);
    // Tag 0 marks the strip. The curve boxes use tags 2..4, so their handlers subtract 2 to get
    // the channel.
    PaintPanel1 = new TEditorBox(0, kStripWidth, kStripHeight, stripFrame);
    // The colours are computed in PaintStrip on every repaint; DrawPaletteStrip only asks for that
    // repaint.
    PaintPanel1->OnPaint = [this](TEditorBox *, QPainter &p) { PaintStrip(p); };
    sf->addWidget(PaintPanel1);
    v->addWidget(stripFrame, 0, Qt::AlignHCenter);
    auto *scaleRow = new QWidget(page);
    scaleRow->setFixedWidth(kStripWidth);
    auto *scale = new QHBoxLayout(scaleRow);
    scale->setContentsMargins(0, 0, 0, 0);
    // Five marks with a stretch after each one except "360", four stretches in all. "0" therefore
    // sits at the strip's left edge and "360" at its right edge.
    for (const char *mark : {"0", "90", "180", "270", "360"}) {
        scale->addWidget(new QLabel(QString::fromLatin1(mark), scaleRow));
        if (QLatin1String(mark) != QLatin1String("360"))
            scale->addStretch();
    }
    v->addWidget(scaleRow, 0, Qt::AlignHCenter);

    // Steps and shifts.
    Panel6 = new QWidget(page);
    auto *p6 = new QHBoxLayout(Panel6);
    p6->setContentsMargins(0, 0, 0, 0);
    auto *steps = new QGroupBox(QStringLiteral(" Steps: 0..255 "), Panel6);
    auto *sg = new QGridLayout(steps);
    auto *shifts = new QGroupBox(QStringLiteral(" Iteration starting: -255..255 "), Panel6);
    auto *hg = new QGridLayout(shifts);
    // Row c of both grids belongs to channel c: 0 red, 1 green, 2 blue.
    for (int c = 0; c < 3; ++c) {
        auto *chip = new QLabel(steps);
        chip->setFixedSize(10, 10);
        chip->setStyleSheet(QStringLiteral("background-color: %1;").arg(ChipColor(c).name()));
        StepEdits[c] = new QSpinBox(steps);
        StepEdits[c]->setRange(0, 255);
        sg->addWidget(chip, c, 0);
        sg->addWidget(StepEdits[c], c, 1);
        connect(StepEdits[c], &QSpinBox::valueChanged, this, [this, c](int val) { RunGuarded([&] { StepChanged(c, val); }); });

        ShiftEdits[c] = new QSpinBox(shifts);
        ShiftEdits[c]->setRange(-255, 255);
        // The spin box steps by 4. The bar steps by 2 for red and by 1 for green and blue, with
        // pages of 8.
        ShiftEdits[c]->setSingleStep(4);
        ShiftBars[c] = new QScrollBar(Qt::Horizontal, shifts);
        ShiftBars[c]->setRange(-255, 255);
        ShiftBars[c]->setPageStep(8);
        ShiftBars[c]->setSingleStep(c == 0 ? 2 : 1);
        ShiftBars[c]->setMinimumWidth(120);
        // Setting the bar to 0 emits its valueChanged signal when the value differs.
        // ShiftBarChanged then carries the 0 to the spin box and the palette.
        ZeroLabels[c] = new TZeroLabel([this, c] { ShiftBars[c]->setValue(0); }, shifts);
        hg->addWidget(ShiftEdits[c], c, 0);
        hg->addWidget(ShiftBars[c], c, 1);
        hg->addWidget(ZeroLabels[c], c, 2);
        // The spin box and the bar both feed the same shift. Each handler blocks the other
        // widget's signals while it copies the value across, so they do not call each other in a
        // loop.
        connect(ShiftEdits[c], &QSpinBox::valueChanged, this, [this, c](int val) { RunGuarded([&] { ShiftChanged(c, val); }); });
        connect(ShiftBars[c], &QScrollBar::valueChanged, this, [this, c](int val) { RunGuarded([&] { ShiftBarChanged(c, val); }); });
    }
    p6->addWidget(steps);
    p6->addWidget(shifts, 1);
    v->addWidget(Panel6);

    // Curve boxes.
    CurvePanel = new QWidget(page);
    auto *cg = new QGridLayout(CurvePanel);
    cg->setContentsMargins(0, 0, 0, 0);
    // A single validator, parented to the form, is shared by all six value boxes. It accepts zero
    // to three digits.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int c = 0; c < 3; ++c) {
        // Tags 2, 3 and 4; each handler subtracts 2 to get channel 0, 1 or 2.
        auto *box = new TEditorBox(c + 2, kCurveBoxWidth, kCurveBoxHeight, CurvePanel);
        box->OnPaint = [this](TEditorBox *b, QPainter &p) { PaintCurveBox(b, p); };
        box->OnMouseDown = [this](TEditorBox *b, QMouseEvent *e) {
            CurveMouseDown(b->Tag - 2, e->position().toPoint().x(), e->position().toPoint().y());
        };
        box->OnMouseMove = [this](TEditorBox *b, QMouseEvent *e) {
            // Moves are passed on only while a drag that CurveMouseDown started on a handle is
            // still going.
            if (curveDragging_)
                CurveMouseMove(b->Tag - 2, e->position().toPoint().y());
        };
        box->OnMouseUp = [this](TEditorBox *, QMouseEvent *) { CurveMouseUp(); };
        CurveBoxes[c] = box;
        cg->addWidget(box, c, 0);
        for (int k = 0; k < 2; ++k) {
            auto *e = new QLineEdit(CurvePanel);
            e->setReadOnly(true);
            e->setMaxLength(3);
            e->setFixedWidth(40);
            e->setValidator(digits);
            // Text that does not parse as a number is reset to "0". The validator allows an empty
            // text, and "" fails toInt.
            connect(e, &QLineEdit::editingFinished, e, [e] {
                bool ok = false;
                e->text().toInt(&ok);
                if (!ok)
                    e->setText(QStringLiteral("0"));
            });
            // The boxes come in pairs per channel: 2*c holds the first handle's value and 2*c+1
            // the second, which PaintCurveBox fills. For c = 1 these are boxes 2 and 3.
            CurveEdits[2 * c + k] = e;
            cg->addWidget(e, c, 1 + k);
        }
    }
    v->addWidget(CurvePanel);
    CurvePanel->setVisible(false);
    v->addStretch();
    return page;
}

// Applies the chosen type to the palette, then lays out the page from the palette's stored
// PaletteType, not from the list index. Types 0 and 4..13 show the steps and shifts; any other
// type shows the curve boxes and has rotation turned off.
void TOptionsForm::ComboBox2Change()
{
    const int type = ComboBox2->currentIndex();
    // An unselected list (a type without an item) writes nothing back.
    if (type >= 0)
        Pal().SetPaletteType(type);
    const int t = Pal().PaletteType;
    // Rotation is stopped before the controls change, whatever the new type.
    StopRotation();
    // For example, type 2 gives false, so the curve panel is shown and Panel6 hidden; type 5 gives
    // true.
    const bool stepsAndShifts = t == 0 || (t >= 4 && t <= 13);
    EnableRotation(stepsAndShifts);
    CurvePanel->setVisible(!stepsAndShifts);
    Panel6->setVisible(stepsAndShifts);
    // The curve boxes are repainted only when they are visible, so they draw the new type's curve
    // and handles.
    if (!stepsAndShifts)
        for (TEditorBox *b : CurveBoxes)
            b->update();
    DrawPaletteStrip();
    ScheduleRecolor();
}

// When the Color page becomes current and no type is selected, type 0 is chosen with the list's
// signals blocked. ComboBox2Change then runs exactly once, by the explicit call. Any other page
// goes to GradientPageShown.
void TOptionsForm::PageChanged(int index)
{
    if (TabbedNotebook1->widget(index) == ColorPage) {
        if (ComboBox2->currentIndex() < 0) {
            const QSignalBlocker b(ComboBox2);
            ComboBox2->setCurrentIndex(0);
        }
        ComboBox2Change();
        ScheduleRecolor();
    } else {
        GradientPageShown();
    }
}

void TOptionsForm::DrawPaletteStrip()
{
    PaintPanel1->update();
}

// One column per pixel: column x asks GetColor with x for all three channels and 360 as the last
// argument. That colour is copied down the whole column, and the finished image is drawn in a
// single call.
void TOptionsForm::PaintStrip(QPainter &p)
{
    const TFPal &pal = Pal();
    QImage img(PaintPanel1->width(), PaintPanel1->height(), QImage::Format_RGB32);
    for (int x = 0; x < img.width(); ++x) {
        const TPalColor c = pal.GetColor(float(x), float(x), float(x), 360.0f);
        const QRgb rgb = qRgb(c.r, c.g, c.b);
        for (int y = 0; y < img.height(); ++y)
            reinterpret_cast<QRgb *>(img.scanLine(y))[x] = rgb;
    }
    p.drawImage(0, 0, img);
}

// Channels 0..2 select the red, green or blue step through the pointer table. An unchanged value
// returns early, with no redraw or recolour.
void TOptionsForm::StepChanged(int channel, int v)
{
    TFPal &pal = Pal();
    int32_t *step[3] = {&pal.RedStep, &pal.GreenStep, &pal.BlueStep};
    if (*step[channel] == v)
        return;
    *step[channel] = v;
    DrawPaletteStrip();
    ScheduleRecolor();
}

// The palette is written and redrawn only when the value changed. The bar is then brought into
// line with its signals blocked, so ShiftBarChanged is not entered again.
void TOptionsForm::ShiftChanged(int channel, int v)
{
    TFPal &pal = Pal();
    int32_t *shift[3] = {&pal.RedShift, &pal.GreenShift, &pal.BlueShift};
    if (*shift[channel] != v) {
        *shift[channel] = v;
        DrawPaletteStrip();
        ScheduleRecolor();
    }
    if (ShiftBars[channel]->value() != v) {
        const QSignalBlocker b(ShiftBars[channel]);
        ShiftBars[channel]->setValue(v);
    }
}

// The bar already holds v when the signal came from the bar, so the first check normally does
// nothing. The spin box is set with its signals blocked, so ShiftChanged is called directly. For
// example, bar moved to 10 with the box at 8: the box silently becomes 10, ShiftChanged(c, 10)
// writes the palette, and its bar check finds 10 and stops.
void TOptionsForm::ShiftBarChanged(int channel, int v)
{
    if (ShiftBars[channel]->value() != v) {
        const QSignalBlocker b(ShiftBars[channel]);
        ShiftBars[channel]->setValue(v);
    }
    if (ShiftEdits[channel]->value() != v) {
        const QSignalBlocker b(ShiftEdits[channel]);
        ShiftEdits[channel]->setValue(v);
        ShiftChanged(channel, v);
    }
}

// Fills the box with its channel's colour. When the type has handles, the first two handles'
// values go into the value boxes. A linear type gets a straight line between those two handles;
// other types get a curve sampled per column. Each handle is then marked.
void TOptionsForm::PaintCurveBox(TEditorBox *box, QPainter &p)
{
    const int c = box->Tag - 2;
    const int w = box->width(), H = box->height();
    static const QColor fills[3] = {QColor(176, 0, 0), QColor(0, 144, 0), QColor(0, 0, 144)};
    QImage img(w, H, QImage::Format_RGB32);
    img.fill(fills[c]);
    const TFPal &pal = Pal();
    const std::vector<int> handles = CurveHandles(pal.PaletteType, c);
    if (handles.empty()) {
        p.drawImage(0, 0, img);
        return;
    }
    // Uses the first two handles, so a non-empty handle list is taken to hold at least two.
    const int value1 = pal.CurveParam(handles.front());
    const int value2 = pal.CurveParam(handles[1]);
    // The value boxes are refreshed on each paint, so they follow a handle while it is dragged.
    CurveEdits[2 * c]->setText(QString::number(value1));
    CurveEdits[2 * c + 1]->setText(QString::number(value2));
    QPainter ip(&img);
    ip.setPen(Qt::white);
    auto put = [&](int x, int y) {
        if (x >= 0 && x < w && y >= 0 && y < H)
            img.setPixel(x, y, qRgb(255, 255, 255));
    };
    if (pal.PaletteType == TFPal::ptLinear) {
        ip.drawLine(pal.CurveHandlePos(handles[0], w, H), pal.CurveHandlePos(handles[1], w, H));
    } else {
        for (int x = 1; x <= w - 2; ++x) {
            // Columns 1..w-2 map t from 1/(w-2) up to exactly 1.
            const long double t = static_cast<long double>(x) / (w - 2);
            long double f;
            if (pal.PaletteType == TFPal::ptParabola) {
                // f(t) = a t² − a t + value1 with a = 4(value1 − value2) gives f(0) = f(1) =
                // value1 and f(0.5) = value2. Example: value1 200, value2 100 → a = 400, f(0.5) =
                // 100 − 200 + 200 = 100.
                const long double a = 4.0L * (value1 - value2);
                f = a * t * t - a * t + value1;
            } else {
                // A square-root rise from value1 at t = 0 to value2 at t = 1. At t = 0.25 it is
                // already halfway.
                f = std::sqrt(t) * (value2 - value1) + value1;
            }
            // Values 0..255 are scaled to the box height, measured up from the bottom. f = 255
            // lands on row 0, while f = 0 gives row H, which put skips as outside the box.
            put(x, H - Nearest(f * H / 255));
        }
    }
    ip.end();
    // Each handle gets a 3×3 mark, black in the centre and white around it, clipped to the box.
    for (int h : handles) {
        const QPoint hp = pal.CurveHandlePos(h, w, H);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = hp.x() + dx, y = hp.y() + dy;
                if (x >= 0 && x < w && y >= 0 && y < H)
                    img.setPixel(x, y, (dx || dy) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
    }
    p.drawImage(0, 0, img);
}

// Clears any earlier drag first, so a press on a non-curve type or away from every handle leaves
// no drag. A handle number of 0 means no handle was hit.
void TOptionsForm::CurveMouseDown(int channel, int x, int y)
{
    draggedHandle_ = 0;
    curveDragging_ = false;
    const int t = Pal().PaletteType;
    if (t < TFPal::ptLinear || t > TFPal::ptSquare)
        return;
    draggedHandle_ = HitCurveHandle(Pal(), channel, x, y, kCurveBoxWidth, kCurveBoxHeight);
    curveDragging_ = draggedHandle_ != 0;
}

// Only the vertical position matters. The value taken from y goes to the dragged handle; the box
// is then repainted, which also refreshes its value boxes, followed by the strip and the recolour.
void TOptionsForm::CurveMouseMove(int channel, int y)
{
    if (!curveDragging_ || draggedHandle_ == 0)
        return;
    const int value = CurveValueFromY(y, kCurveBoxHeight);
    Pal().SetCurveParam(draggedHandle_, value);
    if (channel >= 0 && channel < 3)
        CurveBoxes[channel]->update();
    DrawPaletteStrip();
    ScheduleRecolor();
}
