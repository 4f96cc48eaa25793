#include "app/mvmainform.h"

#include "app/aboutbox.h"
#include "app/customfractalform.h"
#include "app/fractalformclasses.h"
#include "app/kowindowlist2.h"
#include "app/mainsettings.h"
#include "app/mvfileopener.h"
#include "app/mvrecovery.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/topmostmanager.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "engine/singleinstance.h"
#include "engine/startup.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numeric.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <algorithm>
#include <unistd.h>
#include <vector>

const QString TMVMainForm::kCaption = QStringLiteral("Morvelle 2.02 ");

namespace {

// Digits grouped from the right in threes by single spaces; the first group takes what the
// pattern's groups cannot hold.
QString GroupDigits(qint64 value, int groups)
{
    QString digits = QString::number(value < 0 ? -value : value);
    QStringList parts;
    while (digits.size() > 3 && parts.size() < groups - 1) {
        parts.prepend(digits.right(3));
        digits.chop(3);
    }
    parts.prepend(digits);
    return (value < 0 ? QStringLiteral("-") : QString()) + parts.join(QLatin1Char(' '));
}

// The application's hint timing: a hint shows after the mouse has rested 1000 ms on a widget.
class THintTimingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 1000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void ApplyHintTiming()
{
    if (dynamic_cast<THintTimingStyle *>(QApplication::style()))
        return;
    // The proxy owns its base, so it gets a fresh copy of the current style.
    QApplication::setStyle(new THintTimingStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace

// ---- creation ----------------------------------------------------------------------------

TMVMainForm::TMVMainForm(QWidget *parent)
    : QMainWindow(parent), opener_(std::make_unique<TMVFileOpener>(*this)),
      recovery_(std::make_unique<TMVRecovery>(*this, *opener_))
{
    CommandLineArgs = QCoreApplication::arguments().mid(1);
    setObjectName(QStringLiteral("MVMainForm"));
    // 1. Caption.
    setWindowTitle(kCaption);
    resize(783, 536);
    setMinimumSize(540, 420);
    handle_ = RegisterWindow(this);
    previousHost_ = SetFractalFormHost(this);
    // Tool windows stay above this window and go with it.
    TopMostManager().SetAnchor(this);

    // Client area: the window list above the browser panel and the MDI area.
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    windowList_ = new TKoWindowList2(central);
    windowList_->setObjectName(QStringLiteral("WindowList"));
    layout->addWidget(windowList_);
    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setObjectName(QStringLiteral("RxSplitter1"));
    browserPanel_ = new QWidget(splitter_);
    browserPanel_->setObjectName(QStringLiteral("Panel1"));
    browserPanel_->hide();
    mdiArea_ = new QMdiArea(splitter_);
    mdiArea_->setObjectName(QStringLiteral("MDIClient"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    splitter_->addWidget(browserPanel_);
    splitter_->addWidget(mdiArea_);
    splitter_->setStretchFactor(1, 1);
    layout->addWidget(splitter_, 1);
    setCentralWidget(central);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (!sub)
            DisableDocumentCommands();
        else
            UpdateRotationBar();
    });

    CreateStatusBar();
    CreateCommands();
    designState_ = saveState();
    qApp->installEventFilter(this);

    memInfoTimer_ = new QTimer(this);
    memInfoTimer_->setInterval(250);
    connect(memInfoTimer_, &QTimer::timeout, this, [this] { PostUmMessage(handle_, UM_MEMORY_INFO); });

    // 2. Help file.
    const bool help = QFileInfo::exists(ProgramFolder() + QStringLiteral("mv.hlp"));
    if (QAction *content = Command(QStringLiteral("tbHelpContent")))
        content->setEnabled(help);
    // 3. Colour depth.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        if (screen->depth() > 0 && screen->depth() < 15)
            prompts().message(QStringLiteral("Morvelle"),
                              QStringLiteral("Morvelle designed for using with high or true color display !\r\n"
                                             "Your display configured for less colors - fractal-sets does not look\r\n"
                                             "beautiful !"),
                              PromptIcon::Error, PromptButtons::Ok);
    // 4. Profile folder.
    FindProfileFolder();
    // 5. Numbers are written with "."; undo on before the settings are read.
    setlocale(LC_NUMERIC, "C");
    FractalFormOptions().UNDOenabled = true;
    FractalFormOptions().MaxUNDOlevels = 128;
    // 6. Hint timing.
    ApplyHintTiming();
    // 7. The kernel entry table is a constant table of the kernels (one pair per precision).
    // 8. Settings (the file browser, when built in, shows itself by them).
    if (IFileBrowser *fileBrowser = Service<IFileBrowser>())
        fileBrowser->AttachMainWindow(this);
    LoadSettings(ProfileFolder + QStringLiteral("fractal.ini"));
    // 9. FloatFormat follows DecimalDigits (LoadSettings sets it).
    UpdateFloatFormat();
    // 10. Background.
    ApplyBackgroundSetting();
    DisableDocumentCommands();
}

TMVMainForm::~TMVMainForm()
{
    memInfoTimer_->stop();
    // The base destructor hides the MDI area, which reports a change of the active window;
    // this part of the object is gone by then.
    disconnect(mdiArea_, nullptr, this, nullptr);
    // Windows still open (the window was destroyed without the exit sequence) go first, while
    // this host is still installed.
    for (TCustomFractalForm *form : FractalWindows())
        delete form;
    if (IFileBrowser *fileBrowser = Service<IFileBrowser>())
        fileBrowser->AttachMainWindow(nullptr);
    SetFractalFormHost(previousHost_);
    if (TopMostManager().Anchor() == this)
        TopMostManager().SetAnchor(nullptr);
    UnregisterWindow(handle_);
}

namespace {

// The texts each panel must show whole: the iteration panel "MI=" with up to 8 digits (IFS
// point counts), attractor point counts and quaternion "steps/iterations"; the progress panel
// the percentage, the readout under the mouse and the end states; the time panel the total
// time and the messages of the search and the exit; the zoom panel its glyph and the box; the
// memory panel the figures of a large program.
const QList<QList<const char *>> &PanelTexts()
{
    static const QList<QList<const char *>> texts = {
        {"MI=10000000", "1 000 000 000", "1000/100000"},
        {},
        {"100.0%", "undefined", "infinity", "Failed", "99999.99"},
        {},
        {},
        {},
        {},
        {"Elapsed time: 99999.999 sec.", "Saving settings. Please, wait...", "Deleting recovering data...",
         "Deallocating resources...", "Searching attractor...", "calc compensation..."},
        {},
        {"\t9999x9999  [9999:9999]"}, // the tab stands for the glyph
        {},
        {"999 999 999 bytes in 999 999 blocks"},
    };
    return texts;
}

int PanelTextWidth(const QLabel &label, int panel)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const char *text : PanelTexts().value(panel)) {
        QString t = QString::fromLatin1(text);
        int glyph = 0;
        if (t.startsWith(QLatin1Char('\t'))) {
            t.remove(0, 1);
            glyph = 16 + 4;
        }
        widest = std::max(widest, glyph + metrics.horizontalAdvance(t));
    }
    return widest == 0 ? 0 : widest + 2 * label.frameWidth() + 2 * label.margin() + 6;
}

// The status bar's panels side by side. Each has the least width its texts need and a
// preferred width; when the bar is too narrow for all, the panels from the right end that do
// not fit whole are left out rather than squeezed over each other. Room beyond the least
// widths goes to the time panel up to its preferred width, then to the memory panel.
class TStatusPanelRow : public QWidget
{
public:
    explicit TStatusPanelRow(QWidget *parent) : QWidget(parent) {}
    void Add(QLabel *label, int least, int preferred)
    {
        label->setParent(this);
        panels_.push_back({label, least, std::max(least, preferred)});
    }
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (const Panel &p : panels_) {
            w += p.preferred;
            h = std::max(h, p.label->sizeHint().height());
        }
        return {w, h};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override { Place(); }

private:
    struct Panel
    {
        QLabel *label;
        int least, preferred;
    };
    void Place()
    {
        const int room = width();
        qsizetype shown = 0;
        int used = 0;
        while (shown < panels_.size() && used + panels_[shown].least <= room)
            used += panels_[shown++].least;
        int extra = room - used;
        std::vector<int> widths;
        for (qsizetype i = 0; i < shown; ++i)
            widths.push_back(panels_[i].least);
        for (const int grow : {kStatusPanelTime, kStatusPanelMemory})
            if (grow < shown) {
                const int add = grow == kStatusPanelMemory ? extra : std::min(extra, panels_[grow].preferred - panels_[grow].least);
                widths[grow] += add;
                extra -= add;
            }
        int x = 0;
        for (qsizetype i = 0; i < panels_.size(); ++i) {
            QLabel *label = panels_[i].label;
            if (i >= shown) {
                label->hide();
                continue;
            }
            label->setGeometry(x, 0, widths[i], height());
            label->show();
            x += widths[i];
        }
    }
    QList<Panel> panels_;
};

} // namespace

void TMVMainForm::CreateStatusBar()
{
    static const int widths[kStatusPanels] = {64, 4, 56, 4, 20, 4, 21, 300, 4, 160, 4, 50};
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    auto *row = new TStatusPanelRow(bar);
    for (int i = 0; i < kStatusPanels; ++i) {
        auto *label = new QLabel(row);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        const bool separator = widths[i] == 4 && i != 4;
        if (!separator)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The time panel may give up what its texts do not need; the others keep their width.
        const int least = std::max(i == kStatusPanelTime ? 0 : widths[i], PanelTextWidth(*label, i));
        row->Add(label, least, widths[i]);
        panels_ << label;
    }
    bar->addWidget(row, 1);
    panels_[kStatusPanelIterations]->setToolTip(QStringLiteral("Current MaxIter value\nFor quaternions: <Count of steps>/<Count of iterations>"));
    panels_[kStatusPanelProgress]->setToolTip(QStringLiteral("When fractal calculated - percent done.\nWhen navigate over fractal - value of the loops for point."));
    panels_[kStatusPanelSpotInfo]->setText(QStringLiteral("?"));
    panels_[kStatusPanelSpotInfo]->setAlignment(Qt::AlignCenter);
    panels_[kStatusPanelSpotInfo]->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: silver; }"));
    panels_[kStatusPanelRender]->setToolTip(QStringLiteral("\u00ABBusy\u00BB state"));
    panels_[kStatusPanelTime]->setToolTip(QStringLiteral("Elapsed and estimated time of calculation while fractal \ncalculated and total time of calculation when finished."));
    panels_[kStatusPanelZoomBox]->setToolTip(QStringLiteral("Dimensions of the area selection (for 2D fractals only)"));
    panels_[kStatusPanelMemory]->setToolTip(QStringLiteral(
        "RAM utilization: allocated bytes/allocated blocks\n \nNote: this information is updated four times per second (not in realtime).\n\n"
        "Extended info: these counters show the information about memory \n    allocation by MV's memory manager. It does not include memory\n"
        "    allocated by Windows kernel and another memory managers."));
}

