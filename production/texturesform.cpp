/*
 * Runs the tool window that edits the texture of a fractal document. The controls write into
 * Doc()->Texture, and ApplyTexture then brings the change into the image in one of three ways: a
 * full calculation, a recolour, or leaving it pending until the preview box is ticked. A new
 * picture comes from a file through ReadTexturePicture or from the library dialog, and TakeTexture
 * loads it into the texture and resets the shift. A drag in the preview sets the shift fields,
 * whose signals write the offset. The loading_ flag stops fields that are filled from code from
 * writing back, and the window's place is kept in fractal.ini.
 */
#include "production/texturesform.h"

#include "app/customfractalform.h"
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "app/topmostmanager.h"
#include "engine/customfractal.h"
#include "engine/hourglass.h"
#include "engine/imagewriters.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "engine/texture.h"
#include "platform/inifile.h"
#include "production/imageprocessingform.h"
#include "production/kovrinform.h"
#include "production/texturepreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// Section of fractal.ini where the window keeps its Left and Top place.
const QString kSection = QStringLiteral("TextureDlg");

// The shift drag: one for the whole program.
bool g_dragging = false;
// The press point in preview coordinates. Each move measures the shift from this point rather than
// from the previous move.
QPoint g_dragStart;

QString FractalIni() { return ProfileFolder + QStringLiteral("fractal.ini"); }

// A top-down image as rows for the image writers.
class TPictureRows : public TRowSource
{
public:
    // Converted once to RGB888 so that ReadRow can find the three bytes of every pixel at fixed
    // places.
    explicit TPictureRows(const QImage &image) : image_(image.convertToFormat(QImage::Format_RGB888)) {}
    int32_t Width() const override { return image_.width(); }
    int32_t Height() const override { return image_.height(); }
    // Reverses the RGB order of the image into the blue, green, red order the writers take. bgr
    // must hold 3 * Width() bytes.
    void ReadRow(int32_t y, uint8_t *bgr) const override
    {
        const uchar *line = image_.constScanLine(y);
        for (int32_t x = 0; x < image_.width(); ++x) {
            bgr[3 * x] = line[3 * x + 2];
            bgr[3 * x + 1] = line[3 * x + 1];
            bgr[3 * x + 2] = line[3 * x];
        }
    }

private:
    QImage image_;
};

// Forwards a request for the filters dialog to ShowImageFilters. RegisterTextureTools provides it
// as the IFiltersDialog service.
class TFiltersService : public IFiltersDialog
{
public:
    void ShowFilters(TCustomFractal *document) override { ShowImageFilters(document); }
};

} // namespace

// With float data kept, a recolour is enough and the preview box does not matter. Without float
// data, the change is calculated at once only when preview is checked; otherwise it waits as
// pending. Example: keepsFloatData false and previewChecked false gives Pending.
TTextureApply TextureApplyAction(bool keepsFloatData, bool previewChecked)
{
    if (!keepsFloatData && previewChecked)
        return TTextureApply::Calculate;
    if (keepsFloatData)
        return TTextureApply::Recolor;
    return TTextureApply::Pending;
}

int WrapTextureShift(int shift, int size)
{
    // A texture with no width or height has no shift range, and this check also keeps the
    // divisions below from dividing by zero.
    if (size < 1)
        return 0;
    // Bring into -size..size by whole steps of size, as repeated additions would.
    if (shift > size)
        shift -= (shift - 1) / size * size;
    else if (shift < -size)
        shift += (-shift - 1) / size * size;
    // Example with size 100: shift 250 loses (249 / 100) * 100 = 200 and gives 50. Shift 200 loses
    // 100 and gives 100, so plus or minus size itself is kept, which matches the -size..size range
    // of the spin boxes. Shift -250 gives -50.
    return shift;
}

