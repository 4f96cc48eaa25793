/*
 * Carries out the main window's file and desktop commands: saving images with an optional spot and
 * thumbnail, saving spots and palettes, clipboard copy, graymap export, a sign preview, wallpapers
 * and the landscape library. TMainServices is a single function-static instance reached through
 * MainServices(). Its two save dialogs are built on first use and kept between calls, so their
 * folders and fields carry over until FreeDialogs. Hooks such as ActiveForm, AddRecentFile and
 * ApplyWallpaper are std::function members; RegisterImageServices fills the first two when empty
 * and registers small forwarding services that call back into the same instance. Choices are read
 * from and stored into MainSettings, and palette folders are written to the ini file under
 * Autosave.
 */
#include "app/mainservices.h"

#include "app/customfractalform.h"
#include "app/fracsize.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/services.h"
#include "app/mvmainform.h"
#include "app/mvsavedialog.h"
#include "app/paintpanel.h"
#include "app/previewform.h"
#include "app/profilefolder.h"
#include "app/spotinfoform.h"
#include "engine/customfractal.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/imagesave.h"
#include "engine/imagewriters.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "platform/safefile.h"

#include <QImageReader>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

// These are description|pattern pairs. Their 1-based positions, 1 to 4, are the filter indexes
// that ExtensionOfFilterIndex and FormatOfFilterIndex switch on, so the order here must match
// those switches.
const char *const kImageFilter = "JPEG (*.jpg)|*.jpg|Windows bitmap (*.bmp)|*.bmp|256-color GIF (*.gif)|*.gif|"
                                 "Portable Network Graphics (*.png)|*.png";
// This is the only format offered for images wider or taller than kMaxImgSize.
const char *const kBigImageFilter = "Windows bitmap (*.bmp)|*.bmp";

