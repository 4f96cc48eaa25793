/*
 * Lets a second start of the program find the first one over a per-user local socket and pass it a
 * file path. The second start runs HandOffToRunningInstance: it sends a UM_IDENTIFY frame, goes on
 * only after the agreed answer, then sends an optional WM_COPYDATA frame and a UM_BRING_TO_FRONT
 * frame in one write. The first start's TInstanceServer reads each socket's frames in serve,
 * answers the identification, checks any path with ValidateHandOffPayload and hands the results to
 * its callbacks. Both sides build frames with the same frame helper, so every frame is a 16-byte
 * header and then its payload.
 */
#include "engine/singleinstance.h"

#include "engine/messages.h"
#include "platform/binstream.h"
#include "platform/privatefolder.h"
#include "platform/usersocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// int32 message, int64 wParam and uint32 payload length: 16 bytes before any payload.
constexpr size_t kFrameHeader = 4 + 8 + 4;

// A 10-character path plus its zero byte gives a payload of 11 bytes and a frame of 27.
QByteArray frame(int message, qint64 wParam, const QByteArray &payload = QByteArray())
{
    BinWriter w;
    w.i32(message);
    w.i64(wParam);
    w.u32(static_cast<uint32_t>(payload.size()));
    w.bytes(payload.constData(), static_cast<size_t>(payload.size()));
    return w.data();
}

bool writeAll(QLocalSocket &s, const QByteArray &b, int timeoutMs)
{
    s.write(b);
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(timeoutMs))
            return false;
    return true;
}

} // namespace

QString InstanceServerNameFor(const QString &display)
{
    // Only characters that are safe in a file name; the rest become "_".
    QString tag;
    // Each character other than an ASCII letter or digit, "." or "-" becomes "_", so ":0" gives
    // "_0" and "wayland-0+:1" gives "wayland-0__1".
    for (const QChar c : display)
        tag += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') || c == QLatin1Char('-')
                   ? c
                   : QLatin1Char('_');
    if (tag.isEmpty())
        tag = QStringLiteral("nodisplay");
    return UserSocketName(QStringLiteral("morvelle-instance-") + tag.left(40));
}

QString InstanceServerName()
{
    // Both displays where both are set (a Wayland session with its X server), else the login
    // session.
    QStringList parts;
    for (const char *variable : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty())
            parts << value;
    if (parts.isEmpty())
        parts << qEnvironmentVariable("XDG_SESSION_ID");
    return InstanceServerNameFor(parts.join(QLatin1Char('+')));
}

bool HasAcceptedExtension(const QString &text)
{
    // This is a substring search on the upper-cased text, so case does not matter: "a.frs" and
    // "A.FrS" both match.
    static const char *const kinds[] = {".FRS", ".FRI", ".FRO", ".FR3", ".FR4", ".FRA", ".IFS", ".TVX", ".FRP"};
    const QString upper = text.toUpper();
    for (const char *k : kinds)
        if (upper.contains(QLatin1String(k)))
            return true;
    return false;
}

QString HandOffPathFor(const QString &argument, const QString &cwd)
{
    if (argument.isEmpty() || !HasAcceptedExtension(argument))
        return QString();
    if (QDir::isAbsolutePath(argument))
        return QDir::cleanPath(argument);
    return QDir::cleanPath(QDir(cwd).absoluteFilePath(argument));
}

