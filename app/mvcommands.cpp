// The main window's command set: menus, toolbars, their enabled states, and the handlers that
// create windows, open files and send the program's window messages to the active window.
#include "app/mvcommands.h"

#include "app/aboutbox.h"
#include "app/customfractalform.h"
#include "app/fractalformclasses.h"
#include "app/kowindowlist2.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/toolwindows.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "platform/numeric.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <QUrl>
#include <QWidgetAction>
#include <cmath>

// ---- registries of later modules ------------------------------------------------------------

namespace {

template <class T>
T &Slot()
{
    static T value;
    return value;
}

struct TRotationKinds
{
    QMap<QString, TRotationKind> kinds;
};
struct TFileBrowserSlot
{
    std::function<void(bool)> f;
};
struct TBatchSlot
{
    std::function<void(bool)> f;
};
struct TBatchAddSlot
{
    std::function<void(const QString &)> f;
};

} // namespace

void RegisterImageSizeDialog(TImageSizeDialog dialog) { Slot<TImageSizeDialog>() = std::move(dialog); }
const TImageSizeDialog &ImageSizeDialog() { return Slot<TImageSizeDialog>(); }

void RegisterRotationKind(const QString &formClassName, TRotationKind kind)
{
    if (kind.ResetAngles)
        Slot<TRotationKinds>().kinds.insert(formClassName, std::move(kind));
    else
        Slot<TRotationKinds>().kinds.remove(formClassName);
}

const TRotationKind *RotationKindOf(const TCustomFractalForm *form)
{
    if (!form)
        return nullptr;
    const auto &kinds = Slot<TRotationKinds>().kinds;
    const auto it = kinds.constFind(QString::fromLatin1(form->FormClass.ClassName));
    return it == kinds.constEnd() ? nullptr : &it.value();
}

void RegisterZoomProjectLoader(TZoomProjectLoader loader) { Slot<TZoomProjectLoader>() = std::move(loader); }
const TZoomProjectLoader &ZoomProjectLoader() { return Slot<TZoomProjectLoader>(); }

void RegisterLandscapeProjectOpener(TLandscapeProjectOpener opener)
{
    Slot<TLandscapeProjectOpener>() = std::move(opener);
}
const TLandscapeProjectOpener &LandscapeProjectOpener() { return Slot<TLandscapeProjectOpener>(); }

void RegisterFileBrowserToggle(std::function<void(bool)> toggle) { Slot<TFileBrowserSlot>().f = std::move(toggle); }
const std::function<void(bool)> &FileBrowserToggle() { return Slot<TFileBrowserSlot>().f; }
void RegisterBatchWindowToggle(std::function<void(bool)> toggle) { Slot<TBatchSlot>().f = std::move(toggle); }
const std::function<void(bool)> &BatchWindowToggle() { return Slot<TBatchSlot>().f; }
void RegisterBatchAddSpot(std::function<void(const QString &)> add) { Slot<TBatchAddSlot>().f = std::move(add); }
const std::function<void(const QString &)> &BatchAddSpot() { return Slot<TBatchAddSlot>().f; }

void RegisterWallpaperService(std::function<void(TCustomFractal *, int)> service)
{
    Slot<std::function<void(TCustomFractal *, int)>>() = std::move(service);
}
const std::function<void(TCustomFractal *, int)> &WallpaperService()
{
    return Slot<std::function<void(TCustomFractal *, int)>>();
}

// ---- the JPEG quality popup -------------------------------------------------------------------