namespace {

const QString kCaption = QStringLiteral("Morvelle");

QString IniPath()
{
    // ProfileFolder is joined without a separator, so it must already end with one.
    return ProfileFolder + QStringLiteral("fractal.ini");
}

bool IsUntitled(const QString &name)
{
    // Documents without a file carry this name, and it is matched in any letter case.
    return name.compare(QLatin1String("UNTITLED"), Qt::CaseInsensitive) == 0;
}

QString FolderOf(const QString &path)
{
    // Only a path with a slash has a folder. A bare "pic.jpg" gives an empty string, which callers
    // take as "leave the dialog's folder as it is".
    return path.contains(QLatin1Char('/')) ? QFileInfo(path).path() : QString();
}

QString WithSlash(const QString &folder)
{
    // An empty folder stays empty instead of becoming "/".
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A top-down RGB32 bitmap as rows for the image writers.
class TBitmapRows : public TRowSource
{
public:
    // The image is converted once, so ReadRow can read every scanline as 32-bit QRgb values
    // whatever the source format was.
    explicit TBitmapRows(const QImage &image) : image_(image.convertToFormat(QImage::Format_RGB32)) {}
    int32_t Width() const override { return image_.width(); }
    int32_t Height() const override { return image_.height(); }
    // Writes width*3 bytes in blue, green, red order, so the caller's buffer must hold that many.
    // For example, pixel 0xFF102030 gives the bytes 0x30, 0x20, 0x10.
    void ReadRow(int32_t y, uint8_t *bgr) const override
    {
        const auto *line = reinterpret_cast<const QRgb *>(image_.constScanLine(y));
        for (int32_t x = 0; x < image_.width(); ++x) {
            bgr[3 * x] = static_cast<uint8_t>(qBlue(line[x]));
            bgr[3 * x + 1] = static_cast<uint8_t>(qGreen(line[x]));
            bgr[3 * x + 2] = static_cast<uint8_t>(qRed(line[x]));
        }
    }

private:
    QImage image_;
};

void ReportSave(const TImageSaveResult &r)
{
    // A failure is reported as an error; a success may still carry a notice to show.
    if (!r.Ok)
        ShowError(r.Message);
    else if (!r.Notice.isEmpty())
        ShowMessage(r.Notice);
}

TMVMainForm *MainForm()
{
    // Returns the first top-level widget that is the main window, or null when there is none.
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (auto *main = qobject_cast<TMVMainForm *>(w))
            return main;
    return nullptr;
}

// The transient sign preview on a window's image panel: drawn over the image until the image
// changes (the next re-colour or render), never into the image itself.
struct TSignOverlay
{
    // This guarded pointer turns null if the panel is destroyed, so RemoveSignOverlay never writes
    // to a dead panel.
    QPointer<TPaintPanel> Panel;
    // The handler the overlay wraps; it is called first on each paint and put back when the
    // overlay goes.
    TPaintPanel::TPaintEvent Previous;
};
TSignOverlay &SignOverlay()
{
    // There is one overlay for the whole application, shared by PreviewSign, RemoveSignOverlay and
    // the paint handler.
    static TSignOverlay overlay;
    return overlay;
}

void RemoveSignOverlay()
{
    TSignOverlay &o = SignOverlay();
    if (o.Panel)
        o.Panel->OnPaint = o.Previous;
    // Both fields are cleared, so a second call does nothing.
    o.Panel = nullptr;
    o.Previous = nullptr;
}

// The landscape library's project entry: the application window, the project file (UTF-8,
// zero-terminated), the JPEG quality and the progressive flag.
using OGLLoadProjectProc = void (*)(quintptr appWindow, const char *fileName, int32_t jpegQuality,
                                    uint8_t progressive);

// Set by RegisterImageServices and cleared by UnregisterImageServices; InstalledMainServices
// returns it.
TMainServices *g_installed = nullptr;

// The services as the main window's commands find them.
class TImageSizeService : public IImageSizeDialog
{
public:
    int Run(QWidget *parent, int &width, int &height) override { return RunImageSizeDialog(parent, width, height); }
};
// These calls forward to MainServices(), so wallpaper and landscape state lives only in that
// instance.
class TWallpaperService : public IWallpaperService
{
public:
    void SetWallpaper(TCustomFractal *document, int mode) override { MainServices().SetWallpaper(document, mode); }
    void SetWallpaperFromPicture(const QString &pictureFile, int mode) override
    {
        MainServices().SetWallpaperFromPicture(pictureFile, mode);
    }
};
class TLandscapeService : public ILandscapeService
{
public:
    void OpenLandscapeProject(const QString &path) override { MainServices().OpenLandscapeProject(path); }
};

} // namespace

QString ExtensionOfFilterIndex(int filterIndex)
{
    // Index 1 and any out-of-range index give jpg; 2, 3 and 4 follow kImageFilter's order.
    switch (filterIndex) {
    case 2: return QStringLiteral("bmp");
    case 3: return QStringLiteral("gif");
    case 4: return QStringLiteral("png");
    default: return QStringLiteral("jpg");
    }
}

int FormatOfFilterIndex(int filterIndex)
{
    // Uses the same index scheme as ExtensionOfFilterIndex, but returns the writers' format
    // constants.
    switch (filterIndex) {
    case 2: return ifBMP;
    case 3: return ifGIF;
    case 4: return ifPNG;
    default: return ifJPEG;
    }
}

// Example: "/pics/sky.jpeg" with affix "_t" gives "/pics/sky_t" as a suffix, or "/pics/_tsky" with
// prefix set. The caller appends the extension.
QString ThumbnailBaseName(const QString &imageFile, const QString &affix, bool prefix)
{
    const QFileInfo info(imageFile);
    // The real last extension goes, whatever its length ("pic.jpeg" -> "pic").
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString name = prefix ? affix + base : base + affix;
    const QString folder = FolderOf(imageFile);
    // A name without a folder stays relative.
    return folder.isEmpty() ? name : WithSlash(folder) + name;
}

// The width comes from the size index (150, 200 or 300; an index out of range means 150), and the
// height keeps the image's aspect. Example: index 1 for a 1000x750 image gives 200x150. A
// degenerate image gives a height of 1.
QSize ThumbnailSize(int sizeIndex, int imageWidth, int imageHeight)
{
    const int widths[3] = {150, 200, 300};
    const int w = widths[sizeIndex >= 0 && sizeIndex < 3 ? sizeIndex : 0];
    if (imageWidth < 1 || imageHeight < 1)
        return QSize(w, 1);
    // The product is 64-bit to avoid overflow, and the clamp keeps a very wide image from yielding
    // height 0. Example: 150*10/4000 is 0, clamped to 1.
    const int64_t h = static_cast<int64_t>(w) * imageHeight / imageWidth;
    return QSize(w, static_cast<int>(std::clamp<int64_t>(h, 1, 1000000)));
}

// Builds, without running them, the commands that set the wallpaper for the desktop named in
// desktop, matched by substring in any case. Mode values other than 0 and 1 all give "stretched".
// An unknown desktop gives an empty list, which the default hook treats as unsupported.
std::vector<TWallpaperCommand> WallpaperCommands(const QString &desktop, const QString &file, int mode)
{
    const QString uri = QUrl::fromLocalFile(file).toString();
    const QString gnomeMode = mode == 0 ? QStringLiteral("wallpaper")
                              : mode == 1 ? QStringLiteral("centered")
                                          : QStringLiteral("stretched");
    const QString d = desktop.toUpper();
    const auto gs = [](const QString &schema, const QString &key, const QString &value) {
        return TWallpaperCommand{QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value}};
    };
    // The first matching branch wins, and desktop strings can name several desktops, so this order
    // decides the outcome.
    if (d.contains(QLatin1String("CINNAMON"))) {
        const QString s = QStringLiteral("org.cinnamon.desktop.background");
        return {gs(s, QStringLiteral("picture-uri"), uri), gs(s, QStringLiteral("picture-options"), gnomeMode)};
    }
    if (d.contains(QLatin1String("MATE"))) {
        const QString s = QStringLiteral("org.mate.background");
        // This schema takes a plain file path, not a URI.
        return {gs(s, QStringLiteral("picture-filename"), file), gs(s, QStringLiteral("picture-options"), gnomeMode)};
    }
    if (d.contains(QLatin1String("GNOME")) || d.contains(QLatin1String("UNITY")) ||
        d.contains(QLatin1String("BUDGIE")) || d.contains(QLatin1String("PANTHEON"))) {
        const QString s = QStringLiteral("org.gnome.desktop.background");
        // Both the light-style and dark-style picture keys get the same URI.
        return {gs(s, QStringLiteral("picture-uri"), uri), gs(s, QStringLiteral("picture-uri-dark"), uri),
                gs(s, QStringLiteral("picture-options"), gnomeMode)};
    }
    // This command takes only the file, so mode is ignored here.
    if (d.contains(QLatin1String("KDE")))
        return {TWallpaperCommand{QStringLiteral("plasma-apply-wallpaperimage"), {file}}};
    return {};
}

