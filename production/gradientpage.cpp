// The "Gradient (UF colors)" page of the palette editor: the node gradient in three channel
// boxes, node dragging, insertion and deletion, the node menus, shift, density, channel
// mapping and picking colours from the image.
#include "production/optionsform.h"

#include "engine/messages.h"
#include "engine/prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PaletteEditor;

namespace {

// A sunken, centred label used for the four node value fields. It only reacts to a double click,
// which runs its callback through RunGuarded.
class TNodeField : public QLabel
{
public:
    TNodeField(std::function<void()> onDouble, QWidget *parent) : QLabel(parent), onDouble_(std::move(onDouble))
    {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        setMinimumWidth(36);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override { RunGuarded(onDouble_); }

private:
    std::function<void()> onDouble_;
};

} // namespace

// Builds the page and wires it to the rest of the form. Presses, moves and releases on the three
// channel boxes go to GradientMouseDown, GradientMouseMove and GradientMouseUp. The slider,
// density spinners and mapping combo each change one palette setting and then call
// ScheduleRecolor. Both menus refresh their items through UpdateNodeMenus just before they open.
QWidget *TOptionsForm::BuildGradientPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);

    RxPopupMenu1 = new QMenu(page);
    mnIns1 = RxPopupMenu1->addAction(QStringLiteral("Insert vertex                            Gray +"));
    mnDel1 = RxPopupMenu1->addAction(QStringLiteral("Delete selected vertex             Gray -"));
    RxPopupMenu1->addSeparator();
    mnCol1 = RxPopupMenu1->addAction(QStringLiteral("Choose color for selected vertex..."));
    connect(mnIns1, &QAction::triggered, this, [this] { ArmInsert(); });
    connect(mnDel1, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteSelectedNode(); }); });
    connect(mnCol1, &QAction::triggered, this, [this] { RunGuarded([this] { ChooseNodeColor(); }); });
    connect(RxPopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateNodeMenus(); });

    // One box per channel: 0 red, 1 green, 2 blue. The box stores its index as Tag c+1, and every
    // handler turns it back with Tag-1.
    for (int c = 0; c < 3; ++c) {
        auto *box = new TEditorBox(c + 1, kGradientBoxWidth, kGradientBoxHeight, page);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint &p) { RxPopupMenu1->popup(box->mapToGlobal(p)); });
        box->OnPaint = [this](TEditorBox *b, QPainter &p) { PaintGradientBox(b, p); };
        box->OnMouseDown = [this](TEditorBox *b, QMouseEvent *e) {
            const QPoint p = e->position().toPoint();
            // Tag-1 turns the box's tag back into channel index 0..2. A press in the middle box,
            // for example, edits green.
            GradientMouseDown(b->Tag - 1, p.x(), p.y());
        };
        box->OnMouseMove = [this](TEditorBox *, QMouseEvent *e) {
            const QPoint p = e->position().toPoint();
            GradientMouseMove(p.x(), p.y());
        };
        box->OnMouseUp = [this](TEditorBox *, QMouseEvent *) { GradientMouseUp(); };
        // A double click runs the same handler as a press. In insert mode it inserts; otherwise it
        // hit-tests and can start a drag.
        box->OnDoubleClick = box->OnMouseDown;
        GradientBoxes[c] = box;
        v->addWidget(box, 0, Qt::AlignHCenter);
    }
    auto *scaleRow = new QWidget(page);
    scaleRow->setFixedWidth(kGradientBoxWidth);
    auto *scale = new QHBoxLayout(scaleRow);
    scale->setContentsMargins(0, 0, 0, 0);
    // Stretches go between the labels but not after the last one. This pins "0" to the left edge
    // and "360" to the right edge of a row as wide as the boxes.
    for (const char *s : {"0", "100", "200", "300", "360"}) {
        scale->addWidget(new QLabel(QString::fromLatin1(s), scaleRow));
        if (QLatin1String(s) != QLatin1String("360"))
            scale->addStretch();
    }
    v->addWidget(scaleRow, 0, Qt::AlignHCenter);
    TrackBar1 = new QSlider(Qt::Horizontal, page);
    // The 0..360 range matches the gradient positions shown in the boxes. The value goes unchanged
    // to SetRotation.
    TrackBar1->setRange(0, 360);
    TrackBar1->setTickInterval(10);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setToolTip(QStringLiteral("Shift of the color gradient.  And drag the slider to shift gradient."));
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int val) { RunGuarded([&] { ShiftSliderChanged(val); }); });
    TrackBar1->setFixedWidth(kGradientBoxWidth + 12);
    v->addWidget(TrackBar1, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Density:"), page));
    Edit3 = new QLineEdit(page);
    Edit3->setReadOnly(true);
    Edit3->setFixedWidth(52);
    Edit3->setToolTip(QStringLiteral(
        "FREQUENCY OF THE COLOR ROTATIONS\r\nIf you see one or two different colors in the fractal you may \r\n"
        "need to increase this value.\r\nIf the colors in the fractal are too dense and changed one \r\nto another "
        "quickly, you may need to decrease this value.\r\n\r\ndensity 1 correspond to 360° cycle\r\ndensity 2 "
        "correspond to 180° cycle\r\ndensity 3 correspond to 120° cycle\r\ndensity 4 correspond to 90° cycle\r\n"
        "and so on...\r\n(fractional numbers also allowed)."));
    row->addWidget(Edit3);
    // Makes three spinner columns for steps of 1, 0.1 and 0.01. Each column has an up arrow
    // (+step) and a down arrow (-step).
    for (double step : {1.0, 0.1, 0.01}) {
        auto *spin = new QWidget(page);
        spin->setObjectName(QStringLiteral("DensitySpinBox"));
        auto *sv = new QVBoxLayout(spin);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(0);
        for (int dir : {1, -1}) {
            auto *b = new QToolButton(spin);
            b->setObjectName(QStringLiteral("DensitySpin"));
            b->setProperty("step", step);
            b->setArrowType(dir > 0 ? Qt::UpArrow : Qt::DownArrow);
            b->setFixedSize(16, 10);
            b->setAutoRepeat(true);
            // The button passes dir*step. For example, the down arrow of the middle column calls
            // DensitySpin(-0.1). Auto-repeat fires clicked again while the button is held.
            connect(b, &QToolButton::clicked, this, [this, step, dir] { RunGuarded([&] { DensitySpin(dir * step); }); });
            sv->addWidget(b);
        }
        row->addWidget(spin);
    }
    row->addSpacing(8);
    ComboBox4 = new QComboBox(page);
    // The item order is the mode number that MappingChanged passes to SetUFMappingMode: 0 red, 1
    // green, 2 blue, 3 average, 4 mapping.
    ComboBox4->addItems({"Red channel", "Green channel", "Blue channel", "RGB average", "RGB mapping"});
    ComboBox4->setToolTip(QStringLiteral(
        "COLOR MAPPING MODE:\r\nThis value is meaningful only for filtered fractals.\r\nThe filters share resulting "
        "amount of iterations on the three \r\nchannels, which can conditionally be designated as R, G \r\nand "
        "B.\r\nIn common, the channel R is determined by the real part of \r\nthe complex numbers, G - by imaginary "
        "part, and B - by the\r\nlinear transposition of the R and G channels.\r\nThe non-filtered fractals have no "
        "channels and the iteration \r\ncounts are mapped directly.\r\nAvailable values:\r\n  R channel - only R "
        "channel used for color calculation\r\n  G channel - same as R, but G channel only\r\n  B channel - same as "
        "R, but B channel only\r\n  RGB average - resulting value calculated as \r\n                 "
        "(R*77+G*150+B*29)/255\r\n  RGB mapping - all channels mapped directly"));
    connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this](int i) { RunGuarded([&] { MappingChanged(i); }); });
    row->addWidget(ComboBox4);
    ClrPickerBtn = new QToolButton(page);
    ClrPickerBtn->setText(QStringLiteral("Pick"));
    ClrPickerBtn->setCheckable(true);
    ClrPickerBtn->setToolTip(QStringLiteral(
        "Color picker tool.\r\nSelect a color on the fractal image to add the new vertex.\r\nLeft mouse button - "
        "select the color, \r\nright mouse button - cancel.\r\n \r\nNote: the flying line will not show the real "
        "color for filtered images"));
    connect(ClrPickerBtn, &QToolButton::toggled, this, [this](bool down) { PickerToggled(down); });
    row->addWidget(ClrPickerBtn);
    row->addStretch();
    v->addLayout(row);

    auto *fields = new QHBoxLayout;
    UFpointsPopupMenu = new QMenu(page);
    // Creates kNodeMenuItems entries once; item i selects node i. UpdateNodeMenus later hides the
    // entries at or beyond the current node count.
    for (int i = 0; i < kNodeMenuItems; ++i) {
        QAction *a = UFpointsPopupMenu->addAction(QStringLiteral("Point ") + QString::number(i));
        connect(a, &QAction::triggered, this, [this, i] { SelectNode(i); });
    }
    connect(UFpointsPopupMenu, &QMenu::aboutToShow, this, [this] { UpdateNodeMenus(); });
    const char *const names[4] = {"Position:", "R:", "G:", "B:"};
    const char *const hints[4] = {
        "Specifies the index value of the selected vertex.\r\nThis value must be in range from 0 (left) to 360 "
        "(right).\r\nDouble click to change the color of the selected vertex.",
        "The value of the red channel of the selected vertex.\r\nDouble click to select the color.",
        "The value of the green channel of the selected vertex.\r\nDouble click to select the color.",
        "The value of the blue channel of the selected vertex.\r\nDouble click to select the color."};
    for (int i = 0; i < 4; ++i) {
        fields->addWidget(new QLabel(QString::fromLatin1(names[i]), page));
        // All four fields, Position included, open the colour dialog for the selected node on
        // double click.
        NodeFields[i] = new TNodeField([this] { ChooseNodeColor(); }, page);
        NodeFields[i]->setToolTip(QString::fromUtf8(hints[i]));
        fields->addWidget(NodeFields[i]);
    }
    // Only the Position field carries the node list menu.
    NodeFields[0]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NodeFields[0], &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { UFpointsPopupMenu->popup(NodeFields[0]->mapToGlobal(p)); });
    fields->addStretch();
    v->addLayout(fields);
    v->addStretch();
    return page;
}

