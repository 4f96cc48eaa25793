/*
 * Finds, raises and serves the single converter copy per user over a local socket. A client
 * connects within ConnectTimeoutMs, sends the one-line RAISE request and disconnects;
 * StartOrRaiseConverter tries that first and starts the executable only when no copy answers. The
 * server side accepts connections on a socket only this user can open, reads each connection line
 * by line and emits raiseRequested for every exact RAISE line.
 */
#include "converter/converterlink.h"

#include "platform/privatefolder.h"
#include "platform/usersocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

namespace {

const QByteArray RaiseRequest = QByteArrayLiteral("RAISE\n");
constexpr int ConnectTimeoutMs = 2000;

} // namespace

QString ConverterServerName()
{
    return UserSocketName(QStringLiteral("morvelle-mvparser"));
}

bool RaiseRunningConverter(const QString &serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.write(RaiseRequest);
    // The send counts as done when the wait succeeds or when nothing is left in the write buffer
    // after it.
    const bool sent = socket.waitForBytesWritten(ConnectTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

bool StartOrRaiseConverter(const QString &programFolder)
{
    if (RaiseRunningConverter())
        return true;
    const QString program = QDir(programFolder).filePath(QStringLiteral("MVParser"));
    if (!QFileInfo(program).isExecutable())
        return false;
    // Started detached in programFolder with no arguments; the result reports only whether the
    // start worked.
    return QProcess::startDetached(program, QStringList(), programFolder);
}

TConverterServer::TConverterServer(QObject *parent) : QObject(parent), server(new QLocalServer(this))
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &TConverterServer::NewConnection);
}

bool TConverterServer::Listen(const QString &serverName)
{
    return ListenUserSocket(*server, serverName, ConnectTimeoutMs);
}

QString TConverterServer::ServerName() const
{
    return server->fullServerName();
}

void TConverterServer::NewConnection()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine(64) == RaiseRequest)
                    emit raiseRequested();
            }
            if (socket->bytesAvailable() > 64)  // no line of ours is that long
                socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        // Run once right away because a request line may already be buffered before readyRead was
        // connected.
        handle();
    }
}
