#include "app/topmostmanager.h"

void TTopMostManager::prune()
{
    list_.removeAll(QPointer<QWidget>());
}

bool TTopMostManager::contains(QWidget *w) const
{
    for (const auto &p : list_)
        if (p == w)
            return true;
    return false;
}

QList<QWidget *> TTopMostManager::windows() const
{
    QList<QWidget *> out;
    for (const auto &p : list_)
        if (p)
            out.append(p);
    return out;
}

void TTopMostManager::SetAnchor(QWidget *anchor)
{
    anchor_ = anchor;
}

void TTopMostManager::Add(QWidget *w)
{
    prune();
    if (!w || contains(w))
        return;
    list_.append(w);
    // Re-parenting a shown window would hide it, so only a window not shown yet is given to
    // the anchor; its flags stay, so it stays a window of its own.
    if (anchor_ && w != anchor_ && w->isWindow() && !w->parentWidget() && !w->isVisible())
        w->setParent(anchor_, w->windowFlags());
}

void TTopMostManager::Remove(QWidget *w)
{
    prune();
    if (w)
        list_.removeAll(QPointer<QWidget>(w));
}

void TTopMostManager::MoveLast(QWidget *w)
{
    prune();
    if (!w || !contains(w))
        return;
    list_.removeAll(QPointer<QWidget>(w));
    list_.append(w);
}

TTopMostManager &TopMostManager()
{
    static TTopMostManager instance;
    return instance;
}

void TopMostAdd(QWidget *w) { TopMostManager().Add(w); }
void TopMostRemove(QWidget *w) { TopMostManager().Remove(w); }
void TopMostMoveLast(QWidget *w) { TopMostManager().MoveLast(w); }