// Column x takes the colour of Gradient[x+1], clamped to the last entry. So column 0 shows entry
// 1, and columns at or past kGradientSize-2 all repeat the last entry. Each column is filled top
// to bottom with that one colour. With no bitmap allocated, nothing happens.
void TOptionsForm::BuildGradientBitmap()
{
    if (gradientBitmap_.isNull())
        return;
    const TFPal &pal = Pal();
    for (int x = 0; x < gradientBitmap_.width(); ++x) {
        const TPalColor c = pal.Gradient[static_cast<size_t>(std::min(x + 1, TFPal::kGradientSize - 1))];
        const QRgb rgb = qRgb(c.r, c.g, c.b);
        for (int y = 0; y < gradientBitmap_.height(); ++y)
            reinterpret_cast<QRgb *>(gradientBitmap_.scanLine(y))[x] = rgb;
    }
}

void TOptionsForm::RepaintGradientBoxes()
{
    for (TEditorBox *b : GradientBoxes)
        b->update();
}

// Draws the gradient bitmap and then the channel's curve with a white XOR pen. Each column gets y
// = h1 - Nearest(v*h1/255) for that column's channel value v, so v=255 lands on row 0 and v=0 on
// row h1. The XOR pen keeps the curve and the pick line visible over any colour. The composition
// mode is restored before drawing the 6x6 node markers, which sit at the node's x and its channel
// height. The selected node is white and the others use the channel's colour.
void TOptionsForm::PaintGradientBox(TEditorBox *box, QPainter &p)
{
    p.fillRect(box->rect(), palette().window());
    if (gradientBitmap_.isNull())
        return;
    const int c = box->Tag - 1;
    const int h1 = kGradientBoxHeight - 1;
    p.drawImage(0, 0, gradientBitmap_);
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(Qt::white);
    QPolygon course;
    for (int x = 0; x < gradientBitmap_.width(); ++x) {
        // Row 0 is enough because BuildGradientBitmap fills every row of a column with the same
        // colour.
        const QRgb rgb = gradientBitmap_.pixel(x, 0);
        const int v = c == 0 ? qRed(rgb) : c == 1 ? qGreen(rgb) : qBlue(rgb);
        course << QPoint(x, h1 - Nearest(static_cast<long double>(v) * h1 / 255));
    }
    p.drawPolyline(course);
    if (pickLine_ >= 0)
        p.drawLine(pickLine_, 0, pickLine_, box->height() - 1);
    p.restore();
    static const QColor marks[3] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
    const std::vector<TFPalNode> &nodes = Pal().NodeList();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int y = NodeMarkerY(NodeChannel(nodes[i], c));
        p.setPen(Qt::black);
        p.setBrush(static_cast<int>(i) == selectedNode_ ? QColor(Qt::white) : marks[c]);
        p.drawRect(nodes[i].x - 3, y - 3, 6, 6);
    }
}