QString WallpaperFile()
{
    // Falls back to the home folder when no pictures folder is known. The file name is fixed, so
    // each new wallpaper overwrites the last.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return WithSlash(folder) + QStringLiteral("Fractal Wallpaper.bmp");
}

// ---- the services ----------------------------------------------------------------------------

TMainServices::TMainServices()
{
    // The default hook runs each command synchronously and stops at the first nonzero exit.
    // QProcess::execute returns a negative value when the program cannot start or crashes, and
    // that counts as failure too.
    ApplyWallpaper = [](const QString &file, int mode) {
        const auto commands = WallpaperCommands(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), file, mode);
        if (commands.empty())
            return false;
        for (const TWallpaperCommand &c : commands)
            if (QProcess::execute(c.Program, c.Arguments) != 0)
                return false;
        return true;
    };
}

// With the application still present, the unique_ptrs destroy the dialogs normally.
TMainServices::~TMainServices()
{
    // The one instance is a function's static and so outlives the application object, after
    // which no widget can be destroyed: dialogs still held then go with the process.
    if (!QCoreApplication::instance()) {
        (void)bmpSaveDlg_.release();
        (void)spotSaveDlg_.release();
    }
}

// The dialog is built on the first call and reused. Title, callbacks and the starting name are set
// only then, while SaveImage resets Filter and DefaultExt on each use.
TMVSaveDialog &TMainServices::BMPSaveDlg()
{
    if (!bmpSaveDlg_) {
        bmpSaveDlg_ = std::make_unique<TMVSaveDialog>();
        TMVSaveDialog &d = *bmpSaveDlg_;
        d.Title = QStringLiteral("Save image as...");
        d.Filter = QString::fromLatin1(kImageFilter);
        d.DefaultExt = QStringLiteral("jpg");
        d.FileName = QStringLiteral("Untitled");
        // Picking another file type switches the suffix added to names typed without one.
        d.OnTypeChange = [](TMVSaveDialog &dialog, int index) {
            dialog.DefaultExt = ExtensionOfFilterIndex(index);
            dialog.setDefaultSuffix(dialog.DefaultExt);
        };
        // Capturing this is valid because the dialog lives inside this object. The preview uses
        // the active form's fractal and the combo's current index.
        d.Options()->OnPreviewClick = [this](TMVSaveOptionsPanel &panel) {
            TCustomFractalForm *form = ActiveForm ? ActiveForm() : nullptr;
            if (form && form->Fractal)
                ShowAntialiasingPreview(form->Fractal.get(), panel.Combo1Index());
        };
    }
    return *bmpSaveDlg_;
}

void TMainServices::FreeDialogs()
{
    // Called by the post routine while the application object still exists, so the widgets can
    // still be destroyed.
    bmpSaveDlg_.reset();
    spotSaveDlg_.reset();
}

TMVSaveSpotDialog &TMainServices::SpotSaveDlg()
{
    if (!spotSaveDlg_) {
        spotSaveDlg_ = std::make_unique<TMVSaveSpotDialog>();
        // These are set only on creation. SaveSpotAs may replace Filter and DefaultExt, and they
        // then stay until replaced again.
        spotSaveDlg_->Title = QStringLiteral("Save current project (spot)...");
        spotSaveDlg_->Filter = QStringLiteral("Fractal spots (*.frs)|*.frs|All files (*.*)|*");
        spotSaveDlg_->DefaultExt = QStringLiteral("frs");
    }
    return *spotSaveDlg_;
}