namespace {

class TJpegQualityPopup : public QWidget
{
public:
    explicit TJpegQualityPopup(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("JpegQualityForm"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(80, 196);
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
        auto *bar = new QSlider(Qt::Vertical, this);
        bar->setObjectName(QStringLiteral("TrackBar1"));
        bar->setGeometry(8, 8, 44, 180);
        bar->setRange(0, 20);
        bar->setTickPosition(QSlider::TicksBothSides);
        bar->setValue(static_cast<int>(RoundHalfEven(FractalSettings().JpegQuality * 0.2L)));
        connect(bar, &QSlider::valueChanged, this, [](int v) { FractalSettings().JpegQuality = v * 5; });
        const int tops[] = {14, 91, 168};
        const char *texts[] = {"0", "50", "100"};
        for (int i = 0; i < 3; ++i) {
            auto *label = new QLabel(QString::fromLatin1(texts[i]), this);
            label->move(54, tops[i]);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor colours[] = {Qt::black, Qt::white, Qt::gray};
        for (int i = 0; i < 3; ++i) {
            p.setPen(colours[i]);
            p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
        }
    }
};

QString Plain(QString text)
{
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

const char *const kSizes[] = {"64 x 64",   "128 x 128",   "150 x 150",   "200 x 200",   "300 x 300",
                              "320 x 200", "320 x 240",   "320 x 320",   "400 x 400",   "512 x 512",
                              "640 x 400", "640 x 480",   "640 x 640",   "600 x 600",   "720 x 540",
                              "768 x 576", "800 x 600",   "800 x 800",   "1024 x 768",  "1024 x 1024",
                              "1200 x 900", "1200 x 960", "1200 x 1200", "1600 x 1600"};

const char *const kAttractorFormulas[] = {
    "01. IFS",
    "02. X + Y + Z + X*Y*Z",
    "03. X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z",
    "04. X + Y + Z + X*X * Y*Y * Z*Z",
    "05. Strange lines",
    "06. X + Y + Z + X*Y + Y*Z",
    "07. X + X*Y + X*Z + Y + Y*X + Y*Z + Z + Z*X + Z*Y",
    "08. X + Y + Z + Sin*Cos",
    "09. Sin(X) + Cos(Y) + Z",
    "10. X*Sin(X) + Y*Sin(Y) + Z*Sin(Z)",
    "11. X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z",
    "12. X + Y + Z + X*Y + Y*Z + Sin*Cos",
    "13. X*Cos + Y*Cos + Z*Cos + X*Y*Z",
};

const char *const kIterationCounts[] = {
    "10 000",      "25 000",      "50 000",      "100 000",     "200 000",     "300 000",
    "500 000",     "1\u00A0000 000", "2\u00A0000 000", "3\u00A0000 000", "5\u00A0000 000",
    "10\u00A0000 000", "25\u00A0000 000", "50\u00A0000 000", "100\u00A0000 000",
    "200\u00A0000 000", "500\u00A0000 000"};

const QString kMissingFile = QStringLiteral("File %1 does not exist !");

} // namespace

// ---- building the commands ----------------------------------------------------------------------

QAction *TMVMainForm::Item(const QString &name, const QString &text, QMenu *menu, const QKeySequence &key,
                           const QString &hint, const QString &description)
{
    QAction *a = AddCommand(name, text, menu);
    if (!key.isEmpty())
        a->setShortcut(key);
    a->setToolTip(hint.isEmpty() ? Plain(text) : hint);
    if (!description.isEmpty())
        a->setWhatsThis(description);
    return a;
}

void TMVMainForm::KindCommand(QAction *action)
{
    kindCommands_ << action;
}

void TMVMainForm::Gate(QAction *action, std::function<bool()> available)
{
    gates_.insert(action, std::move(available));
    if (!Available(action))
        action->setEnabled(false);
}

bool TMVMainForm::Available(const QAction *action) const
{
    const auto it = gates_.constFind(const_cast<QAction *>(action));
    return it == gates_.constEnd() || it.value()();
}

void TMVMainForm::CreateCommands()
{
    const QStringList names = {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Fractal"),
                               QStringLiteral("Attractor"), QStringLiteral("Animation"), QStringLiteral("Size"),
                               QStringLiteral("View"), QStringLiteral("Window"), QStringLiteral("Help")};
    const QStringList titles = {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("F&ractal"),
                                QStringLiteral("A&ttractor"), QStringLiteral("&Animation"), QStringLiteral("&Size"),
                                QStringLiteral("&View"), QStringLiteral("&Window"), QStringLiteral("&Help")};
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    for (int i = 0; i < names.size(); ++i) {
        QMenu *m = menuBar()->addMenu(titles[i]);
        m->setObjectName(names[i]);
        menus_.insert(names[i], m);
    }
    const QStringList bars = {QStringLiteral("File"),       QStringLiteral("Fractal"),  QStringLiteral("Edit"),
                              QStringLiteral("Navigation"), QStringLiteral("View"),     QStringLiteral("3D rotation"),
                              QStringLiteral("Custom 1"),   QStringLiteral("Custom 2")};
    for (const QString &name : bars) {
        QToolBar *bar = addToolBar(name);
        bar->setObjectName(name);
        toolBars_.insert(name, bar);
    }
    auto bar = [this](const char *name) { return toolBars_.value(QString::fromLatin1(name)); };
    auto send = [this](QAction *a, int message, qintptr wParam = 0, qintptr lParam = 0) {
        connect(a, &QAction::triggered, this,
                [this, message, wParam, lParam] { RunGuarded([&] { SendToActive(message, wParam, lParam); }); });
    };
    auto doc = [this](QAction *a) {
        documentCommands_ << a;
        return a;
    };
    auto kind = [this](QAction *a) {
        KindCommand(a);
        return a;
    };
    auto classAvailable = [](TDocumentKind k) { return [k] { return FractalFormClassOf(k) != nullptr; }; };

    // ---- File --------------------------------------------------------------------------------
    QMenu *file = Menu(QStringLiteral("File"));
    struct NewItem
    {
        const char *name, *text;
        int key;
        TDocumentKind kind;
        const char *hint, *description;
    };
    const NewItem newItems[] = {
        {"sbNewMandel", "New fractal", Qt::Key_F3, TDocumentKind::Mandel, "New 2D fractal (Mandelbrot, Julia, ets...)",
         "New 2D fractal (Mandelbrot/Julia class)"},
        {"sbNewIFS", "New IFS", Qt::Key_F7, TDocumentKind::IFS, "", "New IFS"},
        {"sbNew3D", "New attractor", Qt::Key_F5, TDocumentKind::Attractor, "", "New 3D \u00ABstrange\u00BB attractor"},
        {"sbNew4D", "New quaternion", Qt::Key_F4, TDocumentKind::Quat, "", "New 4D-fractal (quaternion)"},
        {"tbNewOrbit", "New orbita", 0, TDocumentKind::Orbit, "", ""},
    };
    for (const NewItem &n : newItems) {
        QAction *a = Item(QString::fromLatin1(n.name), QString::fromLatin1(n.text), file,
                          n.key ? QKeySequence(n.key) : QKeySequence(), QString::fromUtf8(n.hint),
                          QString::fromUtf8(n.description));
        const TDocumentKind k = n.kind;
        connect(a, &QAction::triggered, this, [this, k] { RunGuarded([&] { NewFractalWindow(k); }); });
        Gate(a, classAvailable(k));
        bar("File")->addAction(a);
    }
    bar("Custom 1")->addAction(Command(QStringLiteral("sbNewMandel")));
    bar("Custom 1")->addAction(Command(QStringLiteral("sbNewIFS")));
    file->addSeparator();
    bar("File")->addSeparator();
    QAction *open = Item(QStringLiteral("mnLoadSpot"), QStringLiteral("&Open project"), file,
                         QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("Open an existing project"),
                         QStringLiteral("Opens an existing project"));
    connect(open, &QAction::triggered, this, [this] { RunGuarded([this] { OpenSpotCommand(); }); });
    QAction *save = doc(Item(QStringLiteral("mnSaveSpot2"), QStringLiteral("Save project"), file,
                             QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("Save current project to a file"),
                             QStringLiteral("Saves current project to a file")));
    send(save, UM_SAVE_SPOT, 1);
    send(doc(Item(QStringLiteral("mnSaveSpot"), QStringLiteral("Save project as..."), file,
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                  QStringLiteral("Save current project to a file with the new name"),
                  QStringLiteral("Saves current project to a file with the new name"))),
         UM_SAVE_SPOT, 2);
    send(doc(Item(QStringLiteral("mnSigntext"), QStringLiteral("Project info..."), file,
                  QKeySequence(Qt::ALT | Qt::Key_C), QStringLiteral("Project info"),
                  QStringLiteral("Edits the image sign/copyright and project comments"))),
         UM_PROJECT_INFO);
    file->addSeparator();
    QAction *saveImage = doc(Item(QStringLiteral("mnSaveImage"), QStringLiteral("Save image..."), file,
                                  QKeySequence(Qt::CTRL | Qt::Key_W), QStringLiteral("Save current image to a file"),
                                  QStringLiteral("Saves current image to a file")));
    send(saveImage, UM_SAVE_IMAGE);
    send(doc(Item(QStringLiteral("tbExport"), QStringLiteral("Export to..."), file)), UM_EXPORT_GRAYMAP);
    QMenu *wallpaper = file->addMenu(QStringLiteral("Wallpaper"));
    wallpaper->setObjectName(QStringLiteral("mnWallpaper"));
    wallpaper->menuAction()->setWhatsThis(QStringLiteral("Sets the current image as the Windows wallpaper"));
    menus_.insert(QStringLiteral("Wallpaper"), wallpaper);
    doc(wallpaper->menuAction());
    Gate(wallpaper->menuAction(), [] { return static_cast<bool>(WallpaperService()); });
    const char *wlpNames[] = {"mnWlpTile", "mnWlpCenter", "mnWlpStretch"};
    const char *wlpTexts[] = {"&Tile", "&Center", "&Stretch"};
    const char *wlpDescriptions[] = {"Wallpaper: tile", "Wallpaper: centered", "Wallpaper: stretch (fit to screen)"};
    for (int i = 0; i < 3; ++i) {
        QAction *a = doc(Item(QString::fromLatin1(wlpNames[i]), QString::fromLatin1(wlpTexts[i]), wallpaper, {},
                              {}, QString::fromLatin1(wlpDescriptions[i])));
        connect(a, &QAction::triggered, this, [this, i] {
            RunGuarded([&] {
                TCustomFractalForm *form = ActiveFractalForm();
                if (form && form->Fractal && WallpaperService())
                    WallpaperService()(form->Fractal.get(), i);
            });
        });
        Gate(a, [] { return static_cast<bool>(WallpaperService()); });
    }
    file->addSeparator();
    QAction *print = doc(Item(QStringLiteral("mnPrint"), QStringLiteral("P&rint"), file,
                              QKeySequence(Qt::CTRL | Qt::Key_P), QStringLiteral("Print image"),
                              QStringLiteral("Prints the current image")));
    send(print, UM_PRINT);
    QAction *printerSetup = Item(QStringLiteral("mnPrnSetup"), QStringLiteral("&Printer setup..."), file, {},
                                 QStringLiteral("Printer setup"), QStringLiteral("Printer setup"));
    connect(printerSetup, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            QPrinter printer;
            QPageSetupDialog dialog(&printer, this);
            RunModal(dialog);
        });
    });
    file->addSeparator();
    QMenu *recent = file->addMenu(QStringLiteral("MRU Files"));
    recent->setObjectName(QStringLiteral("MRU Files"));
    menus_.insert(QStringLiteral("MRU Files"), recent);
    file->addSeparator();
    QAction *exit = Item(QStringLiteral("mnExit"), QStringLiteral("&Exit"), file, QKeySequence(Qt::ALT | Qt::Key_X),
                         QStringLiteral("Exit"), QStringLiteral("Closes MV"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(file, &QMenu::aboutToShow, this, [this, printerSetup] {
        printerSetup->setEnabled(!QPrinterInfo::availablePrinterNames().isEmpty());
        // Commands that need no window follow their modules at once.
        for (auto it = gates_.constBegin(); it != gates_.constEnd(); ++it)
            if (!documentCommands_.contains(it.key()))
                it.key()->setEnabled(it.value()());
    });
    printerSetup->setEnabled(!QPrinterInfo::availablePrinterNames().isEmpty());
    bar("File")->addAction(open);
    bar("File")->addAction(save);
    bar("File")->addAction(saveImage);
    bar("File")->addAction(print);
    QAction *jpeg = Item(QStringLiteral("SpeedButton17"), QStringLiteral("JPEG quality"), nullptr, {},
                         QStringLiteral("Allow to set the quality of the JPEG compression"),
                         QStringLiteral("Sets the quality of the JPEG compression for images"));
    connect(jpeg, &QAction::triggered, this, [this] { ShowJpegQualityPopup(QCursor::pos()); });
    bar("File")->addAction(jpeg);

    // ---- Edit --------------------------------------------------------------------------------
    QMenu *edit = Menu(QStringLiteral("Edit"));
    QAction *undo = kind(Item(QStringLiteral("tbUndo"), QStringLiteral("&Undo"), edit,
                              QKeySequence(Qt::CTRL | Qt::Key_Z), QStringLiteral("Undo"),
                              QStringLiteral("Undos the last editing")));
    send(undo, UM_UNDO);
    QAction *redo = kind(Item(QStringLiteral("tbRedo"), QStringLiteral("R&edo"), edit,
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QStringLiteral("Redo"),
                              QStringLiteral("Redos the last undone editing")));
    send(redo, UM_REDO);
    edit->addSeparator();
    QAction *fullSet = doc(Item(QStringLiteral("tbFullSet"), QStringLiteral("&Default view"), edit,
                                QKeySequence(Qt::Key_Insert), QStringLiteral("Set the initial coordinates (default view)"),
                                QStringLiteral("Returns to the initial coordinates")));
    send(fullSet, UM_ZOOM, 3);
    edit->addSeparator();
    QAction *zoomIn = doc(Item(QStringLiteral("tbZoomIn"), QStringLiteral("Zoom in"), edit,
                               QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))));
    send(zoomIn, UM_ZOOM, 1);
    QAction *zoomOut = doc(Item(QStringLiteral("tbZoomOut"), QStringLiteral("Zoom &out"), edit,
                                QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))));
    send(zoomOut, UM_ZOOM, 2);
    edit->addSeparator();
    send(doc(Item(QStringLiteral("mnClipboard"), QStringLiteral("Copy to clipboard"), edit,
                  QKeySequence(Qt::CTRL | Qt::Key_Insert), {},
                  QStringLiteral("Copyes current image to the system clipboard"))),
         UM_COPY_IMAGE);
    QAction *duplicate = doc(Item(QStringLiteral("tbDuplicate"), QStringLiteral("Duplicate fractal"), edit,
                                  QKeySequence(Qt::CTRL | Qt::Key_D)));
    connect(duplicate, &QAction::triggered, this, [this] { RunGuarded([this] { DuplicateActive(); }); });
    bar("Navigation")->addAction(zoomIn);
    bar("Navigation")->addAction(zoomOut);
    bar("Navigation")->addAction(fullSet);

    // ---- Fractal -----------------------------------------------------------------------------
    QMenu *fractal = Menu(QStringLiteral("Fractal"));
    QAction *stop = doc(Item(QStringLiteral("tbStop"), QStringLiteral("Start rendering"), fractal,
                             QKeySequence(Qt::Key_F9), QStringLiteral("Start or stop rendering of current fractal"),
                             QStringLiteral("Starts/stops the rendering of current fractal")));
    connect(stop, &QAction::triggered, this, [this] {
        RunGuarded([this] { SendToActive(UM_RENDER_COMMAND, stopImage_ == kImageStopRendering ? 6 : 5); });
    });
    fractal->addSeparator();
    QAction *select = doc(Item(QStringLiteral("tbSelect"), QStringLiteral("Select fractal"), fractal,
                               QKeySequence(Qt::Key_F6), {}, QStringLiteral("Edit current fractal")));
    send(select, UM_SELECT_FRACTAL);
    QAction *smooth = kind(Item(QStringLiteral("tbSmooth"), QStringLiteral("Enable s&moothing"), fractal, {},
                                QStringLiteral("Enable smoothing"),
                                QStringLiteral("Only for 2D-polinoms: smoothes the color gradatian")));
    smooth->setCheckable(true);
    send(smooth, UM_RENDER_COMMAND, 1);
    QAction *centering = kind(Item(QStringLiteral("tbCentering"), QStringLiteral("Centering compensation"), fractal,
                                   {}, QStringLiteral("Centering compensation for an attractors"),
                                   QStringLiteral("Centering compensation for an attractors")));
    centering->setCheckable(true);
    connect(centering, &QAction::triggered, this, [this, centering] {
        RunGuarded([&] { SendToActive(UM_CENTERING, centering->isChecked() ? 1 : 0); });
    });
    fractal->addSeparator();
    QAction *colorCtrl = kind(Item(QStringLiteral("tbColorCtrl"), QStringLiteral("&Color control"), fractal,
                                   QKeySequence(Qt::Key_F8), QStringLiteral("Edit palette"),
                                   QStringLiteral("Shows the palette editor for current fractal")));
    send(colorCtrl, UM_COLOR_CONTROL);
    send(kind(Item(QStringLiteral("tbLoadPalette"), QStringLiteral("&Load palette"), fractal, {},
                   QStringLiteral("Load palette"), QStringLiteral("Loads palette from file"))),
         UM_LOAD_PALETTE);
    send(kind(Item(QStringLiteral("tbSavePalette"), QStringLiteral("&Save palette"), fractal, {},
                   QStringLiteral("Save palette"), QStringLiteral("Saves palette of current fractal to a file"))),
         UM_SAVE_PALETTE);
    fractal->addSeparator();
    QAction *landscape = kind(Item(QStringLiteral("tbLandscape"), QStringLiteral("&3D rendering (OpenGL)..."), fractal,
                                   QKeySequence(Qt::CTRL | Qt::Key_3),
                                   QStringLiteral("Render landscape\nTerravel Library (TVL) required."),
                                   QStringLiteral("Renders current 2D fractal in 3D-space (fractal landscape)")));
    send(landscape, UM_LANDSCAPE);
    QAction *julia = kind(Item(QStringLiteral("tbJuliaWind"), QStringLiteral("&Julia window..."), fractal,
                               QKeySequence(Qt::CTRL | Qt::Key_J), QStringLiteral("Julia window"),
                               QStringLiteral("For Mandelbrot-like fractals: shows the window for \u00ABJulia\u00BB-mode preview")));
    julia->setCheckable(true);
    send(julia, UM_JULIA_WINDOW);
    QAction *textures = doc(Item(QStringLiteral("tbTextures"), QStringLiteral("&Textures..."), fractal,
                                 QKeySequence(Qt::CTRL | Qt::Key_T),
                                 QStringLiteral("Add additional layer with texture to the current image"),
                                 QStringLiteral("Adds additional layer with texture to the current image")));
    send(textures, UM_TEXTURES);
    QAction *filters = doc(Item(QStringLiteral("tbFilters"), QStringLiteral("Filters (post-processing)..."), fractal,
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), QStringLiteral("Filters (post-processing)"),
                                QStringLiteral("Applies some transformations to the current image")));
    send(filters, UM_FILTERS);
    fractal->addSeparator();
    auto *antialias = new QActionGroup(this);
    antialias->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const char *aaTexts[] = {"No &antialiasing", "Anti-aliasing on three points", "Anti-aliasing on four points",
                             "Anti-aliasing on nine points"};
    const char *aaDescriptions[] = {"Renders an image with no antialiasing",
                                    "Renders an image with \u00ABfast\u00BB antialiasing (by three points)",
                                    "Renders an image with \u00ABcommon\u00BB antialiasing (by four points)",
                                    "Renders an image with \u00ABslow\u00BB antialiasing (by nine points)"};
    for (int i = 0; i < 4; ++i) {
        QAction *a = kind(Item(QStringLiteral("tbAntiAlias%1").arg(i), QString::fromLatin1(aaTexts[i]), fractal, {}, {},
                               QString::fromUtf8(aaDescriptions[i])));
        a->setCheckable(true);
        a->setData(i); // the item's tag
        antialias->addAction(a);
        send(a, UM_RENDER_COMMAND, 4, i);
    }
    fractal->addSeparator();
    send(kind(Item(QStringLiteral("tbHistogram"), QStringLiteral("Color histogram"), fractal, {}, {},
                   QStringLiteral("Shows the histogram of density of colors"))),
         UM_RENDER_COMMAND, 3);
    QAction *median = kind(Item(QStringLiteral("tbMedian"), QStringLiteral("Automatic color &balance"), fractal,
                                QKeySequence(Qt::ALT | Qt::Key_A),
                                QStringLiteral("Automati color balance (applies \u00ABMedian\u00BB filter onto image)"),
                                QStringLiteral("Smoothes density of colors")));
    median->setCheckable(true);
    send(median, UM_RENDER_COMMAND, 2);
    // Toolbar-only items of the attractor window.
    iterationsCombo_ = new QComboBox(this);
    iterationsCombo_->setObjectName(QStringLiteral("cbAttrIter"));
    iterationsCombo_->setEditable(true);
    iterationsCombo_->setInsertPolicy(QComboBox::NoInsert);
    iterationsCombo_->setMaxVisibleItems(17);
    for (const char *text : kIterationCounts)
        iterationsCombo_->addItem(QString::fromUtf8(text).rightJustified(12, QLatin1Char(' ')));
    iterationsCombo_->setCurrentIndex(4); // 200 000
    iterationsCombo_->setToolTip(QStringLiteral("Sets the count of iterations for attractors"));
    auto *iterations = new QWidgetAction(this);
    iterations->setObjectName(QStringLiteral("tbAttrIter"));
    iterations->setDefaultWidget(iterationsCombo_);
    iterations->setText(QStringLiteral("Iterations count"));
    iterations->setToolTip(QStringLiteral("Sets the count of iterations for attractors"));
    iterations->setWhatsThis(QStringLiteral("Iterations count for attractor"));
    commands_.insert(iterations->objectName(), iterations);
    kind(iterations);
    connect(iterations, &QAction::changed, iterationsCombo_,
            [this, iterations] { iterationsCombo_->setEnabled(iterations->isEnabled()); });
    auto sendIterations = [this] {
        RunGuarded([this] { SendToActive(UM_ATTR_ITERATIONS, IterationsFromText(iterationsCombo_->currentText())); });
    };
    connect(iterationsCombo_, qOverload<int>(&QComboBox::activated), this, sendIterations);
    connect(iterationsCombo_->lineEdit(), &QLineEdit::returnPressed, this, sendIterations);
    QAction *pointSize = kind(Item(QStringLiteral("tbPSize"), QStringLiteral("Point size"), nullptr, {},
                                   QStringLiteral("Change the size of points.\nIncreases size of the one point from 0 "
                                                  "(default) to 1 (twice) with 0.1 step."),
                                   QStringLiteral("Only for attractors: changes size of each point from 0 (normal) to 1 (twice)")));
    send(pointSize, UM_POINT_SIZE);
    for (QAction *a : {stop, select, colorCtrl, landscape, textures})
        bar("Fractal")->addAction(a);
    bar("Fractal")->addAction(iterations);
    bar("Fractal")->addAction(pointSize);
    bar("Fractal")->addAction(filters);
    bar("Edit")->addAction(undo);
    bar("Edit")->addAction(redo);

    // ---- Attractor ---------------------------------------------------------------------------
    QMenu *attractor = Menu(QStringLiteral("Attractor"));
    auto *formulas = new QActionGroup(this);
    for (int tag = 1; tag <= 13; ++tag) {
        const QString text = QString::fromLatin1(kAttractorFormulas[tag - 1]);
        QAction *a = kind(Item(QStringLiteral("mnAttr%1").arg(tag, 2, 10, QLatin1Char('0')), text, attractor, {}, text));
        a->setCheckable(true);
        a->setData(tag);
        formulas->addAction(a);
        send(a, UM_ATTR_FORMULA, tag);
    }

    // ---- Animation ---------------------------------------------------------------------------
    QMenu *animation = Menu(QStringLiteral("Animation"));
    struct AnimItem
    {
        const char *name, *text;
        int message;
    };
    const AnimItem anims[] = {{"tbAnim1", "&Zoom animation", UM_ZOOM_ANIMATION},
                              {"tbAnim2", "&Iteration clip", UM_ITERATION_CLIP},
                              {"tbAnim5", "&Julia/params animation", UM_PARAMS_ANIMATION},
                              {"tbAnim6", "I&FS animation", UM_IFS_ANIMATION},
                              {"tbAnim7", "&Quaternion rotation", UM_QUAT_ROTATION},
                              {"tbAnim8", "A&ttractor rotation", UM_ATTR_ROTATION},
                              {"tbAnim9", "Att&ractor transformation", UM_ATTR_MORPH}};
    for (const AnimItem &item : anims)
        send(kind(Item(QString::fromLatin1(item.name), QString::fromLatin1(item.text), animation)), item.message);
    animation->addSeparator();
    QAction *play = Item(QStringLiteral("mnPlayMovie"), QStringLiteral("&Play AVI file..."), animation);
    connect(play, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            FileRequest request;
            request.caption = QStringLiteral("Open video file");
            request.filter = QStringLiteral("Video for Windows files (*.avi)");
            request.folder = MainSettings().AVIOpenPath.isEmpty() ? QStringLiteral(".") : MainSettings().AVIOpenPath;
            const QString path = prompts().openFileName(request);
            if (path.isEmpty())
                return;
            MainSettings().AVIOpenPath = QFileInfo(path).absolutePath();
            if (QFileInfo(path).isFile())
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            else
                ShowError(kMissingFile.arg(path));
        });
    });

    // ---- Size --------------------------------------------------------------------------------
    QMenu *size = Menu(QStringLiteral("Size"));
    documentCommands_ << size->menuAction();
    auto *sizes = new QActionGroup(this);
    const QMap<int, int> sizeKeys = {{3, Qt::Key_2}, {4, Qt::Key_3}, {8, Qt::Key_4},
                                     {9, Qt::Key_5}, {13, Qt::Key_6}, {17, Qt::Key_8}};
    for (int i = 0; i < 24; ++i) {
        const QString text = QString::fromLatin1(kSizes[i]);
        const QStringList wh = text.split(QStringLiteral(" x "));
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        QAction *a = doc(Item(QStringLiteral("mnSize%1x%2").arg(w).arg(h), text, size,
                              sizeKeys.contains(i) ? QKeySequence(Qt::ALT | sizeKeys.value(i)) : QKeySequence(), text));
        a->setCheckable(true);
        a->setData(QSize(w, h));
        sizes->addAction(a);
        sizeItems_ << a;
        send(a, UM_SET_IMAGE_SIZE, w, h);
    }
    size->addSeparator();
    customSize_ = doc(Item(QStringLiteral("mnCustomSize"), QStringLiteral("&Custom..."), size,
                           QKeySequence(Qt::ALT | Qt::Key_1), QStringLiteral("Custom image size [Alt+1]"),
                           QStringLiteral("Sets the custom image size")));
    customSize_->setCheckable(true);
    customSize_->setData(99);
    sizes->addAction(customSize_);
    connect(customSize_, &QAction::triggered, this, [this] { RunGuarded([this] { CustomSizeCommand(); }); });
    Gate(customSize_, [] { return static_cast<bool>(ImageSizeDialog()); });
    size->addSeparator();
    QAction *lastDim = doc(Item(QStringLiteral("tbLastDim"), QStringLiteral("Back to last image size"), size, {}, {},
                                QStringLiteral("Returns the previous image size")));
    send(lastDim, UM_ZOOM, 4);
    connect(size, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { UpdateSizeMenu(); }); });
    bar("Edit")->addAction(lastDim);
    bar("Edit")->addAction(customSize_);

    // ---- View --------------------------------------------------------------------------------
    QMenu *view = Menu(QStringLiteral("View"));
    QAction *statusToggle = Item(QStringLiteral("mnStatusBar"), QStringLiteral("&Statusbar"), view, {}, {},
                                 QStringLiteral("Shows or hides the status bar"));
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, this, [this](bool on) {
        statusBar()->setVisible(on);
        MainSettings().StatusBar = on;
    });
    QAction *tools = Item(QStringLiteral("mnTools"), QStringLiteral("&3D rotation tools"), view,
                          QKeySequence(Qt::ALT | Qt::Key_T), {},
                          QStringLiteral("Shows or hides the toolbar with buttons, that allow to rotate 3D objects "
                                         "(attractors and quaternions)"));
    tools->setCheckable(true);
    connect(tools, &QAction::triggered, this, [this](bool on) {
        MainSettings().ToolsWindowVisible = on;
        UpdateRotationBar();
    });
    view->addSeparator();
    QAction *browser = Item(QStringLiteral("tbFileBrowser"), QStringLiteral("&File browser..."), view,
                            QKeySequence(Qt::CTRL | Qt::Key_F), {}, QStringLiteral("Shows or hides the File Browser"));
    browser->setCheckable(true);
    connect(browser, &QAction::triggered, this, [this](bool on) {
        if (FileBrowserToggle())
            FileBrowserToggle()(on);
        if (QAction *list = Command(QStringLiteral("mnWindowList")))
            list->setEnabled(on);
    });
    Gate(browser, [] { return static_cast<bool>(FileBrowserToggle()); });
    QAction *listToggle = Item(QStringLiteral("mnWindowList"), QStringLiteral("Window list"), view,
                               {}, QStringLiteral("Hide/show window list"));
    listToggle->setCheckable(true);
    listToggle->setChecked(true);
    connect(listToggle, &QAction::toggled, this, [this](bool on) {
        MainSettings().WindowList = on;
        windowList_->setEnabled(on);
    });
    QAction *batch = Item(QStringLiteral("tbBatchRender"), QStringLiteral("&Batch rendering..."), view,
                          QKeySequence(Qt::CTRL | Qt::Key_G), QStringLiteral("Batch rendering of the projects (spots)"));
    batch->setCheckable(true);
    connect(batch, &QAction::triggered, this, [](bool on) {
        if (BatchWindowToggle())
            BatchWindowToggle()(on);
    });
    Gate(batch, [] { return static_cast<bool>(BatchWindowToggle()); });
    view->addSeparator();
    QAction *resetBars = Item(QStringLiteral("tbResetToolbar"), QStringLiteral("Reset toolbar"), view);
    connect(resetBars, &QAction::triggered, this, [this] { ResetToolbarLayout(); });
    QAction *prefs = Item(QStringLiteral("System1"), QStringLiteral("&Preferences"), view, QKeySequence(Qt::Key_F12),
                          QStringLiteral("Preferences and settings"), QStringLiteral("Sets the settings and defaults for MV"));
    connect(prefs, &QAction::triggered, this, [this] { RunGuarded([this] { System1Click(); }); });
    bar("View")->addAction(batch);
    bar("View")->addAction(browser);
    bar("View")->addAction(prefs);

    // ---- Window ------------------------------------------------------------------------------
    QMenu *window = Menu(QStringLiteral("Window"));
    QAction *closeInactive = Item(QStringLiteral("mnCloseWnd"), QStringLiteral("Close &all inactive"), window, {}, {},
                                  QStringLiteral("Closes all inactive child windows"));
    connect(closeInactive, &QAction::triggered, this, [this] { RunGuarded([this] { CloseAllInactive(); }); });
    window->addSeparator();
    connect(Item(QStringLiteral("mnCascade"), QStringLiteral("&Cascade"), window, {}, {},
                 QStringLiteral("Cascades all opened child windows")),
            &QAction::triggered, mdiArea_, &QMdiArea::cascadeSubWindows);
    connect(Item(QStringLiteral("mnTile"), QStringLiteral("&Tile"), window, {}, {},
                 QStringLiteral("Arranges opened windows")),
            &QAction::triggered, mdiArea_, &QMdiArea::tileSubWindows);
    windowListStart_ = window->addSeparator();
    connect(window, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { RebuildWindowMenu(); }); });

    // ---- Help --------------------------------------------------------------------------------
    QMenu *help = Menu(QStringLiteral("Help"));
    QAction *content = Item(QStringLiteral("tbHelpContent"), QStringLiteral("&Content"), help, QKeySequence(Qt::Key_F1));
    connect(content, &QAction::triggered, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("mv.hlp")));
    });
    help->addSeparator();
    QAction *about = Item(QStringLiteral("tbAbout"), QStringLiteral("About Morvelle"), help,
                          QKeySequence(Qt::CTRL | Qt::Key_F1), QStringLiteral("About Morvelle"));
    connect(about, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            TAboutBox box(this);
            RunModal(box);
        });
    });
    bar("View")->addAction(about);

    // ---- 3D rotation bar: 3 x 3 ----------------------------------------------------------------
    QToolBar *rotation = bar("3D rotation");
    removeToolBar(rotation);
    rotation->setParent(this);
    rotation->setWindowFlags(Qt::Tool);
    rotation->setWindowTitle(QStringLiteral("3D rotation"));
    rotation->setMovable(false);
    rotation->hide();
    struct RotItem
    {
        int tag;
        const char *text;
        QStyle::StandardPixmap glyph;
    };
    const RotItem rots[] = {{1, "Up-left", QStyle::SP_TitleBarNormalButton}, {2, "Up", QStyle::SP_ArrowUp},
                            {3, "Up-right", QStyle::SP_TitleBarNormalButton}, {5, "Left", QStyle::SP_ArrowLeft},
                            {50, "Back to center", QStyle::SP_BrowserReload}, {4, "Right", QStyle::SP_ArrowRight},
                            {6, "Down-left", QStyle::SP_TitleBarNormalButton}, {7, "Down", QStyle::SP_ArrowDown},
                            {8, "Down-right", QStyle::SP_TitleBarNormalButton}};
    auto *grid = new QWidget(rotation);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    for (int i = 0; i < 9; ++i) {
        const RotItem &r = rots[i];
        QAction *a = kind(Item(QStringLiteral("tbRotate%1").arg(r.tag), QString::fromLatin1(r.text), nullptr, {},
                               QString::fromLatin1(r.text)));
        a->setData(r.tag);
        a->setIcon(style()->standardIcon(r.glyph));
        const int tag = r.tag;
        connect(a, &QAction::triggered, this, [this, tag] {
            RunGuarded([&] { RotateActive(tag, QGuiApplication::queryKeyboardModifiers()); });
        });
        auto *button = new QToolButton(grid);
        button->setDefaultAction(a);
        button->setAutoRaise(true);
        layout->addWidget(button, i / 3, i % 3);
    }
    rotation->addWidget(grid);
    bar("Custom 1")->hide();
    bar("Custom 2")->hide();

    setAcceptDrops(true);
}

