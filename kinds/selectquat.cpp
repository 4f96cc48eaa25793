/*
 * Builds and runs the modal dialog that picks a quaternion formula and its values while a small
 * private preview document renders the result. Execute runs FormShow, the modal loop and FormClose
 * in that order: FormShow copies the source document into the preview, keeps its stream bytes for
 * Reset, fills every control from it and starts a render. While the dialog is open, each handler
 * writes one value into the preview, may save a recovery file and, where it changes the view or
 * counts, stops and restarts the render. FormClose stores the dialog position, puts back the step
 * count chosen in SpinEdit1 and stops the preview. The source document itself is never written
 * here; "Open as new" copies the preview into a new window.
 */
#include "kinds/selectquat.h"

#include "app/customfractalform.h"
#include "app/editevents.h"
#include "app/fractalformhost.h"
#include "app/listchoice.h"
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/selecthelpers.h"
#include "app/spinbutton.h"
#include "app/windowkinds.h"
#include "app/zoombox.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "kinds/dialoghelpers.h"
#include "kinds/quatform.h"
#include "kinds/quatlightspage.h"
#include "kinds/userquatpage.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <QAction>
#include <QActionGroup>
#include <QPlainTextEdit>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

namespace {

// Side in pixels of the square preview panel and of the preview document; FormShow resizes the
// preview back to it whenever the copied source has another size.
constexpr int kPreviewSide = 96;
// Camera distance (ViewW) beyond which moving the camera backward is refused: the backward button
// and the wheel disable themselves once ViewW exceeds it.
constexpr long double kFarLimit = 50;
// Smallest distance that must remain after a forward camera step. With a step of 0.5, a ViewW of
// 0.54 is refused because 0.54 < 0.5 + 0.05.
constexpr long double kNearMargin = 0.05L;

const char *const kParamHint =
    "        The common complex numbers have real and imaginary parts. \r\n        The quaternion numbers have one "
    "real and three imaginary parts,  \r\noften showed as C = (a, bi, cj, dk). \r\n        Formula of the 4D Julia "
    "set (same as 2D \"classic\" Julia) is: \r\n                        Z' <- Z*Z + C,\r\nbut \"Z\" and \"C\" values "
    "are quaternions and has four components. You \r\ncan change this values to change QJulia.\r\n\r\nNote: after "
    "you set all components of the \"C\" quaternion to zero you will \r\n          get the sphere.  :-')";
const char *const kWHint =
    "Common complex numbers has 1 real and 1 imaginary parts, but \r\nquaternion numbers has 1 real and 3 imaginary "
    "parts,  often \r\nshowed as C = (a, bi, cj, dk). \r\nWorld by quaternions is a 4D world.\r\nSince quaternion has "
    "4 dimensions it should be viewed in 4D.\r\nBut we want to render quaternions in 3D world and 3D space "
    "\r\ncoordinates used as 1st, 2nd and 3rd parameters (called \"a\", \"b\"\r\nand \"c\"). This control is for "
    "allow you to change \"d\" value manually.";
const char *const kFnHint =
    "It changes the  \"%1\"  function in the current formula:\r\n   QIdent(q) = q\r\n   QZero(q)  = (0, 0, 0, "
    "0)\r\n   QOne(q)   = (1, 0, 0, 0)\r\n   QAbs1(q)  = (Abs(q.real), q.imag.I, q.imag.J, q.imag.K)\r\n   QAbs2(q)  "
    "= (Abs(q.real), Abs(q.imag.I), Abs(q.imag.J), Abs(q.imag.K))\r\n   QRecip(q) = 1/q\r\n   QSqrt(q)    = Square "
    "Root(q)\r\n   QSqrt3(q)  = Cube Root(q)\r\n   QSqr(q)     = q*q\r\n   QTriple(q)  = q*q*q\r\n   QFour(q)    = "
    "q*q*q*q\r\n   QExp(q)     = e^q\r\n   QLog(q)     = Ln(q)";
const char *const kRotationHint =
    "Allow you to rotate the QJulie in degrees (-360 .. 360), anti-clockwise,\r\naround each corresponding axis.";
const char *const kIterHint =
    "This value also supervise surface quality of the quaternion. \r\nLarge values provides high-precision "
    "calculation, but surface will be very rough.  \r\nWith the small values MV will render smoother "
    "surface.\r\nMaxIter value poorly influences speed of calculations.";
const char *const kBailoutHint =
    "Like the classical fractals this value defines when \r\nMV should stop the quaternion calculation loop.\r\n "
    "\r\nCommon expression for \u00ABBail-Out\u00BB test is:\r\n   |Z| >Bailout";
const char *const kStepsHint =
    "This value supervise calculation speed and quality of surface of the quaternion.\r\nIf you want to get the "
    "smooth surface of the quaternion please increase this value.\r\nHowever, the calculation will slow. \r\n "
    "\r\nThe default value is 200.  Recommended values are:\r\n  for editing stage   - 200..500\r\n  for final "
    "rendering - 1000..5000 or more\r\n  \r\nAlso, changes of this value can provide different special "
    "effects.\r\n";
const char *const kCameraHint =
    "Move camera %1\r\n   normal - without keys\r\n   slow - with SHIFT key\r\n   fast - with CTRL key";

// Names shown in both function combo boxes; the combo index is the function number written through
// SetParam 81/82, so RefreshFromFractal clamps stored numbers to 0..12 to stay inside these 13
// rows.
const char *const kFunctionItems[13] = {"QIdent", "QZero", "QOne ", "QAbs1", "QAbs2", "QRecip", "QSqrt",
                                        "QSqrt3", "QSqr",  "QTriple", "QFour", "QExp", "QLog "};

// Codes 55..57 belong to the X, Y and Z rotation edits; they take degree rules, one-decimal text
// and 5/1 degree spin steps instead of the parameter rules.
bool IsRotationCode(int code) { return code >= 55 && code <= 57; }

// Reads a number leniently: empty text, text TextToFloat refuses, and infinite or NaN results all
// give 0, so callers never see a non-finite value.
long double TextValue(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    long double v = 0;
    if (!TextToFloat(t, v) || !std::isfinite(v))
        return 0;
    return v;
}

} // namespace

// ---- number rules ------------------------------------------------------------------------------

long double QuatParamFromText(const QString &text)
{
    // Parameter edits share the number rules of ParamFromText, applied when an edit is left.
    return ParamFromText(text);
}

// Brings a typed angle into -360..360 and drops values below 0.1 in size. Traces: 1000 is over
// 720, fmod gives 280; 500 skips fmod and one loop pass gives 140; -370 gives -10; 0.05 gives 0.
// Empty or unreadable text gives 0 through TextValue.
float QuatRotationFromText(const QString &text)
{
    long double v = TextValue(text);
    // Whole turns away (bounded, so that a huge entry cannot loop for long).
    if (std::fabs(v) > 720)
        v = std::fmod(v, 360.0L);
    while (v < -360)
        v += 360;
    while (v > 360)
        v -= 360;
    if (std::fabs(v) < 0.1L)
        v = 0;
    return static_cast<float>(v);
}