QAction *TMVMainForm::AddCommand(const QString &name, const QString &text, QMenu *menu, bool documentCommand)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    if (menu)
        menu->addAction(action);
    commands_.insert(name, action);
    if (documentCommand)
        documentCommands_ << action;
    return action;
}

QLabel *TMVMainForm::StatusPanel(int index) const
{
    return index >= 0 && index < panels_.size() ? panels_[index] : nullptr;
}

// ---- settings ----------------------------------------------------------------------------

QString TMVMainForm::ToolbarsFile() const
{
    return ProfileFolder + QStringLiteral("toolbars.ini");
}

bool TMVMainForm::LoadSettings(const QString &iniFile)
{
    try {
        // The bar layout first.
        barRows_.LoadFrom(ToolbarsFile(), QStringLiteral("Layout"));
        const IniFile ini = QFileInfo::exists(iniFile) ? IniFile(iniFile) : IniFile::fromText(QByteArray());
        LoadMainSettings(ini);
        ApplyWindowSettings();
        return true;
    } catch (const std::exception &e) {
        ShowMessage(QStringLiteral("Unable to read the settings !  Error message:\r\n") + QString::fromLocal8Bit(e.what()));
        ApplyWindowSettings();
        return false;
    }
}

void TMVMainForm::ApplyWindowSettings()
{
    const TMainSettings &s = MainSettings();
    // Bounds before the window state; a place left on a screen that is gone comes back.
    RestorePlace(this, QPoint(s.WindowLeft, s.WindowTop),
                 QSize(std::clamp(s.WindowWidth, 540, 16384), std::clamp(s.WindowHeight, 420, 16384)));
    if (s.WindowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    windowList_->SetMaxVisibleItems(std::max(s.WndListHeight, 0));
    const int c = s.WndListColor;
    QPalette pal = windowList_->palette();
    pal.setColor(QPalette::Base, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    windowList_->setPalette(pal);
    if (QAction *a = Command(QStringLiteral("mnStatusBar")))
        a->setChecked(s.StatusBar);
    statusBar()->setVisible(s.StatusBar);
    // The file browser is shown by [View] FileNavigator when its module is built in; else its
    // panel stays hidden. The Window list toggle is enabled exactly while the browser is shown.
    IFileBrowser *fileBrowser = Service<IFileBrowser>();
    const bool browserShown = fileBrowser && s.FileNavigator;
    if (fileBrowser)
        fileBrowser->SetBrowserVisible(browserShown);
    browserPanel_->setVisible(browserShown);
    if (QAction *browser = Command(QStringLiteral("tbFileBrowser")))
        browser->setChecked(browserShown);
    if (QAction *a = Command(QStringLiteral("mnWindowList"))) {
        a->setChecked(s.WindowList);
        a->setEnabled(browserPanel_->isVisibleTo(this));
    }
    windowList_->setEnabled(s.WindowList);
    if (QToolBar *rotation = ToolBar(QStringLiteral("3D rotation")))
        RestorePlace(rotation, QPoint(s.ToolsWindowLeft, s.ToolsWindowTop));
    if (QAction *tools = Command(QStringLiteral("mnTools")))
        tools->setChecked(s.ToolsWindowVisible);
    UpdateRotationBar();
    RebuildRecentMenu();
}

void TMVMainForm::CollectWindowSettings()
{
    TMainSettings &s = MainSettings();
    s.WindowMaximized = isMaximized();
    if (!isMaximized() && !isMinimized()) {
        const QPoint place = StoredPlace(this);
        s.WindowLeft = place.x();
        s.WindowTop = place.y();
        s.WindowWidth = width();
        s.WindowHeight = height();
    }
    if (QToolBar *rotation = ToolBar(QStringLiteral("3D rotation"))) {
        const QPoint place = StoredPlace(rotation);
        s.ToolsWindowLeft = place.x();
        s.ToolsWindowTop = place.y();
    }
}

void TMVMainForm::SaveSettings()
{
    if (!MultiUsers)
        ProfileFolder = DefaultProfileFolder();
    CollectWindowSettings();
    const TMainSettings &s = MainSettings();
    if (s.Autosave && s.SaveToolbars) {
        // The layout is stored without the row breaks that only follow this window's width.
        barRows_.SaveTo(ToolbarsFile(), QStringLiteral("Layout"));
    }
    IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
    ini.setAutoFlush(false);
    SaveMainSettings(ini, !isMaximized() && !isMinimized());
    ini.updateFile();
}

void TMVMainForm::AddRecentFile(const QString &path)
{
    MRUAdd(MainSettings().MRUFiles, path);
    RebuildRecentMenu();
}

void TMVMainForm::RemoveRecentFile(const QString &path)
{
    QStringList &recent = MainSettings().MRUFiles;
    recent.removeIf([&](const QString &p) { return p.compare(path, Qt::CaseInsensitive) == 0; });
    RebuildRecentMenu();
}

void TMVMainForm::RebuildRecentMenu()
{
    QMenu *recent = Menu(QStringLiteral("MRU Files"));
    if (!recent)
        return;
    recent->clear();
    const QStringList files = MainSettings().MRUFiles;
    for (int i = 0; i < files.size(); ++i) {
        QAction *a = recent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(files[i]));
        const QString path = files[i];
        connect(a, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
    }
    recent->setEnabled(!files.isEmpty());
}

void TMVMainForm::OpenRecentFile(const QString &path)
{
    if (QFileInfo::exists(path)) {
        RunGuarded([&] { OpenFile(path); });
        return;
    }
    QStringList &files = MainSettings().MRUFiles;
    for (int i = 0; i < files.size(); ++i)
        if (files[i].compare(path, Qt::CaseInsensitive) == 0) {
            files.removeAt(i);
            break;
        }
    QTimer::singleShot(0, this, [this] { RebuildRecentMenu(); });
}

void TMVMainForm::System1Click()
{
    RequireService<IPreferencesDialog>().ShowPreferences(this);
    BroadcastToChildren(UM_SETTINGS_CHANGED);
    ApplyBackgroundSetting();
    statusBar()->hide();
    statusBar()->setVisible(MainSettings().StatusBar);
    BroadcastToChildren(UM_SET_BACKGROUND);
}

void TMVMainForm::SetBackgroundBitmap(const QPixmap &bitmap)
{
    mdiArea_->setBackground(bitmap.isNull() ? QBrush(QColor(128, 128, 128)) : QBrush(bitmap));
}

void TMVMainForm::ApplyBackgroundSetting()
{
    if (!FractalFormOptions().BitmapBkgr) {
        SetBackgroundBitmap(QPixmap());
        return;
    }
    SetBackgroundBitmap(BackgroundBitmap(MainSettings().Wallpapers));
}

// ---- first show --------------------------------------------------------------------------

void TMVMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!shown_)
        QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMVMainForm::FormShow()
{
    if (shown_)
        return;
    shown_ = true;
    // 1. The recovery offer, before any window exists that could write a recovery file over
    // the work an abnormal end left behind.
    OfferRecovery();
    // 2. The command-line file.
    if (!CommandLineArgs.isEmpty() && TMVFileOpener::IsOpenable(CommandLineArgs.first())) {
        const QString path = CommandLineArgs.first();
        RunGuarded([&] { OpenFile(path); });
    }
    // 3. The start spot, only when nothing was opened.
    const QString start = MainSettings().StartSpot;
    if (!start.isEmpty() && QFileInfo(start).isFile() && FractalWindows().isEmpty())
        RunGuarded([&] { OpenFile(start); });
    // 4. Memory figures.
    memInfoTimer_->start();
    UpdateMemoryInfo();
}

// ---- opening files ------------------------------------------------------------------------

QMdiSubWindow *TMVMainForm::AddChild(TCustomFractalForm *form)
{
    QMdiSubWindow *sub = mdiArea_->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The sub-window's own menu gives up the keys the program's commands use (Ctrl+W is
    // "Save image..."). Its close takes Ctrl+F4, live while the keyboard is in this window (the
    // menu's keys act only while the menu is open); elsewhere, the file browser's list among
    // them, the key stays with whoever has the keyboard.
    if (QMenu *menu = sub->systemMenu())
        for (QAction *a : menu->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            const bool isClose = (!keys.isEmpty() && keys == QKeySequence::keyBindings(QKeySequence::Close)) ||
                                 QString(a->text()).remove(QLatin1Char('&')) == QLatin1String("Close");
            const auto claimed = [this](const QKeySequence &k) {
                for (const QAction *c : std::as_const(commands_))
                    if (c->shortcuts().contains(k))
                        return true;
                return false;
            };
            keys.removeIf(claimed);
            if (isClose) {
                keys = {QKeySequence(Qt::CTRL | Qt::Key_F4)};
                a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                sub->addAction(a);
            }
            a->setShortcuts(keys);
        }
    sub->setWindowIcon(form->windowIcon());
    // Listed now that it stands in the work area. The strip may grow a row with it, so the
    // work area takes its new size before the window is fitted and placed in it.
    windowList_->WindowChanged(form, 0);
    if (QLayout *layout = centralWidget() ? centralWidget()->layout() : nullptr)
        layout->activate();
    if (form->StartMaximized)
        sub->showMaximized();
    else {
        sub->show();
        form->FitWindow();
        // The work area placed the window at the size it had before it was fitted to its
        // image, and over the whole area, scroll bars included: it goes where it is wholly
        // in view at its real size.
        if (mdiArea_->isVisible() && !sub->isMaximized() && !sub->isMinimized()) {
            QList<QRect> others;
            for (const QMdiSubWindow *other : mdiArea_->subWindowList())
                if (other != sub && other->isVisible())
                    others << other->geometry();
            sub->move(NewWindowPlace(sub->size(), sub->pos(), others, mdiArea_->viewport()->rect()));
        }
    }
    mdiArea_->setActiveSubWindow(sub);
    windowList_->WindowChanged(form, 1);
    return sub;
}

TCustomFractalForm *TMVMainForm::OpenFile(const QString &path)
{
    return opener_->OpenFile(path);
}

TCustomFractalForm *TMVMainForm::OpenRecoveryStream(const QString &fileName, TDocumentKind kind)
{
    return opener_->OpenRecoveryStream(fileName, kind);
}

TDocumentKind TMVMainForm::FormKindForFile(const QString &path)
{
    return TMVFileOpener::FormKindForFile(path);
}

const TFractalFormClass *TMVMainForm::FormClassForFile(const QString &path)
{
    return TMVFileOpener::FormClassForFile(path);
}

QSize TMVMainForm::SpotWindowSize(const QString &path)
{
    return TMVFileOpener::SpotWindowSize(path);
}

void TMVMainForm::OpenSpotCommand()
{
    opener_->OpenSpotCommand();
}

TCustomFractalForm *TMVMainForm::NewFractalWindow(TDocumentKind kind)
{
    return opener_->NewFractalWindow(kind);
}

TCustomFractalForm *TMVMainForm::DuplicateActive()
{
    return opener_->DuplicateActive();
}

void TMVMainForm::OfferRecovery()
{
    recovery_->Offer();
}

// ---- second instance ------------------------------------------------------------------------

void TMVMainForm::AttachInstanceServer(TInstanceServer *server)
{
    if (!server)
        return;
    instanceServer_ = server;
    QPointer<TMVMainForm> self(this);
    server->acceptsHandOff = [self] { return self && self->AcceptsHandOff(); };
    // Queued, so that a question or message while opening never runs inside the socket's
    // handler.
    server->onOpenFile = [self](const QString &path) {
        QTimer::singleShot(0, self, [self, path] {
            if (self)
                self->HandOffOpenFile(path);
        });
    };
    server->onBringToFront = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->BringToFront();
        });
    };
}

