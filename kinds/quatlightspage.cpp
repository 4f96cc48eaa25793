/*
 * Edits the four light sources, the merge mode and the background colour of the quaternion
 * selection dialog's preview fractal. A tab bar picks one light, and TabControl1Change loads that
 * light's values into one shared set of edits, spin buttons and colour shapes, then retags them
 * with its parameter codes from kLightCodes. Every later edit, spin, wheel step or click reads the
 * code back from its control, passes it to the preview's SetParam, and has the dialog save its
 * recovery file. Text edits commit on focus-out through the event filter. A separate light pad
 * window drags lights in X and Y, and its moves arrive as UM_LIGHT1_MOVED-based messages at the
 * page's registered handle. Each handler does nothing when the dialog has no preview.
 */
#include "kinds/quatlightspage.h"

#include "app/editevents.h"
#include "app/selecthelpers.h"
#include "app/spinbutton.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "kinds/dialoghelpers.h"
#include "kinds/lightpad.h"
#include "kinds/selectquat.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Codes of light n (0..3): X, Y, Z, intensity, on-state; and the tags of its colour shapes.
struct TLightCodes
{
    // Parameter codes that TabControl1Change stores on the edits, spin buttons and on box for
    // light n, and that SetParam receives; all are below 100, so a spin tag of code + 100 can mark
    // the fine button.
    int x, y, z, intensity, on;
    // Tags of the ambient, diffuse and specular shapes, matched by ColourOfTag; together they run
    // 1 to 13 and skip kBackgroundTag.
    int ambient, diffuse, specular;
};
// Row n belongs to light n + 1, the same index as the tab and as Lights[n].
constexpr TLightCodes kLightCodes[4] = {{58, 59, 60, 93, 89, 1, 2, 3},
                                        {61, 62, 63, 94, 90, 5, 6, 7},
                                        {83, 84, 85, 95, 91, 8, 9, 10},
                                        {86, 87, 88, 96, 92, 11, 12, 13}};
// No light row uses this tag, so ColourOfTag returns nullptr for it and ShapeClick treats it as
// the infinity colour.
constexpr int kBackgroundTag = 4;

const char *const kPositionHint =
    "This is the coordinates of the light source.\r\n\r\nThe default camera position is:\r\n   X=0   Y=0  "
    "Z=-4\r\n\r\nThe default light source position is:\r\nFirst\r\n       X= 2  Y=0   Z=-4\r\nSecond \r\n       X=-2  "
    "Y=0   Z=-4";
const char *const kIntensityHint =
    "Intensity of light source:\r\n   1 - no dependence on range of light source\r\n0.5 - square root dependence "
    "\r\n   0 - square-law dependence \r\nAccepted values: from 0 to 1.";
const char *const kOppositeHint =
    "Defines which light source has alpha channel.\r\nWhen unchecked - second light source.\r\nWhen checked - "
    "first.\r\nThere is no effect for NORMAL merging mode.";
const char *const kAlphaHint =
    "There are two states (depend from OPPOSITE state:\r\n   1. unchecked - change the alpha value of the second "
    "light source;\r\n   2. checked - change the alpha value of the first light source.\r\nThere is no effect for "
    "NORMAL merging mode.";

// Parses an edit's text as a number; empty, unparsable, infinite or NaN text all yield 0, so a
// cleared edit commits as 0 instead of failing.
long double TextValue(const QString &text)
{
    const QString t = text.trimmed();
    long double v = 0;
    if (t.isEmpty() || !TextToFloat(t, v) || !std::isfinite(v))
        return 0;
    return v;
}

// Printf-style display formats: a position with one decimal, an intensity with two, as the edits
// show them.
QString PositionText(long double v) { return FormatTrimmed(QStringLiteral("%5.1f"), v); }
QString IntensityText(long double v) { return FormatTrimmed(QStringLiteral("%4.2f"), v); }


// The tab images: a small lamp in the light's marker colour.
QIcon LightIcon(const QColor &c)
{
    // Each icon is a 12 x 12 transparent pixmap holding an outlined, antialiased disc of the given
    // colour.
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(c);
    p.drawEllipse(1, 1, 10, 10);
    return QIcon(pm);
}

