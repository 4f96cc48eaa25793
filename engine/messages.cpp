/*
 * Carries the program's numbered window messages as Qt events and routes them by integer handle. A
 * process-wide registry, guarded by one mutex, maps handles to guarded window pointers and back.
 * RegisterWindow hands out increasing handles, and each window's destroyed signal removes its
 * handle. Posted messages and posted work go to one MessageRouter that is moved to the
 * application's thread, so its event() runs there and resolves the target only on arrival. Send
 * and perform deliver synchronously, without the router.
 */
#include "engine/messages.h"

#include "engine/guicall.h"
#include "platform/handover.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <unordered_map>

namespace {

// Work posted by PostToGuiThread.
class GuiWorkEvent : public QEvent {
public:
    // All GuiWorkEvents share one dynamically registered type, so the router can tell them apart
    // from UmEvents, whose numbers are fixed.
    explicit GuiWorkEvent(std::function<void()> work) : QEvent(Type()), Work(std::move(work)) {}
    static QEvent::Type Type()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::function<void()> Work;
};

// Resolves posted messages on the GUI thread and hands them to the window they are
// addressed to; messages for windows that are gone are dropped here.
class MessageRouter : public QObject {
public:
    bool event(QEvent *e) override
    {
        // Pairs with the MV_HANDOVER_RELEASE before postEvent, so ThreadSanitizer treats what the
        // posting thread wrote into the event as seen here.
        MV_HANDOVER_ACQUIRE(e); // posted by PostUmMessage or PostToGuiThread, possibly from a render thread
        if (e->type() == GuiWorkEvent::Type()) {
            static_cast<GuiWorkEvent *>(e)->Work();
            return true;
        }
        // The same UmEvent object is sent on, so the handler sees wParam, lParam and target
        // unchanged; a handle that resolves to null drops the message but still counts as handled.
        if (UmEvent *um = AsUmEvent(e)) {
            if (QObject *window = WindowFromHandle(um->target))
                QCoreApplication::sendEvent(window, um);
            return true;
        }
        return QObject::event(e);
    }
};

// The two maps mirror each other and are changed together under lock; next starts at 1 because 0
// means no window, and it only grows, so handles are not reused.
struct Registry {
    std::mutex lock;
    std::unordered_map<TWindowHandle, QPointer<QObject>> windows;
    std::unordered_map<const QObject *, TWindowHandle> handles;
    TWindowHandle next = 1;
};

Registry &registry()
{
    static Registry r;
    return r;
}

std::once_flag routerOnce;
MessageRouter *router = nullptr;

// The router lives on the application's thread, wherever it was first needed.
MessageRouter *messageRouter()
{
    // call_once makes the router once even when it is first needed on a render thread; moving it
    // keeps its posted events delivered on the application thread rather than the creating one.
    std::call_once(routerOnce, [] {
        auto *r = new MessageRouter; // lives as long as the process
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (r->thread() != app->thread())
                r->moveToThread(app->thread());
        }
        router = r;
    });
    return router;
}

} // namespace

bool IsReservedMessageNumber(int n)
{
    return (n >= 1891 && n <= 1895) || n == 2208 || n == 2214 || (n >= 2995 && n <= 2998) ||
           (n >= 9122 && n <= 9125);
}

const std::vector<int> &UmMessageNumbers()
{
    // Built from the same X-macro list as the UmMessage enum, so it holds one entry per message in
    // list order; it is filled on the first call.
    static const std::vector<int> numbers = {
#define MV_UM_NUMBER_ENTRY(name, number) name,
        MV_UM_MESSAGES(MV_UM_NUMBER_ENTRY)
#undef MV_UM_NUMBER_ENTRY
    };
    return numbers;
}

bool InitWindowMessages()
{
    static std::once_flag once;
    static bool ok = true;
    // registerEventType(n) returns n only when that number is free; a mismatch asserts in debug
    // builds and makes ok false for good, because later calls skip this block and return the
    // stored value.
    std::call_once(once, [] {
        for (int n : UmMessageNumbers()) {
            const int got = QEvent::registerEventType(n);
            Q_ASSERT_X(got == n, "InitWindowMessages", "a window message number is taken");
            if (got != n)
                ok = false;
        }
        messageRouter();
    });
    return ok;
}

