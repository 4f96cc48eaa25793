/*
 * Runs the image size dialog, and keeps the rules it applies in free functions. RunImageSizeDialog
 * passes the size in through NewWidth and NewHeight. FormShow fills the two editable combos from
 * the [ImageSize] lists of fractal.ini and places the window. Leaving a field clamps it and, with
 * the aspect box on, rewrites the other field from AspectRatio. Confirm checks the size and closes
 * with 1 or 10, and every close goes through done, whose FormClose saves the lists and the
 * position.
 */
#include "app/fracsize.h"

#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

// FormShow reads this to set the box, and Confirm writes it, even when Confirm then refuses the
// size.
bool KeepAspect = true;

// Picks the unit by thresholds and divides by its power of 1024; %6.2f pads to six characters and
// trimmed() drops the padding. For 1920 x 1080 x 3 = 6220800 bytes the Mb branch gives 5.93, so
// "5.93 Mb".
QString BitmapSizeText(qint64 bytes)
{
    QString text;
    if (bytes > 1073741824LL)
        text = QString::asprintf("%6.2f Gb", static_cast<double>(bytes) / 1073741824.0);
    else if (bytes >= 1048577LL)
        text = QString::asprintf("%6.2f Mb", static_cast<double>(bytes) / 1048576.0);
    else if (bytes <= 1024)
        text = QStringLiteral("%1 b").arg(bytes);
    else
        text = QString::asprintf("%6.2f Kb", static_cast<double>(bytes) / 1024.0);
    return text.trimmed();
}

// Surrounding spaces are ignored; an empty field or any text toInt rejects gives nothing.
std::optional<int> SideOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString BitmapSizeTextOf(const QString &width, const QString &height)
{
    const auto w = SideOf(width), h = SideOf(height);
    if (!w || !h)
        return QStringLiteral("?");
    // 64-bit: five-digit sides typed before the cap applies stay exact.
    return BitmapSizeText(static_cast<qint64>(*w) * *h * 3);
}

// Runs when a field is left: an empty or non-numeric field becomes 0, and 20000 becomes 12000; 0
// stays here until Confirm refuses it.
int ClampedSide(const QString &text)
{
    const auto v = SideOf(text);
    if (!v)
        return 0;
    return *v > kMaxImageSide ? kMaxImageSide : *v;
}

// std::nearbyint in the default rounding mode goes to the nearest integer, halves to even. At 640
// / 480 = 1.333..., a width of 800 gives 600. A zero, negative or NaN ratio fails the test and
// gives 0.
int HeightForWidth(int width, long double aspect)
{
    if (!(aspect > 0))
        return 0;
    return static_cast<int>(std::nearbyint(static_cast<long double>(width) / aspect));
}

// Multiplies rather than divides, so the ratio is not checked; a height of 600 at 1.333... gives
// 800.
int WidthForHeight(int height, long double aspect)
{
    return static_cast<int>(std::nearbyint(static_cast<long double>(height) * aspect));
}

// Each side is divided by 1024 first, in double: 3000 x 2000 gives 2.93 x 1.95 x 3 = 17.17,
// rounded to 17.
int BigSizeMegabytes(int width, int height)
{
    return static_cast<int>(std::nearbyint(width / 1024.0 * height / 1024.0 * 3.0));
}

// The text is put in front before the loop, so of two equal entries the old one is dropped;
// entries are compared exactly after trimming. With {"640", "800"} and " 800 " the result is
// {"800", "640"}.
QStringList RememberedList(const QStringList &list, const QString &text)
{
    QStringList all;
    all << text.trimmed() << list;
    QStringList out;
    for (const QString &entry : all) {
        const QString e = entry.trimmed();
        if (!e.isEmpty() && !out.contains(e))
            out << e;
    }
    return out;
}

// ---- the dialog ----------------------------------------------------------------------------

