/*
 * Runs a floating tool window that edits a fractal document's colour palette, built from two tab
 * pages, three foldable sections and a bottom bar; the handlers change the palette returned by
 * Pal() and tell the owner to redraw. Edits do not recolour at once: ScheduleRecolor restarts a
 * single-shot timer, and its tick recolours through the owner, waiting while the owner renders and
 * reporting Changed only every few recolours. Colour rotation is a loop: the rotate timer posts a
 * custom event, event() runs RotateStep, and RotateStep restarts the timer while rotating_ stays
 * set. While the form copies palette values into its controls, live_ is false, so handlers fired
 * by that copying never start the recolour timer. Wheel turns and a few keys from child widgets
 * are caught by the event filter and sent to the control under the cursor or to the form's own key
 * handler.
 */
#include "production/optionsform.h"

#include "app/fractalformhost.h"
#include "app/mainsettings.h"
#include "app/pictograms.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/topmostmanager.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QActionGroup>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace PaletteEditor;

namespace {

// UM_COLOR_ROTATE_STEP: the editor's own message for one rotation step.
constexpr int UM_COLOR_ROTATE_STEP = 2214;

// Name of the ini section that ReadSettings and WriteSettings both use for every value of this
// window.
const char *const kOptions = "Options";

// Both reading and writing go through this path, so the window's settings sit in one file in the
// profile folder.
QString SettingsFile()
{
    return ProfileFolder + QStringLiteral("fractal.ini");
}

// A label that reports double clicks (the slider value labels) or clicks (the "0" labels).
class TClickLabel : public QLabel
{
public:
    // single chooses the trigger: true runs the action on a left-button press, false runs it on a
    // double click of any button.
    TClickLabel(const QString &text, std::function<void()> action, bool single, QWidget *parent)
        : QLabel(text, parent), action_(std::move(action)), single_(single)
    {
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // The base handler runs afterwards in both cases, so the label keeps its normal press
        // handling.
        if (single_ && e->button() == Qt::LeftButton)
            action_();
        QLabel::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // A single-click label has already acted on the press that comes before a double click, so
        // it does not act again here.
        if (!single_)
            action_();
        QLabel::mouseDoubleClickEvent(e);
    }

private:
    std::function<void()> action_;
    bool single_;
};

} // namespace

// ---- TEditorBox ------------------------------------------------------------------------------

TEditorBox::TEditorBox(int tag, int width, int height, QWidget *parent) : QWidget(parent), Tag(tag)
{
    // WA_OpaquePaintEvent tells Qt not to clear the background, so OnPaint must cover the whole
    // box; without OnPaint nothing is drawn.
    setFixedSize(width, height);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TEditorBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (OnPaint)
        OnPaint(this, p);
}

// Each mouse callback runs inside RunGuarded, the same wrapper the form uses around its other
// handlers.
void TEditorBox::mousePressEvent(QMouseEvent *e)
{
    if (OnMouseDown)
        RunGuarded([&] { OnMouseDown(this, e); });
}

void TEditorBox::mouseMoveEvent(QMouseEvent *e)
{
    if (OnMouseMove)
        RunGuarded([&] { OnMouseMove(this, e); });
}

void TEditorBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (OnMouseUp)
        RunGuarded([&] { OnMouseUp(this, e); });
}

void TEditorBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Without a double-click callback the second click counts as one more press, so quick clicks
    // still reach OnMouseDown.
    if (OnDoubleClick)
        RunGuarded([&] { OnDoubleClick(this, e); });
    else
        mousePressEvent(e);
}

// ---- creation --------------------------------------------------------------------------------

TOptionsForm::TOptionsForm(std::unique_ptr<IPaletteEditorOwner> owner, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(std::move(owner))
{
    // The wait cursor stays up while the window is built and is removed at the end of the
    // constructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Closing the window destroys it, so the destructor always runs after closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    ShowCaption();
    // Every ScheduleRecolor restarts this one-shot timer, so a run of edits closer together than
    // kRecolorDelayMs ends in a single recolour.
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kRecolorDelayMs);
    connect(&changeTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { ChangeTimerTick(); }); });
    rotateTimer_.setSingleShot(true);
    rotateTimer_.setInterval(kRotateDelayMs);
    // The timeout posts an event and does not call RotateStep itself; if rotation was stopped
    // before the timeout, no event is posted.
    connect(&rotateTimer_, &QTimer::timeout, this, [this] {
        if (rotating_)
            QCoreApplication::postEvent(this, new UmEvent(UM_COLOR_ROTATE_STEP));
    });

    // Settings must be read before BuildWindow, because BuildRotation sets the speed bar from
    // rotateSpeed_.
    ReadSettings();
    gradientBitmap_ = QImage(kGradientBoxWidth, kGradientBoxHeight, QImage::Format_RGB32);
    if (gradientBitmap_.isNull())
        ShowError(QStringLiteral("Wrong CreateDIBSection for UFBmp, error message:\r\nout of memory"));
    BuildWindow();
    LoadQuickSlots();
    // countdown_ counts recolours until the next owner_->Changed(); with FastSaving it is 1, so
    // every recolour reports a change.
    countdown_ = FractalFormOptions().FastSaving ? 1 : kChangedEvery;
    nodeMode_ = NodeMode::None;
    live_ = true;
    setAcceptDrops(true);
    // Only the children that exist at this point get the filter, so widgets added later bypass the
    // wheel and key routing.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    TopMostAdd(this);
    // place_ comes from ReadSettings and is applied now that the window has its final size.
    RestorePlace(this, place_);
    QApplication::restoreOverrideCursor();
}

