#pragma once
// Tool windows that stay above all normal windows.
#include <QList>
#include <QPointer>
#include <QWidget>

class TTopMostManager
{
public:
    // Nothing when listed; else appends it and re-applies.
    void Add(QWidget *w);
    // When listed: back to the normal layer (not moved or sized), removed, the others re-applied.
    void Remove(QWidget *w);
    // For a window's destructor: removed without touching its layer (changing the flag shows the
    // window again, which would run its show handlers while it is being destroyed).
    void Forget(QWidget *w);
    // Moves it to the end of the list; no re-apply.
    void MoveLast(QWidget *w);
    // Every listed window to the normal layer, without activating it (while a modal window is up).
    void SuspendAll();
    // Every listed window back to the topmost layer, without activating it.
    void ResumeAll();
    // Each listed window in list order to the topmost layer, not moved, sized or activated.
    void ReapplyAll();

    QList<QWidget *> windows() const;
    bool contains(QWidget *w) const;

private:
    void prune();
    QList<QPointer<QWidget>> list_;
    int suspended_ = 0;
};

// Whether a window is on the topmost layer.
bool IsTopMost(const QWidget *w);

// The one process-wide list and its operations.
TTopMostManager &TopMostManager();
void TopMostAdd(QWidget *w);
void TopMostRemove(QWidget *w);
void TopMostForget(QWidget *w);
void TopMostMoveLast(QWidget *w);
void TopMostSuspendAll();
void TopMostResumeAll();
