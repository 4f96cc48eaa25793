/*
 * Runs the visual IFS builder, a modal dialog that edits a working copy (Work) of an IFS
 * document's affine maps rather than the document itself. The preview panel draws the maps through
 * DrawBuilderPreview and lets the user drag, pan and zoom them. The grid shows and edits each
 * map's probability, and the status bar shows the selected map's six coefficients. Commands from
 * the menus and the toolbar change Work, then redraw the status, the preview and the grid, and set
 * Modified. Save and SaveToNewWindow copy Work into a document, taking their view from the
 * preview's point box. Closing asks first when there are unsaved changes and can write the window
 * and preview settings to fractal.ini, while loading_ keeps the control handlers quiet whenever
 * the code itself fills the controls.
 */
#include "kinds/ifsbuilder.h"

#include "app/customfractalform.h"
#include "app/editevents.h"
#include "app/keypadkeys.h"
#include "app/mainsettings.h"
#include "app/pictograms.h"
#include "app/fractalformhost.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/spinbutton.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "kinds/dialoghelpers.h"
#include "kinds/ifsconstructor.h"
#include "kinds/ifsform.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The caption of the builder's own prompts, which differs from the window title that adds the
// document name.
const QString kBuilderCaption = QStringLiteral("Visual IFS builder");
// The fractal.ini section that ReadSettings and WriteSettings share.
const QString kSection = QStringLiteral("IFSbuilder");
const QChar kNumeroSign(0x2116);
// The preview's points are bounded when read from fractal.ini, so a damaged value cannot stall
// every redraw.
constexpr int kMaxPreviewPoints = 1000000;

// The probability cells take one digit, the point and up to four digits ("1.25", ".5").
class TProbabilityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only line-edit editors get the validator, and it is parented to the editor, so it goes away
    // with it. With the pattern, "1.25", ".5" and "0.2500" are accepted, while "12" or "0.12345"
    // cannot be typed.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]?(\\.[0-9]{0,4})?")), e));
        return w;
    }
};

// The builder's command keys act whatever control of the builder has the focus: no control
// takes over a key that an enabled command has as its shortcut (the grid's cell editor, the
// point count and the name would take Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Insert and Ctrl+Delete for
// their text, and the grid Ctrl+C and Ctrl+Insert for its cell). It watches the application,
// because the key's take-over request goes up from the focused control through every parent.
class TCommandKeysFilter : public QObject
{
public:
    // The filter is parented to the builder, so it is destroyed with it, and Qt then drops it from
    // the application's filters.
    explicit TCommandKeysFilter(QWidget *window) : QObject(window), window_(window)
    {
        qApp->installEventFilter(this);
    }
    // Ignoring a ShortcutOverride tells Qt the focused control does not claim the key, so the
    // window's action fires; returning true keeps the control from claiming it anyway. Only
    // enabled actions with an exact match count: while Paste is disabled, Ctrl+V in the name field
    // still pastes text.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *w = qobject_cast<QWidget *>(watched);
        // Events for other top-level windows, such as a colour dialog opened from here, are left
        // alone.
        if (!w || w->window() != window_)
            return false;
        const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const QAction *a : window_->actions())
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == keys) {
                event->ignore(); // not taken over: the command's shortcut gets the key
                return true;
            }
        return false;
    }

private:
    QWidget *window_;
};

// True only when the widget exists, is shown, and the global point falls inside its own rectangle.
bool Over(const QWidget *w, QPoint globalPos)
{
    return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPos));
}

} // namespace

// ---- the working copy ----------------------------------------------------------------------------

TIFSTransform IFSIdentity()
{
    // Sets A and D to 1, so x and y map to themselves; the other fields keep TIFSTransform's own
    // defaults.
    TIFSTransform t;
    t.A = 1;
    t.D = 1;
    return t;
}

// Only the first Count maps are summed, and Count is clamped to 0..kMaxIFSMaps so that a damaged
// Count cannot read past Maps. The total is held in float between steps.
float TIFSWorkingCopy::ProbabilitySum() const
{
    float sum = 0;
    for (int k = 0; k < std::clamp(Count, 0, static_cast<int>(kMaxIFSMaps)); ++k)
        sum = static_cast<float>(static_cast<long double>(sum) + Maps[k].P);
    return sum;
}

// The new map takes whatever the probabilities lack from 1: with a sum of 0.7 it gets 0.3. When
// the sum already reaches 1, the map with the largest positive P gives up 0.01 (the first such map
// on a tie, since the test is strict), and the new map gets that 0.01. If no map has a positive P,
// the new map still gets 0.01. The new map becomes the selected one, since Selected is 1-based.
// Returns false, changing nothing, when the table is full or Count is negative.
bool TIFSWorkingCopy::Add(const TIFSTransform &t)
{
    if (Count >= kMaxIFSMaps || Count < 0)
        return false;
    const float sum = ProbabilitySum();
    int m = -1;
    for (int k = 0; k < Count; ++k)
        if (Maps[k].P > 0 && (m < 0 || Maps[k].P > Maps[m].P))
            m = k;
    double p;
    if (sum >= 1) {
        p = static_cast<double>(0.01f);
        if (m >= 0)
            Maps[m].P -= static_cast<double>(0.01f);
    } else {
        p = static_cast<double>(1.0f - sum);
    }
    Maps[Count] = t;
    Maps[Count].P = p;
    ++Count;
    Selected = Count;
    return true;
}

// At least one map is always kept. The removed map's probability is first added to the last map,
// so the total holds: with 0.5, 0.3, 0.2 and map 1 selected, the result is 0.3, 0.7. The selection
// keeps its number unless that number is now past the end, in which case it moves to the new last
// map.
bool TIFSWorkingCopy::DeleteSelected()
{
    if (Selected < 1 || Selected > Count || Count <= 1)
        return false;
    const int s = Selected - 1;
    Maps[Count - 1].P += Maps[s].P;
    for (int k = s; k + 1 < Count; ++k)
        Maps[k] = Maps[k + 1];
    --Count;
    if (Selected > Count)
        Selected = Count;
    return true;
}

// Replaces every map with n fresh ones. Each of the six fields (0..5 for SetTransformField) is set
// to 2*NextDouble()-1, and every map gets the probability 1/n, so n = 4 gives 0.25 each. The last
// map is selected. When n is outside 2..6, Work is left untouched.
bool TIFSWorkingCopy::RandomSet(int n, TRenderRandom &random)
{
    if (n < 2 || n > 6)
        return false;
    Count = n;
    for (int k = 0; k < n; ++k) {
        TIFSTransform &t = Maps[k];
        for (int f = 0; f < 6; ++f)
            SetTransformField(t, f, 2 * random.NextDouble() - 1);
        t.P = 1.0 / n;
    }
    Selected = n;
    return true;
}

// k is the 1-based map number. Values above 1 keep only their fraction, so 1.25 becomes 0.25 while
// exactly 1 stays 1. Text that TextToFloat cannot read, or a k out of range, leaves the map as it
// was and returns false.
bool TIFSWorkingCopy::SetProbabilityText(int k, const QString &text)
{
    long double v = 0;
    if (k < 1 || k > Count || !TextToFloat(text.trimmed(), v))
        return false;
    if (v > 1)
        v -= std::floor(v);
    Maps[k - 1].P = static_cast<double>(v);
    return true;
}

