/*
 * Runs the modal dialog in which a fractal formula, its parameters, view and filter are chosen,
 * all edited live on a small preview document (Preview). FormShow copies the preview's state into
 * the controls and snapshots it for Reset; each control then writes back through SetParam, SetView
 * or SetCoords, which re-renders the preview. Choosing a tree item is debounced by a 50 ms
 * single-shot timer before FrmTreeChange applies it. An event filter on every child routes wheel
 * steps, typed-character filtering, value commits on leaving an edit, and panning by dragging the
 * preview. Execute runs FormShow, the modal loop and FormCloseQuery in that order; one instance is
 * made on demand, freed at quit, and exposed through the IEscapeTimeDialogs service.
 */
#include "app/selectform.h"

#include "app/customfractalform.h"
#include "app/editevents.h"
#include "app/filterconfigform.h"
#include "app/fractalformhost.h"
#include "app/mainsettings.h"
#include "app/modaldialogs.h"
#include "app/mandelform.h"
#include "app/paintpanel.h"
#include "app/paramplane.h"
#include "app/pluginpage.h"
#include "app/screenplace.h"
#include "app/services.h"
#include "app/spinbutton.h"
#include "app/userformulapage.h"
#include "engine/colornormalizator.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "kernels/complexfn.h"
#include "kernels/filtertable.h"
#include "kernels/formulatable.h"
#include "kernels/orbittransforms.h"
#include "platform/numtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

// The single dialog, created lazily by SelectionDialog and deleted and cleared by
// FreeSelectionDialog.
TSelectForm *SelectForm = nullptr;

namespace {

// On leaves it holds the formula number; group nodes hold -1, which FrmTreeChange ignores.
constexpr int kNumberRole = Qt::UserRole;
// Set only on group nodes, as the group number in text; FormCloseQuery reads it back with toInt.
constexpr int kGroupRole = Qt::UserRole + 1;
// Light red base shown while a coordinate edit holds refused text; RefreshCoordEdits and a
// successful CoordEditExit set it back to white.
const QColor kErrorColour(255, 225, 225);

// Side in pixels of the square preview; Panel1 is 9 pixels larger to hold the 2-pixel sunken frame
// and the preview's offset of 4.
int PreviewSide(bool small) { return small ? 96 : 128; }

void SetEditColour(QLineEdit *edit, const QColor &colour)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

} // namespace

// ---- creation ------------------------------------------------------------------------------

