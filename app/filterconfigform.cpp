/*
 * Builds the filter check list from FilterTable's names and FilterVisible's flags, keeps it in the
 * global FltConfigForm, and writes the ticks back into FilterVisible whenever the dialog finishes.
 * Row 0 is kept ticked both while editing and when the flags are written, so FilterVisible[0]
 * always ends up true. FilterConfigDialog creates the dialog on first use and centres it on the
 * primary screen. Only FreeFilterConfigDialog deletes it.
 */
#include "app/filterconfigform.h"

#include "app/captionwidth.h"
#include "app/mainsettings.h"
#include "kernels/filtertable.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFltConfigForm *FltConfigForm = nullptr;

TFltConfigForm::TFltConfigForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fractal filters config"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Hide or show filters in list"), this));
    CheckListBox1 = new QListWidget(this);
    // Row i stands for FilterTable[i]; ApplyToFlags maps the rows back by this same index.
    for (int i = 0; i < kFilterTableSize; ++i) {
        auto *item = new QListWidgetItem(QString::fromUtf8(FilterTable[i].Name), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(FilterVisible[i] ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(CheckListBox1);
    SaveButton = new QPushButton(QStringLiteral("&Save"), this);
    SaveButton->setDefault(true);
    layout->addWidget(SaveButton, 0, Qt::AlignHCenter);
    connect(SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CheckListBox1, &QListWidget::itemChanged, this, &TFltConfigForm::ItemChanged);
    resize(217, 267);
    KeepCaptionWhole(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // Centred on the full screen geometry; with no primary screen the default position is
        // kept.
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
}

void TFltConfigForm::ItemChanged(QListWidgetItem *)
{
    // Any change re-ticks row 0. Setting it emits itemChanged once more, but by then the state is
    // Checked and nothing further happens.
    QListWidgetItem *none = CheckListBox1->item(0);
    if (none && none->checkState() != Qt::Checked)
        none->setCheckState(Qt::Checked);
}

void TFltConfigForm::ApplyToFlags()
{
    // Bounded by both counts, so a list shorter than the table writes only the rows it has.
    for (int i = 0; i < kFilterTableSize && i < CheckListBox1->count(); ++i)
        FilterVisible[i] = CheckListBox1->item(i)->checkState() == Qt::Checked;
    FilterVisible[0] = true;
}

void TFltConfigForm::done(int result)
{
    // Accept, reject and the close box all end in done, so every closing writes the flags.
    ApplyToFlags();
    QDialog::done(result);
}

TFltConfigForm *FilterConfigDialog()
{
    if (!FltConfigForm)
        FltConfigForm = new TFltConfigForm();
    return FltConfigForm;
}

void FreeFilterConfigDialog()
{
    delete FltConfigForm;
    FltConfigForm = nullptr;
}
