/*
 * Builds the filters dialog: a list of the convolution names in table order, six spin boxes, and
 * Apply, Restore and Close. FormShow keeps a byte copy of the document's image once any running
 * render has ended. Apply copies the current image into a TImageBuffer, runs ApplyImageFilters
 * with the controls' settings, and gives the result back through ReplaceImage. Restore hands the
 * kept copy back the same way. ShowImageFilters calls SetDocument, FormShow, RunModal and
 * FormClose in that order.
 */
#include "production/imageprocessingform.h"

#include "app/mainsettings.h"
#include "app/screenplace.h"
#include "engine/customfractal.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "kinds/dialoghelpers.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// By default the seed is the millisecond clock cut to 32 bits, so two applies usually scatter
// differently. Being a static std::function, it can be replaced or emptied.
std::function<uint32_t()> TImageProcessingForm::SpongeSeed = [] {
    return static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
};

namespace {

// The box has no parent until a layout puts it in the dialog, which then owns it.
QSpinBox *Field(int min, int max, int step, int value, const QString &hint)
{
    auto *s = new QSpinBox;
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setValue(value);
    s->setToolTip(hint);
    return s;
}

} // namespace

TImageProcessingForm::TImageProcessingForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Filters"));
    Transformations = new QListWidget;
    // Rows are added in table order, so currentRow is the filter index that Settings passes on.
    for (const TConvolutionFilter &f : ConvolutionFilters())
        Transformations->addItem(QString::fromLatin1(f.name));
    // Double-clicking a row applies straight away, through RunGuarded like the buttons.
    connect(Transformations, &QListWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { Apply(); }); });

    const QString byteHint = QStringLiteral("Accepted values: -255 to 255");
    Brightness = Field(-255, 255, 8, 0, byteHint);
    Contrast = Field(-255, 255, 8, 0, byteHint);
    Sharpen = Field(-20, 20, 1, 0, QStringLiteral("Accepted values: -20 to 20"));
    // The minimum -1 is the neutral value that ApplyImageFilters skips. The tooltip tells the user
    // this.
    Saturation = Field(-1, 65535, 16, -1,
                       QStringLiteral("Accepted values: 0 to 65535\r\nAlso, -1 (default) provides no changings."));
    Blur = Field(-128, 128, 1, 0, QStringLiteral("Accepted values: -128 to 128"));
    Sponge = Field(0, 100, 1, 0, QStringLiteral("Accepted values: 0 to 100"));

    auto *list = new QVBoxLayout;
    auto *listLabel = new QLabel(QStringLiteral("&Transformations:"));
    listLabel->setBuddy(Transformations);
    list->addWidget(listLabel);
    list->addWidget(Transformations);

    auto *fields = new QGridLayout;
    const std::pair<const char *, QSpinBox *> rows[] = {{"&Brightness:", Brightness}, {"&Contrast:", Contrast},
                                                        {"S&harpen:", Sharpen},       {"&Saturation:", Saturation},
                                                        {"B&lur:", Blur},             {"S&ponge:", Sponge}};
    int r = 0;
    for (const auto &[caption, box] : rows) {
        auto *label = new QLabel(QString::fromLatin1(caption));
        // The buddy takes the focus when the label's & mnemonic is pressed.
        label->setBuddy(box);
        fields->addWidget(label, r, 0);
        fields->addWidget(box, r, 1);
        ++r;
    }
    // The stretch row after the last field keeps the fields packed at the top.
    fields->setRowStretch(r, 1);

    ApplyButton = new QPushButton(QStringLiteral("Apply"));
    ApplyButton->setToolTip(QStringLiteral("Execute selected filters"));
    // As the default button, Apply answers Enter.
    ApplyButton->setDefault(true);
    RestoreButton = new QPushButton(QStringLiteral("&Restore"));
    RestoreButton->setToolTip(
        QStringLiteral("Restores the image received as result of the fractal calculation'."));
    CloseButton = new QPushButton(QStringLiteral("Close"));
    connect(ApplyButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Apply(); }); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Restore(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(RestoreButton);
    buttons->addWidget(CloseButton);

    auto *top = new QHBoxLayout;
    // Stretch 1 gives the list all the extra width, and the fields keep their natural size.
    top->addLayout(list, 1);
    top->addLayout(fields);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
}

