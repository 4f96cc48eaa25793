// The palette editor's exchange of whole palettes with files: the ten quick palette slots
// shared by every editor (files in a private per-user folder that outlives the session), the palette
// browser, dropped files and "Save current palette...".
#include "production/optionsform.h"

#include "engine/globals.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PaletteEditor;

namespace {

QString &SlotFolderOverride()
{
    static QString folder;
    return folder;
}

const char *const kSlotInfo = "SlotInfo";

// Widest slot name the menus show whole, in average characters.
constexpr int kSlotCaptionChars = 60;

// A slot's name on one of its menu items. A long name is shown shortened in its middle, so
// that the menu stays narrow; the whole name stays with the item for the input box and the
// slot file.
void SetSlotName(QAction *item, const QString &name)
{
    item->setData(name);
    const QFontMetrics fm(item->font());
    item->setText(fm.elidedText(name, Qt::ElideMiddle, fm.averageCharWidth() * kSlotCaptionChars));
}

QString SlotName(const QAction *item)
{
    const QVariant name = item->data();
    return name.isValid() ? name.toString() : item->text();
}

} // namespace

QString TOptionsForm::QuickSlotFolder()
{
    if (!SlotFolderOverride().isEmpty())
        return SlotFolderOverride();
    // Slots outlive the program and the session: a private folder in the user's configuration
    // folder. Slots that earlier versions kept in the temporary folder move there once.
    const QString folder = PrivateUserFolder(QStringLiteral("PaletteSlots"));
    MoveOldQuickSlots(PrivateTempFolder(), folder);
    return folder;
}

void TOptionsForm::SetQuickSlotFolder(const QString &folder)
{
    SlotFolderOverride() = folder;
}

QWidget *TOptionsForm::BuildBrowser()
{
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(2, 2, 2, 2);
    auto *row = new QHBoxLayout;
    SectionButtons[2] = new QToolButton(panel);
    SectionButtons[2]->setAutoRaise(true);
    SectionButtons[2]->setFixedSize(16, 16);
    row->addWidget(SectionButtons[2]);
    row->addWidget(new QLabel(QStringLiteral("Palette browser"), panel));
    row->addStretch();
    v->addLayout(row);
    connect(SectionButtons[2], &QToolButton::clicked, this, [this] { ToggleSection(2); });

    PalBrowser = new QListWidget(panel);
    PalBrowser->setFixedHeight(120);
    PalBrowser->setContextMenuPolicy(Qt::ActionsContextMenu);
    mnQPalLoad = new QAction(QStringLiteral("Quick palette loading"), PalBrowser);
    mnQPalLoad->setCheckable(true);
    mnQPalLoad->setChecked(quickLoading_);
    connect(mnQPalLoad, &QAction::toggled, this, [this](bool on) { quickLoading_ = on; });
    PalBrowser->addAction(mnQPalLoad);
    connect(PalBrowser, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { RunGuarded([&] { OpenBrowserItem(item); }); });
    connect(PalBrowser, &QListWidget::currentItemChanged, this,
            [this] { RunGuarded([this] { BrowserSelectionChanged(); }); });
    v->addWidget(PalBrowser);
    SetBrowserFolder(browserFolder_);
    return panel;
}

void TOptionsForm::SetBrowserFolder(const QString &folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        dir = QDir(ProgramFolder());
    browserFolder_ = dir.absolutePath();
    if (!PalBrowser)
        return;
    const QSignalBlocker b(PalBrowser);
    PalBrowser->clear();
    auto add = [&](const QString &text, const QString &path) {
        auto *item = new QListWidgetItem(text, PalBrowser);
        item->setData(Qt::UserRole, path);
    };
    if (!dir.isRoot())
        add(QStringLiteral(".."), QFileInfo(dir.absolutePath() + QStringLiteral("/..")).absoluteFilePath());
    const QDir::Filters hidden = QDir::Hidden | QDir::System;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | hidden, QDir::Name | QDir::IgnoreCase))
        add(QStringLiteral("[") + fi.fileName() + QStringLiteral("]"), fi.absoluteFilePath());
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.frp"), QStringLiteral("*.frs"), QStringLiteral("*.fri")},
                                                 QDir::Files | hidden, QDir::Name | QDir::IgnoreCase))
        add(fi.fileName(), fi.absoluteFilePath());
}

void TOptionsForm::OpenBrowserItem(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    const QFileInfo fi(path);
    if (fi.isDir()) {
        // A folder is entered, also when its name ends like a palette file.
        SetBrowserFolder(path);
        return;
    }
    if (IsPaletteFile(path))
        LoadPaletteFromFile(path, true);
}