// The light position pad behind the page's pad interface. The pad belongs to the modal
// dialog that opens it, else it could take no input while the dialog runs.
class TLightPadLink : public ILightPad
{
public:
    // The pad window is parented to the dialog and tracked by a QPointer, so if Qt destroys it
    // with the dialog first, pad_ becomes null, every call below is skipped and the destructor
    // deletes a null pointer, which does nothing.
    explicit TLightPadLink(QWidget *dialog) : pad_(new TAttractorLightForm(dialog)) {}
    ~TLightPadLink() override { delete pad_.data(); }
    bool IsShown() const override { return pad_ && pad_->isVisible(); }
    void SetMarker(int n, float x, float y, bool visible) override
    {
        // Markers are numbered 1 to 4 to match the lights; any other number is ignored.
        if (pad_ && n >= 1 && n <= 4)
            pad_->Markers[static_cast<size_t>(n - 1)] = {x, y, visible};
    }
    void SetReceiver(TWindowHandle handle) override
    {
        if (pad_)
            pad_->Receiver = handle;
    }
    void ShowPad() override
    {
        if (pad_)
            pad_->show();
    }
    void PlaceMarkers() override
    {
        if (pad_)
            pad_->PlaceMarkers();
    }
    void ClosePad() override
    {
        if (pad_)
            pad_->close();
    }

private:
    QPointer<TAttractorLightForm> pad_;
};

} // namespace

// Clamps to -20..20 and snaps values within 0.1 of zero to 0; for example "25" gives 20, "0.05"
// gives 0 and "abc" gives 0 through TextValue.
float LightPositionFromText(const QString &text)
{
    long double v = TextValue(text);
    if (v < -20)
        v = -20;
    else if (v > 20)
        v = 20;
    if (std::fabs(v) < 0.1L)
        v = 0;
    return static_cast<float>(v);
}

// Values under 0.01 become 0 and values over 1 become 1; "0.005" gives 0, "1.5" gives 1 and any
// negative gives 0.
float LightIntensityFromText(const QString &text)
{
    long double v = TextValue(text);
    if (v < 0.01L)
        v = 0;
    if (v > 1)
        v = 1;
    return static_cast<float>(v);
}

// The combo row plus 16 when opposite is checked; row 3 with opposite gives 19, which
// ShowMergeControls splits back into row 3 (19 & 0x0F) and a checked box (19 > 15).
int MergeModeCode(int row, bool opposite)
{
    return row + (opposite ? 16 : 0);
}

// A shared factory that starts in its default state; when it tests true, LightPadClick builds the
// pad through it instead of a TLightPadLink.
TLightPadFactory &LightPadFactory()
{
    static TLightPadFactory factory;
    return factory;
}

// ---- creation ----------------------------------------------------------------------------------

