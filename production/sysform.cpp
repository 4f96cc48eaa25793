/*
 * Builds and runs the Preferences dialog: fifteen pages in a stacked widget, picked from a tree,
 * that show and edit the program's global settings. FormShow copies the settings into the controls
 * once, with filling_ set so that change signals store nothing. FormClose, reached through done(),
 * writes them back, may save them through the host and then broadcasts UM_RECOLOR. A few "now"
 * controls store their value as soon as the user changes it. The dialog reaches the main window
 * only through the TSysFormHost callbacks, whose members are each tested before use.
 * TPreferencesService creates, fills and runs the dialog modally.
 */
#include "production/sysform.h"

#include "app/fractalformhost.h"
#include "app/iconchooser.h"
#include "app/kowindowlist2.h"
#include "app/mainservices.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/selectionframe.h"
#include "app/services.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/startup.h"
#include "production/preferences.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Quick-load iteration counts in the order of ComboBox5's seven items: the item index picks the
// count (index 3 stores 100000), and FormShow searches this table to find the index again.
const std::array<int, 7> TSysForm::kQuickCounts = {10000, 25000, 50000, 100000, 200000, 500000, 1000000};
// Square default image sizes; ComboBox1 item i + 1 stands for kImageSizes[i] because item 0 is
// "Get from spot", so item 5 means 320 x 320.
const std::array<int, 12> TSysForm::kImageSizes = {64, 128, 200, 300, 320, 400, 512, 640, 800, 1024, 1200, 1600};

