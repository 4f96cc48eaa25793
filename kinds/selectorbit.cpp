/*
 * Runs a modal dialog where the user picks an orbit formula, edits its seed and parameter values,
 * iteration limit and view coordinates, and watches a small preview fractal re-render. One dialog
 * instance is created lazily and freed when the application shuts down. Execute stores the owner
 * and calls FormShow, which snapshots the preview's state and loads every control from it. It then
 * runs the modal loop and calls FormCloseQuery, which stops rendering, closes this dialog's
 * parameter plane and saves the placement. Edit texts reach the preview when focus leaves an edit
 * or on Select and Ctrl+Enter, while spin arrows, the wheel and the plane window each take their
 * own route to the preview or to the edits; Reset reloads the snapshot, and handlers run inside
 * RunGuarded.
 */
#include "kinds/selectorbit.h"

#include "app/customfractalform.h"
#include "app/editevents.h"
#include "app/mainsettings.h"
#include "app/fractalformhost.h"
#include "app/paintpanel.h"
#include "app/paramplane.h"
#include "app/screenplace.h"
#include "app/selecthelpers.h"
#include "app/zoombox.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/orbitfractal.h"
#include "engine/prompts.h"
#include "kinds/dialoghelpers.h"
#include "kinds/orbitform.h"
#include "platform/numtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

// The single dialog: set by Instance, cleared by FreeInstance, and cleared by the destructor only
// when the dialog being destroyed is this one.
TSelectOrbit *g_instance = nullptr;

// Iteration bounds shared by the spin box range, SpinEdit1Change, SpinEdit1Exit and the wheel
// handler in eventFilter.
constexpr int kMinIter = 4;
constexpr int kMaxIter = 1000000;

const char *const kPreviewHint =
    "Preview area.\r\nPress any mouse button and drag the picture.\r\n\r\nHow to center fractal ?\r\n zoom in and "
    "move fractal to get the best position\r\n repeat this steps up to five or six times.\r\n after this - zoom out "
    "same times as you zoom in.";
const char *const kPlaneHint =
    "Visual selection of the parameters \r\nEach little colored square in the big black window\r\ncorresponds to the "
    "one parameter of the fractal: Julie, \r\nP1, P2, P3 or P4. Drag the squares to change those \r\nparameters.";

// Coordinates: general format with 18 significant digits.
QString CoordText(long double v)
{
    return FloatToText(v);
}

// The font is copied from the new label and only its weight changes, so family and size stay those
// the label inherits from its parent.
QLabel *BoldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A 10x10 boxed swatch; autoFillBackground is needed for the palette's Window colour to be painted
// at all.
QFrame *ColourKey(const QColor &colour, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFixedSize(10, 10);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
    return f;
}

} // namespace

// Function-local static, built on first call and kept for the whole run, so the preview size and
// corner survive between openings; Left and Top of -100 mean no place has been stored yet.
TSelectOrbitPlacement &SelectOrbitPlacement()
{
    static TSelectOrbitPlacement placement;
    return placement;
}

// ---- the spin buttons ------------------------------------------------------------------------

TOrbitSpinButton::TOrbitSpinButton(int code, long double step, QWidget *parent)
    : QWidget(parent), Code(code), Step(step)
{
    // Two arrow buttons stacked with no margins or spacing, each 15x10.
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    Up = new QToolButton(this);
    Down = new QToolButton(this);
    Up->setArrowType(Qt::UpArrow);
    Down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {Up, Down}) {
        b->setFixedSize(15, 10);
        // Clicking an arrow leaves the keyboard focus where it was, so no focus-out reaches the
        // edit's filter and SpinClick reads the edit text as it currently stands.
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
    }
    // Up sends +Step and Down sends -Step; both carry Code so the dialog can find the matching
    // edit through EditOfCode.
    connect(Up, &QToolButton::clicked, this, [this] { emit Clicked(Code, Step); });
    connect(Down, &QToolButton::clicked, this, [this] { emit Clicked(Code, -Step); });
}

// ---- creation --------------------------------------------------------------------------------

TSelectOrbit *TSelectOrbit::Instance()
{
    // Created on first use; qAddPostRoutine makes QCoreApplication call FreeInstance while it is
    // destroyed.
    if (!g_instance) {
        g_instance = new TSelectOrbit;
        qAddPostRoutine(&TSelectOrbit::FreeInstance);
    }
    return g_instance;
}

void TSelectOrbit::FreeInstance()
{
    // The destructor already clears g_instance because it is this object; the assignment after it
    // covers the case where no instance was set.
    delete g_instance;
    g_instance = nullptr;
}

TSelectOrbit::TSelectOrbit(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select orbita"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The registered handle lets program messages (UM_DRAG_REFRESH, UM_DRAG_CLOSED) reach this
    // dialog and marks which parameter plane belongs to it.
    handle_ = RegisterWindow(this);
    BuildControls();
    // The preview; without it the dialog cannot be shown.
    try {
        // If construction throws, preview_ stays empty; every handler checks preview_ first and
        // returns early, so the controls stay inert.
        preview_ = std::make_unique<TOrbitFractal>(PaintBox1);
        preview_->Settings = &FractalSettings();
        preview_->NotifyWindow = 0;
    } catch (...) {
        preview_.reset();
    }
    // The stored small-preview choice is applied before adjustSize so the measured dialog size
    // already contains the chosen preview side.
    CheckBox4->setChecked(SelectOrbitPlacement().SmallPreview);
    SetPreviewSize(CheckBox4->isChecked());
    adjustSize();
    const TSelectOrbitPlacement &place = SelectOrbitPlacement();
    // Never placed: centre on the primary screen's available area, e.g. a 1920x1040 area at 0,0
    // and a 600x400 dialog give move(660, 320).
    if (place.Left == -100 && place.Top == -100) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->availableGeometry();
            move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
        }
    } else {
        RestorePlace(this, QPoint(place.Left, place.Top));
    }
}