TSelectForm::TSelectForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select fractal:"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // handle_ is passed to the parameter plane as its owner and unregistered in the destructor.
    handle_ = RegisterWindow(this);
    // Every current-item change restarts this timer, so moving through the tree with the arrow
    // keys applies only the item still current after 50 ms; FlushTreeChange forces a pending one.
    treeTimer_.setSingleShot(true);
    treeTimer_.setInterval(50);
    connect(&treeTimer_, &QTimer::timeout, this, &TSelectForm::FrmTreeChange);

    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    top->addLayout(left, 1);
    top->addLayout(right);

    // Pages.
    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setUsesScrollButtons(false); // all three page tabs in full
    FrmTree = new QTreeWidget();
    FrmTree->setHeaderHidden(true);
    FrmTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click only expands (the view's own handling would fold an open group again).
    FrmTree->setExpandsOnDoubleClick(false);
    FrmTree->setContextMenuPolicy(Qt::CustomContextMenu);
    FrmTree->setMinimumSize(300, 260);
    UserPage = new TUserFormulaPage(this);
    FormulaEditor = UserPage->Memo2;
    PluginPage = new TPluginPage(this);
    PluginList = PluginPage->ListBox2;
    for (QWidget *page : {static_cast<QWidget *>(FrmTree), static_cast<QWidget *>(FormulaEditor),
                          static_cast<QWidget *>(PluginList)}) {
        QPalette p = page->palette();
        p.setColor(QPalette::Base, Qt::white);
        page->setPalette(p);
    }
    TabbedNotebook1->addTab(FrmTree, QStringLiteral("Implemented"));
    TabbedNotebook1->addTab(UserPage, QStringLiteral("User formula"));
    TabbedNotebook1->addTab(PluginPage, QStringLiteral("Dravonware "));
    left->addWidget(TabbedNotebook1, 1);
    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    left->addWidget(Edit1);

    TreePopup = new QMenu(this);
    tbTreeState = TreePopup->addAction(QStringLiteral("Save the state of the formula tree"));
    tbTreeState->setCheckable(true);
    tbTreeState->setChecked(MainSettings().SaveTreeState);
    tbExpandAll = TreePopup->addAction(QStringLiteral("Expand all folders"));
    connect(tbTreeState, &QAction::toggled, this, [](bool on) { MainSettings().SaveTreeState = on; });
    connect(tbExpandAll, &QAction::triggered, this, [this] {
        FrmTree->expandAll();
        if (QTreeWidgetItem *c = FrmTree->currentItem())
            FrmTree->scrollToItem(c);
    });
    connect(FrmTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { TreePopup->popup(FrmTree->viewport()->mapToGlobal(p)); });

    // The parameter panel.
    ParamGroup = new QGroupBox(QStringLiteral(" Parameters: "), this);
    auto *pg = new QVBoxLayout(ParamGroup);
    pg->setSpacing(2);
    // Parameter codes in ParamControls order: indices 0 and 1 are the Julia seed (6, 7 map to
    // PJreal and PJimag in ParamValue), then P1 to P4 real and imaginary in pairs.
    static const int kCodes[10] = {6, 7, 2, 3, 4, 5, 30, 31, 65, 66};
    // Builds one labelled row of two edits (real, then imaginary), each with a coarse 0.1 and a
    // fine 0.01 spin button; the control index i is captured by value so each button steps its own
    // edit.
    const auto makeRow = [&](const QString &caption, int first) {
        auto *row = new QWidget(ParamGroup);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(1);
        auto *label = new QLabel(caption, row);
        label->setFixedWidth(34);
        h->addWidget(label);
        for (int i = first; i < first + 2; ++i) {
            TParamControl &c = ParamControls[i];
            c.Code = kCodes[i];
            c.Edit = new QLineEdit(row);
            c.Edit->setFixedWidth(76);
            c.Coarse = new TSpinButton(row, c.Code);
            c.Fine = new TSpinButton(row, c.Code);
            c.Coarse->setToolTip(QStringLiteral("Step 0.1"));
            c.Fine->setToolTip(QStringLiteral("Step 0.01"));
            h->addWidget(c.Edit);
            h->addWidget(c.Coarse);
            h->addWidget(c.Fine);
            if (i == first)
                h->addSpacing(6);
            connect(c.Coarse, &TSpinButton::UpClick, this, [this, i] { ParamSpin(i, true, false); });
            connect(c.Coarse, &TSpinButton::DownClick, this, [this, i] { ParamSpin(i, false, false); });
            connect(c.Fine, &TSpinButton::UpClick, this, [this, i] { ParamSpin(i, true, true); });
            connect(c.Fine, &TSpinButton::DownClick, this, [this, i] { ParamSpin(i, false, true); });
            // The filter commits the value when the edit is left and rejects unfitting typed
            // characters.
            c.Edit->installEventFilter(this);
        }
        h->addStretch(1);
        pg->addWidget(row);
        return row;
    };
    JuliaRow = makeRow(QStringLiteral("Julia:"), 0);
    for (int k = 0; k < 4; ++k)
        ParamRows[k] = makeRow(QStringLiteral("P%1:").arg(k + 1), 2 + 2 * k);
    auto *fnRow = new QHBoxLayout();
    FunctionsLabel = new QLabel(QStringLiteral("Functions:"), ParamGroup);
    ComboBox1 = new QComboBox(ParamGroup);
    ComboBox2 = new QComboBox(ParamGroup);
    for (const char *name : FunctionSelectorNames) {
        ComboBox1->addItem(QString::fromUtf8(name));
        ComboBox2->addItem(QString::fromUtf8(name));
    }
    fnRow->addWidget(FunctionsLabel);
    fnRow->addWidget(ComboBox1);
    fnRow->addWidget(ComboBox2);
    fnRow->addStretch(1);
    pg->addLayout(fnRow);
    left->addWidget(ParamGroup);
    auto *checks = new QHBoxLayout();
    CheckBox1 = new QCheckBox(QStringLiteral("View as &Julia"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("I&nverted"), this);
    CheckBox8 = new QCheckBox(QStringLiteral("N-set &method"), this);
    checks->addWidget(CheckBox1);
    checks->addWidget(CheckBox2);
    checks->addWidget(CheckBox8);
    checks->addStretch(1);
    left->addLayout(checks);

    // Coordinates, iterations, bailout, rotation.
    auto *grid = new QGridLayout();
    int row = 0;
    const auto addLine = [&](const QString &caption, QWidget *w, QWidget *extra1 = nullptr, QWidget *extra2 = nullptr) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(w);
        grid->addWidget(label, row, 0);
        auto *h = new QHBoxLayout();
        h->setSpacing(1);
        h->addWidget(w, 1);
        if (extra1)
            h->addWidget(extra1);
        if (extra2)
            h->addWidget(extra2);
        grid->addLayout(h, row, 1);
        ++row;
        return label;
    };
    Edit28 = new QLineEdit(this);
    Edit29 = new QLineEdit(this);
    Edit30 = new QLineEdit(this);
    // CoordEditExit reads this tag to know which of X (1001), Y (1002) or W (1003) to replace.
    Edit28->setProperty("tag", 1001);
    Edit29->setProperty("tag", 1002);
    Edit30->setProperty("tag", 1003);
    for (QLineEdit *e : {Edit28, Edit29, Edit30}) {
        e->setMinimumWidth(170);
        e->installEventFilter(this);
    }
    CheckBox5 = new QCheckBox(QStringLiteral(" const: "), this);
    grid->addWidget(CheckBox5, row++, 1);
    addLine(QStringLiteral("&X ="), Edit28);
    addLine(QStringLiteral("&Y ="), Edit29);
    addLine(QStringLiteral("&W="), Edit30);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(4, 1000000);
    SpinEdit1->setSingleStep(10);
    ClampOnLeaving(SpinEdit1);
    addLine(QStringLiteral("Max &iterations:"), SpinEdit1);
    Edit31 = new QLineEdit(this);
    SpinButton42 = new TSpinButton(this);
    Edit31->installEventFilter(this);
    addLine(QStringLiteral("&Bailout:"), Edit31, SpinButton42);
    Edit10 = new QLineEdit(this);
    // The second argument is the step in degrees, read back as b->Tag in RotationStep.
    SpinButton11 = new TSpinButton(this, 10);
    SpinButton14 = new TSpinButton(this, 1);
    SpinButton11->setToolTip(QStringLiteral("10°"));
    SpinButton14->setToolTip(QStringLiteral("1°"));
    Edit10->installEventFilter(this);
    addLine(QString::fromUtf8("&Rotation,°:"), Edit10, SpinButton11, SpinButton14);
    right->addLayout(grid);

    // The filter panel.
    auto *filterBox = new QGroupBox(this);
    auto *fg = new QGridLayout(filterBox);
    ComboBox3 = new QComboBox(filterBox);
    ToolButton4 = new QToolButton(filterBox);
    ToolButton4->setText(QStringLiteral("..."));
    ToolButton4->setToolTip(QStringLiteral("Fractal filters config"));
    auto *filterLabel = new QLabel(QStringLiteral("&Filter:"), filterBox);
    filterLabel->setBuddy(ComboBox3);
    fg->addWidget(filterLabel, 0, 0);
    auto *fh = new QHBoxLayout();
    fh->addWidget(ComboBox3, 1);
    fh->addWidget(ToolButton4);
    fg->addLayout(fh, 0, 1);
    Label10 = new QLabel(QStringLiteral("Filter limit:"), filterBox);
    Edit13 = new QLineEdit(filterBox);
    Edit13->installEventFilter(this);
    SpinButton12 = new TSpinButton(filterBox, 1);
    SpinButton13 = new TSpinButton(filterBox, 2);
    fg->addWidget(Label10, 1, 0);
    auto *lh = new QHBoxLayout();
    lh->setSpacing(1);
    lh->addWidget(Edit13, 1);
    lh->addWidget(SpinButton12);
    lh->addWidget(SpinButton13);
    fg->addLayout(lh, 1, 1);
    CheckBox3 = new QCheckBox(QStringLiteral("Fi&lter only"), filterBox);
    CheckBox9 = new QCheckBox(QStringLiteral("No inside"), filterBox);
    CheckBox7 = new QCheckBox(QStringLiteral("No outside"), filterBox);
    auto *ch = new QHBoxLayout();
    ch->addWidget(CheckBox3);
    ch->addWidget(CheckBox9);
    ch->addWidget(CheckBox7);
    fg->addLayout(ch, 2, 0, 1, 2);
    Label5 = new QLabel(QStringLiteral("&Transform.:"), filterBox);
    ComboBox4 = new QComboBox(filterBox);
    Label5->setBuddy(ComboBox4);
    for (const char *name : OrbitTransformNames)
        ComboBox4->addItem(QString::fromUtf8(name));
    fg->addWidget(Label5, 3, 0);
    fg->addWidget(ComboBox4, 3, 1);
    right->addWidget(filterBox);

    // The preview and its buttons.
    auto *previewRow = new QHBoxLayout();
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    PaintBox1 = new TPaintPanel(Panel1);
    PaintBox1->setCursor(Qt::CrossCursor);
    PaintBox1->installEventFilter(this);
    // The panel draws nothing itself; PaintPreview paints the picture, shifted while dragging.
    PaintBox1->OnPaint = [this](TPaintPanel *, QPainter &painter) { PaintPreview(painter); };
    // The starting size comes from the same setting that CheckBox4 is given at the end of
    // construction.
    const int side = PreviewSide(MainSettings().Scrollable);
    PaintBox1->setFixedSize(side, side);
    PaintBox1->move(4, 4);
    Panel1->setFixedSize(side + 9, side + 9);
    previewRow->addWidget(Panel1, 0, Qt::AlignTop);
    auto *pbuttons = new QVBoxLayout();
    Button4 = new QPushButton(QStringLiteral("+"), this);
    Button5 = new QPushButton(QStringLiteral("-"), this);
    Button4->setToolTip(QStringLiteral("Zoom in"));
    Button5->setToolTip(QStringLiteral("Zoom out"));
    CheckBox4 = new QCheckBox(QStringLiteral("Small"), this);
    CheckBox4->setToolTip(QStringLiteral("Small preview"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Plane"));
    SpeedButton1->setToolTip(QStringLiteral("Visual selection of the parameters"));
    SpeedButton1->setCheckable(true);
    for (QWidget *w : {static_cast<QWidget *>(Button4), static_cast<QWidget *>(Button5),
                       static_cast<QWidget *>(CheckBox4), static_cast<QWidget *>(SpeedButton1)})
        pbuttons->addWidget(w);
    pbuttons->addStretch(1);
    previewRow->addLayout(pbuttons);
    previewRow->addStretch(1);
    right->addLayout(previewRow);
    right->addStretch(1);

    auto *commands = new QGridLayout();
    Button1 = new QPushButton(QStringLiteral("&Select"), this);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Open as new"), this);
    ResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    // With auto-default off no button swallows Enter, so keyPressEvent alone decides what Enter
    // does.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Cancel takes no focus when clicked: like Esc it closes without leaving the edit first, so
    // a refused text in it brings no error box up and does not keep the dialog open.
    Button2->setFocusPolicy(Qt::TabFocus);
    commands->addWidget(Button1, 0, 0);
    commands->addWidget(Button2, 0, 1);
    commands->addWidget(BitBtn1, 1, 0);
    commands->addWidget(ResetBtn, 1, 1);
    right->addLayout(commands);

    // Handlers.
    connect(FrmTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            item->setExpanded(true);
        treeTimer_.start();
    });
    connect(FrmTree, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem *item) { item->setExpanded(true); });
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this] { TabbedNotebook1Change(); });
    // The Julia view also changes what the parameter plane shows, so the plane is told to refresh.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        if (!Preview)
            return;
        Preview->SetParam(8, on);
        SendDragRefresh();
    });
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) {
        if (Preview)
            Preview->SetParam(9, on);
    });
    connect(CheckBox8, &QCheckBox::clicked, this, [this](bool on) {
        if (Preview)
            Preview->SetParam(21, on);
    });
    // After a filter check box is clicked the focus goes back to the filter combo.
    const auto filterCheck = [this](QCheckBox *box, int code) {
        connect(box, &QCheckBox::clicked, this, [this, code](bool on) {
            if (Preview)
                Preview->SetParam(code, on);
            ComboBox3->setFocus();
        });
    };
    filterCheck(CheckBox9, 24);
    filterCheck(CheckBox7, 64);
    filterCheck(CheckBox3, 28);
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) {
        if (Preview)
            Preview->SetParam(40, i);
    });
    connect(ComboBox2, &QComboBox::activated, this, [this](int i) {
        if (Preview)
            Preview->SetParam(41, i);
    });
    connect(ComboBox4, &QComboBox::activated, this, [this](int i) {
        if (Preview)
            Preview->SetParam(70, i);
    });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
    // Fires on each step and typed value; MaxIterChange checks the range again before setting it.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TSelectForm::MaxIterChange);
    connect(Edit31, &QLineEdit::textEdited, this, [this] { BailoutChange(); });
    connect(SpinButton42, &TSpinButton::UpClick, this, [this] { BailoutStep(true); });
    connect(SpinButton42, &TSpinButton::DownClick, this, [this] { BailoutStep(false); });
    connect(Edit10, &QLineEdit::textEdited, this, [this] { RotationChange(); });
    for (TSpinButton *b : {SpinButton11, SpinButton14}) {
        connect(b, &TSpinButton::UpClick, this, [this, b] { RotationStep(b->Tag, true); });
        connect(b, &TSpinButton::DownClick, this, [this, b] { RotationStep(b->Tag, false); });
    }
    connect(SpinButton12, &TSpinButton::UpClick, this, [this] { FilterLimitStep(0.01L); });
    connect(SpinButton12, &TSpinButton::DownClick, this, [this] { FilterLimitStep(-0.01L); });
    connect(SpinButton13, &TSpinButton::UpClick, this, [this] { FilterLimitStep(0.001L); });
    connect(SpinButton13, &TSpinButton::DownClick, this, [this] { FilterLimitStep(-0.001L); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { RunGuarded([this] { FilterConfigClick(); }); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { PreviewSizeClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { ZoomClick(1); });
    connect(Button5, &QPushButton::clicked, this, [this] { ZoomClick(2); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this](bool down) { SpeedButton1Click(down); });
    connect(Button1, &QPushButton::clicked, this, &TSelectForm::SelectClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResetBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { ResetClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { OpenAsNewClick(); }); });

    BuildTree();
    FillFilterList();

    // The wheel over any control comes to the dialog first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    adjustSize();
    // -100, -100 in both settings means no stored place: the dialog is centred on the full primary
    // screen geometry, otherwise the stored client corner is restored and kept on a visible
    // screen.
    if (MainSettings().SelectLeft == -100 && MainSettings().SelectTop == -100) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move((s.width() - width()) / 2, (s.height() - height()) / 2);
        }
    } else {
        RestorePlace(this, QPoint(MainSettings().SelectLeft, MainSettings().SelectTop));
    }

    // If the preview cannot be made, Preview stays null: Execute returns false and the handlers
    // return early.
    try {
        Preview = std::make_unique<TMandelFractal>(PaintBox1);
        Preview->Settings = &FractalSettings();
        // OnStart records which formula the picture being rendered belongs to.
        Preview->OnStart = [this](TCustomFractal *doc) { pictureFormula_ = doc->GetNumber(); };
        // When a formula change brings no render, the old picture is stale, so -1 makes
        // PaintPreview paint black.
        Preview->OnNoRender = [this](TCustomFractal *doc) {
            if (doc->GetNumber() != pictureFormula_) {
                pictureFormula_ = -1;
                PaintBox1->update();
            }
        };
    } catch (const std::exception &) {
        Preview.reset();
    }
    // setChecked emits no clicked signal, so PreviewSizeClick does not run; the preview was
    // already sized from the same setting.
    CheckBox4->setChecked(MainSettings().Scrollable);
}

