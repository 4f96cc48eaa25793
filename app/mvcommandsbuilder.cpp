/*
 * Builds the main window's menu bar, toolbars and command actions, and wires each command to what
 * it does. Build first creates nine menus and eight toolbars and files them by name in the main
 * form's maps; the section builders then fetch them through Menu and Bar, so Build must run before
 * any section. Add turns a command-table id into one shared action kept in the main form's command
 * map, so the same action can sit in a menu and on a toolbar. Commands whose spec carries a window
 * message send it to the active window. The rest get handlers in the section builders, most run
 * through RunGuarded. The 3D rotation bar is taken out of the toolbar area and becomes a floating
 * tool window of buttons.
 */
#include "app/mvcommandsbuilder.h"

#include "app/aboutbox.h"
#include "app/desktopopener.h"
#include "app/fractalformclasses.h"
#include "app/keypadkeys.h"
#include "app/kowindowlist2.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/pictograms.h"
#include "app/services.h"
#include "app/windowkinds.h"
#include "engine/globals.h"
#include "engine/prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

const char *const kIterationCounts[] = {
    "10 000",      "25 000",      "50 000",      "100 000",     "200 000",     "300 000",
    "500 000",     "1\u00A0000 000", "2\u00A0000 000", "3\u00A0000 000", "5\u00A0000 000",
    "10\u00A0000 000", "25\u00A0000 000", "50\u00A0000 000", "100\u00A0000 000",
    "200\u00A0000 000", "500\u00A0000 000"};

} // namespace

QIcon CommandIcon(const TCommandSpec &command)
{
    // A command with no icon name gets a null QIcon, so the action shows its caption only.
    return command.Icon.isEmpty() ? QIcon() : Pictogram(command.Icon);
}

// Keeps a reference to the main form and fills its private maps and lists (menus_, toolBars_,
// commands_, kindCommands_, documentCommands_) directly.
TMVCommandsBuilder::TMVCommandsBuilder(TMVMainForm &main) : m_(main) {}

QToolBar *TMVCommandsBuilder::Bar(const char *name) const
{
    // The name must match one Build inserted, spelled exactly (e.g. "3D rotation", "Custom 1").
    return m_.toolBars_.value(QString::fromLatin1(name));
}

QMenu *TMVCommandsBuilder::Menu(const char *name) const
{
    return m_.menus_.value(QString::fromLatin1(name));
}

// A second Add of the same id makes no new action: the existing one is added to the given menu and
// returned.
QAction *TMVCommandsBuilder::Add(const QString &id, QMenu *menu)
{
    if (QAction *existing = m_.commands_.value(id)) {
        if (menu)
            menu->addAction(existing);
        return existing;
    }
    // Only for a new id is the spec looked up. Document-group commands pass true to AddCommand,
    // and Kind-group commands are also gathered in kindCommands_.
    const TCommandSpec c = RequireCommand(id);
    QAction *a = m_.AddCommand(c.Id, c.Caption, menu, c.Group == TCommandGroup::Document);
    if (!c.Shortcut.isEmpty()) {
        a->setShortcut(c.Shortcut);
        // The action is registered for keypad handling only when the spec gives it a shortcut.
        RegisterKeypadShortcut(a);
    }
    a->setToolTip(c.ToolTip());
    if (!c.Description.isEmpty())
        a->setWhatsThis(c.Description);
    a->setCheckable(c.Checkable);
    if (!c.Icon.isEmpty())
        a->setIcon(CommandIcon(c));
    if (c.Group == TCommandGroup::Kind)
        m_.kindCommands_ << a;
    // A message of 0 means the spec has no window message; such a command does nothing until a
    // section builder connects a handler to it.
    if (c.Message != 0) {
        TMVMainForm *m = &m_;
        const int message = c.Message;
        const qintptr wParam = c.WParam, lParam = c.LParam;
        // The message and both parameters are copied into the outer lambda, so the connection does
        // not depend on the spec c, which ends with this call. The inner [&] refers to those
        // copies, which live as long as the connection.
        QObject::connect(a, &QAction::triggered, m, [m, message, wParam, lParam] {
            RunGuarded([&] { m->SendToActive(message, wParam, lParam); });
        });
    }
    return a;
}

