/*
 * Holds the tables that map each attractor formula's named coefficients onto rows and columns of
 * the coefficient block, and the tool window that edits one attractor document through them. The
 * window reaches the document through Owner each time (Document) and shows one light at a time:
 * ShowLight retags its edits, spin buttons and colour shapes for that light. Edit codes are also
 * the document's parameter codes passed to SetParam. Most changes first ask the owner for an undo
 * snapshot (PushUndo), then stop the document, change it and recalculate. Light pad moves arrive
 * as UM_LIGHTn_MOVED events and store no snapshot.
 */
#include "kinds/attractortool.h"

#include "app/customfractalform.h"
#include "app/editevents.h"
#include "app/mainsettings.h"
#include "app/pictograms.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/selecthelpers.h"
#include "app/spinbutton.h"
#include "app/toolwindows.h"
#include "app/topmostmanager.h"
#include "engine/3dfractal.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "kinds/attractorform.h"
#include "kinds/attractorinfo.h"
#include "kinds/lightpad.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <limits>

// ---- the tables --------------------------------------------------------------------------------

const std::array<TAttractorTypeInfo, 13> &AttractorTypeTable()
{
    // First is the running sum of the Counts before it (0, 65, 74, ...), so each type's span of
    // AttractorParamNames() follows the previous one. The Counts add up to 248 and must match the
    // order and sizes that BuildParamNames produces.
    static const std::array<TAttractorTypeInfo, 13> table = {{
        {"AttInfo01", 0, 65},
        {"AttInfo02", 65, 9},
        {"AttInfo03", 74, 30},
        {"AttInfo04", 104, 12},
        {"AttInfo05", 116, 18},
        {"AttInfo06", 134, 9},
        {"AttInfo07", 143, 30},
        {"AttInfo08", 173, 9},
        {"AttInfo09", 182, 9},
        {"AttInfo10", 191, 9},
        {"AttInfo11", 200, 27},
        {"AttInfo12", 227, 9},
        {"AttInfo13", 236, 12},
    }};
    return table;
}

const TAttractorTypeInfo *AttractorTypeInfo(int type)
{
    // Types are 1-based. Type 0 and anything past 13 have no row, and callers treat nullptr as
    // nothing to show or edit.
    if (type < 1 || type > 13)
        return nullptr;
    return &AttractorTypeTable()[static_cast<size_t>(type - 1)];
}

namespace {

QString Two(int n)
{
    // Zero-pads to two digits: 3 gives "03" and 12 stays "12".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Appends the names of types 1..13 in table order. The number of names each type adds must equal
// its Count in AttractorTypeTable, or every later type's span would cover another type's names.
std::vector<TAttractorParamName> BuildParamNames()
{
    std::vector<TAttractorParamName> v;
    // Names each coefficient by row and two-digit column: 3 rows of 10 columns give A[1,01] ..
    // A[3,10], which is 30 names.
    auto rowNames = [&](int rows, int columns) {
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                v.push_back({QStringLiteral("A[%1,%2]").arg(r).arg(Two(c)), r, c});
    };
    // Names count coefficients A<first>.. in one row, starting at firstColumn. For example,
    // plain(5, 4, 2, 1) gives A05..A08 at row 2, columns 1..4.
    auto plain = [&](int first, int count, int row, int firstColumn) {
        for (int i = 0; i < count; ++i)
            v.push_back({QStringLiteral("A") + Two(first + i), row, firstColumn + i});
    };
    // type 1: twelve coefficients and the probability of each of the five rows
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 12; ++c)
            v.push_back({QStringLiteral("A[%1,%2]").arg(r).arg(Two(c)), r, c});
        // Column 0 addresses the row's probability P rather than a coefficient (see
        // AttractorCoefficient). Five rows of 12 + 1 names make type 1's 65.
        v.push_back({QStringLiteral("P[%1]").arg(r), r, 0});
    }
    plain(1, 9, 1, 1);  // type 2
    rowNames(3, 10);    // type 3
    plain(1, 12, 1, 1); // type 4
    // type 5
    const int t5[18][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 1}, {2, 2}, {1, 4}, {1, 5}, {1, 6},
                           {2, 6}, {2, 4}, {2, 5}, {1, 7}, {1, 8}, {1, 9}, {2, 9}, {2, 7}, {2, 8}};
    // Type 5's names run A01..A18 in order but address the cells in t5 order, so A04 is row 2
    // column 3 and A05 is row 2 column 1.
    for (int i = 0; i < 18; ++i)
        v.push_back({QStringLiteral("A") + Two(i + 1), t5[i][0], t5[i][1]});
    plain(1, 9, 1, 1); // type 6
    rowNames(3, 10);   // type 7
    plain(1, 9, 1, 1); // type 8
    plain(1, 9, 1, 1); // type 9
    plain(1, 9, 1, 1); // type 10
    rowNames(3, 9);    // type 11
    plain(1, 9, 1, 1); // type 12
    // Type 13 spreads A01..A12 over three rows of four columns: A01..A04 in row 1, A05..A08 in row
    // 2, A09..A12 in row 3.
    plain(1, 4, 1, 1); // type 13
    plain(5, 4, 2, 1);
    plain(9, 4, 3, 1);
    return v;
}