TSelectForm::~TSelectForm()
{
    // The timer is stopped first so FrmTreeChange cannot run during destruction; the parameter
    // plane, made for the preview document, is deleted before the preview is stopped and released.
    treeTimer_.stop();
    if (ParameterPlane)
        delete ParameterPlane.data();
    if (Preview)
        Preview->Stop();
    Preview.reset();
    UnregisterWindow(handle_);
}

void TSelectForm::BuildTree()
{
    // Group nodes show a closed folder icon, leaves a file icon.
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon formula = style()->standardIcon(QStyle::SP_FileIcon);
    const TMainSettings &s = MainSettings();
    // Each group walks the whole formula table and keeps the entries of that group, in table
    // order.
    for (int g = 1; g <= kFormulaGroupCount; ++g) {
        auto *node = new QTreeWidgetItem(FrmTree, QStringList(QString::fromUtf8(FormulaGroupName(g))));
        node->setIcon(0, closed);
        node->setData(0, kNumberRole, -1);
        node->setData(0, kGroupRole, QString::number(g));
        for (const TFormulaInfo &r : FormulaTable) {
            if (r.Group != g)
                continue;
            auto *leaf = new QTreeWidgetItem(node, QStringList(QString::fromUtf8(r.Name)));
            leaf->setIcon(0, formula);
            leaf->setData(0, kNumberRole, r.Number);
        }
        // Character g-1 of the saved state, '1' meaning expanded, as written by FormCloseQuery; a
        // shorter string leaves the remaining groups closed.
        if (s.SaveTreeState && s.HeaderNodesState.size() >= g && s.HeaderNodesState.at(g - 1) == QLatin1Char('1'))
            node->setExpanded(true);
    }
}

