#pragma once
// TKoWindowList2: the main window's list of open fractal windows. Each item shows a window's
// small icon and caption; releasing Enter or the left button on an item brings that window
// forward (or minimises it when it is already on top), and a popup menu shows, closes,
// minimises, maximises and restores one window or all of them. The list is as high as its
// items (at most MaxVisibleItems rows) and hides itself when it is empty or disabled.
#include <QIcon>
#include <QListWidget>
#include <QPoint>

class QMenu;

class TKoWindowList2 : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kItemHeight = 20;

    // Popup menu commands, in menu order.
    enum TMenuCommand { cmShow, cmClose, cmMinimize, cmMaximize, cmRestore, cmCloseAll,
                        cmMinimizeAll, cmRestoreAll };

    explicit TKoWindowList2(QWidget *parent = nullptr);

    // state 0: add the window (when not listed) and select it; 1: select it; 2: remove it;
    // 3: take its current caption. Windows not in the list are ignored by 1, 2 and 3.
    void WindowChanged(QWidget *window, int state);

    int MaxVisibleItems() const { return maxVisibleItems_; }
    // Ignored when unchanged; 0 also disables the list.
    void SetMaxVisibleItems(int value);

    // The window of an item (nullptr when gone).
    QWidget *WindowOf(const QListWidgetItem *item) const;
    // The item of a window, or nullptr.
    QListWidgetItem *ItemOf(const QWidget *window) const;
    // Brings the item's window forward: restores and activates a minimised window, minimises
    // the one already on top, else brings it to the front.
    void ActivateItem(QListWidgetItem *item);
    // Runs a popup menu command on the item under the screen position where the menu opened;
    // nothing when no item is there (not even for the commands on all windows).
    void RunMenuCommand(TMenuCommand command, const QPoint &menuScreenPos);
    QMenu *PopupMenu() const { return menu_; }

    // The icon shown for a window: its own, else the application's, else a standard one.
    static QIcon WindowIcon(const QWidget *window);
    // The frame of a window that the user sees: its MDI sub-window when it has one.
    static QWidget *FrameOf(QWidget *window);
    // True when window is the topmost window of its MDI area.
    static bool IsTopmost(QWidget *window);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void UpdateSize();
    void SetWindowState(QWidget *window, Qt::WindowState state);

    int maxVisibleItems_ = 8;
    QMenu *menu_ = nullptr;
    QPoint menuPos_;
};