TQuatLightsPage::TQuatLightsPage(TSelectQForm &form) : QWidget(&form), form_(form)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    TabControl1 = new QTabBar(this);
    // Tab icon colours in light order; the tab index is the light index used everywhere else on
    // the page.
    const QColor markers[4] = {QColor(255, 255, 128), QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 4; ++i)
        TabControl1->addTab(LightIcon(markers[i]), QStringLiteral("Ls %1").arg(i + 1));
    // Every signal handler on this page runs inside RunGuarded.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { RunGuarded([&] { TabControl1Change(); }); });
    col->addWidget(TabControl1);

    auto *g = new QGridLayout;
    col->addLayout(g);
    Label4 = new QLabel(QStringLiteral("Ambient:"), this);
    Label5 = new QLabel(QStringLiteral("Diffuse:"), this);
    Label8 = new QLabel(QStringLiteral("Specular:"), this);
    // Shapes start with tags 1, 2 and 3; TabControl1Change later retags the first three for the
    // chosen light, while Shape4 keeps kBackgroundTag.
    auto makeShape = [this](int tag) {
        auto *s = new TColorShape(this, TColorShape::TOutline::Circle);
        s->Tag = tag;
        s->setFixedSize(22, 22);
        return s;
    };
    Shape1 = makeShape(1);
    Shape2 = makeShape(2);
    Shape3 = makeShape(3);
    Shape4 = makeShape(kBackgroundTag);
    Shape4->setToolTip(QStringLiteral("Click to select background color"));
    for (TColorShape *s : {Shape1, Shape2, Shape3, Shape4})
        connect(s, &TColorShape::Pressed, this, [this, s] { RunGuarded([&] { ShapeClick(s); }); });
    auto *colours = new QHBoxLayout;
    colours->addWidget(Label4);
    colours->addWidget(Shape1);
    colours->addWidget(Label5);
    colours->addWidget(Shape2);
    colours->addWidget(Label8);
    colours->addWidget(Shape3);
    colours->addStretch();
    g->addLayout(colours, 0, 0, 1, 4);

    // Each edit gets this page as its event filter, which commits it on focus-out and screens its
    // typed characters.
    auto makeEdit = [this](int maxLength, const QString &hint) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        e->setFixedWidth(48);
        e->setToolTip(hint);
        e->installEventFilter(this);
        return e;
    };
    // Which button of a pair steps finely is decided only by the tag TabControl1Change gives it
    // (code + 100), not here.
    auto makeSpin = [this](bool intensity) {
        auto *s = new TSpinButton(this, 0);
        connect(s, &TSpinButton::UpClick, this, [this, s, intensity] {
            RunGuarded([&] { intensity ? IntensitySpin(s, true) : PositionSpin(s, true); });
        });
        connect(s, &TSpinButton::DownClick, this, [this, s, intensity] {
            RunGuarded([&] { intensity ? IntensitySpin(s, false) : PositionSpin(s, false); });
        });
        return s;
    };
    const QString posHint = DialogHint(kPositionHint);
    Edit1 = makeEdit(10, posHint);
    Edit2 = makeEdit(10, posHint);
    Edit3 = makeEdit(10, posHint);
    Edit19 = makeEdit(4, DialogHint(kIntensityHint));
    SpinButton1 = makeSpin(false);
    SpinButton2 = makeSpin(false);
    SpinButton7 = makeSpin(false);
    SpinButton8 = makeSpin(false);
    SpinButton9 = makeSpin(false);
    SpinButton10 = makeSpin(false);
    SpinButton39 = makeSpin(true);
    SpinButton40 = makeSpin(true);
    LabelX = new QLabel(QStringLiteral("X:"), this);
    LabelY = new QLabel(QStringLiteral("Y:"), this);
    LabelZ = new QLabel(QStringLiteral("Z:"), this);
    auto *pos = new QHBoxLayout;
    // Each row holds a label, an edit, a coarse spin (step 1) and a fine spin (step 0.1).
    const std::tuple<QLabel *, QLineEdit *, TSpinButton *, TSpinButton *> cells[] = {
        {LabelX, Edit1, SpinButton1, SpinButton2},
        {LabelY, Edit2, SpinButton7, SpinButton8},
        {LabelZ, Edit3, SpinButton9, SpinButton10}};
    for (const auto &[label, edit, coarse, fine] : cells) {
        pos->addWidget(label);
        pos->addWidget(edit);
        pos->addWidget(coarse);
        pos->addWidget(fine);
    }
    pos->addStretch();
    g->addLayout(pos, 1, 0, 1, 4);
    Label24 = new QLabel(QStringLiteral("Source intensity:"), this);
    auto *inten = new QHBoxLayout;
    inten->addWidget(Label24);
    inten->addWidget(Edit19);
    inten->addWidget(SpinButton39);
    inten->addWidget(SpinButton40);
    CheckBox4 = new QCheckBox(this);
    Label25 = new QLabel(QStringLiteral("enabled"), this);
    // The "enabled" label works as a click target for CheckBox4 through eventFilter.
    Label25->installEventFilter(this);
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { RunGuarded([&] { CheckBox4Click(); }); });
    inten->addWidget(CheckBox4);
    inten->addWidget(Label25);
    inten->addStretch();
    g->addLayout(inten, 2, 0, 1, 4);

    auto *tools = new QHBoxLayout;
    rxSB1 = new QToolButton(this);
    rxSB1->setText(QStringLiteral("Pad"));
    rxSB1->setToolTip(DialogHint("Show \u00ABLight sources position\u00BB window.\r\nThis window allow you to change position of "
                           "the light sources in \u00ABvisual\u00BB mode."));
    connect(rxSB1, &QToolButton::clicked, this, [this] { RunGuarded([&] { LightPadClick(); }); });
    Button1 = new QPushButton(QStringLiteral("Load lights"), this);
    Button1->setToolTip(QStringLiteral("Load settings of the light sources from another project."));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button1Click(); }); });
    auto *bgLabel = new QLabel(QStringLiteral("Bg. color:"), this);
    bgLabel->setToolTip(Shape4->toolTip());
    tools->addWidget(rxSB1);
    tools->addWidget(Button1);
    tools->addStretch();
    tools->addWidget(bgLabel);
    tools->addWidget(Shape4);
    g->addLayout(tools, 3, 0, 1, 4);

    auto *merge = new QHBoxLayout;
    auto *Label31 = new QLabel(QStringLiteral("Mer&ge mode:"), this);
    ComboBox5 = new QComboBox(this);
    for (const char *m : {"0. Normal", "1. Multiply", "2. Screen", "3. Overlay", "4. Hard light", "5. Darken",
                          "6. Lighten", "7. Soft light", "8. Difference", "9. Exception"})
        ComboBox5->addItem(QString::fromLatin1(m));
    ComboBox5->setMaxVisibleItems(12);
    ComboBox5->setToolTip(QStringLiteral("Defines the color merging mode of the two light sources"));
    Label31->setBuddy(ComboBox5);
    CheckBox3 = new QCheckBox(QStringLiteral("opposite"), this);
    CheckBox3->setToolTip(DialogHint(kOppositeHint));
    auto *Label16 = new QLabel(QStringLiteral("alpha:"), this);
    ComboBox1 = new QComboBox(this);
    // Row i stands for alpha 10 - i in tenths, so row 0 ("1.0") sends 10 and row 10 ("0.0") sends
    // 0.
    for (const char *a : {"1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0.0"})
        ComboBox1->addItem(QString::fromLatin1(a));
    ComboBox1->setToolTip(DialogHint(kAlphaHint));
    // activated and clicked fire only on user action, so ShowMergeControls setting these controls
    // from the document does not write them back.
    connect(ComboBox5, &QComboBox::activated, this, [this] { RunGuarded([&] { MergeModeChange(); }); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { RunGuarded([&] { MergeModeChange(); }); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { RunGuarded([&] { AlphaClick(); }); });
    merge->addWidget(Label31);
    merge->addWidget(ComboBox5);
    merge->addWidget(CheckBox3);
    merge->addWidget(Label16);
    merge->addWidget(ComboBox1);
    merge->addStretch();
    col->addLayout(merge);

    // The light pad receives this handle as its receiver, so its move messages reach event() here.
    handle_ = RegisterWindow(this);
}

TQuatLightsPage::~TQuatLightsPage()
{
    // Closes the pad before the handle it reports to is unregistered.
    CloseLightPad();
    UnregisterWindow(handle_);
}

int TQuatLightsPage::CurrentLight() const
{
    // currentIndex is -1 only when there is no tab; clamping keeps every kLightCodes and Lights
    // index within 0..3.
    return std::clamp(TabControl1->currentIndex(), 0, 3);
}

// ---- refreshing --------------------------------------------------------------------------------

void TQuatLightsPage::Refresh()
{
    // Reloads the current light's controls, then the merge controls, then the background shape,
    // all from the preview.
    TabControl1Change();
    ShowMergeControls();
    if (TQuatFractal *d = form_.Preview())
        Shape4->SetColor(ColorValueToQColor(d->GetInfinityColor()));
}

void TQuatLightsPage::ShowMergeControls()
{
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    const int mode = d->Block.MergeMode;
    // The low four bits pick the row and any value above 15 checks opposite; the alpha row is 10
    // minus the stored alpha, clamped to the 11 rows.
    ComboBox5->setCurrentIndex(std::clamp(mode & 0x0F, 0, ComboBox5->count() - 1));
    CheckBox3->setChecked(mode > 15);
    ComboBox1->setCurrentIndex(std::clamp(10 - d->Block.MergeModeAlpha, 0, 10));
}

void TQuatLightsPage::TabControl1Change()
{
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    const int n = CurrentLight();
    const TLightCodes &c = kLightCodes[n];
    const TLightSource &l = d->Lights[n];
    // The on box carries the current light's code; it and its label are hidden for light 1, which
    // is always treated as on.
    CheckBox4->setProperty("code", c.on);
    CheckBox4->setVisible(n > 0);
    Label25->setVisible(n > 0);
    const bool on = n == 0 || l.Enabled != 0;
    CheckBox4->setChecked(on);
    // Only light 1 shows an ambient colour, though Shape1 is still retagged for every light.
    Label4->setVisible(n == 0);
    Shape1->setVisible(n == 0);
    Shape1->SetColor(ColorValueToQColor(BGRToColor(l.Ambient)));
    Shape2->SetColor(ColorValueToQColor(BGRToColor(l.Diffuse)));
    Shape3->SetColor(ColorValueToQColor(BGRToColor(l.Specular)));
    Shape1->Tag = c.ambient;
    Shape2->Tag = c.diffuse;
    Shape3->Tag = c.specular;
    Edit1->setText(PositionText(l.X));
    Edit2->setText(PositionText(l.Y));
    Edit3->setText(PositionText(l.Z));
    Edit1->setProperty("code", c.x);
    Edit2->setProperty("code", c.y);
    Edit3->setProperty("code", c.z);
    // Coarse spins carry the code and fine spins carry code + 100; PositionSpin and IntensitySpin
    // decode both.
    SpinButton1->Tag = c.x;
    SpinButton7->Tag = c.y;
    SpinButton9->Tag = c.z;
    SpinButton2->Tag = c.x + 100;
    SpinButton8->Tag = c.y + 100;
    SpinButton10->Tag = c.z + 100;
    // The stored intensity is in hundredths, so 46 shows as 0.46.
    Edit19->setText(IntensityText(l.Intensity / 100.0L));
    Edit19->setProperty("code", c.intensity);
    SpinButton39->Tag = c.intensity;
    SpinButton40->Tag = c.intensity + 100;
    EnableLightControls(on);
}

void TQuatLightsPage::EnableLightControls(bool on)
{
    // Shape1 and the background shape stay enabled: the ambient shape only shows for light 1,
    // which is always on.
    for (QWidget *w : std::initializer_list<QWidget *>{Shape2, Shape3, Edit1, Edit2, Edit3, Edit19, Label5, Label8,
                                                       LabelX, LabelY, LabelZ, Label24, SpinButton1, SpinButton2,
                                                       SpinButton7, SpinButton8, SpinButton9, SpinButton10,
                                                       SpinButton39, SpinButton40})
        w->setEnabled(on);
}

// ---- colours ------------------------------------------------------------------------------------

uint8_t *TQuatLightsPage::ColourOfTag(TQuatFractal &d, int tag) const
{
    // Finds the light whose ambient, diffuse or specular tag matches and returns that colour's BGR
    // bytes inside the document; kBackgroundTag and unknown tags give nullptr.
    for (int n = 0; n < 4; ++n) {
        const TLightCodes &c = kLightCodes[n];
        if (tag == c.ambient)
            return d.Lights[n].Ambient;
        if (tag == c.diffuse)
            return d.Lights[n].Diffuse;
        if (tag == c.specular)
            return d.Lights[n].Specular;
    }
    return nullptr;
}

void TQuatLightsPage::ShapeClick(TColorShape *shape)
{
    TQuatFractal *d = form_.Preview();
    if (!d || !shape)
        return;
    // A cancelled colour dialog changes nothing.
    if (!shape->ChooseColor())
        return;
    const QColor chosen = shape->Color();
    // The running calculation is stopped before the colour changes and started again after the
    // recovery file is saved.
    d->Stop();
    if (shape->Tag == kBackgroundTag)
        d->SetInfinityColor(QColorToColorValue(chosen));
    else if (uint8_t *bgr = ColourOfTag(*d, shape->Tag))
        ColorToBGR(QColorToColorValue(chosen), bgr);
    form_.SaveRecovery();
    d->Calculate();
}

// ---- positions and intensities -----------------------------------------------------------------------

void TQuatLightsPage::PositionEditExit(QLineEdit *edit)
{
    TQuatFractal *d = form_.Preview();
    if (!d || !edit)
        return;
    // The edit is rewritten with the clamped value, so what it shows is exactly what SetParam
    // receives.
    const float v = LightPositionFromText(edit->text());
    edit->setText(PositionText(v));
    d->SetParam(edit->property("code").toInt(), static_cast<double>(v));
    form_.SaveRecovery();
    RefreshLightPad();
}

void TQuatLightsPage::PositionSpin(TSpinButton *button, bool up)
{
    TQuatFractal *d = form_.Preview();
    if (!d || !button)
        return;
    // Tag 62 (light 2, Y, coarse) steps code 62 by 1; tag 162 (fine) steps code 62 by 0.1.
    const int code = button->Tag > 100 ? button->Tag - 100 : button->Tag;
    long double step = button->Tag < 100 ? 1.0L : 0.1L;
    if (!up)
        step = -step;
    // Only the edit carrying the same code matches, since TabControl1Change gives the three edits
    // different codes.
    for (QLineEdit *e : {Edit1, Edit2, Edit3}) {
        if (e->property("code").toInt() != code)
            continue;
        const long double v = TextValue(e->text()) + step; // no clamping
        e->setText(PositionText(v));
        d->SetParam(code, static_cast<double>(v));
        form_.SaveRecovery();
        RefreshLightPad();
    }
}

void TQuatLightsPage::IntensityEditExit()
{
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    const float v = LightIntensityFromText(Edit19->text());
    Edit19->setText(IntensityText(v));
    // The document takes hundredths: 0.456 is sent as 46.
    d->SetParam(Edit19->property("code").toInt(), static_cast<int>(std::nearbyint(v * 100.0)));
    form_.SaveRecovery();
}

void TQuatLightsPage::IntensitySpin(TSpinButton *button, bool up)
{
    TQuatFractal *d = form_.Preview();
    if (!d || !button)
        return;
    const int code = button->Tag > 100 ? button->Tag - 100 : button->Tag;
    // The spin buttons and Edit19 are retagged together, so this matches while both show the same
    // light.
    if (Edit19->property("code").toInt() != code)
        return;
    long double step = button->Tag < 100 ? 0.1L : 0.01L;
    if (!up)
        step = -step;
    // Unlike positions, stepped intensities are clamped like typed ones: 0.95 + 0.1 gives 1, and
    // 0.00 - 0.01 gives 0.
    long double v = TextValue(Edit19->text()) + step;
    if (v < 0.01L)
        v = 0;
    if (v > 1)
        v = 1;
    Edit19->setText(IntensityText(v));
    d->SetParam(code, static_cast<int>(std::nearbyint(static_cast<double>(v) * 100.0)));
    form_.SaveRecovery();
}

void TQuatLightsPage::CheckBox4Click()
{
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    const bool on = CheckBox4->isChecked();
    EnableLightControls(on);
    // The bool is passed as the value for the current light's on code.
    d->SetParam(CheckBox4->property("code").toInt(), on);
    form_.SaveRecovery();
    RefreshLightPad();
}

void TQuatLightsPage::Label25Click()
{
    // A click on the label flips the box and applies it just as a click on the box would.
    CheckBox4->setChecked(!CheckBox4->isChecked());
    CheckBox4Click();
}

// ---- the light pad ----------------------------------------------------------------------------------

void TQuatLightsPage::RefreshLightPad()
{
    TQuatFractal *d = form_.Preview();
    // Nothing is sent while the pad is absent or hidden; LightPadClick fills in the markers again
    // when it shows the pad.
    if (!d || !pad_ || !pad_->IsShown())
        return;
    for (int n = 0; n < 4; ++n)
        pad_->SetMarker(n + 1, d->Lights[n].X, d->Lights[n].Y, n == 0 || d->Lights[n].Enabled != 0);
    pad_->PlaceMarkers();
}

void TQuatLightsPage::LightPadClick()
{
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    if (!pad_) {
        // The pad is made on first use and kept until CloseLightPad; if the factory returns
        // nothing, the button has no effect.
        pad_ = LightPadFactory() ? LightPadFactory()() : std::make_unique<TLightPadLink>(&form_);
        if (!pad_)
            return;
    }
    // The button toggles: a shown pad is closed and discarded, so the next click builds a new one.
    if (pad_->IsShown()) {
        CloseLightPad();
        return;
    }
    for (int n = 0; n < 4; ++n)
        pad_->SetMarker(n + 1, d->Lights[n].X, d->Lights[n].Y, n == 0 || d->Lights[n].Enabled != 0);
    // Gives the pad this page's registered handle, so its light moves come back as messages to
    // event().
    pad_->SetReceiver(handle_);
    pad_->ShowPad();
}

void TQuatLightsPage::CloseLightPad()
{
    if (!pad_)
        return;
    // pad_ is already empty while ClosePad runs, and the moved-out link is destroyed on return,
    // which for a TLightPadLink deletes the pad window.
    std::unique_ptr<ILightPad> pad = std::move(pad_);
    pad->ClosePad();
}

void TQuatLightsPage::LightMoved(int light, qintptr wParam, qintptr lParam)
{
    TQuatFractal *d = form_.Preview();
    if (!d || light < 1 || light > 4)
        return;
    // The pad sends positions in hundredths as signed 32-bit values: a wParam of -250 gives X =
    // -2.5.
    const float x = static_cast<float>(static_cast<int32_t>(wParam) * 0.01);
    const float y = static_cast<float>(static_cast<int32_t>(lParam) * 0.01);
    TLightSource &l = d->Lights[light - 1];
    // Moves within 0.1 on both axes are ignored, so they neither change the light nor restart the
    // calculation.
    if (std::fabs(l.X - x) <= 0.1f && std::fabs(l.Y - y) <= 0.1f)
        return;
    // Only X and Y come from the pad and Z is kept; the fields are written directly, not through
    // SetParam.
    d->Stop();
    l.X = x;
    l.Y = y;
    // The edits are updated only when the moved light is the one on the shown tab.
    if (CurrentLight() == light - 1) {
        Edit1->setText(PositionText(l.X));
        Edit2->setText(PositionText(l.Y));
        Edit3->setText(PositionText(l.Z));
    }
    form_.SaveRecovery();
    d->Calculate();
}

// ---- load lights, merge mode -------------------------------------------------------------------------

void TQuatLightsPage::SetStartFolder(const QString &previewFileName)
{
    // Load lights starts in the preview file's folder when that name is absolute and its folder
    // exists; otherwise it starts in the program folder.
    const QFileInfo info(previewFileName);
    startFolder_ = !previewFileName.isEmpty() && info.isAbsolute() && info.dir().exists() ? info.absolutePath()
                                                                                           : ProgramFolder();
}

void TQuatLightsPage::Button1Click()
{
    FileRequest request;
    request.caption = QStringLiteral("Select quaternion project");
    request.folder = startFolder_;
    request.filter = QStringLiteral("Quaternion projects (*.fr4)");
    const QString path = prompts().openFileName(request);
    if (!path.isEmpty())
        LoadLights(path);
}

void TQuatLightsPage::LoadLights(const QString &fileName)
{
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    const IniFile ini(fileName);
    d->LoadLightsFromIni(ini); // a value that is not a number throws and changes nothing
    // Reached only when loading did not throw; the light tab, merge controls and pad are then
    // reread from the document before the preview recalculates.
    TabControl1Change();
    ShowMergeControls();
    RefreshLightPad();
    d->Calculate();
}

void TQuatLightsPage::MergeModeChange()
{
    if (TQuatFractal *d = form_.Preview()) {
        // Code 71 receives the combined merge mode value built from the row and the opposite box.
        d->SetParam(71, MergeModeCode(ComboBox5->currentIndex(), CheckBox3->isChecked()));
        form_.SaveRecovery();
    }
}

void TQuatLightsPage::AlphaClick()
{
    if (TQuatFractal *d = form_.Preview()) {
        d->SetParam(72, 10 - ComboBox1->currentIndex());
        form_.SaveRecovery();
    }
}

// ---- events ------------------------------------------------------------------------------------------

void TQuatLightsPage::ApplyEdit(QLineEdit *edit)
{
    // Commits the edit that lost focus: Edit19 as an intensity and the three position edits as
    // positions; any other edit is ignored.
    if (edit == Edit19)
        IntensityEditExit();
    else if (edit == Edit1 || edit == Edit2 || edit == Edit3)
        PositionEditExit(edit);
}

bool TQuatLightsPage::MouseWheel(int sign, QPoint global)
{
    auto over = [&global](QWidget *w) {
        // A control counts only when it is visible, enabled and under the cursor, so the wheel
        // does nothing over hidden controls or those of a disabled light.
        return w->isVisible() && w->isEnabled() && w->rect().contains(w->mapFromGlobal(global));
    };
    // An edit steps through its coarse spin and a spin button steps through itself; the first
    // control under the cursor wins and the wheel is consumed.
    const std::tuple<QWidget *, TSpinButton *, bool> order[] = {
        {Edit1, SpinButton1, false},        {SpinButton1, SpinButton1, false},   {SpinButton2, SpinButton2, false},
        {Edit2, SpinButton7, false},        {SpinButton7, SpinButton7, false},   {SpinButton8, SpinButton8, false},
        {Edit3, SpinButton9, false},        {SpinButton9, SpinButton9, false},   {SpinButton10, SpinButton10, false},
        {Edit19, SpinButton39, true},       {SpinButton39, SpinButton39, true},  {SpinButton40, SpinButton40, true}};
    for (const auto &[control, spin, intensity] : order) {
        if (!over(control))
            continue;
        if (intensity)
            IntensitySpin(spin, sign > 0);
        else
            PositionSpin(spin, sign > 0);
        return true;
    }
    return false;
}

bool TQuatLightsPage::event(QEvent *e)
{
    if (UmEvent *m = AsUmEvent(e)) {
        // UM_LIGHT1_MOVED and the three message ids after it map to lights 1 to 4.
        const int light = m->message() - UM_LIGHT1_MOVED + 1;
        if (light >= 1 && light <= 4)
            RunGuarded([&] { LightMoved(light, m->wParam, m->lParam); });
        // Every UmEvent is consumed here, including one outside that range.
        return true;
    }
    return QWidget::event(e);
}

bool TQuatLightsPage::eventFilter(QObject *watched, QEvent *e)
{
    // Presses on the label are always consumed, but they toggle the box only while the label is
    // enabled.
    if (watched == Label25 && e->type() == QEvent::MouseButtonPress) {
        if (Label25->isEnabled())
            RunGuarded([&] { Label25Click(); });
        return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        if (e->type() == QEvent::FocusOut) {
            if (LeavesEdit(e))
                RunGuarded([&] { ApplyEdit(edit); });
            // Returning false lets the edit still handle its own focus-out.
            return false;
        }
        if (e->type() == QEvent::KeyPress) {
            QChar c;
            // Keys for which TypedCharacter finds no character pass through unfiltered.
            if (!TypedCharacter(e, c))
                return false;
            // Returning true swallows the key: Edit19 takes only digits and a first decimal point,
            // while the position edits defer to QuatEditAcceptsKey.
            if (edit == Edit19) // no sign for intensities
                return !(c.isDigit() || (c == QLatin1Char('.') && !edit->text().contains(QLatin1Char('.'))));
            return !QuatEditAcceptsKey(edit->text(), c);
        }
    }
    return QWidget::eventFilter(watched, e);
}