// Frames the box in a square on its larger side, with a 5% margin on each side, anchored at the
// top left (MinX, MaxY). For example, a box x 0..2, y -1..0 gives extent 2, x = -0.1, y = 0.1 and
// w = 2.2. Returns false without an extent, or when the results are not finite or positive.
bool ViewFromPreviewBox(const TPreviewBox &box, long double &x, long double &y, long double &w)
{
    if (!box.HasExtent())
        return false;
    const long double extent = std::max<long double>(box.MaxX - box.MinX, box.MaxY - box.MinY);
    x = box.MinX - 0.05L * extent;
    y = box.MaxY + 0.05L * extent;
    w = 1.1L * extent;
    return std::isfinite(static_cast<double>(x)) && std::isfinite(static_cast<double>(y)) && w > 0;
}

// ---- creation ----------------------------------------------------------------------------------

TIFSbuilder::TIFSbuilder(TIFSFractal *document, TCustomFractalForm *owner, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      document_(document), owner_(owner)
{
    // loading_ stays true to the end of the constructor so that the toggled and textChanged
    // handlers fired while the controls are filled from the document neither write back into it
    // nor recalculate it.
    loading_ = true;
    setWindowTitle(QStringLiteral("Visual IFS builder: ") + (document_ ? document_->Name : QString()));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must run before the document block below, which fills tbNameIFS, and before ReadSettings,
    // which measures ToolBar1. The toolbar is also added to the layout here, before the body, so
    // it sits above the preview.
    BuildMenus();

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    PaintBox1 = new TBuilderPanel(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setMinimumSize(64, 64);
    // The panel's mouse, wheel and resize events are handled in eventFilter, which drives the
    // dragging, panning and redrawing.
    PaintBox1->installEventFilter(this);
    body->addWidget(PaintBox1, 1);

    auto *panel1 = new QWidget(this);
    panel1->setFixedWidth(150);
    body->addWidget(panel1);
    auto *side = new QVBoxLayout(panel1);
    side->setContentsMargins(4, 4, 4, 4);
    CheckBox1 = new QCheckBox(QStringLiteral("Quick calculation"), panel1);
    CheckBox1->setToolTip(QStringLiteral("Quick calculation: image will be repainted rarely.\r\nSlow calculation: every point will be drawn."));
    side->addWidget(CheckBox1);
    auto *solidRow = new QHBoxLayout;
    CheckBox2 = new QCheckBox(QStringLiteral("Solid color:"), panel1);
    CheckBox2->setToolTip(QStringLiteral("Does not use the palette.\r\nWhen checked - current IFS will be drawn with single (solid) color."));
    Panel5 = new QFrame(panel1);
    Panel5->setFrameShape(QFrame::Box);
    Panel5->setFixedSize(20, 16);
    Panel5->setAutoFillBackground(true);
    Panel5->setToolTip(QStringLiteral("Click to choose the solid color for current IFS."));
    Panel5->setCursor(Qt::PointingHandCursor);
    // A frame has no click signal, so eventFilter turns a mouse release on the swatch into
    // SolidColorClick.
    Panel5->installEventFilter(this);
    solidRow->addWidget(CheckBox2);
    solidRow->addWidget(Panel5);
    side->addLayout(solidRow);
    auto *iterLabel = new QLabel(QStringLiteral("&Iterations (*100):"), panel1);
    side->addWidget(iterLabel);
    auto *iterRow = new QHBoxLayout;
    iterRow->setSpacing(1);
    Edit8 = new QLineEdit(panel1);
    Edit8->setMaxLength(5);
    Edit8->setToolTip(QStringLiteral("How many points will be calculated.\r\n \r\nThis value depend from the size of image.\r\nThe small values are enough for small image.\r\nAnd you need to increase this value for big image."));
    // eventFilter keeps typed characters in this field to digits and lets wheel events over it
    // step the count.
    Edit8->installEventFilter(this);
    iterLabel->setBuddy(Edit8);
    SpinButton8 = new TSpinButton(panel1, 50);
    SpinButton8->setToolTip(QStringLiteral("+/- 50"));
    SpinButton9 = new TSpinButton(panel1, 10);
    SpinButton9->setToolTip(QStringLiteral("+/- 10"));
    // The spin buttons and their arrow parts are watched so that a wheel turn over any of them
    // reaches MouseWheel.
    for (QWidget *w : {static_cast<QWidget *>(SpinButton8), static_cast<QWidget *>(SpinButton8->UpButton),
                       static_cast<QWidget *>(SpinButton8->DownButton), static_cast<QWidget *>(SpinButton9),
                       static_cast<QWidget *>(SpinButton9->UpButton), static_cast<QWidget *>(SpinButton9->DownButton)})
        w->installEventFilter(this);
    iterRow->addWidget(Edit8);
    iterRow->addWidget(SpinButton8);
    iterRow->addWidget(SpinButton9);
    side->addLayout(iterRow);

    auto *panel4 = new QFrame(panel1);
    panel4->setFrameShape(QFrame::StyledPanel);
    auto *p4 = new QVBoxLayout(panel4);
    p4->setContentsMargins(2, 2, 2, 2);
    p4->addWidget(new QLabel(QStringLiteral("Transformation ") + kNumeroSign + QStringLiteral(":"), panel4));
    auto *numberRow = new QHBoxLayout;
    SpeedButton1 = new QToolButton(panel4);
    SpeedButton1->setText(QStringLiteral("<"));
    SpeedButton1->setToolTip(QStringLiteral("Go to the previous transformation"));
    SpeedButton2 = new QToolButton(panel4);
    SpeedButton2->setText(QStringLiteral(">"));
    SpeedButton2->setToolTip(QStringLiteral("Go to the next transformation"));
    StaticText1 = new QLabel(QStringLiteral("1"), panel4);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFrameShape(QFrame::Panel);
    StaticText1->setFrameShadow(QFrame::Sunken);
    StaticText1->setCursor(Qt::SizeHorCursor);
    StaticText1->setToolTip(QStringLiteral("Push the left button and move \r\nmouse to the right or to the left \r\nto select another transformation."));
    // Dragging sideways over the number, or turning the wheel over it, steps the selection
    // (NumberMouseMove, MouseWheel).
    StaticText1->installEventFilter(this);
    numberRow->addWidget(SpeedButton1);
    numberRow->addWidget(StaticText1, 1);
    numberRow->addWidget(SpeedButton2);
    p4->addLayout(numberRow);
    side->addWidget(panel4);

    StringGrid1 = new QTableWidget(panel1);
    StringGrid1->setColumnCount(2);
    StringGrid1->setHorizontalHeaderLabels({QString(kNumeroSign), QStringLiteral("Probability")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(16);
    StringGrid1->horizontalHeader()->setFixedHeight(18);
    StringGrid1->setColumnWidth(0, 30);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Only the probability column gets the validating editor; UpdateGrid makes column 0 items
    // non-editable.
    StringGrid1->setItemDelegateForColumn(1, new TProbabilityDelegate(StringGrid1));
    side->addWidget(StringGrid1, 1);
    StaticText2 = new QLabel(panel1);
    StaticText2->setAlignment(Qt::AlignRight);
    StaticText2->setToolTip(QStringLiteral("The sum of probabilities.\r\nThe value which not equal 1 is wrong."));
    side->addWidget(StaticText2);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // Panels 0..5 show A to F, and panel 6, slightly narrower, shows p.
    for (int i = 0; i < 7; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setMinimumWidth(i < 6 ? 64 : 50);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    layout->addWidget(StatusBar1);

    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { RunGuarded([&] { QuickClick(on); }); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { RunGuarded([&] { SolidClick(on); }); });
    connect(Edit8, &QLineEdit::textChanged, this, [this] { RunGuarded([&] { Edit8Change(); }); });
    connect(SpinButton8, &TSpinButton::UpClick, this, [this] { RunGuarded([&] { PointSpin(50, true); }); });
    connect(SpinButton8, &TSpinButton::DownClick, this, [this] { RunGuarded([&] { PointSpin(50, false); }); });
    connect(SpinButton9, &TSpinButton::UpClick, this, [this] { RunGuarded([&] { PointSpin(10, true); }); });
    connect(SpinButton9, &TSpinButton::DownClick, this, [this] { RunGuarded([&] { PointSpin(10, false); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { RunGuarded([&] { StepNumber(-1); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { RunGuarded([&] { StepNumber(1); }); });
    // Grid rows are 0-based and maps 1-based. Changes made while loading_ is set (UpdateGrid sets
    // it) are skipped, so selecting a row from code does not come back into GridSelect.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!loading_ && row != previous && row >= 0)
            RunGuarded([&] { GridSelect(row + 1); });
    });
    // Only edits of the probability column count. The item text written by UpdateGrid falls under
    // loading_ and a signal blocker, so it is never taken as a user edit.
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!loading_ && item && item->column() == 1)
            RunGuarded([&] { GridEdited(item->row() + 1, item->text()); });
    });

    // From the document.
    if (document_) {
        CheckBox1->setChecked(document_->Params.IFSquick);
        CheckBox2->setChecked(document_->Params.IFSColorStyle == 1);
        QPalette pal = Panel5->palette();
        pal.setColor(QPalette::Window, QColor(document_->Params.IFSSolidRed, document_->Params.IFSSolidGreen,
                                              document_->Params.IFSSolidBlue));
        Panel5->setPalette(pal);
        // The colour swatch is shown only for the solid colour style, and SolidClick keeps it that
        // way.
        Panel5->setVisible(document_->Params.IFSColorStyle == 1);
        Edit8->setText(QString::number(document_->GetMaxIter()));
        tbNameIFS->setText(document_->Name);
    }
    UpdateZoomItems();
    // The smallest size keeps every control usable.
    setMinimumSize(467, 424);
    SettingsFile = ProfileFolder + QStringLiteral("fractal.ini");
    if (QFileInfo::exists(SettingsFile)) {
        // A settings file that exists but cannot be read falls back to an empty one, so every
        // setting takes its default.
        try {
            ReadSettings(IniFile(SettingsFile));
        } catch (const std::exception &) {
            ReadSettings(IniFile::fromText(QByteArray()));
        }
    } else {
        ReadSettings(IniFile::fromText(QByteArray()));
    }
    loading_ = false;
}

TIFSbuilder::~TIFSbuilder() = default;

void TIFSbuilder::BuildMenus()
{
    auto *bar = new QMenuBar(this);
    // The menu bar goes above everything in the layout. The toolbar is added as the layout's first
    // item, ahead of the body that the constructor adds later.
    layout()->setMenuBar(bar);
    auto *toolbar = ToolBar1 = new QToolBar(QStringLiteral("IFS builder"), this);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    static_cast<QVBoxLayout *>(layout())->addWidget(toolbar);

    // Each action is owned by the dialog and added to it, so a window-context shortcut works from
    // any child control, and TCommandKeysFilter finds it in actions().
    auto make = [this](const QString &caption, const QString &hint, const QKeySequence &key,
                       std::function<void()> handler) {
        auto *a = new QAction(caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
            RegisterKeypadShortcut(a);
        }
        connect(a, &QAction::triggered, this, [handler = std::move(handler)] { RunGuarded(handler); });
        addAction(a);
        return a;
    };
    tbSave = make(QStringLiteral("Save"), QStringLiteral("Save changes"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
    tbSaveasnew = make(QStringLiteral("Save to the new window"), QStringLiteral("Save to the new window"), {}, [this] { SaveToNewWindow(); });
    tbExit = make(QStringLiteral("Exit"), QStringLiteral("Close visual IFS builder"), QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); });
    tbConstructor = make(QStringLiteral("IFS constructor"), QStringLiteral("Show the IFS constructor window"), QKeySequence(Qt::Key_F6), [this] { ShowConstructor(); });
    tbAdd = make(QStringLiteral("Add"), QStringLiteral("Add new transformation"), QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { AddClick(); });
    tbDel = make(QStringLiteral("Delete"), QStringLiteral("Delete selected transformation"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DeleteClick(); });
    tbCopy = make(QStringLiteral("Copy"), QStringLiteral("Copy transformation to clipboard"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyClick(); });
    tbCut = make(QStringLiteral("Cut"), QStringLiteral("Cut transformation to clipboard"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutClick(); });
    tbPaste = make(QStringLiteral("Paste"), QStringLiteral("Paste transformation from clipboard"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteClick(); });
    // Shift is read when the command fires, so Shift with the zoom key takes the fine step (0.9)
    // instead of halving or doubling.
    auto shiftHeld = [] { return bool(QApplication::keyboardModifiers() & Qt::ShiftModifier); };
    tbZoomin = make(QStringLiteral("Zoom in            [Ctrl + gray +]"), QStringLiteral("Zoom in"),
                    QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)), [this, shiftHeld] { ZoomIn(shiftHeld()); });
    tbZoomout = make(QStringLiteral("Zoom out         [Ctrl + gray -]"), QStringLiteral("Zoom out"),
                     QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), [this, shiftHeld] { ZoomOut(shiftHeld()); });
    tbDefView = make(QStringLiteral("Default view    [Ctrl + gray *]"), QStringLiteral("Default view"),
                     QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Asterisk)), [this] { DefaultView(); });
    tbAxes = make(QStringLiteral("Show axes"), QStringLiteral("Hide or show axes"), {}, [this] { ToggleAxes(); });
    tbAxes->setCheckable(true);
    tbAllowRnd = make(QStringLiteral("Allow random probability"), QStringLiteral("Allow random probability"), {}, [this] { ToggleAllowRandom(); });
    tbAllowRnd->setCheckable(true);
    tbColor = make(QStringLiteral("Selected color..."), QStringLiteral("Selected color"), {}, [this] { SelectedColorClick(); });
    for (int n = 2; n <= 6; ++n) {
        const QString caption = QStringLiteral("Add %1 transformations").arg(n);
        // Alt+2 to Alt+6 add 2 to 6 random maps; tbAddN holds them at index n-2.
        tbAddN[n - 2] = make(caption, caption, QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(Qt::Key_0 + n))), [this, n] { RandomSetClick(n); });
    }
    // Each item stores its point count in data(), which the Options menu compares with the current
    // setting to check one item.
    const int points[6] = {1000, 2000, 5000, 10000, 25000, 50000};
    const char *captions[6] = {"  1'000", "  2'000", "  5'000", "10'000", "25'000", "50'000"};
    for (int i = 0; i < 6; ++i) {
        const int n = points[i];
        tbIterItems[i] = make(QString::fromLatin1(captions[i]), QString::fromLatin1(captions[i]), {}, [this, n] { IterationsClick(n); });
        tbIterItems[i]->setCheckable(true);
        tbIterItems[i]->setData(n);
    }
    // Paste stays disabled until Copy or Cut has filled Clipboard.
    tbPaste->setEnabled(false);
    new TCommandKeysFilter(this);

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->addActions({tbSave, tbSaveasnew, tbExit});
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(tbConstructor);
    edit->addSeparator();
    edit->addAction(tbAdd);
    QMenu *random = edit->addMenu(QStringLiteral("Add random"));
    random->setToolTip(QStringLiteral("Add random transformations"));
    for (QAction *a : tbAddN)
        random->addAction(a);
    edit->addAction(tbDel);
    edit->addSeparator();
    edit->addActions({tbCopy, tbCut, tbPaste});
    edit->addSeparator();
    edit->addActions({tbZoomin, tbZoomout, tbDefView});
    OptionsMenu = bar->addMenu(QStringLiteral("&Options"));
    QMenu *iterations = OptionsMenu->addMenu(QStringLiteral("Iterations"));
    for (QAction *a : tbIterItems)
        iterations->addAction(a);
    OptionsMenu->addSeparator();
    OptionsMenu->addActions({tbAxes, tbAllowRnd});
    OptionsMenu->addSeparator();
    OptionsMenu->addAction(tbColor);
    // The check marks are refreshed from the shared settings each time the menu opens, so they
    // show any change made since the last time.
    connect(OptionsMenu, &QMenu::aboutToShow, this, [this] {
        const TIFSBuilderSettings &s = IFSBuilderSettings();
        for (QAction *a : tbIterItems)
            a->setChecked(a->data().toInt() == s.Iterations);
        tbAllowRnd->setChecked(s.AllowRandom);
        tbAxes->setChecked(s.ShowAxes);
    });

    // The pictures of the commands (menus show them beside the captions).
    const std::pair<QAction *, const char *> pictures[] = {
        {tbSave, "document-save"}, {tbSaveasnew, "window-new"}, {tbExit, "application-exit"},
        {tbConstructor, "mv-ifs-constructor"}, {tbAdd, "list-add"}, {tbDel, "list-remove"},
        {tbCopy, "edit-copy"}, {tbCut, "edit-cut"}, {tbPaste, "edit-paste"}, {tbZoomin, "zoom-in"},
        {tbZoomout, "zoom-out"}, {tbDefView, "zoom-original"}, {tbAxes, "mv-axes"},
        {tbAllowRnd, "mv-allow-random"}, {tbColor, "mv-selected-color"}};
    for (const auto &[action, picture] : pictures)
        action->setIcon(Pictogram(QLatin1String(picture)));
    for (int n = 2; n <= 6; ++n)
        tbAddN[n - 2]->setIcon(Pictogram(QStringLiteral("mv-random-%1").arg(n)));

    toolbar->addAction(tbSave);
    toolbar->addSeparator();
    toolbar->addAction(tbAdd);
    // The button pops up the same submenu as Edit > Add random, so both reach the same tbAddN
    // actions.
    auto *randomButton = new QToolButton(toolbar);
    randomButton->setObjectName(QStringLiteral("tbAddRandom"));
    randomButton->setIcon(Pictogram(QStringLiteral("mv-random")));
    randomButton->setText(QStringLiteral("Add random"));
    randomButton->setToolTip(QStringLiteral("Add random transformations"));
    randomButton->setMenu(random);
    randomButton->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(randomButton);
    toolbar->addAction(tbDel);
    toolbar->addSeparator();
    toolbar->addActions({tbCopy, tbCut, tbPaste});
    toolbar->addSeparator();
    toolbar->addActions({tbZoomin, tbZoomout, tbDefView});
    toolbar->addSeparator();
    toolbar->addWidget(new QLabel(QStringLiteral(" IFS name: "), toolbar));
    tbNameIFS = new QLineEdit(toolbar);
    tbNameIFS->setMaxLength(128);
    tbNameIFS->setToolTip(QStringLiteral("IFS name"));
    tbNameIFS->setMaximumWidth(160);
    toolbar->addWidget(tbNameIFS);
    toolbar->addSeparator();
    toolbar->addAction(tbConstructor);
    toolbar->addAction(tbExit);
}