void TMVCommandsBuilder::Build()
{
    TMVMainForm *m = &m_;
    const QStringList names = {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Fractal"),
                               QStringLiteral("Attractor"), QStringLiteral("Animation"), QStringLiteral("Size"),
                               QStringLiteral("View"), QStringLiteral("Window"), QStringLiteral("Help")};
    // Kept parallel to names: entry i of titles, with its & mnemonic, is the visible title of the
    // menu stored under names[i].
    const QStringList titles = {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("F&ractal"),
                                QStringLiteral("Attract&or"), QStringLiteral("A&nimation"), QStringLiteral("&Size"),
                                QStringLiteral("&View"), QStringLiteral("&Window"), QStringLiteral("&Help")};
    m->menuBar()->setObjectName(QStringLiteral("MainMenu"));
    for (int i = 0; i < names.size(); ++i) {
        QMenu *menu = m->menuBar()->addMenu(titles[i]);
        menu->setObjectName(names[i]);
        m_.menus_.insert(names[i], menu);
    }
    // Toolbars are added in this order, which sets their starting order in the toolbar area.
    const QStringList bars = {QStringLiteral("File"),       QStringLiteral("Fractal"),  QStringLiteral("Edit"),
                              QStringLiteral("Navigation"), QStringLiteral("View"),     QStringLiteral("3D rotation"),
                              QStringLiteral("Custom 1"),   QStringLiteral("Custom 2")};
    for (const QString &name : bars) {
        QToolBar *bar = m->addToolBar(name);
        bar->setObjectName(name);
        m_.toolBars_.insert(name, bar);
    }
    // The section order sets the order of items on shared toolbars. For example, the Edit bar gets
    // undo and redo from BuildEdit before last-size and custom-size from BuildSize, and the View
    // bar gets About from BuildWindowAndHelp after BuildView's three buttons.
    BuildFile();
    BuildEdit();
    BuildFractal();
    BuildAttractorAndAnimation();
    BuildSize();
    BuildView();
    BuildWindowAndHelp();
    BuildRotationBar();
    // The custom bars keep their actions (Custom 1 receives the New commands of kinds marked
    // NewOnCustomBar) but start hidden.
    Bar("Custom 1")->hide();
    Bar("Custom 2")->hide();
    m->setAcceptDrops(true);
}