// Proposes a name and folder, fills the option panel from settings, runs the dialog, then writes
// an optional spot, the image and an optional thumbnail, in that order. Oversized images take a
// separate bitmap-only path. A cancelled dialog or refused overwrite stores no settings, though an
// empty document name has already become UNTITLED.
void TMainServices::SaveImage(TCustomFractal *document)
{
    if (!document)
        return;
    TMainSettings &s = MainSettings();
    TMVSaveDialog &dlg = BMPSaveDlg();
    TMVSaveOptionsPanel &o = *dlg.Options();
    // 1, 2: the proposed name and folder.
    if (document->FileName.trimmed().isEmpty())
        document->FileName = QStringLiteral("UNTITLED");
    dlg.FileName = QFileInfo(document->FileName).fileName();
    if (!FolderOf(document->FileName).isEmpty())
        dlg.InitialDir = FolderOf(document->FileName);
    // An untitled document gets a generated name and, when the browser hook returns one, the
    // browser's folder.
    if (IsUntitled(document->FileName)) {
        dlg.FileName = DefaultDocumentName();
        const QString browser = BrowserFolder ? BrowserFolder() : QString();
        if (!browser.isEmpty())
            dlg.InitialDir = browser;
    }
    // 3: the options.
    o.Check1Enabled = document->Width >= DefaultSignOptions.ImageWidth;
    // Signing is offered only for images at least as wide as the default sign's width, and it
    // starts checked only when the setting asks for it.
    o.Checked1 = o.Check1Enabled && s.SignDefaultVal;
    o.Checked2 = s.AskSpotSave;
    o.Check2Enabled = true;
    o.Checked3 = s.AntiAliasing;
    o.Check3Enabled = true;
    o.ImageWidth = document->Width;
    o.SignMinWidth = DefaultSignOptions.ImageWidth;
    // 4.
    dlg.FileName = ChangeFileExtension(dlg.FileName, QString());
    // For example, ".frs" for a document whose Extension is "frs"; the spot is named beside the
    // image with it.
    const QString spotExt = QLatin1Char('.') + document->Extension;

    // 5: images too large for anything but a bitmap, never signed or halved.
    if (document->Width > kMaxImgSize || document->Height > kMaxImgSize) {
        dlg.Filter = QString::fromLatin1(kBigImageFilter);
        dlg.FilterIndex = 1;
        dlg.DefaultExt = QStringLiteral("bmp");
        o.Checked1 = o.Check1Enabled = false;
        o.Checked3 = o.Check3Enabled = false;
        o.ImageWidth = 0; // the sign rule must not enable "Put sign" again
        if (!dlg.Execute())
            return;
        // The chosen name is forced to .bmp, whatever was typed.
        const QString bitmap = ChangeFileExtension(dlg.FileName, QStringLiteral(".bmp"));
        if (!MayWriteOver(bitmap))
            return;
        // The spot is written before the image, so it remains even if the image write fails.
        if (o.Checked2)
            AutoSaveSpot(*document, ChangeFileExtension(dlg.FileName, spotExt));
        HourglassGuard wait;
        TImageSaveOptions options = ImageSaveOptionsOf(*document, ifBMP, o.Combo1Index());
        // Signing stays off even when the default options enable it.
        options.SignEnabled = false;
        ReportSave(::SaveImage(ImageViewOf(*document), bitmap, options));
        return;
    }

    // 6.
    dlg.Filter = QString::fromLatin1(kImageFilter);
    o.Radio1 = s.TextPrefix;
    o.Radio2 = !s.TextPrefix;
    o.TbEditTxt = s.ThumbFile;
    o.TbSizeIdx = s.ThumbSize;
    // A stored type outside 1 to 4 falls back to JPEG (index 1).
    dlg.FilterIndex = s.DefImageType >= 1 && s.DefImageType <= 4 ? s.DefImageType : 1;
    dlg.DefaultExt = ExtensionOfFilterIndex(dlg.FilterIndex);
    if (!dlg.Execute())
        return;
    const QString chosen = dlg.FileName;
    // The returned index gets the same fallback, and it picks both the extension and the writer
    // format.
    const int index = dlg.FilterIndex >= 1 && dlg.FilterIndex <= 4 ? dlg.FilterIndex : 1;
    const QString image = ChangeFileExtension(chosen, QLatin1Char('.') + ExtensionOfFilterIndex(index));
    if (!MayWriteOver(image))
        return;
    // 6.1
    dlg.InitialDir = FolderOf(chosen);
    SpotSaveDlg().InitialDir = FolderOf(chosen);
    // 6.2
    if (o.Checked2)
        AutoSaveSpot(*document, ChangeFileExtension(chosen, spotExt));
    // 6.3
    s.TextPrefix = o.Radio1;
    s.ThumbFile = o.TbEditTxt;
    s.ThumbSize = o.TbSizeIdx;
    // This changes the application-wide default sign state, not a stored setting.
    DefaultSignOptions.Enabled = o.Checked1 && o.Check1Enabled;
    s.DefImageType = index;
    // 6.4
    {
        HourglassGuard wait;
        const TImageSaveResult r =
            ::SaveImage(*document, FormatOfFilterIndex(index), image, o.Combo1Index());
        ReportSave(r);
        // A failed image save skips the thumbnail.
        if (!r.Ok)
            return;
    }
    // 6.5
    if (o.TbChecked)
        SaveThumbnail(chosen, index, *document);
}