QImage ReadTexturePicture(const QString &fileName)
{
    // The decoder is chosen from the file name, not the content. The upper-case name is searched
    // anywhere for ".GIF", ".JP" (which covers .JPG and .JPEG) and ".PNG", and any other name is
    // read as BMP.
    const QString upper = QFileInfo(fileName).fileName().toUpper();
    QByteArray format = "bmp";
    if (upper.contains(QLatin1String(".GIF")))
        format = "gif";
    else if (upper.contains(QLatin1String(".JP")))
        format = "jpeg";
    else if (upper.contains(QLatin1String(".PNG")))
        format = "png";
    QImageReader reader(fileName, format);
    // With auto-detection off, the reader uses only the format chosen from the name.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    // On failure this throws std::runtime_error carrying the file name and the reader's reason,
    // and the caller's texture stays untouched.
    if (!reader.read(&image) || image.isNull())
        throw std::runtime_error(QStringLiteral("Unable to read the picture %1: %2")
                                     .arg(QFileInfo(fileName).fileName(), reader.errorString())
                                     .toStdString());
    // Converted to RGB888, the format the library pictures also use.
    return image.convertToFormat(QImage::Format_RGB888);
}

// A fixed file in the profile folder, overwritten by each Save.
QString TextureSaveFile() { return ProfileFolder + QStringLiteral("MV_tex.bmp"); }

// ---- the window -----------------------------------------------------------------------------

TTexturesForm *TTexturesForm::CreateForFractal(TCustomFractalForm *owner, TCustomFractal *document)
{
    return new TTexturesForm(owner, document);
}

TTexturesForm::TTexturesForm(TCustomFractalForm *owner, TCustomFractal *document)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner), document_(document)
{
    // The window deletes itself once closed. closeEvent saves the place and notifies the owner
    // before that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    // The title takes the owner's window title, or else the document's file base name, or else
    // nothing.
    QString name;
    if (owner && !owner->windowTitle().isEmpty())
        name = owner->windowTitle();
    else if (Doc())
        name = QFileInfo(Doc()->FileName).completeBaseName();
    setWindowTitle(QStringLiteral("Textures toolkit: ") + name);
    BuildWindow();
    adjustSize();
    TopMostAdd(this);
    // Centred on the screen unless fractal.ini remembers a place.
    CentreOnScreen(this);
    // The place is restored when either Left or Top is stored. A missing value falls back to the
    // matching coordinate of the centred position.
    try {
        const IniFile ini(FractalIni());
        if (ini.valueExists(kSection, QStringLiteral("Left")) || ini.valueExists(kSection, QStringLiteral("Top")))
            RestorePlace(this, QPoint(ini.readInteger(kSection, QStringLiteral("Left"), pos().x()),
                                      ini.readInteger(kSection, QStringLiteral("Top"), pos().y())));
    } catch (const std::exception &) {
        // An unreadable settings file leaves the default place.
    }
}

TTexturesForm::~TTexturesForm()
{
    TopMostRemove(this);
}

// Commands go through this instead of document_, so they act on the owner's current Fractal.
// document_ serves only a window without an owner.
TCustomFractal *TTexturesForm::Doc() const
{
    // The window's document now (a window may replace its document).
    if (owner_)
        return owner_->Fractal.get();
    return document_;
}

