/*
 * A connect probe settles who holds the name: an answer means a running listener and false; no
 * answer removes the stale socket, then listens with user-only access.
 */
#include "platform/usersocket.h"

#include <QLocalServer>
#include <QLocalSocket>

bool ListenUserSocket(QLocalServer &server, const QString &name, int probeTimeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(probeTimeoutMs)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(name);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(name);
}