// ---- settings ----------------------------------------------------------------------------------

void TIFSbuilder::ReadSettings(const IniFile &ini)
{
    const int left = ini.readInteger(kSection, QStringLiteral("Left"), 0);
    const int top = ini.readInteger(kSection, QStringLiteral("Top"), 0);
    // Without a stored width the builder opens wide enough for its whole toolbar.
    const int wide = ToolBar1 ? ToolBar1->sizeHint().width() : 0;
    // Without a stored width, the builder takes the toolbar's preferred width, and at least 480.
    const int width = ini.readInteger(kSection, QStringLiteral("Width"), std::max(480, wide));
    const int height = ini.readInteger(kSection, QStringLiteral("Height"), 360);
    // Stored sizes are pulled into the dialog's minimum up to 16384: a stored width of 100 becomes
    // 467.
    RestorePlace(this, QPoint(left, top),
                 QSize(std::clamp(width, minimumWidth(), 16384), std::clamp(height, minimumHeight(), 16384)));
    if (ini.readBool(kSection, QStringLiteral("Maximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
    TIFSBuilderSettings &s = IFSBuilderSettings();
    s.AllowRandom = ini.readBool(kSection, QStringLiteral("AllowRandom"), false);
    s.ShowAxes = ini.readBool(kSection, QStringLiteral("ShowAxes"), true);
    // A damaged Iterations value is clamped to 0..kMaxPreviewPoints, and SelColor keeps only its
    // low 24 bits.
    s.Iterations = std::clamp(ini.readInteger(kSection, QStringLiteral("Iterations"), 1000), 0, kMaxPreviewPoints);
    s.SelColor = static_cast<uint32_t>(ini.readInteger(kSection, QStringLiteral("SelColor"), 255)) & 0xFFFFFFu;
}

void TIFSbuilder::WriteSettings(IniFile &ini)
{
    // Auto-flush is turned off for this batch of writes, and updateFile at the end writes them
    // out.
    ini.setAutoFlush(false);
    // The place is stored only when SaveLastPos is on. While maximized, only the flag is written,
    // so the last normal place and size stay in the file.
    if (MainSettings().SaveLastPos) {
        const bool maximized = isMaximized();
        ini.writeBool(kSection, QStringLiteral("Maximized"), maximized);
        if (!maximized) {
            const QPoint place = StoredPlace(this);
            ini.writeInteger(kSection, QStringLiteral("Left"), place.x());
            ini.writeInteger(kSection, QStringLiteral("Top"), place.y());
            ini.writeInteger(kSection, QStringLiteral("Width"), width());
            ini.writeInteger(kSection, QStringLiteral("Height"), height());
        }
    }
    const TIFSBuilderSettings &s = IFSBuilderSettings();
    ini.writeBool(kSection, QStringLiteral("AllowRandom"), s.AllowRandom);
    ini.writeBool(kSection, QStringLiteral("ShowAxes"), s.ShowAxes);
    ini.writeInteger(kSection, QStringLiteral("Iterations"), s.Iterations);
    ini.writeInteger(kSection, QStringLiteral("SelColor"), static_cast<int>(s.SelColor));
    ini.updateFile();
}

// Returns false only when there are unsaved changes and the user does not answer Yes. The settings
// are then written only when Autosave is on.
bool TIFSbuilder::CanClose()
{
    if (Modified &&
        prompts().message(kBuilderCaption,
                          QStringLiteral("Transformations was changed. Do you want to close without saving ?"),
                          PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
        return false;
    if (MainSettings().Autosave) {
        // A settings file that cannot be written is reported; the builder still closes, so the
        // user is never held in it.
        RunGuarded([&] {
            HourglassGuard hourglass;
            IniFile ini(SettingsFile);
            WriteSettings(ini);
        });
    }
    return true;
}

// closing_ is set once CanClose has agreed, so a later closeEvent or reject on the same close does
// not ask again.
void TIFSbuilder::closeEvent(QCloseEvent *event)
{
    if (!closing_ && !CanClose()) {
        event->ignore();
        return;
    }
    closing_ = true;
    QDialog::closeEvent(event);
}

void TIFSbuilder::reject()
{
    if (closing_ || CanClose()) {
        closing_ = true;
        QDialog::reject();
    }
}

void TIFSbuilder::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Called after the base handler, so the dialog's own state change has been applied before the
    // other windows follow it.
    FollowApplicationMinimize(this, event);
}

// ---- working copy and document -------------------------------------------------------------------

void TIFSbuilder::LoadFromFractal()
{
    if (!document_)
        return;
    // Count is clamped to the table size, and every slot of Maps is copied, not only the first
    // Count.
    Work.Count = std::clamp(document_->Count, 0, static_cast<int>(kMaxIFSMaps));
    std::copy(std::begin(document_->Maps), std::end(document_->Maps), std::begin(Work.Maps));
    // The first map is selected when there is one; with none, the selection is 0.
    Work.Selected = Work.Count > 0 ? 1 : 0;
    UpdateStatus();
    Modified = false;
    DrawPreview();
    UpdateGrid();
    tbAdd->setEnabled(Work.Count < kMaxIFSMaps);
    tbDel->setEnabled(Work.Count > 1);
}

// The document's calculation is stopped before its maps and name are replaced, and Calculate
// restarts it on the saved maps.
void TIFSbuilder::Save()
{
    if (!document_)
        return;
    document_->Stop();
    document_->Count = Work.Count;
    std::copy(std::begin(Work.Maps), std::end(Work.Maps), std::begin(document_->Maps));
    document_->Name = tbNameIFS->text();
    // The window's view follows the saved maps, as for a new window: new random maps may lie
    // far outside the old view.
    TakePreviewView(*document_);
    document_->Calculate();
    Modified = false;
}

void TIFSbuilder::TakePreviewView(TIFSFractal &d) const
{
    // Without points to measure (one map, or all points on one spot) the view stays.
    long double x, y, w;
    if (ViewFromPreviewBox(Box, x, y, w)) {
        d.ViewX = x;
        d.ViewY = y;
        d.ViewW = w;
    }
}

TCustomFractalForm *TIFSbuilder::SaveToNewWindow()
{
    if (!document_)
        return nullptr;
    // The new form is shown before it is filled, and when it has no document it is returned empty,
    // with Modified left as it was.
    TCustomFractalForm *form = T_IFSForm::Class().Create();
    auto *ifs = static_cast<T_IFSForm *>(form);
    FractalFormHost().ShowNewWindow(form);
    TIFSFractal *d = ifs->Document();
    if (!d)
        return form;
    d->KeepViewCentre(300, 300, d->Width, d->Height);
    // Assign takes the current document's settings, and its maps are then replaced by Work's, so
    // the new window gets the unsaved edits.
    d->Assign(*document_);
    d->Count = Work.Count;
    std::copy(std::begin(Work.Maps), std::end(Work.Maps), std::begin(d->Maps));
    TakePreviewView(*d);
    d->Calculate();
    // The new window holds work that no file keeps: closing it asks first.
    form->SetModified(true);
    Modified = false;
    return form;
}

void TIFSbuilder::ShowConstructor()
{
    if (!document_)
        return;
    if (Modified) {
        const PromptAnswer a = prompts().message(
            kBuilderCaption,
            QStringLiteral("Transformations were changed. Do you want to save them before the IFS constructor opens ?"),
            PromptIcon::Question, PromptButtons::YesNoCancel);
        if (a == PromptAnswer::Cancel)
            return;
        if (a == PromptAnswer::Yes)
            Save();
    }
    {
        // The constructor runs modally in its own scope, so it is gone before the working copy is
        // reloaded.
        TIFSForm constructor(document_, this);
        RunModal(constructor);
    }
    // The constructor wrote into the document: the working copy follows it, so a later Save
    // cannot write an older copy over those edits.
    const int selected = Work.Selected;
    LoadFromFractal();
    // LoadFromFractal selects map 1, so the earlier selection is put back when that map number
    // still exists.
    if (selected >= 1 && selected <= Work.Count) {
        Work.Selected = selected;
        SelectionChanged();
    }
}

// ---- commands ----------------------------------------------------------------------------------

void TIFSbuilder::Refresh()
{
    UpdateStatus();
    DrawPreview();
    UpdateGrid();
    tbDel->setEnabled(Work.Count > 1);
    tbAdd->setEnabled(Work.Count < kMaxIFSMaps);
    tbCut->setEnabled(Work.Count > 1);
}

void TIFSbuilder::AddClick()
{
    if (!Work.Add(IFSIdentity()))
        return;
    Refresh();
    Modified = true;
}

void TIFSbuilder::PasteClick()
{
    // The pasted map is a copy of Clipboard, and Add then sets its probability, so the copied P is
    // not kept.
    if (!HasClipboard || !Work.Add(Clipboard))
        return;
    Refresh();
    Modified = true;
}

void TIFSbuilder::DeleteClick()
{
    if (!Work.DeleteSelected())
        return;
    Refresh();
    Modified = true;
}

// Keeps a copy of the selected map, P included, for PasteClick.
void TIFSbuilder::CopyClick()
{
    if (Work.Selected < 1 || Work.Selected > Work.Count)
        return;
    Clipboard = Work.Maps[Work.Selected - 1];
    HasClipboard = true;
    tbPaste->setEnabled(true);
}

void TIFSbuilder::CutClick()
{
    // The same checks as DeleteSelected, so the map is copied only when the delete will go
    // through.
    if (Work.Selected < 1 || Work.Selected > Work.Count || Work.Count <= 1)
        return;
    CopyClick();
    DeleteClick();
    tbPaste->setEnabled(true);
    Modified = true;
}

void TIFSbuilder::RandomSetClick(int n)
{
    if (n < 2 || n > 6)
        return;
    // Reseeding from the current time in milliseconds gives different maps on each click. The same
    // generator is then used for the preview.
    BuilderRandom() = TRenderRandom(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    Work.RandomSet(n, BuilderRandom());
    // The scale is set for the new random maps; the pan offset stays.
    View.Scale = kRandomSetBuilderScale;
    UpdateZoomItems();
    UpdateStatus();
    DrawPreview();
    UpdateGrid();
    tbDel->setEnabled(Work.Count > 1);
    tbAdd->setEnabled(Work.Count < kMaxIFSMaps);
    tbCut->setEnabled(Work.Count > 1);
    Modified = true;
}

void TIFSbuilder::IterationsClick(int points)
{
    // The preview's point count is a shared builder setting, stored by WriteSettings, and is not
    // the document's iteration count.
    IFSBuilderSettings().Iterations = points;
    DrawPreview();
}

void TIFSbuilder::ToggleAxes()
{
    IFSBuilderSettings().ShowAxes = !IFSBuilderSettings().ShowAxes;
    DrawPreview();
}

void TIFSbuilder::ToggleAllowRandom()
{
    IFSBuilderSettings().AllowRandom = !IFSBuilderSettings().AllowRandom;
    DrawPreview();
}

void TIFSbuilder::SelectedColorClick()
{
    // SelColor is a 24-bit value held in the settings; ColorOfValue and ValueOfColor convert it to
    // and from QColor.
    QColorDialog dialog(ColorOfValue(IFSBuilderSettings().SelColor), this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    IFSBuilderSettings().SelColor = ValueOfColor(dialog.currentColor());
    DrawPreview();
}

// ---- status and grid ---------------------------------------------------------------------------

void TIFSbuilder::UpdateStatus()
{
    const int s = Work.Selected;
    const bool selected = s >= 1 && s <= Work.Count;
    // The number is shown even when it is 0, meaning no map is selected.
    StaticText1->setText(QString::number(s));
    if (selected) {
        const TIFSTransform &t = Work.Maps[s - 1];
        const double v[6] = {t.A, t.B, t.C, t.D, t.E, t.F};
        // Each value is printed seven wide with four decimals: an A of 0.5 shows as "A: 0.5000".
        const char *names[6] = {"A:%7.4f", "B:%7.4f", "C:%7.4f", "D:%7.4f", "E:%7.4f", "F:%7.4f"};
        for (int i = 0; i < 6; ++i)
            StatusPanels[i]->setText(QString::asprintf(names[i], v[i]));
        StatusPanels[6]->setText(QString::asprintf("p:%6.4f", t.P));
    } else {
        // Nothing selected: no values to show.
        for (QLabel *l : StatusPanels)
            l->clear();
    }
    // The per-map commands follow the selection, so Copy, Cut and Delete are off while no map is
    // selected.
    tbCopy->setEnabled(selected);
    tbCut->setEnabled(selected);
    tbDel->setEnabled(selected);
}

void TIFSbuilder::UpdateGrid()
{
    // The earlier loading_ value is restored at the end rather than cleared, so a call made while
    // the constructor runs leaves it set.
    const bool was = loading_;
    loading_ = true;
    {
        const QSignalBlocker block(StringGrid1);
        StringGrid1->setRowCount(Work.Count);
        StringGrid1->setEnabled(Work.Count > 0);
        for (int k = 1; k <= Work.Count; ++k) {
            auto *number = StringGrid1->item(k - 1, 0);
            // Items are created once per row and reused afterward. Column 0 items are only
            // enabled, so they cannot be selected or edited, and they are painted like buttons.
            if (!number) {
                number = new QTableWidgetItem;
                number->setFlags(Qt::ItemIsEnabled);
                number->setBackground(palette().button());
                StringGrid1->setItem(k - 1, 0, number);
            }
            number->setText(QString::number(k));
            auto *p = StringGrid1->item(k - 1, 1);
            if (!p) {
                p = new QTableWidgetItem;
                StringGrid1->setItem(k - 1, 1, p);
            }
            // Printed with four decimals, so 0.25 shows as "0.2500" and round-trips through the
            // validator.
            p->setText(QString::asprintf("%6.4f", Work.Maps[k - 1].P));
        }
        // The grid's current cell follows Work.Selected, in column 1, so typing there edits the
        // probability.
        if (Work.Selected >= 1 && Work.Selected <= Work.Count && StringGrid1->currentRow() != Work.Selected - 1)
            StringGrid1->setCurrentCell(Work.Selected - 1, 1);
    }
    const float sum = Work.ProbabilitySum();
    StaticText2->setText(QString::asprintf("%8.4f", static_cast<double>(sum)));
    QPalette pal = StaticText2->palette();
    // The sum turns red only above 1; any sum up to 1 is shown in black.
    pal.setColor(QPalette::WindowText, sum > 1 ? Qt::red : Qt::black);
    StaticText2->setPalette(pal);
    loading_ = was;
}

void TIFSbuilder::GridSelect(int k)
{
    if (k < 1 || k > Work.Count)
        return;
    // Invalid row numbers are ignored, so a stale row cannot select a map that no longer exists.
    Work.Selected = k;
    UpdateStatus();
    DrawPreview();
    UpdateGrid();
}

void TIFSbuilder::GridEdited(int k, const QString &text)
{
    // Text that is not accepted changes nothing, and the cell keeps the typed text until the next
    // UpdateGrid.
    if (!Work.SetProbabilityText(k, text))
        return;
    Modified = true;
    // The status, the sum and the preview follow the new probability.
    UpdateStatus();
    UpdateGrid();
    DrawPreview();
}

// ---- controls that act on the document -------------------------------------------------------

void TIFSbuilder::QuickClick(bool on)
{
    // Recalculates the document only when the flag actually changes, since the checkbox also
    // toggles while it is being filled.
    if (!document_ || document_->Params.IFSquick == on)
        return;
    document_->Params.IFSquick = on;
    document_->Calculate();
}

void TIFSbuilder::SolidClick(bool on)
{
    // The swatch's visibility follows the checkbox even without a document; the document is
    // recoloured only when its style really changes.
    Panel5->setVisible(on);
    if (!document_)
        return;
    const int style = on ? 1 : 0;
    if (document_->Params.IFSColorStyle == style)
        return;
    document_->Params.IFSColorStyle = style;
    document_->Recolor();
}

void TIFSbuilder::SolidColorClick()
{
    if (!document_)
        return;
    QColorDialog dialog(Panel5->palette().color(QPalette::Window), this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.currentColor();
    QPalette pal = Panel5->palette();
    pal.setColor(QPalette::Window, c);
    Panel5->setPalette(pal);
    // QColor's components lie in 0..255, so they fit the 8-bit fields.
    document_->Params.IFSSolidRed = static_cast<uint8_t>(c.red());
    document_->Params.IFSSolidGreen = static_cast<uint8_t>(c.green());
    document_->Params.IFSSolidBlue = static_cast<uint8_t>(c.blue());
    document_->Recolor();
}

// The document never gets fewer than 10: an edit of 0 sets 10.
void TIFSbuilder::SetMaxIterFromEdit(int v)
{
    if (document_)
        document_->SetMaxIter(std::max(v, 10));
}

void TIFSbuilder::Edit8Change()
{
    if (loading_)
        return;
    if (Edit8->text().isEmpty()) {
        // setText emits textChanged again, so the second pass parses "0" and sets the document's
        // count to the minimum of 10.
        Edit8->setText(QStringLiteral("0")); // comes back here
        return;
    }
    bool ok = false;
    // Input is limited to digits and five characters; when parsing still fails, 0 is used, which
    // becomes 10.
    int v = Edit8->text().trimmed().toInt(&ok);
    if (!ok)
        v = 0;
    SetMaxIterFromEdit(v);
}

// Steps the field's number and clamps it at 10: "95" stepped down by 50 gives 45, and "30" gives
// 10. setText also triggers Edit8Change, which sets the same value once more.
void TIFSbuilder::PointSpin(int step, bool up)
{
    if (Edit8->text().isEmpty())
        Edit8->setText(QStringLiteral("0"));
    bool ok = false;
    int v = Edit8->text().trimmed().toInt(&ok);
    if (!ok)
        v = 10;
    v = std::max(up ? v + step : v - step, 10);
    Edit8->setText(QString::number(v));
    SetMaxIterFromEdit(v);
}

// ---- preview -----------------------------------------------------------------------------------

void TIFSbuilder::DrawPreview()
{
    // The image is rebuilt only when the panel's size changes, and it is at least 1x1, so a
    // collapsed panel still has an image to draw into.
    const QSize size = PaintBox1->size();
    if (PaintBox1->Image.size() != size)
        PaintBox1->Image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // The returned point box is kept for TakePreviewView when saving.
    Box = DrawBuilderPreview(PaintBox1->Image, Work.Maps, Work.Count, Work.Selected, View, IFSBuilderSettings(),
                             BuilderRandom());
    PaintBox1->update();
}

// Unlike GridSelect, this does not rebuild the grid. It only moves the current cell, with signals
// blocked so that GridSelect is not called back.
void TIFSbuilder::SelectionChanged()
{
    UpdateStatus();
    {
        const QSignalBlocker block(StringGrid1);
        if (Work.Selected >= 1 && Work.Selected <= Work.Count)
            StringGrid1->setCurrentCell(Work.Selected - 1, 1);
    }
    DrawPreview();
}

void TIFSbuilder::UpdateZoomItems()
{
    // A command is turned off once the scale reaches its limit; ZoomIn and ZoomOut check the same
    // limits.
    tbZoomin->setEnabled(View.Scale > kMinBuilderScale);
    tbZoomout->setEnabled(View.Scale < kMaxBuilderScale);
}

void TIFSbuilder::SetCursorShape(Qt::CursorShape shape)
{
    PaintBox1->setCursor(shape);
}

void TIFSbuilder::StepNumber(int delta)
{
    if (Work.Count < 1)
        return;
    // Clamped to 1..Count, so stepping back from 0 (no selection) selects map 1.
    Work.Selected = std::clamp(Work.Selected + delta, 1, Work.Count);
    SelectionChanged();
}

// A left press first tries the selected map's handles and body, then each map's frame in order, so
// the lowest number wins where frames overlap. A press on no frame clears the selection and, like
// a right press, starts a pan. Other buttons do nothing.
void TIFSbuilder::PanelMouseDown(Qt::MouseButton button, QPoint p)
{
    const QPoint o = View.Origin(PaintBox1->size());
    if (button == Qt::LeftButton) {
        Drag = TDrag::None;
        if (Work.Selected >= 1 && Work.Selected <= Work.Count) {
            const TIFSFrame f = FrameOf(Work.Maps[Work.Selected - 1], View.Scale, o);
            if (NearHandle(p, f.X))
                Drag = TDrag::XHandle;
            else if (NearHandle(p, f.Y))
                Drag = TDrag::YHandle;
            else if (PointInFrame(f, p))
                Drag = TDrag::Move;
            if (Drag != TDrag::None) {
                SetCursorShape(Drag == TDrag::Move ? Qt::DragMoveCursor : Qt::ClosedHandCursor);
                LastPoint = p;
                return;
            }
        }
        for (int k = 1; k <= Work.Count; ++k) {
            if (PointInFrame(FrameOf(Work.Maps[k - 1], View.Scale, o), p)) {
                Work.Selected = k;
                SelectionChanged();
                Drag = TDrag::Move;
                SetCursorShape(Qt::DragMoveCursor);
                LastPoint = p;
                return;
            }
        }
        // Falls through to the pan code below, so a left drag on empty space pans the view.
        Work.Selected = 0;
        UpdateStatus();
        DrawPreview();
        SetCursorShape(Qt::ArrowCursor);
    } else if (button != Qt::RightButton) {
        return;
    }
    Drag = TDrag::Pan;
    SetCursorShape(Qt::SizeAllCursor);
    LastPoint = p;
}

void TIFSbuilder::PanelMouseMove(QPoint p)
{
    const long double s = View.Scale;
    switch (Drag) {
    case TDrag::Pan: {
        // Clamps the pan offset so that its size in scale units stays within kBuilderPanLimit,
        // keeping its sign.
        auto limit = [s](int v) {
            if (std::fabs(static_cast<long double>(v) * s) > kBuilderPanLimit) {
                const int l = BuilderRound(kBuilderPanLimit / s);
                return v < 0 ? -l : l;
            }
            return v;
        };
        // The view moves against the mouse: a drag 10 pixels right lowers Px by 10.
        View.Px = limit(View.Px + LastPoint.x() - p.x());
        View.Py = limit(View.Py + LastPoint.y() - p.y());
        LastPoint = p;
        DrawPreview();
        return;
    }
    case TDrag::Move:
    case TDrag::XHandle:
    case TDrag::YHandle: {
        if (Work.Selected < 1 || Work.Selected > Work.Count)
            return;
        TIFSTransform &t = Work.Maps[Work.Selected - 1];
        // Pixel movement times the scale gives coefficient units: with a scale of 0.01, a 5-pixel
        // move adds 0.05.
        const double dx = (p.x() - LastPoint.x()) * static_cast<double>(View.Scale);
        const double dy = (p.y() - LastPoint.y()) * static_cast<double>(View.Scale);
        // The fields moved: E and F, A and C, or B and D (the record is packed: by value).
        const int h = Drag == TDrag::Move ? 4 : Drag == TDrag::XHandle ? 0 : 1;
        // Move changes fields 4 and 5, the X handle 0 and 2, and the Y handle 1 and 3. The
        // vertical field subtracts dy because screen y grows downward.
        const int v = h + (Drag == TDrag::Move ? 1 : 2);
        SetTransformField(t, h, TransformField(t, h) + dx);
        SetTransformField(t, v, TransformField(t, v) - dy);
        LastPoint = p;
        UpdateStatus();
        DrawPreview();
        Modified = true;
        return;
    }
    // With no drag under way, the cursor only shows what a press at this spot would do.
    case TDrag::None:
        break;
    }
    SetCursorShape(Qt::ArrowCursor);
    if (Work.Selected >= 1 && Work.Selected <= Work.Count) {
        const TIFSFrame f = FrameOf(Work.Maps[Work.Selected - 1], View.Scale, View.Origin(PaintBox1->size()));
        if (NearHandle(p, f.X) || NearHandle(p, f.Y))
            SetCursorShape(Qt::PointingHandCursor);
        else if (PointInFrame(f, p))
            SetCursorShape(Qt::DragMoveCursor);
    }
}

void TIFSbuilder::PanelMouseUp()
{
    SetCursorShape(Qt::ArrowCursor);
    Drag = TDrag::None;
}

void TIFSbuilder::ZoomIn(bool shift)
{
    // The limit is checked before the step, and UpdateZoomItems then turns off the command once
    // the limit is reached. A smaller scale means a closer view.
    if (View.Scale <= kMinBuilderScale)
        return;
    View.Scale = View.Scale * (shift ? 0.9f : 0.5f);
    DrawPreview();
    UpdateZoomItems();
}

void TIFSbuilder::ZoomOut(bool shift)
{
    if (View.Scale >= kMaxBuilderScale)
        return;
    View.Scale = View.Scale / (shift ? 0.9f : 0.5f);
    DrawPreview();
    UpdateZoomItems();
}

void TIFSbuilder::DefaultView()
{
    SetCursorShape(Qt::ArrowCursor);
    // A pan in progress is cancelled, but a map drag goes on at the new view.
    if (Drag == TDrag::Pan)
        Drag = TDrag::None;
    View.Scale = kDefaultBuilderScale;
    View.Px = View.Py = 0;
    DrawPreview();
    UpdateZoomItems();
}

// The preview takes the wheel first (when WheelForZoom is on), then the map number, then the point
// count (when WheelForNumbers is on). A false return lets the event go on normally.
bool TIFSbuilder::MouseWheel(int delta, QPoint globalPos)
{
    if (delta == 0)
        return false;
    const bool forward = delta > 0;
    if (Over(PaintBox1, globalPos) && MainSettings().WheelForZoom) {
        if (forward && View.Scale > kMinBuilderScale)
            View.Scale = View.Scale * 0.9f;
        else if (!forward && View.Scale < kMaxBuilderScale)
            View.Scale = View.Scale * 1.1111111111111112f;
        DrawPreview();
        UpdateZoomItems();
        return true;
    }
    if (Over(StaticText1, globalPos)) {
        StepNumber(forward ? 1 : -1);
        return true;
    }
    if (MainSettings().WheelForNumbers) {
        if (Over(Edit8, globalPos) || Over(SpinButton8, globalPos)) {
            PointSpin(50, forward);
            return true;
        }
        if (Over(SpinButton9, globalPos)) {
            PointSpin(10, forward);
            return true;
        }
    }
    return false;
}

void TIFSbuilder::NumberMouseDown(QPoint p)
{
    // Remembers where the drag started and which map was selected; NumberMouseMove counts from
    // these.
    NumberDrag = true;
    NumberDragX = p.x();
    NumberDragStart = Work.Selected;
}

void TIFSbuilder::NumberMouseMove(QPoint p)
{
    if (!NumberDrag || Work.Count < 1)
        return;
    // One map per 16 pixels, counted from the start: starting at map 3, a 40-pixel move left gives
    // 3 - 2 = 1, and a 40-pixel move right gives 5, clamped to Count. Integer division truncates
    // toward zero.
    Work.Selected = std::clamp(NumberDragStart - (NumberDragX - p.x()) / 16, 1, Work.Count);
    SelectionChanged();
}

void TIFSbuilder::NumberMouseUp()
{
    NumberDrag = false;
}

bool TIFSbuilder::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The wheel is checked for every watched control before the per-control cases below, so
    // MouseWheel decides by pointer position.
    if (type == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        bool used = false;
        RunGuarded([&] { used = MouseWheel(w->angleDelta().y(), w->globalPosition().toPoint()); });
        if (used)
            return true;
    }
    if (watched == PaintBox1) {
        switch (type) {
        case QEvent::MouseButtonPress:
        // A double-click is treated as a press, so a quick second click still starts a drag.
        case QEvent::MouseButtonDblClick: {
            auto *m = static_cast<QMouseEvent *>(event);
            RunGuarded([&] { PanelMouseDown(m->button(), m->position().toPoint()); });
            return true;
        }
        case QEvent::MouseMove:
            RunGuarded([&] { PanelMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint()); });
            return true;
        case QEvent::MouseButtonRelease:
            RunGuarded([&] { PanelMouseUp(); });
            return true;
        case QEvent::Resize:
            RunGuarded([&] { DrawPreview(); });
            // Returns false so the panel still handles its own resize after the preview is redrawn
            // at the new size.
            return false;
        default:
            break;
        }
    } else if (watched == StaticText1) {
        switch (type) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton)
                NumberMouseDown(m->position().toPoint());
            // Presses with any button are consumed, but only the left button starts a number drag.
            return true;
        }
        case QEvent::MouseMove:
            RunGuarded([&] { NumberMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint()); });
            return true;
        case QEvent::MouseButtonRelease:
            NumberMouseUp();
            return true;
        default:
            break;
        }
    } else if (watched == Panel5) {
        // Any button's release over the swatch opens the colour dialog.
        if (type == QEvent::MouseButtonRelease) {
            RunGuarded([&] { SolidColorClick(); });
            return true;
        }
    } else if (watched == Edit8 && type == QEvent::KeyPress) {
        // Digits and the editing keys only.
        QChar c;
        // A key that gives no character, such as an arrow or Backspace, passes to the field.
        if (!TypedCharacter(event, c))
            return false;
        // Any typed character other than a digit is swallowed.
        return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    }
    return QDialog::eventFilter(watched, event);
}

// ---- registration --------------------------------------------------------------------------------

void RegisterVisualIFSBuilder()
{
    RegisterIFSBuilder([](TCustomFractalForm *owner, TIFSFractal *document) {
        // The builder is a local object, so it is destroyed as soon as the modal run ends. Its
        // parent is the owner's window, or none without an owner.
        TIFSbuilder builder(document, owner, owner ? owner->window() : nullptr);
        // The constructor does not load the maps, so LoadFromFractal must run before the dialog is
        // shown.
        builder.LoadFromFractal();
        RunModal(builder);
    });
}