void TSelectForm::FillFilterList()
{
    // Hidden filters are skipped, so a combo index is not a table index; lookups go by name
    // through FilterNumberOfName and findText.
    ComboBox3->clear();
    for (int i = 0; i < kFilterTableSize; ++i)
        if (FilterVisible[i])
            ComboBox3->addItem(QString::fromUtf8(FilterTable[i].Name));
}

// ---- showing and closing ---------------------------------------------------------------------

void TSelectForm::FormShow()
{
    if (!Preview)
        return;
    TMandelFractal *d = Preview.get();
    treeTimer_.stop();
    // Snapshot of the document for Reset; ResetClick reloads it and calls FormShow again, which
    // takes the snapshot anew.
    ResetStream = d->SaveStreamBytes();
    // What the preview holds was rendered for another document.
    pictureFormula_ = -1;
    PaintBox1->update();
    {
        // Unchecked without signals; FormCloseQuery has already closed any plane from the last
        // run.
        QSignalBlocker b(SpeedButton1);
        SpeedButton1->setChecked(false);
    }
    PreviewDragging = false;
    dragOffset_ = QPoint();

    // The page of the formula.
    const int n = d->GetNumber();
    {
        // Blocked so that selecting the tab, item or row does not run TabbedNotebook1Change or
        // FrmTreeChange, which would call SetView and replace the document's view.
        QSignalBlocker tabs(TabbedNotebook1);
        QSignalBlocker tree(FrmTree);
        QSignalBlocker list(PluginList);
        // Numbers 0..499 are tree formulas, 3000 the user formula page, 3100 the plugin page with
        // ST_Number as the list row; any other number opens the first page with Cancel focused.
        if (n >= 0 && n <= 499) {
            TabbedNotebook1->setCurrentIndex(0);
            for (QTreeWidgetItemIterator it(FrmTree); *it; ++it) {
                if ((*it)->data(0, kNumberRole).toInt() == n) {
                    FrmTree->setCurrentItem(*it);
                    if ((*it)->parent())
                        (*it)->parent()->setExpanded(true);
                    FrmTree->scrollToItem(*it);
                    break;
                }
            }
            FrmTree->setFocus();
        } else if (n == 3000) {
            TabbedNotebook1->setCurrentIndex(1);
            FormulaEditor->setPlainText(d->FormulaText.join(QLatin1Char('\n')));
            FormulaEditor->setFocus();
        } else if (n == 3100) {
            TabbedNotebook1->setCurrentIndex(2);
            PluginList->setCurrentRow(d->Params.ST_Number);
            PluginList->setFocus();
        } else {
            TabbedNotebook1->setCurrentIndex(0);
            Button2->setFocus();
        }
    }
    if (d->Levels)
        d->Levels->Reset();

    const TFormulaParams &P = d->Params;
    {
        // Blocked so MaxIterChange does not send the value straight back.
        QSignalBlocker b(SpinEdit1);
        SpinEdit1->setValue(P.MaxIter);
    }
    Edit31->setText(FormatTrimmed(QStringLiteral("%6.0f"), P.BailOut));
    // setChecked emits no clicked signal, so these only show the state and call no SetParam.
    CheckBox1->setChecked(P.JulieSet);
    CheckBox2->setChecked(P.Inverted);
    CheckBox8->setChecked(P.FMethod);
    RefreshParamEdits();
    Edit10->setText(RotationText(d->Rotation));
    Edit13->setText(FormatTrimmed(FloatFormat, P.Strange));
    CheckBox9->setChecked(P.KeepBlk);
    CheckBox7->setChecked(P.NoOutside);
    CheckBox3->setChecked(P.FilterOnly);

    // The filter: shown again when it was hidden.
    ComboBox3->setCurrentIndex(0);
    const int entry = FilterTableIndexOf(d->GetFilter());
    if (entry >= 0) {
        // A hidden filter in use is made visible and the list rebuilt, so the document's filter
        // can be shown and selected.
        if (!FilterVisible[entry]) {
            FilterVisible[entry] = true;
            FillFilterList();
        }
        ComboBox3->setCurrentIndex(ComboBox3->findText(QString::fromUtf8(FilterTable[entry].Name), Qt::MatchExactly));
        // Enables the dependent controls and applies the filter by name to the preview.
        ComboBox3Change();
    }
    ComboBox1->setCurrentIndex(P.Function1);
    ComboBox2->setCurrentIndex(P.Function2);
    // An entry of -1 leaves the limit controls enabled.
    SetFilterControls(entry);
    ComboBox4->setCurrentIndex(P.Transformer);
    UpdateParameterPanel();
    // Starts rendering the preview with the state just shown.
    d->Calculate();
}

void TSelectForm::FormCloseQuery()
{
    treeTimer_.stop();
    if (Preview)
        Preview->Stop();
    TMainSettings &s = MainSettings();
    // Eight characters, one per group 1..8; groups above 8 are not recorded, and all stay '0' when
    // tree state saving is off.
    QString state = QStringLiteral("00000000");
    if (s.SaveTreeState) {
        for (int i = 0; i < FrmTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *node = FrmTree->topLevelItem(i);
            const int g = node->data(0, kGroupRole).toInt();
            if (node->isExpanded() && g >= 1 && g <= 8)
                state[g - 1] = QLatin1Char('1');
        }
    }
    s.HeaderNodesState = state;
    s.Scrollable = CheckBox4->isChecked();
    // The client-area corner, the same corner RestorePlace takes back at construction.
    const QPoint place = StoredPlace(this);
    s.SelectLeft = place.x();
    s.SelectTop = place.y();
    if (ParameterPlane)
        ParameterPlane->close();
}