TSelectOrbit::~TSelectOrbit()
{
    // Only a plane whose OwnerWindow is this dialog's handle is deleted; a plane opened by another
    // window is left alone.
    if (ParameterPlane && ParameterPlane->OwnerWindow == handle_)
        delete ParameterPlane.data();
    UnregisterWindow(handle_);
    // Stops the preview's render before preview_ itself is destroyed with the other members.
    if (preview_)
        preview_->Stop();
    // The guard keeps another live instance from losing its global pointer if some other
    // TSelectOrbit is destroyed.
    if (g_instance == this)
        g_instance = nullptr;
}

// Builds all controls. Value edits carry a "code" property (6 and 7 seed real and imag, 2 to 5 P1
// and P2 real and imag) that is passed straight to preview_->SetParam; coordinate edits use 1001
// to 1003.
void TSelectOrbit::BuildControls()
{
    auto *root = new QHBoxLayout(this);

    // The formula list.
    TabControl1 = new QTabWidget(this);
    FormulaList = new QListWidget;
    TabControl1->addTab(FormulaList, QStringLiteral("Formula list"));
    // List rows follow OrbitFormulaTable order, and each item keeps the formula's Number in
    // UserRole. FormulaListClick indexes the table by row and compares UserRole with GetNumber, so
    // both orders must stay the same.
    for (const TOrbitFormula &f : OrbitFormulaTable) {
        auto *item = new QListWidgetItem(f.NameText(), FormulaList);
        item->setData(Qt::UserRole, f.Number);
    }
    TabControl1->setMinimumWidth(200);
    root->addWidget(TabControl1);
    // Code that moves the selection (FormShow, FormulaListClick) blocks the list's signals so this
    // handler fires only for user clicks.
    connect(FormulaList, &QListWidget::currentRowChanged, this, [this](int row) {
        RunGuarded([&] { FormulaListClick(row); });
    });

    auto *right = new QVBoxLayout;
    root->addLayout(right);

    // Seed and parameters.
    auto *values = new QGridLayout;
    right->addLayout(values);
    auto makeEdit = [this](int code) {
        auto *e = new QLineEdit(this);
        e->setProperty("code", code);
        e->setFixedWidth(90);
        e->installEventFilter(this);
        return e;
    };
    // The filter is installed on the spin widget and on both arrows, so a wheel turn over any of
    // them reaches MouseWheel.
    auto makeSpin = [this](int code, long double step) {
        auto *s = new TOrbitSpinButton(code, step, this);
        connect(s, &TOrbitSpinButton::Clicked, this,
                [this](int c, long double delta) { RunGuarded([&] { SpinClick(c, delta); }); });
        for (QWidget *w : {static_cast<QWidget *>(s), static_cast<QWidget *>(s->Up), static_cast<QWidget *>(s->Down)})
            w->installEventFilter(this);
        return s;
    };
    Edit2 = makeEdit(6);
    Edit3 = makeEdit(7);
    Edit4 = makeEdit(2);
    Edit5 = makeEdit(3);
    Edit6 = makeEdit(4);
    Edit7 = makeEdit(5);
    // Each value gets a coarse (0.1) and a fine (0.01) spin with the same code, so both change the
    // same edit.
    SpinButton1 = makeSpin(6, 0.1L);
    SpinButton2 = makeSpin(7, 0.1L);
    SpinButton3 = makeSpin(2, 0.1L);
    SpinButton4 = makeSpin(3, 0.1L);
    SpinButton5 = makeSpin(4, 0.1L);
    SpinButton6 = makeSpin(5, 0.1L);
    SpinButton22 = makeSpin(6, 0.01L);
    SpinButton23 = makeSpin(7, 0.01L);
    SpinButton24 = makeSpin(2, 0.01L);
    SpinButton25 = makeSpin(3, 0.01L);
    SpinButton26 = makeSpin(4, 0.01L);
    SpinButton27 = makeSpin(5, 0.01L);

    auto seedRow = new QHBoxLayout;
    seedRow->addWidget(BoldLabel(QStringLiteral("Seed value:"), this));
    seedRow->addWidget(ColourKey(QColor(0, 255, 0), this)); // Panel5: lime
    seedRow->addStretch();
    values->addLayout(seedRow, 0, 0, 1, 7);
    Label9 = new QLabel(QStringLiteral("Real:"), this);
    Label12 = new QLabel(QStringLiteral("Imag:"), this);
    values->addWidget(Label9, 1, 0);
    values->addWidget(Edit2, 1, 1);
    values->addWidget(SpinButton1, 1, 2);
    values->addWidget(SpinButton22, 1, 3);
    values->addWidget(Label12, 1, 4);
    values->addWidget(Edit3, 1, 5);
    values->addWidget(SpinButton2, 1, 6);
    values->addWidget(SpinButton23, 1, 7);
    values->addWidget(BoldLabel(QStringLiteral("Parameters:"), this), 2, 0, 1, 7);

    // The edits and spins are created earlier and reparented into one row widget, so hiding the
    // row hides them all; the Real/Imag captions appear only on the first row.
    auto buildRow = [this](const QString &caption, const QColor &key, QLineEdit *re, TOrbitSpinButton *s1,
                           TOrbitSpinButton *s2, QLineEdit *im, TOrbitSpinButton *s3, TOrbitSpinButton *s4,
                           bool captions) {
        auto *row = new QWidget(this);
        auto *g = new QGridLayout(row);
        g->setContentsMargins(0, 0, 0, 0);
        if (captions) {
            g->addWidget(new QLabel(QStringLiteral("Real part:"), row), 0, 1);
            g->addWidget(new QLabel(QStringLiteral("Imag.part:"), row), 0, 4);
        }
        auto *cap = new QHBoxLayout;
        cap->addWidget(new QLabel(caption, row));
        cap->addWidget(ColourKey(key, row));
        g->addLayout(cap, 1, 0);
        for (QWidget *w : std::initializer_list<QWidget *>{re, s1, s2, im, s3, s4})
            w->setParent(row);
        g->addWidget(re, 1, 1);
        g->addWidget(s1, 1, 2);
        g->addWidget(s2, 1, 3);
        g->addWidget(im, 1, 4);
        g->addWidget(s3, 1, 5);
        g->addWidget(s4, 1, 6);
        return row;
    };
    P1Row = buildRow(QStringLiteral("P1:"), Qt::red, Edit4, SpinButton3, SpinButton24, Edit5, SpinButton4,
                     SpinButton25, true);
    P2Row = buildRow(QStringLiteral("P2:"), QColor(0xC0, 0xC0, 0xC0), Edit6, SpinButton5, SpinButton26, Edit7,
                     SpinButton6, SpinButton27, false);
    // A hidden row keeps its room, so the controls below stay where they are (under the mouse)
    // when another formula hides it.
    for (QWidget *row : {P1Row, P2Row}) {
        QSizePolicy policy = row->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row->setSizePolicy(policy);
    }
    values->addWidget(P1Row, 3, 0, 1, 8);
    values->addWidget(P2Row, 4, 0, 1, 8);

    // Iterations and flags.
    auto *flags = new QHBoxLayout;
    right->addLayout(flags);
    auto *iterLabel = new QLabel(QStringLiteral("Max &iterations:"), this);
    SpinEdit1 = new QSpinBox(this);
    // With keyboard tracking on, valueChanged fires on each typed digit; SpinEdit1Change ignores
    // values outside kMinIter..kMaxIter, and the final value is clamped in SpinEdit1Exit.
    SpinEdit1->setRange(kMinIter, kMaxIter);
    SpinEdit1->setSingleStep(10);
    SpinEdit1->setKeyboardTracking(true);
    SpinEdit1->setToolTip(QStringLiteral("Numbers 1'000'000 and greater IS NOT RECOMMENDED !!!"));
    SpinEdit1->installEventFilter(this);
    ClampOnLeaving(SpinEdit1);
    iterLabel->setBuddy(SpinEdit1);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { RunGuarded([&] { SpinEdit1Change(v); }); });
    connect(SpinEdit1, &QSpinBox::editingFinished, this, [this] { RunGuarded([&] { SpinEdit1Exit(); }); });
    CheckBox2 = new QCheckBox(QStringLiteral("I&nverted"), this);
    // Toggling sends code 9 to SetParam in CheckBox2Click.
    CheckBox2->setToolTip(QString::fromUtf8("Switch the \u00ABSeed\u00BB value between [seed] and 1/[seed]"));
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { RunGuarded([&] { CheckBox2Click(); }); });
    CheckBox1 = new QCheckBox(QStringLiteral("Quick calculation"), this);
    CheckBox1->setToolTip(DialogHint("Quick calculation: image will be repainted rarely.\r\nSlow calculation: every point "
                               "will be drawn."));
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { RunGuarded([&] { CheckBox1Click(); }); });
    flags->addWidget(iterLabel);
    flags->addWidget(SpinEdit1);
    flags->addWidget(CheckBox2);
    flags->addWidget(CheckBox1);
    flags->addStretch();

    // Coordinates and the preview.
    auto *lower = new QHBoxLayout;
    right->addLayout(lower);
    auto *coords = new QGroupBox(QStringLiteral(" Coordinates: "), this);
    auto *cg = new QGridLayout(coords);
    auto coordEdit = [this](int code) {
        auto *e = new QLineEdit(this);
        e->setProperty("code", code);
        e->setMaxLength(32);
        e->installEventFilter(this);
        return e;
    };
    // Codes 1001, 1002 and 1003 pick X, Y or W in CoordinateEditExit; only 1003 must be positive.
    Edit28 = coordEdit(1001);
    Edit29 = coordEdit(1002);
    Edit30 = coordEdit(1003);
    // The & marks the mnemonic; setBuddy sends Alt+X, Alt+Y or Alt+W to the matching edit.
    const char *captions[] = {"&X =", "&Y =", "&W="};
    QLineEdit *edits[] = {Edit28, Edit29, Edit30};
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(QString::fromLatin1(captions[i]), coords);
        l->setBuddy(edits[i]);
        cg->addWidget(l, i, 0);
        cg->addWidget(edits[i], i, 1);
    }
    CheckBox5 = new QCheckBox(QStringLiteral(" const: "), coords);
    CheckBox5->setToolTip(
        DialogHint("Preserve coordinates\r\n(prevents changing when new fractal-set selected or compiled)"));
    cg->addWidget(CheckBox5, 3, 1);
    lower->addWidget(coords);

    auto *previewColumn = new QVBoxLayout;
    lower->addLayout(previewColumn);
    // Grey frame around the preview; SetPreviewSize sets its size and places PaintBox1 inside it
    // at (4,4).
    Panel2 = new QFrame(this);
    Panel2->setAutoFillBackground(true);
    QPalette grey = Panel2->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    Panel2->setPalette(grey);
    PaintBox1 = new TPaintPanel(Panel2);
    PaintBox1->setToolTip(DialogHint(kPreviewHint));
    PaintBox1->setCursor(Qt::SizeAllCursor);
    PaintBox1->installEventFilter(this);
    // Painting is delegated so a drag can draw a shifted picture without re-rendering.
    PaintBox1->OnPaint = [this](TPaintPanel *, QPainter &painter) { PaintPreview(painter); };
    previewColumn->addWidget(Panel2);
    auto *zoomRow = new QHBoxLayout;
    Button4 = new QPushButton(QStringLiteral("+"), this);
    Button5 = new QPushButton(QStringLiteral("-"), this);
    Button4->setToolTip(QStringLiteral("Zoom in"));
    Button5->setToolTip(QStringLiteral("Zoom out"));
    // The tag values match ZoomButtonClick: 1 zooms in, 2 zooms out.
    Button4->setProperty("tag", 1);
    Button5->setProperty("tag", 2);
    connect(Button4, &QPushButton::clicked, this, [this] { RunGuarded([&] { ZoomButtonClick(1); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { RunGuarded([&] { ZoomButtonClick(2); }); });
    CheckBox4 = new QCheckBox(this);
    CheckBox4->setToolTip(
        DialogHint("When checked - preview area is 96x96\r\nWhen unchecked - preview area is 128x128"));
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { RunGuarded([&] { CheckBox4Click(); }); });
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("P"));
    SpeedButton1->setCheckable(true);
    SpeedButton1->setToolTip(DialogHint(kPlaneHint));
    // clicked(bool) passes the button's new checked state, which is what SpeedButton1Click acts
    // on.
    connect(SpeedButton1, &QToolButton::clicked, this, [this](bool down) { RunGuarded([&] { SpeedButton1Click(down); }); });
    for (QWidget *w : std::initializer_list<QWidget *>{Button4, Button5, CheckBox4, SpeedButton1})
        zoomRow->addWidget(w);
    previewColumn->addLayout(zoomRow);
    previewColumn->addStretch();

    // The closing buttons.
    auto *buttons = new QHBoxLayout;
    right->addLayout(buttons);
    Button1 = new QPushButton(QStringLiteral("&Select"), this);
    Button1->setToolTip(QStringLiteral("Also [Ctrl+Enter] keys"));
    AsNewBtn = new QPushButton(QStringLiteral("Open as new"), this);
    ResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    ResetBtn->setToolTip(QStringLiteral("Clear all changes and return to source image"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    // No button is default or auto-default, so Enter always reaches keyPressEvent instead of
    // silently pressing a button.
    for (QPushButton *b : {Button4, Button5, Button1, AsNewBtn, ResetBtn, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Select, Reset and Cancel take no focus when clicked: leaving an edit with a refused text
    // would bring its error box up before the button could act, on every click.
    for (QPushButton *b : {Button1, ResetBtn, Button2})
        b->setFocusPolicy(Qt::TabFocus);
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([&] { SelectClick(); }); });
    // Cancel rejects directly, with no leave-edit step, so a refused text never blocks closing.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResetBtn, &QPushButton::clicked, this, [this] { RunGuarded([&] { ResetBtnClick(); }); });
    connect(AsNewBtn, &QPushButton::clicked, this, [this] { RunGuarded([&] { AsNewBtnClick(); }); });
    buttons->addStretch();
    for (QPushButton *b : {Button1, AsNewBtn, ResetBtn, Button2})
        buttons->addWidget(b);
    // With SetFixedSize the dialog follows its layout's size hint, so a change of preview size or
    // of hidden rows resizes the window.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// ---- showing and closing ------------------------------------------------------------------------

bool TSelectOrbit::Execute(TCustomFractalForm *owner)
{
    // The owner is stored before FormShow; FormCloseQuery runs after the modal loop whether the
    // result is Accepted or not.
    owner_ = owner;
    FormShow();
    const int result = RunModal(*this);
    FormCloseQuery();
    return result == QDialog::Accepted;
}

void TSelectOrbit::FormShow()
{
    if (!preview_)
        return;
    preview_->Stop();
    // The snapshot taken here is what ResetBtnClick restores.
    shownState_ = preview_->SaveStreamBytes();
    {
        // Up unless this dialog's plane is open (Reset keeps it).
        const QSignalBlocker block(SpeedButton1);
        // Signals are blocked so restoring the check state does not open or close a plane.
        SpeedButton1->setChecked(ParameterPlane && ParameterPlane->OwnerWindow == handle_);
    }
    dragging_ = false;
    dragStopped_ = false;
    dragOffset_ = QPoint();
    {
        // Clearing the row first leaves nothing selected when the preview's number is in no item;
        // the loop keeps the last matching row.
        const QSignalBlocker block(FormulaList);
        FormulaList->setCurrentRow(-1);
        for (int i = 0; i < FormulaList->count(); ++i)
            if (FormulaList->item(i)->data(Qt::UserRole).toInt() == preview_->GetNumber())
                FormulaList->setCurrentRow(i);
    }
    {
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setValue(preview_->GetMaxIter());
    }
    // setChecked does not emit clicked, so CheckBox2Click is not run here.
    CheckBox2->setChecked(preview_->Params.Inverted);
    const TFormulaParams &P = preview_->Params;
    ShowValue(Edit4, P.P1real);
    ShowValue(Edit5, P.P1imag);
    ShowValue(Edit6, P.P2real);
    ShowValue(Edit7, P.P2imag);
    ShowValue(Edit2, P.PJreal);
    ShowValue(Edit3, P.PJimag);
    CheckBox1->setChecked(P.IFSquick);
    // Removes any error or white background left by CoordinateEditExit.
    for (QLineEdit *e : {Edit28, Edit29, Edit30})
        e->setStyleSheet(QString());
    SetPreviewSize(CheckBox4->isChecked());
    ShowFormulaControls();
    // Starts a render with everything loaded; earlier steps stopped it.
    preview_->Calculate();
}

void TSelectOrbit::FormCloseQuery()
{
    if (preview_)
        preview_->Stop();
    // A drag in progress at close: release the grab and pop the override cursor that
    // PreviewMouseDown pushed, keeping push and pop balanced.
    if (dragging_) {
        dragging_ = false;
        PaintBox1->releaseMouse();
        QGuiApplication::restoreOverrideCursor();
    }
    if (ParameterPlane && ParameterPlane->OwnerWindow == handle_)
        ParameterPlane->close();
    TSelectOrbitPlacement &place = SelectOrbitPlacement();
    place.SmallPreview = CheckBox4->isChecked();
    // StoredPlace gives the corner stored for the next opening, read by the constructor.
    const QPoint corner = StoredPlace(this);
    place.Left = corner.x();
    place.Top = corner.y();
}

// ---- the formula ---------------------------------------------------------------------------------

void TSelectOrbit::ShowFormulaControls()
{
    // TakeRowFlags runs first so the preview's flags match the formula before the rows are shown.
    if (!preview_)
        return;
    TakeRowFlags();
    const TOrbitFormula &f = preview_->Formula;
    const int pairs = f.Pairs;
    // Seed decides whether the seed row is enabled; Pairs decides visible rows: 0 hides both, 1
    // shows P1, 2 or more show both.
    const bool seed = f.Seed != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{Label9, Edit2, SpinButton1, SpinButton22, Label12, Edit3,
                                                       SpinButton2, SpinButton23})
        w->setEnabled(seed);
    P1Row->setVisible(pairs >= 1);
    P2Row->setVisible(pairs >= 2);
    ShowCoordinates();
    SendDragRefresh();
}

// Requires a non-null preview_; both callers check it before calling.
void TSelectOrbit::TakeRowFlags()
{
    const TOrbitFormula &f = preview_->Formula;
    preview_->ShownParamCount = f.Pairs;
    preview_->ShownFnCount = 0;
    const bool seed = f.Seed != 0;
    // JulieSet changes only with a stop first, and only when it differs, so an unchanged flag does
    // not interrupt a render.
    if (preview_->Params.JulieSet != seed) {
        // The maps read the flag while they draw.
        preview_->Stop();
        preview_->Params.JulieSet = seed;
    }
}

void TSelectOrbit::FormulaListClick(int row)
{
    // Rejects rows outside both the table and the list, including -1 when the selection is
    // cleared.
    if (!preview_ || row < 0 || row >= kOrbitFormulaCount || row >= FormulaList->count())
        return;
    const int id = FormulaList->item(row)->data(Qt::UserRole).toInt();
    // Picking the formula already shown does nothing, so its view and values are kept.
    if (id == preview_->GetNumber())
        return;
    if (FormulaList->currentRow() != row) {
        const QSignalBlocker block(FormulaList);
        FormulaList->setCurrentRow(row);
    }
    // The row indexes the table directly, relying on the list built in table order.
    const TOrbitFormula &f = OrbitFormulaTable[static_cast<size_t>(row)];
    preview_->Stop();
    preview_->SetOrbitFormula(f);
    TakeRowFlags();
    // With "const" checked the current view is kept under the new formula id; otherwise the
    // formula's own X, Y and W are used.
    if (CheckBox5->isChecked())
        preview_->SetView(id, preview_->ViewX, preview_->ViewY, preview_->ViewW);
    else
        preview_->SetView(id, f.X, f.Y, f.W);
    ShowFormulaControls();
}

// ---- values ------------------------------------------------------------------------------------

void TSelectOrbit::ShowValue(QLineEdit *edit, long double value)
{
    // Formats through the printf pattern FloatFormat after converting long double to double;
    // trimmed drops any padding the pattern adds.
    edit->setText(QString::asprintf(FloatFormat.toLatin1().constData(), static_cast<double>(value)).trimmed());
}

void TSelectOrbit::ShowCoordinates()
{
    if (!preview_)
        return;
    Edit28->setText(CoordText(preview_->ViewX));
    Edit29->setText(CoordText(preview_->ViewY));
    Edit30->setText(CoordText(preview_->ViewW));
    // Cursor at 0 keeps the leading digits visible in long 18-digit texts.
    for (QLineEdit *e : {Edit28, Edit29, Edit30})
        e->setCursorPosition(0);
}

// Only the six value edits are searched; a coordinate code or the code 0 of a widget without the
// property gives nullptr.
QLineEdit *TSelectOrbit::EditOfCode(int code) const
{
    for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        if (e->property("code").toInt() == code)
            return e;
    return nullptr;
}

// Empty or unreadable text counts as 0, then it is clamped to -10000..10000 and magnitudes below
// 0.0001 become 0: "abc" gives 0, "12345" gives 10000, "0.00005" gives 0, and "-3.5" stays.
void TSelectOrbit::ValueEditExit(QLineEdit *edit)
{
    if (!preview_ || !edit)
        return;
    QString text = edit->text();
    if (text.trimmed().isEmpty())
        text = QStringLiteral("0");
    long double v = 0;
    if (!TextToFloat(text, v) || !std::isfinite(v))
        v = 0;
    if (v < -10000)
        v = -10000;
    else if (v > 10000)
        v = 10000;
    else if (std::fabs(v) < 0.0001L)
        v = 0;
    ShowValue(edit, v);
    preview_->SetParam(edit->property("code").toInt(), FloatToText(v));
    SendDragRefresh();
}

// The edit's current text plus the step becomes the new value, with empty or unreadable text as 0:
// "1.25" with the coarse up step gives 1.35, an empty edit gives 0.1.
void TSelectOrbit::SpinClick(int code, long double delta)
{
    QLineEdit *edit = EditOfCode(code);
    if (!preview_ || !edit)
        return;
    QString text = edit->text();
    if (text.trimmed().isEmpty())
        text = QStringLiteral("0");
    long double v = 0;
    if (!TextToFloat(text, v) || !std::isfinite(v))
        v = 0;
    v += delta;
    ShowValue(edit, v);
    preview_->SetParam(code, FloatToText(v));
    SendDragRefresh();
}

// Values typed outside the range are ignored until the edit is left.
void TSelectOrbit::SpinEdit1Change(int value)
{
    if (preview_ && value >= kMinIter && value <= kMaxIter)
        preview_->SetMaxIter(value);
}

void TSelectOrbit::SpinEdit1Exit()
{
    // The corrected value is written with signals blocked so SpinEdit1Change does not run as well;
    // SetMaxIter is then called once.
    const int v = std::clamp(SpinEdit1->value(), kMinIter, kMaxIter);
    if (v != SpinEdit1->value()) {
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setValue(v);
    }
    if (preview_)
        preview_->SetMaxIter(v);
}

void TSelectOrbit::CheckBox1Click()
{
    // An unchanged state does nothing; a change needs a stop, the new flag, then a fresh render.
    if (!preview_ || CheckBox1->isChecked() == preview_->Params.IFSquick)
        return;
    preview_->Stop();
    preview_->Params.IFSquick = CheckBox1->isChecked();
    preview_->Calculate();
}

void TSelectOrbit::CheckBox2Click()
{
    if (preview_)
        preview_->SetParam(9, CheckBox2->isChecked());
}

// ---- the parameter plane ------------------------------------------------------------------------

void TSelectOrbit::SpeedButton1Click(bool down)
{
    // Pressed with no preview: the button is raised again without signals and no plane is made.
    if (down) {
        if (!preview_) {
            const QSignalBlocker block(SpeedButton1);
            SpeedButton1->setChecked(false);
            return;
        }
        // Any open plane, even another window's, is closed first, so a single plane exists; the
        // new one belongs to handle_ and reports dragged values through SetParamEdits.
        if (ParameterPlane)
            ParameterPlane->close();
        ParameterPlane = TDragForm::CreateForFractal(
            preview_.get(), [this](int kind, long double re, long double im) { SetParamEdits(kind, re, im); },
            handle_, this);
        ParameterPlane->show();
        SendDragRefresh();
    } else if (ParameterPlane) {
        ParameterPlane->close();
    }
}

// Kind 0 fills the P1 edits, 1 the P2 edits and 4 the seed edits; other kinds are ignored. Only
// the edit texts change here, e.g. 0.5 shows as "0.5000".
void TSelectOrbit::SetParamEdits(int kind, long double re, long double im)
{
    QLineEdit *pair[2] = {nullptr, nullptr};
    if (kind == 0)
        pair[0] = Edit4, pair[1] = Edit5;
    else if (kind == 1)
        pair[0] = Edit6, pair[1] = Edit7;
    else if (kind == 4)
        pair[0] = Edit2, pair[1] = Edit3;
    else
        return;
    pair[0]->setText(FormatTrimmed(QStringLiteral("%10.4f"), re));
    pair[1]->setText(FormatTrimmed(QStringLiteral("%10.4f"), im));
}

void TSelectOrbit::SendDragRefresh()
{
    // Tells the plane to redraw its markers after a value or formula change; nothing is sent when
    // no plane is open.
    if (ParameterPlane)
        SendUmMessage(HandleOfWindow(ParameterPlane.data()), UM_DRAG_REFRESH);
}

bool TSelectOrbit::event(QEvent *event)
{
    // The plane reports its closing; the button goes up with signals blocked so SpeedButton1Click
    // does not run.
    if (UmEvent *m = AsUmEvent(event)) {
        if (m->message() == UM_DRAG_CLOSED) {
            const QSignalBlocker block(SpeedButton1);
            SpeedButton1->setChecked(false);
            return true;
        }
    }
    return QDialog::event(event);
}

// Returns false only for a refused text, which makes SelectClick keep the dialog open. Commas
// become points first, so "0,25" gives 0.25; empty text changes nothing; a width of "-1" or "0" is
// refused, tinted and refocused.
bool TSelectOrbit::CoordinateEditExit(QLineEdit *edit)
{
    if (!preview_ || !edit)
        return true;
    QString text = edit->text();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.trimmed().isEmpty())
        return true;
    const int code = edit->property("code").toInt();
    long double v = 0;
    // A width must be a positive finite number; every coordinate a finite one.
    const bool ok = TextToFloat(text, v) && std::isfinite(v) && (code != 1003 || v > 0);
    if (!ok) {
        edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(255, 225, 225); }"));
        prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Error in numeric !"), PromptIcon::Error,
                          PromptButtons::Ok);
        edit->setFocus();
        return false;
    }
    // Only the edited coordinate is replaced; the other two come from the preview's current view.
    long double x = preview_->ViewX, y = preview_->ViewY, w = preview_->ViewW;
    if (code == 1001)
        x = v;
    else if (code == 1002)
        y = v;
    else
        w = v;
    preview_->SetCoords(x, y, w);
    // White replaces the error tint once a text is accepted.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: white; }"));
    return true;
}