const char *const kToolSection = "AttractForm";

QString SettingsFile()
{
    // An empty profile folder gives an empty path, which RestoreSettings and WriteSettings take as
    // no settings file and skip.
    return ProfileFolder.isEmpty() ? QString() : ProfileFolder + QStringLiteral("fractal.ini");
}

QString PositionText(float v)
{
    return FormatTrimmed(QStringLiteral("%5.1f"), v);
}

// The text of an edit as a number: an empty text is 0, and so is a text that is no number.
float EditValue(QLineEdit *edit)
{
    // Writes "0" back into the edit itself, so an emptied position edit shows 0 after its value is
    // read.
    if (edit->text().isEmpty())
        edit->setText(QStringLiteral("0"));
    long double v = 0;
    // A failed TextToFloat and an infinite or NaN result both read as 0 and never reach the
    // document.
    if (!TextToFloat(edit->text(), v) || !std::isfinite(static_cast<double>(v)))
        return 0;
    // Clamps to the float range before narrowing, so 1e300 becomes the largest float instead of
    // infinity.
    return static_cast<float>(std::clamp<long double>(v, -std::numeric_limits<float>::max(),
                                                      std::numeric_limits<float>::max()));
}

QIcon TabIcon(const QColor &c)
{
    QPixmap pm(10, 10);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::black);
    // The swatch is 10 x 10, and drawRect(0, 0, 9, 9) outlines its outermost pixels in black.
    p.drawRect(0, 0, 9, 9);
    return QIcon(pm);
}

// The light pad button's picture: the pad with its axes and two lights.
QIcon PadIcon()
{
    QPixmap pm(16, 16);
    pm.fill(QColor(24, 32, 48));
    QPainter p(&pm);
    p.setPen(QColor(128, 144, 176));
    p.drawLine(8, 1, 8, 14);
    p.drawLine(1, 8, 14, 8);
    p.fillRect(10, 3, 3, 3, QColor(255, 255, 128));
    p.fillRect(3, 4, 3, 3, QColor(0, 255, 0));
    return QIcon(pm);
}

const char *const kPositionHint =
    "This is the coordinates of the light source.\r\n\r\nThe default camera position is:\r\n   X =  0\r\n   Y =  "
    "0\r\n   Z = -4\r\n\r\nThe default light source position is:\r\n   X =  2\r\n   Y =  2\r\n   Z = -4";

} // namespace

const std::vector<TAttractorParamName> &AttractorParamNames()
{
    // Built on first use and kept for the program's life; the spans from AttractorParamsOfType
    // point into it.
    static const std::vector<TAttractorParamName> names = BuildParamNames();
    return names;
}

std::span<const TAttractorParamName> AttractorParamsOfType(int type)
{
    const TAttractorTypeInfo *info = AttractorTypeInfo(type);
    if (!info)
        return {};
    // For type 3 (First 74, Count 30) this gives names 74..103, the A[r,cc] names that rowNames(3,
    // 10) built.
    return std::span<const TAttractorParamName>(AttractorParamNames()).subspan(static_cast<size_t>(info->First),
                                                                               static_cast<size_t>(info->Count));
}

float &AttractorCoefficient(T3dFracData &data, int row, int column)
{
    // Row is clamped to 1..5 and column to 1..14, so any value addresses a real cell. Row 7,
    // column 20 gives Rows[4].A[13], and a column of 0 or below gives that row's P.
    TAttractorRow &r = data.Rows[std::clamp(row, 1, 5) - 1];
    return column <= 0 ? r.P : r.A[std::clamp(column, 1, 14) - 1];
}

// ---- the tool window ---------------------------------------------------------------------------