// One New command is made per window kind, in the order WindowKinds gives; a kind with an empty
// NewCommand gets none. Each handler captures its own kind by value.
void TMVCommandsBuilder::BuildFile()
{
    TMVMainForm *m = &m_;
    QMenu *file = Menu("File");
    // One New command per window kind, from the kind's descriptor.
    for (const TWindowKind *k : WindowKinds()) {
        if (k->NewCommand.isEmpty())
            continue;
        QAction *a = Add(k->NewCommand, file);
        const TDocumentKind kind = k->Kind;
        QObject::connect(a, &QAction::triggered, m, [m, kind] { RunGuarded([&] { m->NewFractalWindow(kind); }); });
        Bar("File")->addAction(a);
        if (k->NewOnCustomBar)
            Bar("Custom 1")->addAction(a);
    }
    file->addSeparator();
    Bar("File")->addSeparator();
    QAction *open = Add("mnLoadSpot", file);
    QObject::connect(open, &QAction::triggered, m, [m] { RunGuarded([m] { m->OpenSpotCommand(); }); });
    // Only the first save command goes on the toolbar; mnSaveSpot and mnSigntext are menu-only and
    // act through their table messages.
    QAction *save = Add("mnSaveSpot2", file);
    Add("mnSaveSpot", file);
    Add("mnSigntext", file);
    file->addSeparator();
    QAction *saveImage = Add("mnSaveImage", file);
    Add("tbExport", file);
    // The wallpaper submenu is stored in menus_ under "Wallpaper", and its menu action joins
    // documentCommands_, the same list BuildSize puts the Size menu into.
    QMenu *wallpaper = file->addMenu(QStringLiteral("Wallpaper"));
    wallpaper->setObjectName(QStringLiteral("mnWallpaper"));
    wallpaper->menuAction()->setWhatsThis(QStringLiteral("Sets the current image as the Windows wallpaper"));
    m_.menus_.insert(QStringLiteral("Wallpaper"), wallpaper);
    m_.documentCommands_ << wallpaper->menuAction();
    const char *wallpapers[] = {"mnWlpTile", "mnWlpCenter", "mnWlpStretch"};
    // The loop index is the mode given to SetWallpaper, in the order of the ids: 0 tile, 1 centre,
    // 2 stretch. Nothing happens when no fractal window is active or the active one has no
    // document.
    for (int i = 0; i < 3; ++i) {
        QAction *a = Add(wallpapers[i], wallpaper);
        QObject::connect(a, &QAction::triggered, m, [m, i] {
            RunGuarded([&] {
                TCustomFractalForm *form = m->ActiveFractalForm();
                if (form && form->Fractal)
                    RequireService<IWallpaperService>().SetWallpaper(form->Fractal.get(), i);
            });
        });
    }
    file->addSeparator();
    QAction *print = Add("mnPrint", file);
    QAction *printerSetup = Add("mnPrnSetup", file);
    QObject::connect(printerSetup, &QAction::triggered, m, [m] {
        RunGuarded([m] {
            // The page setup dialog runs modally on a printer object local to this handler.
            QPrinter printer;
            QPageSetupDialog dialog(&printer, m);
            RunModal(dialog);
        });
    });
    file->addSeparator();
    // The recent-files submenu starts empty here; it stays reachable under the key "MRU Files" in
    // menus_.
    QMenu *recent = file->addMenu(QStringLiteral("MRU Files"));
    recent->setObjectName(QStringLiteral("MRU Files"));
    m_.menus_.insert(QStringLiteral("MRU Files"), recent);
    file->addSeparator();
    QAction *exit = Add("mnExit", file);
    // Exit closes the main window through QWidget::close, so the main window's own close handling
    // applies.
    QObject::connect(exit, &QAction::triggered, m, &QWidget::close);
    QObject::connect(file, &QMenu::aboutToShow, m, [printerSetup] {
        // Printer setup is disabled whenever the system lists no printer names at the moment the
        // menu opens.
        printerSetup->setEnabled(!QPrinterInfo::availablePrinterNames().isEmpty());
    });
    // The printer list is asked for when the menu opens: asking here would load the printing
    // system at every start.
    Bar("File")->addAction(open);
    Bar("File")->addAction(save);
    Bar("File")->addAction(saveImage);
    Bar("File")->addAction(print);
    // The JPEG quality button is toolbar-only (no menu). It shows its popup at the current cursor
    // position and is not run through RunGuarded.
    QAction *jpeg = Add("SpeedButton17");
    QObject::connect(jpeg, &QAction::triggered, m, [m] { m->ShowJpegQualityPopup(QCursor::pos()); });
    Bar("File")->addAction(jpeg);
}

// Undo, redo, full set and zooming act through their table messages; only Duplicate gets a handler
// here.
void TMVCommandsBuilder::BuildEdit()
{
    TMVMainForm *m = &m_;
    QMenu *edit = Menu("Edit");
    QAction *undo = Add("tbUndo", edit);
    QAction *redo = Add("tbRedo", edit);
    edit->addSeparator();
    QAction *fullSet = Add("tbFullSet", edit);
    edit->addSeparator();
    QAction *zoomIn = Add("tbZoomIn", edit);
    QAction *zoomOut = Add("tbZoomOut", edit);
    edit->addSeparator();
    Add("mnClipboard", edit);
    QAction *duplicate = Add("tbDuplicate", edit);
    QObject::connect(duplicate, &QAction::triggered, m, [m] { RunGuarded([m] { m->DuplicateActive(); }); });
    // The Navigation bar lists zoom in, zoom out and full set, an order that differs from the
    // menu's.
    Bar("Navigation")->addAction(zoomIn);
    Bar("Navigation")->addAction(zoomOut);
    Bar("Navigation")->addAction(fullSet);
    Bar("Edit")->addAction(undo);
    Bar("Edit")->addAction(redo);
}