// ---- enabled states -------------------------------------------------------------------------------

void TMVMainForm::SetStartStopCommand(const QString &caption, const QKeySequence &shortcut, int image)
{
    stopImage_ = image;
    if (QAction *stop = Command(QStringLiteral("tbStop"))) {
        stop->setText(caption);
        stop->setShortcut(shortcut);
        stop->setIcon(style()->standardIcon(image == kImageStopRendering ? QStyle::SP_MediaStop
                                                                         : QStyle::SP_MediaPlay));
    }
}

void TMVMainForm::SetCommandEnabled(TDocumentCommand command, bool enabled)
{
    if (QAction *a = Command(command == TDocumentCommand::Undo ? QStringLiteral("tbUndo") : QStringLiteral("tbRedo")))
        a->setEnabled(enabled);
}

void TMVMainForm::EnableDocumentCommands()
{
    for (QAction *a : documentCommands_)
        a->setEnabled(Available(a));
    // The 3D rotation bar comes back with a window that can be turned (when it is wanted).
    UpdateRotationBar();
}

void TMVMainForm::DisableDocumentCommands()
{
    for (int i : {0, 2, 7})
        SetStatusText(i, QString());
    panels_[4]->setToolTip(QString());
    panels_[4]->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: white; }"));
    SetStatusImage(6, -1);
    for (QAction *a : documentCommands_)
        a->setEnabled(false);
    for (QAction *a : kindCommands_)
        a->setEnabled(false);
    for (const char *name : {"tbSmooth", "tbJuliaWind", "tbAntiAlias0", "tbAntiAlias1", "tbAntiAlias2",
                             "tbAntiAlias3", "tbMedian", "tbCentering"})
        SetCommandDown(QString::fromLatin1(name), false);
    if (QToolBar *rotation = ToolBar(QStringLiteral("3D rotation")))
        rotation->hide();
}