// ---- the preview --------------------------------------------------------------------------------

void TSelectOrbit::ZoomButtonClick(int tag)
{
    // Zooms about the preview's centre. With X=-2, W=4 and centre cx=0, zooming in gives X=-1, W=2
    // and zooming out gives X=-4, W=8; the centre stays 0 in both.
    if (!preview_)
        return;
    long double cx = 0, cy = 0;
    preview_->PixelToPoint(preview_->Width / 2.0L, preview_->Height / 2.0L, cx, cy);
    const long double X = preview_->ViewX, Y = preview_->ViewY, W = preview_->ViewW;
    if (tag == 1)
        preview_->SetCoords(X + (cx - X) / 2, Y - (Y - cy) / 2, W / 2);
    else
        preview_->SetCoords(X - (cx - X), Y + (Y - cy), 2 * W);
    ShowCoordinates();
    // The field is refilled from the preview with signals blocked, so SpinEdit1Change does not
    // echo the value back.
    const QSignalBlocker block(SpinEdit1);
    SpinEdit1->setValue(preview_->GetMaxIter());
}

void TSelectOrbit::SetPreviewSize(bool small)
{
    // The panel is side+9 square around a side-by-side picture at (4,4): 105 for the small
    // preview, 137 for the large one.
    const int side = small ? 96 : 128;
    Panel2->setFixedSize(side + 9, side + 9);
    PaintBox1->setGeometry(4, 4, side, side);
    if (preview_)
        preview_->SetSize(side, side);
}