void TMVCommandsBuilder::BuildFractal()
{
    TMVMainForm *m = &m_;
    QMenu *fractal = Menu("Fractal");
    // One button serves for both stop and start: while stopImage_ shows the stop-rendering image
    // it sends kRenderStop, otherwise kRenderStart.
    QAction *stop = Add("tbStop", fractal);
    QObject::connect(stop, &QAction::triggered, m, [m] {
        RunGuarded([m] { m->SendToActive(UM_RENDER_COMMAND, m->stopImage_ == kImageStopRendering ? kRenderStop : kRenderStart); });
    });
    fractal->addSeparator();
    QAction *select = Add("tbSelect", fractal);
    Add("tbSmooth", fractal);
    QAction *centering = Add("tbCentering", fractal);
    // QAction emits triggered after it changes its checked state, so isChecked already holds the
    // new state: checked sends 1, unchecked sends 0.
    QObject::connect(centering, &QAction::triggered, m, [m, centering] {
        RunGuarded([&] { m->SendToActive(UM_CENTERING, centering->isChecked() ? 1 : 0); });
    });
    fractal->addSeparator();
    QAction *colorCtrl = Add("tbColorCtrl", fractal);
    Add("tbLoadPalette", fractal);
    Add("tbSavePalette", fractal);
    fractal->addSeparator();
    QAction *landscape = Add("tbLandscape", fractal);
    Add("tbJuliaWind", fractal);
    QAction *textures = Add("tbTextures", fractal);
    QAction *filters = Add("tbFilters", fractal);
    fractal->addSeparator();
    auto *antialias = new QActionGroup(m);
    // ExclusiveOptional allows at most one anti-alias item checked, and clicking the checked one
    // unchecks it, leaving none. The ids run tbAntiAlias0 to tbAntiAlias3, with data 0 to 3.
    antialias->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < 4; ++i) {
        QAction *a = Add(QStringLiteral("tbAntiAlias%1").arg(i), fractal);
        a->setData(i); // the item's tag
        antialias->addAction(a);
    }
    fractal->addSeparator();
    Add("tbHistogram", fractal);
    Add("tbMedian", fractal);
    // Toolbar-only items of the attractor window.
    QComboBox *&combo = m_.iterationsCombo_;
    combo = new QComboBox(m);
    combo->setObjectName(QStringLiteral("cbAttrIter"));
    combo->setEditable(true);
    // NoInsert keeps typed values out of the list; a typed count is only read from currentText
    // when Enter is pressed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // 17 is the number of entries in kIterationCounts, so the whole list shows without scrolling.
    combo->setMaxVisibleItems(17);
    for (const char *text : kIterationCounts)
        combo->addItem(QString::fromUtf8(text).rightJustified(12, QLatin1Char(' ')));
    combo->setCurrentIndex(4); // 200 000
    // The combo is not made by Add, so the spec's id, caption, tooltip and description are copied
    // by hand. The action is then put into commands_ and kindCommands_ like a Kind command.
    const TCommandSpec iterSpec = RequireCommand(QStringLiteral("tbAttrIter"));
    combo->setToolTip(iterSpec.ToolTip());
    auto *iterations = new QWidgetAction(m);
    iterations->setObjectName(iterSpec.Id);
    iterations->setDefaultWidget(combo);
    iterations->setText(iterSpec.Caption);
    iterations->setToolTip(iterSpec.ToolTip());
    iterations->setWhatsThis(iterSpec.Description);
    m_.commands_.insert(iterations->objectName(), iterations);
    m_.kindCommands_ << iterations;
    // Copies the action's enabled state onto the combo, so disabling the command also greys the
    // combo.
    QObject::connect(iterations, &QAction::changed, combo, [combo, iterations] { combo->setEnabled(iterations->isEnabled()); });
    auto sendIterations = [m] {
        RunGuarded([m] {
            m->SendToActive(UM_ATTR_ITERATIONS, TMVMainForm::IterationsFromText(m->iterationsCombo_->currentText()));
        });
    };
    // Picking a list item or pressing Enter in the edit field sends the parsed count; typing alone
    // sends nothing.
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), m, sendIterations);
    QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, m, sendIterations);
    // The point-size command is toolbar-only.
    QAction *pointSize = Add("tbPSize");
    for (QAction *a : {stop, select, colorCtrl, landscape, textures})
        Bar("Fractal")->addAction(a);
    Bar("Fractal")->addAction(iterations);
    Bar("Fractal")->addAction(pointSize);
    Bar("Fractal")->addAction(filters);
}