// With no valid selection, all four fields are cleared instead of keeping stale values.
void TOptionsForm::ShowNodeValues()
{
    const TFPalNode *n = Pal().GetNode(selectedNode_);
    if (!n) {
        for (QLabel *f : NodeFields)
            f->clear();
        return;
    }
    NodeFields[0]->setText(QString::number(n->x));
    NodeFields[1]->setText(QString::number(n->r));
    NodeFields[2]->setText(QString::number(n->g));
    NodeFields[3]->setText(QString::number(n->b));
}

// The new node starts with the gradient colour at the clamped position. Only the clicked box's
// channel is then replaced by the height of the press. For example, an insert in the green box at
// the top changes only green, and red and blue keep the gradient's values. Afterwards it restores
// the cursors, rebuilds, recolours and leaves insert mode.
void TOptionsForm::InsertAt(int channel, int x, int y)
{
    TFPal &pal = Pal();
    const int at = std::clamp(x, 0, 360);
    const TPalColor g = pal.Gradient[static_cast<size_t>(at)];
    TFPalNode n;
    n.x = at;
    n.r = g.r;
    n.g = g.g;
    n.b = g.b;
    SetNodeChannel(n, channel, NodeValueFromY(y));
    pal.InsertNode(InsertAfterFor(pal.NodeList(), at), n.x, n.r, n.g, n.b);
    for (TEditorBox *b : GradientBoxes)
        b->unsetCursor();
    BuildGradientBitmap();
    RepaintGradientBoxes();
    ScheduleRecolor();
    nodeMode_ = NodeMode::None;
}