TOptionsForm::~TOptionsForm()
{
    changeTimer_.stop();
    rotateTimer_.stop();
    // closeEvent also removes the form from the top-most list; this call covers a form that is
    // destroyed without being closed.
    TopMostRemove(this);
}

TOptionsForm *TOptionsForm::CreateForFractal(std::unique_ptr<IPaletteEditorOwner> owner)
{
    // The form deletes itself when closed because of WA_DeleteOnClose, so the caller does not
    // delete it after that.
    return new TOptionsForm(std::move(owner));
}

void TOptionsForm::BuildWindow()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(2);
    // SetFixedSize makes the window follow the size of its content, so folding a section changes
    // the window's size.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    TabbedNotebook1 = new QTabWidget(this);
    ColorPage = BuildColorPage();
    GradientPage = BuildGradientPage();
    TabbedNotebook1->addTab(ColorPage, QStringLiteral("Color palette"));
    TabbedNotebook1->addTab(GradientPage, QStringLiteral("Gradient (UF colors)"));
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this,
            [this](int i) { RunGuarded([&] { PageChanged(i); }); });
    outer->addWidget(TabbedNotebook1);

    AdvancPanel = BuildAdvanced();
    RoratePanel = BuildRotation();
    BrowserPanel = BuildBrowser();
    outer->addWidget(AdvancPanel);
    outer->addWidget(RoratePanel);
    outer->addWidget(BrowserPanel);
    outer->addWidget(BuildBottomBar());

    // Index 0 is advanced controls, 1 is rotation and 2 is the browser, the same order as
    // SectionButtons and sectionOpen_.
    QWidget *bodies[3] = {AdvancBody, RotateBody, PalBrowser};
    for (int i = 0; i < 3; ++i) {
        SectionButtons[i]->setArrowType(sectionOpen_[i] ? Qt::UpArrow : Qt::DownArrow);
        bodies[i]->setVisible(sectionOpen_[i]);
    }
    SectionButtons[0]->setToolTip(QStringLiteral("Hide advanced controls"));
    SectionButtons[1]->setToolTip(QStringLiteral("Show color rotation"));
    SectionButtons[2]->setToolTip(QStringLiteral("Show palette browser"));
}

// Builds a section header row with a 16×16 arrow button and a title, adds it to into, returns the
// button, and passes out the title label when titleLabel is not null.
static QToolButton *SectionHeader(const QString &title, QVBoxLayout *into, QWidget *parent, QLabel **titleLabel)
{
    auto *row = new QHBoxLayout;
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(16, 16);
    auto *label = new QLabel(title, parent);
    row->addWidget(button);
    row->addWidget(label);
    row->addStretch();
    into->addLayout(row);
    if (titleLabel)
        *titleLabel = label;
    return button;
}

