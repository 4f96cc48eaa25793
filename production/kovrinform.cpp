/*
 * A texture dialog that lists the textures of the KOVRIN library file and of the own Textures
 * folder by category, previews the selected one, and generates cloud textures at the size the form
 * was created for. The constructor opens both sources and merges their names into entries_.
 * FillTextureList keeps in shown_ the entries_ index of each visible row, and SelectTexture maps a
 * row back through it. The Generate button's context menu picks the generator type, tint and
 * density, each of which regenerates the picture. User actions run through RunGuarded, and Picture
 * hands the previewed image to the caller.
 */
#include "production/kovrinform.h"

#include "app/mainsettings.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "production/texturegen.h"
#include "production/texturepreview.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

// The seed source can be replaced. The default truncates the current millisecond time to 32 bits,
// and Generate passes 0 when the function is left empty.
std::function<uint32_t()> TKovrinForm::GenerationSeed = [] {
    return static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
};

namespace {

// Empty means the program folder; SetTextureLibraryFolder sets it for every later lookup.
QString &LibraryFolderOverride()
{
    static QString folder;
    return folder;
}

// This returns a reference into the main settings, resetting an out-of-range value to 3 first.
// Every read and write therefore sees a type from 1 to 5, and the choice lasts beyond one dialog.
int &GeneratorType()
{
    int &t = MainSettings().LastClouds;
    if (t < 1 || t > 5)
        t = 3;
    return t;
}

// The borderless density window: a vertical track bar that closes when it loses the focus.
class TDensityPopup : public QWidget
{
public:
    TDensityPopup(int position, std::function<void(int)> moved, std::function<void()> closed)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), closed_(std::move(closed))
    {
        // The popup deletes itself once closed. The form only keeps a pointer to it, which the
        // closed callback clears.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(80, 196);
        auto *slider = new QSlider(Qt::Vertical);
        slider->setRange(1, 20);
        slider->setTickPosition(QSlider::TicksBothSides);
        slider->setValue(position);
        connect(slider, &QSlider::valueChanged, this, [moved](int v) { moved(v); });
        auto *marks = new QVBoxLayout;
        marks->addWidget(new QLabel(QStringLiteral("100")));
        marks->addStretch(1);
        marks->addWidget(new QLabel(QStringLiteral("50")));
        marks->addStretch(1);
        marks->addWidget(new QLabel(QStringLiteral("0")));
        auto *row = new QHBoxLayout(this);
        row->addWidget(slider);
        row->addLayout(marks);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The callback is moved out and cleared before it is called, so it runs at most once even
        // if another close event arrives.
        if (closed_) {
            auto closed = std::move(closed_);
            closed_ = nullptr;
            closed();
        }
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> closed_;
};

} // namespace

QString TextureLibraryFile()
{
    const QString folder = LibraryFolderOverride().isEmpty() ? ProgramFolder() : LibraryFolderOverride();
    const QString exact = QDir(folder).filePath(QStringLiteral("Kovrin.dll"));
    if (QFileInfo(exact).isFile())
        return exact;
    // QDir name filters ignore case unless told otherwise, so a differently cased "KOVRIN.DLL" is
    // found too. When nothing matches, the exact path is returned even though no file exists
    // there.
    const QStringList found = QDir(folder).entryList({QStringLiteral("kovrin.dll")}, QDir::Files);
    return found.isEmpty() ? exact : QDir(folder).filePath(found.first());
}

QString OwnTextureFolder()
{
    const QString folder = LibraryFolderOverride().isEmpty() ? ProgramFolder() : LibraryFolderOverride();
    return QDir(folder).filePath(QStringLiteral("Textures"));
}

bool TextureLibraryExists()
{
    if (QFileInfo(TextureLibraryFile()).isFile())
        return true;
    // Without a library file, the own folder counts only when it holds at least one texture.
    TTextureFolder own;
    own.Open(OwnTextureFolder());
    return !own.Names().isEmpty();
}

void SetTextureLibraryFolder(const QString &folder) { LibraryFolderOverride() = folder; }

TKovrinForm *TKovrinForm::CreateForSize(int width, int height, QWidget *parent)
{
    return new TKovrinForm(width, height, parent);
}