void TSelectOrbit::CheckBox4Click()
{
    SetPreviewSize(CheckBox4->isChecked());
    // The new size needs a fresh render.
    if (preview_)
        preview_->Calculate();
}

void TSelectOrbit::PaintPreview(QPainter &painter)
{
    if (!preview_)
        return;
    // During a drag the last picture is drawn shifted by the offset and the uncovered strips are
    // painted black, with no new render.
    if (dragging_ && !dragOffset_.isNull()) {
        painter.save();
        painter.translate(dragOffset_);
        preview_->DrawToDC(&painter);
        painter.restore();
        for (const QRect &r : PanStrips(dragOffset_.x(), dragOffset_.y(), PaintBox1->width(), PaintBox1->height()))
            painter.fillRect(r, Qt::black);
        return;
    }
    preview_->DrawToDC(&painter);
}

// Any button, or a double click, starts a drag; grabMouse keeps move and release events coming
// when the pointer leaves the panel.
void TSelectOrbit::PreviewMouseDown(QPoint pos)
{
    if (dragging_)
        return;
    dragging_ = true;
    dragStopped_ = false;
    dragStart_ = pos;
    dragOffset_ = QPoint();
    QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    PaintBox1->grabMouse();
}

void TSelectOrbit::PreviewMouseMove(QPoint pos)
{
    if (!dragging_ || !preview_)
        return;
    // The first move stops a running render; dragStopped_ records it so a release without a pan
    // can restart it.
    if (preview_->IsRunning()) {
        preview_->Stop();
        dragStopped_ = true;
    }
    dragOffset_ = pos - dragStart_;
    PaintBox1->update();
}