// Returns false when the user refuses to overwrite spotName or the write fails. The spot goes to
// the document's own file unless AssignImgNameToSpot is set, the document is untitled, or its file
// is of another kind; in those cases it goes to spotName.
bool TMainServices::AutoSaveSpot(TCustomFractal &document, const QString &spotName)
{
    // The spot takes the image's name also when the document was read from a file of another
    // kind: that file is never written over.
    QString target = document.FileName;
    if (AssignImgNameToSpot || IsUntitled(document.FileName) ||
        SpotNameOfKind(document.FileName, document.Extension) != document.FileName) {
        if (!MayWriteOver(spotName))
            return false;
        target = spotName;
    }
    // A spot that cannot be written is reported (the image is still saved); the document
    // takes the new name only once its file is written.
    bool saved = false;
    // If SaveToFile does not return, the rename and the recent-file entry are both skipped and
    // false is returned.
    RunGuarded([&] {
        HourglassGuard wait;
        document.SaveToFile(target, document.Width, document.Height);
        document.FileName = target;
        saved = true;
    });
    if (saved) {
        // Without the hook, the file goes straight into the settings' recent list.
        if (AddRecentFile)
            AddRecentFile(document.FileName);
        else
            MRUAdd(MainSettings().MRUFiles, document.FileName);
    }
    return saved;
}

// Writes the thumbnail next to the image in the same format as the image, at the fixed width from
// the settings. A failure is shown but does not affect the saved image.
void TMainServices::SaveThumbnail(const QString &imageName, int filterIndex, TCustomFractal &document)
{
    const TMainSettings &s = MainSettings();
    const QString name = ThumbnailBaseName(imageName, s.ThumbFile, s.TextPrefix);
    const QSize size = ThumbnailSize(s.ThumbSize, document.Width, document.Height);
    QImage bitmap(size, QImage::Format_RGB32);
    // The bitmap is filled black first, so no pixel is left undefined by the stretch.
    bitmap.fill(Qt::black);
    StretchToBitmap(ImageViewOf(document), bitmap);
    const TBitmapRows rows(bitmap);
    const TFractalSettings &f = FractalSettings();
    QString error;
    bool ok = false;
    HourglassGuard wait;
    switch (filterIndex) {
    case 2: ok = WriteBmpFile(rows, name + QStringLiteral(".bmp"), &error); break;
    case 3:
        ok = WriteGifFile(rows, name + QStringLiteral(".gif"), f.GetGIFColorReduction(), f.GetGIFDithering(), &error);
        break;
    case 4: ok = WritePngFile(rows, name + QStringLiteral(".png"), 9, &error); break;
    // Example: JpegQuality 85 gives 65, and 10 gives 1.
    default:
        // The thumbnail is 20 below the image's quality, never below 1.
        ok = WriteJpegFile(rows, name + QStringLiteral(".jpg"), qMax(1, f.JpegQuality - 20), f.JpegProgressive,
                           &error);
        break;
    }
    if (!ok)
        ShowError(QStringLiteral("Unable to save image. Error: ") + error);
}

// Returns false with no document, on cancel, or when TakeSpotNameOfKind refuses the name.
// Otherwise the spot is written and true is returned.
bool TMainServices::SaveSpotAs(TCustomFractal *document, const QString &filter, const QString &defaultExt)
{
    if (!document)
        return false;
    QString name = document->FileName.trimmed();
    // An untitled or blank name makes the dialog propose a generated one.
    if (IsUntitled(name))
        name.clear();
    if (name.isEmpty())
        name = DefaultDocumentName();
    TMVSaveSpotDialog &dlg = SpotSaveDlg();
    dlg.Title = QStringLiteral("Save current project (spot)...");
    // An empty argument keeps the filter or extension the dialog had from earlier calls.
    if (!filter.isEmpty())
        dlg.Filter = filter;
    if (!defaultExt.isEmpty())
        dlg.DefaultExt = defaultExt;
    // A document read from a file of another kind (an ".ifs" definition file, say) proposes
    // its name with the kind's extension.
    dlg.FileName = SpotNameOfKind(QFileInfo(name).fileName(), defaultExt);
    if (!FolderOf(name).isEmpty())
        dlg.InitialDir = FolderOf(name);
    dlg.Options()->Comments = document->Comment;
    // The batch list: the one lent, else the batch window's when that module is built in.
    std::function<void(const QString &)> batch = AddSpotToBatch;
    if (!batch)
        if (IBatchWindow *window = Service<IBatchWindow>())
            batch = [window](const QString &spot) {
                window->AddSpotJob(spot);
                window->SetBatchVisible(true);
            };
    // The batch checkbox is offered only when a batch target exists, and it is cleared when none
    // does.
    dlg.Options()->Check1Enabled = static_cast<bool>(batch);
    if (!batch)
        dlg.Options()->Checked1 = false;
    if (!dlg.Execute())
        return false;
    QString chosen = dlg.FileName;
    // TakeSpotNameOfKind may rewrite chosen in place; a false result cancels the save.
    if (!TakeSpotNameOfKind(chosen, defaultExt))
        return false;
    dlg.InitialDir = FolderOf(chosen);
    {
        HourglassGuard wait;
        const QString comments = dlg.Options()->Comments;
        // Blank comments are stored as "no comments".
        document->Comment = comments.trimmed().isEmpty() ? QStringLiteral("no comments") : comments;
        // The document takes the new name only once its file is written.
        document->SaveToFile(chosen, document->Width, document->Height);
        document->FileName = chosen;
    }
    if (AddRecentFile)
        AddRecentFile(document->FileName);
    else
        MRUAdd(MainSettings().MRUFiles, document->FileName);
    // The spot is queued only after its file is written and the document has taken the name.
    if (dlg.Options()->Checked1 && batch)
        batch(document->FileName);
    return true;
}

