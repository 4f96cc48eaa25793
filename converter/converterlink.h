// Reaching the expression converter program from any of our programs: one
// running copy per user, found through a local socket that only this user
// can reach; a second start brings the running copy to the front instead.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// The per-user name of the converter's local socket (a path inside the
// user's private runtime folder).
QString ConverterServerName();

// Asks a running converter to come to the front; false when none answers.
bool RaiseRunningConverter(const QString &serverName = ConverterServerName());

// Brings the running converter to the front or starts "MVParser" from
// programFolder (no arguments, not waited for). False when neither worked.
bool StartOrRaiseConverter(const QString &programFolder);

// The running converter's side: listens on the socket and reports every
// request to come to the front.
class TConverterServer : public QObject
{
    Q_OBJECT
public:
    explicit TConverterServer(QObject *parent = nullptr);
    // Starts listening; a socket left behind by an ended copy is removed
    // first. False when the socket cannot be set up.
    bool Listen(const QString &serverName = ConverterServerName());
    QString ServerName() const;

signals:
    void raiseRequested();

private:
    void NewConnection();
    QLocalServer *server;
};