// Returns true only when the dialog was accepted (Select, Enter or Ctrl+Enter); without a preview
// it returns false without showing.
bool TSelectForm::Execute()
{
    if (!Preview)
        return false;
    FormShow();
    const int result = RunModal(*this);
    FormCloseQuery();
    hide();
    return result == QDialog::Accepted;
}

void TSelectForm::SelectClick()
{
    FlushTreeChange(); // a formula chosen just before Enter counts
    // accept() brings no focus-out, so the value in the focused edit is committed here.
    CommitFocusedEdit();
    accept();
}

void TSelectForm::CommitFocusedEdit()
{
    // Dispatches like the FocusOut branch of eventFilter, for the edit that still has the focus.
    QWidget *f = QApplication::focusWidget();
    if (!f)
        return;
    const int index = ParamIndexOfEdit(f);
    if (index >= 0)
        ParamEditExit(index);
    else if (f == Edit28 || f == Edit29 || f == Edit30)
        CoordEditExit(static_cast<QLineEdit *>(f));
    else if (f == Edit10)
        RotationExit();
    else if (f == Edit13)
        FilterLimitExit();
}

// ---- the parameter panel ---------------------------------------------------------------------

void TSelectForm::UpdateParameterPanel()
{
    if (!Preview)
        return;
    TMandelFractal *d = Preview.get();
    const int n = d->GetNumber();
    const TFormulaInfo &r = FormulaTable[FormulaIndexOf(n)];
    JuliaRow->setEnabled(r.JuliaMode || n == 3000 || n == 3100);
    CheckBox1->setEnabled(r.JuliaMode || n == 3000 || n == 3100);
    // The user formula shows four parameters and two functions, a plugin no parameters and two
    // functions; table formulas give their own counts.
    d->ShownParamCount = n == 3000 ? 4 : n == 3100 ? 0 : r.ParamCount;
    d->ShownFnCount = (n == 3000 || n == 3100) ? 2 : r.FnCount;
    // The whole parameter group hides when there is neither a parameter nor a function to show.
    ParamGroup->setVisible(d->ShownParamCount + d->ShownFnCount > 0);
    for (int k = 0; k < 4; ++k)
        ParamRows[k]->setVisible(d->ShownParamCount > k);
    Edit1->setText(QString::fromUtf8(r.Text));
    Edit1->setCursorPosition(0);
    FunctionsLabel->setVisible(d->ShownFnCount > 0);
    ComboBox1->setVisible(d->ShownFnCount > 0);
    ComboBox2->setVisible(d->ShownFnCount > 1);
    CheckBox8->setVisible(n != 3100);
    RefreshParamEdits();
    RefreshCoordEdits();
}

// Reads the preview's stored value for a parameter code from kCodes; any other code gives 0.
long double TSelectForm::ParamValue(int code) const
{
    const TFormulaParams &P = Preview->Params;
    switch (code) {
    case 6: return P.PJreal;
    case 7: return P.PJimag;
    case 2: return P.P1real;
    case 3: return P.P1imag;
    case 4: return P.P2real;
    case 5: return P.P2imag;
    case 30: return P.P3real;
    case 31: return P.P3imag;
    case 65: return P.P4real;
    case 66: return P.P4imag;
    default: return 0;
    }
}

void TSelectForm::RefreshParamEdits()
{
    if (!Preview)
        return;
    // Rewrites all ten edits, hidden rows included.
    for (TParamControl &c : ParamControls)
        c.Edit->setText(FormatTrimmed(FloatFormat, ParamValue(c.Code)));
}

void TSelectForm::RefreshCoordEdits()
{
    if (!Preview)
        return;
    Edit28->setText(FloatToText(Preview->ViewX));
    Edit29->setText(FloatToText(Preview->ViewY));
    Edit30->setText(FloatToText(Preview->ViewW));
    for (QLineEdit *e : {Edit28, Edit29, Edit30})
        SetEditColour(e, Qt::white);
}

void TSelectForm::SetParamEdits(int kind, long double re, long double im)
{
    // Kinds 0..3 fill P1..P4 (controls 2, 4, 6, 8) and kind 4 the Julia seed (control 0); e.g.
    // kind 1 writes controls 4 and 5, the P2 pair. Only the text is set, with four decimals, and
    // nothing is sent to the preview here.
    static const int kFirst[5] = {2, 4, 6, 8, 0};
    if (kind < 0 || kind > 4)
        return;
    const int i = kFirst[kind];
    ParamControls[i].Edit->setText(FormatTrimmed(QStringLiteral("%10.4f"), re));
    ParamControls[i + 1].Edit->setText(FormatTrimmed(QStringLiteral("%10.4f"), im));
}

void TSelectForm::SendDragRefresh()
{
    if (ParameterPlane)
        SendUmMessage(HandleOfWindow(ParameterPlane.data()), UM_DRAG_REFRESH);
}

// Returns the control index 0..9 whose edit is o, or -1 when o is not a parameter edit.
int TSelectForm::ParamIndexOfEdit(QObject *o) const
{
    for (int i = 0; i < 10; ++i)
        if (ParamControls[i].Edit == o)
            return i;
    return -1;
}

// ---- the tree and the pages ------------------------------------------------------------------

void TSelectForm::FlushTreeChange()
{
    // Runs the tree change now only when one is still waiting.
    if (treeTimer_.isActive()) {
        treeTimer_.stop();
        FrmTreeChange();
    }
}

void TSelectForm::FrmTreeChange()
{
    treeTimer_.stop();
    QTreeWidgetItem *node = FrmTree->currentItem();
    if (!Preview || !node)
        return;
    const int number = node->data(0, kNumberRole).toInt();
    // A group node carries no formula.
    if (number == -1)
        return;
    TMandelFractal *d = Preview.get();
    // Reselecting the same formula keeps the view; a new one keeps the current coordinates when
    // the const box is checked, else takes the formula's default view.
    if (number != d->GetNumber()) {
        const TFormulaInfo &r = FormulaTable[FormulaIndexOf(number)];
        if (CheckBox5->isChecked())
            d->SetView(r.Number, d->ViewX, d->ViewY, d->ViewW);
        else
            d->SetView(r.Number, r.ViewX, r.ViewY, r.ViewWidth);
    }
    UpdateParameterPanel();
    SendDragRefresh();
}

void TSelectForm::TabbedNotebook1Change()
{
    if (!Preview)
        return;
    TMandelFractal *d = Preview.get();
    CheckBox8->setVisible(true);
    const bool keep = CheckBox5->isChecked();
    switch (TabbedNotebook1->currentIndex()) {
    case 0:
        // With nothing chosen yet, the first leaf is made current without signals and then applied
        // directly below.
        if (!FrmTree->currentItem() && FrmTree->topLevelItemCount() > 0 && FrmTree->topLevelItem(0)->childCount() > 0) {
            QSignalBlocker b(FrmTree);
            FrmTree->setCurrentItem(FrmTree->topLevelItem(0)->child(0));
        }
        FrmTreeChange();
        break;
    case 1:
        if (keep)
            d->SetView(3000, d->ViewX, d->ViewY, d->ViewW);
        else
            d->SetView(3000, -4, 4, 8);
        UpdateParameterPanel();
        break;
    case 2:
        if (PluginList->currentRow() < 0 && PluginList->count() > 0) {
            QSignalBlocker b(PluginList);
            PluginList->setCurrentRow(0);
        }
        // An empty list gives row -1, clamped to 0.
        d->Params.ST_Number = std::max(0, PluginList->currentRow());
        if (keep)
            d->SetView(3100, d->ViewX, d->ViewY, d->ViewW);
        else
            d->SetView(3100, -4, 4, 8);
        UpdateParameterPanel();
        break;
    default:
        break;
    }
    SendDragRefresh();
}

