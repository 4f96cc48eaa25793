// The program's own controls and small dialogs: window list, shadowed label, multi-line
// button, hint window, icon chooser and about box.
#include "app/aboutbox.h"
#include "tests/support/scriptedprompts.h"
#include "app/hintwindow.h"
#include "app/iconchooser.h"
#include "app/kowindowlist2.h"
#include "app/mlbutton.h"
#include "app/mylabel3d.h"
#include "app/paintpanel.h"
#include "engine/prompts.h"
#include "tests/app/fractalformfakes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImageWriter>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// ---- window list -------------------------------------------------------------------------

struct WindowListFixture : ::testing::Test
{
    WindowListFixture()
    {
        area.resize(800, 600);
        area.show();
        // The height given here never stays: the list sets its own height from its items, as
        // HeightFollowsTheItems checks, so only the width of 200 matters.
        list.resize(200, 10);
    }
    // Wraps a plain widget in a shown sub-window and reports it with code 0. The tests use code 0
    // to list a window, or only select it when already listed, code 3 after a caption change and
    // code 2 to remove it.
    QWidget *AddWindow(const QString &caption)
    {
        auto *w = new QWidget;
        w->setWindowTitle(caption);
        QMdiSubWindow *sub = area.addSubWindow(w);
        sub->show();
        list.WindowChanged(w, 0);
        return w;
    }
    // Screen position of the middle of row i (or below the last row).
    QPoint RowPos(int row) const
    {
        // x = 20 falls inside the item, and the viewport point is mapped to the screen because
        // RunMenuCommand takes a screen position, as a popup menu would give.
        return list.viewport()->mapToGlobal(QPoint(20, row * TKoWindowList2::kItemHeight + 10));
    }
    // The area is declared before the list, so the list is destroyed first, while the area and its
    // sub-windows still exist.
    QMdiArea area;
    TKoWindowList2 list;
};

TEST_F(WindowListFixture, HeightFollowsTheItems)
{
    EXPECT_FALSE(list.isVisibleTo(nullptr)) << "hidden while empty";
    QList<QWidget *> windows;
    for (int i = 0; i < 3; ++i)
        windows << AddWindow(QString("w%1").arg(i));
    // Three items give 64 and twelve give 164, not four times 64, so the list stops growing once
    // it shows its most visible items.
    EXPECT_EQ(list.height(), 64);
    EXPECT_TRUE(list.isVisibleTo(nullptr));
    for (int i = 3; i < 12; ++i)
        windows << AddWindow(QString("w%1").arg(i));
    EXPECT_EQ(list.height(), 164);
    EXPECT_EQ(list.currentItem()->text(), "w11") << "a new window is selected";

    // Code 0 for a window already in the list adds no second row.
    list.WindowChanged(windows[0], 0); // already listed: only selected
    EXPECT_EQ(list.count(), 12);
    windows[1]->setWindowTitle("renamed");
    // Code 3 makes the list read the window's current title again; row 1 is the second window
    // added.
    list.WindowChanged(windows[1], 3);
    EXPECT_EQ(list.item(1)->text(), "renamed");
    QWidget stranger;
    // A widget the list never saw is skipped for any code, so the count stays at 12.
    list.WindowChanged(&stranger, 2); // not listed: ignored
    EXPECT_EQ(list.count(), 12);
    // Removing every window empties the list and hides it again, as at the start.
    for (QWidget *w : windows)
        list.WindowChanged(w, 2);
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.isVisibleTo(nullptr));

    // A destroyed window leaves the list even without notice.
    QWidget *gone = AddWindow("gone");
    // No WindowChanged call comes here, so the list has to notice the widget's destruction by
    // itself.
    delete gone;
    EXPECT_EQ(list.count(), 0);
}

TEST_F(WindowListFixture, MaxVisibleItemsZeroDisablesTheList)
{
    AddWindow("a");
    // A limit of 0 both disables and hides the list, even though it holds one item.
    list.SetMaxVisibleItems(0);
    EXPECT_FALSE(list.isEnabled());
    EXPECT_FALSE(list.isVisibleTo(nullptr));
    list.SetMaxVisibleItems(4);
    // Raising the limit again is followed by an explicit setEnabled, so visibility is checked only
    // with the list enabled.
    list.setEnabled(true);
    EXPECT_TRUE(list.isVisibleTo(nullptr));
    // One item under a limit of 4 gives 24, less than the 64 for three items.
    EXPECT_EQ(list.height(), 24);
}

