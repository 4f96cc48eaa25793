#pragma once
// One running instance per user. The first instance listens on a per-user local socket; a
// second start asks it to identify itself, hands its file over and asks it to come to the
// front, then ends.
//
// Each request on the socket is one frame: int32 message number, int64 wParam, uint32 payload
// length, payload bytes (little-endian). The messages are the program's own: UM_IDENTIFY
// (answered with a frame whose wParam is kIdentifyAnswer, or kHandOffRefused from an instance
// that is closing or hidden), WM_COPYDATA (payload: the path as
// local 8-bit text with its terminating zero byte) and UM_BRING_TO_FRONT.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QLocalSocket;

constexpr int WM_COPYDATA = 0x004A;
constexpr int kMaxHandOffPath = 4096;
// The UM_IDENTIFY answer of an instance that takes no hand-off (it is closing or hidden).
constexpr qint64 kHandOffRefused = 0;

// The socket name of this user's running instance on this display: one instance per user and
// display session, so a start on another display gets a main window of its own.
QString InstanceServerName();
// The socket name for a display name (the Wayland or X display, else the login session).
QString InstanceServerNameFor(const QString &display);

// True when the upper-cased text contains one of the nine extensions a running instance
// accepts (".FRS", ".FRI", ".FRO", ".FR3", ".FR4", ".FRA", ".IFS", ".TVX", ".FRP").
bool HasAcceptedExtension(const QString &text);

// The path a second instance hands over for a command-line argument, or an empty string when
// the argument names no accepted file kind. Relative paths are made absolute against cwd.
QString HandOffPathFor(const QString &argument, const QString &cwd);

enum class HandOffResult {
    NoInstance,   // nothing listens: this process becomes the running instance
    HandedOver,   // the running instance identified itself and got the request
    NoAnswer,     // something listens but did not identify itself: end without handing over
    Refused,      // the running instance is closing or hidden: this process starts on its own
};

// The second instance's side: args are the command-line arguments without the program name.
HandOffResult HandOffToRunningInstance(const QStringList &args, const QString &cwd,
                                       const QString &serverName = InstanceServerName(),
                                       int timeoutMs = 2000);

// Checks a WM_COPYDATA payload: bounded length, one terminating zero and no other, an
// existing file whose name carries an accepted extension. Returns the path or an empty string.
QString ValidateHandOffPayload(const QByteArray &payload);

// The first instance's side.
class TInstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit TInstanceServer(QObject *parent = nullptr);
    // False when another instance already answers on the name or the socket cannot be made.
    bool Listen(const QString &serverName = InstanceServerName());
    // Stops listening; the socket goes, so a later start runs on its own.
    void Close();

    // Whether a second start may hand over now; when it says no, UM_IDENTIFY is answered with
    // kHandOffRefused and nothing else is taken. Unset: always.
    std::function<bool()> acceptsHandOff;

    std::function<void(const QString &path)> onOpenFile; // a validated path from a second start
    std::function<void()> onBringToFront;

private:
    void serve(QLocalSocket *socket);
    QLocalServer *server_;
    bool refusing_ = false;
};