void TMVMainForm::SetCommandState(const QString &item, bool enabled)
{
    if (QAction *a = Command(item))
        a->setEnabled(enabled && Available(a));
}

void TMVMainForm::SetCommandDown(const QString &item, bool down)
{
    QAction *a = Command(item);
    if (!a || !a->isCheckable())
        return;
    if (!down && a->actionGroup() && a->isChecked()) {
        // An optional group lets its checked item go; an exclusive one keeps one checked.
        a->setChecked(false);
        return;
    }
    a->setChecked(down);
}

bool TMVMainForm::CommandDown(const QString &item) const
{
    const QAction *a = Command(item);
    return a && a->isChecked();
}

void TMVMainForm::SetToolbarVisible(int toolbar, bool visible)
{
    if (toolbar != 5)
        return;
    QToolBar *rotation = ToolBar(QStringLiteral("3D rotation"));
    const QAction *tools = Command(QStringLiteral("mnTools"));
    if (rotation)
        rotation->setVisible(visible && tools && tools->isChecked());
}

void TMVMainForm::UpdateRotationBar()
{
    SetToolbarVisible(5, RotationKindOf(ActiveFractalForm()) != nullptr);
}

void TMVMainForm::SetStatusHint(int panel, const QString &hint, const QColor &font)
{
    if (QLabel *label = StatusPanel(panel)) {
        label->setToolTip(hint);
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: %1; }").arg(font.name()));
    }
}

