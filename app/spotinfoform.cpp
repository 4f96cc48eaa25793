/*
 * Edits a document's sign (text, font, colours, corner, background) and its comment in a modal
 * dialog, and previews the sign drawn onto the document's image. The dialog works on the copies
 * Sign and Comment. EditProjectInfoOf builds it and calls FormShow to fill the controls, and it
 * writes the copies back only when the dialog ends with 1 from OK. Control changes restart a 400
 * ms single-shot timer, and its timeout runs DrawPreview, which stores the controls into Sign and
 * redraws Bitmap. The event filter paints the preview widget and pans it through Offset, which
 * ClampOffset keeps in range.
 */
#include "app/spotinfoform.h"

#include "engine/customfractal.h"
#include "engine/imagesave.h"
#include "engine/prompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

// Colours are packed with red in the low byte, then green, then blue: 0x0000FF is pure red and
// 0xFF0000 pure blue. SignColorValue packs a QColor the same way, so the two functions round-trip.
QColor SignColor(int32_t value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

int32_t SignColorValue(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// The copies start from the document's Sign and Comment. With a null document they keep their
// default values. The controls show nothing until FormShow fills them.
TSpotInfoForm::TSpotInfoForm(TCustomFractal *document, QWidget *parent) : QDialog(parent), Document(document)
{
    setObjectName(QStringLiteral("SpotInfoForm"));
    setWindowTitle(QStringLiteral("Project information"));
    if (document) {
        Sign = document->Sign;
        Comment = document->Comment;
    }
    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Copyright:"), this), 0, 0);
    TextEdit = new QLineEdit(this);
    TextEdit->setMaxLength(kMaxText);
    TextEdit->setToolTip(QStringLiteral("Text of the sign. Wildcards allowed:\n \n%copy%  - \u00abcopyright\u00bb symbol\n"
                                        "%year%   - current year /four-digits/\n%year2% - current year /two-digits/\n"
                                        "%time%   - current time /hh:mm:ss/\n%dateDMY% - current date /dd.mm.yyyy/\n"
                                        "%dateYMD% - current date /yyyy.mm.dd/\n%name% - file name without extension"));
    form->addWidget(TextEdit, 0, 1, 1, 2);
    FontButton = new QPushButton(QStringLiteral("Font..."), this);
    FontButton->setToolTip(QStringLiteral("Select font for sign"));
    TextColorPanel = new QPushButton(this);
    TextColorPanel->setFixedSize(40, 22);
    TextColorPanel->setToolTip(QStringLiteral("Color of the text. Click to change."));
    form->addWidget(FontButton, 1, 1);
    form->addWidget(TextColorPanel, 1, 2);

    auto *corners = new QGroupBox(QStringLiteral("Position:"), this);
    auto *cl = new QGridLayout(corners);
    const char *names[6] = {"top-left corner",    "top-center corner",    "top-right corner",
                            "bottom-left corner", "bottom-center corner", "bottom-right corner"};
    for (int i = 0; i < 6; ++i) {
        Corners[i] = new QRadioButton(QString::fromLatin1(names[i]), corners);
        cl->addWidget(Corners[i], i % 3, i / 3);
    }
    form->addWidget(corners, 2, 0, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Background:"), this), 3, 0);
    Background = new QComboBox(this);
    Background->addItems({QStringLiteral("Transparent"), QStringLiteral("Solid")});
    form->addWidget(Background, 3, 1);
    BrushColorPanel = new QPushButton(this);
    BrushColorPanel->setFixedSize(40, 22);
    BrushColorPanel->setToolTip(QStringLiteral("Color of the solid background. Click to change."));
    form->addWidget(BrushColorPanel, 3, 2);
    form->addWidget(new QLabel(QStringLiteral("Comments:"), this), 4, 0, Qt::AlignTop);
    Comments = new QPlainTextEdit(this);
    Comments->setFixedHeight(60);
    form->addWidget(Comments, 4, 1, 1, 2);

    PreviewBox = new QCheckBox(QStringLiteral("Preview"), this);
    PreviewBox->setChecked(true);
    StretchBox = new QCheckBox(QStringLiteral("Stretch"), this);
    StretchBox->setChecked(true);
    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PreviewBox);
    buttons->addWidget(StretchBox);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    form->addLayout(buttons, 5, 0, 1, 3);
    form->setRowStretch(6, 1);

    PreviewArea = new QWidget(this);
    PreviewArea->setMinimumSize(240, 200);
    // The dialog's own event filter paints and pans the preview widget. Mouse tracking lets moves
    // without a button pressed set the hand cursor.
    PreviewArea->installEventFilter(this);
    PreviewArea->setMouseTracking(true);
    auto *all = new QHBoxLayout(this);
    auto *left = new QWidget(this);
    left->setLayout(form);
    all->addWidget(left);
    all->addWidget(PreviewArea, 1);

    Timer = new QTimer(this);
    Timer->setInterval(400);
    Timer->setSingleShot(true);
    // Each edit restarts the timer, so a burst of typing draws the preview once, 400 ms after the
    // last change.
    connect(Timer, &QTimer::timeout, this, [this] { RunGuarded([this] { DrawPreview(); }); });
    const auto restart = [this] { Timer->start(); };
    connect(TextEdit, &QLineEdit::textChanged, this, restart);
    for (QRadioButton *r : Corners)
        connect(r, &QRadioButton::toggled, this, restart);
    connect(Background, &QComboBox::currentIndexChanged, this, restart);
    // This handler only trims the text and does not restart the timer, so comment edits never
    // redraw the preview.
    connect(Comments, &QPlainTextEdit::textChanged, this, [this] {
        // The comment is at most 200 characters.
        const QString text = Comments->toPlainText();
        if (text.size() > kMaxComment) {
            // The blocker stops setPlainText from firing textChanged back into this handler. The
            // cursor is then moved to the end, after the replaced text.
            const QSignalBlocker b(Comments);
            Comments->setPlainText(text.left(kMaxComment));
            Comments->moveCursor(QTextCursor::End);
        }
    });
    connect(FontButton, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, TextEdit->font(), this, QStringLiteral("Select font for sign"));
        if (ok) {
            TextEdit->setFont(font);
            // The colour panel takes the edit's new size-hint height, so a larger font makes the
            // panel taller.
            TextColorPanel->setFixedHeight(TextEdit->sizeHint().height());
            Timer->start();
        }
    });
    connect(TextColorPanel, &QPushButton::clicked, this, [this] {
        // The stored value, not the panel's style sheet, seeds the colour dialog. A cancelled
        // dialog returns an invalid colour and changes nothing.
        const QColor c = QColorDialog::getColor(SignColor(textColour_), this);
        if (c.isValid()) {
            SetPanelColour(TextColorPanel, SignColorValue(c));
            textColour_ = SignColorValue(c);
            Timer->start();
        }
    });
    connect(BrushColorPanel, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(SignColor(brushColour_), this);
        if (c.isValid()) {
            SetPanelColour(BrushColorPanel, SignColorValue(c));
            brushColour_ = SignColorValue(c);
            Timer->start();
        }
    });
    // Toggling stretch resets the pan to the top-left corner and repaints the existing bitmap
    // without redrawing it.
    connect(StretchBox, &QCheckBox::toggled, this, [this] {
        Offset = QPoint(0, 0);
        PreviewArea->update();
    });
    // Turning the preview on draws it at once instead of waiting for the timer. Turning it off
    // only hides the area and leaves Bitmap as it is.
    connect(PreviewBox, &QCheckBox::toggled, this, [this](bool on) {
        PreviewArea->setVisible(on);
        StretchBox->setEnabled(on);
        if (on)
            RunGuarded([this] { DrawPreview(); });
    });
    connect(OkButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClick(); }); });
    // Cancel ends with 2, which EditProjectInfoOf treats like any result other than 1.
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