QString QuatRotationText(float degrees)
{
    // One decimal with the padding trimmed, e.g. 12.345 shows as "12.3".
    return FormatTrimmed(QStringLiteral("%6.1f"), degrees);
}

// Key filter for every value edit: digits, backspace (character 8) and '-' always pass; '.' passes
// only while the text has no dot yet, so "1.5" refuses a second dot. Any other character is
// refused.
bool QuatEditAcceptsKey(const QString &text, QChar key)
{
    if (key.isDigit() || key == QChar(8) || key == QLatin1Char('-'))
        return true;
    if (key == QLatin1Char('.'))
        return !text.contains(QLatin1Char('.'));
    return false;
}

// ---- creation ----------------------------------------------------------------------------------

std::unique_ptr<TSelectQForm> TSelectQForm::CreateForFractal(TQuatFractal *source, TCustomFractalForm *owner)
{
    // A factory rather than a public constructor; the caller owns the returned dialog.
    return std::unique_ptr<TSelectQForm>(new TSelectQForm(source, owner));
}

// source_ is only read (in FormShow) and owner_ is kept; the preview is a separate document
// created here.
TSelectQForm::TSelectQForm(TQuatFractal *source, TCustomFractalForm *owner) : source_(source), owner_(owner)
{
    setWindowTitle(QStringLiteral("Select quaternion"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BuildControls();
    // The preview draws into Fpb, so BuildControls must already have run; if creating or sizing it
    // throws, preview_ stays null and Execute later returns 2 without showing the dialog.
    try {
        preview_ = std::make_unique<TQuatFractal>(Fpb);
        preview_->Settings = &FractalSettings();
        // A zero notify window: the preview sends no notifications to any window.
        preview_->NotifyWindow = 0;
        preview_->SetSize(kPreviewSide, kPreviewSide);
    } catch (...) {
        preview_.reset();
    }
    UserPage->ReadCompileWindowSwitch();
    // The size is needed before centring: the centred default below uses width() and height().
    adjustSize();
    // Position: [SelectQForm] of fractal.ini, else centred on the screen.
    QRect screen(0, 0, 1024, 768);
    // Without a primary screen the fallback 1024x768 rectangle is used for centring.
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    int left = screen.left() + (screen.width() - width()) / 2;
    int top = screen.top() + (screen.height() - height()) / 2;
    // Saved Left/Top from fractal.ini override the centred position; a missing key keeps the
    // centred value, since it is the default passed to readInteger.
    if (!ProfileFolder.isEmpty()) {
        try {
            const IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
            left = ini.readInteger(QStringLiteral("SelectQForm"), QStringLiteral("Left"), left);
            top = ini.readInteger(QStringLiteral("SelectQForm"), QStringLiteral("Top"), top);
        } catch (const std::exception &) {
            // an unreadable settings file keeps the centred position
        }
    }
    RestorePlace(this, QPoint(left, top));
    // No reset state before the first showing; ResetBtnClick does nothing while this is empty.
    resetState_.clear();
}

// Stops any running preview render before preview_ is destroyed and closes the lights page's pad
// window.
TSelectQForm::~TSelectQForm()
{
    if (preview_)
        preview_->Stop();
    if (LightsPage)
        LightsPage->CloseLightPad();
}

// Lays out three columns (formula list/editor, parameters, preview plus lights) above a row of
// closing buttons, and wires each control to its handler through RunGuarded.
void TSelectQForm::BuildControls()
{
    auto *root = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    root->addLayout(columns);

    // The formula list and the formula editor.
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 1);
    TabControl2 = new QTabBar(this);
    TabControl2->addTab(QStringLiteral("Internal"));
    TabControl2->addTab(QStringLiteral("Formula editor"));
    left->addWidget(TabControl2);
    Pages = new QStackedWidget(this);
    ListBox1 = new QListWidget(Pages);
    ListBox1->setToolTip(QStringLiteral("Select QJulie formula from list"));
    // Only formulas marked Listed get a row; each row stores its formula number in Qt::UserRole,
    // which ShowFormulaControls matches against the preview's number.
    for (const TQuatFormulaInfo &f : QuatFormulaTable) {
        if (!f.Listed)
            continue;
        auto *item = new QListWidgetItem(QString::fromUtf8(f.Name), ListBox1);
        item->setData(Qt::UserRole, f.Number);
    }
    UserPage = new TUserQuatPage(*this);
    Pages->setMinimumWidth(300);
    // Page 0 is the list and page 1 the formula editor; both tab indexes and RefreshFromFractal
    // rely on this order.
    Pages->addWidget(ListBox1);
    Pages->addWidget(UserPage);
    left->addWidget(Pages, 1);
    connect(TabControl2, &QTabBar::currentChanged, this, [this](int i) { RunGuarded([&] { TabControl2Change(i); }); });
    // Also a click on the highlighted row chooses it again (after the formula editor's formula).
    OnListChoice(ListBox1, [this](int row) { RunGuarded([&] { ListBox1Click(row); }); });

    columns->addWidget(BuildParameters());

    auto *right = new QVBoxLayout;
    columns->addLayout(right);
    right->addWidget(BuildPreview());
    LightsPage = new TQuatLightsPage(*this);
    right->addWidget(LightsPage);
    right->addStretch();

    // The closing buttons.
    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    BitBtn3 = new QPushButton(QStringLiteral("&Select"), this);
    BitBtn3->setToolTip(QStringLiteral("Draw the current quaternion in the main window. Also - press Ctrl+Enter."));
    BitBtn4 = new QPushButton(QStringLiteral("&Cancel"), this);
    ResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    ResetBtn->setToolTip(QStringLiteral("Clear all changes and return to source image"));
    BitBtn5 = new QPushButton(QStringLiteral("&Open as new"), this);
    BitBtn5->setToolTip(QStringLiteral("Open the current quaternion in the new rendering window."));
    // No button is default or auto-default, so Enter pressed in an edit does not close the dialog;
    // closing with Select needs a click, Ctrl+Enter or the shortcut.
    for (QPushButton *b : {BitBtn3, BitBtn4, ResetBtn, BitBtn5}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The focused edit is applied before accept(), so a value typed but not yet left still reaches
    // the preview before the modal loop ends.
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        RunGuarded([&] { ApplyFocusedEdit(); });
        accept();
    });
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResetBtn, &QPushButton::clicked, this, [this] { RunGuarded([&] { ResetBtnClick(); }); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { RunGuarded([&] { BitBtn5Click(); }); });
    buttons->addWidget(BitBtn5);
    buttons->addWidget(ResetBtn);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);
    // The dialog's size follows its layout and cannot be changed by the user; the kept
    // hidden-control sizes then stop it from jumping.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Ctrl+Enter selects, wherever the focus is (the editor included).
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Two shortcuts because Return and the keypad Enter are different keys; both do exactly
        // what the Select button does.
        auto *select = new QShortcut(keys, this);
        connect(select, &QShortcut::activated, this, [this] {
            RunGuarded([&] { ApplyFocusedEdit(); });
            accept();
        });
    }
}