// Returns true only when a file was chosen and loaded. A load exception is shown as a message and
// gives false.
bool TMainServices::LoadPalette(TFPal &palette)
{
    TMainSettings &s = MainSettings();
    FileRequest r;
    r.caption = QStringLiteral("Open palette");
    r.filter = NameFiltersOf(QStringLiteral("Fractal palette files (*.frp;*.frs; *.fri)|*.frp;*.frs;*.fri;*.fro"))
                   .join(QStringLiteral(";;"));
    r.folder = s.PalOpenPath.isEmpty() ? ProgramFolder() : s.PalOpenPath;
    r.mustExist = true;
    const QString chosen = prompts().openFileName(r);
    if (chosen.isEmpty())
        return false;
    try {
        palette.LoadFromFile(chosen);
    } catch (const std::exception &e) {
        ShowMessage(QStringLiteral("Error message is:\r\n") + QString::fromUtf8(e.what()));
        return false;
    }
    // The folder is remembered only under Autosave, and it is written to the ini file at once.
    if (s.Autosave) {
        s.PalOpenPath = WithSlash(FolderOf(chosen));
        RunGuarded([&] {
            IniFile ini(IniPath());
            ini.writeString(QStringLiteral("Explorer"), QStringLiteral("PalOpenPath"), s.PalOpenPath);
            ini.updateFile();
        });
    }
    return true;
}

void TMainServices::SavePalette(TFPal &palette)
{
    TMainSettings &s = MainSettings();
    FileRequest r;
    r.caption = QStringLiteral("Save current palette...");
    r.filter = QStringLiteral("Fractal palette files (*.frp)");
    r.defaultSuffix = QStringLiteral("frp");
    // The dialog proposes the palette saved last in this run, else a new name.
    if (lastPaletteSaved_.isEmpty()) {
        r.folder = s.PalSavePath.isEmpty() ? ProgramFolder() : s.PalSavePath;
        r.fileName = DefaultDocumentName();
    } else {
        r.folder = WithSlash(FolderOf(lastPaletteSaved_));
        r.fileName = QFileInfo(lastPaletteSaved_).fileName();
    }
    r.mustExist = false;
    const QString chosen = prompts().saveFileName(r);
    // Cancelling or refusing the overwrite ends here with nothing saved.
    if (chosen.isEmpty() || !MayWriteOver(chosen))
        return;
    palette.SaveToFile(chosen);
    // Remembered only after SaveToFile returns; it is kept for the next proposal in this run.
    lastPaletteSaved_ = chosen;
    if (s.Autosave) {
        s.PalSavePath = WithSlash(FolderOf(chosen));
        RunGuarded([&] {
            IniFile ini(IniPath());
            ini.writeString(QStringLiteral("Explorer"), QStringLiteral("PalSavePath"), s.PalSavePath);
            ini.updateFile();
        });
    }
}

void TMainServices::LoadPaletteToActive(const QString &fileName)
{
    TCustomFractalForm *form = ActiveForm ? ActiveForm() : nullptr;
    // With no active form, nothing happens.
    if (form)
        form->LoadPaletteFile(fileName);
}