void TMVCommandsBuilder::BuildAttractorAndAnimation()
{
    TMVMainForm *m = &m_;
    QMenu *attractor = Menu("Attractor");
    auto *formulas = new QActionGroup(m);
    // Formula items are numbered from 1, with ids zero-padded to two digits (tag 7 gives
    // "mnAttr07"). The tag is stored as data, and the group keeps only one checked.
    for (int tag = 1; tag <= AttractorFormulaNames().size(); ++tag) {
        QAction *a = Add(QStringLiteral("mnAttr%1").arg(tag, 2, 10, QLatin1Char('0')), attractor);
        a->setData(tag);
        formulas->addAction(a);
    }
    QMenu *animation = Menu("Animation");
    for (const char *id : {"tbAnim1", "tbAnim2", "tbAnim5", "tbAnim6", "tbAnim7", "tbAnim8", "tbAnim9"})
        Add(id, animation);
    animation->addSeparator();
    QAction *play = Add("mnPlayMovie", animation);
    // The chosen folder is saved even if the file then turns out not to exist. An empty saved
    // folder falls back to ".". A cancelled dialog (empty path) changes nothing.
    QObject::connect(play, &QAction::triggered, m, [] {
        RunGuarded([] {
            FileRequest request;
            request.caption = QStringLiteral("Open video file");
            request.filter = QStringLiteral("Video for Windows files (*.avi)");
            request.folder = MainSettings().AVIOpenPath.isEmpty() ? QStringLiteral(".") : MainSettings().AVIOpenPath;
            const QString path = prompts().openFileName(request);
            if (path.isEmpty())
                return;
            MainSettings().AVIOpenPath = QFileInfo(path).absolutePath();
            if (QFileInfo(path).isFile())
                OpenWithDesktop(path, [path] { ShowError(QStringLiteral("Unable to play %1 !").arg(path)); });
            else
                ShowError(QStringLiteral("File %1 does not exist !").arg(path));
        });
    });
}

void TMVCommandsBuilder::BuildSize()
{
    TMVMainForm *m = &m_;
    QMenu *size = Menu("Size");
    m_.documentCommands_ << size->menuAction();
    auto *sizes = new QActionGroup(m);
    for (const QSize &s : SizeMenuSizes()) {
        // The id comes from the size: a preset of 640 by 480 would look up "mnSize640x480". Each
        // item's data is its QSize.
        QAction *a = Add(QStringLiteral("mnSize%1x%2").arg(s.width()).arg(s.height()), size);
        a->setData(s);
        sizes->addAction(a);
        m_.sizeItems_ << a;
    }
    size->addSeparator();
    QAction *custom = Add("mnCustomSize", size);
    // The custom item's data is the int 99, not a QSize. It is kept apart in customSize_, while
    // sizeItems_ holds only the presets.
    m_.customSize_ = custom;
    custom->setData(99);
    sizes->addAction(custom);
    QObject::connect(custom, &QAction::triggered, m, [m] { RunGuarded([m] { m->CustomSizeCommand(); }); });
    size->addSeparator();
    QAction *lastDim = Add("tbLastDim", size);
    // The Size menu's checks are refreshed from the active window each time the menu opens.
    QObject::connect(size, &QMenu::aboutToShow, m, [m] { RunGuarded([m] { m->UpdateSizeMenu(); }); });
    Bar("Edit")->addAction(lastDim);
    Bar("Edit")->addAction(custom);
}

void TMVCommandsBuilder::BuildView()
{
    TMVMainForm *m = &m_;
    QMenu *view = Menu("View");
    QAction *statusToggle = Add("mnStatusBar", view);
    // The status bar item is checked before its handler is connected, so this first setChecked
    // changes neither the status bar nor MainSettings.
    statusToggle->setChecked(true);
    QObject::connect(statusToggle, &QAction::toggled, m, [m](bool on) {
        m->statusBar()->setVisible(on);
        MainSettings().StatusBar = on;
    });
    QAction *tools = Add("mnTools", view);
    QObject::connect(tools, &QAction::triggered, m, [m](bool on) {
        MainSettings().ToolsWindowVisible = on;
        // The rotation bar is updated because its visibility depends on ToolsWindowVisible.
        m->UpdateRotationBar();
    });
    view->addSeparator();
    QAction *browser = Add("tbFileBrowser", view);
    QObject::connect(browser, &QAction::triggered, m, [m](bool on) {
        // The service call is guarded, but the window-list item is enabled or disabled either way.
        // It is found by name when triggered because mnWindowList is only created further down.
        RunGuarded([on] { RequireService<IFileBrowser>().SetBrowserVisible(on); });
        if (QAction *list = m->Command(QStringLiteral("mnWindowList")))
            list->setEnabled(on);
    });
    QAction *listToggle = Add("mnWindowList", view);
    listToggle->setChecked(true);
    QObject::connect(listToggle, &QAction::toggled, m, [m](bool on) {
        MainSettings().WindowList = on;
        m->windowList_->setEnabled(on);
    });
    QAction *batch = Add("tbBatchRender", view);
    // The window's own state decides (the button's down state cannot know when the window was
    // minimised or covered); the button then follows the window.
    QObject::connect(batch, &QAction::triggered, m, [batch] {
        RunGuarded([batch] { batch->setChecked(RequireService<IBatchWindow>().ToggleBatchWindow()); });
    });
    view->addSeparator();
    QAction *resetBars = Add("tbResetToolbar", view);
    // Toolbar reset and the About box's parent handler differ in guarding: this one runs without
    // RunGuarded.
    QObject::connect(resetBars, &QAction::triggered, m, [m] { m->ResetToolbarLayout(); });
    QAction *prefs = Add("System1", view);
    QObject::connect(prefs, &QAction::triggered, m, [m] { RunGuarded([m] { m->System1Click(); }); });
    Bar("View")->addAction(batch);
    Bar("View")->addAction(browser);
    Bar("View")->addAction(prefs);
}