// Called once from the constructor. The controls get their values from the texture later, in
// showEvent.
void TTexturesForm::BuildWindow()
{
    auto *page = new QWidget;
    Preview = new TTexturePreview;
    Preview->setMinimumSize(160, 160);
    // The preview only forwards mouse events; the drag logic is in MousePress, MouseMove and
    // MouseRelease.
    Preview->OnMousePress = [this](QMouseEvent *e) { MousePress(e); };
    Preview->OnMouseMove = [this](QMouseEvent *e) { MouseMove(e); };
    Preview->OnMouseRelease = [this](QMouseEvent *e) { MouseRelease(e); };

    Alpha = new QSpinBox;
    Alpha->setRange(0, 100);
    Alpha->setSingleStep(5);
    Alpha->setToolTip(QStringLiteral("Opacity of the texture: 0 shows only the fractal, 100 only the texture"));
    MergeMode = new QComboBox;
    // The index of each item is the blend mode number given to SetBlendMode, so the order must
    // follow the texture's modes.
    MergeMode->addItems({QStringLiteral("0. Normal"), QStringLiteral("1. Multiply"), QStringLiteral("2. Screen"),
                         QStringLiteral("3. Overlay"), QStringLiteral("4. Hard light"), QStringLiteral("5. Darken"),
                         QStringLiteral("6. Lighten"), QStringLiteral("7. Soft light"),
                         QStringLiteral("8. Difference"), QStringLiteral("9. Exception")});
    InfinityOnly = new QCheckBox(QStringLiteral("\u00ab&Infinity\u00bb area only"));
    InfinityOnly->setToolTip(QStringLiteral("When checked, the texture shows only in the background of the image; "
                                            "otherwise over the whole fractal"));
    ShiftX = new QSpinBox;
    ShiftY = new QSpinBox;
    // The shift ranges stay 0..0 until a picture sets its width and height through SetShiftFields.
    ShiftX->setRange(0, 0);
    ShiftY->setRange(0, 0);
    ShiftX->setToolTip(QStringLiteral("Shift the texture in the X (horisontal) direction"));
    ShiftY->setToolTip(QStringLiteral("Shift the texture in the Y (vertical) direction"));

    LibraryButton = new QPushButton(QStringLiteral("Library"));
    LibraryButton->setToolTip(QStringLiteral(
        "Load texture from the internal library...\r\nRequired file - KOVRIN.DLL - is a part of the Terravel Library."));
    LoadButton = new QPushButton(QStringLiteral("Load"));
    LoadButton->setToolTip(QStringLiteral("Load texture from disk"));
    ClearButton = new QPushButton(QStringLiteral("Clear"));
    ClearButton->setToolTip(QStringLiteral("Clear the texture"));
    PreviewBox = new QCheckBox(QStringLiteral("preview"));
    PreviewLabel = new QLabel(QStringLiteral("When the image size is not over 1024 pixels, you may check this box to "
                                             "allow automatic calculation of the fractal."));
    PreviewLabel->setWordWrap(true);
    CloseButton = new QPushButton(QStringLiteral("Close"));

    auto *info = new QLabel(QStringLiteral(
        "To obtain the built-in textures, just click \u00abLibrary\u00bb.  Select one and hit OK. To use other images, "
        "click \u00abLoad\u00bb then browse to select an image file. \r\n    Warning !\r\nTexture are applied only in "
        "the current session. Texture information does not saved into fractal project file (spot-file)."));
    info->setWordWrap(true);

    PreviewMenu = new QMenu(this);
    QAction *stretch = PreviewMenu->addAction(QStringLiteral("Stretch..."));
    stretch->setCheckable(true);
    connect(stretch, &QAction::toggled, this, [this](bool on) { Preview->SetStretch(on); });
    OpenLibraryItem = PreviewMenu->addAction(QStringLiteral("Open texture library..."));
    // Each command runs inside RunGuarded, and commands such as Load and Save report failures by
    // throwing.
    connect(OpenLibraryItem, &QAction::triggered, this, [this] { RunGuarded([this] { Library(); }); });
    connect(PreviewMenu->addAction(QStringLiteral("Load texture from file...")), &QAction::triggered, this,
            [this] { RunGuarded([this] { Load(); }); });
    connect(PreviewMenu->addAction(QStringLiteral("Clear texture")), &QAction::triggered, this,
            [this] { RunGuarded([this] { Clear(); }); });
    connect(PreviewMenu->addAction(QStringLiteral("Save texture to \"MV_tex.bmp\"")), &QAction::triggered, this,
            [this] { RunGuarded([this] { Save(); }); });
    QAction *edit = PreviewMenu->addAction(QStringLiteral("Edit texture..."));
    edit->setEnabled(false);
    edit->setVisible(false);
    connect(Preview, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PreviewMenu->popup(Preview->mapToGlobal(p)); });

    // Changes of the controls go to the texture.
    auto change = [this](auto &&set) {
        // change turns a texture setter into a slot. The slot applies the value only when the
        // window is not loading and the document has a texture.
        return [this, set](auto value) {
            // loading_ is set while the window fills the fields from code, so those signals
            // neither write back nor start a render.
            if (loading_ || !Doc() || !Doc()->Texture)
                return;
            RunGuarded([&] {
                set(*Doc()->Texture, value);
                ApplyTexture();
            });
        };
    };
    connect(Alpha, &QSpinBox::valueChanged, this, change([](TTexture &t, int v) { t.SetOpacity(v); }));
    connect(MergeMode, &QComboBox::currentIndexChanged, this,
            change([](TTexture &t, int v) { t.SetBlendMode(v < 0 ? 0 : v); }));
    connect(InfinityOnly, &QCheckBox::toggled, this, change([](TTexture &t, bool on) {
                // Only the kInfinityOnly bit changes; the other flags keep their values.
                t.SetFlags(on ? (t.Flags() | TTexture::kInfinityOnly) : (t.Flags() & ~TTexture::kInfinityOnly));
            }));
    connect(ShiftX, &QSpinBox::valueChanged, this, change([](TTexture &t, int v) { t.SetOffsetX(v); }));
    connect(ShiftY, &QSpinBox::valueChanged, this, change([](TTexture &t, int v) { t.SetOffsetY(v); }));
    // Through SetPreviewChecked, ticking the box calculates once if a change is pending.
    connect(PreviewBox, &QCheckBox::toggled, this, [this](bool on) { RunGuarded([&] { SetPreviewChecked(on); }); });
    connect(LibraryButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Library(); }); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Load(); }); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { Clear(); }); });
    // Closing goes through closeEvent, which saves the place and tells the owner.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto *grid = new QGridLayout;
    auto *alphaLabel = new QLabel(QStringLiteral("&Alpha:"));
    alphaLabel->setBuddy(Alpha);
    auto *mergeLabel = new QLabel(QStringLiteral("&Merge mode:"));
    mergeLabel->setBuddy(MergeMode);
    grid->addWidget(alphaLabel, 0, 0);
    grid->addWidget(Alpha, 0, 1);
    grid->addWidget(mergeLabel, 1, 0);
    grid->addWidget(MergeMode, 1, 1, 1, 3);
    grid->addWidget(InfinityOnly, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Shift of the texture:")), 3, 0, 1, 4);
    auto *shifts = new QHBoxLayout;
    shifts->addWidget(new QLabel(QStringLiteral("X=")));
    shifts->addWidget(ShiftX);
    shifts->addWidget(new QLabel(QStringLiteral("pix.")));
    shifts->addWidget(new QLabel(QStringLiteral("Y=")));
    shifts->addWidget(ShiftY);
    shifts->addWidget(new QLabel(QStringLiteral("pix.")));
    grid->addLayout(shifts, 4, 0, 1, 4);
    auto *commands = new QHBoxLayout;
    commands->addWidget(LibraryButton);
    commands->addWidget(LoadButton);
    commands->addWidget(ClearButton);
    grid->addLayout(commands, 5, 0, 1, 4);
    // Row 6 takes the spare height, so the controls stay together at the top beside the preview.
    grid->setRowStretch(6, 1);

    auto *top = new QHBoxLayout;
    // The preview takes the spare width.
    top->addWidget(Preview, 1);
    top->addLayout(grid);
    auto *previewRow = new QHBoxLayout;
    previewRow->addWidget(PreviewBox);
    previewRow->addWidget(PreviewLabel, 1);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(top, 1);
    pageLayout->addWidget(info);
    pageLayout->addLayout(previewRow);

    auto *tabs = new QTabWidget;
    tabs->addTab(page, QStringLiteral("Texture"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CloseButton);
    auto *all = new QVBoxLayout(this);
    all->addWidget(tabs, 1);
    all->addLayout(bottom);
}

void TTexturesForm::showEvent(QShowEvent *event)
{
    // Checked on every show, so the Library button and menu item follow whether the library is
    // present now.
    const bool library = TextureLibraryExists();
    LibraryButton->setEnabled(library);
    OpenLibraryItem->setEnabled(library);
    if (TCustomFractal *doc = Doc(); doc && doc->Texture) {
        const TTexture &t = *doc->Texture;
        // Set so that these setters neither write back into the texture nor apply it.
        // SetShiftFields raises the flag again for the shift fields.
        loading_ = true;
        InfinityOnly->setChecked(t.Flags() & TTexture::kInfinityOnly);
        Alpha->setValue(t.Opacity());
        MergeMode->setCurrentIndex(t.BlendMode());
        loading_ = false;
        SetShiftFields(t.Width(), t.Height(), t.OffsetX(), t.OffsetY());
        // The preview is refilled from the texture itself, so a window shown again displays the
        // document's current picture.
        Preview->SetPicture(t.ToImage());
    }
    UpdatePreviewBox();
    QWidget::showEvent(event);
}

void TTexturesForm::changeEvent(QEvent *event)
{
    // On activation the owner's MDI frame, or the owner itself when it has no frame, is raised.
    // The preview box is also reconsidered, because KeepFloatData may have changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The owner comes to the top of the window order without being activated.
        if (owner_) {
            QWidget *frame = qobject_cast<QMdiSubWindow *>(owner_->parentWidget());
            (frame ? frame : owner_.data())->raise();
        }
        UpdatePreviewBox();
        TopMostMoveLast(this);
    }
    QWidget::changeEvent(event);
}

