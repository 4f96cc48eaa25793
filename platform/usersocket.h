#pragma once
// Per-user local sockets: one listening program per name, reachable only by this user.
#include <QString>

class QLocalServer;

// Listens on name with user-only access. A socket that someone still answers on belongs to a
// running program and is left alone (false); one that nobody answers is a stale leftover and
// is removed first.
bool ListenUserSocket(QLocalServer &server, const QString &name, int probeTimeoutMs = 2000);