// Builds the parameter column: a 4x3 grid of C, P1 and P2 quaternion edits, the Z.imag.K edit, the
// function combos, the rotation edits and the count spin boxes with the two switches.
QWidget *TSelectQForm::BuildParameters()
{
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);

    GroupBox1 = new QGroupBox(QStringLiteral(" Parameters: "), box);
    auto *g = new QGridLayout(GroupBox1);
    g->setHorizontalSpacing(2);
    // Each value edit carries its parameter code (read by EditExit, SpinClick and EditOfCode) and
    // a typed length used by the key filter; the dialog filters its events.
    auto makeEdit = [this](int code, const QString &hint) {
        auto *e = new QLineEdit(this);
        e->setProperty("code", code);
        // At most 10 typed characters; a value shown by the dialog may be longer ("-10000.0000").
        e->setProperty("typedLength", 10);
        e->setFixedWidth(62);
        e->setToolTip(hint);
        e->installEventFilter(this);
        return e;
    };
    // A spin button's tag is the code of its edit, plus 100 for the fine button; SpinClick decodes
    // it. Every button is also kept in SpinButtons for wheel handling.
    auto makeSpin = [this](int tag) {
        auto *s = new TSpinButton(this, tag);
        connect(s, &TSpinButton::UpClick, this, [this, s] { RunGuarded([&] { SpinClick(s, true); }); });
        connect(s, &TSpinButton::DownClick, this, [this, s] { RunGuarded([&] { SpinClick(s, false); }); });
        for (QWidget *w : {static_cast<QWidget *>(s), static_cast<QWidget *>(s->UpButton),
                           static_cast<QWidget *>(s->DownButton)})
            w->installEventFilter(this);
        SpinButtons.push_back(s);
        return s;
    };
    // One cell: the edit, its coarse and its fine spin button.
    auto cell = [&](QLineEdit *e, int code) {
        auto *w = new QWidget(GroupBox1);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(1);
        e->setParent(w);
        h->addWidget(e);
        // E.g. for Edit5 (code 51) the coarse button gets tag 51 and the fine one tag 151.
        TSpinButton *coarse = makeSpin(code);
        TSpinButton *fine = makeSpin(code + 100);
        coarse->setParent(w);
        fine->setParent(w);
        h->addWidget(coarse);
        h->addWidget(fine);
        return w;
    };
    const QString paramHint = DialogHint(kParamHint);
    const char *columns[] = {"real:", "imag.I:", "imag.J:", "imag.K:"};
    for (int c = 0; c < 4; ++c)
        g->addWidget(new QLabel(QString::fromLatin1(columns[c]), GroupBox1), 0, c + 1);
    Edit5 = makeEdit(51, paramHint);
    Edit6 = makeEdit(52, paramHint);
    Edit7 = makeEdit(53, paramHint);
    Edit22 = makeEdit(54, paramHint);
    Edit11 = makeEdit(73, paramHint);
    Edit12 = makeEdit(74, paramHint);
    Edit13 = makeEdit(75, paramHint);
    Edit14 = makeEdit(76, paramHint);
    Edit15 = makeEdit(77, paramHint);
    Edit16 = makeEdit(78, paramHint);
    Edit17 = makeEdit(79, paramHint);
    Edit18 = makeEdit(80, paramHint);
    Edit4 = makeEdit(50, DialogHint(kWHint));
    g->addWidget(new QLabel(QStringLiteral("C:"), GroupBox1), 1, 0);
    LabelP1 = new QLabel(QStringLiteral("P1:"), GroupBox1);
    LabelP2 = new QLabel(QStringLiteral("P2:"), GroupBox1);
    g->addWidget(LabelP1, 2, 0);
    g->addWidget(LabelP2, 3, 0);
    QLineEdit *rows[3][4] = {{Edit5, Edit6, Edit7, Edit22}, {Edit11, Edit12, Edit13, Edit14},
                             {Edit15, Edit16, Edit17, Edit18}};
    // Row 0 is C, row 1 P1 and row 2 P2; the P1 and P2 cells are collected so ShowCountControls
    // can hide them with their labels.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            QWidget *w = cell(rows[r][c], rows[r][c]->property("code").toInt());
            g->addWidget(w, r + 1, c + 1);
            if (r == 1)
                P1Controls.push_back(w);
            if (r == 2)
                P2Controls.push_back(w);
        }
    }
    P1Controls.push_back(LabelP1);
    P2Controls.push_back(LabelP2);
    g->addWidget(new QLabel(QStringLiteral("Z.imag.K:"), GroupBox1), 4, 3);
    // The Z.imag.K edit sits under the imag.K column, beside no row label.
    g->addWidget(cell(Edit4, 50), 4, 4);
    col->addWidget(GroupBox1);

    // Functions.
    auto *fnRow = new QHBoxLayout;
    Label23 = new QLabel(QStringLiteral("&Functions:"), box);
    ComboBox2 = new QComboBox(box);
    ComboBox3 = new QComboBox(box);
    // Both combos list the same 13 names, so a combo index equals the function number.
    for (QComboBox *c : {ComboBox2, ComboBox3}) {
        for (const char *item : kFunctionItems)
            c->addItem(QString::fromLatin1(item));
        c->setMaxVisibleItems(16);
    }
    ComboBox2->setToolTip(DialogHint(kFnHint).arg(QStringLiteral("Fn1")));
    ComboBox3->setToolTip(DialogHint(kFnHint).arg(QStringLiteral("Fn2")));
    Label23->setBuddy(ComboBox2);
    // activated fires only on user choice, not on setCurrentIndex, so RefreshFromFractal and
    // ListBox1Click can set the combos without writing back to the preview.
    connect(ComboBox2, &QComboBox::activated, this, [this](int i) { RunGuarded([&] { ComboBox2Change(i); }); });
    connect(ComboBox3, &QComboBox::activated, this, [this](int i) { RunGuarded([&] { ComboBox3Change(i); }); });
    fnRow->addWidget(Label23);
    fnRow->addWidget(ComboBox2);
    fnRow->addWidget(ComboBox3);
    fnRow->addStretch();
    col->addLayout(fnRow);

    // Rotation.
    auto *rot = new QGroupBox(QStringLiteral(" Rotation: "), box);
    rot->setToolTip(DialogHint(kRotationHint));
    auto *rl = new QHBoxLayout(rot);
    Edit8 = makeEdit(55, DialogHint(kRotationHint));
    Edit9 = makeEdit(56, DialogHint(kRotationHint));
    Edit10 = makeEdit(57, DialogHint(kRotationHint));
    const char *axes[] = {"X:", "Y:", "Z:"};
    QLineEdit *rotEdits[] = {Edit8, Edit9, Edit10};
    for (int i = 0; i < 3; ++i) {
        rl->addWidget(new QLabel(QString::fromLatin1(axes[i]), rot));
        QWidget *w = cell(rotEdits[i], 55 + i);
        w->setParent(rot);
        rl->addWidget(w);
    }
    col->addWidget(rot);

    // Iterations, bailout, step count and the two switches.
    auto *counts = new QGridLayout;
    auto *iterLabel = new QLabel(QStringLiteral("&Max. iterations:"), box);
    SpinEdit3 = new QSpinBox(box);
    // The spin box range already keeps typed values in 2..500; SpinEdit1's range and value belong
    // to the final render, not the preview (see FormShow).
    SpinEdit3->setRange(2, 500);
    SpinEdit3->setValue(10);
    SpinEdit3->setToolTip(DialogHint(kIterHint));
    iterLabel->setBuddy(SpinEdit3);
    auto *bailLabel = new QLabel(QStringLiteral("&Bailout value:"), box);
    SpinEdit2 = new QSpinBox(box);
    SpinEdit2->setRange(1, 10000);
    SpinEdit2->setSingleStep(4);
    SpinEdit2->setValue(16);
    SpinEdit2->setToolTip(DialogHint(kBailoutHint));
    bailLabel->setBuddy(SpinEdit2);
    auto *stepsLabel = new QLabel(QStringLiteral("Count of steps:"), box);
    SpinEdit1 = new QSpinBox(box);
    SpinEdit1->setRange(20, 20000);
    SpinEdit1->setSingleStep(25);
    SpinEdit1->setValue(200);
    const QString line(100, QLatin1Char('-'));
    SpinEdit1->setToolTip(DialogHint(kStepsHint) + line + QStringLiteral("\nUse right mouse click to view more options...\n") +
                          line);
    SpinEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    StepsMenu = new QMenu(this);
    const std::pair<const char *, int> stepItems[] = {{"Set     200", 200},     {"Set     500", 500},
                                                      {"Set   1'000", 1000},    {"Set   1'500", 1500},
                                                      {"Set   2'000", 2000},    {"Set   3'000", 3000},
                                                      {"Set   5'000", 5000},    {"Set 10'000", 10000}};
    for (const auto &[text, value] : stepItems) {
        QAction *a = StepsMenu->addAction(QString::fromLatin1(text));
        // The value is copied for the lambda; setValue fires valueChanged only when the value
        // really changes.
        const int v = value;
        connect(a, &QAction::triggered, this, [this, v] { SpinEdit1->setValue(v); });
    }
    connect(SpinEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { StepsMenu->popup(SpinEdit1->mapToGlobal(p)); });
    for (QSpinBox *s : {SpinEdit1, SpinEdit2, SpinEdit3}) {
        // ClampOnLeaving plus the event filter let leaving and the wheel apply to all three count
        // boxes.
        ClampOnLeaving(s);
        s->installEventFilter(this);
    }
    connect(SpinEdit3, &QSpinBox::valueChanged, this, [this] { RunGuarded([&] { SpinEdit3Change(); }); });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { RunGuarded([&] { SpinEdit2Change(); }); });
    // Leaving: after the spin edit's own correction (a typed value below the range clamped up).
    connect(SpinEdit3, &QSpinBox::editingFinished, this, [this] { RunGuarded([&] { SpinEdit3Change(); }); });
    connect(SpinEdit2, &QSpinBox::editingFinished, this, [this] { RunGuarded([&] { SpinEdit2Change(); }); });
    counts->addWidget(iterLabel, 0, 0);
    counts->addWidget(SpinEdit3, 0, 1);
    counts->addWidget(bailLabel, 1, 0);
    counts->addWidget(SpinEdit2, 1, 1);
    counts->addWidget(stepsLabel, 2, 0);
    counts->addWidget(SpinEdit1, 2, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("&Inversion "), box);
    CheckBox1->setToolTip(QStringLiteral("Source coordinates of the each point (Z-value) are transformed to 1/Z."));
    CheckBox2 = new QCheckBox(QStringLiteral("&Front trimming"), box);
    CheckBox2->setToolTip(QStringLiteral("Trim the front of quaternion when camera move forward."));
    // Checked by default; RefreshFromFractal replaces it with the preview's QTrims on every
    // showing.
    CheckBox2->setChecked(true);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { RunGuarded([&] { CheckBox1Click(); }); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { RunGuarded([&] { CheckBox2Click(); }); });
    counts->addWidget(CheckBox1, 0, 2);
    counts->addWidget(CheckBox2, 1, 2);
    col->addLayout(counts);
    col->addStretch();
    // Hidden parameter and function controls keep their place: the dialog does not jump.
    std::vector<QWidget *> keep = P1Controls;
    keep.insert(keep.end(), P2Controls.begin(), P2Controls.end());
    keep.insert(keep.end(), {Label23, ComboBox2, ComboBox3});
    for (QWidget *w : keep) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    return box;
}