TSelect3DForm::TSelect3DForm(TCustomFractalForm *owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Owner(owner)
{
    // The window frees itself on closing, so closeEvent is its last chance to store its place.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("3D attractors"));
    setFixedSize(229, 253);
    RegisterWindow(this);

    auto label = [this](const QString &text, int x, int y) {
        auto *l = new QLabel(text, this);
        l->move(x, y);
        return l;
    };

    TabControl1 = new QTabBar(this);
    QFont bold = TabControl1->font();
    bold.setBold(true);
    TabControl1->setFont(bold);
    // The tab swatches for lights 1..4, in this order; the first two are the colours PadIcon
    // draws.
    const QColor tabColors[4] = {QColor(255, 255, 128), QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 4; ++i)
        TabControl1->addTab(TabIcon(tabColors[i]), QStringLiteral("Ls %1").arg(i + 1));
    TabControl1->setIconSize(QSize(8, 8));
    TabControl1->setUsesScrollButtons(false);
    TabControl1->setExpanding(true);
    TabControl1->setStyleSheet(QStringLiteral("QTabBar::tab { width: 53px; padding: 2px 0px; }"));
    TabControl1->setGeometry(4, 4, 221, 24);
    // Switching tabs rebinds the edits, spins and shapes to that light through ShowLight.
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int t) { RunGuarded([&] { ShowLight(t); }); });

    Label4 = label(QStringLiteral("Ambient:"), 8, 36);
    label(QStringLiteral("Diffuse:"), 8, 58);
    label(QStringLiteral("Specular:"), 8, 80);
    Shape3 = new TColorShape(this);
    Shape3->ColorInToolTip = true;
    Shape4 = new TColorShape(this);
    Shape4->ColorInToolTip = true;
    Shape5 = new TColorShape(this);
    Shape5->ColorInToolTip = true;
    Shape3->setGeometry(66, 34, 30, 18);
    Shape4->setGeometry(66, 56, 30, 18);
    Shape5->setGeometry(66, 78, 30, 18);

    label(QStringLiteral("X:"), 110, 36);
    label(QStringLiteral("Y:"), 110, 58);
    label(QStringLiteral("Z:"), 110, 80);
    QLineEdit **edits[3] = {&Edit1, &Edit2, &Edit3};
    TSpinButton **spins[6] = {&SpinButton1, &SpinButton2, &SpinButton7, &SpinButton8, &SpinButton9, &SpinButton10};
    for (int i = 0; i < 3; ++i) {
        QLineEdit *e = new QLineEdit(this);
        e->setGeometry(124, 34 + 22 * i, 60, 20);
        e->setMaxLength(10);
        e->setToolTip(QString::fromLatin1(kPositionHint));
        // The filter screens typed characters, catches the wheel and applies the value when focus
        // leaves the edit (see eventFilter).
        e->installEventFilter(this);
        *edits[i] = e;
        // Each position edit gets two spin buttons. The first (1, 7, 9) steps by 1 and the second
        // (2, 8, 10) by 0.1, because ShowLight gives the second its code plus 100.
        for (int j = 0; j < 2; ++j) {
            auto *s = new TSpinButton(this);
            s->setGeometry(186 + 18 * j, 34 + 22 * i, 16, 20);
            s->installEventFilter(this);
            // The lambda reads s->Tag at click time, so it uses the code ShowLight set for the
            // current tab.
            connect(s, &TSpinButton::UpClick, this, [this, s] { RunGuarded([&] { SpinClick(s->Tag, true); }); });
            connect(s, &TSpinButton::DownClick, this, [this, s] { RunGuarded([&] { SpinClick(s->Tag, false); }); });
            *spins[2 * i + j] = s;
        }
    }

    label(QStringLiteral("Background color:"), 8, 106);
    Shape6 = new TColorShape(this);
    Shape6->ColorInToolTip = true;
    // Tag 4 is the background. ShowLight gives the light shapes 4 * tab + 1..3, which is never a
    // multiple of 4, so ShapeMouseDown can tell them apart.
    Shape6->Tag = 4;
    Shape6->setGeometry(124, 104, 30, 18);
    for (TColorShape *s : {Shape3, Shape4, Shape5, Shape6})
        connect(s, &TColorShape::Pressed, this, [this, s] { RunGuarded([&] { ShapeMouseDown(s); }); });

    label(QStringLiteral("Edit light sources position:"), 8, 132);
    ToolButton1 = new QToolButton(this);
    ToolButton1->setCheckable(true);
    ToolButton1->setIcon(PadIcon());
    ToolButton1->setGeometry(196, 128, 24, 22);
    ToolButton1->setToolTip(QString::fromUtf8("Show \u00ABLight sources position\u00BB window.\r\nThis window allow you to "
                                              "change position of the light sources in \u00ABvisual\u00BB mode."));
    connect(ToolButton1, &QToolButton::clicked, this, [this] { RunGuarded([&] { LightPadButton(); }); });

    // The rotation buttons, by tag: 1 NW, 2 N, 3 NE, 4 W, 50 default, 5 E, 6 SW, 7 S, 8 SE.
    struct Rot
    {
        int tag, slot;
        const char *text, *hint;
    };
    // The tag picks the turn in RotateButton. The slot is both the index into RotationButtons and
    // the index into cells, the 3 x 3 grid position.
    const Rot rots[9] = {
        {1, 0, "\u2196", "Rotate attractor (up + left)"},   {2, 1, "\u2191", "Rotate attractor (up)."},
        {3, 2, "\u2197", "Rotate attractor (up + right)"},  {4, 3, "\u2190", "Rotate attractor (left)."},
        {5, 4, "\u2192", "Rotate attractor (right)."},      {6, 5, "\u2199", "Rotate attractor (down + left)"},
        {7, 6, "\u2193", "Rotate attractor (down)."},       {8, 7, "\u2198", "Rotate attractor (down + right)."},
        {50, 8, "\u25CB", "Set attractor to default view."},
    };
    // Slot 8, the default-view button, sits in the centre cell (1, 1).
    const QPoint cells[9] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {1, 1}};
    for (const Rot &r : rots) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(r.text));
        b->setToolTip(QString::fromLatin1(r.hint));
        // Held turn buttons repeat. The reset does not, since each repeat would only push another
        // undo snapshot.
        b->setAutoRepeat(r.tag != 50);
        b->setGeometry(8 + 23 * cells[r.slot].x(), 158 + 23 * cells[r.slot].y(), 22, 22);
        const int tag = r.tag;
        connect(b, &QToolButton::clicked, this,
                [this, tag] { RunGuarded([&] { RotateButton(tag, QGuiApplication::queryKeyboardModifiers()); }); });
        RotationButtons[static_cast<size_t>(r.slot)] = b;
    }

    QLabel *label1 = label(QStringLiteral("Attractor's parameters editor:"), 82, 146);
    label1->setWordWrap(true);
    // The label gets a fixed two-line box after label() has placed it, so its text wraps within
    // 143 pixels.
    label1->setGeometry(82, 146, 143, 30);
    ToolButton2 = new QToolButton(this);
    ToolButton2->setCheckable(true);
    ToolButton2->setText(QStringLiteral("?"));
    ToolButton2->setIcon(Pictogram(QStringLiteral("mv-formula-info")));
    ToolButton2->setGeometry(82, 178, 22, 22);
    ToolButton2->setToolTip(
        QStringLiteral("This button will show the info about current formula: \r\nlist of the changeable parameters."));
    connect(ToolButton2, &QToolButton::clicked, this, [this] { RunGuarded([&] { InfoButton(); }); });
    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(108, 178, 117, 22);
    ComboBox1->setMaxVisibleItems(12);
    ComboBox1->setToolTip(QStringLiteral(
        "This combo box will allow you to choose parameters for editing\r\nin the special area located on the "
        "right.\r\n \r\nTo get a some help about changeable parameters for currently\r\nselected fiormula, please, "
        "press the '?' button at the left side."));
    // activated fires only on the user's choice, not on the clear and refill in
    // RefreshFromFractal.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { RunGuarded([&] { ParamChosen(); }); });
    Edit5 = new QLineEdit(this);
    Edit5->setGeometry(82, 206, 143, 22);
    Edit5->setMaxLength(14);
    Edit5->setToolTip(QStringLiteral("The special area for editing the value of chosen\r\nparameter of the current "
                                     "attractor's formula.\r\nEdit the number and press ENTER when done."));
    // Edit5's value is applied only by Enter (see eventFilter), not when focus leaves it.
    Edit5->installEventFilter(this);

    TabControl1->setCurrentIndex(0);
    TopMostAdd(this);
    // Only the place is restored here; the light values and parameter names are filled in by
    // showEvent.
    RestoreSettings();
}

