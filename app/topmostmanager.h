#pragma once
// Tool windows that stay above the main window.
//
// A listed window is made a secondary window of the main window (the anchor) before it is first
// shown, so the window manager keeps it above the main window and frees it with it. Nothing
// here changes a window's flags, hides it or shows it again: a modal dialog comes above the
// tool windows by itself, and a tool window's show handlers run only for shows the user asked
// for.
#include <QList>
#include <QPointer>
#include <QWidget>

class TTopMostManager
{
public:
    // The window the listed windows stay above (the main window); nullptr for none.
    void SetAnchor(QWidget *anchor);
    QWidget *Anchor() const { return anchor_; }
    // Nothing when listed; else appends it. A window without a parent that is not shown yet
    // becomes a secondary window of the anchor (keeping its own window flags).
    void Add(QWidget *w);
    // When listed: removed from the list; the window stays where and as it is.
    void Remove(QWidget *w);
    // Moves it to the end of the list (the window the user worked in last).
    void MoveLast(QWidget *w);

    QList<QWidget *> windows() const;
    bool contains(QWidget *w) const;

private:
    void prune();
    QList<QPointer<QWidget>> list_;
    QPointer<QWidget> anchor_;
};

// The one process-wide list and its operations.
TTopMostManager &TopMostManager();
void TopMostAdd(QWidget *w);
void TopMostRemove(QWidget *w);
void TopMostMoveLast(QWidget *w);