// Builds the two camera buttons and the black-framed preview panel with its step-count context
// menu; the frame is 4 pixels larger than the panel, leaving a 2-pixel border.
QWidget *TSelectQForm::BuildPreview()
{
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    BitBtn1 = new QToolButton(box);
    BitBtn2 = new QToolButton(box);
    BitBtn1->setText(QStringLiteral("+"));
    BitBtn2->setText(QStringLiteral("-"));
    BitBtn1->setToolTip(DialogHint(kCameraHint).arg(QStringLiteral("forward")));
    BitBtn2->setToolTip(DialogHint(kCameraHint).arg(QStringLiteral("backward")));
    // The modifiers are read at click time and decide the camera step (normal, Shift or Ctrl) in
    // CameraStep.
    connect(BitBtn1, &QToolButton::clicked, this,
            [this] { RunGuarded([&] { BitBtn1Click(QGuiApplication::queryKeyboardModifiers()); }); });
    connect(BitBtn2, &QToolButton::clicked, this,
            [this] { RunGuarded([&] { BitBtn2Click(QGuiApplication::queryKeyboardModifiers()); }); });
    bar->addWidget(BitBtn1);
    bar->addWidget(BitBtn2);
    bar->addStretch();
    col->addLayout(bar);
    auto *frame = new QFrame(box);
    frame->setAutoFillBackground(true);
    QPalette black = frame->palette();
    black.setColor(QPalette::Window, Qt::black);
    frame->setPalette(black);
    frame->setFixedSize(kPreviewSide + 4, kPreviewSide + 4);
    // Fpb paints through PaintPreview and reports mouse events through the event filter; the
    // preview document renders into it.
    Fpb = new TPaintPanel(frame);
    Fpb->setGeometry(2, 2, kPreviewSide, kPreviewSide);
    Fpb->setCursor(Qt::PointingHandCursor);
    Fpb->setToolTip(DialogHint("Quaternion preview area.\r\nClick the right mouse button for access to extended options."));
    Fpb->installEventFilter(this);
    Fpb->OnPaint = [this](TPaintPanel *, QPainter &painter) { PaintPreview(painter); };
    Fpb->setContextMenuPolicy(Qt::CustomContextMenu);
    RxPopupMenu2 = new QMenu(this);
    auto *group = new QActionGroup(this);
    // These steps are the preview's own quick step count, separate from SpinEdit1, which holds the
    // count for the final render.
    const std::pair<const char *, int> items[] = {{"Set count of steps to 200 (quick)", 200},
                                                  {"Set count of steps to 500", 500},
                                                  {"Set count of steps to 1000", 1000},
                                                  {"Set count of steps to 1500", 1500},
                                                  {"Set count of steps to 2000", 2000},
                                                  {"Set count of steps to 3000 (slow)", 3000}};
    for (const auto &[text, value] : items) {
        QAction *a = RxPopupMenu2->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setData(value);
        // The action group makes the choices exclusive; RxPopupMenu2Popup checks the one equal to
        // the preview's current count before each popup.
        group->addAction(a);
        const int v = value;
        connect(a, &QAction::triggered, this, [this, v] { RunGuarded([&] { SetPreviewSteps(v); }); });
        PreviewStepItems.push_back(a);
    }
    connect(Fpb, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        RxPopupMenu2Popup();
        RxPopupMenu2->popup(Fpb->mapToGlobal(p));
    });
    col->addWidget(frame);
    return box;
}