QSize TMVMainForm::AvailableClientSize() const
{
    return mdiArea_->viewport()->size();
}

// ---- new and duplicate windows -----------------------------------------------------------------------

TCustomFractalForm *TMVMainForm::NewFractalWindow(TDocumentKind kind)
{
    const TFractalFormClass *cls = FractalFormClassOf(kind);
    if (!cls) {
        ShowMessage(QStringLiteral("This version cannot make a new %1 fractal yet: its window comes later.")
                        .arg(FractalKindName(kind)));
        return nullptr;
    }
    TCustomFractalForm *form = cls->Create();
    AddChild(form);
    if (form->Fractal) {
        form->Fractal->KeepViewCentre(300, 300, form->Fractal->Width, form->Fractal->Height);
        form->Fractal->Calculate();
    }
    form->SetModified(false);
    return form;
}

TCustomFractalForm *TMVMainForm::DuplicateActive()
{
    TCustomFractalForm *active = ActiveFractalForm();
    if (!active || !active->Fractal || !active->FormClass)
        return nullptr;
    int w = 300, h = 300;
    GetDefaultImageSize(w, h);
    if (MainSettings().FRSSize) {
        w = active->Fractal->Width;
        h = active->Fractal->Height;
    }
    TCustomFractalForm *form = active->FormClass.CreateSized(w, h);
    AddChild(form);
    if (form->Fractal) {
        form->Fractal->Assign(*active->Fractal);
        form->SetModified(false);
        form->Fractal->Calculate();
    } else {
        form->SetModified(false);
    }
    return form;
}