TSelect3DForm::~TSelect3DForm()
{
    // The pad and the information window are created without a parent, so they are deleted here. A
    // QPointer whose window is already gone yields nullptr, and deleting nullptr does nothing.
    for (QWidget *w : {static_cast<QWidget *>(LightPad.data()), static_cast<QWidget *>(InfoForm.data())})
        delete w;
    TopMostRemove(this);
}

void TSelect3DForm::RestoreSettings()
{
    // Left and top stay 0 when there is no settings file or it cannot be read, and RestorePlace is
    // then given 0, 0.
    int left = 0, top = 0;
    if (const QString file = SettingsFile(); !file.isEmpty()) {
        try {
            const IniFile ini(file);
            left = ini.readInteger(QString::fromLatin1(kToolSection), QStringLiteral("Left"), 0);
            top = ini.readInteger(QString::fromLatin1(kToolSection), QStringLiteral("Top"), 0);
        } catch (const std::exception &) {
            // An unreadable settings file leaves the default place.
        }
    }
    RestorePlace(this, QPoint(left, top));
}

void TSelect3DForm::WriteSettings()
{
    const TMainSettings &s = MainSettings();
    const QString file = SettingsFile();
    if (file.isEmpty() || !s.Autosave || !s.SaveLastPos)
        return;
    try {
        IniFile ini(file);
        // Both keys reach the file in one write, by updateFile, rather than one write each.
        ini.setAutoFlush(false);
        const QPoint place = StoredPlace(this);
        ini.writeInteger(QString::fromLatin1(kToolSection), QStringLiteral("Left"), place.x());
        ini.writeInteger(QString::fromLatin1(kToolSection), QStringLiteral("Top"), place.y());
        ini.updateFile();
    } catch (const std::exception &) {
        // fractal.ini cannot be written: the place is not worth an error box here
    }
}