// ---- showing and closing -----------------------------------------------------------------------

int TSelectQForm::Execute()
{
    // Returns 1 for OK and 2 otherwise. Without a preview or source nothing is shown and the
    // answer is Cancel.
    if (!preview_ || !source_)
        return 2; // no preview: the dialog closes at once, a Cancel
    FormShow();
    int result = 0;
    // FormClose runs even when the modal run throws, so the position is saved and the render
    // stopped before the exception goes on.
    try {
        result = RunModal(*this);
    } catch (...) {
        FormClose();
        throw;
    }
    FormClose();
    return result == QDialog::Accepted ? 1 : 2;
}

// The showing steps; order matters: the render is stopped before Assign replaces the preview's
// contents, and the quick step counts are set before resetState_ is taken so Reset restores them
// as well.
void TSelectQForm::FormShow()
{
    if (!preview_ || !source_)
        return;
    UserPage->ApplyHScroll();
    preview_->Stop();
    preview_->Assign(*source_);
    if (preview_->Width != kPreviewSide || preview_->Height != kPreviewSide)
        preview_->SetSize(kPreviewSide, kPreviewSide);
    {
        // SpinEdit1 shows the source's step count without firing its handler; the preview then
        // renders with 200/10 quick steps, and FormClose writes SpinEdit1's value back.
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setValue(preview_->Block.StepBig);
    }
    preview_->Block.StepBig = 200;
    preview_->Block.StepSmall = 10;
    LightsPage->SetStartFolder(source_->FileName);
    resetState_ = preview_->SaveStreamBytes();
    // The controls first: a user formula whose library cannot be built falls back to formula
    // 4000 when it renders, and its text still belongs in the editor.
    RefreshFromFractal();
    preview_->Calculate();
}

// The close steps: position saved only when autosave and last-position saving are both on and
// there is a profile folder; the dialog is hidden, any drag cancelled, the final step count put
// back and the render stopped.
void TSelectQForm::FormClose()
{
    UserPage->CloseHelp();
    if (MainSettings().Autosave && MainSettings().SaveLastPos && !ProfileFolder.isEmpty()) {
        try {
            IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
            const QPoint place = StoredPlace(this);
            ini.writeInteger(QStringLiteral("SelectQForm"), QStringLiteral("Left"), place.x());
            ini.writeInteger(QStringLiteral("SelectQForm"), QStringLiteral("Top"), place.y());
            ini.updateFile();
        } catch (const std::exception &) {
            // the position is a convenience: a settings file that cannot be written keeps the old one
        }
    }
    // Hidden before the drag is cancelled and the render stopped.
    hide();
    if (preview_)
        drag_.Cancel(*preview_);
    if (preview_) {
        // The step count chosen for the final render replaces the quick 200 used while the dialog
        // was open.
        preview_->Block.StepBig = SpinEdit1->value();
        preview_->Block.StepSmall = 10;
        preview_->Stop();
    }
    LightsPage->CloseLightPad();
}

// Shows a value in the form its edit's code requires: one decimal for rotation codes, FloatFormat
// otherwise.
void TSelectQForm::ShowValue(QLineEdit *edit, long double value)
{
    if (IsRotationCode(edit->property("code").toInt()))
        edit->setText(QuatRotationText(static_cast<float>(value)));
    else
        edit->setText(FormatTrimmed(FloatFormat, value));
}

// Fills every control from the preview without firing handlers back into it: tab, combos and count
// boxes are signal-blocked while set.
void TSelectQForm::RefreshFromFractal()
{
    if (!preview_)
        return;
    TQuatFractal &p = *preview_;
    // Formula number 4800 is shown on the formula-editor page with its text loaded; any other
    // number selects its list row.
    if (p.GetNumber() == 4800) {
        UserPage->SetLines(p.FormulaText);
        {
            const QSignalBlocker block(TabControl2);
            TabControl2->setCurrentIndex(1);
        }
        Pages->setCurrentIndex(1);
        ShowUserFormulaControls();
        UserPage->Memo2->setFocus();
    } else {
        {
            const QSignalBlocker block(TabControl2);
            TabControl2->setCurrentIndex(0);
        }
        Pages->setCurrentIndex(0);
        ShowFormulaControls();
    }
    LightsPage->Refresh();
    CheckBox1->setChecked(p.Params.Inverted);
    CheckBox2->setChecked(p.Block.QTrims);
    const TQuatBlock &Q = p.Block;
    ShowValue(Edit4, Q.W);
    ShowValue(Edit5, Q.C.r);
    ShowValue(Edit6, Q.C.i);
    ShowValue(Edit7, Q.C.j);
    ShowValue(Edit22, Q.C.k);
    ShowValue(Edit11, Q.P1.r);
    ShowValue(Edit12, Q.P1.i);
    ShowValue(Edit13, Q.P1.j);
    ShowValue(Edit14, Q.P1.k);
    ShowValue(Edit15, Q.P2.r);
    ShowValue(Edit16, Q.P2.i);
    ShowValue(Edit17, Q.P2.j);
    ShowValue(Edit18, Q.P2.k);
    {
        const QSignalBlocker b2(ComboBox2), b3(ComboBox3);
        ComboBox2->setCurrentIndex(Q.Fn1 >= 0 && Q.Fn1 < 13 ? Q.Fn1 : 0);
        ComboBox3->setCurrentIndex(Q.Fn2 >= 0 && Q.Fn2 < 13 ? Q.Fn2 : 0);
    }
    ShowValue(Edit8, Q.Rx);
    ShowValue(Edit9, Q.Ry);
    ShowValue(Edit10, Q.Rz);
    // The blockers live to the end of the function, covering both setValue calls.
    const QSignalBlocker b3(SpinEdit3), b2(SpinEdit2);
    SpinEdit3->setValue(Q.MaxIter);
    SpinEdit2->setValue(Q.Bailout);
}

