/*
 * Fills the list with the plug-in formula titles and links it to the selection dialog's preview
 * document. Choosing a row through OnListChoice stops the preview, stores the row as ST_Number,
 * resets the view unless CheckBox5 is checked, and renders. The context menu copies the chosen
 * row's formula text to the clipboard.
 */
#include "app/pluginpage.h"

#include "app/listchoice.h"
#include "app/selectform.h"
#include "engine/mandelfractal.h"
#include "plugin/vardok01.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

// Cuts off the first five characters, so an item shorter than that gives an empty string.
QString PluginFormulaOfItem(const QString &itemText) { return itemText.mid(5); }

TPluginPage::TPluginPage(TSelectForm *form) : form_(form)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ListBox2 = new QListWidget(this);
    for (const char *title : PluginFormulaTitles)
        ListBox2->addItem(QString::fromLatin1(title));
    lay->addWidget(ListBox2);
    ListPopup = new QMenu(this);
    mnCopyDravon = ListPopup->addAction(QStringLiteral("Copy formula to clipboard"));
    connect(mnCopyDravon, &QAction::triggered, this, &TPluginPage::CopyFormulaClick);
    ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ListPopup->popup(ListBox2->viewport()->mapToGlobal(p)); });
    OnListChoice(ListBox2, [this](int) { ListBox2Click(); });
}

void TPluginPage::ListBox2Click()
{
    const int row = ListBox2->currentRow();
    // Returns early when there is no form, no preview document or no current row (the row is -1
    // then).
    if (!form_ || !form_->Preview || row < 0)
        return;
    TMandelFractal *d = form_->Preview.get();
    // The preview is stopped before its formula number and view change, and Calculate renders
    // again only at the end.
    d->Stop();
    d->Params.ST_Number = row;
    ListBox2->setToolTip(QStringLiteral("\"Dravonware\" v.1.7 plug-in formula library\n\n") + ListBox2->item(row)->text());
    if (!form_->CheckBox5->isChecked()) {
        // Set here rather than through SetCoords, which would render once more.
        d->ViewX = -4;
        d->ViewY = 4;
        d->ViewW = 8;
        // The coordinate edits show the reset view before the render begins.
        form_->RefreshCoordEdits();
    }
    d->Calculate();
}

void TPluginPage::CopyFormulaClick()
{
    // When no item is current, nothing is copied.
    if (QListWidgetItem *item = ListBox2->currentItem())
        QApplication::clipboard()->setText(PluginFormulaOfItem(item->text()));
}