namespace {

QString IniPath()
{
    return ProfileFolder + QStringLiteral("fractal.ini");
}

// Reads prefix + "ItemsCount", then prefix + "Item1" onwards in [ImageSize], never more than 1000
// entries; an entry that reads as 0 is skipped.
QStringList ReadList(const IniFile &ini, const QString &prefix)
{
    QStringList list;
    const int count = ini.readInteger(QStringLiteral("ImageSize"), prefix + QStringLiteral("ItemsCount"), 0);
    for (int i = 1; i <= count && i <= 1000; ++i) {
        const int v = ini.readInteger(QStringLiteral("ImageSize"), prefix + QStringLiteral("Item%1").arg(i), 0);
        if (v != 0)
            list << QString::number(v);
    }
    return list;
}

// Writes at most kSizeListMax entries, under the same 1-based keys ReadList reads.
void WriteList(IniFile &ini, const QString &prefix, const QStringList &list)
{
    ini.writeInteger(QStringLiteral("ImageSize"), prefix + QStringLiteral("ItemsCount"),
                     static_cast<int>(list.size()));
    for (int i = 0; i < list.size() && i < kSizeListMax; ++i)
        ini.writeString(QStringLiteral("ImageSize"), prefix + QStringLiteral("Item%1").arg(i + 1), list[i]);
}

QStringList Items(const QComboBox *c)
{
    QStringList list;
    for (int i = 0; i < c->count(); ++i)
        list << c->itemText(i);
    return list;
}

// NoInsert keeps typed values out of the list until FormClose adds them. Five digits at most,
// digits only, so typed text always fits an int and SideOf fails on it only when the field is
// empty.
QComboBox *SizeCombo(QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(12);
    c->lineEdit()->setMaxLength(5);
    // Only digits can be typed (backspace, Enter and Escape work as usual).
    c->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), c));
    return c;
}

} // namespace