// Does nothing unless auto-recovery is on; writes the preview to the recovery folder, throwing
// when the folder is empty. Fast saving writes a stream to ".sav"; otherwise the window kind's
// extension is used, falling back to "recovery_4d" and "fr4".
void TSelectQForm::SaveRecovery()
{
    if (!preview_ || !FractalFormOptions().AutoRecovery)
        return;
    const QString folder = RecoveryFolder();
    if (folder.isEmpty())
        throw std::runtime_error("There is no private temporary folder for the recovery file.");
    const TWindowKind *kind = WindowKindOf(TDocumentKind::Quat);
    const QString stem = kind && !kind->RecoveryStem.isEmpty() ? kind->RecoveryStem : QStringLiteral("recovery_4d");
    const QString ext = kind && !kind->RecoveryExtension.isEmpty() ? kind->RecoveryExtension : QStringLiteral("fr4");
    if (FractalFormOptions().FastSaving) {
        WriteRecoveryStream(folder + stem + QStringLiteral(".sav"), *preview_);
    } else {
        WriteRecoverySpot(folder + stem + QLatin1Char('.') + ext, *preview_);
    }
    // Set only after a write returned without throwing.
    wroteRecovery_ = true;
}

// ---- formula choice ----------------------------------------------------------------------------

void TSelectQForm::ShowCountControls(int fnCount, int paramCount)
{
    // Shows function and parameter controls by count: 0 hides all, 1 shows the first, 2 or more
    // shows both. E.g. counts (1, 0) show Fn1 only and hide P1 and P2.
    Label23->setVisible(fnCount > 0);
    ComboBox2->setVisible(fnCount > 0);
    ComboBox3->setVisible(fnCount > 1);
    for (QWidget *w : P1Controls)
        w->setVisible(paramCount > 0);
    for (QWidget *w : P2Controls)
        w->setVisible(paramCount > 1);
}

// Selects the list row whose stored number equals the preview's formula, signal-blocked so no
// choice runs; with no matching row nothing changes.
void TSelectQForm::ShowFormulaControls()
{
    if (!preview_)
        return;
    const int number = preview_->GetNumber();
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (ListBox1->item(row)->data(Qt::UserRole).toInt() != number)
            continue;
        {
            const QSignalBlocker block(ListBox1);
            ListBox1->setCurrentRow(row);
        }
        const TQuatFormulaInfo &f = QuatFormulaTable[row];
        ShowCountControls(f.FnCount, f.ParamCount);
        ListBox1->setFocus();
        return;
    }
}

void TSelectQForm::ShowUserFormulaControls()
{
    // The editor's formula always gets both functions and both parameters.
    ShowCountControls(2, 2);
}

// Chooses a formula: the view is set to its number and camera distance, then functions and
// parameters the formula does not use are reset to 0 both in the controls and in the preview,
// before the controls are shown or hidden.
void TSelectQForm::ListBox1Click(int row)
{
    if (!preview_ || row < 0 || row >= ListBox1->count())
        return;
    // The row is set without signals so this handler is not entered again.
    if (ListBox1->currentRow() != row) {
        const QSignalBlocker block(ListBox1);
        ListBox1->setCurrentRow(row);
    }
    const TQuatFormulaInfo &f = QuatFormulaTable[row];
    preview_->SetView(f.Number, 0, 0, f.CameraDistance);
    // Fn2 is cleared when fewer than two functions are used, Fn1 when none; the same rule then
    // clears P2 and P1.
    if (f.FnCount < 2) {
        const QSignalBlocker block(ComboBox3);
        ComboBox3->setCurrentIndex(0);
        preview_->SetParam(82, 0);
    }
    if (f.FnCount < 1) {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setCurrentIndex(0);
        preview_->SetParam(81, 0);
    }
    if (f.ParamCount < 2) {
        for (QLineEdit *e : {Edit15, Edit16, Edit17, Edit18}) {
            ShowValue(e, 0);
            preview_->SetParam(e->property("code").toInt(), 0.0);
        }
    }
    if (f.ParamCount < 1) {
        for (QLineEdit *e : {Edit11, Edit12, Edit13, Edit14}) {
            ShowValue(e, 0);
            preview_->SetParam(e->property("code").toInt(), 0.0);
        }
    }
    ShowCountControls(f.FnCount, f.ParamCount);
    SaveRecovery();
}

// Switching tabs changes the page and the visible controls only; the preview's formula is left as
// it is.
void TSelectQForm::TabControl2Change(int index)
{
    if (index == 1) {
        Pages->setCurrentIndex(1);
        ShowUserFormulaControls();
    } else {
        Pages->setCurrentIndex(0);
        ShowFormulaControls();
    }
}

// ---- values ------------------------------------------------------------------------------------

QLineEdit *TSelectQForm::EditOfCode(int code) const
{
    for (QLineEdit *e : {Edit4, Edit5, Edit6, Edit7, Edit22, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17,
                         Edit18, Edit8, Edit9, Edit10})
        if (e->property("code").toInt() == code)
            return e;
    return nullptr;
}

// Leaving a value edit: the text is read by the rotation or parameter rules, shown back in its
// normalised form and written to the preview as a double.
void TSelectQForm::EditExit(QLineEdit *edit)
{
    if (!preview_ || !edit)
        return;
    const int code = edit->property("code").toInt();
    long double v = 0;
    if (IsRotationCode(code))
        v = QuatRotationFromText(edit->text());
    else
        v = QuatParamFromText(edit->text());
    ShowValue(edit, v);
    preview_->SetParam(code, static_cast<double>(v));
    SaveRecovery();
}