T3dFractal *TSelect3DForm::Document() const
{
    // Returns nullptr once the owner is gone or when its fractal is not a 3D one; every operation
    // checks this before touching the document.
    return Owner ? dynamic_cast<T3dFractal *>(Owner->Fractal.get()) : nullptr;
}

void TSelect3DForm::PushUndo()
{
    // The owner takes the snapshot. This is called before each change so that undo returns to the
    // state before it.
    if (Owner)
        SendUmMessage(Owner->Handle(), UM_PUSH_UNDO, 0, 0);
}

void TSelect3DForm::SetCode(QWidget *w, int code)
{
    // The code lives in a dynamic property so that edits and spins share one lookup (CodeOf). Spin
    // buttons also carry it in Tag, because their click lambdas read Tag.
    w->setProperty("paramCode", code);
    if (auto *s = qobject_cast<TSpinButton *>(w))
        s->Tag = code;
}

int TSelect3DForm::CodeOf(const QWidget *w) const
{
    // Returns 0 for a widget that never got a code.
    return w->property("paramCode").toInt();
}

// Searches only the three position edits; callers strip the +100 from a fine spin code first.
QLineEdit *TSelect3DForm::EditOfCode(int code) const
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3})
        if (CodeOf(e) == code)
            return e;
    return nullptr;
}

// ---- showing -----------------------------------------------------------------------------------

void TSelect3DForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system and keeps the current tab and text. A show
    // by the program starts at light 1 with fresh values.
    if (event->spontaneous())
        return;
    TabControl1->setCurrentIndex(0);
    RefreshFromFractal();
    Edit1->setFocus();
}

void TSelect3DForm::closeEvent(QCloseEvent *event)
{
    // closed_ keeps the place from being written more than once if closeEvent runs again.
    if (!closed_) {
        closed_ = true;
        WriteSettings();
    }
    TopMostRemove(this);
    if (Owner)
        PostUmMessage(Owner->Handle(), UM_TOOL_CLOSED, static_cast<qintptr>(TToolWindow::AttractorTool));
    QWidget::closeEvent(event); // the window frees itself
}

void TSelect3DForm::RefreshFromFractal()
{
    T3dFractal *d = Document();
    if (!d)
        return;
    ShowLight(TabControl1->currentIndex());
    Shape6->SetColor(ColorValueToQColor(d->GetInfinityColor()));
    if (LightPad) {
        for (int i = 0; i < 2; ++i) {
            LightPad->Markers[i].X = d->Lights[i].X;
            LightPad->Markers[i].Y = d->Lights[i].Y;
        }
        LightPad->PlaceMarkers();
    }
    if (InfoForm && InfoForm->isVisible())
        InfoButton();
    Edit5->clear();
    ComboBox1->clear();
    // Fills the chooser with the current type's names in table order. ParamChosen and ParamEntered
    // rely on that order when they read the index back.
    const std::span<const TAttractorParamName> names = AttractorParamsOfType(d->FracData->AttractorType);
    for (const TAttractorParamName &n : names)
        ComboBox1->addItem(n.Name);
    // No parameter is chosen after a refresh, so Edit5 stays empty until the user picks one.
    ComboBox1->setCurrentIndex(-1);
    // A type without a description (type 0) has nothing to show or edit.
    ToolButton2->setEnabled(!names.empty());
}

void TSelect3DForm::ShowLight(int tab)
{
    T3dFractal *d = Document();
    if (!d || tab < 0 || tab > 3)
        return;
    // Only light 1 has an ambient colour control; tabs 1..3 hide it.
    Label4->setVisible(tab == 0);
    Shape3->setVisible(tab == 0);
    const TLightSource &l = d->Lights[tab];
    // Shape tags encode light and colour. For tab 2 they are 9, 10 and 11, which ShapeMouseDown
    // decodes as light 3's ambient, diffuse and specular colours.
    Shape3->Tag = 4 * tab + 1;
    Shape4->Tag = 4 * tab + 2;
    Shape5->Tag = 4 * tab + 3;
    Shape3->SetColor(ColorValueToQColor(BGRToColor(l.Ambient)));
    Shape4->SetColor(ColorValueToQColor(BGRToColor(l.Diffuse)));
    Shape5->SetColor(ColorValueToQColor(BGRToColor(l.Specular)));
    Edit1->setText(PositionText(l.X));
    Edit2->setText(PositionText(l.Y));
    Edit3->setText(PositionText(l.Z));
    // The document's parameter code for each light's X. Y and Z follow as X + 1 and X + 2, so
    // light 3 uses 83, 84 and 85.
    const int xCodes[4] = {58, 61, 83, 86};
    const int x = xCodes[tab];
    SetCode(Edit1, x);
    SetCode(SpinButton1, x);
    // The fine spin carries the code plus 100. For light 1's X that is 158, which SpinClick turns
    // back into 58 with a step of 0.1.
    SetCode(SpinButton2, x + 100);
    SetCode(Edit2, x + 1);
    SetCode(SpinButton7, x + 1);
    SetCode(SpinButton8, x + 101);
    SetCode(Edit3, x + 2);
    SetCode(SpinButton9, x + 2);
    SetCode(SpinButton10, x + 102);
}