// ---- number edits ----------------------------------------------------------------------------

void TSelectForm::ParamEditExit(int index)
{
    if (!Preview || index < 0 || index >= 10)
        return;
    TParamControl &c = ParamControls[index];
    const long double v = ParamFromText(c.Edit->text());
    c.Edit->setText(FormatTrimmed(FloatFormat, v));
    // Leaving an edit without a change (also when the dialog closes) renders nothing again.
    const bool seed = c.Code == 6 || c.Code == 7;
    // Compared at the stored precision (the seed codes as double, the rest as float), so a text
    // that rounds back to the stored value starts no render.
    const long double stored = seed ? static_cast<long double>(static_cast<double>(v))
                                    : static_cast<long double>(static_cast<float>(v));
    if (stored != ParamValue(c.Code))
        Preview->SetParam(c.Code, static_cast<double>(v));
    SendDragRefresh();
}

void TSelectForm::ParamSpin(int index, bool up, bool fine)
{
    if (!Preview || index < 0 || index >= 10)
        return;
    TParamControl &c = ParamControls[index];
    const long double step = fine ? 0.01L : 0.1L;
    const long double v = StepParamText(c.Edit->text(), up ? step : -step);
    c.Edit->setText(FormatTrimmed(FloatFormat, v));
    Preview->SetParam(c.Code, static_cast<double>(v));
    SendDragRefresh();
}

bool TSelectForm::CoordEditExit(QLineEdit *edit)
{
    // While the error box is up its own focus changes reach here again; the flag makes them pass
    // without a second box.
    if (!Preview || !edit || coordErrorShowing_)
        return true;
    const QString text = edit->text().trimmed();
    // Empty text changes nothing and is left as it is.
    if (text.isEmpty())
        return true;
    const int tag = edit->property("tag").toInt();
    long double v = 0;
    if (!CoordinateFromText(tag, text, v)) {
        SetEditColour(edit, kErrorColour);
        coordErrorShowing_ = true;
        prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Error in numeric !"), PromptIcon::Error,
                          PromptButtons::Ok);
        coordErrorShowing_ = false;
        // Back to the edit once the focus change that led here is over (no focus loop).
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        return false;
    }
    TMandelFractal *d = Preview.get();
    long double x = d->ViewX, y = d->ViewY, w = d->ViewW;
    (tag == 1001 ? x : tag == 1002 ? y : w) = v;
    d->SetCoords(x, y, w);
    SetEditColour(edit, Qt::white);
    return true;
}

void TSelectForm::MaxIterChange(int value)
{
    // The same range as SpinEdit1.
    if (Preview && value >= 4 && value <= 1000000)
        Preview->SetMaxIter(value);
}

void TSelectForm::BailoutChange()
{
    long double v = 0;
    if (!Preview || !BailoutFromText(Edit31->text(), v))
        return;
    // BailOut is compared as float, so an unchanged value sends nothing.
    if (static_cast<float>(v) != Preview->Params.BailOut)
        Preview->SetParam(0, static_cast<double>(v));
}

void TSelectForm::BailoutStep(bool up)
{
    if (!Preview)
        return;
    const TBailoutStep s = up ? BailoutStepUp(Edit31->text()) : BailoutStepDown(Edit31->text());
    Edit31->setText(s.Text);
    if (static_cast<float>(s.Value) != Preview->Params.BailOut)
        Preview->SetParam(0, static_cast<double>(s.Value));
}

void TSelectForm::RotationChange()
{
    float a = 0;
    if (!Preview || !RotationChangeValue(Edit10->text(), a))
        return;
    // The running render is stopped before the angle changes and started again after.
    Preview->Stop();
    Preview->Rotation = a;
    Preview->Calculate();
}

void TSelectForm::RotationExit()
{
    if (!Preview)
        return;
    const float x = RotationFromText(Edit10->text());
    Edit10->setText(RotationText(x));
    // An unchanged angle renders nothing again.
    if (x == Preview->Rotation)
        return;
    Preview->Stop();
    Preview->Rotation = x;
    Preview->Calculate();
}

void TSelectForm::RotationStep(int tag, bool up)
{
    // tag is the step in degrees, 10 or 1; RotationChange then applies the new text.
    const float x = StepRotationText(Edit10->text(), up ? float(tag) : -float(tag));
    Edit10->setText(RotationText(x));
    RotationChange();
}

// ---- the filter panel ------------------------------------------------------------------------

void TSelectForm::SetFilterControls(int entry)
{
    // With no table entry the limit controls stay enabled; otherwise the filter's number decides.
    const bool limit = entry < 0 || FilterTakesLimit(FilterTable[entry].Number);
    for (QWidget *w : {static_cast<QWidget *>(Edit13), static_cast<QWidget *>(Label10),
                       static_cast<QWidget *>(SpinButton12), static_cast<QWidget *>(SpinButton13)})
        w->setEnabled(limit);
    // The first entry counts as no filter, disabling the controls that only act with a filter.
    const bool filtered = ComboBox3->currentIndex() > 0;
    for (QWidget *w : {static_cast<QWidget *>(CheckBox9), static_cast<QWidget *>(CheckBox7),
                       static_cast<QWidget *>(CheckBox3), static_cast<QWidget *>(Label5),
                       static_cast<QWidget *>(ComboBox4)})
        w->setEnabled(filtered);
}

void TSelectForm::ComboBox3Change()
{
    const bool filtered = ComboBox3->currentIndex() > 0;
    for (QWidget *w : {static_cast<QWidget *>(CheckBox9), static_cast<QWidget *>(CheckBox7),
                       static_cast<QWidget *>(CheckBox3), static_cast<QWidget *>(Label5),
                       static_cast<QWidget *>(ComboBox4)})
        w->setEnabled(filtered);
    const QByteArray name = ComboBox3->currentText().toUtf8();
    // A name without a filter number leaves only the check boxes updated, and nothing is sent.
    const int number = FilterNumberOfName(std::string_view(name.constData(), size_t(name.size())));
    if (number < 0)
        return;
    SetFilterControls(FilterTableIndexOf(number));
    if (Preview)
        Preview->SetFilter(number);
}

void TSelectForm::FilterLimitExit()
{
    if (!Preview)
        return;
    const long double v = FilterLimitFromText(Edit13->text());
    Edit13->setText(FormatTrimmed(FloatFormat, v));
    // Strange is compared as float; an unchanged limit starts no render.
    if (static_cast<float>(v) != Preview->Params.Strange)
        Preview->SetParam(23, static_cast<double>(v));
}