namespace {

// The 40 x 20 swatch of the preferences pages; a left press opens the colour dialog.
TColorShape *NewColorShape(QWidget *parent)
{
    // The fixed 40 x 20 size gives every swatch the same footprint on the Sign and Customization
    // pages.
    auto *shape = new TColorShape(parent);
    shape->setFixedSize(40, 20);
    // The connection's context is the shape itself, so it ends when the shape is destroyed; the
    // colour dialog runs through RunGuarded, as the dialog's other choosers do.
    QObject::connect(shape, &TColorShape::Pressed, shape, [shape] { RunGuarded([shape] { shape->ChooseColor(); }); });
    return shape;
}


// Adds a trailing '/' unless the text is empty or already ends with one: "C:/tmp" becomes
// "C:/tmp/", and an empty text stays empty instead of becoming "/".
QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A spin edit whose wheel steps by the modifier keys (plain, with Ctrl, with Shift).
class TWheelSpin : public QSpinBox
{
public:
    // buttonStep is the step of the arrow buttons; plain, ctrl and shift are the wheel steps. For
    // the undo limit (0, 1024, 16, 8, 16, 2) the buttons move by 16, and a wheel notch moves by 8,
    // 16 with Ctrl or 2 with Shift.
    TWheelSpin(int min, int max, int buttonStep, int plain, int ctrl, int shift, QWidget *parent)
        : QSpinBox(parent), plain_(plain), ctrl_(ctrl), shift_(shift)
    {
        setRange(min, max);
        setSingleStep(buttonStep);
    }

protected:
    // Replaces QSpinBox's wheel handling: only the sign of the delta counts, so each event with a
    // nonzero vertical delta moves exactly one step.
    void wheelEvent(QWheelEvent *e) override
    {
        const int delta = e->angleDelta().y();
        // The event is accepted even when it is ignored below, so the wheel never reaches the page
        // behind the spin edit.
        e->accept();
        // The "Editing of the numbers" setting (WheelForNumbers) turns wheel editing off for every
        // TWheelSpin.
        if (delta == 0 || !MainSettings().WheelForNumbers)
            return;
        const Qt::KeyboardModifiers m = e->modifiers();
        // Ctrl wins over Shift when both are held; with neither held the plain step is used.
        const int step = (m & Qt::ControlModifier) ? ctrl_ : (m & Qt::ShiftModifier) ? shift_ : plain_;
        // setValue keeps the result inside the range, so a notch at the edge stops at min or max.
        setValue(value() + (delta > 0 ? step : -step));
    }

private:
    int plain_, ctrl_, shift_;
};

// Creates a combo box holding the given items in order, so each item's index is the value that is
// stored.
QComboBox *Combo(QWidget *parent, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// The index to show for a stored value (none, -1, when it is not one of the items).
int IndexOf(int value, int count) { return value >= 0 && value < count ? value : -1; }

// The value to store for an index (the stored one while nothing is selected).
int Chosen(const QComboBox *c, int stored) { return c->currentIndex() >= 0 ? c->currentIndex() : stored; }

// A spin edit that the user did not move keeps a stored value outside its range.
const char *const kTouched = "touched";
// QSpinBox clamps what it is given, so the undo limit spin (max 1024) shows 1024 for a stored
// 2000; while the "touched" flag is false the stored 2000 is returned unchanged. The flag is set
// by the valueChanged connections in Connect and cleared at the end of FormShow.
int Kept(const QSpinBox *s, int stored) { return s->property(kTouched).toBool() ? s->value() : stored; }

// Pads a Latin-1 text with spaces on the right to 48 characters; a longer text is returned whole,
// not cut.
QString Padded(const char *text) { return QString::fromLatin1(text).leftJustified(48, QLatin1Char(' ')); }

} // namespace

// ---- the selection-box preview ----------------------------------------------------------------

TSelectionPreview::TSelectionPreview(QWidget *parent) : QWidget(parent)
{
    // The frame is 64 x 64 and its corner is kept within 0..63, so the frame ends at 127 at most
    // and stays inside this 128 x 128 panel.
    setFixedSize(128, 128);
    // Tracking sends move events with no button held, which Move needs to switch the cursor over
    // the frame.
    setMouseTracking(true);
}

// True only for points more than 2 pixels inside the frame's edges: with the corner at (10, 10), x
// and y must be between 13 and 71.
bool TSelectionPreview::Inner(const QPoint &p) const
{
    return p.x() > corner_.x() + 2 && p.x() < corner_.x() + 62 && p.y() > corner_.y() + 2 && p.y() < corner_.y() + 62;
}

// A press outside the frame is ignored; a press inside starts a drag measured from last_.
void TSelectionPreview::Press(const QPoint &p)
{
    if (!Inner(p))
        return;
    dragging_ = true;
    last_ = p;
}

// While dragging, the pointer's movement since the last event shifts the corner, which is then
// clamped to 0..63 on both axes.
void TSelectionPreview::Move(const QPoint &p)
{
    if (dragging_) {
        corner_ += p - last_;
        corner_.setX(std::clamp(corner_.x(), 0, 63));
        corner_.setY(std::clamp(corner_.y(), 0, 63));
        // last_ follows the pointer even when the clamp held the corner, so a pointer that went
        // past the edge moves the frame again as soon as it turns back.
        last_ = p;
        update();
        return;
    }
    // Without a drag, the cursor only shows whether a press here would grab the frame.
    setCursor(Inner(p) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Any button's release ends the drag, as mouseReleaseEvent does not check which button it was.
void TSelectionPreview::Release() { dragging_ = false; }

void TSelectionPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Without callbacks the preview draws style 2 and an uncrossed frame; BuildPages binds both to
    // ComboBox7 and CheckBox17.
    DrawSelectionFrame(p, corner_.x(), corner_.y(), corner_.x() + 64, corner_.y() + 64, Style ? Style() : 2,
                       Crossed && Crossed());
}

void TSelectionPreview::mousePressEvent(QMouseEvent *e)
{
    // Only the left button can start a drag.
    if (e->button() == Qt::LeftButton)
        Press(e->position().toPoint());
}

void TSelectionPreview::mouseMoveEvent(QMouseEvent *e) { Move(e->position().toPoint()); }
void TSelectionPreview::mouseReleaseEvent(QMouseEvent *) { Release(); }

// ---- the host --------------------------------------------------------------------------------

TSysFormHost MainWindowSysFormHost(QWidget *parent)
{
    // A default host has empty callbacks; every use in TSysForm tests the member first, so a
    // parent that is not the main window gives a dialog that stores settings but neither saves,
    // broadcasts nor previews.
    TSysFormHost host;
    auto *main = qobject_cast<TMVMainForm *>(parent);
    if (!main)
        return host;
    // The guarded pointer becomes null when the main window is destroyed, so each callback checks
    // it and then does nothing.
    QPointer<TMVMainForm> m(main);
    host.SaveSettings = [m] {
        if (m)
            m->SaveSettings();
    };
    host.Broadcast = [m](int message) {
        if (m)
            m->BroadcastToChildren(message);
    };
    // True only while the main window exists and has an active fractal window; PreviewSign uses it
    // to decide whether to show the preview.
    host.HasActiveWindow = [m] { return m && m->ActiveFractalForm() != nullptr; };
    // The sign preview goes through the installed main services rather than the window and does
    // nothing when no services are installed.
    host.PreviewSign = [](const TSignOptions &sign) {
        if (TMainServices *s = InstalledMainServices())
            s->PreviewSign(sign);
    };
    // The window list is taken once, when the host is made, and is not guarded like the callbacks.
    host.WindowList = main->WindowList();
    return host;
}

// ---- creation --------------------------------------------------------------------------------

TSysForm::TSysForm(QWidget *parent, TSysFormHost host)
    : QDialog(parent), host_(std::move(host)), associations_(std::make_unique<TFileAssociations>())
{
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The pages must exist before Connect wires their controls.
    BuildPages();
    Connect();
    // FormCreate: the remembered place, the tree open on page 1, the help text, the preview.
    RestorePlace(this, QPoint(MainSettings().SystemFormLeft, MainSettings().SystemFormTop));
    MenuTree->expandAll();
    // Selecting the first tree item emits currentItemChanged, which Connect has already tied to
    // ShowPage, so page 1 is chosen either way.
    MenuTree->setCurrentItem(MenuTree->topLevelItem(0));
    ShowPage(1);
    // Reads the help text of page 15 from the application's resources; if the resource cannot be
    // opened the page stays empty.
    QFile help(QStringLiteral(":/production/qnav.html"));
    if (help.open(QIODevice::ReadOnly))
        RichEdit1->setHtml(QString::fromUtf8(help.readAll()));
}

TSysForm::~TSysForm() = default;

void TSysForm::BuildPages()
{
    // Layout: the tree and the page stack side by side, over a bottom row holding only the Close
    // button.
    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);
    MenuTree = new QTreeWidget(this);
    MenuTree->setHeaderHidden(true);
    MenuTree->setFixedWidth(170);
    MenuTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetupPages = new QStackedWidget(this);
    body->addWidget(MenuTree);
    body->addWidget(SetupPages, 1);
    // The Close button is the default button; it rejects, and the close goes through done(), which
    // stores the settings.
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), this);
    BitBtn1->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    root->addLayout(bottom);

    // The tree: entry, parent entry, page number.
    struct Entry { const char *Text; int Parent; };
    // Entry i holds page i + 1; Parent is the page number of the parent entry, 0 for a top-level
    // one. Every parent comes before its children (Antialiasing, page 6, hangs under Graphics,
    // page 5), so items[e.Parent] already exists when a child is made.
    const Entry entries[15] = {{"System", 0},         {"File system", 1},    {"Undo/redo", 1},
                               {"Confirmation", 1},   {"Graphics", 0},       {"Antialiasing", 5},
                               {"Spots and images", 0}, {"Autorecovering", 7}, {"File associations", 0},
                               {"Sign", 0},           {"User profiles", 0},  {"Customization", 11},
                               {"Navigation", 0},     {"Selection", 13},     {"3D navigation", 13}};
    // Indexed by page number, so slot 0 stays unused.
    QTreeWidgetItem *items[16] = {};
    for (int page = 1; page <= 15; ++page) {
        const Entry &e = entries[page - 1];
        auto *item = e.Parent ? new QTreeWidgetItem(items[e.Parent]) : new QTreeWidgetItem(MenuTree);
        item->setText(0, QString::fromLatin1(e.Text));
        // The page number kept in each item is what ShowPage gets when the item is selected, and
        // it maps to stack index page - 1.
        item->setData(0, Qt::UserRole, page);
        items[page] = item;
    }

    // Each call appends a page to the stack, so the blocks below must be built in the order of the
    // tree table: the n-th call makes page n.
    auto page = [this](const QString &title) {
        auto *w = new QWidget(SetupPages);
        auto *l = new QVBoxLayout(w);
        auto *header = new QLabel(QStringLiteral("<b>%1</b>").arg(title), w);
        l->addWidget(header);
        SetupPages->addWidget(w);
        return l;
    };
    // Null widgets are skipped, and the trailing stretch keeps the row packed to the left.
    auto row = [](QVBoxLayout *l, QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr) {
        auto *h = new QHBoxLayout;
        for (QWidget *w : {a, b, c})
            if (w)
                h->addWidget(w);
        h->addStretch(1);
        l->addLayout(h);
    };
    auto label = [](const QString &text, QWidget *parent) { return new QLabel(text, parent); };
    auto browse = [](const QString &hint, QWidget *parent) {
        auto *b = new QPushButton(QStringLiteral("..."), parent);
        b->setToolTip(hint);
        b->setFixedWidth(32);
        return b;
    };

    // 1 System
    {
        QVBoxLayout *l = page(QStringLiteral("System"));
        QWidget *w = l->parentWidget();
        // The chosen index itself is stored as FractalSettings().Precision, so the order of these
        // four items is the order of the stored values.
        ComboBox2 = Combo(w, {QStringLiteral("Auto     (selected depending on scale)"),
                              QStringLiteral("Single   (fast,   7-8   digits)"),
                              QStringLiteral("Double   (normal, 15-16 digits)"),
                              QStringLiteral("Extended (slow,   19-20 digits)")});
        row(l, label(QStringLiteral("Floating precision:"), w), ComboBox2);
        CheckBox22 = new QCheckBox(QStringLiteral("use as default precision"), w);
        CheckBox22->setToolTip(QStringLiteral("The chosen precision replaces the one stored in spot files"));
        row(l, CheckBox22);
        l->addWidget(label(QStringLiteral("Priority class:"), w));
        // Positions 0 to 4 match the five labels below; the value is applied through
        // SetPriorityClass when the dialog closes.
        TrackBar1 = new QSlider(Qt::Horizontal, w);
        TrackBar1->setRange(0, 4);
        TrackBar1->setPageStep(1);
        TrackBar1->setTickPosition(QSlider::TicksBelow);
        TrackBar1->setFixedWidth(320);
        l->addWidget(TrackBar1);
        auto *ticks = new QHBoxLayout;
        const char *names[5] = {"Idle", "Lowest", "Lower", "Normal", "High"};
        for (int i = 0; i < 5; ++i) {
            QLabel *t = label(QString::fromLatin1(names[i]), w);
            t->setFixedWidth(76);
            if (i == 0)
                t->setToolTip(QStringLiteral("Recommended!"));
            // Positions 3 and 4 (Normal and High) both get this warning.
            if (i >= 3)
                t->setToolTip(QStringLiteral("This is default priority, used by Windows.  Not recommended !!!\r\n"));
            ticks->addWidget(t);
        }
        ticks->addStretch(1);
        l->addLayout(ticks);
        QLabel *note = label(QStringLiteral("The priority of the render threads; the program's window keeps the "
                                            "normal priority. A low priority keeps the desktop responsive while "
                                            "fractals render."), w);
        note->setWordWrap(true);
        l->addWidget(note);
        l->addStretch(1);
    }
    // 2 File system
    {
        QVBoxLayout *l = page(QStringLiteral("File system"));
        QWidget *w = l->parentWidget();
        l->addWidget(label(QStringLiteral("Folder for temporary files:"), w));
        // Read-only: the folder is set only through BitBtn8's folder chooser.
        Edit6 = new QLineEdit(w);
        Edit6->setReadOnly(true);
        Edit6->setMinimumWidth(300);
        BitBtn8 = browse(QStringLiteral("Press this button to select temporary folder from tree."), w);
        row(l, Edit6, BitBtn8);
        l->addWidget(label(QStringLiteral("Load spot at startup:"), w));
        Edit1 = new QLineEdit(w);
        Edit1->setMinimumWidth(300);
        BitBtn2 = browse(QStringLiteral("Browse for spots..."), w);
        row(l, Edit1, BitBtn2);
        l->addStretch(1);
    }
    // 3 Undo/redo
    {
        QVBoxLayout *l = page(QStringLiteral("Undo/redo"));
        QWidget *w = l->parentWidget();
        CheckBox15 = new QCheckBox(QStringLiteral("save undo/redo data"), w);
        row(l, CheckBox15);
        Label28 = label(QStringLiteral("Undo limit:"), w);
        // Undo limit 0..1024: the buttons step by 16; the wheel steps by 8, by 16 with Ctrl, by 2
        // with Shift.
        SpinEdit5 = new TWheelSpin(0, 1024, 16, 8, 16, 2, w);
        row(l, Label28, SpinEdit5);
        l->addStretch(1);
    }
    // 4 Confirmation
    {
        QVBoxLayout *l = page(QStringLiteral("Confirmation"));
        QWidget *w = l->parentWidget();
        CheckConfProj = new QCheckBox(QStringLiteral("confirm close unsaved project"), w);
        CheckConfExit = new QCheckBox(QStringLiteral("confirm exit when exists opened projects"), w);
        row(l, CheckConfProj);
        row(l, CheckConfExit);
        l->addStretch(1);
    }
    // 5 Graphics
    {
        QVBoxLayout *l = page(QStringLiteral("Graphics"));
        QWidget *w = l->parentWidget();
        auto *jpeg = new QGroupBox(QStringLiteral("JPEG"), w);
        auto *jl = new QVBoxLayout(jpeg);
        QLabel *qualityLabel = label(QStringLiteral("&Quality:"), jpeg);
        jl->addWidget(qualityLabel);
        TrackBar2 = new QSlider(Qt::Horizontal, jpeg);
        qualityLabel->setBuddy(TrackBar2);
        // Quality is stored as five times the slider position, so positions 1..19 give 5..95; a
        // stored 87 shows as 17 and becomes 85 only if the slider moves.
        TrackBar2->setRange(1, 19);
        TrackBar2->setPageStep(1);
        TrackBar2->setTickPosition(QSlider::TicksBelow);
        jl->addWidget(TrackBar2);
        auto *marks = new QHBoxLayout;
        marks->addWidget(label(QStringLiteral("Low"), jpeg));
        marks->addStretch(1);
        marks->addWidget(label(QStringLiteral("Medium"), jpeg));
        marks->addStretch(1);
        marks->addWidget(label(QStringLiteral("High"), jpeg));
        jl->addLayout(marks);
        CheckBox1 = new QCheckBox(QStringLiteral("&Progressive"), jpeg);
        jl->addWidget(CheckBox1);
        l->addWidget(jpeg);
        auto *gif = new QGroupBox(QStringLiteral("GIF"), w);
        auto *gl = new QGridLayout(gif);
        // The index is stored as GIFcolorreduction; the Reset button picks item 8 of these ten.
        ComboBox3 = Combo(gif, {Padded("Do not perform color reduction"), Padded("Reduce to the Windows 20 color system palette"),
                                Padded("Reduce to the Windows 256 color halftone palette"), Padded("Reduce to the Windows 4 grayscale colors"),
                                Padded("Reduce to a black/white monochrome palette"), Padded("Reduce to a uniform 256 shade grayscale palette"),
                                Padded("Reduce to the Netscape 216 color palette"), Padded("Reduce to optimal 2^n color palette"),
                                Padded("Reduce to optimal 256 color windows palette"), Padded("Reduce to custom palette")});
        ComboBox4 = Combo(gif, {QStringLiteral("Nearest color matching w/o error correction"), QStringLiteral("Floyd Steinberg Error Diffusion"),
                                QStringLiteral("Stucki Error Diffusion"), QStringLiteral("Sierra Error Diffusion"),
                                QStringLiteral("Jarvis, Judice & Ninke Error Diffusion"), QStringLiteral("Stevenson & Arche Error Diffusion"),
                                QStringLiteral("Burkes Error Diffusion")});
        gl->addWidget(label(QStringLiteral("Color reduction:"), gif), 0, 0);
        gl->addWidget(ComboBox3, 0, 1);
        gl->addWidget(label(QStringLiteral("Dither mode:"), gif), 1, 0);
        gl->addWidget(ComboBox4, 1, 1);
        btnResetGif = new QPushButton(QStringLiteral("Reset GIF options"), gif);
        btnResetGif->setToolTip(QStringLiteral("Reset GIF options to the optimal default values"));
        gl->addWidget(btnResetGif, 2, 1, Qt::AlignRight);
        l->addWidget(gif);
        l->addStretch(1);
    }
    // 6 Antialiasing
    {
        QVBoxLayout *l = page(QStringLiteral("Antialiasing"));
        QWidget *w = l->parentWidget();
        l->addWidget(label(QStringLiteral("Antialiasing level:"), w));
        // Level 1..100; the label beside it shows it divided by 100, so 25 reads "0.25".
        ScrollBar1 = new QScrollBar(Qt::Horizontal, w);
        ScrollBar1->setRange(1, 100);
        ScrollBar1->setPageStep(10);
        ScrollBar1->setFixedWidth(300);
        StaticText1 = label(QString(), w);
        row(l, ScrollBar1, StaticText1);
        QLabel *note = label(QStringLiteral("The distance of the extra samples of calculation-time antialiasing, "
                                            "in pixels."), w);
        note->setWordWrap(true);
        l->addWidget(note);
        l->addStretch(1);
    }
    // 7 Spots and images
    {
        QVBoxLayout *l = page(QStringLiteral("Spots and images"));
        QWidget *w = l->parentWidget();
        // Item 0 takes the size from the spot; the rest read "64 x 64" through "1600 x 1600", in
        // the order of kImageSizes.
        QStringList sizes{QStringLiteral("Get from spot")};
        for (int s : kImageSizes)
            sizes << QStringLiteral("%1 x %1").arg(s);
        ComboBox1 = Combo(w, sizes);
        row(l, label(QStringLiteral("Default image size:"), w), ComboBox1);
        CheckBox3 = new QCheckBox(QStringLiteral("Quick load FR3-spots with"), w);
        // These seven items follow kQuickCounts, which ComboBox5's activation reads by index.
        ComboBox5 = Combo(w, {QStringLiteral("   10 000"), QStringLiteral("   25 000"), QStringLiteral("   50 000"),
                              QStringLiteral("  100 000"), QStringLiteral("  200 000"), QStringLiteral("  500 000"),
                              QStringLiteral("1 000 000")});
        Label19 = label(QStringLiteral("iterations"), w);
        row(l, CheckBox3, ComboBox5, Label19);
        CheckBox18 = new QCheckBox(QStringLiteral("Allow automatic spot saving"), w);
        CheckBox21 = new QCheckBox(QStringLiteral("Antialiasing is ON by default"), w);
        row(l, CheckBox18);
        row(l, CheckBox21);
        // The item index is stored as SpotNameFormat.
        cFormat = Combo(w, {QStringLiteral("Do not assign the names"), QStringLiteral("dd-mm-yy"), QStringLiteral("dd-mm-yyyy"),
                            QStringLiteral("dd-mm-yyyy_hh-nn-ss"), QStringLiteral("ddmmyy_hh-nn-ss"),
                            QStringLiteral("ddmmyyyy_hh-nn-ss"), QStringLiteral("yy-mm-dd"), QStringLiteral("yyyy-mm-dd"),
                            QStringLiteral("yyyy-mm-dd_hh-nn-ss"), QStringLiteral("yymmdd_hh-nn-ss"),
                            QStringLiteral("yyyymmdd_hh-nn-ss")});
        row(l, label(QStringLiteral("Names of new spots:"), w), cFormat);
        CheckBox26 = new QCheckBox(QStringLiteral("Apply the image name to spot"), w);
        // Though disabled, the box still shows AssignImgNameToSpot, and FormClose writes its state
        // back.
        CheckBox26->setEnabled(false);
        row(l, CheckBox26);
        l->addStretch(1);
    }
    // 8 Autorecovering
    {
        QVBoxLayout *l = page(QStringLiteral("Autorecovering"));
        QWidget *w = l->parentWidget();
        CheckBox19 = new QCheckBox(QStringLiteral("enabled"), w);
        CheckBox23 = new QCheckBox(QStringLiteral("fast mode"), w);
        row(l, CheckBox19);
        row(l, CheckBox23);
        QLabel *note = label(QStringLiteral("Every fractal window keeps a recovery file of its document, so that "
                                            "the work can be recovered after an abnormal end. The fast mode keeps "
                                            "the document in its binary form."), w);
        note->setWordWrap(true);
        l->addWidget(note);
        l->addStretch(1);
    }
    // 9 File associations
    {
        QVBoxLayout *l = page(QStringLiteral("File associations"));
        QWidget *w = l->parentWidget();
        auto *grid = new QGridLayout;
        // One row per association kind: a check box, a 32 x 32 icon that takes clicks through
        // eventFilter, and a label that ReadAssociations fills.
        for (int k = 0; k < kAssociationKinds; ++k) {
            AssocBoxes[k] = new QCheckBox(QString::fromLatin1(AssociationKinds[k].Caption), w);
            AssocImages[k] = new QLabel(w);
            AssocImages[k]->setFixedSize(32, 32);
            AssocImages[k]->setScaledContents(true);
            AssocImages[k]->setToolTip(QStringLiteral("Click to select icon..."));
            AssocImages[k]->setCursor(Qt::PointingHandCursor);
            AssocImages[k]->installEventFilter(this);
            AssocLabels[k] = label(QString::fromLatin1(AssociationKinds[k].Label), w);
            grid->addWidget(AssocBoxes[k], k, 0);
            grid->addWidget(AssocImages[k], k, 1);
            grid->addWidget(AssocLabels[k], k, 2);
        }
        grid->setColumnStretch(2, 1);
        l->addLayout(grid);
        l->addWidget(label(QStringLiteral("NOTE: Click on the image to select icon from the list."), w));
        Button1 = new QPushButton(QStringLiteral("Set associations now !"), w);
        Button2 = new QPushButton(QStringLiteral("Clear associations"), w);
        row(l, Button1, Button2);
        l->addStretch(1);
    }
    // 10 Sign
    {
        QVBoxLayout *l = page(QStringLiteral("Sign"));
        QWidget *w = l->parentWidget();
        CheckBox25 = new QCheckBox(QStringLiteral("Enabled"), w);
        CheckBox25->setToolTip(QStringLiteral("Defines are signs for the new spots enabled "));
        row(l, CheckBox25);
        QLabel *textLabel = label(QStringLiteral("Default text of the sign:"), w);
        l->addWidget(textLabel);
        Edit2 = new QLineEdit(w);
        Edit2->setMaxLength(255);
        Edit2->setMinimumWidth(300);
        Edit2->setToolTip(QStringLiteral("Templates: %copy%, %year%, %year2%, %time%, %dateDMY%, %dateYMD%, %name%"));
        BitBtn3 = new QPushButton(QStringLiteral("Font..."), w);
        BitBtn3->setToolTip(QStringLiteral("Select font for sign"));
        Shape3 = NewColorShape(w);
        Shape3->setToolTip(QStringLiteral("font color"));
        row(l, Edit2, BitBtn3, Shape3);
        auto *positions = new QGridLayout;
        // Radio i stands for sign position i; the grid puts i / 3 as row and i % 3 as column, so
        // position 4 (bottom-center) sits at row 1, column 1.
        const char *corners[6] = {"top-left corner", "top-center corner", "top-right corner",
                                  "bottom-left corner", "bottom-center corner", "bottom-right corner"};
        for (int i = 0; i < 6; ++i) {
            SignPositions[i] = new QRadioButton(QString::fromLatin1(corners[i]), w);
            positions->addWidget(SignPositions[i], i / 3, i % 3);
        }
        l->addLayout(positions);
        QLabel *brushLabel = label(QStringLiteral("Brush style:"), w);
        ComboBox9 = Combo(w, {QStringLiteral("Transparent"), QStringLiteral("Solid")});
        Shape2 = NewColorShape(w);
        Shape2->setToolTip(QStringLiteral("brush color"));
        row(l, brushLabel, ComboBox9, Shape2);
        QLabel *widthLabel = label(QStringLiteral("Min image width:"), w);
        // Minimum image width 300..20000: the buttons step by 100; the wheel by 25, by 50 with
        // Ctrl, by 10 with Shift.
        SpinEdit6 = new TWheelSpin(300, 20000, 100, 25, 50, 10, w);
        row(l, widthLabel, SpinEdit6);
        QLabel *stateLabel = label(QStringLiteral("State of the «Put sign» check in «Image save» dialog:"), w);
        ComboBox8 = Combo(w, {QStringLiteral("Checked"), QStringLiteral("Unchecked")});
        row(l, stateLabel, ComboBox8);
        BitBtn4 = new QPushButton(QStringLiteral("Preview"), w);
        BitBtn4->setToolTip(QStringLiteral("Draw sign on the main fractal"));
        row(l, BitBtn4);
        QLabel *note = label(QStringLiteral("Each spot keeps its own sign, set in its project information."), w);
        note->setWordWrap(true);
        l->addWidget(note);
        l->addStretch(1);
        // Every control that CheckBox25 enables and disables through UpdateSignEnabling; the check
        // box itself is not in the list.
        signControls_ = {textLabel, Edit2, BitBtn3, Shape3, brushLabel, ComboBox9, Shape2, widthLabel, SpinEdit6,
                         stateLabel, ComboBox8, BitBtn4, note};
        for (QRadioButton *r : SignPositions)
            signControls_ << r;
    }
    // 11 User profiles
    {
        QVBoxLayout *l = page(QStringLiteral("User profiles"));
        QWidget *w = l->parentWidget();
        RadioButton1 = new QRadioButton(QStringLiteral("I want to not use personal settings"), w);
        RadioButton2 = new QRadioButton(QStringLiteral("I want to use personal settings"), w);
        row(l, RadioButton1);
        row(l, RadioButton2);
        Label40 = label(QStringLiteral("Your personal profile folder:"), w);
        l->addWidget(Label40);
        Edit3 = new QLineEdit(w);
        Edit3->setReadOnly(true);
        Edit3->setMinimumWidth(300);
        BitBtn5 = browse(QStringLiteral("Press this button to select personal profile folder from tree.\r\n"), w);
        row(l, Edit3, BitBtn5);
        CheckBox13 = new QCheckBox(QStringLiteral("Autosave settings"), w);
        CheckBox7 = new QCheckBox(QStringLiteral("Save windows pos."), w);
        CheckBox24 = new QCheckBox(QStringLiteral("Save settings of the toolbars"), w);
        ShowHintsBox = new QCheckBox(QStringLiteral("Show hints"), w);
        row(l, CheckBox13);
        row(l, CheckBox7);
        row(l, CheckBox24);
        row(l, ShowHintsBox);
        l->addStretch(1);
    }
    // 12 Customization
    {
        QVBoxLayout *l = page(QStringLiteral("Customization"));
        QWidget *w = l->parentWidget();
        // Editable digits 2..8, stored as DecimalDigits through Kept.
        RxSpinEdit1 = new TWheelSpin(2, 8, 1, 1, 1, 1, w);
        row(l, label(QStringLiteral("Editable digits in fractal parameters:"), w), RxSpinEdit1);
        CheckBox2 = new QCheckBox(QStringLiteral("Bitmap backgrounds"), w);
        row(l, CheckBox2);
        l->addWidget(label(QStringLiteral("Main window wallpaper:"), w));
        Edit4 = new QLineEdit(w);
        Edit4->setMinimumWidth(300);
        BitBtn6 = browse(QStringLiteral("Select an image to use as a wallpaper of the main window"), w);
        row(l, Edit4, BitBtn6);
        l->addWidget(label(QStringLiteral("Child window wallpaper:"), w));
        Edit5 = new QLineEdit(w);
        Edit5->setMinimumWidth(300);
        BitBtn7 = browse(QStringLiteral("Select an image to use as a wallpaper of the each child window"), w);
        row(l, Edit5, BitBtn7);
        l->addWidget(label(QStringLiteral("Use mouse wheel for:"), w));
        CheckBox27 = new QCheckBox(QStringLiteral("zoomIn and zoomOut"), w);
        CheckBox28 = new QCheckBox(QStringLiteral("Editing of the numbers"), w);
        row(l, CheckBox27);
        row(l, CheckBox28);
        l->addWidget(label(QStringLiteral("Window list:"), w));
        WndListHeight = new TWheelSpin(2, 20, 1, 1, 1, 1, w);
        Shape1 = NewColorShape(w);
        row(l, label(QStringLiteral("height in items:"), w), WndListHeight);
        row(l, label(QStringLiteral("color:"), w), Shape1);
        l->addStretch(1);
    }
    // 13 Navigation
    {
        QVBoxLayout *l = page(QStringLiteral("Navigation"));
        QWidget *w = l->parentWidget();
        l->addWidget(label(QStringLiteral("Shift by keyboard, (pixels):"), w));
        const char *keys[4] = {"arrows keys:", "Ctrl + arrows:", "Shift + arrows:", "Alt + arrows:"};
        for (int i = 0; i < 4; ++i) {
            // Four shift edits, 1..300 pixels, in the order of the stored Shift, CtrlShift,
            // ShiftShift and AltShift.
            ShiftEdits[i] = new TWheelSpin(1, 300, 1, 2, 4, 1, w);
            row(l, label(QString::fromLatin1(keys[i]), w), ShiftEdits[i]);
        }
        l->addWidget(label(QStringLiteral("Dbl-click zooming:"), w));
        const char *clicks[3] = {"Dbl-click:", "+Ctrl:", "+Shift:"};
        for (int i = 0; i < 3; ++i) {
            // Each zoom box's index is stored in dblClick, dblCtrl and dblShift, in the order of
            // the three labels.
            ZoomBoxes[i] = Combo(w, {QStringLiteral("1.5x"), QStringLiteral("2.0x"), QStringLiteral("3.0x"),
                                     QStringLiteral("4.0x"), QStringLiteral("5.0x"), QStringLiteral("6.0x")});
            row(l, label(QString::fromLatin1(clicks[i]), w), ZoomBoxes[i]);
        }
        l->addStretch(1);
    }
    // 14 Selection
    {
        QVBoxLayout *l = page(QStringLiteral("Selection"));
        QWidget *w = l->parentWidget();
        CheckBox5 = new QCheckBox(QStringLiteral("Persistent"), w);
        CheckBox6 = new QCheckBox(QStringLiteral("Proportional size"), w);
        CheckBox6->setEnabled(false);
        CheckBox16 = new QCheckBox(QStringLiteral("Zoom-out"), w);
        ComboBox7 = Combo(w, {QStringLiteral("1px solid W"), QStringLiteral("1px dot W"), QStringLiteral("2px solid BW"),
                              QStringLiteral("2px dot B/W"), QStringLiteral("2px cross B/W"), QStringLiteral("3px dot B/W"),
                              QStringLiteral("3px cross B/W"), QStringLiteral("3px cr-s B/W-W")});
        CheckBox17 = new QCheckBox(QStringLiteral("Crossed box"), w);
        PaintPanel1 = new TSelectionPreview(w);
        // The preview reads the style and crossing each time it paints; the connections in Connect
        // repaint it when either changes.
        PaintPanel1->Style = [this] { return ComboBox7->currentIndex(); };
        PaintPanel1->Crossed = [this] { return CheckBox17->isChecked(); };
        auto *h = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addWidget(CheckBox5);
        left->addWidget(CheckBox6);
        left->addWidget(CheckBox16);
        left->addWidget(label(QStringLiteral("Style:"), w));
        left->addWidget(ComboBox7);
        left->addWidget(CheckBox17);
        left->addStretch(1);
        h->addLayout(left);
        h->addWidget(PaintPanel1, 0, Qt::AlignTop);
        h->addStretch(1);
        l->addLayout(h);
        l->addStretch(1);
    }
    // 15 3D navigation
    {
        QVBoxLayout *l = page(QStringLiteral("3D navigation"));
        // Filled with the help text in the constructor.
        RichEdit1 = new QTextEdit(l->parentWidget());
        l->addWidget(RichEdit1, 1);
    }
    resize(720, 520);
}