TFracSize::TFracSize(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FracSize"));
    setWindowTitle(QStringLiteral("Image size"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    auto *grid = new QGridLayout;
    auto *wLabel = new QLabel(QStringLiteral("&Width:"), this);
    auto *hLabel = new QLabel(QStringLiteral("&Height:"), this);
    WidthCombo = SizeCombo(this);
    HeightCombo = SizeCombo(this);
    wLabel->setBuddy(WidthCombo);
    hLabel->setBuddy(HeightCombo);
    KeepAspectBox = new QCheckBox(QStringLiteral("&Keep aspect ratio"), this);
    KeepAspectBox->setChecked(true);
    SizeText = new QLabel(this);
    SizeText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SizeText->setMinimumWidth(90);
    grid->addWidget(wLabel, 0, 0);
    grid->addWidget(WidthCombo, 0, 1);
    grid->addWidget(hLabel, 1, 0);
    grid->addWidget(HeightCombo, 1, 1);
    grid->addWidget(KeepAspectBox, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bitmap size:"), this), 3, 0);
    grid->addWidget(SizeText, 3, 1);

    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    AllButton = new QPushButton(QStringLiteral("Apply selected to all images"), this);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(AllButton);
    buttons->addStretch();

    Notes = new QLabel(this);
    Notes->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Notes->setWordWrap(true);
    Notes->setText(QStringLiteral("  Special notes:\n"
                                  "\u2022 It is recommended that the width and height of the image should be "
                                  "multiple 4.\n"
                                  "\u2022 Big images (%MaxImgSize% pixels and greater) can be saved as bitmaps only "
                                  "(printable files).\n"
                                  "\u2022 Color options are disabled for images greater 1024 pixels."));

    auto *top = new QHBoxLayout;
    top->addLayout(grid);
    top->addLayout(buttons);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(Notes);
    setFixedWidth(420);

    // The F9 action sits on the dialog so its shortcut works from any field. Triggering it toggles
    // the box, whose toggled handler sets the action's check mark, so the two stay in step.
    KeepAspectItem = new QAction(QStringLiteral("Keep aspect ratio"), this);
    KeepAspectItem->setShortcut(Qt::Key_F9);
    KeepAspectItem->setCheckable(true);
    KeepAspectItem->setChecked(true);
    addAction(KeepAspectItem);
    connect(KeepAspectItem, &QAction::triggered, this, [this] { KeepAspectBox->toggle(); });
    for (QWidget *w : {static_cast<QWidget *>(WidthCombo), static_cast<QWidget *>(HeightCombo),
                       static_cast<QWidget *>(KeepAspectBox)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // Each right-click builds a menu on the stack holding the shared action, so checking it
        // there takes the same path as F9.
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &p) {
            QMenu menu;
            menu.addAction(KeepAspectItem);
            menu.exec(w->mapToGlobal(p));
        });
    }
    // The ratio is taken again from NewWidth / NewHeight, which hold the size the dialog was
    // opened with until Confirm. It is not taken from the typed fields.
    connect(KeepAspectBox, &QCheckBox::toggled, this, [this](bool on) {
        KeepAspectItem->setChecked(on);
        if (NewHeight != 0)
            AspectRatio = static_cast<long double>(NewWidth) / NewHeight;
    });
    connect(WidthCombo, &QComboBox::currentTextChanged, this, [this] { UpdateSizeText(); });
    connect(HeightCombo, &QComboBox::currentTextChanged, this, [this] { UpdateSizeText(); });
    // The combo takes the focus events and hands them to its line edit directly.
    WidthCombo->installEventFilter(this);
    HeightCombo->installEventFilter(this);
    // Confirm closes the dialog itself when the size is accepted, so a refused size leaves it
    // open.
    connect(OkButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Confirm(1); }); });
    connect(AllButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Confirm(10); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

void TFracSize::FormShow()
{
    HourglassGuard wait;
    Notes->setText(Notes->text().replace(QStringLiteral("%MaxImgSize%"), QString::number(kMaxImgSize)));
    IniFile ini(IniPath());
    int left = ini.readInteger(QStringLiteral("Options"), QStringLiteral("WSizeLeft"), 0);
    int top = ini.readInteger(QStringLiteral("Options"), QStringLiteral("WSizeTop"), 0);
    // Filled before setEditText below: adding items to an empty combo makes the first item current
    // and replaces the edit text.
    WidthCombo->clear();
    HeightCombo->clear();
    WidthCombo->addItems(ReadList(ini, QStringLiteral("W")));
    HeightCombo->addItems(ReadList(ini, QStringLiteral("H")));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        // A left past the screen width less 32 is pulled back so the dialog ends at the right
        // edge; with a 1920-wide area and the 420-wide dialog, 1900 becomes 1500. Negative values
        // become 0, and top follows the same rule with the height.
        if (left > s.width() - 32)
            left = s.width() - width();
        if (left < 0)
            left = 0;
        if (top > s.height() - 32)
            top = s.height() - height();
        if (top < 0)
            top = 0;
    }
    RestorePlace(this, QPoint(left, top));
    {
        // Blocked so the toggled handler does not run here; the ratio is set from the given size
        // just below.
        const QSignalBlocker b(KeepAspectBox);
        KeepAspectBox->setChecked(KeepAspect);
        KeepAspectItem->setChecked(KeepAspect);
    }
    // A zero height gives the ratio 1 rather than dividing by zero.
    AspectRatio = NewHeight != 0 ? static_cast<long double>(NewWidth) / NewHeight : 1;
    WidthCombo->setEditText(QString::number(NewWidth));
    HeightCombo->setEditText(QString::number(NewHeight));
    UpdateSizeText();
    WidthCombo->setFocus();
}

void TFracSize::UpdateSizeText()
{
    SizeText->setText(BitmapSizeTextOf(WidthCombo->currentText(), HeightCombo->currentText()));
}

// The clamped value goes back into the field, then, with the box on, the other side is set from
// AspectRatio: 20000 at 1.5 becomes 12000 wide and 8000 high.
void TFracSize::WidthExit()
{
    const int w = ClampedSide(WidthCombo->currentText());
    WidthCombo->setEditText(QString::number(w));
    if (KeepAspectBox->isChecked())
        HeightCombo->setEditText(QString::number(HeightForWidth(w, AspectRatio)));
    UpdateSizeText();
}