// Steps the edit belonging to a spin button: coarse 0.1 or fine 0.01 for parameters, 5 or 1
// degrees for rotations. E.g. fine down on "0.25" gives 0.24; coarse up on rotation "10.0" gives
// 15.
void TSelectQForm::SpinClick(TSpinButton *button, bool up)
{
    if (!preview_ || !button)
        return;
    // Tag 151 gives code 51; tags below 100 are codes as they are.
    const int code = button->Tag > 100 ? button->Tag - 100 : button->Tag;
    QLineEdit *edit = EditOfCode(code);
    if (!edit)
        return;
    const bool fine = button->Tag >= 100;
    long double step = IsRotationCode(code) ? (fine ? 1 : 5) : (fine ? 0.01L : 0.1L);
    if (!up)
        step = -step;
    // The edit's current text is the base, so an unread typed value is stepped too; unreadable
    // text counts as 0.
    const long double v = TextValue(edit->text()) + step;
    ShowValue(edit, v);
    preview_->SetParam(code, static_cast<double>(v));
    SaveRecovery();
}

void TSelectQForm::ComboBox2Change(int index)
{
    // Code 81 takes the first function's index, code 82 the second's.
    if (preview_)
        preview_->SetParam(81, index);
}

void TSelectQForm::ComboBox3Change(int index)
{
    if (preview_)
        preview_->SetParam(82, index);
}

// Iteration limit: the render is stopped, the new limit stored and the render restarted.
void TSelectQForm::SpinEdit3Change()
{
    if (!preview_ || SpinEdit3->value() == 0)
        return;
    preview_->Stop();
    preview_->Block.MaxIter = SpinEdit3->value();
    SaveRecovery();
    preview_->Calculate();
}

void TSelectQForm::SpinEdit2Change()
{
    if (!preview_)
        return;
    // setValue(1) fires valueChanged, which re-enters with the corrected value and renders then;
    // this call returns without rendering.
    if (SpinEdit2->value() <= 0) {
        SpinEdit2->setValue(1);
        return;
    }
    preview_->Stop();
    preview_->Block.Bailout = SpinEdit2->value();
    SaveRecovery();
    preview_->Calculate();
}

void TSelectQForm::CheckBox1Click()
{
    if (!preview_)
        return;
    // Code 9 takes the inversion switch as 0 or 1.
    preview_->SetParam(9, CheckBox1->isChecked());
    SaveRecovery();
}

void TSelectQForm::CheckBox2Click()
{
    // Returns when the box already matches the preview, so an unchanged click causes no new
    // render.
    if (!preview_ || CheckBox2->isChecked() == preview_->Block.QTrims)
        return;
    preview_->Stop();
    preview_->Block.QTrims = CheckBox2->isChecked();
    SaveRecovery();
    preview_->Calculate();
}

// Preview-only step count from the context menu; an unchanged choice does not restart the render.
// It is not saved to recovery and FormClose replaces it with SpinEdit1's value.
void TSelectQForm::SetPreviewSteps(int steps)
{
    if (!preview_ || preview_->Block.StepBig == steps)
        return;
    preview_->Stop();
    preview_->Block.StepBig = steps;
    preview_->Calculate();
}

// Checks the menu item equal to the preview's current count; with a count not in the menu none is
// checked.
void TSelectQForm::RxPopupMenu2Popup()
{
    if (!preview_)
        return;
    for (QAction *a : PreviewStepItems)
        a->setChecked(a->data().toInt() == preview_->Block.StepBig);
}

// ---- the preview's camera ----------------------------------------------------------------------

void TSelectQForm::BitBtn1Click(Qt::KeyboardModifiers mods)
{
    // Moves the camera forward by reducing ViewW. The step is refused, and the forward button
    // disabled, when less than kNearMargin would remain. Any forward attempt re-enables the
    // backward button.
    if (!preview_)
        return;
    const long double step = T_QuatForm::CameraStep(mods);
    BitBtn2->setEnabled(true);
    if (preview_->ViewW >= step + kNearMargin) {
        preview_->Stop();
        preview_->ViewW -= step;
        SaveRecovery();
        preview_->Calculate();
    } else {
        BitBtn1->setEnabled(false);
    }
}

void TSelectQForm::BitBtn2Click(Qt::KeyboardModifiers mods)
{
    if (!preview_)
        return;
    // Moves the camera backward; the check uses ViewW before the step, so from 49.9 one step may
    // still pass 50, after which the next click only disables the button.
    const long double step = T_QuatForm::CameraStep(mods);
    BitBtn1->setEnabled(true);
    if (preview_->ViewW > kFarLimit) {
        BitBtn2->setEnabled(false);
    } else {
        preview_->Stop();
        preview_->ViewW += step;
        SaveRecovery();
        preview_->Calculate();
    }
}

// One wheel turn, used by the first match: over the preview with wheel zoom on, it moves the
// camera; else, with wheel numbers on, it steps the count box, spin button or value edit under the
// pointer; else the lights page gets it. Only the sign of delta counts.
bool TSelectQForm::MouseWheel(int delta, Qt::KeyboardModifiers mods, QPoint global)
{
    if (!preview_ || delta == 0)
        return false;
    const int sign = delta > 0 ? 1 : -1;
    if (Fpb->rect().contains(Fpb->mapFromGlobal(global)) && MainSettings().WheelForZoom) {
        // Shift gives factor 2, Ctrl 8, plain 4, Shift winning over Ctrl.
        const long double factor = (mods & Qt::ShiftModifier) ? 2 : (mods & Qt::ControlModifier) ? 8 : 4;
        // Scaled by distance per pixel: ViewW 3 on the 96-pixel panel with factor 4 gives 4*3/96 =
        // 0.125, so wheel forward lowers ViewW to 2.875.
        const long double amount = sign * factor * preview_->ViewW / std::max(1, Fpb->width());
        // A backward turn stops at the far limit like BitBtn2Click, a forward turn at the near
        // margin like BitBtn1Click; the refused turn still counts as used.
        if (sign < 0) {
            BitBtn1->setEnabled(true);
            if (preview_->ViewW > kFarLimit) {
                BitBtn2->setEnabled(false);
                return true;
            }
        } else {
            BitBtn2->setEnabled(true);
            if (preview_->ViewW < std::fabs(amount) + kNearMargin) {
                BitBtn1->setEnabled(false);
                return true;
            }
        }
        preview_->Stop();
        preview_->ViewW -= amount;
        SaveRecovery();
        preview_->Calculate();
        return true;
    }
    if (!MainSettings().WheelForNumbers)
        return false;
    auto over = [&global](QWidget *w) {
        return w->isVisible() && w->isEnabled() && w->rect().contains(w->mapFromGlobal(global));
    };
    struct SpinWheel
    {
        QSpinBox *box;
        int plain, ctrl, shift;
    };
    // Per box: plain, Ctrl and Shift steps; e.g. Ctrl on the step-count box adds 100 per turn, on
    // the bailout box 16.
    const SpinWheel spins[] = {{SpinEdit1, 50, 100, 25}, {SpinEdit2, 8, 16, 2}, {SpinEdit3, 1, 1, 1}};
    for (const SpinWheel &s : spins) {
        if (!over(s.box))
            continue;
        const int step = (mods & Qt::ShiftModifier) ? s.shift : (mods & Qt::ControlModifier) ? s.ctrl : s.plain;
        s.box->setValue(s.box->value() + sign * step);
        return true;
    }
    // A turn over a spin button steps it; a turn over a value edit steps through its coarse button
    // (tag below 100), so fine steps need the pointer on the fine button.
    for (TSpinButton *b : SpinButtons) {
        if (over(b)) {
            SpinClick(b, sign > 0);
            return true;
        }
        if (b->Tag < 100) {
            QLineEdit *e = EditOfCode(b->Tag);
            if (e && over(e)) {
                SpinClick(b, sign > 0);
                return true;
            }
        }
    }
    return LightsPage->MouseWheel(sign, global);
}

