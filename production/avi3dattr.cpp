/*
 * Provides two modal clip dialogs that feed TAVISetup. TAVI3Dattr reads two attractor files
 * through ReadAttractorMorphFile and keeps their types and coefficient blocks in Type1/Type2 and
 * Block1/Block2. It refuses a pair of different types, and on Ok it copies the frames, blocks,
 * types and ping-pong choice into a new setup of kind akAttractor. TAVI3Dattr2 offers eight
 * mutually exclusive direction buttons and on Ok passes its kind and the chosen direction to a
 * setup. The rotation dialog's position lives in a function-local static between openings and is
 * written back by the destructor.
 */
#include "production/avi3dattr.h"

#include "app/captionwidth.h"
#include "app/screenplace.h"
#include "engine/customfractal.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "production/avisetup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// Where the rotation dialog was closed last (kept for the program's run).
QPoint &RotationDialogPlace()
{
    // Stays at (0,0) until the first rotation dialog has been destroyed.
    static QPoint place(0, 0);
    return place;
}

void SetEditStyle(QLabel *label, QLineEdit *edit, bool active)
{
    // Active gives a bold caption and red edit text; inactive makes the caption non-bold and
    // clears the edit's style sheet.
    QFont f = label->font();
    f.setBold(active);
    label->setFont(f);
    edit->setStyleSheet(active ? QStringLiteral("color: red;") : QString());
}

} // namespace

TAttractorMorphFile ReadAttractorMorphFile(const QString &fileName)
{
    // A path that is not an existing regular file throws before any key is read.
    if (!QFileInfo(fileName).isFile())
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(fileName).toStdString());
    const IniFile ini(fileName);
    TAttractorMorphFile f;
    // A missing IFSNumber reads as 0, the same value the dialog uses for "no file chosen", so such
    // a file passes every type comparison.
    f.Type = ini.readInteger(QStringLiteral("Fractal"), QStringLiteral("IFSNumber"), 0);
    const QString attract = QStringLiteral("Attract");
    // Five rows are read. Each row fills slots 0..11 from the keys A<row><two-digit column> and
    // slot 14 from P<row>. For row 1, column 5 the key is A105, and for row 3, column 12 it is
    // A312. Slots 12 and 13 keep the value of the default-constructed block.
    for (int n = 1; n <= 5; ++n) {
        auto &row = f.Block[static_cast<size_t>(n - 1)];
        for (int k = 1; k <= 12; ++k)
            row[static_cast<size_t>(k - 1)] =
                ini.readSingleStrict(attract, QStringLiteral("A%1%2").arg(n).arg(k, 2, 10, QLatin1Char('0')), 0);
        row[14] = ini.readSingleStrict(attract, QStringLiteral("P%1").arg(n), 0);
    }
    return f;
}

// ---- TAVI3Dattr -----------------------------------------------------------------------------------------