void TSelectOrbit::PreviewMouseUp(QPoint pos)
{
    if (!dragging_)
        return;
    QGuiApplication::restoreOverrideCursor();
    PaintBox1->releaseMouse();
    dragging_ = false;
    dragOffset_ = QPoint();
    const int dx = pos.x() - dragStart_.x(), dy = pos.y() - dragStart_.y();
    // Moves of 2 pixels or less are not a pan. One pixel is ViewW/(Width-1): with ViewW 4 and
    // Width 128, a 20-pixel drag to the right pans x by about -0.63. Only X and Y change, so only
    // those edits are rewritten.
    if (preview_ && (std::abs(dx) > 2 || std::abs(dy) > 2)) {
        const long double p = preview_->Width > 1 ? preview_->ViewW / (preview_->Width - 1) : 0;
        preview_->Pan((dragStart_.x() - pos.x()) * p, (dragStart_.y() - pos.y()) * p);
        Edit28->setText(CoordText(preview_->ViewX));
        Edit29->setText(CoordText(preview_->ViewY));
    } else if (preview_ && dragStopped_) {
        // The drag stopped the render without moving the view: finish the picture.
        preview_->Calculate();
    }
    dragStopped_ = false;
    PaintBox1->update();
}

// Over the preview the view shrinks or grows by k pixels on each side: 2 with Shift (checked
// first), 8 with Ctrl, else 4. With width 128 and ViewW 4, zooming in at k=4 adds about 0.126 to X
// and removes about 0.252 from W.
bool TSelectOrbit::MouseWheel(int delta, Qt::KeyboardModifiers mods, QPoint global)
{
    if (!preview_ || delta == 0)
        return false;
    if (PaintBox1->rect().contains(PaintBox1->mapFromGlobal(global))) {
        if (!MainSettings().WheelForZoom)
            return false;
        const int k = (mods & Qt::ShiftModifier) ? 2 : (mods & Qt::ControlModifier) ? 8 : 4;
        const long double p = PaintBox1->width() > 1 ? preview_->ViewW / (PaintBox1->width() - 1) : 0;
        const long double X = preview_->ViewX, Y = preview_->ViewY, W = preview_->ViewW;
        if (delta > 0)
            preview_->SetCoords(X + k * p, Y - k * p, W - 2 * k * p);
        else
            preview_->SetCoords(X - k * p, Y + k * p, W + 2 * k * p);
        ShowCoordinates();
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setValue(preview_->GetMaxIter());
        return true;
    }
    // Outside the preview, the wheel steps a value only when the wheel-for-numbers setting is on.
    if (!MainSettings().WheelForNumbers)
        return false;
    // Each control is paired with the spin whose step the wheel uses: over an edit the coarse 0.1
    // step, over a spin that spin's own step.
    const std::initializer_list<std::pair<QWidget *, TOrbitSpinButton *>> order = {
        {Edit2, SpinButton1},        {SpinButton1, SpinButton1},  {SpinButton22, SpinButton22},
        {Edit3, SpinButton2},        {SpinButton2, SpinButton2},  {SpinButton23, SpinButton23},
        {Edit4, SpinButton3},        {SpinButton3, SpinButton3},  {SpinButton24, SpinButton24},
        {Edit5, SpinButton4},        {SpinButton4, SpinButton4},  {SpinButton25, SpinButton25},
        {Edit6, SpinButton5},        {SpinButton5, SpinButton5},  {SpinButton26, SpinButton26},
        {Edit7, SpinButton6},        {SpinButton6, SpinButton6},  {SpinButton27, SpinButton27},
    };
    for (const auto &[control, spin] : order) {
        // Hidden rows keep their room, so hidden or disabled controls are skipped explicitly or
        // they would catch the wheel.
        if (!control->isVisibleTo(this) || !control->isEnabled())
            continue;
        if (control->rect().contains(control->mapFromGlobal(global))) {
            SpinClick(spin->Code, delta > 0 ? spin->Step : -spin->Step);
            return true;
        }
    }
    return false;
}