// ---- opening ---------------------------------------------------------------------------------------

void TMVMainForm::OpenSpotCommand()
{
    FileRequest request;
    request.caption = QStringLiteral("Open project (spot)");
    request.folder = MainSettings().SpotOpenPath;
    request.filter = QStringLiteral(
        "All types of fractals (*.frs *.fri *.fr3 *.fr4 *.fra *.ifs *.tvx);;Fractal spots (*.frs);;"
        "3D attractors (*.fr3);;4D quaternions (*.fr4);;IFS spots (*.fri);;Orbita fractals (*.fro);;"
        "FractInt IFS file (*.ifs);;Fractal animation project (*.fra);;Terravel projects (*.tvx);;All files (*)");
    request.mustExist = true;
    const QString path = prompts().openFileName(request);
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    MainSettings().SpotOpenPath = folder;
    MainSettings().SpotSavePath = folder;
    if (QFileInfo::exists(path))
        OpenFile(path);
    else
        ShowError(kMissingFile.arg(path));
}

void TMVMainForm::OpenDroppedUrls(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls)
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            RunGuarded([&] { OpenFile(path); });
        }
}

void TMVMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    event->ignore();
}

void TMVMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void TMVMainForm::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened after the drop has ended, so that no question or message runs inside the drag.
    const QList<QUrl> urls = data->urls();
    QPointer<TMVMainForm> self(this);
    QTimer::singleShot(0, this, [self, urls] {
        if (self)
            self->OpenDroppedUrls(urls);
    });
}