void TSelectForm::FilterLimitStep(long double step)
{
    if (!Preview)
        return;
    const long double v = StepFilterLimit(Edit13->text(), step);
    Edit13->setText(FormatTrimmed(FloatFormat, v));
    // A step always sends its value, even when it equals the stored one.
    Preview->SetParam(23, static_cast<double>(v));
}

void TSelectForm::FilterConfigClick()
{
    TFltConfigForm *dlg = FilterConfigDialog();
    RunModal(*dlg);
    dlg->ApplyToFlags();
    dlg->hide();
    // The first entry is kept visible so the reset to index 0 below has something to select.
    FilterVisible[0] = true;
    FillFilterList();
    ComboBox3->setCurrentIndex(0);
    ComboBox3Change();
}

// ---- the preview -----------------------------------------------------------------------------

void TSelectForm::PreviewSizeClick()
{
    const int s = PreviewSide(CheckBox4->isChecked());
    PaintBox1->setFixedSize(s, s);
    Panel1->setFixedSize(s + 9, s + 9);
    if (!Preview)
        return;
    // The render is stopped before the size changes and restarted at the new size.
    Preview->Stop();
    Preview->SetSize(s, s);
    Preview->Calculate();
}

void TSelectForm::ZoomClick(int tag)
{
    if (!Preview)
        return;
    TMandelFractal *d = Preview.get();
    long double re, im;
    // The point at the centre pixel, passed with the current view to ZoomButtonView; tag 1 asks
    // for zooming in.
    d->PixelToPoint(d->Width * 0.5L, d->Height * 0.5L, re, im);
    const TSelectView v = ZoomButtonView({d->ViewX, d->ViewY, d->ViewW}, re, im, tag == 1);
    d->SetCoords(v.X, v.Y, v.W);
    RefreshCoordEdits();
    QSignalBlocker b(SpinEdit1);
    // The iteration count is read back after the zoom, shown with signals blocked so it is not
    // resent.
    SpinEdit1->setValue(d->GetMaxIter());
}

void TSelectForm::PaintPreview(QPainter &painter)
{
    if (!Preview)
        return;
    const int dx = dragOffset_.x(), dy = dragOffset_.y();
    const int w = PaintBox1->width(), h = PaintBox1->height();
    // The picture belongs to another formula, so only black is shown.
    if (pictureFormula_ < 0) {
        painter.fillRect(0, 0, w, h, Qt::black);
        return;
    }
    painter.save();
    painter.translate(dx, dy);
    Preview->DrawToDC(&painter);
    painter.restore();
    // Blackens the strip the shifted picture leaves open; e.g. dx = -20 on a 128-wide preview
    // fills x 108..127, and dx = 0 fills a zero-wide strip.
    if (dx < 1)
        painter.fillRect(w + dx, 0, -dx, h, Qt::black);
    else
        painter.fillRect(0, 0, dx, h, Qt::black);
    if (dy < 1)
        painter.fillRect(0, h + dy, w, -dy, Qt::black);
    else
        painter.fillRect(0, 0, w, dy, Qt::black);
}

void TSelectForm::PreviewMouseDown(int x, int y)
{
    PreviewDragging = true;
    dragStopped_ = false;
    DragStartX = x;
    DragStartY = y;
    dragOffset_ = QPoint();
    PaintBox1->setCursor(Qt::ClosedHandCursor);
}

void TSelectForm::PreviewMouseMove(int x, int y)
{
    if (!PreviewDragging || !Preview)
        return;
    // A render in progress is stopped on the first move; dragStopped_ remembers to finish it if
    // the drag ends without panning.
    if (Preview->IsRunning()) {
        Preview->Stop();
        dragStopped_ = true;
    }
    dragOffset_ = QPoint(x - DragStartX, y - DragStartY);
    PaintBox1->update();
}

void TSelectForm::PreviewMouseUp(int x, int y)
{
    if (!PreviewDragging)
        return;
    PaintBox1->setCursor(Qt::CrossCursor);
    PreviewDragging = false;
    dragOffset_ = QPoint();
    if (!Preview)
        return;
    TMandelFractal *d = Preview.get();
    // Pixel size is ViewW/(Width-1); e.g. ViewW 4 on 129 pixels gives 1/32, so dragging 32 pixels
    // right pans by -1. Width above 1 keeps the division defined.
    if (PreviewDragPans(x - DragStartX, y - DragStartY) && d->Width > 1) {
        const double p = static_cast<double>(d->ViewW / (d->Width - 1));
        d->Pan(static_cast<long double>(p) * (DragStartX - x), static_cast<long double>(p) * (DragStartY - y));
        Edit28->setText(FloatToText(d->ViewX));
        Edit29->setText(FloatToText(d->ViewY));
    } else if (dragStopped_) {
        d->Calculate(); // the drag stopped the render: finish it
    }
    dragStopped_ = false;
    PaintBox1->update();
}

bool TSelectForm::MouseWheel(QPoint global, int delta, Qt::KeyboardModifiers mods)
{
    if (!Preview || delta == 0)
        return false;
    // True when the global point lies inside the widget's own rectangle.
    const auto over = [&global](const QWidget *w) { return w && w->rect().contains(w->mapFromGlobal(global)); };
    TMandelFractal *d = Preview.get();
    const bool up = delta > 0;
    if (over(PaintBox1)) {
        // With wheel zoom off, false lets the wheel event go on to the preview.
        if (!MainSettings().WheelForZoom)
            return false;
        const TSelectView v = WheelZoomView({d->ViewX, d->ViewY, d->ViewW}, d->Width, up, mods);
        d->SetCoords(v.X, v.Y, v.W);
        RefreshCoordEdits();
        QSignalBlocker b(SpinEdit1);
        SpinEdit1->setValue(d->GetMaxIter());
        return true;
    }
    if (!MainSettings().WheelForNumbers)
        return false;
    // The edit and its coarse button step by 0.1, the fine button by 0.01.
    for (int i = 0; i < 10; ++i) {
        const TParamControl &c = ParamControls[i];
        if (over(c.Edit) || over(c.Coarse)) {
            ParamSpin(i, up, false);
            return true;
        }
        if (over(c.Fine)) {
            ParamSpin(i, up, true);
            return true;
        }
    }
    if (over(Edit13) || over(SpinButton12)) {
        FilterLimitStep(up ? 0.01L : -0.01L);
        return true;
    }
    if (over(SpinButton13)) {
        FilterLimitStep(up ? 0.001L : -0.001L);
        return true;
    }
    if (over(SpinEdit1))
        return false; // the spin edit steps itself
    if (over(Edit31) || over(SpinButton42)) {
        BailoutStep(up);
        return true;
    }
    // The edit and the 10° button step by 10 degrees, the 1° button by 1.
    if (over(Edit10) || over(SpinButton11)) {
        RotationStep(10, up);
        return true;
    }
    if (over(SpinButton14)) {
        RotationStep(1, up);
        return true;
    }
    return false;
}