void TFracSize::HeightExit()
{
    const int h = ClampedSide(HeightCombo->currentText());
    HeightCombo->setEditText(QString::number(h));
    if (KeepAspectBox->isChecked())
        WidthCombo->setEditText(QString::number(WidthForHeight(h, AspectRatio)));
    UpdateSizeText();
}

// If no field fails to parse, any side below 1 is refused, and a side above 2048 asks first. Only
// after every check passes are NewWidth and NewHeight replaced and the dialog closed with result.
// When both fields fail to parse, the width is the one named in the error.
bool TFracSize::Confirm(int result)
{
    KeepAspect = KeepAspectBox->isChecked();
    const auto w = SideOf(WidthCombo->currentText());
    const auto h = SideOf(HeightCombo->currentText());
    if (!w || !h) {
        const QString bad = !w ? WidthCombo->currentText() : HeightCombo->currentText();
        ShowError(QStringLiteral("'%1' is not a valid integer value").arg(bad));
        return false;
    }
    // A size of 0 would reach the window as an empty image and the aspect ratio would divide
    // by zero: it is refused like a value that is not a number.
    if (*w < 1 || *h < 1) {
        ShowError(QStringLiteral("The width and the height of the image must be at least 1."));
        return false;
    }
    if (*w > kBigImageSide || *h > kBigImageSide) {
        const QString text = QStringLiteral("You have selected a very big size of the result image ! \r\n"
                                            "It is required at least %1 MB of the free virtual memory.\r\n"
                                            "Do you want to continue ?")
                                 .arg(BigSizeMegabytes(*w, *h));
        if (!AskYesNo(text))
            return false;
    }
    NewWidth = *w;
    NewHeight = *h;
    done(result);
    return true;
}

// With the width list {"640", "800"} and 1024 typed, the combo and the stored list become {"1024",
// "640", "800"}.
void TFracSize::FormClose()
{
    const QStringList widths = RememberedList(Items(WidthCombo), WidthCombo->currentText());
    const QStringList heights = RememberedList(Items(HeightCombo), HeightCombo->currentText());
    WidthCombo->clear();
    WidthCombo->addItems(widths);
    HeightCombo->clear();
    HeightCombo->addItems(heights);
    IniFile ini(IniPath());
    const QPoint place = StoredPlace(this);
    ini.writeInteger(QStringLiteral("Options"), QStringLiteral("WSizeLeft"), place.x());
    ini.writeInteger(QStringLiteral("Options"), QStringLiteral("WSizeTop"), place.y());
    WriteList(ini, QStringLiteral("W"), widths);
    WriteList(ini, QStringLiteral("H"), heights);
    ini.updateFile();
}

// Enter in a combo first clamps the field and applies the ratio, as leaving it would, then
// confirms with 1. Returning true keeps the key from being passed on. A focus leaving either combo
// runs its exit handler and then goes on to QDialog.
bool TFracSize::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == WidthCombo || watched == HeightCombo)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter takes the field as leaving it would, then works as "&Ok".
            RunGuarded([&] {
                if (watched == WidthCombo)
                    WidthExit();
                else
                    HeightExit();
                Confirm(1);
            });
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == WidthCombo)
            WidthExit();
        else if (watched == HeightCombo)
            HeightExit();
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and the title bar's close button reach here as well, through QDialog::reject. FormClose
// runs inside RunGuarded before the base class closes.
void TFracSize::done(int result)
{
    RunGuarded([this] { FormClose(); });
    QDialog::done(result);
}

// NewWidth and NewHeight must be set before FormShow, which builds the fields and the ratio from
// them. If RunGuarded reports failure for FormShow, 0 is returned unshown. Only results 1 and 10
// write the size back.
int RunImageSizeDialog(QWidget *parent, int &width, int &height)
{
    TFracSize dialog(parent);
    dialog.NewWidth = width;
    dialog.NewHeight = height;
    if (!RunGuarded([&] { dialog.FormShow(); }))
        return 0;
    const int result = RunModal(dialog);
    if (result == 1 || result == 10) {
        width = dialog.NewWidth;
        height = dialog.NewHeight;
    }
    return result;
}