TAVI3Dattr::TAVI3Dattr(QWidget *owner, TCustomFractal *document, QWidget *parent)
    : QDialog(parent), owner_(owner), document_(document)
{
    setWindowTitle(QStringLiteral("Transformation of the first attractor into the second"));
    auto *layout = new QVBoxLayout(this);
    auto *warning = new QLabel(QStringLiteral("Warning !"), this);
    warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    layout->addWidget(warning);
    auto *text = new QLabel(
        QStringLiteral("1. The transformation of the first attractor into another is possible only if both "
                       "attractors        have the same type. If the mistake - will be given the appropriate "
                       "message.\r\n2. Besides, the intermediate conditions can be not an attractors (black "
                       "screen)."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *grid = new QGridLayout;
    auto fileRow = [&](int row, const QString &caption, QLineEdit *&edit, QLabel *&label, const QString &hint,
                       int tag) {
        label = new QLabel(caption, this);
        edit = new QLineEdit(this);
        label->setBuddy(edit);
        // Both edits are filtered so that focus moving into them can highlight the active one (see
        // eventFilter).
        edit->installEventFilter(this);
        auto *browse = new QPushButton(QStringLiteral("..."), this);
        browse->setToolTip(hint);
        browse->setMaximumWidth(32);
        // Tag 1 loads the first attractor and tag 2 the second; the whole choose-and-load step
        // runs inside RunGuarded.
        connect(browse, &QPushButton::clicked, this, [this, tag] { RunGuarded([&] { ChooseFile(tag); }); });
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(browse, row, 2);
    };
    fileRow(0, QStringLiteral("&1st file:"), Edit1, label1_, QStringLiteral("Load first FR3 file"), 1);
    fileRow(1, QStringLiteral("&2nd file:"), Edit2, label2_, QStringLiteral("Load second FR3 file"), 2);
    auto *framesLabel = new QLabel(QStringLiteral("&Frame count:"), this);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(5, 999);
    SpinEdit1->setSingleStep(5);
    SpinEdit1->setValue(10);
    framesLabel->setBuddy(SpinEdit1);
    grid->addWidget(framesLabel, 2, 0);
    grid->addWidget(SpinEdit1, 2, 1);
    auto *iterLabel = new QLabel(QStringLiteral("&Iterations:"), this);
    ComboBox1 = new QComboBox(this);
    for (const char *v : {"10 000", "25 000", "50 000", "100 000", "200 000", "300 000", "500 000", "1 000 000",
                          "2 000 000", "3 000 000", "5 000 000", "10 000 000", "25 000 000", "50 000 000",
                          "100 000 000"})
        ComboBox1->addItem(QStringLiteral("%1").arg(QLatin1String(v), 11));
    ComboBox1->setToolTip(QStringLiteral(
        "Changes iterations count. At a plenty of iterations the quality \r\nof the image is improved, but the time "
        "of account is increased.\r\n\r\nUse [Ctrl + Down arrow] and [Ctrl + Up arrow] keys to change\r\nvalues "
        "without mouse."));
    ComboBox1->setCurrentIndex(6); // "500 000"
    iterLabel->setBuddy(ComboBox1);
    grid->addWidget(iterLabel, 3, 0);
    grid->addWidget(ComboBox1, 3, 1);
    layout->addLayout(grid);
    CheckBox1 = new QCheckBox(QStringLiteral("Make &ping-pong clip"), this);
    layout->addWidget(CheckBox1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { Ok(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    adjustSize();
    // The dialog is sized to its contents and then centred on the primary screen's available area;
    // without a primary screen it stays where Qt places it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAVI3Dattr::ChooseFile(int tag)
{
    FileRequest r;
    r.caption = QStringLiteral("Select 3D-attractor file");
    r.filter = QStringLiteral("3D attractor files (*.fr3)");
    r.defaultSuffix = QStringLiteral("fr3");
    // The chooser opens in the folder of the last loaded file and allows only existing files;
    // cancelling returns an empty name and changes nothing.
    r.folder = folder_;
    r.mustExist = true;
    const QString name = prompts().openFileName(r);
    if (!name.isEmpty())
        LoadFile(tag, name);
}

void TAVI3Dattr::LoadFile(int tag, const QString &fileName)
{
    // The whole file first: a damaged one changes nothing.
    const TAttractorMorphFile f = ReadAttractorMorphFile(fileName);
    const QString different = QStringLiteral("First and Second attractors have different type !");
    if (tag == 1) {
        // If a new first file's type differs from an already loaded second, the second is
        // discarded before the first is taken, so the pair never holds two types. For example,
        // with Type2 = 3, a first file of type 5 leaves Type1 = 5, Type2 = 0 and an empty second
        // edit, and then shows the warning.
        const bool dropSecond = Type2 > 0 && f.Type != Type2;
        if (dropSecond) {
            Type2 = 0;
            Block2 = TAttractorMorphBlock{};
            Edit2->clear();
        }
        Type1 = f.Type;
        Block1 = f.Block;
        Edit1->setText(fileName);
        Edit1->setEnabled(true);
        if (dropSecond)
            ShowMessage(different);
    } else {
        // Any tag other than 1 is taken as the second file. It must match an already loaded first
        // file, and on a mismatch nothing changes. With no first file yet (Type1 is 0), any type
        // is accepted.
        if (Type1 > 0 && f.Type != Type1) {
            ShowMessage(different);
            return;
        }
        Type2 = f.Type;
        Block2 = f.Block;
        Edit2->setText(fileName);
        Edit2->setEnabled(true);
    }
    // Only a successful load moves the browse folder.
    folder_ = QFileInfo(fileName).absolutePath();
}

bool TAVI3Dattr::Ok()
{
    // Both edits must hold text; otherwise an error is shown. Nothing in this method closes the
    // dialog, whether it succeeds or not.
    if (Edit1->text().isEmpty()) {
        ShowError(QStringLiteral("First attractor not selected !"));
        return false;
    }
    if (Edit2->text().isEmpty()) {
        ShowError(QStringLiteral("Second attractor not selected !"));
        return false;
    }
    if (!document_)
        return false;
    // The setup is owned here and destroyed when this method returns, after its modal run.
    std::unique_ptr<TAVISetup> setup(TAVISetup::CreateForFractal(owner_, document_));
    setup->EnableMask = 3;
    setup->AnimationKind = akAttractor;
    // The frame count goes both to the setup and to the morph inputs.
    setup->SetFrameCount(SpinEdit1->value());
    setup->Inputs.MorphFrom = Block1;
    setup->Inputs.MorphTo = Block2;
    setup->Inputs.MorphTypeFrom = Type1;
    setup->Inputs.MorphTypeTo = Type2;
    setup->Inputs.MorphFrames = SpinEdit1->value();
    setup->Inputs.MorphPingPong = CheckBox1->isChecked();
    RunModal(*setup);
    return true;
}

bool TAVI3Dattr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 || watched == Edit2) {
        if (event->type() == QEvent::FocusIn) {
            auto *edit = static_cast<QLineEdit *>(watched);
            // Tabbing into an empty edit passes focus straight on to the next control. A filled
            // edit is highlighted and the other edit is un-highlighted.
            if (edit->text().trimmed().isEmpty()) {
                focusNextChild();
            } else {
                const bool first = edit == Edit1;
                SetEditStyle(label1_, Edit1, first);
                SetEditStyle(label2_, Edit2, !first);
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving either edit clears both highlights.
            SetEditStyle(label1_, Edit1, false);
            SetEditStyle(label2_, Edit2, false);
        }
    }
    // The base class's answer is returned, so the edits still receive their focus events.
    return QDialog::eventFilter(watched, event);
}

// ---- TAVI3Dattr2 ----------------------------------------------------------------------------------------

TAVI3Dattr2::TAVI3Dattr2(int32_t kind, TCustomFractal *document, QWidget *owner, QWidget *parent)
    : QDialog(parent), kind_(kind), document_(document), owner_(owner)
{
    setWindowTitle(QStringLiteral("Rotation clip setup"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("Choose direction:"), this);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(caption);
    auto *pad = new QGridLayout;
    struct Place
    {
        const char *name, *glyph;
        int row, column;
    };
    // Each entry gives a button's object name, its arrow glyph and its cell in a 3x3 pad whose
    // centre stays empty. The array index is the direction number that Direction returns: index 0,
    // for example, is the left arrow at row 1, column 0.
    static const Place places[8] = {{"SpeedButton3", "\u2190", 1, 0}, {"SpeedButton12", "\u2193", 2, 1},
                                    {"SpeedButton11", "\u2191", 0, 1}, {"SpeedButton4", "\u2192", 1, 2},
                                    {"SpeedButton5", "\u2198", 2, 2},  {"SpeedButton2", "\u2197", 0, 2},
                                    {"SpeedButton1", "\u2196", 0, 0},  {"SpeedButton6", "\u2199", 2, 0}};
    for (int d = 0; d < 8; ++d) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(places[d].name));
        b->setText(QString::fromUtf8(places[d].glyph));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setMinimumSize(36, 36);
        pad->addWidget(b, places[d].row, places[d].column);
        buttons_[d] = b;
        // At most one down; pressing the down one again leaves all up.
        connect(b, &QToolButton::toggled, this, [this, b](bool on) {
            // Only a press acts here. Unchecking the other buttons fires their toggled(false),
            // which returns at once.
            if (!on)
                return;
            for (QToolButton *other : buttons_)
                if (other && other != b)
                    other->setChecked(false);
        });
    }
    layout->addLayout(pad);
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { Ok(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    KeepCaptionWhole(this);
    // Restores the place where the last rotation dialog was closed; the destructor stores the new
    // place.
    RestorePlace(this, RotationDialogPlace());
}

TAVI3Dattr2::~TAVI3Dattr2()
{
    // Stored on every destruction, whether the dialog was accepted or cancelled.
    RotationDialogPlace() = StoredPlace(this);
}

int32_t TAVI3Dattr2::Direction() const
{
    // Returns the first checked button in index order, which is the chosen one since at most one
    // is down; with none down the result is 0, the same number as index 0.
    for (int d = 0; d < 8; ++d)
        if (buttons_[d]->isChecked())
            return d;
    return 0;
}

QToolButton *TAVI3Dattr2::DirectionButton(int direction) const
{
    // Out-of-range directions give nullptr instead of reading past the eight buttons.
    return direction >= 0 && direction < 8 ? buttons_[direction] : nullptr;
}

void TAVI3Dattr2::Ok()
{
    if (!document_)
        return;
    std::unique_ptr<TAVISetup> setup(TAVISetup::CreateForFractal(owner_, document_));
    setup->EnableMask = 3;
    setup->AnimationKind = kind_;
    setup->Direction = Direction();
    // The direction is written to the setup and mirrored into its inputs.
    setup->Inputs.Direction = setup->Direction;
    RunModal(*setup);
}