QWidget *TOptionsForm::BuildAdvanced()
{
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(2, 2, 2, 2);
    QLabel *title = nullptr;
    SectionButtons[0] = SectionHeader(QStringLiteral("Advanced controls"), v, panel, &title);
    title->setObjectName(QStringLiteral("AdvancedTitle"));
    // The title shows only while the section is folded; ToggleSection finds it again by the object
    // name set above.
    title->setVisible(!sectionOpen_[0]);
    connect(SectionButtons[0], &QToolButton::clicked, this, [this] { ToggleSection(0); });

    AdvancBody = new QWidget(panel);
    auto *g = new QGridLayout(AdvancBody);
    g->setContentsMargins(0, 0, 0, 0);
    // line is the step for arrow keys and page the step for page keys; the hint becomes the
    // tooltip.
    auto slider = [&](int min, int max, int line, int page, const QString &hint) {
        auto *s = new QSlider(Qt::Horizontal, AdvancBody);
        s->setRange(min, max);
        s->setSingleStep(line);
        s->setPageStep(page);
        s->setToolTip(hint);
        return s;
    };
    TrackBar2 = slider(-200, 200, 5, 5, QStringLiteral("Brightness"));
    TrackBar3 = slider(-128, 256, 1, 1, QStringLiteral("Contrast"));
    TrackBar4 = slider(0, 300, 5, 10, QStringLiteral("Saturation"));
    BrightnessLabel = new QLabel(AdvancBody);
    ContrastLabel = new QLabel(AdvancBody);
    SaturationLabel = new QLabel(AdvancBody);
    // Each row holds a slider, its value label and three mark values that are shown under the
    // slider.
    struct Row
    {
        QSlider *s;
        QLabel *l;
        const char *marks[3];
    } rows[3] = {{TrackBar2, BrightnessLabel, {"-200", "0", "200"}},
                 {TrackBar3, ContrastLabel, {"-128", "0", "256"}},
                 {TrackBar4, SaturationLabel, {"0", "100", "300"}}};
    for (int i = 0; i < 3; ++i) {
        g->addWidget(rows[i].l, 0, i);
        g->addWidget(rows[i].s, 1, i);
        auto *marks = new QHBoxLayout;
        for (int k = 0; k < 3; ++k) {
            QSlider *s = rows[i].s;
            // The mark's text is parsed to get its value, so double-clicking "-128" sets contrast
            // to -128; that fires valueChanged and the normal change handler.
            const int value = QString::fromLatin1(rows[i].marks[k]).toInt();
            auto *l = new TClickLabel(QString::fromLatin1(rows[i].marks[k]), [s, value] { s->setValue(value); },
                                      false, AdvancBody);
            l->setToolTip(QStringLiteral("Double click to set this value"));
            marks->addWidget(l);
            if (k < 2)
                marks->addStretch();
        }
        g->addLayout(marks, 2, i);
    }
    // Each slider change goes through its handler, which writes the palette, updates the label,
    // redraws the strip and schedules a recolour.
    connect(TrackBar2, &QSlider::valueChanged, this, [this](int v) { RunGuarded([&] { BrightnessChanged(v); }); });
    connect(TrackBar3, &QSlider::valueChanged, this, [this](int v) { RunGuarded([&] { ContrastChanged(v); }); });
    connect(TrackBar4, &QSlider::valueChanged, this, [this](int v) { RunGuarded([&] { SaturationChanged(v); }); });

    ComboBox1 = new QComboBox(AdvancBody);
    ComboBox1->addItems({"R G B", "R B G", "G R B", "G B R", "B R G", "B G R", "R G B  Inverted",
                         "R B G  Inverted", "G R B  Inverted", "G B R  Inverted", "B R G  Inverted",
                         "B G R  Inverted"});
    ComboBox1->setToolTip(QStringLiteral("Various variants of the colour channels overlapping."));
    ComboBox3 = new QComboBox(AdvancBody);
    ComboBox3->addItems({"Linear (ident)", "Square root", "Ln", "Sine (Pi/2)", "Sine (Pi)", "Cosine (Pi/2)",
                         "ArcTan", "Square power", "Log(cube power)"});
    ComboBox3->setToolTip(QStringLiteral(
        "Specifies the function which is used for transformation of the \r\nresult returned from the fractal "
        "calculation loop (for example, \r\nit may be a final number of iterations).\r\nAfter this "
        "transformation the result is used for color calculation."));
    // An index of -1 (no item, as set for an unknown stored value) is ignored, so it is never
    // written into the palette.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) {
        RunGuarded([&] {
            if (i < 0)
                return;
            Pal().SetColorOrder(i);
            ScheduleRecolor();
        });
    });
    // A new transformation also changes the palette strip, so the strip is redrawn before the
    // recolour is scheduled.
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int i) {
        RunGuarded([&] {
            if (i < 0)
                return;
            Pal().SetIterChanging(i);
            DrawPaletteStrip();
            ScheduleRecolor();
        });
    });
    // A single left click on the swatch opens the colour dialog for the infinity colour.
    Shape4 = new TClickLabel(QString(), [this] { RunGuarded([this] { PickInfinityColor(); }); }, true, AdvancBody);
    Shape4->setFixedSize(40, 18);
    Shape4->setFrameShape(QFrame::Box);
    Shape4->setAutoFillBackground(true);
    Shape4->setToolTip(QStringLiteral("Click to select the color for «infinity» points."));
    // The warning starts hidden; ScheduleRecolor and UpdateSizeWarning show it when the image size
    // rules out a recolour.
    Image1 = new QLabel(QStringLiteral("!"), AdvancBody);
    Image1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Image1->setToolTip(QStringLiteral("Color controls are disabled.  Reduce image size first !"));
    Image1->setVisible(false);

    auto *lists = new QHBoxLayout;
    auto *orderLabel = new QLabel(QStringLiteral("C&olor order:"), AdvancBody);
    // The & in the text makes Alt+O move focus to the buddy list.
    orderLabel->setBuddy(ComboBox1);
    lists->addWidget(orderLabel);
    lists->addWidget(ComboBox1);
    auto *transformLabel = new QLabel(QStringLiteral("&Transformation:"), AdvancBody);
    transformLabel->setBuddy(ComboBox3);
    lists->addWidget(transformLabel);
    lists->addWidget(ComboBox3);
    lists->addWidget(new QLabel(QStringLiteral("Infinity color:"), AdvancBody));
    lists->addWidget(Shape4);
    lists->addWidget(Image1);
    g->addLayout(lists, 3, 0, 1, 3);
    v->addWidget(AdvancBody);
    return panel;
}