void TOptionsForm::GradientMouseDown(int channel, int x, int y)
{
    // After an insert the press goes on to the hit test, so it may also select and drag a node
    // under the cursor.
    if (nodeMode_ == NodeMode::Insert)
        InsertAt(channel, x, y);
    // The node list is read only after the possible insert, so the hit test sees the new node.
    const std::vector<TFPalNode> &nodes = Pal().NodeList();
    const int hit = HitNode(nodes, channel, x, y);
    if (hit < 0)
        return;
    selectedNode_ = hit;
    ShowNodeValues();
    RepaintGradientBoxes();
    nodeMode_ = NodeMode::Dragging;
    // Stores the offset between the press and the marker centre so the node keeps its grab point
    // during the drag. For example, a press at x=105 on a node at x=103 gives dragDx_=2, and a
    // move to x=150 puts the node at 148.
    dragDx_ = x - nodes[static_cast<size_t>(hit)].x;
    dragDy_ = y - NodeMarkerY(NodeChannel(nodes[static_cast<size_t>(hit)], channel));
    draggedChannel_ = channel;
}

// Works only while a press has started a drag. Each move copies the selected node and gives it a
// new x through ClampDragX. It then changes only the channel that was grabbed, taking the height
// clamped to the box. The node values, bitmap, boxes and recolour are all refreshed on every move.
void TOptionsForm::GradientMouseMove(int x, int y)
{
    if (nodeMode_ != NodeMode::Dragging)
        return;
    TFPal &pal = Pal();
    const TFPalNode *current = pal.GetNode(selectedNode_);
    if (!current)
        return;
    TFPalNode n = *current;
    n.x = ClampDragX(pal.NodeList(), selectedNode_, x - dragDx_);
    const int yc = std::clamp(y - dragDy_, 0, kGradientBoxHeight - 1);
    SetNodeChannel(n, draggedChannel_, NodeValueFromY(yc));
    pal.SetNode(selectedNode_, n);
    ShowNodeValues();
    BuildGradientBitmap();
    RepaintGradientBoxes();
    ScheduleRecolor();
}