TEST_F(WindowListFixture, ActivatingTheTopWindowMinimisesAndRestoresIt)
{
    QWidget *a = AddWindow("a");
    QWidget *b = AddWindow("b");
    auto *subA = qobject_cast<QMdiSubWindow *>(a->parentWidget());
    area.setActiveSubWindow(subA);
    ASSERT_TRUE(TKoWindowList2::IsTopmost(a));
    // Activating the window that is already on top toggles it: the first activation minimises it,
    // and the second restores it and makes it active again.
    list.ActivateItem(list.ItemOf(a));
    EXPECT_TRUE(subA->isMinimized());
    list.ActivateItem(list.ItemOf(a));
    EXPECT_FALSE(subA->isMinimized());
    EXPECT_EQ(area.activeSubWindow(), subA);
    // A window below the top one comes to the front.
    list.ActivateItem(list.ItemOf(b));
    EXPECT_TRUE(TKoWindowList2::IsTopmost(b));
    EXPECT_FALSE(subA->isMinimized());
}

TEST_F(WindowListFixture, PopupCommandsActOnTheItemUnderTheMenu)
{
    QPointer<QWidget> a = AddWindow("a");
    QPointer<QWidget> b = AddWindow("b");
    list.show();
    // Below the items: nothing, not even for all windows.
    list.RunMenuCommand(TKoWindowList2::cmCloseAll, RowPos(5));
    // Posted deletions are delivered first, so a window the command had closed would already be
    // gone from the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area.subWindowList().size(), 2);

    // A command for all windows still needs an item under the point (row 0 here), and then it acts
    // on both windows.
    list.RunMenuCommand(TKoWindowList2::cmMinimizeAll, RowPos(0));
    EXPECT_TRUE(a->parentWidget()->isMinimized());
    EXPECT_TRUE(b->parentWidget()->isMinimized());
    // A command for one window also selects that window's row, as the current-item check shows.
    list.RunMenuCommand(TKoWindowList2::cmRestore, RowPos(1));
    EXPECT_FALSE(b->parentWidget()->isMinimized());
    EXPECT_EQ(list.currentItem(), list.item(1));
    list.RunMenuCommand(TKoWindowList2::cmMaximize, RowPos(0));
    EXPECT_TRUE(a->parentWidget()->isMaximized());
    list.RunMenuCommand(TKoWindowList2::cmClose, RowPos(1));
    EXPECT_EQ(area.subWindowList().size(), 1);

    // Separators are written as "-" so the menu's layout can be compared as a single string list.
    const QStringList texts = [&] {
        QStringList t;
        for (QAction *act : list.PopupMenu()->actions())
            t << (act->isSeparator() ? "-" : act->text());
        return t;
    }();
    EXPECT_EQ(texts, (QStringList{"Show", "Close", "-", "Minimize", "Maximize", "Restore", "-",
                                  "Close all", "Minimize all", "Restore all"}));
    // "Show" is the default action, the one a menu shows in bold.
    EXPECT_EQ(list.PopupMenu()->defaultAction()->text(), "Show");
}