TKovrinForm::TKovrinForm(int width, int height, QWidget *parent)
    : QDialog(parent), width_(width), height_(height)
{
    setWindowTitle(QStringLiteral("Texture Library"));
    BuildWindow();
    const QString libraryFile = TextureLibraryFile();
    if (QFileInfo(libraryFile).isFile()) {
        auto library = std::make_unique<TTextureLibrary>();
        QString error;
        // When the library fails to open, an error is shown but the dialog still lists the own
        // textures.
        if (library->Open(libraryFile, &error))
            library_ = std::move(library);
        else
            prompts().message(QStringLiteral("Image processing"),
                              QStringLiteral("Unable to load texture library KOVRIN.DLL !"), PromptIcon::Error,
                              PromptButtons::Ok);
    }
    // Library names come first and own names after, each tagged with its source; a name found in
    // both appears twice.
    if (library_)
        for (const QString &name : library_->Names())
            entries_.push_back({name, false});
    own_.Open(OwnTextureFolder());
    for (const QString &name : own_.Names())
        entries_.push_back({name, true});
}

TKovrinForm::~TKovrinForm()
{
    // The popup has no parent, so the form deletes it. Deleting a widget sends no close event, so
    // its closed callback, which would use this form, does not run.
    if (densityPopup_)
        delete densityPopup_;
}

void TKovrinForm::BuildWindow()
{
    Textures = new QListWidget;
    Textures->setToolTip(QStringLiteral("Select texture from list"));
    Category = new QComboBox;
    Category->addItems({QStringLiteral("All"), QStringLiteral("Terrain"), QStringLiteral("Sky"),
                        QStringLiteral("Water")});
    Category->setToolTip(QStringLiteral("Select texture type"));
    Preview = new TTexturePreview;
    Preview->setToolTip(QStringLiteral("Texture preview area"));
    Preview->setMinimumSize(256, 256);
    auto *previewMenu = new QMenu(this);
    QAction *stretch = previewMenu->addAction(QStringLiteral("Stretch..."));
    stretch->setCheckable(true);
    connect(stretch, &QAction::toggled, this, [this](bool on) { Preview->SetStretch(on); });
    connect(Preview, &QWidget::customContextMenuRequested, this,
            [this, previewMenu](const QPoint &p) { previewMenu->popup(Preview->mapToGlobal(p)); });

    GenerateButton = new QPushButton(QStringLiteral("Generate clouds..."));
    GenerateButton->setToolTip(QStringLiteral("Click right mouse button to more options..."));
    GeneratorMenu = new QMenu(this);
    connect(GeneratorMenu->addAction(QStringLiteral("Color...")), &QAction::triggered, this,
            [this] { RunGuarded([this] { ChooseColor(); }); });
    connect(GeneratorMenu->addAction(QStringLiteral("Density...")), &QAction::triggered, this,
            [this] { RunGuarded([this] { ShowDensityPopup(QCursor::pos()); }); });
    GeneratorMenu->addSeparator();
    auto *types = new QActionGroup(GeneratorMenu);
    const char *const typeNames[] = {"Noise 1", "Noise 2", "Turbulence", "Marble 1", "Marble 2"};
    for (int t = 1; t <= 5; ++t) {
        QAction *a = GeneratorMenu->addAction(QString::fromLatin1(typeNames[t - 1]));
        a->setCheckable(true);
        a->setData(t);
        types->addAction(a);
        connect(a, &QAction::triggered, this, [this, t] { RunGuarded([this, t] { SetGeneratorType(t); }); });
    }
    // The checked type is refreshed from the settings each time the menu opens, because it is kept
    // outside the form.
    connect(GeneratorMenu, &QMenu::aboutToShow, this, [types] {
        for (QAction *a : types->actions())
            a->setChecked(a->data().toInt() == GeneratorType());
    });
    GenerateButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GenerateButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { GeneratorMenu->popup(GenerateButton->mapToGlobal(p)); });
    connect(GenerateButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Generate(); }); });

    OkButton = new QPushButton(QStringLiteral("Ok"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    connect(Category, &QComboBox::currentIndexChanged, this, [this](int) { RunGuarded([this] { FillTextureList(); }); });
    connect(Textures, &QListWidget::currentRowChanged, this,
            [this](int row) { RunGuarded([this, row] { SelectTexture(row); }); });

    auto *left = new QVBoxLayout;
    left->addWidget(Category);
    left->addWidget(Textures, 1);
    left->addWidget(GenerateButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *right = new QVBoxLayout;
    right->addWidget(Preview, 1);
    right->addLayout(buttons);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right, 1);
}

void TKovrinForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Selecting index 0 fills the list through currentIndexChanged. When the index is already 0 no
    // signal is sent, so the list is filled directly. Each show starts at the first category.
    if (Category->currentIndex() != 0)
        Category->setCurrentIndex(0); // fills the list
    else
        FillTextureList();
}

