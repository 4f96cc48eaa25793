/*
 * Builds the Select icon dialog around a read-only path field. Every change of the path recounts
 * the file's images with QImageReader and enables or disables the preview, the scroll bar and
 * Save. It also resets the scroll bar to image 0. Moving the scroll bar reads that image from the
 * file again and shows it scaled into the 64 x 64 label. The path is changed only by code: by the
 * caller writing Edit1, or by LoadAnotherModule after a file is chosen.
 */
#include "app/iconchooser.h"

#include "engine/prompts.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

TSelectIconForm::TSelectIconForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select icon"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    Image1 = new QLabel(this);
    Image1->setFixedSize(64, 64);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::Box);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    LoadButton = new QPushButton(QStringLiteral("Load another module..."), this);
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    SaveButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(Image1);
    middle->addWidget(ScrollBar1, 1);
    layout->addLayout(middle);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LoadButton);
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // Fixed to the layout's preferred size, but at least 360 wide.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    connect(Edit1, &QLineEdit::textChanged, this, [this] { PathChanged(); });
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) { ShowIcon(v); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadAnotherModule(); });
    connect(SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the disabled state that matches the initial empty path.
    PathChanged();

    // Centred on the primary screen's available area. With no screen, Qt's default position stays.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

int TSelectIconForm::CountIcons(const QString &path)
{
    // Empty paths, directories and missing files count as 0 without opening a reader.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return 0;
    QImageReader reader(path);
    if (!reader.canRead())
        return 0;
    const int n = reader.imageCount();
    // A readable file that reports 0 or fewer images is taken as holding one.
    return n > 0 ? n : 1;
}

QImage TSelectIconForm::ReadIcon(const QString &path, int index)
{
    QImageReader reader(path);
    // Index 0 reads the first image without seeking, so a format that cannot jump still shows one.
    // A failed jump yields a null image.
    if (index > 0 && !reader.jumpToImage(index))
        return QImage();
    return reader.read();
}

void TSelectIconForm::PathChanged()
{
    iconCount_ = CountIcons(Edit1->text());
    const bool any = iconCount_ > 0;
    Image1->setEnabled(any);
    ScrollBar1->setEnabled(any);
    SaveButton->setEnabled(any);
    if (any) {
        // Signals are blocked so setRange and setValue do not call ShowIcon on their own.
        // ShowIcon(0) then runs exactly once.
        const QSignalBlocker block(ScrollBar1);
        ScrollBar1->setRange(0, iconCount_ - 1);
        ScrollBar1->setValue(0);
        ShowIcon(0);
    } else {
        const QSignalBlocker block(ScrollBar1);
        ScrollBar1->setRange(0, 0);
        ScrollBar1->setValue(0);
        Image1->clear();
    }
}

void TSelectIconForm::ShowIcon(int index)
{
    // Nothing is read while no icons are counted.
    if (iconCount_ <= 0)
        return;
    // The file is opened again for every index shown; nothing is cached.
    const QImage img = ReadIcon(Edit1->text(), index);
    if (img.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(img.scaled(Image1->size(), Qt::KeepAspectRatio)));
}

void TSelectIconForm::LoadAnotherModule()
{
    FileRequest request;
    request.caption = QStringLiteral("Change icon");
    request.fileName = Edit1->text();
    request.filter = QStringLiteral("All files (*.ico *.exe *.dll);;Programs (*.exe);;"
                                    "Icon files (*.ico);;Libraries (*.dll)");
    request.mustExist = true;
    const QString chosen = prompts().openFileName(request);
    // A cancelled request leaves the path as it was. A different path runs PathChanged through
    // textChanged.
    if (!chosen.isEmpty())
        Edit1->setText(chosen);
}
