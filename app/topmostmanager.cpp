#include "app/topmostmanager.h"

namespace {

// Puts a window on or off the topmost layer, keeping its place and size and without
// activating it (changing the flag makes Qt hide the window, so it is shown again).
void SetTopLayer(QWidget *w, bool on)
{
    if (!w || w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const bool visible = w->isVisible();
    const QRect geom = w->geometry();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    w->setGeometry(geom);
    if (visible) {
        const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
    }
}

} // namespace

bool IsTopMost(const QWidget *w)
{
    return w && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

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

void TTopMostManager::Add(QWidget *w)
{
    prune();
    if (!w || contains(w))
        return;
    list_.append(w);
    ReapplyAll();
}

void TTopMostManager::Remove(QWidget *w)
{
    prune();
    if (!w || !contains(w))
        return;
    SetTopLayer(w, false);
    list_.removeAll(QPointer<QWidget>(w));
    ReapplyAll();
}

void TTopMostManager::Forget(QWidget *w)
{
    prune();
    if (!w || !contains(w))
        return;
    list_.removeAll(QPointer<QWidget>(w));
    ReapplyAll();
}

void TTopMostManager::MoveLast(QWidget *w)
{
    prune();
    if (!w || !contains(w))
        return;
    list_.removeAll(QPointer<QWidget>(w));
    list_.append(w);
}

void TTopMostManager::SuspendAll()
{
    prune();
    ++suspended_;
    for (const auto &p : list_)
        SetTopLayer(p, false);
}

void TTopMostManager::ResumeAll()
{
    if (suspended_ > 0)
        --suspended_;
    if (suspended_ == 0)
        ReapplyAll();
}

void TTopMostManager::ReapplyAll()
{
    prune();
    if (suspended_ > 0) // a modal window is up: the layer comes back when it closes
        return;
    for (const auto &p : list_)
        SetTopLayer(p, true);
}

TTopMostManager &TopMostManager()
{
    static TTopMostManager instance;
    return instance;
}

void TopMostAdd(QWidget *w) { TopMostManager().Add(w); }
void TopMostRemove(QWidget *w) { TopMostManager().Remove(w); }
void TopMostForget(QWidget *w) { TopMostManager().Forget(w); }
void TopMostMoveLast(QWidget *w) { TopMostManager().MoveLast(w); }
void TopMostSuspendAll() { TopMostManager().SuspendAll(); }
void TopMostResumeAll() { TopMostManager().ResumeAll(); }