// A release ends only a drag. An armed insert stays armed until the next press.
void TOptionsForm::GradientMouseUp()
{
    if (nodeMode_ == NodeMode::Dragging)
        nodeMode_ = NodeMode::None;
}

// Shows a crosshair on all three boxes. The next press in any box inserts a node, and InsertAt
// then restores the cursors.
void TOptionsForm::ArmInsert()
{
    for (TEditorBox *b : GradientBoxes)
        b->setCursor(Qt::CrossCursor);
    nodeMode_ = NodeMode::Insert;
}

// Does nothing without a valid selection or when only one node remains, so the palette never loses
// its last node. After a delete, node 0 becomes selected.
void TOptionsForm::DeleteSelectedNode()
{
    TFPal &pal = Pal();
    if (!pal.GetNode(selectedNode_) || pal.NodeCount() <= 1)
        return;
    pal.DeleteNode(selectedNode_);
    selectedNode_ = 0;
    BuildGradientBitmap();
    RepaintGradientBoxes();
    ScheduleRecolor();
    ShowNodeValues();
}

// An index with no node leaves the selection as it is.
void TOptionsForm::SelectNode(int index)
{
    if (!Pal().GetNode(index))
        return;
    selectedNode_ = index;
    ShowNodeValues();
    RepaintGradientBoxes();
}

// Runs each time either menu is about to open. Insert is enabled below kMaxMenuNodes nodes. Delete
// needs at least two nodes and a selection, matching DeleteSelectedNode's own check. The point
// list shows one entry per node and bolds the selected one.
void TOptionsForm::UpdateNodeMenus()
{
    const int count = Pal().NodeCount();
    const bool selected = Pal().GetNode(selectedNode_) != nullptr;
    mnIns1->setEnabled(count < kMaxMenuNodes);
    mnDel1->setEnabled(count >= 2 && selected);
    mnCol1->setEnabled(selected);
    const QList<QAction *> items = UFpointsPopupMenu->actions();
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setVisible(i < count);
        QFont f = items[i]->font();
        f.setBold(i == selectedNode_);
        items[i]->setFont(f);
    }
}

