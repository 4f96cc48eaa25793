#include "engine/renderwait.h"

#include "engine/customfractal.h"
#include "engine/messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace {

// Lives on the GUI thread; a render thread's end arrives here as a queued call.
class TRenderEndNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void renderEnded();
};

TRenderEndNotifier *Notifier()
{
    // Made on first use from the GUI thread (WaitForRenderEnd), or by the first thread end
    // and then moved to the application's thread.
    static TRenderEndNotifier *notifier = [] {
        auto *n = new TRenderEndNotifier;
        if (QCoreApplication *app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        return n;
    }();
    return notifier;
}

} // namespace

void NotifyRenderEnded()
{
    if (!QCoreApplication::instance())
        return;
    TRenderEndNotifier *n = Notifier();
    PostToGuiThread([n] { emit n->renderEnded(); });
}

bool WaitForRenderEnd(TCustomFractal &document, const QPointer<QObject> &guard)
{
    const bool guarded = !guard.isNull();
    auto alive = [&] { return !guarded || !guard.isNull(); };
    QCoreApplication::processEvents();
    if (!alive())
        return false;
    if (!document.IsRunning())
        return true;

    QEventLoop loop;
    // A render thread marks itself finished before it announces its end, so an end that
    // comes between the test above and exec() still reaches this loop as a queued call.
    QObject::connect(Notifier(), &TRenderEndNotifier::renderEnded, &loop, [&] {
        if (!alive() || !document.IsRunning())
            loop.quit();
    });
    if (guarded)
        QObject::connect(guard.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    // A slow safety net for a render that ends without the announcement (a thread that is
    // not ours): a quarter-second check, never a busy loop.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!alive() || !document.IsRunning())
            loop.quit();
    });
    check.start(250);
    while (alive() && document.IsRunning())
        loop.exec();
    return alive();
}

#include "renderwait.moc"