void TMVCommandsBuilder::BuildWindowAndHelp()
{
    TMVMainForm *m = &m_;
    QMenu *window = Menu("Window");
    QAction *closeInactive = Add("mnCloseWnd", window);
    QObject::connect(closeInactive, &QAction::triggered, m, [m] { RunGuarded([m] { m->CloseAllInactive(); }); });
    window->addSeparator();
    // Cascade and Tile connect straight to the MDI area's slots, with no guard.
    QObject::connect(Add("mnCascade", window), &QAction::triggered, m->mdiArea_, &QMdiArea::cascadeSubWindows);
    QObject::connect(Add("mnTile", window), &QAction::triggered, m->mdiArea_, &QMdiArea::tileSubWindows);
    // The separator marks where the list of open windows starts; RebuildWindowMenu rebuilds that
    // part each time the menu opens.
    m_.windowListStart_ = window->addSeparator();
    QObject::connect(window, &QMenu::aboutToShow, m, [m] { RunGuarded([m] { m->RebuildWindowMenu(); }); });

    QMenu *help = Menu("Help");
    QAction *content = Add("tbHelpContent", help);
    QObject::connect(content, &QAction::triggered, m, [] {
        // The help file is opened with the desktop's handler for it; if none is found, the
        // callback shows the error.
        const QString file = ProgramFolder() + QStringLiteral("mv.hlp");
        OpenWithDesktop(file, [file] { ShowError(QStringLiteral("No program to open %1 was found.").arg(file)); });
    });
    help->addSeparator();
    QAction *about = Add("tbAbout", help);
    QObject::connect(about, &QAction::triggered, m, [m] {
        RunGuarded([m] {
            TAboutBox box(m);
            RunModal(box);
        });
    });
    Bar("View")->addAction(about);
}

void TMVCommandsBuilder::BuildRotationBar()
{
    TMVMainForm *m = &m_;
    QToolBar *rotation = Bar("3D rotation");
    // The rotation bar is removed from the toolbar area, kept as a child of the main window, and
    // given the Qt::Tool flag, which turns it into a separate floating window. It starts hidden
    // and cannot be moved as a toolbar.
    m->removeToolBar(rotation);
    rotation->setParent(m);
    rotation->setWindowFlags(Qt::Tool);
    rotation->setWindowTitle(QStringLiteral("3D rotation"));
    rotation->setMovable(false);
    rotation->hide();
    auto *grid = new QWidget(rotation);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    int i = 0;
    // The rotation actions are in no menu. Buttons fill a three-column grid: index i goes to row i
    // / 3, column i % 3, so the fifth button (i = 4) lands at row 1, column 1.
    for (const int tag : RotationButtonTags()) {
        QAction *a = Add(QStringLiteral("tbRotate%1").arg(tag));
        a->setData(tag);
        QObject::connect(a, &QAction::triggered, m, [m, tag] {
            // The modifiers are read from the keyboard when the button fires, not from the state
            // held in the last event.
            RunGuarded([&] { m->RotateActive(tag, QGuiApplication::queryKeyboardModifiers()); });
        });
        auto *button = new QToolButton(grid);
        button->setDefaultAction(a);
        button->setAutoRaise(true);
        layout->addWidget(button, i / 3, i % 3);
        ++i;
    }
    rotation->addWidget(grid);
}