// ---- immediate effects -------------------------------------------------------------------------

void TSysForm::Connect()
{
    // Selecting a tree item shows the page whose number the item holds.
    connect(MenuTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            ShowPage(item->data(0, Qt::UserRole).toInt());
    });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // "Now" controls: each stores its value as it changes (not while the dialog fills them).
    connect(ComboBox2, &QComboBox::activated, this, [](int i) { FractalSettings().Precision = i; });
    // valueChanged also fires while FormShow sets the slider, hence the filling_ test; the stored
    // quality is the position times 5.
    connect(TrackBar2, &QSlider::valueChanged, this, [this](int v) {
        if (!filling_)
            FractalSettings().JpegQuality = v * 5;
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            FractalSettings().JpegProgressive = on;
    });
    // The level label follows every change, including the one during filling; only the stored
    // level waits for filling_ to clear.
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        StaticText1->setText(QString::asprintf("%4.2f", v * 0.01));
        if (!filling_)
            FractalSettings().AntialiasingLevel = v;
    });
    // Item 0 makes new images take their size from the spot; item i sets both width and height to
    // kImageSizes[i - 1], so item 3 gives 200 x 200.
    connect(ComboBox1, &QComboBox::activated, this, [](int i) {
        if (i == 0) {
            FRSSize() = true;
        } else if (i > 0 && i <= static_cast<int>(kImageSizes.size())) {
            FRSSize() = false;
            DefaultImageWidth = DefaultImageHeight = kImageSizes[i - 1];
        }
    });
    // The count and its label are shown only while quick load is on, also while the dialog is
    // being filled.
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        ComboBox5->setVisible(on);
        Label19->setVisible(on);
        if (!filling_)
            MainSettings().QuickFR3 = on;
    });
    // Index i stores kQuickCounts[i], so index 6 gives 1000000 iterations.
    connect(ComboBox5, &QComboBox::activated, this, [](int i) {
        if (i >= 0 && i < static_cast<int>(kQuickCounts.size()))
            MainSettings().QuickFR3iter = kQuickCounts[i];
    });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            FractalFormOptions().BitmapBkgr = on;
    });
    // The start spot is stored as it is typed; FormClose stores the same text again.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!filling_)
            StartSpot() = t;
    });
    connect(ShowHintsBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            MainSettings().ShowHints = on;
    });
    // Only the radio that becomes checked stores its position; the one being unchecked sends on ==
    // false and stores nothing.
    for (int i = 0; i < 6; ++i)
        connect(SignPositions[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && !filling_)
                DefaultSignOptions.Position = i;
        });
    // A spin edit counts as touched only after a change outside filling; Kept uses the flag so
    // that an untouched spin keeps a stored value outside its range.
    for (QSpinBox *spin : {SpinEdit5, SpinEdit6, RxSpinEdit1, WndListHeight, ShiftEdits[0], ShiftEdits[1], ShiftEdits[2], ShiftEdits[3]})
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            if (!filling_)
                spin->setProperty(kTouched, true);
        });
    connect(CheckBox15, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(CheckBox19, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(CheckBox25, &QCheckBox::toggled, this, [this] { UpdateSignEnabling(); });
    connect(RadioButton2, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    // Turning Autosave off also clears the two boxes that depend on it, so FormClose stores false
    // for SaveLastPos and SaveToolbars.
    connect(CheckBox13, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            CheckBox7->setChecked(false);
            CheckBox24->setChecked(false);
        }
        UpdateEnabling();
    });
    // qOverload<> selects update() without arguments from QWidget's overloads.
    connect(ComboBox7, &QComboBox::currentIndexChanged, PaintPanel1, qOverload<>(&QWidget::update));
    connect(CheckBox17, &QCheckBox::toggled, PaintPanel1, qOverload<>(&QWidget::update));
    // Only selects items; the values are stored by FormClose through Chosen: item 8 of the colour
    // reduction and item 0, nearest colour, of the dither mode.
    connect(btnResetGif, &QPushButton::clicked, this, [this] {
        ComboBox3->setCurrentIndex(8);
        ComboBox4->setCurrentIndex(0);
    });
    // Choosers and page 9.
    connect(BitBtn8, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChooseTempFolder(); }); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChooseProfileFolder(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChooseStartSpot(); }); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChooseWallpaper(1); }); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChooseWallpaper(2); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChooseSignFont(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { RunGuarded([this] { PreviewSign(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { SetAssociations(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClearAssociations(); }); });
}

// A mouse release on one of the icon labels opens the icon chooser for that kind, numbered from 1,
// and consumes the event; every other event takes the default path.
bool TSysForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        for (int k = 0; k < kAssociationKinds; ++k)
            if (watched == AssocImages[k]) {
                RunGuarded([this, k] { ChooseAssociationIcon(k + 1); });
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// Pages are numbered from 1; a number outside 1..count, such as 0 or 16, leaves the current page
// shown.
void TSysForm::ShowPage(int page)
{
    if (page < 1 || page > SetupPages->count())
        return;
    SetupPages->setCurrentIndex(page - 1);
}

int TSysForm::CurrentPage() const { return SetupPages->currentIndex() + 1; }

// Fits the enabling to the boxes: the undo limit to CheckBox15, fast mode to autorecovery, the two
// saving boxes to Autosave; the profile folder row is visible only with personal settings.
void TSysForm::UpdateEnabling()
{
    Label28->setEnabled(CheckBox15->isChecked());
    SpinEdit5->setEnabled(CheckBox15->isChecked());
    CheckBox23->setEnabled(CheckBox19->isChecked());
    CheckBox7->setEnabled(CheckBox13->isChecked());
    CheckBox24->setEnabled(CheckBox13->isChecked());
    const bool personal = RadioButton2->isChecked();
    Label40->setVisible(personal);
    Edit3->setVisible(personal);
    BitBtn5->setVisible(personal);
}

void TSysForm::UpdateSignEnabling()
{
    for (QWidget *w : std::as_const(signControls_))
        w->setEnabled(CheckBox25->isChecked());
}

// Shows the sign font in the text edit itself; a size outside 1..72, such as 0, keeps the edit's
// current size.
void TSysForm::ShowSignFont()
{
    QFont f = Edit2->font();
    f.setFamily(signFontName_);
    if (signFontSize_ > 0 && signFontSize_ <= 72)
        f.setPointSize(signFontSize_);
    f.setBold(signBold_);
    f.setUnderline(signUnderline_);
    f.setItalic(signItalic_);
    Edit2->setFont(f);
}

// ---- showing ---------------------------------------------------------------------------------

void TSysForm::showEvent(QShowEvent *event)
{
    // Only a show made by the program fills the dialog, and only the first time; when the service
    // has already called FormShow, filled_ is set and this does nothing.
    QDialog::showEvent(event);
    if (!event->spontaneous() && !filled_)
        FormShow();
}

void TSysForm::FormShow()
{
    HourglassGuard wait;
    // The association page is read first, under its own RunGuarded call.
    RunGuarded([this] { ReadAssociations(); });
    // While filling_ is set, the change signals of the setters below store nothing and mark no
    // spin edit as touched.
    filling_ = true;
    const TMainSettings &s = MainSettings();
    TFractalSettings &fs = FractalSettings();
    const TFractalFormOptions &fo = FractalFormOptions();
    // 1
    ComboBox2->setCurrentIndex(IndexOf(fs.Precision, ComboBox2->count()));
    CheckBox22->setChecked(fs.AlwDefPrec);
    // The clamp affects only what is shown; the setting is replaced from the slider's position at
    // close.
    TrackBar1->setValue(std::clamp(fs.PriorityClass, 0, 4));
    // 2
    Edit6->setText(s.TempFolderSetting);
    Edit1->setText(s.StartSpot);
    // 3
    CheckBox15->setChecked(fo.UNDOenabled);
    SpinEdit5->setValue(fo.MaxUNDOlevels);
    // 4
    CheckConfProj->setChecked(ConfirmProj());
    CheckConfExit->setChecked(ConfirmExit());
    // 5: the slider shows the quality in steps of 5; the quality stays until it moves.
    TrackBar2->setValue(fs.JpegQuality / 5);
    CheckBox1->setChecked(fs.JpegProgressive);
    ComboBox3->setCurrentIndex(IndexOf(fs.GIFcolorreduction, ComboBox3->count()));
    ComboBox4->setCurrentIndex(IndexOf(fs.GIFdithering, ComboBox4->count()));
    // 6: a level outside 1..100 is clamped as soon as it is shown.
    fs.AntialiasingLevel = std::clamp(fs.AntialiasingLevel, 1, 100);
    ScrollBar1->setValue(fs.AntialiasingLevel);
    StaticText1->setText(QString::asprintf("%4.2f", fs.AntialiasingLevel * 0.01));
    // 7
    int size = -1;
    for (int i = 0; i < static_cast<int>(kImageSizes.size()); ++i)
        if (DefaultImageWidth == kImageSizes[i] && DefaultImageHeight == kImageSizes[i])
            size = i + 1;
    ComboBox1->setCurrentIndex(FRSSize() ? 0 : size);
    CheckBox3->setChecked(s.QuickFR3);
    ComboBox5->setVisible(s.QuickFR3);
    Label19->setVisible(s.QuickFR3);
    int quick = -1;
    for (int i = 0; i < static_cast<int>(kQuickCounts.size()); ++i)
        if (kQuickCounts[i] == s.QuickFR3iter)
            quick = i;
    // A stored count that is not in kQuickCounts leaves no item selected.
    ComboBox5->setCurrentIndex(quick);
    CheckBox18->setChecked(s.AskSpotSave);
    CheckBox21->setChecked(s.AntiAliasing);
    cFormat->setCurrentIndex(IndexOf(SpotNameFormat, cFormat->count()));
    CheckBox26->setChecked(AssignImgNameToSpot);
    // 8
    CheckBox19->setChecked(fo.AutoRecovery);
    CheckBox23->setChecked(fo.FastSaving);
    // 10
    const TSignOptions &g = DefaultSignOptions;
    CheckBox25->setChecked(g.Enabled);
    Edit2->setText(g.Text);
    signFontName_ = g.FontName;
    signFontSize_ = g.FontSize;
    signBold_ = g.Bold;
    signUnderline_ = g.Underline;
    signItalic_ = g.Italic;
    ShowSignFont();
    Shape3->SetColor(ColorValueToQColor(g.FontColor));
    // Auto-exclusive buttons cannot be unchecked directly, so exclusivity is lifted for each
    // uncheck; a stored position outside 0..5 then leaves every radio unchecked.
    for (QRadioButton *r : SignPositions)
        r->setAutoExclusive(false), r->setChecked(false), r->setAutoExclusive(true);
    if (g.Position >= 0 && g.Position < 6)
        SignPositions[g.Position]->setChecked(true);
    // Brush style 0 is transparent, 1 solid; any other stored style shows no selection.
    ComboBox9->setCurrentIndex(IndexOf(g.BrushStyle, 2));
    Shape2->SetColor(ColorValueToQColor(g.BrushColor));
    SpinEdit6->setValue(g.ImageWidth);
    ComboBox8->setCurrentIndex(s.SignDefaultVal ? 0 : 1);
    UpdateSignEnabling();
    // 11
    RadioButton2->setChecked(MultiUsers);
    RadioButton1->setChecked(!MultiUsers);
    Edit3->setText(ProfileFolder);
    CheckBox13->setChecked(Autosave());
    CheckBox7->setChecked(SaveLastPos());
    CheckBox24->setChecked(SaveToolbars());
    ShowHintsBox->setChecked(s.ShowHints);
    // 12
    RxSpinEdit1->setValue(DecimalDigits);
    CheckBox2->setChecked(fo.BitmapBkgr);
    Edit4->setText(s.Wallpapers);
    Edit5->setText(fo.Wallpapers2);
    CheckBox27->setChecked(s.WheelForZoom);
    CheckBox28->setChecked(s.WheelForNumbers);
    // The live window list's height is preferred; the stored height is used only when the host has
    // no window list.
    WndListHeight->setValue(host_.WindowList ? host_.WindowList->MaxVisibleItems() : s.WndListHeight);
    Shape1->SetColor(ColorValueToQColor(s.WndListColor));
    // 13
    const int shifts[4] = {s.Shift, s.CtrlShift, s.ShiftShift, s.AltShift};
    for (int i = 0; i < 4; ++i)
        ShiftEdits[i]->setValue(shifts[i]);
    const int zooms[3] = {s.dblClick, s.dblCtrl, s.dblShift};
    for (int i = 0; i < 3; ++i)
        ZoomBoxes[i]->setCurrentIndex(IndexOf(zooms[i], ZoomBoxes[i]->count()));
    // 14
    CheckBox5->setChecked(s.PersistentBlock);
    CheckBox6->setChecked(s.ProportionalBlock);
    CheckBox16->setChecked(s.OutgoingBlock);
    ComboBox7->setCurrentIndex(IndexOf(s.BlockDrawMode, ComboBox7->count()));
    CheckBox17->setChecked(s.CrossedBlock);
    UpdateEnabling();
    // filled_ is set before the touched flags are reset, and filling_ is cleared last, so none of
    // the setValue calls above counts as a user's change.
    filled_ = true;
    for (QSpinBox *spin : {SpinEdit5, SpinEdit6, RxSpinEdit1, WndListHeight, ShiftEdits[0], ShiftEdits[1], ShiftEdits[2], ShiftEdits[3]})
        spin->setProperty(kTouched, false);
    filling_ = false;
}

// ---- closing ---------------------------------------------------------------------------------

void TSysForm::done(int result)
{
    // closing_ makes a done() that arrives while FormClose is still running return at once.
    if (closing_)
        return;
    closing_ = true;
    // When FormClose fails the dialog stays open and may be closed again.
    const bool closed = FormClose();
    closing_ = false;
    if (closed)
        QDialog::done(result);
}

bool TSysForm::FormClose()
{
    // Never store controls that were not filled from the settings.
    if (!filled_)
        FormShow();
    // The numbered steps below write the controls back to the same settings objects FormShow read
    // from.
    TMainSettings &s = MainSettings();
    TFractalSettings &fs = FractalSettings();
    TFractalFormOptions &fo = FractalFormOptions();
    // 1
    Autosave() = CheckBox13->isChecked();
    SaveLastPos() = CheckBox7->isChecked();
    SaveToolbars() = CheckBox24->isChecked();
    // 2
    DecimalDigits = Kept(RxSpinEdit1, DecimalDigits);
    UpdateFloatFormat();
    // 3
    fs.SetPriorityClass(TrackBar1->value());
    // 4
    s.Wallpapers = Edit4->text();
    fo.Wallpapers2 = Edit5->text();
    // 5
    int *shifts[4] = {&s.Shift, &s.CtrlShift, &s.ShiftShift, &s.AltShift};
    for (int i = 0; i < 4; ++i)
        *shifts[i] = Kept(ShiftEdits[i], *shifts[i]);
    // 6
    s.AskSpotSave = CheckBox18->isChecked();
    s.AntiAliasing = CheckBox21->isChecked();
    // Chosen keeps the stored format while cFormat has no selection, as it does after a stored
    // value outside its items.
    SpotNameFormat = Chosen(cFormat, SpotNameFormat);
    AssignImgNameToSpot = CheckBox26->isChecked();
    // 7
    fs.AlwDefPrec = CheckBox22->isChecked();
    fs.GIFdithering = Chosen(ComboBox4, fs.GIFdithering);
    fs.GIFcolorreduction = Chosen(ComboBox3, fs.GIFcolorreduction);
    // 8: an empty folder keeps the profile folder in use (the settings never go to the
    // working folder).
    MultiUsers = RadioButton2->isChecked();
    if (!MultiUsers)
        ProfileFolder = DefaultProfileFolder();
    else if (!Edit3->text().isEmpty())
        ProfileFolder = WithSlash(Edit3->text());
    // 9
    fo.AutoRecovery = CheckBox19->isChecked();
    fo.FastSaving = CheckBox23->isChecked();
    // 10
    s.WndListHeight = Kept(WndListHeight, s.WndListHeight);
    // The swatch colour is converted to the stored integer colour value.
    s.WndListColor = static_cast<int>(QColorToColorValue(Shape1->Color()));
    if (host_.WindowList) {
        // A stored height Kept outside the spin range may be negative; it is raised to 0 before
        // reaching the list.
        host_.WindowList->SetMaxVisibleItems(std::max(s.WndListHeight, 0));
        QPalette pal = host_.WindowList->palette();
        pal.setColor(QPalette::Base, ColorValueToQColor(s.WndListColor));
        host_.WindowList->setPalette(pal);
    }
    // 11
    s.PersistentBlock = CheckBox5->isChecked();
    s.ProportionalBlock = CheckBox6->isChecked();
    s.OutgoingBlock = CheckBox16->isChecked();
    s.CrossedBlock = CheckBox17->isChecked();
    int *zooms[3] = {&s.dblClick, &s.dblCtrl, &s.dblShift};
    for (int i = 0; i < 3; ++i)
        *zooms[i] = Chosen(ZoomBoxes[i], *zooms[i]);
    // 12: the folder chosen for temporary files holds a private folder of this user, which
    // is the one used.
    s.TempFolderSetting = Edit6->text();
    {
        // An empty result stays empty; anything else ends with '/' before it goes to both
        // TempFolder and fo.TempFolder.
        QString folder = EffectiveTempFolder(s.TempFolderSetting);
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        TempFolder = folder;
        fo.TempFolder = folder;
    }
    fo.UNDOenabled = CheckBox15->isChecked();
    fo.MaxUNDOlevels = Kept(SpinEdit5, fo.MaxUNDOlevels);
    StartSpot() = Edit1->text();
    s.BlockDrawMode = Chosen(ComboBox7, s.BlockDrawMode);
    s.WheelForZoom = CheckBox27->isChecked();
    s.WheelForNumbers = CheckBox28->isChecked();
    // 13
    TSignOptions &g = DefaultSignOptions;
    // The sign is read from the controls once; only the fields named below are copied into
    // DefaultSignOptions, and the image width is taken through Kept instead.
    const TSignOptions sign = SignFromControls();
    g.Text = sign.Text;
    g.FontName = sign.FontName;
    g.FontSize = sign.FontSize;
    g.FontColor = sign.FontColor;
    g.Bold = sign.Bold;
    g.Underline = sign.Underline;
    g.Italic = sign.Italic;
    // Item 0, "Checked", makes the "Put sign" box of the image save dialog checked by default.
    s.SignDefaultVal = ComboBox8->currentIndex() == 0;
    g.Position = sign.Position;
    g.BrushStyle = sign.BrushStyle;
    g.BrushColor = sign.BrushColor;
    g.ImageWidth = Kept(SpinEdit6, g.ImageWidth);
    g.Enabled = CheckBox25->isChecked();
    // 14
    s.SystemFormLeft = StoredPlace(this).x();
    s.SystemFormTop = StoredPlace(this).y();
    ConfirmProj() = CheckConfProj->isChecked();
    ConfirmExit() = CheckConfExit->isChecked();
    // 15: a failed write ends here; the dialog stays open and nothing is broadcast.
    if (Autosave() && host_.SaveSettings) {
        HourglassGuard wait;
        if (!RunGuarded([this] { host_.SaveSettings(); }))
            return false;
    }
    // 16
    if (host_.Broadcast)
        host_.Broadcast(UM_RECOLOR);
    return true;
}

// Starts from DefaultSignOptions, so fields without a control keep their default; used by
// PreviewSign and FormClose.
TSignOptions TSysForm::SignFromControls() const
{
    TSignOptions sign = DefaultSignOptions;
    // The text is cut to 255 characters, the same limit as the edit's maximum length.
    sign.Text = Edit2->text().left(255);
    sign.FontName = signFontName_;
    sign.FontSize = signFontSize_;
    sign.Bold = signBold_;
    sign.Underline = signUnderline_;
    sign.Italic = signItalic_;
    sign.FontColor = static_cast<int>(QColorToColorValue(Shape3->Color()));
    // The last checked radio gives the position; with none checked the default's position stays.
    for (int i = 0; i < 6; ++i)
        if (SignPositions[i]->isChecked())
            sign.Position = i;
    // The brush style stays as in the defaults while ComboBox9 has no selection.
    sign.BrushStyle = Chosen(ComboBox9, sign.BrushStyle);
    sign.BrushColor = static_cast<int>(QColorToColorValue(Shape2->Color()));
    return sign;
}

// ---- choosers --------------------------------------------------------------------------------

void TSysForm::ChooseTempFolder()
{
    // An empty answer, as from a cancelled chooser, leaves the edit unchanged.
    const QString folder = prompts().folderName(QStringLiteral("Folder for temporary files"), Edit6->text());
    if (folder.isEmpty())
        return;
    Edit6->setText(WithSlash(folder));
}

void TSysForm::ChooseProfileFolder()
{
    const QString folder = prompts().folderName(QStringLiteral("Your personal profile folder"), Edit3->text());
    if (folder.isEmpty())
        return;
    Edit3->setText(WithSlash(folder));
}

namespace {

// Opens the file chooser at the current path's folder with its file name; without a current path
// it opens at the program folder. The file must exist.
QString ChooseFile(const QString &current, const QString &filter, const QString &caption, const QString &suffix)
{
    FileRequest r;
    r.caption = caption;
    r.filter = filter;
    r.defaultSuffix = suffix;
    r.mustExist = true;
    if (current.isEmpty()) {
        r.folder = ProgramFolder();
    } else {
        const QFileInfo info(current);
        r.folder = info.path();
        r.fileName = info.fileName();
    }
    // The chosen path keeps its case: file names differ by case here.
    return prompts().openFileName(r);
}

} // namespace

void TSysForm::ChooseStartSpot()
{
    const QString path = ChooseFile(Edit1->text(), QStringLiteral("Fractal spots (*.frs *.fri)"),
                                    QStringLiteral("Open fractal spot"), QStringLiteral("frs"));
    if (!path.isEmpty())
        Edit1->setText(path);
}

void TSysForm::ChooseWallpaper(int tag)
{
    // Tag 1 is the main window's wallpaper (Edit4); any other tag edits the child window wallpaper
    // (Edit5).
    QLineEdit *edit = tag == 1 ? Edit4 : Edit5;
    const QString path = ChooseFile(edit->text(), QStringLiteral("Bitmap files (*.bmp)"),
                                    QStringLiteral("Open bitmap for wallpaper"), QStringLiteral("bmp"));
    if (!path.isEmpty())
        edit->setText(path);
}

void TSysForm::ChooseSignFont()
{
    QFontDialog dialog(Edit2->font(), this);
    // The dialog starts from the edit's font, which ShowSignFont keeps equal to the sign font.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const QFont f = dialog.currentFont();
    signFontName_ = f.family();
    // A font given in pixels reports a point size of -1, so the previous size is kept.
    if (f.pointSize() > 0)
        signFontSize_ = f.pointSize();
    signBold_ = f.bold();
    signUnderline_ = f.underline();
    signItalic_ = f.italic();
    ShowSignFont();
}

void TSysForm::PreviewSign()
{
    // Without a host callback, or with no active fractal window, a message replaces the preview.
    if (!host_.HasActiveWindow || !host_.HasActiveWindow()) {
        ShowMessage(QStringLiteral("No fractal window to preview the signature !"));
        return;
    }
    if (host_.PreviewSign)
        host_.PreviewSign(SignFromControls());
}

// ---- page 9 ----------------------------------------------------------------------------------

void TSysForm::ReadAssociations()
{
    // The state is read from the associations object for every kind at once.
    const auto state = associations_->ReadState();
    int checked = 0;
    for (int k = 0; k < kAssociationKinds; ++k) {
        const TAssociationState &s = state[k];
        // A registered kind is shown checked and disabled, so it cannot be unticked here; Clear
        // associations is the way to remove it.
        AssocBoxes[k]->setEnabled(!s.Registered);
        AssocBoxes[k]->setChecked(s.Registered);
        AssocLabels[k]->setText(s.Label);
        AssocImages[k]->setPixmap(s.Icon.isNull() ? QPixmap() : QPixmap::fromImage(s.Icon));
        if (s.Registered)
            ++checked;
    }
    // Set is enabled while some kind is still unregistered, Clear while any kind is registered;
    // with one kind of several registered both are enabled.
    Button1->setEnabled(checked < kAssociationKinds);
    Button2->setEnabled(checked > 0);
}

void TSysForm::SetAssociations()
{
    // checked[k] collects the check boxes in kind order, and any records whether at least one of
    // them is ticked.
    std::array<bool, kAssociationKinds> checked{};
    bool any = false;
    for (int k = 0; k < kAssociationKinds; ++k)
        any |= checked[k] = AssocBoxes[k]->isChecked();
    if (!any) {
        ShowMessage(QStringLiteral("Nothing is choosen for association !"));
        return;
    }
    {
        HourglassGuard wait;
        // If Set throws, the page is read again to show the real state and the exception goes on
        // to the caller's RunGuarded, so the success message is not shown.
        try {
            associations_->Set(checked);
        } catch (...) {
            ReadAssociations();
            throw;
        }
        ReadAssociations();
    }
    prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Now file associations updated !"),
                      PromptIcon::Information, PromptButtons::Ok);
}

void TSysForm::ClearAssociations()
{
    {
        HourglassGuard wait;
        // Unlike Set, Clear has no catch here, so a throw leaves the page showing the previous
        // state.
        associations_->Clear();
        ReadAssociations();
    }
    prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Now file associations deleted !"),
                      PromptIcon::Information, PromptButtons::Ok);
}

// number is 1-based, as eventFilter passes k + 1; anything outside 1..kAssociationKinds is
// ignored.
void TSysForm::ChooseAssociationIcon(int number)
{
    if (number < 1 || number > kAssociationKinds)
        return;
    TSelectIconForm chooser(this);
    // The chooser starts at the icon module currently used for associations.
    chooser.Edit1->setText(associations_->IconModule());
    if (RunModal(chooser) != QDialog::Accepted)
        return;
    const QString module = chooser.Edit1->text();
    const int index = chooser.ScrollBar1->value();
    // The icon is read only when the module holds more than index icons; otherwise a null image is
    // passed to ChooseIcon and the shown image is not changed.
    const QImage picture = TSelectIconForm::CountIcons(module) > index ? TSelectIconForm::ReadIcon(module, index) : QImage();
    if (associations_->ChooseIcon(number - 1, module, index, picture) && !picture.isNull())
        AssocImages[number - 1]->setPixmap(QPixmap::fromImage(picture));
}

// ---- registration ----------------------------------------------------------------------------

namespace {

// The registered preferences service: each request builds a new dialog for the given parent.
class TPreferencesService : public IPreferencesDialog
{
public:
    void ShowPreferences(QWidget *parent) override
    {
        // Creating and filling the dialog runs under the hourglass; the guard's scope ends before
        // the modal run, so the cursor is restored while the dialog waits.
        std::unique_ptr<TSysForm> form;
        {
            HourglassGuard wait;
            form = std::make_unique<TSysForm>(parent, MainWindowSysFormHost(parent));
            // Filling here sets filled_, so the showEvent of the modal run does not fill again.
            form->FormShow();
        }
        // The dialog is destroyed when ShowPreferences returns, after done() has stored the
        // settings.
        RunModal(*form);
    }
};

} // namespace

void RegisterPreferences()
{
    // Registers one shared service instance under IPreferencesDialog.
    RegisterService<IPreferencesDialog>(std::make_shared<TPreferencesService>());
}