void TTexturesForm::closeEvent(QCloseEvent *event)
{
    // closed_ lets the saving and the notification run only on the first close event.
    if (!closed_) {
        closed_ = true;
        // The place is written only when both Autosave and SaveLastPos are on; the constructor
        // reads it back.
        if (MainSettings().Autosave && MainSettings().SaveLastPos) {
            RunGuarded([this] {
                IniFile ini(FractalIni());
                ini.setAutoFlush(false);
                const QPoint place = StoredPlace(this);
                ini.writeInteger(kSection, QStringLiteral("Top"), place.y());
                ini.writeInteger(kSection, QStringLiteral("Left"), place.x());
                ini.updateFile();
            });
        }
        TopMostRemove(this);
        // Tells the owner through UM_TOOL_CLOSED, with this tool's number, that the tool window is
        // closing.
        if (owner_)
            PerformUmMessage(owner_, UM_TOOL_CLOSED, static_cast<qintptr>(TToolWindow::Textures), 0);
    }
    QWidget::closeEvent(event);
}

bool TTexturesForm::event(QEvent *e)
{
    if (UmEvent *m = AsUmEvent(e)) {
        if (m->message() == UM_TEXTURE_CLEARED) {
            // wParam carries the cleared document's pointer. Only a message about this window's
            // current document clears the preview and the shift, but any such message is marked
            // handled.
            if (m->wParam == reinterpret_cast<qintptr>(Doc())) {
                Preview->SetPicture(QImage());
                Preview->setToolTip(QString());
                SetShiftFields(0, 0, 0, 0);
            }
            m->result = 1;
            return true;
        }
    }
    return QWidget::event(e);
}