QImage TKovrinForm::Picture() const { return Preview->Picture(); }

void TKovrinForm::SetCategory(int category)
{
    if (Category->currentIndex() == category)
        FillTextureList();
    else
        Category->setCurrentIndex(category);
}

void TKovrinForm::FillTextureList()
{
    {
        // Signals are blocked while the rows are rebuilt, so SelectTexture does not run for
        // half-built rows while shown_ is being refilled in step with them.
        const QSignalBlocker block(Textures);
        Textures->clear();
        shown_.clear();
        const auto category = static_cast<TTextureCategory>(std::clamp(Category->currentIndex(), 0, 3));
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!InTextureCategory(entries_[i].name, category))
                continue;
            shown_.push_back(i);
            Textures->addItem(entries_[i].name);
        }
    }
    if (!shown_.empty())
        Textures->setCurrentRow(0); // shows it
}

void TKovrinForm::SelectTexture(int row)
{
    // Row -1 comes from clearing the list or from Generate's deselection, and is ignored.
    if (row < 0 || size_t(row) >= shown_.size())
        return;
    const Entry &e = entries_[shown_[size_t(row)]];
    QString error;
    // A library entry without an open library yields a null image, which is reported with an empty
    // error text.
    const QImage picture = e.own ? own_.LoadBitmap(e.name, &error)
                                 : (HasLibrary() ? library_->LoadBitmap(e.name, &error) : QImage());
    if (picture.isNull())
        throw std::runtime_error(error.toStdString());
    Preview->SetPicture(picture);
}

void TKovrinForm::Generate()
{
    HourglassGuard wait;
    const QImage picture =
        GenerateClouds(GenerationSeed ? GenerationSeed() : 0, GeneratorType(), density_, width_, height_, tint_);
    if (picture.isNull())
        throw std::runtime_error("Not enough memory for a texture of this size.");
    Preview->SetPicture(picture);
    // The generated picture stays on show: the list is deselected with its signals blocked, so no
    // texture preview replaces it.
    const QSignalBlocker block(Textures);
    Textures->setCurrentRow(-1);
    Textures->clearSelection();
}

void TKovrinForm::SetGeneratorType(int type)
{
    // Choosing a type stores it in the settings and regenerates at once.
    GeneratorType() = std::clamp(type, 1, 5);
    Generate();
}

void TKovrinForm::ChooseColor()
{
    QColorDialog dialog(QColor(tint_), this);
    // A cancelled colour dialog keeps the tint and does not regenerate.
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    tint_ = dialog.currentColor().rgb();
    Generate();
}

void TKovrinForm::ShowDensityPopup(const QPoint &globalPos)
{
    // Only one density popup is open at a time.
    if (densityPopup_)
        return;
    auto *popup = new TDensityPopup(
        PositionFromDensity(density_), [this](int position) { SetDensityPosition(position); },
        [this] {
            // The pointer is cleared before regenerating. Slider moves only update density_, so
            // the picture is generated once, with the final density, when the popup closes.
            densityPopup_ = nullptr;
            RunGuarded([this] { DensityPopupClosed(); });
        });
    densityPopup_ = popup;
    popup->move(globalPos - QPoint(16, 32));
    popup->show();
}

// The slider position is clamped to 1 to 20 before it is turned into a density.
void TKovrinForm::SetDensityPosition(int position) { density_ = DensityFromPosition(std::clamp(position, 1, 20)); }

void TKovrinForm::DensityPopupClosed() { Generate(); }