TEST(WindowList, IconFallsBackToTheApplicationsIcon)
{
    QWidget w;
    // A widget with no icon of its own still gets a non-null icon.
    EXPECT_FALSE(TKoWindowList2::WindowIcon(&w).isNull());
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    w.setWindowIcon(QIcon(pm));
    // With its own icon set, the widget's icon is returned, checked by the red centre pixel of a
    // 16-pixel rendering.
    EXPECT_EQ(TKoWindowList2::WindowIcon(&w).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

// ---- shadowed label, multi-line button ------------------------------------------------------

TEST(Label3d, LockedUpperLeftShade)
{
    TmyLabel3d label("Text");
    // Defaults: a normal 3D style, a grey lower-right shade offset 5 right and 5 up, and a
    // transparent background.
    EXPECT_EQ(label.AStyle3D(), T3DEffect::Normal3d);
    EXPECT_EQ(label.AShadeRightBottom(), QColor(128, 128, 128));
    EXPECT_EQ(label.AHShadeOffSet(), 5);
    EXPECT_EQ(label.AVShadeOffSet(), -5);
    EXPECT_TRUE(label.Transparent());

    label.SetAShadeLeftTop(Qt::yellow);
    // Locking the upper-left shade shows white, whatever colour was set before.
    label.SetAShadeLTSet(true);
    EXPECT_EQ(label.AShadeLeftTop(), QColor(Qt::white));
    label.SetAShadeLeftTop(Qt::green); // ignored while locked
    EXPECT_EQ(label.AShadeLeftTop(), QColor(Qt::white));
    label.SetAShadeLTSet(false);
    // Unlocking brings back yellow, the colour set before the lock. So the lock hides the stored
    // colour without overwriting it, and the green set while locked was dropped.
    EXPECT_EQ(label.AShadeLeftTop(), QColor(Qt::yellow));
}

TEST(Label3d, ShadowIsDrawnAtItsOffset)
{
    TmyLabel3d label("WWWW");
    QFont f = label.font();
    f.setPixelSize(20);
    label.setFont(f);
    // An opaque background gives the grabbed image solid pixels, so only the red shadow can pass
    // the colour test.
    label.SetTransparent(false);
    label.SetAStyle3D(T3DEffect::Shadowed3d);
    label.SetAShadeRightBottom(QColor(255, 0, 0));
    // The shadow is shifted 30 pixels right and not at all vertically, so it lies past the
    // caption's own width.
    label.SetAHShadeOffSet(30);
    label.SetAVShadeOffSet(0);
    // The image is only as wide as sizeHint, so finding red past the text also shows that sizeHint
    // leaves room for the shadow offset.
    label.resize(label.sizeHint());
    const QImage img = label.grab().toImage();
    const int textWidth = label.fontMetrics().horizontalAdvance("WWWW");
    bool red = false;
    for (int y = 0; y < img.height() && !red; ++y)
        for (int x = textWidth + 2; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                red = true;
        }
    EXPECT_TRUE(red) << "the shadow shows right of the caption";
    // An empty caption still measures one line.
    TmyLabel3d empty;
    EXPECT_GT(empty.sizeHint().height(), 4);
}

TEST(Label3d, AmpersandIsAnAcceleratorOnlyWhenAcceleratorsShow)
{
    // With accelerators "&" marks the next letter and takes no room; a plain-text label
    // shows it as it is, a lone one included.
    for (const QString &caption : {QStringLiteral("W&W"), QStringLiteral("&")}) {
        TmyLabel3d accel(caption);
        TmyLabel3d plain(caption);
        plain.setTextFormat(Qt::PlainText);
        // For "W&W" the accelerator version drops the "&" and the plain one keeps it, so the plain
        // text is wider; a lone "&" behaves the same way.
        EXPECT_GT(plain.sizeHint().width(), accel.sizeHint().width()) << caption.toStdString();
    }
}

TEST(Label3d, MouseOutFiresWhenThePointerLeaves)
{
    TmyLabel3d label("x");
    label.resize(40, 20);
    int outs = 0;
    label.OnMouseOut = [&](TmyLabel3d *) { ++outs; };
    // Sends a move with no button pressed straight to the label, the way moves reach it while it
    // holds the mouse grab.
    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), label.mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &e);
    };
    move({10, 10});
    EXPECT_EQ(outs, 0);
    // x = 41 lies past the 40-pixel width, so this counts as leaving; x = -1 below leaves on the
    // other side.
    move({41, 10});
    EXPECT_EQ(outs, 1);
    move({-1, 5});
    EXPECT_EQ(outs, 2);

    // The label takes the pointer back on its next move when another control took it.
    move({10, 10});
    // After a move inside, the label holds the mouse grab, which lets it receive moves outside its
    // own rectangle.
    EXPECT_EQ(QWidget::mouseGrabber(), &label);
    QWidget other;
    other.show();
    other.grabMouse();
    move({12, 10});
    // The next move inside takes the grab back from the other widget.
    EXPECT_EQ(QWidget::mouseGrabber(), &label);
    move({50, 10});
    EXPECT_EQ(outs, 3);
    // Leaving fires OnMouseOut once and releases the grab altogether.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(MLButton, LongCaptionWrapsAndEventsFire)
{
    TMLButton button("A rather long caption that cannot fit on one line");
    button.resize(80, 30);
    // At 80 pixels the caption rectangle is taller than one line of the font, so the text wrapped.
    EXPECT_GT(button.CaptionRect(80).height(), button.fontMetrics().height())
        << "wrapped onto several lines";
    int enters = 0, leaves = 0;
    button.OnMouseEnter = [&](TMLButton *) { ++enters; };
    button.OnMouseLeave = [&](TMLButton *) { ++leaves; };
    // Enter and leave events are sent directly, with no pointer movement, and each callback fires
    // exactly once.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

// ---- hint window -----------------------------------------------------------------------------

TEST(HintWindow, StaysOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    // The right edge 1000 + 100 passes 1024, so x becomes 1024 - 100 = 924; the bottom 750 + 40
    // passes 768, so y becomes 768 - 40 = 728.
    EXPECT_EQ(TMVHintWindow::FitOnScreen(QRect(1000, 750, 100, 40), screen), QRect(924, 728, 100, 40));
    // A negative left edge is moved to 0 and y stays the same; a rectangle already inside the
    // screen comes back unchanged.
    EXPECT_EQ(TMVHintWindow::FitOnScreen(QRect(-10, 10, 100, 40), screen), QRect(0, 10, 100, 40));
    EXPECT_EQ(TMVHintWindow::FitOnScreen(QRect(10, 10, 100, 40), screen), QRect(10, 10, 100, 40));
}

TEST(HintWindow, SizesWrapsAndHides)
{
    TMVHintWindow hint;
    const QRect one = hint.CalcHintRect(1000, "short");
    const QRect wrapped = hint.CalcHintRect(60, "a hint text that is much wider than sixty pixels");
    // A single line is the font height plus 2 pixels high.
    EXPECT_EQ(one.height(), hint.fontMetrics().height() + 2);
    // At most 6 pixels wider than the 60 requested, and taller than one line, so the text wrapped.
    EXPECT_LE(wrapped.width(), 66);
    EXPECT_GT(wrapped.height(), one.height());
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents));

    hint.ActivateHint(QRect(10, 10, one.width(), one.height()), "short");
    EXPECT_TRUE(hint.isVisible());
    // The shown window is 4 pixels taller than the rectangle it was given.
    EXPECT_EQ(hint.height(), one.height() + 4);
    QWidget other;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // The key goes to another widget, yet the hint hides, so the hint has to see key presses sent
    // anywhere in the application.
    QCoreApplication::sendEvent(&other, &key);
    EXPECT_FALSE(hint.isVisible());
}