void TSelect3DForm::ShowPosition(int light)
{
    T3dFractal *d = Document();
    // light is 1-based while tabs are 0-based. A light whose tab is not current leaves the edits
    // alone.
    if (!d || TabControl1->currentIndex() != light - 1)
        return;
    const TLightSource &l = d->Lights[light - 1];
    Edit1->setText(PositionText(l.X));
    Edit2->setText(PositionText(l.Y));
    Edit3->setText(PositionText(l.Z));
}

void TSelect3DForm::SyncPad()
{
    T3dFractal *d = Document();
    // Does nothing while the pad is closed, because LightPadButton copies the lights when it opens
    // the pad.
    if (!d || !LightPad || !LightPad->isVisible())
        return;
    // Only X and Y are passed to the pad markers.
    for (int i = 0; i < 4; ++i) {
        LightPad->Markers[i].X = d->Lights[i].X;
        LightPad->Markers[i].Y = d->Lights[i].Y;
    }
    LightPad->PlaceMarkers();
}

// ---- positions ---------------------------------------------------------------------------------

void TSelect3DForm::EditExit(QLineEdit *edit)
{
    T3dFractal *d = Document();
    if (!d)
        return;
    float v = EditValue(edit);
    // Worked cases: "25" becomes 20, "-0.05" becomes 0 and "abc" becomes 0.
    v = std::clamp(v, -20.0f, 20.0f);
    if (std::fabs(v) < 0.1f)
        v = 0;
    // Shows the value actually applied, in the same format ShowLight uses.
    edit->setText(PositionText(v));
    PushUndo();
    // The edit's code names the light coordinate, so this one method serves all three edits on all
    // four tabs.
    d->SetParam(CodeOf(edit), QVariant(v));
    SyncPad();
}

void TSelect3DForm::SpinClick(int tag, bool up)
{
    T3dFractal *d = Document();
    if (!d)
        return;
    // Tag 159 gives code 59 (light 1's Y) with a step of 0.1, and tag 59 gives the same code with
    // a step of 1.
    const int code = tag > 100 ? tag - 100 : tag;
    const float step = tag < 100 ? 1.0f : 0.1f;
    QLineEdit *edit = EditOfCode(code);
    if (!edit)
        return;
    // Steps from the edit's current text, so a typed value that was never applied becomes the base
    // of the step.
    float v = EditValue(edit);
    v = up ? v + step : v - step;
    edit->setText(PositionText(v));
    PushUndo();
    d->SetParam(code, QVariant(v));
    SyncPad();
}

bool TSelect3DForm::WheelAt(const QPoint &global, int delta)
{
    // Using the wheel on numbers is a user setting. A zero delta is no step and is left to other
    // handlers.
    if (!MainSettings().WheelForNumbers || delta == 0)
        return false;
    struct Target
    {
        QWidget *control;
        TSpinButton *acts;
    };
    // Over an edit, the wheel acts as that edit's fine spin (steps of 0.1); over a spin button, it
    // acts as that button.
    const Target targets[9] = {{Edit1, SpinButton2},       {SpinButton1, SpinButton1}, {SpinButton2, SpinButton2},
                               {Edit2, SpinButton8},       {SpinButton7, SpinButton7}, {SpinButton8, SpinButton8},
                               {Edit3, SpinButton10},      {SpinButton9, SpinButton9}, {SpinButton10, SpinButton10}};
    for (const Target &t : targets) {
        // The first control under the global point takes the step: up for a positive delta, down
        // otherwise.
        if (t.control->isVisible() && t.control->rect().contains(t.control->mapFromGlobal(global))) {
            SpinClick(t.acts->Tag, delta > 0);
            return true;
        }
    }
    return false;
}

void TSelect3DForm::LightMoved(int light, qintptr x, qintptr y)
{
    T3dFractal *d = Document();
    if (!d || light < 1 || light > 4)
        return;
    TLightSource &l = d->Lights[light - 1];
    // Pad coordinates come in hundredths, so 150 and -75 give X 1.5 and Y -0.75.
    const double nx = x / 100.0, ny = y / 100.0;
    // A move within 0.1 on both axes causes no recalculation.
    if (std::fabs(l.X - nx) <= 0.1 && std::fabs(l.Y - ny) <= 0.1)
        return;
    // Applied like a parameter change, without an undo snapshot.
    d->Stop();
    l.X = static_cast<float>(nx);
    l.Y = static_cast<float>(ny);
    d->Calculate();
    // Updates the edits only if this light's tab is current.
    ShowPosition(light);
}

// ---- colours and rotation ------------------------------------------------------------------------

