/*
 * Runs the job properties dialog for batch rendering, with thumbnail, image and additional option
 * groups. The public Data struct is what it exchanges with the caller. FormShow fills the controls
 * from Data and reads its place and the width and height lists from the ini file. done routes
 * every close through CloseQuery, which writes the controls back into Data and, with Autosave,
 * saves place and lists. UpdateControls enables each group by its check box and, while a side is
 * above 10000, forces BMP and no sign, then restores the earlier choice once sizes are small
 * again. The size fields accept only digits and editing keys.
 */
#include "production/joboptionsform.h"

#include "app/mainsettings.h"
#include "app/screenplace.h"
#include "engine/globals.h"
#include "engine/imagesave.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Section of the ini file holding the width and height lists.
const QString kImageSize = QStringLiteral("ImageSize");
const QString kGroupForm = QStringLiteral("GroupForm");
// Sides above this force BMP in UpdateControls.
constexpr int kMaxSize = 10000;
// At most this many entries of each size list are written back.
constexpr int kKeptItems = 11;

// Index 0..3 is the antialiasing level stored in AntiThumbL and AntiImageL, which FormShow clamps
// to that range.
QStringList AntiItems()
{
    return {QStringLiteral("None"), QStringLiteral("On 3 pixels"), QStringLiteral("On 4 pixels"),
            QStringLiteral("On 9 pixels")};
}

// Trims and ends a non-empty path with '/'. " C:/x " gives "C:/x/", and a blank path stays empty.
QString WithSlash(QString path)
{
    path = path.trimmed();
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Reads up to 1000 items named itemKey1..itemKeyN. Items that are not numbers or are 0 are
// skipped, and "0640" comes back as "640". An empty result becomes the single entry "300".
QStringList ReadSizeList(const IniFile &ini, const QString &countKey, const QString &itemKey)
{
    QStringList list;
    const int n = ini.readInteger(kImageSize, countKey, 0);
    for (int i = 1; i <= std::min(n, 1000); ++i) {
        bool ok = false;
        const int v = ini.readString(kImageSize, itemKey + QString::number(i), QString()).trimmed().toInt(&ok);
        if (ok && v != 0)
            list << QString::number(v);
    }
    if (list.isEmpty())
        list << QStringLiteral("300");
    return list;
}

QString GroupNumber(int v)
{
    // "1 000 000": blanks between groups of three digits.
    QString s = QString::number(v);
    // Blanks go in from the right every three digits. 1000000 gives "1000 000" and then "1 000
    // 000", and 10000 gives "10 000".
    for (int i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(' '));
    return s;
}

} // namespace

const QList<int> &TGroupOptForm::IterationCounts()
{
    // 17 counts, so combo indexes 0..16 map to these entries in order.
    static const QList<int> v = {10000,    25000,    50000,    100000,    200000,    300000,
                                 500000,   1000000,  2000000,  3000000,   5000000,   10000000,
                                 25000000, 50000000, 100000000, 200000000, 500000000};
    return v;
}

// Returns the index of the first bound the count does not exceed. 20000 passes 15000 and stops at
// 30000, which is index 1, 25000. Counts above 450000000, and negative counts, give 16.
int TGroupOptForm::IterationIndex(int count)
{
    static const int upper[] = {15000,   30000,    75000,    150000,   250000,   400000,
                                750000,  1500000,  2500000,  4000000,  7500000,  15000000,
                                30000000, 75000000, 150000000, 450000000};
    if (count < 0)
        return 16;
    for (int i = 0; i < 16; ++i)
        if (count <= upper[i])
            return i;
    return 16;
}

int TGroupOptForm::SizeFromText(const QString &text)
{
    bool ok = false;
    // The leading "0" makes blank text 0 rather than a failure. Other non-numbers such as "abc" or
    // "-5" fail and give 300.
    const int v = (QStringLiteral("0") + text.trimmed()).toInt(&ok);
    return ok ? v : 300;
}