QWidget *TOptionsForm::BuildRotation()
{
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(2, 2, 2, 2);
    SectionButtons[1] = SectionHeader(QStringLiteral("Color rotation"), v, panel, nullptr);
    connect(SectionButtons[1], &QToolButton::clicked, this, [this] { ToggleSection(1); });
    RotateBody = new QWidget(panel);
    auto *h = new QHBoxLayout(RotateBody);
    h->setContentsMargins(0, 0, 0, 0);
    BitBtn2 = new QToolButton(RotateBody);
    BitBtn2->setArrowType(Qt::LeftArrow);
    BitBtn2->setCheckable(true);
    BitBtn2->setToolTip(QStringLiteral("Rotate color left"));
    BitBtn3 = new QToolButton(RotateBody);
    BitBtn3->setArrowType(Qt::RightArrow);
    BitBtn3->setCheckable(true);
    BitBtn3->setToolTip(QStringLiteral("Rotate color right"));
    ScrollBar4 = new QScrollBar(Qt::Horizontal, RotateBody);
    // The range 1–80 matches the clamp used in ReadSettings, so a stored speed always fits the
    // bar.
    ScrollBar4->setRange(1, 80);
    ScrollBar4->setPageStep(10);
    ScrollBar4->setValue(rotateSpeed_);
    ScrollBar4->setToolTip(QStringLiteral("Increment/decrement: ") + QString::number(rotateSpeed_));
    // The new speed is only stored here; it takes effect on the next rotation step.
    connect(ScrollBar4, &QScrollBar::valueChanged, this, [this](int s) {
        rotateSpeed_ = s;
        ScrollBar4->setToolTip(QStringLiteral("Increment/decrement: ") + QString::number(s));
    });
    // -1 means left and +1 means right; a click while rotation is running stops it, whichever
    // button was clicked.
    connect(BitBtn2, &QToolButton::clicked, this, [this] { RotateButtonClick(-1); });
    connect(BitBtn3, &QToolButton::clicked, this, [this] { RotateButtonClick(1); });
    h->addWidget(BitBtn2);
    h->addWidget(BitBtn3);
    h->addWidget(ScrollBar4, 1);
    v->addWidget(RotateBody);
    return panel;
}