TEST(HintWindow, ApplicationHintGoesWhenThePointerLeavesItsWidget)
{
    InstallHintWindow();
    TMVHintWindow *hint = ApplicationHintWindow();
    ASSERT_NE(hint, nullptr);
    QWidget button, neighbour;
    button.setToolTip("Zoom in");
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), QPoint(40, 40));
    // A tooltip event on a widget with a tooltip shows the shared hint window with that text in
    // place of the standard tooltip.
    QCoreApplication::sendEvent(&button, &tip);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Text(), "Zoom in");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&neighbour, &leave); // another widget's leave: stays
    EXPECT_TRUE(hint->isVisible());
    QCoreApplication::sendEvent(&button, &leave);
    // Only a leave of the widget that owns the hint hides it.
    EXPECT_FALSE(hint->isVisible());
}

// ---- icon chooser ----------------------------------------------------------------------------

TEST(IconChooser, CountsIconsAndEnablesSave)
{
    QTemporaryDir dir;
    const QString ico = dir.path() + "/one.ico";
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    // An ASSERT rather than an EXPECT, so the test stops where the image writer cannot write the
    // ico format.
    ASSERT_TRUE(QImageWriter(ico, "ico").write(img));

    TSelectIconForm form;
    EXPECT_EQ(form.windowTitle(), "Select icon");
    EXPECT_TRUE(form.Edit1->isReadOnly());
    EXPECT_FALSE(form.SaveButton->isEnabled());
    // Setting the path alone recounts the icons, with no explicit load call, and a file with one
    // icon enables Save.
    form.Edit1->setText(ico);
    EXPECT_EQ(form.IconCount(), 1);
    EXPECT_TRUE(form.SaveButton->isEnabled());
    // One icon gives a scroll bar maximum of 0, so there is nothing to scroll through.
    EXPECT_EQ(form.ScrollBar1->maximum(), 0);
    EXPECT_FALSE(form.Image1->pixmap().isNull());

    // A folder yields no icons, which disables Save and clears the preview.
    form.Edit1->setText(dir.path()); // a folder, not a file
    EXPECT_EQ(form.IconCount(), 0);
    EXPECT_FALSE(form.SaveButton->isEnabled());
    EXPECT_TRUE(form.Image1->pixmap().isNull());

    ScriptedPrompts prompts;
    prompts.file(ico);
    // The scripted file answer is put into the path field, and the file prompt carries the caption
    // "Change icon".
    form.LoadAnotherModule();
    EXPECT_EQ(form.Edit1->text(), ico);
    EXPECT_EQ(prompts.calls().at(0).caption, "Change icon");
}