void TOptionsForm::BrowserSelectionChanged()
{
    if (!quickLoading_)
        return;
    QListWidgetItem *item = PalBrowser->currentItem();
    if (!item || !item->isSelected() || item->text() == QStringLiteral(".."))
        return;
    const QString path = item->data(Qt::UserRole).toString();
    if (IsPaletteFile(path))
        LoadPaletteFromFile(path, true);
}

void TOptionsForm::LoadPaletteFromFile(const QString &path, bool pushUndo)
{
    if (pushUndo)
        owner_->PushUndo();
    try {
        Pal().LoadFromFile(path);
    } catch (const std::exception &e) {
        // The palette reads into a copy first: on an error it is as it was.
        ShowError(QString::fromLocal8Bit(e.what()));
        return;
    }
    ShowPalette();
}

void TOptionsForm::DropFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (IsPaletteFile(paths.front()))
        LoadPaletteFromFile(paths.front(), false);
}

void TOptionsForm::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TOptionsForm::dropEvent(QDropEvent *e)
{
    QStringList paths;
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile())
            paths << u.toLocalFile();
    e->acceptProposedAction();
    RunGuarded([&] { DropFiles(paths); });
}

void TOptionsForm::LoadQuickSlots()
{
    const QString folder = QuickSlotFolder();
    if (folder.isEmpty())
        return;
    for (int n = 0; n < kQuickSlots; ++n) {
        const QString file = SlotFileName(folder, n);
        if (!QFileInfo(file).isFile())
            continue;
        QString caption;
        try {
            TFPal loaded;
            loaded.LoadFromFile(file);
            caption = IniFile(file).readString(QString::fromLatin1(kSlotInfo), QStringLiteral("SlotName"),
                                               QString::fromLatin1(kEmptySlot));
            slots_[n].Assign(loaded);
        } catch (const std::exception &) {
            // A damaged slot file leaves the slot as it was.
            continue;
        }
        SetSlotName(SaveSlotItems[n], caption);
        SetSlotName(LoadSlotItems[n], caption);
    }
}

void TOptionsForm::SaveSlot(int slot)
{
    if (slot < 0 || slot >= kQuickSlots)
        return;
    QAction *save = SaveSlotItems[slot];
    if (SlotName(save) == QLatin1String(kEmptySlot))
        SetSlotName(save, SlotDateCaption(slot, QDateTime::currentDateTime()));
    QInputDialog box(this);
    box.setWindowTitle(QStringLiteral("Enter palette name"));
    box.setLabelText(QStringLiteral("Saving palette slot will apply to all open windows!"));
    box.setTextValue(SlotName(save));
    // Choosing the item has ticked it already; a slot that is not saved gets its tick back.
    auto untick = [this, save] {
        if (savedSlotTick_ >= 0)
            SaveSlotItems[savedSlotTick_]->setChecked(true);
        else
            save->setChecked(false);
    };
    if (RunModal(box) != QDialog::Accepted) {
        untick();
        return;
    }
    const QString folder = QuickSlotFolder();
    if (folder.isEmpty()) {
        untick();
        ShowError(QStringLiteral("There is no private folder for the palette slots."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The slot takes the palette and its name only once its file is written whole.
    QString name = SlotName(save);
    const QString entered = box.textValue();
    if (!entered.trimmed().isEmpty())
        name = entered;
    const QString file = SlotFileName(folder, slot);
    TFPal saved;
    saved.Assign(Pal());
    try {
        IniFile ini(file);
        ini.setAutoFlush(false);
        saved.SaveToIni(ini);
        ini.writeString(QString::fromLatin1(kSlotInfo), QStringLiteral("SlotName"), name);
        ini.updateFile();
    } catch (...) {
        untick();
        throw;
    }
    save->setChecked(true);
    savedSlotTick_ = slot;
    slots_[slot].Assign(saved);
    SetSlotName(save, name);
    LoadSlotItems[slot]->setChecked(true);
    SetSlotName(LoadSlotItems[slot], name);
    owner_->BroadcastPaletteSync();
}

void TOptionsForm::LoadSlot(int slot)
{
    if (slot < 0 || slot >= kQuickSlots)
        return;
    owner_->PushUndo();
    Pal().Assign(slots_[slot]);
    LoadSlotItems[slot]->setChecked(true);
    ShowPalette();
}

void TOptionsForm::SavePaletteToFile()
{
    FileRequest request;
    request.caption = QStringLiteral("Save current palette...");
    request.folder = browserFolder_;
    request.fileName = DefaultDocumentName();
    request.filter = QStringLiteral("Fractal palette files (*.frp)");
    request.defaultSuffix = QStringLiteral("frp");
    request.mustExist = false;
    const QString name = prompts().saveFileName(request);
    if (name.isEmpty() || !MayWriteOver(name))
        return;
    Pal().SaveToFile(name);
    SetBrowserFolder(browserFolder_);
}