bool TMVMainForm::AcceptsHandOff() const
{
    return !closing_ && !closed_ && isVisible();
}

void TMVMainForm::HandOffOpenFile(const QString &path)
{
    if (!TMVFileOpener::IsOpenable(path))
        return;
    RunGuarded([&] { OpenFile(path); });
}

void TMVMainForm::BringToFront()
{
    // Raised and activated as it is: a change of window flags would recreate the native
    // window (and flicker) each time.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// ---- memory figures --------------------------------------------------------------------------

QString TMVMainForm::MemoryInfoText(qint64 bytes, qint64 blocks)
{
    return GroupDigits(bytes, 3) + QStringLiteral(" bytes in ") + GroupDigits(blocks, 2) + QStringLiteral(" blocks");
}

bool TMVMainForm::ReadMemoryFigures(qint64 &bytes, qint64 &pages)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("VmRSS:"))
            continue;
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        if (!ok)
            return false;
        bytes = kb * 1024;
        const long page = ::sysconf(_SC_PAGESIZE);
        pages = page > 0 ? bytes / page : 0;
        return true;
    }
    return false;
}

void TMVMainForm::UpdateMemoryInfo()
{
    qint64 bytes = 0, pages = 0;
    if (ReadMemoryFigures(bytes, pages))
        panels_[kStatusPanelMemory]->setText(MemoryInfoText(bytes, pages));
}