void TMainServices::CopyImageToClipboard(TCustomFractal *document)
{
    if (!document || document->Width < 1 || document->Height < 1)
        return;
    // The document is drawn afresh at full size through DrawToCanvas, not copied from its pixel
    // buffer.
    QImage bitmap(document->Width, document->Height, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    {
        // The painter ends with this scope, before the image is handed to the clipboard.
        QPainter p(&bitmap);
        document->DrawToCanvas(&p, document->Width, document->Height);
    }
    QGuiApplication::clipboard()->setImage(bitmap);
}

void TMainServices::EditProjectInfo(TCustomFractal *document)
{
    EditProjectInfoOf(document);
}

void TMainServices::ExportGraymap(TCustomFractal *document)
{
    if (!document)
        return;
    TMainSettings &s = MainSettings();
    FileRequest r;
    r.caption = QStringLiteral("Export image to graymap...");
    r.filter = QStringLiteral("Terragen file (*.ter);;Portable graymap (*.pgm)");
    // The last export name is proposed without its extension, since the chosen filter decides the
    // extension.
    r.fileName = ChangeFileExtension(s.ExportFileName, QString());
    r.folder = s.ExportPath.isEmpty() ? ProgramFolder() : s.ExportPath;
    r.filterIndex = 1;
    r.mustExist = false;
    const QString chosen = prompts().saveFileName(r);
    if (chosen.isEmpty())
        return;
    // The name and folder are remembered even if the overwrite is then refused.
    s.ExportFileName = QFileInfo(chosen).fileName();
    s.ExportPath = WithSlash(FolderOf(chosen));
    // Filter 2 gives .pgm; any other filter gives .ter, and the same test picks the exporter
    // below.
    const QString file = ChangeFileExtension(chosen, r.filterIndex == 2 ? QStringLiteral(".pgm") : QStringLiteral(".ter"));
    if (!MayWriteOver(file))
        return;
    HourglassGuard wait;
    if (r.filterIndex == 2)
        document->ExportPGM(file);
    else
        document->ExportTerragen(file);
}

// Recolours the active document, then wraps the panel's paint handler so the sign is drawn over
// the image. The wrapper compares the current pixels with a copy taken now, and at the first paint
// where they differ it schedules its own removal. Any earlier preview is removed first, so only
// one wrapper is installed.
void TMainServices::PreviewSign(const TSignOptions &sign)
{
    TCustomFractalForm *form = ActiveForm ? ActiveForm() : nullptr;
    if (!form || !form->Fractal || !form->PaintBox1)
        return;
    RemoveSignOverlay();
    TCustomFractal *doc = form->Fractal.get();
    doc->Recolor();
    if (!doc->Bits)
        return;
    // The preview lasts while the image is the one it was drawn on.
    const QByteArray shown(reinterpret_cast<const char *>(doc->Bits), static_cast<qsizetype>(doc->ImageBytes()));
    TSignOverlay &o = SignOverlay();
    o.Panel = form->PaintBox1;
    o.Previous = form->PaintBox1->OnPaint;
    const TSignOptions copy = sign;
    // Guarded, so the handler stops drawing once the form is gone.
    QPointer<TCustomFractalForm> owner(form);
    form->PaintBox1->OnPaint = [copy, shown, owner](TPaintPanel *sender, QPainter &painter) {
        const TSignOverlay &overlay = SignOverlay();
        // Previous is read from the shared overlay, so the wrapped handler paints the image first.
        if (overlay.Previous)
            overlay.Previous(sender, painter);
        TCustomFractal *d = owner ? owner->Fractal.get() : nullptr;
        const bool same = d && d->Bits && d->ImageBytes() == shown.size() &&
                          std::memcmp(d->Bits, shown.constData(), static_cast<size_t>(shown.size())) == 0;
        if (same) {
            // The rectangle is inset by one pixel on each side: for a 640x480 image it runs from
            // (1,1) to (638,478).
            DrawSign(painter, copy, QRect(QPoint(1, 1), QPoint(d->Width - 2, d->Height - 2)), d->FileName);
        } else {
            // Deferred to the event loop, because removal replaces OnPaint, which is the handler
            // running now.
            QTimer::singleShot(0, [] { RemoveSignOverlay(); });
        }
    };
    form->PaintBox1->update();
}

// Falls back to the active form's document when none is given. It asks for confirmation, writes an
// unsigned BMP to the fixed wallpaper file, then hands that file to the desktop.
void TMainServices::SetWallpaper(TCustomFractal *document, int mode)
{
    TCustomFractalForm *form = ActiveForm ? ActiveForm() : nullptr;
    if (!document && form)
        document = form->Fractal.get();
    if (!document)
        return;
    if (prompts().message(kCaption, QStringLiteral("Are you sure to set wallpaper ?"), PromptIcon::Question,
                          PromptButtons::YesNo) != PromptAnswer::Yes)
        return;
    const QString file = WallpaperFile();
    // The pictures folder may not exist yet.
    QDir().mkpath(QFileInfo(file).path());
    {
        HourglassGuard wait;
        TImageSaveOptions options = ImageSaveOptionsOf(*document, ifBMP, -1);
        options.SignEnabled = false;
        const TImageSaveResult r = ::SaveImage(ImageViewOf(*document), file, options);
        if (!r.Ok) {
            ShowError(r.Message);
            return;
        }
    }
    ApplyWallpaperFile(file, mode);
}

void TMainServices::ApplyWallpaperFile(const QString &file, int mode)
{
    // When no hook is set or it fails, the file is still on disk and the user is told where.
    if (ApplyWallpaper && ApplyWallpaper(file, mode))
        return;
    ShowMessage(QStringLiteral("Setting the desktop wallpaper is not available on this desktop.\r\n"
                               "The image was saved as ") +
                file + QStringLiteral(" ."));
}

// Re-encodes any picture the Qt image readers can open as a BMP at the wallpaper path.
// setAutoTransform applies the picture's stored orientation first.
void TMainServices::SetWallpaperFromPicture(const QString &pictureFile, int mode)
{
    const QString file = WallpaperFile();
    {
        HourglassGuard wait;
        QImageReader reader(pictureFile);
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            ShowError(QStringLiteral("The picture %1 could not be read.").arg(pictureFile));
            return;
        }
        QDir().mkpath(QFileInfo(file).path());
        // The BMP is encoded in memory and written in one go, so a failed encode never touches the
        // file on disk.
        QByteArray bmp;
        QBuffer buffer(&bmp);
        if (!buffer.open(QIODevice::WriteOnly) ||
            !picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP") ||
            !WriteFileWhole(file, bmp)) {
            ShowError(UnableToWriteText(file));
            return;
        }
    }
    ApplyWallpaperFile(file, mode);
}

