#pragma once
// The program's own window messages.
//
// Every message keeps its fixed number; on Qt the number is the event type of one event class,
// UmEvent, which carries wParam, lParam and (for sent messages) a result. The numbers lie in
// Qt's user range and are registered once at start-up (InitWindowMessages).
//
// Windows are addressed by integer handles (TWindowHandle) from a registry that lives on the GUI
// thread, so worker threads never hold a window pointer: they post to a handle, a router object
// on the GUI thread resolves it when the event arrives, and an event for a window that has been
// closed in the meantime is dropped.
//
// Delivery:
//   post    - PostUmMessage: from any thread, queued, no result;
//   send    - SendUmMessage: GUI thread only, synchronous, returns the handler's result;
//   perform - PerformUmMessage: synchronous to a window object, without the registry.
#include <QEvent>
#include <QtGlobal>
#include <functional>
#include <vector>

class QObject;

// A window handle: 0 means "no window".
using TWindowHandle = qintptr;

// Every message with its fixed number, listed once: the enum below and UmMessageNumbers() are
// both made from this list.
#define MV_UM_MESSAGES(X)                                                                          \
    /* between program instances */                                                               \
    X(UM_IDENTIFY, 15441)                                                                          \
    X(UM_BRING_TO_FRONT, 1882)                                                                     \
    /* from worker threads */                                                                      \
    X(UM_RENDER_STARTED, 1888)                                                                     \
    X(UM_RENDER_PROGRESS, 1889)                                                                    \
    X(UM_RENDER_DONE, 1890)                                                                        \
    X(UM_MEMORY_INFO, 1933)                                                                        \
    /* main window -> active fractal window */                                                     \
    X(UM_UNDO, 1899)                                                                               \
    X(UM_REDO, 1900)                                                                               \
    X(UM_ZOOM, 1901)                                                                               \
    X(UM_PRINT, 1902)                                                                              \
    X(UM_SET_IMAGE_SIZE, 1903)                                                                     \
    X(UM_GET_IMAGE_SIZE, 1904)                                                                     \
    X(UM_TEXTURES, 1905)                                                                           \
    X(UM_SAVE_IMAGE, 1907)                                                                         \
    X(UM_COPY_IMAGE, 1908)                                                                         \
    X(UM_COLOR_CONTROL, 1909)                                                                      \
    X(UM_PROJECT_INFO, 1910)                                                                       \
    X(UM_LOAD_PALETTE, 1912)                                                                       \
    X(UM_SAVE_PALETTE, 1913)                                                                       \
    X(UM_SELECT_FRACTAL, 1914)                                                                     \
    X(UM_RENDER_COMMAND, 1915)                                                                     \
    X(UM_LANDSCAPE, 1916)                                                                          \
    X(UM_FILTERS, 1917)                                                                            \
    X(UM_JULIA_WINDOW, 1918)                                                                       \
    X(UM_ZOOM_ANIMATION, 1919)                                                                     \
    X(UM_ITERATION_CLIP, 1920)                                                                     \
    X(UM_PARAMS_ANIMATION, 1921)                                                                   \
    X(UM_IFS_ANIMATION, 1922)                                                                      \
    X(UM_QUAT_ROTATION, 1923)                                                                      \
    X(UM_ATTR_ROTATION, 1924)                                                                      \
    X(UM_ATTR_MORPH, 1925)                                                                         \
    X(UM_ATTR_FORMULA, 1885)                                                                       \
    X(UM_ATTR_ITERATIONS, 1886)                                                                    \
    X(UM_POINT_SIZE, 1887)                                                                         \
    X(UM_CENTERING, 1931)                                                                          \
    X(UM_SAVE_SPOT, 1929)                                                                          \
    X(UM_EXPORT_GRAYMAP, 1934)                                                                     \
    X(UM_PUSH_UNDO, 1927)                                                                          \
    X(UM_CHANGED, 1928)                                                                            \
    /* broadcast by the main window */                                                             \
    X(UM_SETTINGS_CHANGED, 1883)                                                                   \
    X(UM_SET_BACKGROUND, 1884)                                                                     \
    X(UM_RECOLOR, 1898)                                                                            \
    X(UM_PALETTE_SYNC, 1926)                                                                       \
    /* fractal window <-> tool windows */                                                          \
    X(UM_TOOL_CLOSED, 1906)                                                                        \
    X(UM_REPAINT_SELECTION, 1911)                                                                  \
    X(UM_COLOR_PICK, 1930)                                                                         \
    X(UM_PALETTE_RELOAD, 2213)                                                                     \
    X(UM_GET_MAX_ITER, 1897)                                                                       \
    X(UM_IS_MODIFIED, 1932)                                                                        \
    /* selection dialog and the windows it opens */                                                \
    X(UM_DRAG_REFRESH, 2069)                                                                       \
    X(UM_DRAG_CLOSED, 1935)                                                                        \
    X(UM_HISTOGRAM_COUNT, 39696)                                                                   \
    /* render thread -> the panel that shows the document's image (ours, not part of the    */  \
    /* fixed table): columns wParam..lParam of the image buffer are ready to be drawn; and */  \
    /* the whole image buffer is ready to be drawn. The panel repaints from the buffer.     */  \
    X(UM_COLUMNS_READY, 1936)                                                                      \
    X(UM_PAINT_ALL, 1937)