UmEvent *AsUmEvent(QEvent *event)
{
    if (!event)
        return nullptr;
    // A cheap range test comes before dynamic_cast so most events skip the cast; GuiWorkEvent's
    // registered type also lies in the user range, so the cast is still needed.
    const int t = static_cast<int>(event->type());
    if (t < QEvent::User || t > QEvent::MaxUser)
        return nullptr;
    return dynamic_cast<UmEvent *>(event);
}

TWindowHandle RegisterWindow(QObject *window)
{
    if (!window)
        return 0;
    Registry &r = registry();
    TWindowHandle h;
    {
        std::lock_guard<std::mutex> g(r.lock);
        // Registering the same object twice returns its first handle and connects no second
        // handler.
        auto it = r.handles.find(window);
        if (it != r.handles.end())
            return it->second;
        h = r.next++;
        r.windows.emplace(h, QPointer<QObject>(window));
        r.handles.emplace(window, h);
    }
    // The lambda captures only the handle, never the dying object; unregistering a handle that is
    // already gone simply returns.
    QObject::connect(window, &QObject::destroyed, [h] { UnregisterWindow(h); });
    InitWindowMessages(); // in case start-up has not done it yet
    return h;
}

void UnregisterWindow(TWindowHandle handle)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.windows.find(handle);
    if (it == r.windows.end())
        return;
    // handles is keyed by object pointer, so this handle's entry is found by scanning values.
    for (auto h = r.handles.begin(); h != r.handles.end(); ++h) {
        if (h->second == handle) {
            r.handles.erase(h);
            break;
        }
    }
    r.windows.erase(it);
}

QObject *WindowFromHandle(TWindowHandle handle)
{
    if (handle == 0)
        return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.windows.find(handle);
    // QPointer yields null once the window is destroyed, even before the destroyed handler has
    // removed the entry.
    return it == r.windows.end() ? nullptr : it->second.data();
}

TWindowHandle HandleOfWindow(const QObject *window)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.handles.find(window);
    return it == r.handles.end() ? 0 : it->second;
}

bool PostUmMessage(TWindowHandle handle, int message, qintptr wParam, qintptr lParam)
{
    if (handle == 0)
        return false;
    InitWindowMessages();
    MessageRouter *r = messageRouter();
    auto *event = new UmEvent(message, wParam, lParam, handle);
    MV_HANDOVER_RELEASE(event);
    QCoreApplication::postEvent(r, event);
    return true;
}

qintptr SendUmMessage(TWindowHandle handle, int message, qintptr wParam, qintptr lParam)
{
    // sendEvent delivers on the calling thread, so off the GUI thread nothing is looked up or sent
    // and 0 comes back, the same as for a missing window.
    if (!OnGuiThread())
        return 0;
    QObject *window = WindowFromHandle(handle);
    if (!window)
        return 0;
    UmEvent e(message, wParam, lParam, handle);
    QCoreApplication::sendEvent(window, &e);
    return e.result;
}

qintptr PerformUmMessage(QObject *window, int message, qintptr wParam, qintptr lParam)
{
    if (!window)
        return 0;
    // The target comes from the registry for handlers that read it and is 0 for an unregistered
    // object; delivery goes straight to the object either way.
    UmEvent e(message, wParam, lParam, HandleOfWindow(window));
    QCoreApplication::sendEvent(window, &e);
    return e.result;
}

bool PostToGuiThread(std::function<void()> work)
{
    // Without an application there is no event loop to run the work, so nothing is queued.
    if (!QCoreApplication::instance())
        return false;
    MessageRouter *r = messageRouter();
    auto *event = new GuiWorkEvent(std::move(work));
    MV_HANDOVER_RELEASE(event);
    QCoreApplication::postEvent(r, event);
    return true;
}