void TTexturesForm::UpdatePreviewBox()
{
    // The box only matters without kept float data, since with float data a change is recoloured
    // at once. Without a document, both the box and its label are disabled.
    const bool noFloats = Doc() && !Doc()->KeepFloatData;
    PreviewBox->setEnabled(noFloats);
    PreviewLabel->setEnabled(noFloats);
}

void TTexturesForm::SetShiftFields(int xRange, int yRange, int x, int y)
{
    loading_ = true;
    // The range is set before the value, because a value set under the old range (0..0 at first)
    // would be clamped.
    ShiftX->setRange(-xRange, xRange);
    ShiftY->setRange(-yRange, yRange);
    ShiftX->setValue(x);
    ShiftY->setValue(y);
    loading_ = false;
}

void TTexturesForm::ShowSizeHint()
{
    const QImage &p = Preview->Picture();
    // The tooltip shows the picture size as width x height, for example "640x480", and is empty
    // when there is no picture.
    Preview->setToolTip(p.isNull() ? QString() : QStringLiteral("%1x%2").arg(p.width()).arg(p.height()));
}

// ---- applying ----------------------------------------------------------------------------------

void TTexturesForm::ApplyTexture()
{
    // pending_ is set first, so every early return leaves the change marked pending for
    // SetPreviewChecked. That covers a missing document, a failed wait and a document replaced
    // during the wait.
    pending_ = true;
    TCustomFractal *doc = Doc();
    if (!doc)
        return;
    switch (TextureApplyAction(doc->KeepFloatData, PreviewBox->isChecked())) {
    case TTextureApply::Calculate:
        doc->Calculate();
        pending_ = false;
        break;
    case TTextureApply::Recolor:
        // A recolouring reads the buffers the render writes: it waits for the render.
        if (doc->IsRunning()) {
            HourglassGuard wait;
            // Gives up when the wait returns false or when the window's document was replaced
            // during the wait, because recolouring then would act on a document the window no
            // longer shows.
            if (!WaitForRenderEnd(*doc, QPointer<QObject>(this)) || Doc() != doc)
                return;
        }
        doc->Recolor();
        pending_ = false;
        break;
    case TTextureApply::Pending:
        break;
    }
}