// ---- about box -------------------------------------------------------------------------------

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

TEST(AboutBox, LinksOpenThroughTheDesktop)
{
    UrlCatcher catcher;
    // Each scheme's links go to the catcher instead of a real browser or mail program.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    TAboutBox box;
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.WebLink, &click);
    QCoreApplication::sendEvent(box.MailLink, &click);
    // The handlers are removed before the first ASSERT, so an early return from the test cannot
    // leave them registered.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl(kProjectAddresses.Web));
    // The mail link is a mailto URL whose path is the address and whose query sets the subject.
    EXPECT_EQ(catcher.urls[1].scheme(), "mailto");
    EXPECT_EQ(catcher.urls[1].path(), kProjectAddresses.Mail);
    EXPECT_EQ(catcher.urls[1].query(), "subject=Morvelle");

    EXPECT_FALSE(box.WebLink->Hot());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(box.WebLink, &enter);
    // The pointer entering makes the link hot and underlines it; leaving removes the underline.
    EXPECT_TRUE(box.WebLink->Hot());
    EXPECT_TRUE(box.WebLink->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box.WebLink, &leave);
    EXPECT_FALSE(box.WebLink->font().underline());
}

TEST(AboutBox, IsCentredOnTheScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QWidget owner; // off the screen's centre
    // The owner sits at the top-left of the available area, so a box centred on its owner would
    // fail the screen-centre check.
    owner.setGeometry(screen->availableGeometry().left(), screen->availableGeometry().top(), 100, 100);
    owner.show();
    TAboutBox box(&owner);
    box.show();
    const QPoint d = box.frameGeometry().center() - screen->availableGeometry().center();
    // Two pixels allow for rounding in the centre points.
    EXPECT_LE(d.manhattanLength(), 2) << d.x() << "," << d.y();
    box.hide();
}

TEST(AboutBox, PreviewTurnsTwoDegreesPerRender)
{
    // Registering the test fractal for the Mandel kind makes the about box's preview a
    // TTestFractal, which the static_cast below relies on.
    RegisterDocumentClass(TDocumentKind::Mandel, "TTestFractal",
                          [](IPaintPanel *panel) { return std::make_unique<TTestFractal>(panel); });
    std::vector<int> angles;
    // The hook records each angle instead of turning the image; it is static, so it is reset to
    // null at the end of the test.
    TAboutBox::PreviewRotation = [&](TCustomFractal &, int degrees) { angles.push_back(degrees); };
    {
        TAboutBox box;
        box.show();
        ASSERT_NE(box.Preview(), nullptr);
        auto *doc = static_cast<TTestFractal *>(box.Preview());
        EXPECT_EQ(doc->Width, 64);
        EXPECT_EQ(doc->HomeX, -2.2L);
        EXPECT_EQ(doc->HomeY, 1.4L);
        EXPECT_EQ(doc->HomeW, 2.8L);
        EXPECT_EQ(doc->GetMaxIter(), 80);
        EXPECT_EQ(doc->AntialiasMode, 1);
        EXPECT_EQ(box.Timer()->interval(), 500);
        // 182 ticks: the angles run 0, 2, ..., 360 in the first 181 calls, and then wrap.
        for (int i = 0; i < 182; ++i)
            box.Tick();
        // The first interval of 500 changes to 50 once the ticks run.
        EXPECT_EQ(box.Timer()->interval(), 50);
        EXPECT_EQ(angles[0], 0);
        EXPECT_EQ(angles[1], 2);
        EXPECT_EQ(angles[180], 360);
        // After 360 the next angle is 2, not 0, so the turn does not show the same angle twice in
        // a row.
        EXPECT_EQ(angles[181], 2) << "past 360 it starts again";
        box.hide();
        // Hiding the box frees the preview document and stops the timer.
        EXPECT_EQ(box.Preview(), nullptr) << "closing frees the preview";
        EXPECT_FALSE(box.Timer()->isActive());
    }
    TAboutBox::PreviewRotation = nullptr;
}

} // namespace

#include "controls_test.moc"