void TSelect3DForm::ShapeMouseDown(TColorShape *shape)
{
    T3dFractal *d = Document();
    if (!d || !shape)
        return;
    // A cancelled dialog leaves the document unchanged and stores no undo snapshot.
    if (!shape->ChooseColor())
        return;
    const QColor chosen = shape->Color();
    PushUndo();
    d->Stop();
    const uint32_t c = QColorToColorValue(chosen);
    const int tag = shape->Tag;
    if (tag == 4) {
        d->SetInfinityColor(c);
    } else if (tag >= 1 && tag <= 15) {
        // For tag 10, (10 - 1) / 4 = 2 picks light 3 and (10 - 1) % 4 = 1 picks its diffuse
        // colour; the light stores colours in BGR order.
        TLightSource &l = d->Lights[(tag - 1) / 4];
        switch ((tag - 1) % 4) {
        case 0: ColorToBGR(c, l.Ambient); break;
        case 1: ColorToBGR(c, l.Diffuse); break;
        case 2: ColorToBGR(c, l.Specular); break;
        default: break;
        }
    }
    // Restarts the calculation stopped above; it runs for every tag.
    d->Calculate();
}

void TSelect3DForm::RotateButton(int tag, Qt::KeyboardModifiers modifiers)
{
    T3dFractal *d = Document();
    if (!d)
        return;
    // a1 is the horizontal turn (right is positive) and a2 the vertical turn (up is positive),
    // each one step of s.
    const float s = AttractorRotationStep(modifiers);
    float a1 = 0, a2 = 0;
    switch (tag) {
    case 1: a1 = -s; a2 = s; break;
    case 2: a2 = s; break;
    case 3: a1 = s; a2 = s; break;
    case 4: a1 = -s; break;
    case 5: a1 = s; break;
    case 6: a1 = -s; a2 = -s; break;
    case 7: a2 = -s; break;
    case 8: a1 = s; a2 = -s; break;
    // The default view zeroes all three angles, with its own undo snapshot and recalculation.
    case 50:
        PushUndo();
        d->Stop();
        d->A1 = d->A2 = d->A3 = 0;
        d->Calculate();
        return;
    default: return;
    }
    PushUndo();
    // By the mapping given, NE (tag 3) adds s to both A1 and A2, and N adds s to A2 only.
    d->Rotate(-a2, a1); // Rotate(a, b): A1 += b, A2 -= a
}

// ---- the pad and the information window ------------------------------------------------------------

void TSelect3DForm::LightPadButton()
{
    T3dFractal *d = Document();
    if (!d)
        return;
    // The pad is built on the first press and kept only while it is shown.
    if (!LightPad)
        LightPad = new TAttractorLightForm;
    if (LightPad->isVisible()) {
        ToolButton1->setChecked(false);
        TAttractorLightForm *pad = LightPad.data();
        // LightPad is cleared before the close, so the next press builds a new pad and
        // RefreshFromFractal and SyncPad no longer reach this one.
        LightPad = nullptr;
        pad->close();
        delete pad;
        return;
    }
    ToolButton1->setChecked(true);
    for (int i = 0; i < 4; ++i) {
        LightPad->Markers[i].X = d->Lights[i].X;
        LightPad->Markers[i].Y = d->Lights[i].Y;
        // Shows all four markers, placed at the lights' current X and Y.
        LightPad->Markers[i].Visible = true;
    }
    // The pad sends its UM_LIGHTn_MOVED messages to this window, where event() passes them on to
    // LightMoved.
    LightPad->Receiver = HandleOfWindow(this);
    LightPad->show();
}

void TSelect3DForm::InfoButton()
{
    // The guard lasts for the whole call, including the loading of the text.
    const HourglassGuard hourglass;
    T3dFractal *d = Document();
    if (!d)
        return;
    if (!InfoForm)
        InfoForm = new TAttractorInfoForm;
    // A second press hides the window but keeps it for the next show.
    if (InfoForm->isVisible()) {
        ToolButton2->setChecked(false);
        InfoForm->hide();
        return;
    }
    const TAttractorTypeInfo *info = AttractorTypeInfo(d->FracData->AttractorType);
    // A type without a description leaves the button unchecked; RefreshFromFractal also disables
    // the button for it.
    if (!info) {
        ToolButton2->setChecked(false);
        return;
    }
    ToolButton2->setChecked(true);
    InfoForm->setWindowTitle(QStringLiteral("Formula info"));
    // Resource is the current type's AttInfoNN name, so type 5 loads AttInfo05; LoadResource
    // throws when no description has that name.
    InfoForm->LoadResource(QString::fromLatin1(info->Resource));
    InfoForm->show();
    InfoForm->raise();
}

// ---- the parameter editor ----------------------------------------------------------------------