TSpotInfoForm::~TSpotInfoForm() = default;

void TSpotInfoForm::SetPanelColour(QPushButton *panel, int32_t value)
{
    panel->setStyleSheet(QStringLiteral("background-color: %1").arg(SignColor(value).name()));
}

void TSpotInfoForm::ApplyFontToEdit()
{
    // A record without a font (a fresh document) shows the default sign font.
    const TSignOptions defaults = DefaultSignRecord();
    // A size below 1 takes the default size, and a size above 200 is cut to 200: 0 gives the
    // default and 350 gives 200.
    QFont font(Sign.FontName.isEmpty() ? defaults.FontName : Sign.FontName);
    font.setPointSize(Sign.FontSize >= 1 ? qMin(Sign.FontSize, 200) : defaults.FontSize);
    font.setBold(Sign.Bold);
    font.setUnderline(Sign.Underline);
    font.setItalic(Sign.Italic);
    TextEdit->setFont(font);
}

void TSpotInfoForm::FormShow()
{
    // A document wider or taller than kMaxPreviewSide gets no preview. Unchecking the box hides
    // the area through its toggled handler, the preview controls are hidden, and the dialog is
    // fixed at 373 pixels wide.
    const bool big = Document && (Document->Width > kMaxPreviewSide || Document->Height > kMaxPreviewSide);
    if (big) {
        PreviewBox->setChecked(false);
        PreviewArea->hide();
        PreviewBox->hide();
        StretchBox->hide();
        setFixedWidth(373);
    }
    TextEdit->setText(Sign.Text);
    ApplyFontToEdit();
    textColour_ = Sign.FontColor;
    brushColour_ = Sign.BrushColor;
    SetPanelColour(TextColorPanel, textColour_);
    SetPanelColour(BrushColorPanel, brushColour_);
    // A position outside 0..5 leaves every corner unchecked, and StoreControls then keeps
    // Sign.Position unchanged.
    if (Sign.Position >= 0 && Sign.Position < 6)
        Corners[Sign.Position]->setChecked(true);
    Background->setCurrentIndex(Sign.BrushStyle == 1 ? 1 : 0);
    Comments->setPlainText(Comment.left(kMaxComment));
    // Filling the controls above restarted the timer, so it is stopped here and the preview is
    // drawn once now.
    Timer->stop();
    DrawPreview();
}