bool TImageProcessingForm::WaitForDocument()
{
    // With no document there is nothing to wait for or change, and every caller stops.
    if (!document_)
        return false;
    if (!document_->IsRunning())
        return true;
    HourglassGuard wait;
    // The QPointer lets the wait notice if the dialog is destroyed during it, and the result is
    // false in that case.
    return WaitForRenderEnd(*document_, QPointer<QObject>(this));
}

void TImageProcessingForm::FormShow()
{
    RestorePlace(this, QPoint(MainSettings().ImagePPFormLeft, MainSettings().ImagePPFormTop));
    // Row 0 is "(None)", the identity kernel, so an Apply at once changes only the adjustments.
    Transformations->setCurrentRow(0);
    Transformations->setFocus();
    // Cleared first, so when the wait fails or there are no bits, no earlier copy is left and
    // Restore does nothing.
    restore_.clear();
    if (!WaitForDocument() || !document_->Bits)
        return;
    restore_.assign(document_->Bits, document_->Bits + document_->ImageBytes());
}

void TImageProcessingForm::FormClose()
{
    restore_.clear();
    // clear keeps the capacity, so shrink_to_fit is what lets the image-sized buffer go.
    restore_.shrink_to_fit();
    const QPoint place = StoredPlace(this);
    MainSettings().ImagePPFormLeft = place.x();
    MainSettings().ImagePPFormTop = place.y();
}

TImageBuffer TImageProcessingForm::CurrentImage() const
{
    TImageBuffer b;
    if (!document_ || !document_->Bits)
        return b;
    b.storedWidth = document_->StoredWidth();
    b.storedHeight = document_->StoredHeight();
    b.width = document_->Width;
    b.height = document_->Height;
    b.bgr.assign(document_->Bits, document_->Bits + document_->ImageBytes());
    return b;
}

TFilterSettings TImageProcessingForm::Settings() const
{
    TFilterSettings s;
    // currentRow is -1 when nothing is selected, which maps to "(None)".
    s.filter = std::max(0, Transformations->currentRow());
    s.brightness = Brightness->value();
    s.contrast = Contrast->value();
    s.saturation = Saturation->value();
    s.sharpen = Sharpen->value();
    s.blur = Blur->value();
    s.sponge = Sponge->value();
    // An emptied SpongeSeed gives seed 0.
    s.spongeSeed = SpongeSeed ? SpongeSeed() : 0;
    return s;
}

void TImageProcessingForm::Apply()
{
    if (!WaitForDocument())
        return;
    const TImageBuffer image = CurrentImage();
    // No document, no bits or inconsistent sizes all end here without touching the document.
    if (!image.IsValid())
        return;
    HourglassGuard wait;
    const TImageBuffer out = ApplyImageFilters(image, Settings());
    // The result has the document's stored size, because Convolve and the adjustments keep the
    // size.
    document_->ReplaceImage(out.bgr.data(), static_cast<int64_t>(out.bgr.size()));
}

void TImageProcessingForm::Restore()
{
    if (restore_.empty() || !WaitForDocument())
        return;
    // ReplaceImage returns false for a byte count that no longer fits, for example after the
    // document was resized.
    if (!document_->ReplaceImage(restore_.data(), static_cast<int64_t>(restore_.size())))
        ShowError(QStringLiteral("The image has changed its size: it cannot be restored."));
}

void TImageProcessingForm::changeEvent(QEvent *event)
{
    // Minimising the dialog minimises the program; restoring it restores a minimised program.
    FollowApplicationMinimize(this, event);
    QDialog::changeEvent(event);
}

void ShowImageFilters(TCustomFractal *document)
{
    if (!document)
        return;
    // A stack object, so it is destroyed when this function returns, after FormClose has stored
    // its place.
    TImageProcessingForm dialog(QApplication::activeWindow());
    dialog.SetDocument(document);
    dialog.FormShow();
    RunModal(dialog);
    dialog.FormClose();
}