void TSelect3DForm::ParamChosen()
{
    T3dFractal *d = Document();
    // Cleared first, so an invalid choice leaves the edit empty instead of showing another
    // parameter's value.
    Edit5->clear();
    const int i = ComboBox1->currentIndex();
    if (!d || i < 0)
        return;
    const std::span<const TAttractorParamName> names = AttractorParamsOfType(d->FracData->AttractorType);
    // The index must also fit the current type's names, whose count differs by type.
    if (i >= static_cast<int>(names.size()))
        return;
    const TAttractorParamName &n = names[static_cast<size_t>(i)];
    // Uses ten decimals at width 12, so 0.5 shows as 0.5000000000.
    Edit5->setText(QString::asprintf("%12.10f", static_cast<double>(AttractorCoefficient(*d->FracData, n.Row, n.Column))));
}

bool TSelect3DForm::ParamEntered()
{
    T3dFractal *d = Document();
    const int i = ComboBox1->currentIndex();
    if (!d || i < 0)
        return false;
    const std::span<const TAttractorParamName> names = AttractorParamsOfType(d->FracData->AttractorType);
    if (i >= static_cast<int>(names.size()))
        return false;
    long double v = 0;
    // Text that is not a number changes nothing and returns false.
    if (!TextToFloat(Edit5->text().trimmed(), v))
        return false;
    // A value that no 32-bit float holds is no coefficient.
    if (!std::isfinite(static_cast<double>(v)) || std::fabs(static_cast<double>(v)) > std::numeric_limits<float>::max())
        return false;
    const TAttractorParamName &n = names[static_cast<size_t>(i)];
    PushUndo();
    d->Stop();
    // Writes through AttractorCoefficient, so a P[r] name sets that row's probability and an A
    // name sets a coefficient.
    AttractorCoefficient(*d->FracData, n.Row, n.Column) = static_cast<float>(v);
    d->Calculate();
    return true;
}

// ---- events ------------------------------------------------------------------------------------

bool TSelect3DForm::event(QEvent *e)
{
    // Consumes every UM message, but only the four light-move messages act. n - UM_LIGHT1_MOVED +
    // 1 maps them to lights 1..4, which needs the four codes to be consecutive; wParam and lParam
    // carry the pad's hundredths.
    if (UmEvent *m = AsUmEvent(e)) {
        const int n = m->message();
        if (n >= UM_LIGHT1_MOVED && n <= UM_LIGHT4_MOVED)
            RunGuarded([&] { LightMoved(n - UM_LIGHT1_MOVED + 1, m->wParam, m->lParam); });
        return true;
    }
    if (e->type() == QEvent::WindowActivate) {
        // The owner comes to the top of the window order without being activated.
        if (Owner) {
            // In an MDI area the owner sits inside a sub-window frame, and that frame is what gets
            // raised; otherwise the owner itself is raised.
            QWidget *frame = qobject_cast<QMdiSubWindow *>(Owner->parentWidget());
            if (!frame)
                frame = Owner;
            frame->raise();
        }
        TopMostMoveLast(this);
    }
    return QWidget::event(e);
}

bool TSelect3DForm::eventFilter(QObject *watched, QEvent *e)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Takes the wheel from every filtered child (edits and spins) before they scroll. When WheelAt
    // takes no step, the event is passed on.
    if (e->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(e);
        bool used = false;
        RunGuarded([&] { used = WheelAt(w->globalPosition().toPoint(), w->angleDelta().y()); });
        return used;
    }
    if (!edit)
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter applies Edit5's value and is swallowed so it never reaches the edit. In a position
        // edit, Enter falls through to the character rules below.
        if (edit == Edit5 && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            RunGuarded([&] { ParamEntered(); });
            return true;
        }
        QChar c;
        if (!TypedCharacter(e, c))
            return false; // keys without a character (arrows, Delete, Tab) work as usual
        // Digits and '-' always pass, in any position. '.' passes only while the text has none, so
        // "1.5" can be typed but a second '.' is dropped.
        if (c.isDigit() || c == QLatin1Char('-'))
            return false;
        if (c == QLatin1Char('.') && !edit->text().contains(QLatin1Char('.')))
            return false;
        return true; // every other character is dropped
    }
    // Edit5 is left out because its value is applied only on Enter.
    if (e->type() == QEvent::FocusOut && edit != Edit5) {
        // Leaving the edit for another control of this window; switching windows is no exit.
        if (LeavesEdit(e))
            RunGuarded([&] { EditExit(edit); });
    }
    return QWidget::eventFilter(watched, e);
}

void TSelect3DForm::wheelEvent(QWheelEvent *event)
{
    bool used = false;
    // Handles the wheel over the window's own area; over a filtered child, eventFilter has already
    // taken it.
    RunGuarded([&] { used = WheelAt(event->globalPosition().toPoint(), event->angleDelta().y()); });
    if (!used)
        QWidget::wheelEvent(event);
}

void RegisterAttractorTool()
{
    // The factory ignores its second argument; the window finds its document through owner.
    RegisterToolWindow(TToolWindow::AttractorTool,
                       [](TCustomFractalForm *owner, TCustomFractal *) -> QWidget * { return new TSelect3DForm(owner); });
}