// ---- reset and open as new ------------------------------------------------------------------------

void TSelectOrbit::ResetBtnClick()
{
    // Needs both a preview and the snapshot taken by FormShow.
    if (!preview_ || shownState_.isEmpty())
        return;
    preview_->Stop();
    preview_->LoadStreamBytes(shownState_);
    // FormShow reloads every control from the restored state and takes a new snapshot; the plane
    // button stays as it is.
    FormShow();
}

void TSelectOrbit::AsNewBtnClick()
{
    if (!preview_)
        return;
    // Creates and shows a new orbit window, then copies the preview into its document with default
    // sign options and no comment; this dialog stays open.
    TCustomFractalForm *form = T_OrbitaForm::Class().Create();
    auto *orbit = static_cast<T_OrbitaForm *>(form);
    TOrbitFractal *d = orbit->OrbitDocument();
    FractalFormHost().ShowNewWindow(form);
    // Without a document the new window is shown but nothing is copied.
    if (!d)
        return;
    d->Assign(*preview_);
    d->KeepViewCentre(300, 300, d->Width, d->Height);
    d->Sign = DefaultSignOptions;
    d->Comment.clear();
    d->Calculate();
}

// ---- keys and events ------------------------------------------------------------------------------

bool TSelectOrbit::ApplyFocusedEdit()
{
    // Select and Ctrl+Enter do not move the focus, so the focused edit's leave step is run here;
    // only a refused coordinate returns false.
    QWidget *focus = focusWidget();
    if (focus == Edit28 || focus == Edit29 || focus == Edit30)
        return CoordinateEditExit(static_cast<QLineEdit *>(focus));
    // The EditOfCode check limits this to the six value edits; the line edit inside SpinEdit1 has
    // no code and falls through to the spin box branch.
    if (auto *e = qobject_cast<QLineEdit *>(focus); e && EditOfCode(e->property("code").toInt()) == e)
        ValueEditExit(e);
    else if (focus == SpinEdit1 || (focus && SpinEdit1->isAncestorOf(focus)))
        SpinEdit1Exit();
    return true;
}

