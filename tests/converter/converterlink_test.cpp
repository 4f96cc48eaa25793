// Finding the running converter: the per-user socket, raise requests, stale
// sockets, and the real program started twice.
#include "converter/converterlink.h"
#include "tests/testpaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs the event loop until the condition holds or a generous limit passes.
template <class Pred>
bool WaitUntil(Pred pred, int limitMs = 20000)
{
    QDeadlineTimer deadline(limitMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

TEST(ConverterLink, ServerNameLiesInAPrivateFolderOfThisUser)
{
    const QString name = ConverterServerName();
    ASSERT_TRUE(name.startsWith(QLatin1Char('/'))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("-") + QString::number(::getuid())));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(name).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(ConverterLink, RaiseRequestReachesTheRunningCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("converter"));
    EXPECT_FALSE(RaiseRunningConverter(name));

    TConverterServer server;
    int raises = 0;
    QObject::connect(&server, &TConverterServer::raiseRequested, [&raises] { ++raises; });
    ASSERT_TRUE(server.Listen(name));

    // Only this user may connect.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    EXPECT_TRUE(RaiseRunningConverter(name));
    EXPECT_TRUE(WaitUntil([&] { return raises == 1; }));
    EXPECT_TRUE(RaiseRunningConverter(name));
    EXPECT_TRUE(WaitUntil([&] { return raises == 2; }));

    // Anything else on the socket is ignored.
    QLocalSocket other;
    other.connectToServer(name);
    ASSERT_TRUE(other.waitForConnected(5000));
    other.write("QUIT\n");
    other.waitForBytesWritten(5000);
    other.disconnectFromServer();
    EXPECT_TRUE(RaiseRunningConverter(name));
    EXPECT_TRUE(WaitUntil([&] { return raises >= 3; }));
    EXPECT_EQ(raises, 3);

    // A second copy cannot take over the socket of a running one.
    TConverterServer second;
    EXPECT_FALSE(second.Listen(name));
}

TEST(ConverterLink, StaleSocketIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("converter"));
    // A socket file left behind by a copy that ended abnormally.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));

    EXPECT_FALSE(RaiseRunningConverter(name));
    TConverterServer server;
    int raises = 0;
    QObject::connect(&server, &TConverterServer::raiseRequested, [&raises] { ++raises; });
    ASSERT_TRUE(server.Listen(name));
    EXPECT_TRUE(RaiseRunningConverter(name));
    EXPECT_TRUE(WaitUntil([&] { return raises == 1; }));
}

TEST(ConverterLink, StartFailsWithoutTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));  // no converter runs there
    EXPECT_FALSE(StartOrRaiseConverter(dir.path()));
    qunsetenv("XDG_RUNTIME_DIR");
}

// The real program: the first start stays, a second start hands over to it
// and ends at once.
TEST(ConverterLink, SecondStartOfTheProgramRaisesTheFirst)
{
    QTemporaryDir runtime;  // a private runtime folder of this test alone
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = QStringLiteral(MV_BIN_DIR "/MVParser");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, QStringList());
    ASSERT_TRUE(first.waitForStarted(20000));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString name = ConverterServerName();
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(name.startsWith(runtime.path())) << name.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(name) || first.state() != QProcess::Running; }));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, QStringList());
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(20000);
}