enum UmMessage : int {
#define MV_UM_ENUM_ENTRY(name, number) name = number,
    MV_UM_MESSAGES(MV_UM_ENUM_ENTRY)
#undef MV_UM_ENUM_ENTRY
};

// ---- sub-codes of the protocol ---------------------------------------------------------------

// UM_RENDER_COMMAND's wParam.
enum TRenderCommand : int {
    kRenderSmoothing = 1,  // smoothing follows the main window's button
    kRenderAutoLevels = 2, // automatic colour balance on or off
    kRenderHistogram = 3,  // the colour histograms
    kRenderAntialias = 4,  // lParam: the supersampling mode 0..3
    kRenderStart = 5,
    kRenderStop = 6,
    kRenderRefresh = 7, // the command states again (after opening a file)
};

// UM_ZOOM's wParam.
enum TZoomCommand : int {
    kZoomIn = 1,
    kZoomOut = 2,
    kZoomHome = 3,     // the default view
    kZoomLastSize = 4, // back to the last image size
};

// UM_RENDER_DONE's lParam: the render ended normally or was stopped (0), or failed with an
// error (the image is incomplete; the user has been told why).
constexpr qintptr kRenderEnded = 0;
constexpr qintptr kRenderFailed = 1;

// The answer of a main window of this program to UM_IDENTIFY.
constexpr qintptr kIdentifyAnswer = 1410;

// Numbers taken by messages of other windows; no message of ours may use them.
bool IsReservedMessageNumber(int number);

// Every message number of the table above, UM_COLUMNS_READY and UM_PAINT_ALL included.
const std::vector<int> &UmMessageNumbers();

// Registers every number with Qt's event type registry. Call once on the GUI thread at
// start-up (later calls do nothing and return the first result; the first RegisterWindow or
// PostUmMessage calls it when start-up has not). Returns true when every
// number came back unchanged; a number that Qt hands back changed is a start-up fault.
bool InitWindowMessages();

class UmEvent : public QEvent {
public:
    UmEvent(int message, qintptr wParam = 0, qintptr lParam = 0, TWindowHandle target = 0)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam),
          target(target)
    {
    }
    int message() const { return static_cast<int>(type()); }

    qintptr wParam = 0;
    qintptr lParam = 0;
    qintptr result = 0;      // set by the handler of a sent message
    TWindowHandle target = 0; // the handle a posted message was addressed to
};

// The UmEvent inside a QEvent, or nullptr when it is some other event.
UmEvent *AsUmEvent(QEvent *event);

// Window handle registry (GUI thread). A registered window is forgotten when it is destroyed
// or unregistered; handles are never reused while the program runs.
TWindowHandle RegisterWindow(QObject *window);
void UnregisterWindow(TWindowHandle handle);
QObject *WindowFromHandle(TWindowHandle handle); // nullptr when closed or unknown
TWindowHandle HandleOfWindow(const QObject *window); // 0 when not registered

// Queues the message for the window; safe from any thread. Returns false (and posts nothing)
// for handle 0. Whether the window still exists is decided on the GUI thread when the message
// arrives.
bool PostUmMessage(TWindowHandle handle, int message, qintptr wParam = 0, qintptr lParam = 0);

// Runs work on the GUI thread later, from any thread (an event of its own, whose hand-over is
// stated to ThreadSanitizer like the posted messages'). False, and nothing queued, when there
// is no application.
bool PostToGuiThread(std::function<void()> work);

// Delivers the message synchronously and returns the handler's result; 0 when the window is
// closed or unknown, or when called off the GUI thread (nothing is delivered then).
qintptr SendUmMessage(TWindowHandle handle, int message, qintptr wParam = 0, qintptr lParam = 0);

// Delivers the message synchronously to the object itself (no registry, no queue).
qintptr PerformUmMessage(QObject *window, int message, qintptr wParam = 0, qintptr lParam = 0);