void TTexturesForm::SetPreviewChecked(bool checked)
{
    // A call whose state differs from the box only sets the box. The box's signal then returns
    // here with the matching state, so the work below runs once.
    if (PreviewBox->isChecked() != checked) {
        PreviewBox->setChecked(checked); // comes back here through the signal
        return;
    }
    TCustomFractal *doc = Doc();
    // Only a calculation without float data clears a pending change here; with float data, changes
    // were already recoloured.
    if (checked && pending_ && doc && !doc->KeepFloatData) {
        doc->Calculate();
        pending_ = false;
    }
}

// ---- commands ------------------------------------------------------------------------------------

void TTexturesForm::TakeTexture(const QImage &picture)
{
    TCustomFractal *doc = Doc();
    // Without a document texture nothing happens, and the preview keeps its old picture.
    if (!doc || !doc->Texture)
        return;
    Preview->SetPicture(picture);
    doc->Texture->LoadFromBitmap(picture);
    // The picture's size becomes the shift range. The shift goes back to zero in the fields,
    // silently, and in the texture, before a single apply.
    SetShiftFields(picture.width(), picture.height(), 0, 0);
    doc->Texture->SetOffsetX(0);
    doc->Texture->SetOffsetY(0);
    ApplyTexture();
}

void TTexturesForm::Load()
{
    FileRequest request;
    request.caption = QStringLiteral("Open texture file...");
    // The dialog opens in the folder of the last picture taken; lastFolder_ lasts only as long as
    // the window.
    request.folder = lastFolder_;
    request.filter = QStringLiteral("All (*.bmp *.jpg *.jpeg *.gif *.png);;Bitmaps (*.bmp);;JPEG (*.jpg *.jpeg);;"
                                    "GIF (*.gif);;PNG (*.png)");
    request.mustExist = true;
    const QString file = prompts().openFileName(request);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    lastFolder_ = QFileInfo(file).absolutePath();
    LoadPicture(file);
}

void TTexturesForm::LoadPicture(const QString &fileName)
{
    QImage picture;
    {
        // The hourglass covers only the reading and ends before the texture is applied.
        HourglassGuard wait;
        picture = ReadTexturePicture(fileName); // throws: texture and preview stay as they were
    }
    TakeTexture(picture);
    ShowSizeHint();
}