// ---- windows -------------------------------------------------------------------------------

QList<TCustomFractalForm *> TMVMainForm::FractalWindows() const
{
    QList<TCustomFractalForm *> forms;
    const QList<QMdiSubWindow *> order = mdiArea_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        if (auto *form = qobject_cast<TCustomFractalForm *>((*it)->widget()))
            forms << form;
    return forms;
}

TCustomFractalForm *TMVMainForm::ActiveFractalForm() const
{
    QMdiSubWindow *sub = mdiArea_->currentSubWindow();
    return sub ? qobject_cast<TCustomFractalForm *>(sub->widget()) : nullptr;
}

void TMVMainForm::BroadcastToChildren(int message, qintptr wParam, qintptr lParam)
{
    const QList<QMdiSubWindow *> subs = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : subs)
        if (auto *form = qobject_cast<TCustomFractalForm *>(sub->widget()))
            SendUmMessage(form->Handle(), message, wParam, lParam);
}

qintptr TMVMainForm::SendToActive(int message, qintptr wParam, qintptr lParam)
{
    TCustomFractalForm *form = ActiveFractalForm();
    return form ? SendUmMessage(form->Handle(), message, wParam, lParam) : 0;
}

// ---- IFractalFormHost -------------------------------------------------------------------------

void TMVMainForm::SetStatusText(int panel, const QString &text)
{
    if (QLabel *label = StatusPanel(panel))
        label->setText(text);
}