// ---- preview panning ---------------------------------------------------------------------------

void TSelectQForm::PaintPreview(QPainter &painter)
{
    // TDragPan draws the preview, shifted while a drag is under way.
    if (preview_)
        drag_.Paint(painter, *preview_);
}

// Only the left button starts a drag (the event filter passes the others on); a second press
// during a drag is ignored.
void TSelectQForm::PreviewMouseDown(QPoint pos)
{
    if (preview_ && !drag_.Dragging())
        drag_.Press(Qt::LeftButton, preview_->Width, preview_->Height, pos.x(), pos.y());
}

void TSelectQForm::PreviewMouseMove(QPoint pos)
{
    // Repaints only when the drag reports a change.
    if (preview_ && drag_.Move(*preview_, pos.x(), pos.y()))
        Fpb->update();
}

void TSelectQForm::PreviewMouseUp(QPoint pos)
{
    if (!preview_ || !drag_.Dragging())
        return;
    const TDragPan::TRelease release = drag_.Release(*preview_, pos.x(), pos.y()); // no pan: renders again
    Fpb->update();
    if (release != TDragPan::TRelease::Pan)
        return;
    // World units per pixel: with ViewW 3 and width 96, k is 0.03125, so a 32-pixel drag to the
    // right adds 1 to ViewX. Screen y grows downward, so the y pan is subtracted. A zero width
    // gives k 0 and no move.
    const long double k = preview_->Width > 0 ? preview_->ViewW / preview_->Width : 0;
    preview_->Stop();
    preview_->ViewX += drag_.PanBy.x() * k;
    preview_->ViewY -= drag_.PanBy.y() * k;
    preview_->Calculate();
}

// ---- reset and open as new ---------------------------------------------------------------------

void TSelectQForm::ResetBtnClick()
{
    // Loads the preview state kept at the latest showing, refreshes the controls and renders
    // again; before any showing resetState_ is empty and nothing happens.
    if (!preview_ || resetState_.isEmpty())
        return;
    preview_->Stop();
    preview_->LoadStreamBytes(resetState_);
    RefreshFromFractal();
    preview_->Calculate();
}

// Opens the preview as a new quaternion window and returns it; the dialog stays open. The new
// window is shown before its document gets the preview's contents.
TCustomFractalForm *TSelectQForm::BitBtn5Click()
{
    if (!preview_)
        return nullptr;
    TCustomFractalForm *form = T_QuatForm::Class().Create();
    auto *quat = static_cast<T_QuatForm *>(form);
    FractalFormHost().ShowNewWindow(form);
    TQuatFractal *d = quat->Document();
    // Without a document the empty new window is still returned.
    if (!d)
        return form;
    d->Assign(*preview_);
    // The view centre is kept while the document takes the window's size, with 300x300 passed as
    // the old size.
    d->KeepViewCentre(300, 300, d->Width, d->Height);
    // The new document gets the default signature and no comment instead of the preview's.
    d->Sign.Text = DefaultSignOptions.Text;
    d->Comment.clear();
    d->Calculate();
    return form;
}

// ---- keys and events ---------------------------------------------------------------------------

void TSelectQForm::ApplyFocusedEdit()
{
    // Applies the focused edit once: one of the dialog's value edits goes through EditExit, any
    // other line edit (lights page ones included) through the lights page. Edits without a code
    // read it as 0, which matches no dialog edit.
    if (auto *e = qobject_cast<QLineEdit *>(focusWidget())) {
        if (EditOfCode(e->property("code").toInt()) == e)
            EditExit(e);
        else
            LightsPage->ApplyEdit(e);
    }
}

// Escape cancels; Ctrl+Enter applies the focused edit and accepts, as the Select button does; any
// other key goes to QDialog.
void TSelectQForm::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        RunGuarded([&] { ApplyFocusedEdit(); });
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSelectQForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Minimizing or restoring the dialog is passed on to the application.
    FollowApplicationMinimize(this, event);
}

void TSelectQForm::wheelEvent(QWheelEvent *event)
{
    // The wheel is offered to MouseWheel first; only an unused turn goes to QDialog's default
    // handling.
    bool used = false;
    RunGuarded([&] { used = MouseWheel(event->angleDelta().y(), event->modifiers(), event->globalPosition().toPoint()); });
    if (used)
        event->accept();
    else
        QDialog::wheelEvent(event);
}

// Filters events of the preview panel, every watched widget's wheel, and the value edits' focus
// and keys.
bool TSelectQForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == Fpb && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                           type == QEvent::MouseButtonRelease)) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QPoint at = me->position().toPoint();
        // Every move over the preview is taken, dragging or not.
        if (type == QEvent::MouseMove) {
            RunGuarded([&] { PreviewMouseMove(at); });
            return true;
        }
        // Buttons other than the left pass through, so the right button still reaches the
        // preview's context menu.
        if (me->button() != Qt::LeftButton)
            return false;
        RunGuarded([&] {
            if (type == QEvent::MouseButtonPress)
                PreviewMouseDown(at);
            else
                PreviewMouseUp(at);
        });
        return true;
    }
    // Wheel turns over any watched widget are handled here; an unused turn goes on to the widget
    // itself.
    if (event->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        bool used = false;
        RunGuarded([&] { used = MouseWheel(w->angleDelta().y(), w->modifiers(), w->globalPosition().toPoint()); });
        if (used)
            return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        if (event->type() == QEvent::FocusOut) {
            // Only a focus change that leaves the edit applies it; the event still goes on to the
            // edit.
            if (LeavesEdit(event))
                RunGuarded([&] { EditExit(edit); });
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            QChar c;
            if (!TypedCharacter(event, c))
                return false;
            const int limit = edit->property("typedLength").toInt();
            // Typing stops at the limit, but typing over a selection is allowed: 10 characters
            // with 3 selected leaves 7, below 10, so the key passes.
            if (limit > 0 && edit->text().size() - edit->selectedText().size() >= limit)
                return true;
            // Returning true swallows the key; the filter refuses what QuatEditAcceptsKey does not
            // accept.
            return !QuatEditAcceptsKey(edit->text(), c);
        }
    }
    return QDialog::eventFilter(watched, event);
}
