/*
 * Shows the document's image at half size, downsampled through the chosen smoothing level, in a
 * modal dialog. ShowAntialiasingPreview sets Document and Level, runs FormShow through RunGuarded,
 * and then runs the dialog modally. FormShow restores the geometry stored in fractal.ini and
 * builds the picture. done saves the geometry again whichever way the dialog closes, so what is
 * stored is the last place and size the user left.
 */
#include "app/previewform.h"

#include "app/fractalformhost.h"
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "engine/customfractal.h"
#include "engine/hourglass.h"
#include "engine/imagesave.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("PreviewForm");
}

TPreviewForm::TPreviewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Antialiasing preview"));
    setMinimumSize(350, 300);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The program's background bitmap behind the preview when that option is on.
    const QString wallpaper = MainSettings().Wallpapers;
    QPalette pal = ScrollBox->palette();
    // The wallpaper is used as the brush only when the option is on and the named file exists;
    // otherwise the area gets a plain grey fill.
    if (FractalFormOptions().BitmapBkgr && !wallpaper.isEmpty() && QFileInfo(wallpaper).isFile())
        pal.setBrush(QPalette::Window, QBrush(QPixmap(wallpaper)));
    else
        pal.setColor(QPalette::Window, QColor(96, 96, 96));
    ScrollBox->setPalette(pal);
    ScrollBox->setBackgroundRole(QPalette::Window);
    ImagePanel = new QLabel;
    ImagePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ImagePanel->setStyleSheet(QStringLiteral("background: black"));
    ScrollBox->setWidget(ImagePanel);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ScrollBox);
    layout->addLayout(bar);
}

void TPreviewForm::FormShow()
{
    IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
    const int top = ini.readInteger(kSection, QStringLiteral("Top"), 0);
    const int left = ini.readInteger(kSection, QStringLiteral("Left"), 0);
    const int w = ini.readInteger(kSection, QStringLiteral("Width"), 350);
    const int h = ini.readInteger(kSection, QStringLiteral("Height"), 300);
    // Stored sizes below the 350 x 300 minimum are raised to it. When there are no entries, the
    // dialog is placed at (0, 0) with a size of 350 x 300.
    RestorePlace(this, QPoint(left, top), QSize(qMax(w, 350), qMax(h, 300)));
    HourglassGuard wait;
    // Halving uses integer division, so 801 x 600 gives 400 x 300. A document under 2 pixels in
    // either direction would halve to 0, so it gets an empty preview instead.
    if (Document && Document->Width >= 2 && Document->Height >= 2) {
        Preview = QImage(Document->Width / 2, Document->Height / 2, QImage::Format_RGB888);
        Preview.fill(Qt::black);
        DownsampleTo(ImageViewOf(*Document), Preview, Level);
    } else {
        Preview = QImage();
    }
    ImagePanel->setPixmap(QPixmap::fromImage(Preview));
    // The label is 4 pixels larger than the picture to leave room for its sunken frame.
    ImagePanel->resize(Preview.size() + QSize(4, 4));
    CloseButton->setFocus();
}

void TPreviewForm::FormClose()
{
    IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
    const QPoint place = StoredPlace(this);
    ini.writeInteger(kSection, QStringLiteral("Top"), place.y());
    ini.writeInteger(kSection, QStringLiteral("Left"), place.x());
    ini.writeInteger(kSection, QStringLiteral("Width"), width());
    ini.writeInteger(kSection, QStringLiteral("Height"), height());
    ini.updateFile();
}

void TPreviewForm::done(int result)
{
    // Close, Escape and closing the window all pass through done, so the geometry is saved in
    // every case. The dialog closes whatever RunGuarded reports.
    RunGuarded([this] { FormClose(); });
    QDialog::done(result);
}

void ShowAntialiasingPreview(TCustomFractal *document, int level)
{
    if (!document)
        return;
    // The form lives on the stack and is freed when the function returns.
    TPreviewForm form;
    form.Document = document;
    form.Level = level;
    // When RunGuarded reports that FormShow failed, the dialog is never run.
    if (!RunGuarded([&] { form.FormShow(); }))
        return;
    RunModal(form);
}