// ---- commands with their own handling ------------------------------------------------------------

double TMVMainForm::RotationStep(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        return 0.08726646; // 5 degrees
    if (modifiers & Qt::ShiftModifier)
        return 0.017453292; // 1 degree
    return 0.04363323; // 2.5 degrees
}

void TMVMainForm::RotateActive(int tag, Qt::KeyboardModifiers modifiers)
{
    TCustomFractalForm *form = ActiveFractalForm();
    const TRotationKind *kind = RotationKindOf(form);
    if (!form || !form->Fractal || !kind)
        return;
    TCustomFractal &document = *form->Fractal;
    const TWindowHandle handle = form->Handle();
    if (tag == 50) {
        // The snapshot first, so that the turn back to the centre can be undone.
        SendUmMessage(handle, UM_PUSH_UNDO);
        kind->ResetAngles(document);
        document.Calculate();
        PostUmMessage(handle, UM_CHANGED);
        return;
    }
    const double s = RotationStep(modifiers);
    double v = 0, h = 0;
    switch (tag) {
    case 1: v = -s; h = -s; break;
    case 2: v = -s; break;
    case 3: v = -s; h = s; break;
    case 4: h = s; break;
    case 5: h = -s; break;
    case 6: v = s; h = -s; break;
    case 7: v = s; break;
    case 8: v = s; h = s; break;
    default: return;
    }
    SendUmMessage(handle, UM_PUSH_UNDO);
    if (kind->Degrees) {
        const double toDegrees = 180.0 / M_PI;
        document.Rotate(static_cast<float>(v * toDegrees), static_cast<float>(h * toDegrees));
    } else {
        document.Rotate(static_cast<float>(v), static_cast<float>(-h));
    }
    document.Calculate();
    if (kind->Degrees)
        PostUmMessage(handle, UM_CHANGED);
}