// Keeps the node's position and replaces only r, g and b. A cancelled dialog gives an invalid
// colour and leaves the node unchanged.
void TOptionsForm::ChooseNodeColor()
{
    const TFPalNode *current = Pal().GetNode(selectedNode_);
    if (!current)
        return;
    TFPalNode n = *current;
    const QColor c = AskColor(QColor(n.r, n.g, n.b));
    if (!c.isValid())
        return;
    n.r = c.red();
    n.g = c.green();
    n.b = c.blue();
    Pal().SetNode(selectedNode_, n);
    BuildGradientBitmap();
    RepaintGradientBoxes();
    ScheduleRecolor();
}

// Takes the slider value 0..360 as the palette rotation. It then rebuilds the bitmap from Gradient
// and schedules a recolour.
void TOptionsForm::ShiftSliderChanged(int v)
{
    Pal().SetRotation(v);
    BuildGradientBitmap();
    RepaintGradientBoxes();
    ScheduleRecolor();
}

// The edit box is read-only, so its text is the running value. DensityStep applies the step to it,
// the result is shown again through DensityText, and it is stored in the palette as a float.
void TOptionsForm::DensitySpin(double step)
{
    const double v = DensityStep(Edit3->text(), step);
    Edit3->setText(DensityText(v));
    Pal().SetUFDensity(static_cast<float>(v));
    ScheduleRecolor();
}

void TOptionsForm::MappingChanged(int index)
{
    // Index -1 means no item is selected, and that leaves the mapping mode unchanged.
    if (index < 0)
        return;
    Pal().SetUFMappingMode(index);
    ScheduleRecolor();
}

// Refreshes the controls from the palette when the page is shown. It then makes the palette a
// gradient palette and schedules a recolour.
void TOptionsForm::GradientPageShown()
{
    const TFPal &pal = Pal();
    Edit3->setText(DensityText(pal.UFDensity));
    ShowNodeValues();
    {
        // Signals are blocked so that loading the stored mode does not call MappingChanged and
        // schedule a second recolour. A stored mode outside the combo's items shows no selection.
        const QSignalBlocker b(ComboBox4);
        ComboBox4->setCurrentIndex(pal.UFmappingMode >= 0 && pal.UFmappingMode < ComboBox4->count() ? pal.UFmappingMode : -1);
    }
    Pal().SetPaletteType(TFPal::ptGradient);
    BuildGradientBitmap();
    RepaintGradientBoxes();
    ScheduleRecolor();
}

void TOptionsForm::PickerToggled(bool down)
{
    // The owner enters or leaves pick mode. On release the flying line is removed from the boxes.
    owner_->SetColorPickMode(down);
    if (!down) {
        pickLine_ = -1;
        RepaintGradientBoxes();
    }
}

// Handles the picker events by code. Code 2 cancels, code 3 moves the flying line, and code 4
// inserts a node with the gradient colour at the picked position. Unknown codes are ignored.
void TOptionsForm::ColorPick(int code, long long position)
{
    switch (code) {
    case 2: {
        // The blocker keeps the unchecked button from running PickerToggled.
        const QSignalBlocker b(ClrPickerBtn);
        ClrPickerBtn->setChecked(false);
        pickLine_ = -1;
        RepaintGradientBoxes();
        break;
    }
    case 3:
        // The position is wrapped into gradient range before it is used as the line's x.
        pickLine_ = WrapGradientPosition(position);
        RepaintGradientBoxes();
        break;
    case 4: {
        const int p = WrapGradientPosition(position);
        TFPal &pal = Pal();
        const TPalColor g = pal.Gradient[static_cast<size_t>(p)];
        // The node takes the gradient colour at the picked position unchanged. It is inserted
        // after the node that InsertAfterFor picks for that position.
        pal.InsertNode(InsertAfterFor(pal.NodeList(), p), p, g.r, g.g, g.b);
        BuildGradientBitmap();
        {
            const QSignalBlocker b(ClrPickerBtn);
            ClrPickerBtn->setChecked(false);
        }
        pickLine_ = -1;
        RepaintGradientBoxes();
        ScheduleRecolor();
        nodeMode_ = NodeMode::None;
        break;
    }
    default:
        break;
    }
}