void TTexturesForm::Library()
{
    if (!TextureLibraryExists()) {
        prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Texture library (Kovrin.DLL) not found !"),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    TCustomFractal *doc = Doc();
    if (!doc)
        return;
    // The dialog receives the document's stored width and height. It is owned here and destroyed
    // before the size hint is refreshed.
    std::unique_ptr<TKovrinForm> dialog(TKovrinForm::CreateForSize(
        static_cast<int>(TCustomFractal::StoredSize(doc->Width)),
        static_cast<int>(TCustomFractal::StoredSize(doc->Height)), this));
    dialog->SetCategory(0);
    // A cancelled dialog, or one without a picture, leaves the texture as it was.
    if (RunModal(*dialog) == QDialog::Accepted && !dialog->Picture().isNull())
        TakeTexture(dialog->Picture());
    dialog.reset();
    ShowSizeHint();
}

void TTexturesForm::Clear()
{
    // The preview clears even without a document. The fields go to zero silently, and a texture
    // gets zero offsets before Clear and then one apply.
    Preview->SetPicture(QImage());
    Preview->setToolTip(QString());
    loading_ = true;
    ShiftX->setValue(0);
    ShiftY->setValue(0);
    loading_ = false;
    if (TCustomFractal *doc = Doc(); doc && doc->Texture) {
        doc->Texture->SetOffsetX(0);
        doc->Texture->SetOffsetY(0);
        doc->Texture->Clear();
        ApplyTexture();
    }
}

void TTexturesForm::Save()
{
    const QImage &picture = Preview->Picture();
    // Nothing is written when the preview has no picture. A failed write throws with the writer's
    // reason.
    if (picture.width() <= 0)
        return;
    QString error;
    if (!WriteBmpFile(TPictureRows(picture), TextureSaveFile(), &error))
        throw std::runtime_error(error.toStdString());
}

// ---- dragging the shift --------------------------------------------------------------------------

void TTexturesForm::MousePress(QMouseEvent *event)
{
    // Only the left button starts a drag, and any other button ends one. The drag state is shared
    // by every texture window.
    if (event->button() == Qt::LeftButton) {
        Preview->setCursor(Qt::ClosedHandCursor);
        g_dragging = true;
        g_dragStart = event->position().toPoint();
    } else {
        Preview->setCursor(Qt::ArrowCursor);
        g_dragging = false;
    }
}

void TTexturesForm::MouseMove(QMouseEvent *event)
{
    TCustomFractal *doc = Doc();
    if (!g_dragging || !doc || !doc->Texture || !doc->Texture->HasPicture())
        return;
    const QPoint p = event->position().toPoint();
    // The shift is the press point minus the current point, so a drag to the right gives a
    // negative shift. Example: moving from x=50 to x=80 over a texture 100 wide gives -30.
    const int x = WrapTextureShift(g_dragStart.x() - p.x(), doc->Texture->Width());
    const int y = WrapTextureShift(g_dragStart.y() - p.y(), doc->Texture->Height());
    // The fields store and apply the shift.
    ShiftX->setValue(x);
    ShiftY->setValue(y);
    // Repaints at once so that the window follows the drag.
    repaint();
}

void TTexturesForm::MouseRelease(QMouseEvent *)
{
    Preview->setCursor(Qt::ArrowCursor);
    g_dragging = false;
}

// ---- registration --------------------------------------------------------------------------------

void RegisterTextureTools()
{
    // Lets the Textures tool window be created by its tool number, and provides the IFiltersDialog
    // service.
    RegisterToolWindow(TToolWindow::Textures, [](TCustomFractalForm *owner, TCustomFractal *document) -> QWidget * {
        return TTexturesForm::CreateForFractal(owner, document);
    });
    RegisterService<IFiltersDialog>(std::make_shared<TFiltersService>());
}