int TMVMainForm::IterationsFromText(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    digits.remove(QLatin1Char(','));
    digits.remove(QChar(0x00A0)); // the thousands separator of the number formatting
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 200000;
}

void TMVMainForm::UpdateSizeMenu()
{
    customSize_->setChecked(true);
    int size[2] = {0, 0};
    if (!SendToActive(UM_GET_IMAGE_SIZE, reinterpret_cast<qintptr>(size)))
        return;
    for (QAction *a : sizeItems_)
        if (a->data().toSize() == QSize(size[0], size[1])) {
            a->setChecked(true);
            break;
        }
}

void TMVMainForm::SendSized(TCustomFractalForm *form, int width, int height)
{
    SendUmMessage(form->Handle(), UM_SET_IMAGE_SIZE, width, height);
}

void TMVMainForm::CustomSizeCommand()
{
    TCustomFractalForm *active = ActiveFractalForm();
    if (!active || !ImageSizeDialog())
        return;
    int size[2] = {0, 0};
    SendUmMessage(active->Handle(), UM_GET_IMAGE_SIZE, reinterpret_cast<qintptr>(size));
    int w = size[0], h = size[1];
    const int result = ImageSizeDialog()(this, w, h);
    if (result == 1) {
        SendSized(active, w, h);
    } else if (result == 10) {
        for (TCustomFractalForm *form : FractalWindows())
            SendSized(form, w, h);
    }
}

void TMVMainForm::RebuildWindowMenu()
{
    QMenu *window = Menu(QStringLiteral("Window"));
    for (QAction *a : windowEntries_) {
        window->removeAction(a);
        delete a;
    }
    windowEntries_.clear();
    const QList<TCustomFractalForm *> forms = FractalWindows();
    constexpr int kMaxEntries = 25;
    for (int i = static_cast<int>(forms.size()) - 1; i >= 0; --i) {
        TCustomFractalForm *form = forms[i];
        QString text = QStringLiteral("&%1  %2").arg(i).arg(form->windowTitle());
        if (SendUmMessage(form->Handle(), UM_IS_MODIFIED) == 1)
            text += QLatin1Char('*');
        auto *entry = new QAction(text, window);
        entry->setCheckable(true);
        QPointer<TCustomFractalForm> target(form);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (auto *sub = qobject_cast<QMdiSubWindow *>(target->parentWidget()))
                mdiArea_->setActiveSubWindow(sub);
        });
        windowEntries_.prepend(entry);
        if (windowEntries_.size() > kMaxEntries)
            delete windowEntries_.takeLast();
    }
    for (QAction *entry : windowEntries_)
        window->addAction(entry);
    if (!windowEntries_.isEmpty())
        windowEntries_.first()->setChecked(true);
}

void TMVMainForm::CloseAllInactive()
{
    if (!AskYesNo(QStringLiteral("Do you want to close all unactive windows ?"), kCaption))
        return;
    TCustomFractalForm *active = ActiveFractalForm();
    for (TCustomFractalForm *form : FractalWindows()) {
        if (form == active)
            continue;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
            sub->close();
        else
            form->close();
    }
    if (active)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(active->parentWidget())) {
            if (sub->isMaximized())
                sub->showMaximized();
            mdiArea_->setActiveSubWindow(sub);
            active->setFocus();
        }
}

QWidget *TMVMainForm::ShowJpegQualityPopup(const QPoint &globalPos)
{
    auto *popup = new TJpegQualityPopup(this);
    popup->move(globalPos);
    popup->show();
    return popup;
}