void TMVMainForm::SetStatusImage(int panel, int image)
{
    QLabel *label = StatusPanel(panel);
    if (!label)
        return;
    if (image < 0) {
        label->clear();
        return;
    }
    const QStyle::StandardPixmap glyph = image == kPanelImageRendering ? QStyle::SP_BrowserReload
                                                                       : QStyle::SP_DialogApplyButton;
    label->setPixmap(style()->standardIcon(glyph).pixmap(16, 16));
}

bool TMVMainForm::IsActiveChild(const TCustomFractalForm *form) const
{
    return form && ActiveFractalForm() == form;
}

bool TMVMainForm::ActiveChildMaximized() const
{
    QMdiSubWindow *sub = mdiArea_->currentSubWindow();
    return sub && sub->isMaximized();
}

QString TMVMainForm::NextUntitledName() const
{
    QStringList captions;
    for (TCustomFractalForm *form : FractalWindows())
        captions << form->windowTitle();
    return NextUntitledNameAmong(captions);
}

void TMVMainForm::ActivateMainWindow()
{
    // Not while a modal dialog takes the input, nor while the main window is minimized: the
    // window manager would bring it back up while it goes down with a minimized dialog, visible
    // but taking no input.
    if (isActiveWindow() || isMinimized() || QApplication::activeModalWidget())
        return;
    activateWindow();
}