QWidget *TOptionsForm::BuildBottomBar()
{
    auto *bar = new QWidget(this);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Quick palette:"), bar));
    SpeedButton2 = new QToolButton(bar);
    SpeedButton2->setText(QStringLiteral("Save"));
    SpeedButton2->setIcon(Pictogram(QStringLiteral("mv-slot-save")));
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton2->setPopupMode(QToolButton::InstantPopup);
    SpeedButton2->setToolTip(QStringLiteral("Save current palette to the «quick access» slot.\r\n \r\nWARNING:\r\n"
                                            "saving palette slot will apply to all open «palette» windows!"));
    SpeedButton3 = new QToolButton(bar);
    SpeedButton3->setText(QStringLiteral("Load"));
    SpeedButton3->setIcon(Pictogram(QStringLiteral("mv-slot-load")));
    SpeedButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton3->setPopupMode(QToolButton::InstantPopup);
    SpeedButton3->setToolTip(QStringLiteral("Load palette from a \"quick access\" slot"));
    SaveSlotMenu = new QMenu(SpeedButton2);
    LoadSlotMenu = new QMenu(SpeedButton3);
    auto *saveGroup = new QActionGroup(SaveSlotMenu);
    auto *loadGroup = new QActionGroup(LoadSlotMenu);
    // Each of the kQuickSlots slots gets a checkable save action and a checkable load action,
    // labelled kEmptySlot until LoadQuickSlots fills in their names.
    for (int n = 0; n < kQuickSlots; ++n) {
        SaveSlotItems[n] = SaveSlotMenu->addAction(QString::fromLatin1(kEmptySlot));
        SaveSlotItems[n]->setCheckable(true);
        // The action groups are exclusive, so checking one slot unchecks the others in that menu.
        saveGroup->addAction(SaveSlotItems[n]);
        // n is captured by value, so each action keeps its own slot number.
        connect(SaveSlotItems[n], &QAction::triggered, this, [this, n] { RunGuarded([&] { SaveSlot(n); }); });
        LoadSlotItems[n] = LoadSlotMenu->addAction(QString::fromLatin1(kEmptySlot));
        LoadSlotItems[n]->setCheckable(true);
        loadGroup->addAction(LoadSlotItems[n]);
        connect(LoadSlotItems[n], &QAction::triggered, this, [this, n] { RunGuarded([&] { LoadSlot(n); }); });
    }
    SpeedButton2->setMenu(SaveSlotMenu);
    SpeedButton3->setMenu(LoadSlotMenu);
    BitBtn5 = new QPushButton(QStringLiteral("Reset"), bar);
    BitBtn5->setToolTip(QStringLiteral("Return to source palette, which was saved at opening window."));
    BitBtn4 = new QPushButton(QStringLiteral("&Save palette"), bar);
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), bar);
    // With autoDefault off, pressing Enter in a child control does not click one of these buttons.
    for (QPushButton *b : {BitBtn5, BitBtn4, BitBtn1})
        b->setAutoDefault(false);
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // reset_ is the palette copy made by KeepResetPalette; without it, Reset only
            // redisplays the current palette.
            if (reset_)
                Pal().Assign(*reset_);
            ShowPalette();
        });
    });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { RunGuarded([this] { SavePaletteToFile(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    h->addWidget(SpeedButton2);
    h->addWidget(SpeedButton3);
    h->addStretch();
    h->addWidget(BitBtn5);
    h->addWidget(BitBtn4);
    h->addWidget(BitBtn1);
    return bar;
}

// ---- settings --------------------------------------------------------------------------------

void TOptionsForm::ReadSettings()
{
    // Defaults apply when the file has no value: position 0,0, the program folder for the browser,
    // quick loading off.
    int left = 0, top = 0;
    browserFolder_ = ProgramFolder();
    try {
        const IniFile ini(SettingsFile());
        left = ini.readInteger(kOptions, QStringLiteral("Left"), 0);
        top = ini.readInteger(kOptions, QStringLiteral("Top"), 0);
        // A stored speed outside 1–80 is pulled into range, so 0 becomes 1 and 200 becomes 80.
        rotateSpeed_ = std::clamp(ini.readInteger(kOptions, QStringLiteral("CycleSpeed"), 5), 1, 80);
        browserFolder_ = ini.readString(kOptions, QStringLiteral("PaletteBrowser_Path"), ProgramFolder());
        quickLoading_ = ini.readBool(kOptions, QStringLiteral("QuickPaletteLoading"), false);
    } catch (const std::exception &) {
        // An unreadable settings file leaves the defaults.
    }
    // If reading throws partway, values read before the error are kept and the rest keep their
    // defaults.
    place_ = QPoint(left, top); // taken once the window is built
}

void TOptionsForm::WriteSettings()
{
    // Nothing is written unless autosave is on; the position is also skipped unless SaveLastPos is
    // set.
    if (!MainSettings().Autosave)
        return;
    IniFile ini(SettingsFile());
    // With auto-flush off the writes are collected and saved together by updateFile at the end.
    ini.setAutoFlush(false);
    if (MainSettings().SaveLastPos) {
        const QPoint place = StoredPlace(this);
        ini.writeInteger(kOptions, QStringLiteral("Left"), place.x());
        ini.writeInteger(kOptions, QStringLiteral("Top"), place.y());
    }
    ini.writeInteger(kOptions, QStringLiteral("CycleSpeed"), rotateSpeed_);
    ini.writeString(kOptions, QStringLiteral("PaletteBrowser_Path"), browserFolder_);
    ini.writeBool(kOptions, QStringLiteral("QuickPaletteLoading"), quickLoading_);
    ini.updateFile();
}

// ---- life cycle ------------------------------------------------------------------------------

void TOptionsForm::KeepResetPalette()
{
    // A new TFPal takes the current palette's values through Assign; Reset assigns them back.
    reset_ = std::make_unique<TFPal>();
    reset_->Assign(Pal());
    // The owner calls this after every save: a save under a new name renames the document.
    ShowCaption();
}

void TOptionsForm::ShowCaption()
{
    setWindowTitle(QStringLiteral("Palette: ") + owner_->DocumentName());
}

void TOptionsForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only shows started by the program run FormShow; shows from the window system, such as
    // restoring a minimized window, do not reset the form.
    if (!e->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TOptionsForm::FormShow()
{
    // With live_ false the fills below do not start the recolour timer; it is set true again at
    // the end.
    live_ = false;
    StopRotation();
    // The reset copy is taken on each show, so Reset goes back to the palette as it was when the
    // window appeared.
    KeepResetPalette();
    FillAdvanced();
    const TFPal &pal = Pal();
    {
        // Blocking the tab widget keeps the page switch below from running PageChanged.
        const QSignalBlocker b(TabbedNotebook1);
        Edit3->setText(DensityText(pal.UFDensity));
        const QSignalBlocker b4(ComboBox4);
        // A mapping mode with no matching list item leaves the list unselected.
        ComboBox4->setCurrentIndex(pal.UFmappingMode >= 0 && pal.UFmappingMode < ComboBox4->count() ? pal.UFmappingMode : -1);
        if (pal.PaletteType == TFPal::ptGradient) {
            TabbedNotebook1->setCurrentWidget(GradientPage);
            BuildGradientBitmap();
        } else {
            const QSignalBlocker b2(ComboBox2);
            ComboBox2->setCurrentIndex(pal.PaletteType >= 0 && pal.PaletteType < ComboBox2->count() ? pal.PaletteType : -1);
            // ComboBox2's signal is blocked, so its change handler is called directly to update
            // the colour page.
            ComboBox2Change();
            TabbedNotebook1->setCurrentWidget(ColorPage);
        }
    }
    // The first node is selected and its values shown whenever the form is filled.
    selectedNode_ = 0;
    ShowNodeValues();
    live_ = true;
}

// The advanced controls, steps, shifts and infinity swatch from the palette (no handler runs).
void TOptionsForm::FillAdvanced()
{
    const TFPal &pal = Pal();
    // Every control is set with its signals blocked, so filling the form never writes back into
    // the palette or starts a recolour.
    const QSignalBlocker b1(ComboBox3), b2(ComboBox1), b3(TrackBar2), b4(TrackBar3), b5(TrackBar4);
    ComboBox3->setCurrentIndex(pal.IterChanging >= 0 && pal.IterChanging < ComboBox3->count() ? pal.IterChanging : -1);
    ComboBox1->setCurrentIndex(pal.ColorOrder >= 0 && pal.ColorOrder < ComboBox1->count() ? pal.ColorOrder : -1);
    const int steps[3] = {pal.RedStep, pal.GreenStep, pal.BlueStep};
    const int shifts[3] = {pal.RedShift, pal.GreenShift, pal.BlueShift};
    for (int c = 0; c < 3; ++c) {
        const QSignalBlocker s1(StepEdits[c]), s2(ShiftEdits[c]), s3(ShiftBars[c]);
        StepEdits[c]->setValue(steps[c]);
        ShiftEdits[c]->setValue(shifts[c]);
        ShiftBars[c]->setValue(shifts[c]);
    }
    const TPalColor inf = pal.InfinityColor;
    Shape4->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);").arg(inf.r).arg(inf.g).arg(inf.b));
    TrackBar2->setValue(pal.Brightness);
    TrackBar3->setValue(pal.Contrast);
    TrackBar4->setValue(pal.Saturation);
    // The value labels are set here because the blocked sliders do not run the handlers that
    // normally update them.
    BrightnessLabel->setText(QStringLiteral("Brightness: ") + QString::number(pal.Brightness));
    ContrastLabel->setText(QStringLiteral("Contrast: ") + QString::number(pal.Contrast));
    SaturationLabel->setText(QStringLiteral("Saturation: ") + QString::number(pal.Saturation));
}

void TOptionsForm::ShowPalette()
{
    // Used by Reset and by the reload message to redraw every control from the current palette.
    live_ = false;
    FillAdvanced();
    const TFPal &pal = Pal();
    {
        const QSignalBlocker b(TabbedNotebook1), b4(ComboBox4);
        Edit3->setText(DensityText(pal.UFDensity));
        ComboBox4->setCurrentIndex(pal.UFmappingMode >= 0 && pal.UFmappingMode < ComboBox4->count() ? pal.UFmappingMode : -1);
        selectedNode_ = 0;
        ShowNodeValues();
        if (pal.PaletteType == TFPal::ptGradient) {
            TabbedNotebook1->setCurrentWidget(GradientPage);
            BuildGradientBitmap();
            RepaintGradientBoxes();
        } else {
            TabbedNotebook1->setCurrentWidget(ColorPage);
            const QSignalBlocker b2(ComboBox2);
            // A type without a list item leaves the list unselected.
            ComboBox2->setCurrentIndex(pal.PaletteType >= 0 && pal.PaletteType < ComboBox2->count() ? pal.PaletteType : -1);
            ComboBox2Change();
        }
    }
    // The first call runs while live_ is false, so it only updates the size warning; the second
    // call, after live_ is set, starts the timer.
    ScheduleRecolor();
    live_ = true;
    ScheduleRecolor();
}

bool TOptionsForm::SizeAllowsRecolor() const
{
    const QSize s = owner_->ImageSize();
    // Whether recolouring is allowed depends on the document number and the current image width
    // and height.
    return CanRecolorAtSize(owner_->DocumentNumber(), s.width(), s.height());
}

bool TOptionsForm::SizeWarningShown() const
{
    // The warning's visibility doubles as the record of whether recolouring is blocked.
    return !Image1->isHidden();
}

void TOptionsForm::UpdateSizeWarning()
{
    Image1->setVisible(!SizeAllowsRecolor());
}

void TOptionsForm::ScheduleRecolor()
{
    // Stopping the timer first makes each edit restart the delay; for example, three slider steps
    // within the delay give one recolour.
    changeTimer_.stop();
    Image1->setVisible(false);
    // When the image is too large the warning appears and no recolour is scheduled, even while
    // live.
    if (!SizeAllowsRecolor()) {
        Image1->setVisible(true);
        return;
    }
    if (live_)
        changeTimer_.start();
}

void TOptionsForm::ChangeTimerTick()
{
    changeTimer_.stop();
    // A recolour never runs beside a render: it waits until the render has ended.
    if (owner_->IsRendering()) {
        // While the owner renders, the tick restarts the timer and tries again one delay later.
        changeTimer_.start();
        return;
    }
    owner_->Recolor();
    owner_->RepaintSelection();
    // Changed is reported every kChangedEvery recolours, or on every recolour with FastSaving:
    // countdown_ goes from 1 to 0, Changed runs and the count starts again.
    if (--countdown_ <= 0) {
        owner_->Changed();
        countdown_ = FractalFormOptions().FastSaving ? 1 : kChangedEvery;
    }
}

void TOptionsForm::FormActivate()
{
    owner_->RaiseOwner();
    // Each activation asks the owner to push an undo state and rechecks the size warning.
    owner_->PushUndo();
    UpdateSizeWarning();
    TopMostMoveLast(this);
}

void TOptionsForm::closeEvent(QCloseEvent *e)
{
    // closed_ makes the teardown run once even if a close arrives again: settings are written,
    // timers and rotation stop, and the owner is told.
    if (!closed_) {
        closed_ = true;
        RunGuarded([this] { WriteSettings(); });
        rotateTimer_.stop();
        rotating_ = false;
        changeTimer_.stop();
        TopMostRemove(this);
        owner_->ToolClosed();
    }
    QWidget::closeEvent(e);
}

bool TOptionsForm::event(QEvent *e)
{
    // Every custom message is consumed here, including unknown ones, and each runs inside
    // RunGuarded.
    if (UmEvent *m = AsUmEvent(e)) {
        RunGuarded([&] {
            switch (m->message()) {
            case UM_COLOR_ROTATE_STEP:
                RotateStep();
                break;
            case UM_PALETTE_RELOAD:
                // The reload message only refreshes a visible window, but it reports a result of 1
                // either way.
                if (isVisible())
                    ShowPalette();
                m->result = 1;
                break;
            case UM_PALETTE_SYNC:
                LoadQuickSlots();
                m->result = 1;
                break;
            case UM_COLOR_PICK:
                // wParam is narrowed to int and passed to ColorPick with lParam.
                ColorPick(static_cast<int>(m->wParam), m->lParam);
                break;
            default:
                break;
            }
        });
        return true;
    }
    // Activation runs FormActivate and still continues to the base handler.
    if (e->type() == QEvent::WindowActivate)
        RunGuarded([this] { FormActivate(); });
    return QWidget::event(e);
}

void TOptionsForm::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the window from any page.
    if (e->key() == Qt::Key_Escape) {
        close();
        e->accept();
        return;
    }
    if (TabbedNotebook1->currentWidget() == GradientPage && (e->modifiers() & Qt::KeypadModifier)) {
        // Keypad plus arms a node insert only while the node count is below kMaxMenuNodes; at the
        // limit the key is still consumed.
        if (e->key() == Qt::Key_Plus) {
            if (Pal().NodeCount() < kMaxMenuNodes)
                ArmInsert();
            return;
        }
        if (e->key() == Qt::Key_Minus) {
            DeleteSelectedNode();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

bool TOptionsForm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Wheel) {
        // A wheel turn over the palette browser list or any of its children is left to the list.
        auto *w = static_cast<QWheelEvent *>(e);
        // The file list scrolls by itself.
        if (auto *child = qobject_cast<QWidget *>(watched); child && PalBrowser &&
                                                          (child == PalBrowser || PalBrowser->isAncestorOf(child)))
            return false;
        // Every other wheel turn over a child is routed and consumed, so child controls never
        // scroll by themselves.
        RunGuarded([&] { RouteWheel(w->globalPosition().toPoint(), w->angleDelta().y(), w->modifiers()); });
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter without Shift, Ctrl or Alt in the browser opens the current item, but only when
        // exactly one item is selected.
        if (watched == PalBrowser && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            PalBrowser->selectedItems().size() == 1) {
            RunGuarded([this] { OpenBrowserItem(PalBrowser->currentItem()); });
            return true;
        }
        // The window sees keys before its controls.
        if (k->key() == Qt::Key_Escape || ((k->modifiers() & Qt::KeypadModifier) &&
                                           (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus) &&
                                           TabbedNotebook1->currentWidget() == GradientPage)) {
            // Escape and the keypad +/- for nodes are forwarded so they work even when a child
            // control, such as a spin box, has focus.
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TOptionsForm::wheelEvent(QWheelEvent *e)
{
    // Handles wheel turns over the form itself; turns over child widgets arrive through the event
    // filter.
    RouteWheel(e->globalPosition().toPoint(), e->angleDelta().y(), e->modifiers());
}

// ---- advanced controls -------------------------------------------------------------------------

void TOptionsForm::BrightnessChanged(int v)
{
    TFPal &pal = Pal();
    // Brightness is written straight to the field, while contrast and saturation go through the
    // palette's setters.
    if (pal.Brightness != v)
        pal.Brightness = v;
    BrightnessLabel->setText(QStringLiteral("Brightness: ") + QString::number(v));
    DrawPaletteStrip();
    ScheduleRecolor();
}

void TOptionsForm::ContrastChanged(int v)
{
    Pal().SetContrast(v);
    ContrastLabel->setText(QStringLiteral("Contrast: ") + QString::number(v));
    DrawPaletteStrip();
    ScheduleRecolor();
}

void TOptionsForm::SaturationChanged(int v)
{
    Pal().SetSaturation(v);
    SaturationLabel->setText(QStringLiteral("Saturation: ") + QString::number(v));
    DrawPaletteStrip();
    ScheduleRecolor();
}

QColor TOptionsForm::AskColor(const QColor &start)
{
    QColorDialog dialog(start, this);
    // The form leaves the top-most list while the modal dialog runs and joins it again afterwards.
    TopMostRemove(this);
    const int result = RunModal(dialog);
    TopMostAdd(this);
    // A cancelled dialog returns an invalid QColor, which callers use to mean no change.
    return result == QDialog::Accepted ? dialog.currentColor() : QColor();
}

void TOptionsForm::PickInfinityColor()
{
    const TPalColor inf = Pal().InfinityColor;
    const QColor c = AskColor(QColor(inf.r, inf.g, inf.b));
    // If the dialog was cancelled, the palette and swatch stay as they were.
    if (!c.isValid())
        return;
    Pal().InfinityColor = PalColorRGB(c.red(), c.green(), c.blue());
    DrawPaletteStrip();
    ScheduleRecolor();
    Shape4->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);").arg(c.red()).arg(c.green()).arg(c.blue()));
}

// ---- colour rotation ---------------------------------------------------------------------------

void TOptionsForm::StopRotation()
{
    rotating_ = false;
    rotateTimer_.stop();
    // Unchecking with signals blocked does not set off any button handlers.
    const QSignalBlocker b1(BitBtn2), b2(BitBtn3);
    BitBtn2->setChecked(false);
    BitBtn3->setChecked(false);
}

void TOptionsForm::EnableRotation(bool on)
{
    BitBtn2->setEnabled(on);
    BitBtn3->setEnabled(on);
    ScrollBar4->setEnabled(on);
}

void TOptionsForm::RotateButtonClick(int direction)
{
    // Any click while rotating stops rotation; for example, clicking left during a right rotation
    // stops it and does not reverse it.
    if (rotating_) {
        StopRotation();
        return;
    }
    // The buttons are checkable, so both check states are set explicitly to show only the active
    // direction as pressed.
    const QSignalBlocker b1(BitBtn2), b2(BitBtn3);
    BitBtn2->setChecked(direction < 0);
    BitBtn3->setChecked(direction > 0);
    rotating_ = true;
    rotateDirection_ = direction < 0 ? -1 : 1;
    rotateTimer_.start();
}

void TOptionsForm::RotateStep()
{
    // The timer is restarted only after the step finishes, so steps are kRotateDelayMs apart plus
    // the time each step takes.
    rotateTimer_.stop();
    // live_ false keeps the shift handlers below from scheduling a delayed recolour; the step
    // recolours directly at the end.
    live_ = false;
    // With speed 5 turning left, delta is -5, and every shift moves by that amount.
    const int delta = rotateSpeed_ * rotateDirection_;
    try {
        if (TabbedNotebook1->currentWidget() == ColorPage) {
            for (int c = 0; c < 3; ++c) {
                const int v = RotateShift(ShiftBars[c]->value(), delta);
                ShiftBarChanged(c, v);
            }
        } else {
            // On the gradient page the slider is moved with its signal blocked and the change
            // handler is called once directly.
            const int v = RotateGradientShift(TrackBar1->value(), delta);
            const QSignalBlocker b(TrackBar1);
            TrackBar1->setValue(v);
            ShiftSliderChanged(v);
        }
    } catch (...) {
        // On an error the form is made live again, the colours are redrawn and rotation is kept
        // going before the error is passed on to RunGuarded.
        live_ = true;
        if (!owner_->IsRendering())
            owner_->Recolor();
        owner_->RepaintSelection();
        if (rotating_)
            rotateTimer_.start();
        throw;
    }
    live_ = true;
    // A step while the document renders only moves the colours; the next step recolours.
    if (!owner_->IsRendering() && SizeAllowsRecolor())
        owner_->Recolor();
    owner_->RepaintSelection();
    if (rotating_)
        rotateTimer_.start();
}

// ---- wheel -------------------------------------------------------------------------------------

void TOptionsForm::RouteWheel(const QPoint &globalPos, int delta, Qt::KeyboardModifiers mods)
{
    if (delta == 0)
        return;
    // wheel_ turns the raw delta into whole notches; while it returns 0, nothing moves.
    const int notches = wheel_.Add(delta);
    if (notches == 0)
        return;
    const int direction = notches > 0 ? 1 : -1;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    auto under = [&](QWidget *w) {
        return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPos));
    };
    // Each notch goes to the first visible control under the cursor, checked in this order: shift
    // bars, the three sliders, then the speed bar.
    for (int n = 0; n < std::abs(notches); ++n) {
        const int step = WheelStep(direction, ctrl, shift);
        bool done = false;
        for (QScrollBar *bar : ShiftBars)
            if (!done && under(bar)) {
                bar->setValue(bar->value() + step);
                done = true;
            }
        for (QSlider *s : {TrackBar2, TrackBar3, TrackBar4})
            if (!done && under(s)) {
                s->setValue(s->value() + step);
                done = true;
            }
        if (!done && under(ScrollBar4)) {
            // The speed bar moves by one per notch, whatever modifiers are held.
            ScrollBar4->setValue(ScrollBar4->value() + direction);
            done = true;
        }
        // Numeric fields react to the wheel only when the WheelForNumbers setting is on.
        if (done || !MainSettings().WheelForNumbers)
            continue;
        for (QSpinBox *e : StepEdits)
            if (!done && under(e)) {
                // Step fields move by 2 with Ctrl and by 1 otherwise; Shift is checked first, so
                // it gives 1 even with Ctrl.
                e->setValue(e->value() + direction * (shift ? 1 : ctrl ? 2 : 1));
                done = true;
            }
        for (QSpinBox *e : ShiftEdits)
            if (!done && under(e)) {
                // Shift fields move by 2 with Shift, 8 with Ctrl and 4 otherwise; three notches
                // down with Ctrl give -24.
                e->setValue(e->value() + direction * (shift ? 2 : ctrl ? 8 : 4));
                done = true;
            }
        if (!done && under(Edit3)) {
            DensitySpin(direction >= 0 ? 0.1 : -0.1);
            done = true;
        }
        // Density spin buttons are found by object name, take their step from the "step" property
        // and match when the cursor is over their parent.
        for (QToolButton *b : GradientPage->findChildren<QToolButton *>(QStringLiteral("DensitySpin")))
            if (!done && under(b->parentWidget())) {
                const double step = b->property("step").toDouble();
                DensitySpin(direction >= 0 ? step : -step);
                done = true;
            }
    }
}

// ---- folding sections ----------------------------------------------------------------------------

void TOptionsForm::ToggleSection(int section)
{
    // Section numbers outside 0–2 are ignored.
    if (section < 0 || section > 2)
        return;
    sectionOpen_[section] = !sectionOpen_[section];
    const bool open = sectionOpen_[section];
    static const char *const hints[3][2] = {{"Open advanced controls", "Hide advanced controls"},
                                            {"Open color rotation", "Hide color rotation"},
                                            {"Open palette browser", "Hide palette browser"}};
    QToolButton *b = SectionButtons[section];
    b->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
    // The tooltip names what the next click will do: "Open …" while folded, "Hide …" while open.
    b->setToolTip(QString::fromLatin1(hints[section][open ? 1 : 0]));
    QWidget *bodies[3] = {AdvancBody, RotateBody, PalBrowser};
    bodies[section]->setVisible(open);
    // The advanced title shows only while that section is folded, the same rule BuildAdvanced set
    // up.
    if (section == 0)
        if (auto *title = AdvancPanel->findChild<QLabel *>(QStringLiteral("AdvancedTitle")))
            title->setVisible(!open);
    // The window has a fixed-size layout, so it is resized to fit the new content.
    adjustSize();
}