// Loads the landscape library only for this call: it resolves the entry, calls it with the main
// window's native handle, then unloads the library. A missing library file shows a help dialog
// instead.
void TMainServices::OpenLandscapeProject(const QString &fileName)
{
    const QString path = LandscapeLibraryPath();
    if (!QFileInfo(path).isFile()) {
        ShowLandscapeLibraryDialog();
        return;
    }
    // Only the library checked above is loaded, by its full path.
    QLibrary lib(QFileInfo(path).absoluteFilePath());
    if (!lib.load()) {
        prompts().message(kCaption,
                          QStringLiteral("Can not load MV_OGL_L.DLL library !  System error:\r\n") + lib.errorString(),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    auto proc = reinterpret_cast<OGLLoadProjectProc>(lib.resolve("OGLLoadProject"));
    if (!proc) {
        prompts().message(kCaption,
                          QStringLiteral("Function OGLLoadProject not implemented !\r\nPlease, download latest "
                                         "version of the\r\nTerravel Library."),
                          PromptIcon::Error, PromptButtons::Ok);
        // Unloaded before returning, so a missing entry leaves nothing loaded.
        lib.unload();
        return;
    }
    const TFractalSettings &s = FractalSettings();
    TMVMainForm *main = MainForm();
    // The UTF-8 bytes are held in name until after proc returns.
    const QByteArray name = fileName.toUtf8();
    // 0 is passed as the window when there is no main window, and the progressive flag goes as 0
    // or 1.
    proc(main ? static_cast<quintptr>(main->winId()) : 0, name.constData(), s.JpegQuality,
         static_cast<uint8_t>(s.JpegProgressive ? 1 : 0));
    if (!lib.unload())
        prompts().message(kCaption, lib.errorString(), PromptIcon::Error, PromptButtons::Ok);
}

void TMainServices::ShowLandscapeLibraryDialog()
{
    // The dialog is built on the stack with the main window as parent when there is one.
    QDialog dialog(MainForm());
    dialog.setObjectName(QStringLiteral("LandscapeLibraryDialog"));
    dialog.setWindowTitle(QStringLiteral("Terravel library"));
    dialog.setFixedSize(420, 160);
    auto *text = new QTextEdit(&dialog);
    text->setReadOnly(true);
    text->setAlignment(Qt::AlignCenter);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    text->setPlainText(QStringLiteral("You can not start Terravel Library !\n\nPlease, visit to\n%1\n"
                                      "download latest version of the TVL and unzip it into\nMorvelle's folder.\n")
                           .arg(QString::fromLatin1(kLandscapeDownloadAddress)));
    // setAlignment touches only the current paragraph, so the whole document is selected and given
    // a centred block format.
    QTextCursor all(text->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    all.mergeBlockFormat(centred);
    auto *close = new QPushButton(QStringLiteral("&Close"), &dialog);
    close->setFixedSize(128, 27);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->setContentsMargins(0, 0, 0, 6);
    close->setFocus();
    QApplication::beep();
    RunModal(dialog);
}

// ---- registration ------------------------------------------------------------------------------

TMainServices &MainServices()
{
    // Created on first use and destroyed after main returns, which is after the QApplication;
    // hence the destructor's check and the post routine.
    static TMainServices services;
    return services;
}

TMainServices *InstalledMainServices()
{
    return g_installed;
}

void RegisterImageServices()
{
    TMainServices &s = MainServices();
    // The post routine is added on the first call only, and hooks already set by the caller are
    // kept.
    g_installed = &s;
    // The services outlive the application object: their dialogs go with the application.
    static const bool freedAtEnd = [] {
        // qAddPostRoutine runs while the QApplication is being destroyed, when widgets can still
        // be deleted.
        qAddPostRoutine([] { MainServices().FreeDialogs(); });
        return true;
    }();
    Q_UNUSED(freedAtEnd);
    if (!s.ActiveForm)
        s.ActiveForm = [] {
            TMVMainForm *main = MainForm();
            // Null when there is no main window or it has no active fractal form.
            return main ? main->ActiveFractalForm() : nullptr;
        };
    if (!s.AddRecentFile)
        s.AddRecentFile = [](const QString &path) {
            if (TMVMainForm *main = MainForm())
                main->AddRecentFile(path);
            else
                MRUAdd(MainSettings().MRUFiles, path);
        };
    RegisterService<IImageSizeDialog>(std::make_shared<TImageSizeService>());
    RegisterService<IWallpaperService>(std::make_shared<TWallpaperService>());
    RegisterService<ILandscapeService>(std::make_shared<TLandscapeService>());
}

void UnregisterImageServices()
{
    // The instance, its hooks and its dialogs remain; only the pointer and the three registrations
    // are cleared.
    g_installed = nullptr;
    RegisterService<IImageSizeDialog>(nullptr);
    RegisterService<IWallpaperService>(nullptr);
    RegisterService<ILandscapeService>(nullptr);
}