// ---- commands --------------------------------------------------------------------------------

void TSelectForm::ResetClick()
{
    // Without a snapshot from FormShow there is nothing to go back to.
    if (!Preview || ResetStream.isEmpty())
        return;
    Preview->LoadStreamBytes(ResetStream);
    FormShow();
}

QWidget *TSelectForm::OpenAsNewClick()
{
    if (!Preview)
        return nullptr;
    // The new window is shown first; without a document it is returned as it is.
    T_MandelForm *form = TCustomFractalForm::Create<T_MandelForm>();
    FractalFormHost().ShowNewWindow(form);
    TMandelFractal *d = form->Document();
    if (!d)
        return form;
    d->Assign(*Preview);
    d->KeepViewCentre(300, 300, d->Width, d->Height);
    // The signature options are reset and the comment cleared rather than copied from the preview.
    d->Sign = DefaultSignOptions;
    d->Comment.clear();
    d->Calculate();
    return form;
}

void TSelectForm::SpeedButton1Click(bool down)
{
    if (down) {
        if (!Preview)
            return;
        // Any earlier plane is closed first; the new one writes picked values into the parameter
        // edits through SetParamEdits.
        if (ParameterPlane)
            ParameterPlane->close();
        ParameterPlane = TDragForm::CreateForFractal(
            Preview.get(), [this](int kind, long double re, long double im) { SetParamEdits(kind, re, im); }, handle_,
            this);
        ParameterPlane->show();
        SendDragRefresh();
    } else if (ParameterPlane) {
        ParameterPlane->close();
    }
}

// ---- events ----------------------------------------------------------------------------------

bool TSelectForm::event(QEvent *e)
{
    // The plane reports its closing; the button is unchecked without signals so SpeedButton1Click
    // does not run again.
    if (UmEvent *m = AsUmEvent(e)) {
        if (m->message() == UM_DRAG_CLOSED) {
            QSignalBlocker b(SpeedButton1);
            SpeedButton1->setChecked(false);
            return true;
        }
    }
    return QDialog::event(e);
}

void TSelectForm::changeEvent(QEvent *e)
{
    FollowApplicationMinimize(this, e);
    QDialog::changeEvent(e);
}

bool TSelectForm::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Wheel: {
        auto *we = static_cast<QWheelEvent *>(e);
        const QPoint d = we->angleDelta();
        // The vertical delta is used, or the horizontal one when there is none.
        const int delta = d.y() != 0 ? d.y() : d.x();
        bool taken = false;
        RunGuarded([&] { taken = MouseWheel(we->globalPosition().toPoint(), delta, we->modifiers()); });
        // A taken wheel event stops here; any other goes on to the control under the cursor.
        if (taken) {
            we->accept();
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving an edit, not the dialog losing the activation to a box or another program.
        if (!LeavesEdit(e))
            break;
        const int index = ParamIndexOfEdit(watched);
        if (index >= 0)
            RunGuarded([&] { ParamEditExit(index); });
        else if (watched == Edit28 || watched == Edit29 || watched == Edit30)
            RunGuarded([&] { CoordEditExit(static_cast<QLineEdit *>(watched)); });
        else if (watched == Edit10)
            RunGuarded([&] { RotationExit(); });
        else if (watched == Edit13)
            RunGuarded([&] { FilterLimitExit(); });
        break;
    }
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(e);
        const QString text = ke->text();
        // Up and Down step the bailout and the rotation instead of moving the cursor.
        if (watched == Edit31 && (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            BailoutStep(ke->key() == Qt::Key_Up);
            return true;
        }
        if (watched == Edit10 && (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            RotationStep(10, ke->key() == Qt::Key_Up);
            return true;
        }
        // Enter and Escape pass on to keyPressEvent.
        if (text.isEmpty() || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter ||
            ke->key() == Qt::Key_Escape)
            break;
        const QChar ch = text.at(0);
        // Only typed characters are filtered; Delete and the editing shortcuts stay the edit's.
        if (!ch.isPrint())
            break;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit)
            break;
        bool accepted = true;
        // Parameter, coordinate and rotation edits share one character rule; the bailout and
        // filter limit have their own, and any other line edit takes every character.
        if (ParamIndexOfEdit(watched) >= 0 || watched == Edit28 || watched == Edit29 || watched == Edit30 ||
            watched == Edit10)
            accepted = ParamEditAcceptsKey(edit->text(), ch);
        else if (watched == Edit31)
            accepted = BailoutEditAcceptsKey(ch);
        else if (watched == Edit13)
            accepted = FilterLimitEditAcceptsKey(edit->text(), ch);
        if (!accepted)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Every press, move and release on the preview is consumed here.
        if (watched == PaintBox1) {
            auto *me = static_cast<QMouseEvent *>(e);
            const QPoint p = me->position().toPoint();
            RunGuarded([&] {
                if (e->type() == QEvent::MouseButtonPress)
                    PreviewMouseDown(p.x(), p.y());
                else if (e->type() == QEvent::MouseMove)
                    PreviewMouseMove(p.x(), p.y());
                else
                    PreviewMouseUp(p.x(), p.y());
            });
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}

void TSelectForm::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Ctrl+Enter selects from any control, combo boxes and the formula editor included.
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
        SelectClick();
        return;
    }
    if (enter) {
        QWidget *f = QApplication::focusWidget();
        // Plain Enter in a combo box or the formula editor does nothing here.
        if (qobject_cast<QComboBox *>(f) || qobject_cast<QPlainTextEdit *>(f))
            return;
        // A focused button is clicked, since no button is the default.
        if (auto *b = qobject_cast<QAbstractButton *>(f)) {
            b->click();
            return;
        }
        SelectClick();
        return;
    }
    // Escape rejects without committing the focused edit, so a refused text brings no error box.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- the one dialog ----------------------------------------------------------------------------

TSelectForm *SelectionDialog()
{
    // Created on first use; freed when the application is about to quit.
    if (!SelectForm) {
        SelectForm = new TSelectForm();
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { FreeSelectionDialog(); });
    }
    return SelectForm;
}

void FreeSelectionDialog()
{
    // Also frees the filter configuration dialog.
    delete SelectForm;
    SelectForm = nullptr;
    FreeFilterConfigDialog();
}

namespace {
// The formula selection dialog as the escape-time window reaches it.
class TSelectionDialogService : public IEscapeTimeDialogs
{
public:
    // Creates the dialog when needed to reach its preview.
    TMandelFractal *SelectionPreview() override { return SelectionDialog()->Preview.get(); }
    // Runs only an existing dialog; without one it returns false.
    bool RunSelection() override { return SelectForm && SelectForm->Execute(); }
};
} // namespace

void RegisterSelectionDialog()
{
    // Makes the selection dialog reachable through IEscapeTimeDialogs.
    RegisterService<IEscapeTimeDialogs>(std::make_shared<TSelectionDialogService>());
}