// Trimmed text comes first, then the trimmed items in order, without blanks or repeats. Items
// {"300", "640"} with text "640" give {"640", "300"}.
QStringList TGroupOptForm::PutFirst(const QStringList &items, const QString &text)
{
    QStringList out;
    const QString first = text.trimmed();
    if (!first.isEmpty())
        out << first;
    for (const QString &i : items) {
        const QString t = i.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

TGroupOptForm::TGroupOptForm(const QString &iniFile, QWidget *parent) : QDialog(parent), iniFile_(iniFile)
{
    setWindowTitle(QStringLiteral("Job properties"));
    auto *root = new QVBoxLayout(this);

    // Thumbnail options.
    thumbBox_ = new QGroupBox(QStringLiteral(" Thumbnail options: "), this);
    auto *tg = new QGridLayout(thumbBox_);
    ThumbCheck = new QCheckBox(QStringLiteral("Create &thumbnail"), thumbBox_);
    ThumbSize = new QComboBox(thumbBox_);
    for (const QSize &s : ThumbnailSizes)
        ThumbSize->addItem(QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()));
    ThumbFit = new QCheckBox(QStringLiteral("Best fit"), thumbBox_);
    ThumbFit->setToolTip(QStringLiteral("The thumbnail keeps the proportions of the spot:\n"
                                        "its longer side fills the chosen box."));
    ThumbPath = new QLineEdit(thumbBox_);
    ThumbPath->setToolTip(QStringLiteral("Folder of the thumbnails.\nEmpty: the folder of the spot."));
    auto *thumbBrowse = new QToolButton(thumbBox_);
    thumbBrowse->setText(QStringLiteral("..."));
    thumbBrowse->setToolTip(QStringLiteral("Browse folders"));
    ThumbAnti = new QComboBox(thumbBox_);
    ThumbAnti->addItems(AntiItems());
    // 21 steps; times 5 this is a JPEG quality of 0..100 percent.
    ThumbQuality = new QSlider(Qt::Horizontal, thumbBox_);
    ThumbQuality->setRange(0, 20);
    ThumbQuality->setToolTip(QStringLiteral("JPEG quality of the thumbnail:\nhigher is better and larger."));
    ThumbQualityLabel = new QLabel(thumbBox_);
    NameType = new QComboBox(thumbBox_);
    NameType->addItems({QStringLiteral("Prefix"), QStringLiteral("Suffix")});
    NameThumb = new QLineEdit(thumbBox_);
    // Up to four characters go in the thumbnail file name, as the prefix or suffix chosen in
    // NameType.
    NameThumb->setMaxLength(4);
    auto *tLow = new QPushButton(QStringLiteral("Low"), thumbBox_);
    auto *tHigh = new QPushButton(QStringLiteral("High"), thumbBox_);
    tLow->setFlat(true);
    tHigh->setFlat(true);
    tg->addWidget(ThumbCheck, 0, 0, 1, 2);
    tg->addWidget(ThumbSize, 0, 2);
    tg->addWidget(ThumbFit, 0, 3);
    tg->addWidget(new QLabel(QStringLiteral("Save thumbnail to:"), thumbBox_), 1, 0);
    tg->addWidget(ThumbPath, 1, 1, 1, 2);
    tg->addWidget(thumbBrowse, 1, 3);
    tg->addWidget(new QLabel(QStringLiteral("Antialiasing:"), thumbBox_), 2, 0);
    tg->addWidget(ThumbAnti, 2, 1);
    tg->addWidget(new QLabel(QStringLiteral("Add to file name:"), thumbBox_), 2, 2);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(NameType);
    nameRow->addWidget(NameThumb);
    tg->addLayout(nameRow, 2, 3);
    tg->addWidget(ThumbQualityLabel, 3, 0);
    tg->addWidget(tLow, 3, 1);
    tg->addWidget(ThumbQuality, 3, 2);
    tg->addWidget(tHigh, 3, 3);
    root->addWidget(thumbBox_);

    // Image options.
    imageBox_ = new QGroupBox(QStringLiteral(" Image options: "), this);
    auto *ig = new QGridLayout(imageBox_);
    ImageCheck = new QCheckBox(QStringLiteral("Create &image"), imageBox_);
    Widths = new QComboBox(imageBox_);
    Heights = new QComboBox(imageBox_);
    for (QComboBox *c : {Widths, Heights}) {
        c->setEditable(true);
        // Typed sizes are not added to the drop-down. CloseQuery puts them first in the list saved
        // to the ini file instead.
        c->setInsertPolicy(QComboBox::NoInsert);
        // Routes the line edits' keys through eventFilter, which passes only digits and editing
        // keys.
        c->lineEdit()->installEventFilter(this);
        // Suggestions from the list appear below the field; the text stays what was typed
        // (an inline completion would turn "10" into "10100" while the user types "1024").
        if (c->completer())
            c->completer()->setCompletionMode(QCompleter::PopupCompletion);
        c->setToolTip(QStringLiteral("Size of the full image in pixels.\nAbove 10000 only BMP files can be written."));
        // Typing a size can cross kMaxSize, so the format controls are rechecked on every change.
        connect(c, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
    }
    ImageFit = new QCheckBox(QStringLiteral("Best fit"), imageBox_);
    ImageFit->setToolTip(QStringLiteral("The image keeps the proportions of the spot:\n"
                                        "its longer side fills the chosen size."));
    ImagePath = new QLineEdit(imageBox_);
    ImagePath->setToolTip(QStringLiteral("Folder of the images.\nEmpty: the folder of the spot."));
    auto *imageBrowse = new QToolButton(imageBox_);
    imageBrowse->setText(QStringLiteral("..."));
    imageBrowse->setToolTip(QStringLiteral("Browse folders"));
    ImageAnti = new QComboBox(imageBox_);
    ImageAnti->addItems(AntiItems());
    PutSignCheck = new QCheckBox(QStringLiteral("put sign"), imageBox_);
    SignButton = new QPushButton(QStringLiteral("..."), imageBox_);
    SignButton->setToolTip(QStringLiteral("Change the current text of the sign"));
    ImageQuality = new QSlider(Qt::Horizontal, imageBox_);
    ImageQuality->setRange(0, 20);
    ImageQuality->setToolTip(QStringLiteral("JPEG quality of the image:\nhigher is better and larger."));
    ImageQualityLabel = new QLabel(imageBox_);
    ImageLow = new QPushButton(QStringLiteral("Low"), imageBox_);
    ImageHigh = new QPushButton(QStringLiteral("High"), imageBox_);
    ImageLow->setFlat(true);
    ImageHigh->setFlat(true);
    Iterations = new QComboBox(imageBox_);
    for (int v : IterationCounts())
        Iterations->addItem(GroupNumber(v));
    Iterations->setToolTip(QStringLiteral(
        "Points of IFS and 3D attractor spots.\nIFS spots take this value divided by 400 for thumbnails and by 100\n"
        "for full images; the count stored in a spot is only its design-time value."));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(Widths);
    sizeRow->addWidget(new QLabel(QStringLiteral("x"), imageBox_));
    sizeRow->addWidget(Heights);
    ig->addWidget(ImageCheck, 0, 0);
    ig->addLayout(sizeRow, 0, 1, 1, 2);
    ig->addWidget(ImageFit, 0, 3);
    ig->addWidget(new QLabel(QStringLiteral("Save image to:"), imageBox_), 1, 0);
    ig->addWidget(ImagePath, 1, 1, 1, 2);
    ig->addWidget(imageBrowse, 1, 3);
    ig->addWidget(new QLabel(QStringLiteral("A/a:"), imageBox_), 2, 0);
    ig->addWidget(ImageAnti, 2, 1);
    auto *signRow = new QHBoxLayout;
    signRow->addWidget(PutSignCheck);
    signRow->addWidget(SignButton);
    ig->addLayout(signRow, 2, 2, 1, 2);
    ig->addWidget(ImageQualityLabel, 3, 0);
    ig->addWidget(ImageLow, 3, 1);
    ig->addWidget(ImageQuality, 3, 2);
    ig->addWidget(ImageHigh, 3, 3);
    ig->addWidget(new QLabel(QStringLiteral("3D fractals and IFS only"), imageBox_), 4, 0);
    ig->addWidget(new QLabel(QStringLiteral("Iterations count:"), imageBox_), 4, 1);
    ig->addWidget(Iterations, 4, 2, 1, 2);
    root->addWidget(imageBox_);

    // Additional options.
    auto *more = new QGroupBox(QStringLiteral(" Additional options: "), this);
    auto *mg = new QGridLayout(more);
    StartDate = new QDateEdit(more);
    StartDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    StartDate->setCalendarPopup(true);
    StartTime = new QTimeEdit(more);
    StartTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    StartDate->setToolTip(QStringLiteral("Sheduler settings"));
    StartTime->setToolTip(QStringLiteral("Sheduler settings"));
    auto *now = new QToolButton(more);
    now->setText(QStringLiteral("&Now"));
    auto *pickMenu = new QMenu(now);
    QAction *setNow = pickMenu->addAction(QStringLiteral("Set now"));
    QAction *tomorrow = pickMenu->addAction(QStringLiteral("Tomorrow"));
    now->setMenu(pickMenu);
    // A click on the button sets the current time, and the arrow opens the menu with Tomorrow.
    now->setPopupMode(QToolButton::MenuButtonPopup);
    auto *startLabel = new QLabel(QStringLiteral("&Start time: "), more);
    startLabel->setBuddy(StartDate);
    mg->addWidget(startLabel, 0, 0);
    mg->addWidget(StartDate, 0, 1);
    mg->addWidget(StartTime, 0, 2);
    mg->addWidget(now, 0, 3);
    Jpeg = new QRadioButton(QStringLiteral("&JPEG"), more);
    Gif = new QRadioButton(QStringLiteral("&GIF"), more);
    Bmp = new QRadioButton(QStringLiteral("&BMP"), more);
    Png = new QRadioButton(QStringLiteral("&PNG"), more);
    auto *formats = new QHBoxLayout;
    formats->addWidget(new QLabel(QStringLiteral("Save to:"), more));
    for (QRadioButton *r : {Jpeg, Gif, Bmp, Png})
        formats->addWidget(r);
    mg->addLayout(formats, 1, 0, 1, 4);
    root->addWidget(more);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(OkButton);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    connect(ThumbCheck, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(ImageCheck, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(PutSignCheck, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // The best-fit flags go into Data as soon as they are toggled. CloseQuery does not write them
    // again.
    connect(ThumbFit, &QCheckBox::toggled, this, [this](bool on) { Data.BestFitTb = on; });
    connect(ImageFit, &QCheckBox::toggled, this, [this](bool on) { Data.BestFitIm = on; });
    auto quality = [](QSlider *s, QLabel *l) {
        l->setText(QStringLiteral("JPEG quality: %1%").arg(s->value() * 5));
    };
    connect(ThumbQuality, &QSlider::valueChanged, this, [=, this] { quality(ThumbQuality, ThumbQualityLabel); });
    connect(ImageQuality, &QSlider::valueChanged, this, [=, this] { quality(ImageQuality, ImageQualityLabel); });
    connect(tLow, &QPushButton::clicked, this, [this] { ThumbQuality->setValue(0); });
    connect(tHigh, &QPushButton::clicked, this, [this] { ThumbQuality->setValue(20); });
    connect(ImageLow, &QPushButton::clicked, this, [this] { ImageQuality->setValue(0); });
    connect(ImageHigh, &QPushButton::clicked, this, [this] { ImageQuality->setValue(20); });
    connect(ThumbPath, &QLineEdit::editingFinished, this, [this] { FolderExit(ThumbPath); });
    connect(ImagePath, &QLineEdit::editingFinished, this, [this] { FolderExit(ImagePath); });
    auto browse = [](QLineEdit *edit) {
        // An empty answer leaves the field as it was.
        const QString f = prompts().folderName(QStringLiteral("Browse folders"), edit->text());
        if (!f.isEmpty())
            edit->setText(WithSlash(f));
    };
    connect(thumbBrowse, &QToolButton::clicked, this, [=, this] { browse(ThumbPath); });
    connect(imageBrowse, &QToolButton::clicked, this, [=, this] { browse(ImagePath); });
    connect(SignButton, &QPushButton::clicked, this, [this] { SignTextClick(); });
    auto setTime = [this](const QDateTime &t) {
        StartDate->setDate(t.date());
        StartTime->setTime(t.time());
    };
    connect(now, &QToolButton::clicked, this, [=] { setTime(QDateTime::currentDateTime()); });
    connect(setNow, &QAction::triggered, this, [=] { setTime(QDateTime::currentDateTime()); });
    connect(tomorrow, &QAction::triggered, this, [=] { setTime(QDateTime::currentDateTime().addDays(1)); });
    // OkClick checks the sizes first and closes only if they are valid.
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGroupOptForm::FormShow()
{
    // Reset so CloseQuery stores the controls once more after this showing.
    closed_ = false;
    const IniFile ini(iniFile_);
    RestorePlace(this, QPoint(ini.readInteger(kGroupForm, QStringLiteral("Left2"), 180),
                              ini.readInteger(kGroupForm, QStringLiteral("Top2"), 130)));
    Widths->clear();
    Heights->clear();
    // The lists come from the ini file each time the dialog is shown, while the edit text comes
    // from Data and need not be in the list.
    Widths->addItems(ReadSizeList(ini, QStringLiteral("WItemsCount"), QStringLiteral("WItem")));
    Heights->addItems(ReadSizeList(ini, QStringLiteral("HItemsCount"), QStringLiteral("HItem")));
    Widths->setEditText(QString::number(Data.SizeImageW));
    Heights->setEditText(QString::number(Data.SizeImageH));

    ThumbCheck->setChecked(Data.Thumbnails);
    // Indexes are clamped to the combo ranges, so bad stored values still select an entry.
    ThumbSize->setCurrentIndex(std::clamp(Data.SizeThumb, 0, 10));
    ThumbFit->setChecked(Data.BestFitTb);
    ThumbPath->setText(Data.PathThumb);
    ThumbAnti->setCurrentIndex(std::clamp(Data.AntiThumbL, 0, 3));
    // Integer division makes 75 and 77 both step 15. CloseQuery then stores 75, so only multiples
    // of 5 come back unchanged.
    ThumbQuality->setValue(Data.JpegThumb / 5);
    NameType->setCurrentIndex(Data.NameType == 1 ? 1 : 0);
    NameThumb->setText(Data.NameThumb);
    ImageCheck->setChecked(Data.Images);
    ImageFit->setChecked(Data.BestFitIm);
    ImagePath->setText(Data.PathImage);
    ImageAnti->setCurrentIndex(std::clamp(Data.AntiImageL, 0, 3));
    PutSignCheck->setChecked(Data.PutSign);
    ImageQuality->setValue(Data.JpegImage / 5);
    // A count not in the list selects a nearby entry, which CloseQuery stores instead.
    Iterations->setCurrentIndex(IterationIndex(Data.IterCount));
    StartDate->setDate(Data.StartDateTime.date());
    StartTime->setTime(Data.StartDateTime.time());
    SetCheckedFormat(Data.ImageFormat);
    // huge_ is false here, so if Data already holds a side above 10000, UpdateControls stores
    // Data's own format and sign as the choice to return to.
    huge_ = false;
    // The labels are set here because setValue emits no valueChanged when the value does not
    // change.
    ThumbQualityLabel->setText(QStringLiteral("JPEG quality: %1%").arg(ThumbQuality->value() * 5));
    ImageQualityLabel->setText(QStringLiteral("JPEG quality: %1%").arg(ImageQuality->value() * 5));
    UpdateControls();
}

int TGroupOptForm::CheckedFormat() const
{
    // BMP is checked first, then GIF and PNG. Any other state, including no button checked, counts
    // as JPEG.
    return Bmp->isChecked() ? ifBMP : Gif->isChecked() ? ifGIF : Png->isChecked() ? ifPNG : ifJPEG;
}

void TGroupOptForm::SetCheckedFormat(int format)
{
    switch (format) {
    case ifBMP: Bmp->setChecked(true); break;
    case ifGIF: Gif->setChecked(true); break;
    case ifPNG: Png->setChecked(true); break;
    default: Jpeg->setChecked(true); break;
    }
}

void TGroupOptForm::UpdateControls()
{
    const bool thumbs = ThumbCheck->isChecked();
    // findChildren searches recursively, so every widget in the group, including combo line edits,
    // follows the check box.
    for (QWidget *w : thumbBox_->findChildren<QWidget *>())
        if (w != ThumbCheck)
            w->setEnabled(thumbs);
    const bool images = ImageCheck->isChecked();
    for (QWidget *w : imageBox_->findChildren<QWidget *>())
        if (w != ImageCheck)
            w->setEnabled(images);
    if (Widths->lineEdit())
        Widths->lineEdit()->setEnabled(images);
    // A blank side counts as 0 and a non-number as 300, so only digits above 10000 make a size
    // huge.
    const bool huge = SizeFromText(Widths->currentText()) > kMaxSize || SizeFromText(Heights->currentText()) > kMaxSize;
    for (QRadioButton *r : {Jpeg, Gif, Png})
        r->setEnabled(!huge);
    // BMP and no sign only while a side is too large: the user's choice comes back below it.
    if (huge && !huge_) {
        keptFormat_ = CheckedFormat();
        keptSign_ = PutSignCheck->isChecked();
    } else if (!huge && huge_) {
        SetCheckedFormat(keptFormat_);
        PutSignCheck->setChecked(keptSign_);
    }
    huge_ = huge;
    // This runs after the group loop above, which had just enabled these controls again, so it
    // wins while huge.
    if (huge) {
        Bmp->setChecked(true);
        PutSignCheck->setChecked(false);
        PutSignCheck->setEnabled(false);
        // The image's JPEG quality controls: the slider, its label and its Low/High buttons.
        for (QWidget *w : std::initializer_list<QWidget *>{ImageQuality, ImageQualityLabel, ImageLow, ImageHigh})
            w->setEnabled(false);
    }
    // The sign button shows only while a sign is to be put, and is usable only for images below
    // the limit.
    SignButton->setVisible(PutSignCheck->isChecked());
    SignButton->setEnabled(images && !huge);
}

bool TGroupOptForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == Widths->lineEdit() || watched == Heights->lineEdit())) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        // A digit is a single character that is a digit. Shortcuts such as Ctrl+V have other text,
        // so they do not count.
        const bool digit = t.size() == 1 && t[0].isDigit();
        switch (k->key()) {
        case Qt::Key_Backspace: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
        case Qt::Key_Delete: case Qt::Key_Tab: case Qt::Key_Backtab:
            // Returning false lets editing, navigation and dialog keys such as Return and Escape
            // reach the line edit.
            return false;
        default:
            // true consumes the event, so letters, signs, blanks and other shortcuts never reach
            // the field.
            return !digit; // everything else is swallowed
        }
    }
    // Other events and objects go on to the base class.
    return QDialog::eventFilter(watched, event);
}

void TGroupOptForm::FolderExit(QLineEdit *edit)
{
    const QString t = edit->text();
    // A blank folder is allowed; the tooltip says it means the folder of the spot.
    if (t.trimmed().isEmpty())
        return;
    const QString withSlash = WithSlash(t);
    // The text is set only when the slash was missing, so unchanged text is left alone.
    if (withSlash != t)
        edit->setText(withSlash);
    // When the path does not exist, the user is warned and sent back to the field, but the text is
    // kept.
    if (!PathExists(withSlash)) {
        prompts().message(QStringLiteral("Batch rendering"), QStringLiteral("Specified path does not exist !"),
                          PromptIcon::Error, PromptButtons::Ok);
        edit->setFocus();
    }
}

void TGroupOptForm::SignTextClick()
{
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("Morvelle: batch rendering"));
    input.setLabelText(QStringLiteral("Override the current sign text by the new one:"));
    input.setTextValue(Data.SignText);
    if (RunModal(input) == QDialog::Accepted) {
        const QString t = input.textValue();
        // Blank input clears the sign text; otherwise the untrimmed input is kept.
        Data.SignText = t.trimmed().isEmpty() ? QString() : t;
    }
}

bool TGroupOptForm::OkClick()
{
    if (ImageCheck->isChecked()) {
        const struct { QComboBox *box; const char *zero; } checks[] = {
            {Widths, "Image width not specified !"}, {Heights, "Image height not specified !"}};
        for (const auto &c : checks) {
            bool ok = false;
            // With the leading "0", blank text reads as 0 and gets the "not specified" message,
            // while text like "abc" fails to convert and gets the other one.
            const int v = (QStringLiteral("0") + c.box->currentText().trimmed()).toInt(&ok);
            if (!ok || v == 0) {
                ShowError(ok ? QString::fromLatin1(c.zero)
                             : QStringLiteral("Can not convert string to number ! Please, check this value."));
                c.box->setFocus();
                // false leaves the dialog open with the focus on the bad field.
                return false;
            }
        }
    }
    // accept goes through done, so CloseQuery stores the controls.
    accept();
    return true;
}

void TGroupOptForm::CloseQuery()
{
    // Storing happens at most once for each FormShow.
    if (closed_)
        return;
    closed_ = true;
    Data.Thumbnails = ThumbCheck->isChecked();
    Data.SizeThumb = ThumbSize->currentIndex();
    Data.PathThumb = WithSlash(ThumbPath->text());
    Data.AntiThumbL = ThumbAnti->currentIndex();
    Data.JpegThumb = ThumbQuality->value() * 5;
    Data.NameType = NameType->currentIndex();
    Data.NameThumb = NameThumb->text();
    Data.Images = ImageCheck->isChecked();
    bool okW = false, okH = false;
    const int w = (QStringLiteral("0") + Widths->currentText().trimmed()).toInt(&okW);
    const int h = (QStringLiteral("0") + Heights->currentText().trimmed()).toInt(&okH);
    // Both sides must parse; if either fails, both become 300. Blank text parses as 0.
    Data.SizeImageW = okW && okH ? w : 300;
    Data.SizeImageH = okW && okH ? h : 300;
    Data.PathImage = WithSlash(ImagePath->text());
    Data.AntiImageL = ImageAnti->currentIndex();
    Data.PutSign = PutSignCheck->isChecked();
    Data.JpegImage = ImageQuality->value() * 5;
    // An index outside the list, such as -1, stores the largest count.
    Data.IterCount = IterationCounts().value(Iterations->currentIndex(), 500000000);
    Data.StartDateTime = QDateTime(StartDate->date(), StartTime->time());
    Data.ImageFormat = CheckedFormat();

    auto items = [](QComboBox *c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    // The current text goes first, so the saved lists start with the last sizes used.
    const QStringList ws = PutFirst(items(Widths), Widths->currentText());
    const QStringList hs = PutFirst(items(Heights), Heights->currentText());
    // Without Autosave, Data is still updated but the ini file is not written.
    if (!MainSettings().Autosave)
        return;
    try {
        IniFile ini(iniFile_);
        // Writes are collected and sent to the file once by updateFile.
        ini.setAutoFlush(false);
        if (MainSettings().SaveLastPos) {
            const QPoint place = StoredPlace(this);
            ini.writeInteger(kGroupForm, QStringLiteral("Left2"), place.x());
            ini.writeInteger(kGroupForm, QStringLiteral("Top2"), place.y());
        }
        // The counts are the full list sizes while at most 11 items are written. ReadSizeList
        // skips the missing keys, because an empty string does not convert.
        ini.writeInteger(kImageSize, QStringLiteral("WItemsCount"), static_cast<int>(ws.size()));
        ini.writeInteger(kImageSize, QStringLiteral("HItemsCount"), static_cast<int>(hs.size()));
        for (int i = 0; i < std::min<int>(kKeptItems, ws.size()); ++i)
            ini.writeString(kImageSize, QStringLiteral("WItem%1").arg(i + 1), ws[i]);
        for (int i = 0; i < std::min<int>(kKeptItems, hs.size()); ++i)
            ini.writeString(kImageSize, QStringLiteral("HItem%1").arg(i + 1), hs[i]);
        ini.updateFile();
    } catch (const IniWriteError &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void TGroupOptForm::done(int result)
{
    // accept, reject, Cancel, Escape and closing the window all end here, so Data takes the
    // controls' values even when the dialog is cancelled.
    CloseQuery();
    QDialog::done(result);
}