void TSpotInfoForm::StoreControls()
{
    Sign.Text = TextEdit->text().left(kMaxText);
    const QFont font = TextEdit->font();
    Sign.FontName = font.family().left(kMaxText);
    // A font without a point size (pointSize returns -1 when it was set in pixels) keeps the
    // previous size.
    Sign.FontSize = font.pointSize() > 0 ? font.pointSize() : Sign.FontSize;
    Sign.Bold = font.bold();
    Sign.Underline = font.underline();
    Sign.Italic = font.italic();
    Sign.FontColor = textColour_;
    Sign.BrushColor = brushColour_;
    Sign.BrushStyle = Background->currentIndex() == 1 ? 1 : 0;
    for (int i = 0; i < 6; ++i)
        if (Corners[i]->isChecked())
            Sign.Position = i;
}

void TSpotInfoForm::DrawPreview()
{
    StoreControls();
    // With the preview off, no document or an empty image, Bitmap is cleared and the area shows
    // only the dark fill. The controls are still stored first.
    if (!PreviewBox->isChecked() || !Document || Document->Width < 1 || Document->Height < 1) {
        Bitmap = QImage();
        PreviewArea->update();
        return;
    }
    Bitmap = QImage(Document->Width, Document->Height, QImage::Format_RGB32);
    Bitmap.fill(Qt::black);
    {
        QPainter p(&Bitmap);
        Document->DrawToCanvas(&p, Document->Width, Document->Height);
        // The sign goes inside a 1-pixel margin: for a 640 x 480 image the rectangle runs from (1,
        // 1) to (638, 478).
        DrawSign(p, Sign, QRect(QPoint(1, 1), QPoint(Bitmap.width() - 2, Bitmap.height() - 2)), Document->FileName);
    }
    // The new bitmap may differ in size from the last one, so the pan is clamped again.
    ClampOffset();
    PreviewArea->update();
}

void TSpotInfoForm::OkClick()
{
    StoreControls();
    Comment = Comments->toPlainText().left(kMaxComment);
    done(1);
}

void TSpotInfoForm::ClampOffset()
{
    // Each offset stays between the size difference and 0. For a 1000-pixel-wide bitmap in a
    // 240-pixel area, x runs from -760 to 0. A bitmap that fits is pinned at 0.
    const int minX = qMin(0, PreviewArea->width() - Bitmap.width());
    const int minY = qMin(0, PreviewArea->height() - Bitmap.height());
    Offset.setX(qBound(minX, Offset.x(), 0));
    Offset.setY(qBound(minY, Offset.y(), 0));
}

void TSpotInfoForm::PaintPreview()
{
    QPainter p(PreviewArea);
    p.fillRect(PreviewArea->rect(), palette().dark());
    if (Bitmap.isNull())
        return;
    if (StretchBox->isChecked())
        p.drawImage(PreviewArea->rect(), Bitmap);
    else
        p.drawImage(Offset, Bitmap);
}

bool TSpotInfoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != PreviewArea)
        return QDialog::eventFilter(watched, event);
    // Panning applies only to an unstretched bitmap that is larger than the area on at least one
    // axis.
    const bool pannable = !Bitmap.isNull() && !StretchBox->isChecked() &&
                          (Bitmap.width() > PreviewArea->width() || Bitmap.height() > PreviewArea->height());
    switch (event->type()) {
    case QEvent::Paint:
        PaintPreview();
        return true;
    // Every press is consumed, even one that does not start a drag.
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (pannable && e->button() == Qt::LeftButton) {
            dragging_ = true;
            moved_ = false;
            pressPoint_ = e->position().toPoint();
            pressOffset_ = Offset;
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        PreviewArea->setCursor(dragging_ ? Qt::ClosedHandCursor : pannable ? Qt::OpenHandCursor : Qt::ArrowCursor);
        if (dragging_) {
            const QPoint d = e->position().toPoint() - pressPoint_;
            // The drag begins only after more than 3 pixels of movement on either axis. From then
            // on, every move sets the offset to the press offset plus the distance from the press
            // point.
            if (moved_ || qAbs(d.x()) > 3 || qAbs(d.y()) > 3) {
                moved_ = true;
                Offset = pressOffset_ + d;
                ClampOffset();
                PreviewArea->update();
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return true;
    case QEvent::Resize:
        ClampOffset();
        // Returning false lets the widget handle the resize as well.
        return false;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// A null document returns false without showing the dialog. The edited copies reach the document
// only on result 1.
bool EditProjectInfoOf(TCustomFractal *document)
{
    if (!document)
        return false;
    TSpotInfoForm form(document);
    form.FormShow();
    if (RunModal(form) != 1)
        return false;
    document->Sign = form.Sign;
    document->Comment = form.Comment;
    return true;
}