void TMVMainForm::WindowListAdd(TCustomFractalForm *form)
{
    // A window is listed once it stands in the work area (AddChild): one still reading its
    // file, which may yet be refused, appears nowhere.
    if (qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        windowList_->WindowChanged(form, 0);
}

void TMVMainForm::WindowListSelect(TCustomFractalForm *form)
{
    windowList_->WindowChanged(form, 1);
}

void TMVMainForm::WindowListRemove(TCustomFractalForm *form)
{
    windowList_->WindowChanged(form, 2);
}

void TMVMainForm::WindowListRename(TCustomFractalForm *form)
{
    windowList_->WindowChanged(form, 3);
}

// ---- messages and exit ------------------------------------------------------------------------

bool TMVMainForm::event(QEvent *e)
{
    if (UmEvent *m = AsUmEvent(e)) {
        switch (m->message()) {
        case UM_IDENTIFY:
            m->result = kIdentifyAnswer;
            return true;
        case UM_BRING_TO_FRONT:
            RunGuarded([this] { BringToFront(); });
            return true;
        case UM_MEMORY_INFO:
            if (!closed_)
                UpdateMemoryInfo();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::event(e);
}

bool TMVMainForm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::ToolTip && !MainSettings().ShowHints)
        return true;
    if (e->type() == QEvent::MouseButtonDblClick && watched == StatusPanel(kStatusPanelSpotInfo)) {
        RunGuarded([this] { SendToActive(UM_PROJECT_INFO); });
        return true;
    }
    if (e->type() == QEvent::Close && watched == ToolBar(QStringLiteral("3D rotation"))) {
        // Closed with its own close button: the View item is released with the setting.
        if (QAction *tools = Command(QStringLiteral("mnTools")))
            tools->setChecked(false);
        MainSettings().ToolsWindowVisible = false;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMVMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    ArrangeToolbars();
}

void TMVMainForm::ArrangeToolbars()
{
    barRows_.Arrange();
}

void TMVMainForm::ResetToolbarLayout()
{
    barRows_.RestoreState(designState_);
}

bool TMVMainForm::FormCloseQuery()
{
    if (MainSettings().ConfirmExit && ActiveFractalForm()) {
        if (prompts().message(QStringLiteral("MV"), QStringLiteral("Do you want to close Morvelle ?"),
                              PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
            return false;
    }
    if (const IBatchWindow *batch = Service<IBatchWindow>(); batch && batch->IsRendering()) {
        if (prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Batch Rendering has active jobs. Really quit ?"),
                              PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
            return false;
    }
    return true;
}

bool TMVMainForm::CloseFractalWindows()
{
    // Every window is asked first, in window order; none closes until all have agreed, so a
    // Cancel anywhere leaves every window open as it was.
    QList<QPointer<TCustomFractalForm>> windows;
    for (TCustomFractalForm *form : FractalWindows())
        windows.append(form);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i] && !windows[i]->AgreeToClose()) {
            for (qsizetype j = 0; j < i; ++j)
                if (windows[j])
                    windows[j]->WithdrawCloseAgreement();
            return false;
        }
    }
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QPointer<TCustomFractalForm> &form = windows[i];
        if (!form)
            continue;
        QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        const bool closed = sub ? sub->close() : form->close();
        if (!closed && form) {
            for (qsizetype j = i + 1; j < windows.size(); ++j)
                if (windows[j])
                    windows[j]->WithdrawCloseAgreement();
            return false;
        }
    }
    return true;
}

void TMVMainForm::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    // 1. The browser's preview document; a shown browser writes its settings.
    if (IFileBrowser *fileBrowser = Service<IFileBrowser>())
        fileBrowser->MainWindowClosing();
    if (browserPreviewDocument_) {
        browserPreviewDocument_->Stop();
        browserPreviewDocument_.reset();
    }
    HourglassGuard wait;
    SetStatusText(kStatusPanelIterations, QString());
    SetStatusText(kStatusPanelProgress, QString());
    // The profile registry; errors are ignored.
    WriteProfileRegistry();
    // No second start hands its file to a program that is ending.
    if (instanceServer_)
        instanceServer_->Close();
    SetStatusText(kStatusPanelTime, QStringLiteral("Deallocating resources..."));
    SetStatusText(kStatusPanelTime, QStringLiteral("Deallocating memory..."));
    if (IBatchWindow *batch = Service<IBatchWindow>())
        batch->CloseAtExit();
    // The settings; a failure is told to the user and the exit goes on.
    SetStatusText(kStatusPanelTime, QStringLiteral("Saving settings. Please, wait..."));
    try {
        SaveSettings();
    } catch (const std::exception &e) { // an IniWriteError naming the file, mostly
        ShowError(QStringLiteral("Your settings could not be saved.\n%1").arg(QString::fromStdString(e.what())));
    }
    // The memory figures stop.
    memInfoTimer_->stop();
    // Last: every window closed normally, so nothing is left to recover.
    SetStatusText(kStatusPanelTime, QStringLiteral("Deleting recovering data..."));
    TMVRecovery::DeleteFiles();
    SetStatusText(kStatusPanelTime, QString());
}

void TMVMainForm::closeEvent(QCloseEvent *event)
{
    if (closed_) {
        event->accept();
        return;
    }
    bool allow = false;
    closing_ = true;
    RunGuarded([&] { allow = FormCloseQuery() && CloseFractalWindows(); });
    closing_ = false;
    if (!allow) {
        event->ignore();
        return;
    }
    RunGuarded([this] { FormClose(); });
    event->accept();
    // The main window is the program: whatever else may still be open, its event loop ends
    // with success (nothing happens while no loop runs).
    QCoreApplication::exit(0);
}