void TSelectOrbit::SelectClick()
{
    if (ApplyFocusedEdit())
        accept();
}

void TSelectOrbit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget *focus = focusWidget();
        // Plain Enter on a focused push button clicks it; on any other button, such as a check
        // box, it does nothing; otherwise, or with Ctrl, Select runs.
        if (!(event->modifiers() & Qt::ControlModifier)) {
            if (auto *b = qobject_cast<QAbstractButton *>(focus)) {
                if (qobject_cast<QPushButton *>(b))
                    b->click();
                return;
            }
        }
        RunGuarded([&] { SelectClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSelectOrbit::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // FollowApplicationMinimize is called after the base handling for each change event.
    FollowApplicationMinimize(this, event);
}

void TSelectOrbit::wheelEvent(QWheelEvent *event)
{
    bool used = false;
    // Wheel events over parts with no filter land here and get the same MouseWheel handling.
    RunGuarded([&] { used = MouseWheel(event->angleDelta().y(), event->modifiers(), event->globalPosition().toPoint()); });
    if (used)
        event->accept();
    else
        QDialog::wheelEvent(event);
}

bool TSelectOrbit::eventFilter(QObject *watched, QEvent *event)
{
    // Every preview mouse event is consumed and routed to the drag handlers.
    if (watched == PaintBox1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            RunGuarded([&] { PreviewMouseDown(static_cast<QMouseEvent *>(event)->position().toPoint()); });
            return true;
        case QEvent::MouseMove:
            RunGuarded([&] { PreviewMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint()); });
            return true;
        case QEvent::MouseButtonRelease:
            RunGuarded([&] { PreviewMouseUp(static_cast<QMouseEvent *>(event)->position().toPoint()); });
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        if (watched == SpinEdit1) {
            // The iteration field's own steps: 10, 25 with Ctrl, 5 with Shift.
            const int delta = w->angleDelta().y();
            if (delta != 0) {
                const int step = (w->modifiers() & Qt::ShiftModifier) ? 5 : (w->modifiers() & Qt::ControlModifier) ? 25 : 10;
                // setValue is not blocked here, so valueChanged runs SpinEdit1Change with the
                // clamped value; the event is consumed even when delta is 0.
                SpinEdit1->setValue(std::clamp(SpinEdit1->value() + (delta > 0 ? step : -step), kMinIter, kMaxIter));
            }
            return true;
        }
        bool used = false;
        RunGuarded([&] { used = MouseWheel(w->angleDelta().y(), w->modifiers(), w->globalPosition().toPoint()); });
        if (used)
            return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        const bool coordinate = edit == Edit28 || edit == Edit29 || edit == Edit30;
        // Returning false lets the edit handle its own focus loss after the leave step.
        if (event->type() == QEvent::FocusOut) {
            // Leaving the edit inside the dialog, not another window or a popup taking the focus.
            if (!LeavesEdit(event))
                return false;
            RunGuarded([&] {
                if (coordinate)
                    CoordinateEditExit(edit);
                else
                    ValueEditExit(edit);
            });
            return false;
        }
        if (!coordinate && event->type() == QEvent::KeyPress) {
            // The numeric key filter: digits, one "-", one decimal separator, and the editing keys.
            QChar c;
            // Keys with no typed character, such as arrows or Backspace, pass through unfiltered.
            if (!TypedCharacter(event, c))
                return false;
            if (c.isDigit())
                return false;
            if (c == QLatin1Char('-') && !edit->text().contains(QLatin1Char('-')))
                return false;
            // Only '.' is accepted as the separator in value edits; a comma is swallowed, unlike
            // the coordinate edits, which take any key and convert commas on leaving.
            if (c == QLatin1Char('.') && !edit->text().contains(QLatin1Char('.')))
                return false;
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
