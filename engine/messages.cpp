#include "engine/messages.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <unordered_map>

namespace {

// Resolves posted messages on the GUI thread and hands them to the window they are
// addressed to; messages for windows that are gone are dropped here.
class MessageRouter : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (UmEvent *um = AsUmEvent(e)) {
            if (QObject *window = WindowFromHandle(um->target))
                QCoreApplication::sendEvent(window, um);
            return true;
        }
        return QObject::event(e);
    }
};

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

bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

bool IsReservedMessageNumber(int n)
{
    return (n >= 1891 && n <= 1895) || n == 2208 || n == 2214 || (n >= 2995 && n <= 2998) ||
           (n >= 9122 && n <= 9124);
}

const std::vector<int> &UmMessageNumbers()
{
    static const std::vector<int> numbers = {
        UM_IDENTIFY,         UM_BRING_TO_FRONT,   UM_RENDER_STARTED,   UM_RENDER_PROGRESS,
        UM_RENDER_DONE,      UM_MEMORY_INFO,      UM_UNDO,             UM_REDO,
        UM_ZOOM,             UM_PRINT,            UM_SET_IMAGE_SIZE,   UM_GET_IMAGE_SIZE,
        UM_TEXTURES,         UM_SAVE_IMAGE,       UM_COPY_IMAGE,       UM_COLOR_CONTROL,
        UM_PROJECT_INFO,     UM_LOAD_PALETTE,     UM_SAVE_PALETTE,     UM_SELECT_FRACTAL,
        UM_RENDER_COMMAND,   UM_LANDSCAPE,        UM_FILTERS,          UM_JULIA_WINDOW,
        UM_ZOOM_ANIMATION,   UM_ITERATION_CLIP,   UM_PARAMS_ANIMATION, UM_IFS_ANIMATION,
        UM_QUAT_ROTATION,    UM_ATTR_ROTATION,    UM_ATTR_MORPH,       UM_ATTR_FORMULA,
        UM_ATTR_ITERATIONS,  UM_POINT_SIZE,       UM_CENTERING,        UM_SAVE_SPOT,
        UM_EXPORT_GRAYMAP,   UM_PUSH_UNDO,        UM_CHANGED,          UM_SETTINGS_CHANGED,
        UM_SET_BACKGROUND,   UM_RECOLOR,          UM_PALETTE_SYNC,     UM_TOOL_CLOSED,
        UM_REPAINT_SELECTION, UM_COLOR_PICK,      UM_PALETTE_RELOAD,   UM_GET_MAX_ITER,
        UM_IS_MODIFIED,      UM_DRAG_REFRESH,     UM_DRAG_CLOSED,      UM_HISTOGRAM_COUNT,
        UM_COLUMNS_READY,    UM_PAINT_ALL,
    };
    return numbers;
}

bool InitWindowMessages()
{
    static std::once_flag once;
    static bool ok = true;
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
        auto it = r.handles.find(window);
        if (it != r.handles.end())
            return it->second;
        h = r.next++;
        r.windows.emplace(h, QPointer<QObject>(window));
        r.handles.emplace(window, h);
    }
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
    QCoreApplication::postEvent(r, new UmEvent(message, wParam, lParam, handle));
    return true;
}

qintptr SendUmMessage(TWindowHandle handle, int message, qintptr wParam, qintptr lParam)
{
    if (!onGuiThread())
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
    UmEvent e(message, wParam, lParam, HandleOfWindow(window));
    QCoreApplication::sendEvent(window, &e);
    return e.result;
}