HandOffResult HandOffToRunningInstance(const QStringList &args, const QString &cwd,
                                       const QString &serverName, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(serverName);
    if (!s.waitForConnected(timeoutMs))
        return HandOffResult::NoInstance;

    // Who is there? Only our own main window answers UM_IDENTIFY with the agreed number.
    if (!writeAll(s, frame(UM_IDENTIFY, 0), timeoutMs))
        return HandOffResult::NoAnswer;
    QByteArray answer;
    // Asks only for the header bytes still missing, so nothing past the answer's header is
    // consumed, and stops when a wait times out.
    while (answer.size() < static_cast<qsizetype>(kFrameHeader) && s.waitForReadyRead(timeoutMs))
        answer += s.read(kFrameHeader - answer.size());
    if (answer.size() < static_cast<qsizetype>(kFrameHeader))
        return HandOffResult::NoAnswer;
    BinReader r(answer);
    if (r.i32() != UM_IDENTIFY)
        return HandOffResult::NoAnswer;
    // The answer is in wParam: kHandOffRefused (0) means the running instance is closing or
    // hidden, and any number other than kIdentifyAnswer gives NoAnswer.
    const qint64 identity = r.i64();
    if (identity == kHandOffRefused)
        return HandOffResult::Refused;
    if (identity != kIdentifyAnswer)
        return HandOffResult::NoAnswer;

    QByteArray out;
    const QString path = args.isEmpty() ? QString() : HandOffPathFor(args.first(), cwd);
    if (!path.isEmpty()) {
        QByteArray payload = QFile::encodeName(path);
        payload.append('\0');
        out += frame(WM_COPYDATA, 0, payload);
    }
    // When there is a file frame, it goes before the front request in the same write, so the
    // server sees the path first.
    out += frame(UM_BRING_TO_FRONT, 0);
    writeAll(s, out, timeoutMs);
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState)
        s.waitForDisconnected(timeoutMs);
    return HandOffResult::HandedOver;
}

QString ValidateHandOffPayload(const QByteArray &payload)
{
    // Accepts 2 to kMaxHandOffPath + 1 bytes: at least one path character plus the terminating
    // zero, so a 4096-character path gives 4097 bytes.
    if (payload.size() < 2 || payload.size() > kMaxHandOffPath + 1)
        return QString();
    // The only zero byte must be the last, so the decoded text is exactly the bytes before it.
    if (payload.back() != '\0' || payload.indexOf('\0') != payload.size() - 1)
        return QString();
    const QString path = QFile::decodeName(payload.left(payload.size() - 1));
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.isFile() || !HasAcceptedExtension(fi.fileName()))
        return QString();
    return fi.absoluteFilePath();
}

TInstanceServer::TInstanceServer(QObject *parent) : QObject(parent), server_(new QLocalServer(this))
{
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
            // Serves once right away, because frames may already have arrived before the readyRead
            // connection existed.
            serve(s);
        }
    });
}

bool TInstanceServer::Listen(const QString &serverName)
{
    return ListenUserSocket(*server_, serverName);
}

void TInstanceServer::Close()
{
    server_->close();
    refusing_ = true; // connections already accepted get no hand-off either
}

void TInstanceServer::serve(QLocalSocket *s)
{
    for (;;) {
        // Peeks rather than reads, so a partial frame stays in the socket until a later readyRead
        // brings the rest.
        const QByteArray head = s->peek(kFrameHeader);
        if (head.size() < static_cast<qsizetype>(kFrameHeader))
            return;
        BinReader r(head);
        const int message = r.i32();
        r.i64();
        const uint32_t length = r.u32();
        // No frame a second start sends is longer than the largest path plus its zero, so the
        // connection is dropped.
        if (length > static_cast<uint32_t>(kMaxHandOffPath + 1)) {
            s->abort(); // not one of ours
            return;
        }
        // The whole frame must be there before any of it is consumed; a header announcing 11 bytes
        // needs 27 available.
        if (s->bytesAvailable() < static_cast<qint64>(kFrameHeader + length))
            return;
        s->read(kFrameHeader);
        const QByteArray payload = s->read(length);
        // A refusing server still consumes each frame but answers only UM_IDENTIFY, with
        // kHandOffRefused, and drops the rest, so no path or front request is acted on.
        if (refusing_ || (acceptsHandOff && !acceptsHandOff())) {
            // A closing or hidden instance: the second start goes its own way.
            if (message == UM_IDENTIFY)
                s->write(frame(UM_IDENTIFY, kHandOffRefused));
            continue;
        }
        switch (message) {
        case UM_IDENTIFY:
            s->write(frame(UM_IDENTIFY, kIdentifyAnswer));
            break;
        case WM_COPYDATA: {
            const QString path = ValidateHandOffPayload(payload);
            if (!path.isEmpty() && onOpenFile)
                onOpenFile(path);
            break;
        }
        case UM_BRING_TO_FRONT:
            if (onBringToFront)
                onBringToFront();
            break;
        default:
            break;
        }
    }
}
